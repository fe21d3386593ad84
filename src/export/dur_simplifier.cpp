#include "export/dur_simplifier.h"

#include "core/expression_factory.h"
#include "core/numeric_constant.h"

namespace ruvel {

DurSimplifier::DurSimplifier(Environment& env, const std::unordered_map<Node*, Node*>& substitutions_,
                             rational tolerance_)
    : ExpressionSimplifier(env),
      substitutions(substitutions_),
      tolerance(std::move(tolerance_)) {}

DurSimplifier::~DurSimplifier() = default;

bool DurSimplifier::compares_duration(Node* n) const {
    model::ExpressionFactory& f = factory();
    return f.is_duration_anchor(n->child(0)) || f.is_duration_anchor(n->child(1));
}

Node* DurSimplifier::walk_equals(Node* n) const {
    if (!compares_duration(n)) return ExpressionSimplifier::walk_equals(n);
    model::ExpressionFactory& f = factory();
    Node* a = n->child(0);
    Node* b = n->child(1);
    return (*this)(f.make_and(f.make_le(a, b), f.make_ge(a, b)));
}

Node* DurSimplifier::walk_assign(Node* n) const { return walk_equals(n); }

// Both comparisons with the duration decide two numbers at once by their
// difference: a < b + tol exactly when a - b < tol. That is the same answer
// as folding the shifted bound, without making a node for it, which matters
// since every step of a plan checks its duration.
bool DurSimplifier::within_tolerance(Node* below, Node* above, bool& holds) const {
    model::ExpressionFactory& f = factory();
    if (!model::is_numeric_constant(f, below) || !model::is_numeric_constant(f, above)) return false;
    holds = model::numeric_value(f, below) - model::numeric_value(f, above) < tolerance;
    return true;
}

Node* DurSimplifier::walk_le(Node* n) const {
    if (!compares_duration(n)) return ExpressionSimplifier::walk_le(n);
    model::ExpressionFactory& f = factory();
    if (bool holds; within_tolerance(child_result(n, 0), child_result(n, 1), holds))
        return f.make_boolean_constant(holds);
    return (*this)(f.make_lt(n->child(0), f.make_plus(n->child(1), f.make_rational_constant(tolerance))));
}

Node* DurSimplifier::walk_ge(Node* n) const {
    if (!compares_duration(n)) return ExpressionSimplifier::walk_ge(n);
    model::ExpressionFactory& f = factory();
    if (bool holds; within_tolerance(child_result(n, 1), child_result(n, 0), holds))
        return f.make_boolean_constant(holds);
    return (*this)(f.make_gt(n->child(0), f.make_minus(n->child(1), f.make_rational_constant(tolerance))));
}

// A substituted fluent or parameter takes the number kind of its type, as
// the evaluators read fluents (value_of_type).
void DurSimplifier::do_memoize_value(Node* n, Node* value) const {
    auto it = substitutions.find(value);
    if (it != substitutions.end()) value = model::value_of_reference(factory(), value, it->second);
    ExpressionSimplifier::do_memoize_value(n, value);
}

}  // namespace ruvel
