#include "model/time_folding.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/distinct_nodes.h"
#include "core/expression.h"
#include "core/expression_factory.h"
#include "core/expression_identity.h"
#include "core/expression_simplifier.h"
#include "core/numeric_constant.h"
#include "core/undefined_value.h"
#include "model/environment.h"

namespace ruvel {

using model::is_numeric_constant;

namespace {

// A time the temporal machinery reads as it stands: an anchor, a number, or
// an anchor plus or minus a number.
bool is_plain_time(model::ExpressionFactory& f, Node* t) {
    if (f.is_start_anchor(t) || f.is_end_anchor(t) || is_numeric_constant(f, t)) return true;
    return (f.is_plus(t) || f.is_minus(t)) && t->arity == 2 &&
           (f.is_start_anchor(t->child(0)) || f.is_end_anchor(t->child(0))) && is_numeric_constant(f, t->child(1));
}

// A folded time: how often each anchor counts, and the sum of the numbers.
struct LinearTime {
    rational start, end, number;
    // Some number is rational: the sum is written as one.
    bool rational_number = false;
};

// `t` (simplified: its numbers and constants folded) read as a sum of
// anchors and numbers, through sums, differences and products with
// numbers; none for any other form. An explicit stack: a chain may be long.
std::optional<LinearTime> linear_time(model::ExpressionFactory& f, Node* t) {
    LinearTime sum;
    std::vector<std::pair<Node*, rational>> todo{{t, rational(1)}};
    while (!todo.empty()) {
        auto [n, factor] = std::move(todo.back());
        todo.pop_back();
        if (f.is_start_anchor(n)) {
            sum.start += factor;
        } else if (f.is_end_anchor(n)) {
            sum.end += factor;
        } else if (is_numeric_constant(f, n)) {
            sum.number += factor * model::numeric_value(f, n);
            sum.rational_number = sum.rational_number || f.is_rational_constant(n);
        } else if (f.is_plus(n)) {
            for (Node* c : *n) todo.emplace_back(c, factor);
        } else if (f.is_minus(n) && n->arity == 2) {
            todo.emplace_back(n->child(0), factor);
            todo.emplace_back(n->child(1), -factor);
        } else if (f.is_times(n)) {
            // A product of numbers and one term (`-1 * start`, a unary minus).
            Node* term = nullptr;
            for (Node* c : *n) {
                if (is_numeric_constant(f, c)) {
                    factor *= model::numeric_value(f, c);
                    sum.rational_number = sum.rational_number || f.is_rational_constant(c);
                } else if (term == nullptr) {
                    term = c;
                } else {
                    return std::nullopt;
                }
            }
            if (term == nullptr) return std::nullopt;  // the simplifier folds a product of numbers
            todo.emplace_back(term, factor);
        } else {
            return std::nullopt;
        }
    }
    return sum;
}

// The number `value`, an integer constant unless the time it comes from has
// a rational number.
Node* number(model::ExpressionFactory& f, const rational& value, bool as_rational) {
    if (as_rational || value.denominator() != integer(1)) return f.make_rational_constant(value);
    return f.make_integer_constant(value.numerator());
}

// The anchored time a sum stands for: one anchor counted once, or none.
std::optional<AnchoredTime> anchored(const LinearTime& sum) {
    const rational one(1), zero(0);
    if (sum.end == zero && (sum.start == zero || sum.start == one)) return AnchoredTime{true, sum.number};
    if (sum.start == zero && sum.end == one) return AnchoredTime{false, -sum.number};
    return std::nullopt;
}

// The simplified `t`; null for a time that has no value (`6 / z / 3` with
// z := 0), which stays as written for the rule of steps that divide by zero
// (compilers/missing_value.h).
Node* simplified_time(model::ExpressionSimplifier& simplify, Node* t) {
    try {
        return simplify(t);
    } catch (const UndefinedValue&) {
        return nullptr;
    }
}

// The plain time `t` folds to, or null when it does not fold to one.
Node* folded_time(model::ExpressionFactory& f, model::ExpressionSimplifier& simplify, Node* t) {
    Node* r = simplified_time(simplify, t);
    if (r == nullptr) return nullptr;
    if (is_numeric_constant(f, r)) return r;
    auto sum = linear_time(f, r);
    auto time = sum ? anchored(*sum) : std::nullopt;
    if (!time) return nullptr;
    Node* anchor = time->from_start ? f.make_start_anchor() : f.make_end_anchor();
    const rational& c = time->offset;
    if (c == rational(0)) return anchor;
    // start + c, start - c, end - c or end + c, c above zero: the sign of
    // the offset counts from the anchor into the run.
    Node* offset = number(f, c < rational(0) ? -c : c, sum->rational_number);
    return (c > rational(0)) == time->from_start ? f.make_plus(anchor, offset) : f.make_minus(anchor, offset);
}

// Rebuilds a statement with the bounds of its intervals folded.
class TimeFolder : public model::ExpressionIdentity {
public:
    TimeFolder(Environment& env, model::ExpressionSimplifier& simplify)
        : model::ExpressionIdentity(env), simplify_(simplify) {}

    Node* walk_interval(Node* n) const override {
        model::ExpressionFactory& f = factory();
        auto bound = [&](std::size_t i) {
            Node* t = n->child(i);
            if (is_plain_time(f, t)) return t;
            Node* r = folded_time(f, simplify_, t);
            return r != nullptr ? r : t;
        };
        if (n->arity == 1) return f.make_point_interval(bound(0));
        const auto* p = static_cast<const model::IntervalPayload*>(n->payload);
        Node* a = bound(0);
        Node* b = bound(1);
        if (p->left_closed && p->right_closed) return f.make_closed_interval(a, b);
        if (p->left_closed) return f.make_right_open_interval(a, b);
        if (p->right_closed) return f.make_left_open_interval(a, b);
        return f.make_open_interval(a, b);
    }

private:
    model::ExpressionSimplifier& simplify_;
};

}  // namespace

std::optional<AnchoredTime> anchored_time(model::ExpressionFactory& f, model::ExpressionSimplifier& simplify,
                                          Node* time) {
    // Most times read as written; one with a quotient or a constant reads
    // once simplified.
    auto sum = linear_time(f, time);
    if (!sum) {
        Node* simplified = simplified_time(simplify, time);
        if (simplified == nullptr) return std::nullopt;
        sum = linear_time(f, simplified);
    }
    return sum ? anchored(*sum) : std::nullopt;
}

Node* fold_constant_times(Environment& env, Node* statement) {
    model::ExpressionFactory& f = env.expression_factory;
    // Made at the first bound that is not plain: most statements have none.
    std::optional<model::ExpressionSimplifier> simplify;
    // Whether some interval has a bound that folds.
    const bool any = for_each_distinct_node(
        statement,
        [&](Node* n) {
            if (model::expression_kind(n) != model::ExpressionKind::Interval) return NodeVisit::Descend;
            for (Node* t : *n) {
                if (t == nullptr || is_plain_time(f, t)) continue;
                if (!simplify) simplify.emplace(env);
                if (folded_time(f, *simplify, t) != nullptr) return NodeVisit::Stop;
            }
            return NodeVisit::Skip;
        },
        ChildOrder::Reversed);
    if (!any) return statement;
    return TimeFolder(env, *simplify)(statement);
}

}  // namespace ruvel

