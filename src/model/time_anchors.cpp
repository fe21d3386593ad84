/*
 * Reads the times and durations of an action as numbers and rejects shapes it does not know.
 * timing splits a time into anchor and offset, while two predicates tell how a time or a condition
 * relates to the plan's end. Duration constraints go through update_duration_bound, which takes
 * conjunctions apart and narrows the caller's two bounds one constraint at a time.
 */
#include "model/time_anchors.h"

#include <cstdint>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/numeric_constant.h"

namespace ruvel {

using model::is_numeric_constant;
using model::numeric_value;

namespace {

[[noreturn]] void refuse_time(Node* expression) {
    throw InternalError("A time must be start, end, a constant, start + c or end - c, found: ")
        << print_expression(expression);
}

}  // namespace

// The anchor must be the left operand: start + 3 gives (true, 3) and end - 2 gives (false, 2),
// while 3 + start is refused. A bare 5 counts from the start and gives (true, 5).
std::pair<bool, rational> timing(model::ExpressionFactory& factory, Node* expression) {
    if (factory.is_start_anchor(expression)) return {true, rational(0)};
    if (factory.is_plus(expression)) {
        if (expression->arity >= 2 && factory.is_start_anchor(expression->child(0)) &&
            is_numeric_constant(factory, expression->child(1)))
            return {true, numeric_value(factory, expression->child(1))};
        refuse_time(expression);
    }
    if (factory.is_minus(expression)) {
        if (expression->arity >= 2 && factory.is_end_anchor(expression->child(0)) &&
            is_numeric_constant(factory, expression->child(1)))
            return {false, numeric_value(factory, expression->child(1))};
        refuse_time(expression);
    }
    if (factory.is_end_anchor(expression)) return {false, rational(0)};
    if (is_numeric_constant(factory, expression)) return {true, numeric_value(factory, expression)};
    refuse_time(expression);
}

bool is_plan_end(model::ExpressionFactory& factory, Node* time) {
    if (factory.is_end_anchor(time)) return true;
    return factory.is_minus(time) && time->arity == 2 && factory.is_end_anchor(time->child(0)) &&
           is_numeric_constant(factory, time->child(1)) && numeric_value(factory, time->child(1)) == rational(0);
}

bool is_condition_timed_before_end(model::ExpressionFactory& factory, Node* statement) {
    if (!factory.is_temporal_expression(statement)) return false;
    Node* body = statement->child(1);
    // An effect is not a condition, whatever its time.
    if (factory.is_assign(body) || factory.is_increase(body) || factory.is_decrease(body)) return false;
    Node* interval = statement->child(0);
    if (factory.is_contains(interval)) interval = interval->child(0);
    // Searches the whole expression for an end anchor, so end - 1 and start + (end - 2) both
    // count; end and end - 0 are let out first. With [end - 1, end] the first bound already
    // decides.
    auto before_end = [&](Node* time) {
        if (time == nullptr || is_plan_end(factory, time)) return false;
        std::vector<Node*> todo{time};
        while (!todo.empty()) {
            Node* n = todo.back();
            todo.pop_back();
            if (factory.is_end_anchor(n)) return true;
            for (Node* c : *n)
                if (c != nullptr) todo.push_back(c);
        }
        return false;
    };
    for (std::size_t i = 0; i < interval->arity; ++i)
        if (before_end(interval->child(i))) return true;
    return false;
}

std::optional<rational> duration_bound_value(model::ExpressionFactory& factory, Node* bound) {
    if (auto c = model::numeric_constant(factory, bound)) return c;
    return model::numeric_constant(factory, model::ExpressionSimplifier(factory.env())(bound));
}

namespace {

// One constraint that is no conjunction.
void update_bound(model::ExpressionFactory& factory, Node* constraint, Bound<rational>& lower, Bound<rational>& upper) {
    // The duration must stand on the left; with any other shape bound stays empty and the throw
    // below follows.
    const bool le = factory.is_le(constraint), lt = factory.is_lt(constraint);
    const bool ge = factory.is_ge(constraint), gt = factory.is_gt(constraint);
    const bool eq = factory.is_equals(constraint) || factory.is_assign(constraint);
    std::optional<rational> bound;
    if ((le || lt || ge || gt || eq) && constraint->arity == 2 && factory.is_duration_anchor(constraint->child(0)))
        bound = duration_bound_value(factory, constraint->child(1));
    if (!bound)
        throw InternalError("A duration constraint must compare the duration with a number, found: ")
            << print_expression(constraint);

    const rational c = *bound;
    const rational none(-1);  // an upper value of -1 means no upper bound yet
    // An equal value replaces a bound only to make it strict. After duration > 5, duration >= 5
    // fails the test c > 5 and the strict bound stays; in the reverse order the closed 5 becomes
    // strict. Both orders end at the same interval.
    if ((ge || eq) && c > lower.value) lower = {c, false};
    if (gt && c >= lower.value) lower = {c, true};
    if ((le || eq) && (upper.value == none || c < upper.value)) upper = {c, false};
    if (lt && (upper.value == none || c <= upper.value)) upper = {c, true};
}

}  // namespace

// Conjunctions are taken apart with an explicit stack, operands in order.
void update_duration_bound(model::ExpressionFactory& factory, Node* constraint, Bound<rational>& lower,
                           Bound<rational>& upper, std::vector<Node*>* unreadable) {
    std::vector<Node*> todo{constraint};
    while (!todo.empty()) {
        Node* c = todo.back();
        todo.pop_back();
        if (factory.is_and(c)) {
            // Pushed last to first, so the first operand is popped next. The test i-- > 0 ends the
            // unsigned count after index 0, and an empty conjunction pushes nothing.
            for (std::uint64_t i = c->arity; i-- > 0;) todo.push_back(c->child(i));
        } else if (unreadable != nullptr && !(c->arity == 2 && duration_bound_value(factory, c->child(1)))) {
            // Reached by an arity other than two or a bound that gives no number. A readable bound
            // under an unknown operator still goes to update_bound, which throws.
            unreadable->push_back(c);
        } else {
            update_bound(factory, c, lower, upper);
        }
    }
}

}  // namespace ruvel
