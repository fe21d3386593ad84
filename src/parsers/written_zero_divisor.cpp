/*
 * Finds a quotient whose divisor is plain numbers that come to 0 and remembers the first one until
 * it can be named in a message. While reading, note() evaluates the divisor of a quotient just
 * made and stores node and line; later, find_zero_divisor searches the finished problem for the
 * statement that contains that same node. The match is by node identity, so the noted node must be
 * the one the statements hold. written_expression then turns such a statement into message text.
 */
#include "parsers/written_zero_divisor.h"

#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "core/distinct_nodes.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/user_type.h"

namespace ruvel {

namespace {

// A number as the library computes it: a quotient of two integers is an
// integer, truncated toward zero.
struct Number {
    // Kept exact, so that a sum such as 1/3 + 2/3 - 1 over rational constants compares equal to 0
    // without rounding.
    rational value;
    bool integral = true;
};

// The value of `divisor` when it is written as numbers alone (numbers joined
// by sums, differences, products and quotients); none otherwise, or when it
// divides by zero itself. No node is made: the grammar's nodes keep their
// order.
std::optional<Number> written_value(const model::ExpressionFactory& f, Node* divisor) {
    std::unordered_map<Node*, Number> values;
    // A node is pushed twice: first to queue its children, then, with the flag true, to combine
    // their values. An explicit stack keeps deeply nested input from using up the call stack.
    std::vector<std::pair<Node*, bool>> todo{{divisor, false}};
    while (!todo.empty()) {
        auto [n, children_done] = todo.back();
        todo.pop_back();
        // A node shared by several parents can be queued more than once before its value is known.
        if (values.count(n) != 0) continue;
        if (f.is_integer_constant(n)) {
            values[n] = {rational(f.get_integer_constant(n)), true};
            continue;
        }
        if (f.is_rational_constant(n)) {
            values[n] = {f.get_rational_constant(n), false};
            continue;
        }
        if (!(f.is_plus(n) || f.is_minus(n) || f.is_times(n) || f.is_div(n)) || n->arity == 0) return std::nullopt;
        if (!children_done) {
            todo.emplace_back(n, true);
            for (Node* c : *n) todo.emplace_back(c, false);
            continue;
        }
        Number acc = values.at(n->child(0));
        for (std::size_t i = 1; i < n->arity; ++i) {
            const Number& b = values.at(n->child(i));
            // Taken before the value changes, since it decides how a quotient is rounded. In 6 /
            // (1 / 2) the divisor is integral, truncates to 0 and is noted; with a rational
            // constant in place of the 1 it stays 1/2 and is not.
            const bool integral = acc.integral && b.integral;
            if (f.is_plus(n)) acc.value += b.value;
            if (f.is_minus(n)) acc.value -= b.value;
            if (f.is_times(n)) acc.value *= b.value;
            if (f.is_div(n)) {
                if (b.value == rational(0)) return std::nullopt;
                acc.value = integral ? rational(acc.value.numerator() / b.value.numerator()) : acc.value / b.value;
            }
            acc.integral = integral;
        }
        values[n] = acc;
    }
    return values.at(divisor);
}

}  // namespace

void WrittenZeroDivisor::note(Environment& env, Node* quotient, long line) {
    model::ExpressionFactory& f = env.expression_factory;
    // Later quotients are ignored until clear(), so the line reported is that of the first one
    // noted.
    if (quotient_ != nullptr || !f.is_div(quotient) || quotient->arity != 2) return;
    // A quotient by zero inside the divisor was noted when it was made.
    const std::optional<Number> divisor = written_value(f, quotient->child(1));
    if (!divisor || divisor->value != rational(0)) return;
    quotient_ = quotient;
    line_ = line;
}

bool WrittenZeroDivisor::held_by(Node* expression) const {
    if (quotient_ == nullptr || expression == nullptr) return false;
    bool held = false;
    for_each_distinct_node(expression, [&](Node* n) {
        if (n != quotient_) return NodeVisit::Descend;
        held = true;
        return NodeVisit::Stop;
    });
    return held;
}

void WrittenZeroDivisor::clear() {
    quotient_ = nullptr;
    line_ = 0;
}

ZeroDivisorPlace find_zero_divisor(const WrittenZeroDivisor& noted, const model::ProblemInstanceImpl& problem) {
    for (Node* statement : problem.expressions)
        if (noted.held_by(statement)) return {statement, nullptr};
    // The problem is itself a scope, so its own actions are searched before those of nested types.
    std::vector<const model::TypeScope*> scopes{&problem};
    while (!scopes.empty()) {
        const model::TypeScope* scope = scopes.back();
        scopes.pop_back();
        for (const auto& [name, action] : scope->actions)
            for (Node* statement : action->expressions)
                if (noted.held_by(statement)) return {statement, action};
        for (const auto& [name, type] : scope->user_types) scopes.push_back(type.get());
    }
    return {};
}

std::string written_expression(Node* expression) {
    std::ostringstream printed;
    printed << print_expression(expression);
    const std::string text = printed.str();
    static const std::string unresolved = "unresolved<";
    std::string written;
    std::size_t from = 0;
    // Turns "unresolved<f> + 1" into "f + 1"; a marker without a closing bracket is copied as it
    // stands, with the rest of the text.
    for (std::size_t at; (at = text.find(unresolved, from)) != std::string::npos;) {
        const std::size_t name = at + unresolved.size();
        const std::size_t close = text.find('>', name);
        if (close == std::string::npos) break;
        written += text.substr(from, at - from) + text.substr(name, close - name);
        from = close + 1;
    }
    return written + text.substr(from);
}

}  // namespace ruvel
