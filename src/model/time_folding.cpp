#include "model/time_folding.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "core/expression.h"
#include "core/expression_factory.h"
#include "core/expression_identity.h"
#include "core/expression_simplifier.h"
#include "core/numeric_constant.h"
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

// The plain time `t` folds to, or null when it does not fold to one.
Node* folded_time(model::ExpressionFactory& f, model::ExpressionSimplifier& simplify, Node* t) {
    Node* r = simplify(t);
    // A sum left with one operand (start + 1/2 gives start + 0, then start).
    while (f.is_plus(r) && r->arity == 1) r = r->child(0);
    // A difference of zero likewise (end - 1/2 gives end - 0, then end).
    if (f.is_minus(r) && r->arity == 2 && f.is_end_anchor(r->child(0)) && is_numeric_constant(f, r->child(1)) &&
        model::numeric_value(f, r->child(1)) == rational(0))
        r = r->child(0);
    return is_plain_time(f, r) ? r : nullptr;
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

Node* fold_constant_times(Environment& env, Node* statement) {
    model::ExpressionFactory& f = env.expression_factory;
    // Made at the first bound that is not plain: most statements have none.
    std::optional<model::ExpressionSimplifier> simplify;
    // Whether some interval has a bound that folds, each shared node walked
    // once with an explicit stack.
    bool any = false;
    std::unordered_set<Node*> seen;
    std::vector<Node*> todo{statement};
    while (!todo.empty() && !any) {
        Node* n = todo.back();
        todo.pop_back();
        if (n == nullptr || !seen.insert(n).second) continue;
        if (model::expression_kind(n) == model::ExpressionKind::Interval) {
            for (Node* t : *n) {
                if (any || t == nullptr || is_plain_time(f, t)) continue;
                if (!simplify) simplify.emplace(env);
                any = folded_time(f, *simplify, t) != nullptr;
            }
            continue;
        }
        for (Node* c : *n) todo.push_back(c);
    }
    if (!any) return statement;
    return TimeFolder(env, *simplify)(statement);
}

}  // namespace ruvel

