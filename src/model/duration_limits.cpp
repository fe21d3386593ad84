#include "model/duration_limits.h"

#include <vector>

#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/free_vars.h"
#include "model/action.h"
#include "model/environment.h"
#include "core/numeric_constant.h"
#include "model/builtin_types.h"
#include "model/time_anchors.h"

namespace ruvel::model {

void DurationLimits::add(ExpressionFactory& f, Node* constraint, std::vector<Node*>* unreadable) {
    std::vector<Node*> todo{constraint};
    while (!todo.empty()) {
        Node* c = todo.back();
        todo.pop_back();
        if (f.is_and(c)) {
            for (Node* x : *c) todo.push_back(x);
            continue;
        }
        if (c->arity != 2) continue;
        const auto bound = duration_bound_value(f, c->child(1));
        if (!bound) continue;
        const rational& v = *bound;
        const bool at_most = f.is_le(c) || f.is_equals(c) || f.is_assign(c);
        if ((at_most && v < rational(0)) || (f.is_lt(c) && v <= rational(0))) below_zero = true;
    }
    update_duration_bound(f, constraint, lower, upper, unreadable);
}

bool DurationLimits::empty() const {
    if (below_zero) return true;
    if (upper.value == rational(-1)) return false;
    return lower.value > upper.value || (lower.value == upper.value && (lower.strict || upper.strict));
}

bool DurationLimits::allows(const rational& duration) const {
    if (below_zero) return false;
    if (duration < lower.value || (duration == lower.value && lower.strict)) return false;
    if (upper.value == rational(-1)) return true;
    return duration < upper.value || (duration == upper.value && !upper.strict);
}

std::vector<Node*> duration_constraints(Environment& env, const ActionImpl& action) {
    ExpressionFactory& ef = env.expression_factory;
    CheckContainsWalker reads_duration(env, ExpressionKind::Duration);
    std::vector<Node*> constraints;
    for (Node* e : action.expressions) {
        Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
        if ((ef.is_assign(body) && !ef.is_duration_anchor(body->child(0))) || ef.is_in_assign(body)) continue;
        if (reads_duration(body)) constraints.push_back(body);
    }
    return constraints;
}

std::optional<DurationLimits> constant_duration_limits(Environment& env, const std::vector<Node*>& constraints) {
    ExpressionFactory& f = env.expression_factory;
    ExpressionFreeVars fv(env);
    ExpressionSimplifier simplifier(env);
    DurationLimits limits;
    for (Node* c : constraints) {
        Node* simple = simplifier(c);
        for (Node* n : fv(simple))
            if (f.is_fluent_reference(n)) return std::nullopt;  // read from the state
        // A bound read from a parameter (`duration := dist(x)`) is known
        // only for a ground action.
        std::vector<Node*> unreadable;
        limits.add(f, simple, &unreadable);
        if (!unreadable.empty()) return std::nullopt;
    }
    return limits;
}

Node* fixed_duration(Environment& env, const std::vector<Node*>& constraints) {
    const std::optional<DurationLimits> limits = constant_duration_limits(env, constraints);
    if (!limits || limits->empty() || limits->upper.value != limits->lower.value || limits->lower.strict)
        return nullptr;
    return env.expression_factory.make_rational_constant(limits->lower.value);
}

rational shortest_uncertain_duration(Environment& env, Node* low) {
    ExpressionFactory& f = env.expression_factory;
    Node* simple = ExpressionSimplifier(env)(low);
    std::optional<rational> least = numeric_constant(f, simple);
    if (!least) {
        // The walker keeps the set it returns: it must outlive the loop.
        ExpressionFreeVars free_vars(env);
        for (Node* n : free_vars(simple))
            if (f.is_fluent_reference(n)) return rational(0);
        auto type = env.type_checker(simple);
        if (const auto* i = dynamic_cast<const IntegerTypeBase*>(type.get()); i != nullptr && i->has_lower_bound())
            least = rational(i->lower_bound());
        else if (const auto* q = dynamic_cast<const RationalTypeBase*>(type.get()); q != nullptr && q->has_lower_bound())
            least = q->lower_bound();
    }
    return least && *least > rational(0) ? *least : rational(0);
}

}  // namespace ruvel::model
