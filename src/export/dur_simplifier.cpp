#include "export/dur_simplifier.h"

#include "core/expression_factory.h"

namespace ruvel {

DurSimplifier::DurSimplifier(Environment& env, const std::unordered_map<Node*, Node*>& substitutions_,
                             rational tolerance_)
    : ExpressionSimplifier(env), substitutions(substitutions_), tolerance(std::move(tolerance_)) {}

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

Node* DurSimplifier::walk_le(Node* n) const {
    if (!compares_duration(n)) return ExpressionSimplifier::walk_le(n);
    model::ExpressionFactory& f = factory();
    return (*this)(f.make_lt(n->child(0), f.make_plus(n->child(1), f.make_rational_constant(tolerance))));
}

Node* DurSimplifier::walk_ge(Node* n) const {
    if (!compares_duration(n)) return ExpressionSimplifier::walk_ge(n);
    model::ExpressionFactory& f = factory();
    return (*this)(f.make_gt(n->child(0), f.make_minus(n->child(1), f.make_rational_constant(tolerance))));
}

void DurSimplifier::do_memoize_value(Node* n, Node* value) const {
    auto it = substitutions.find(value);
    ExpressionSimplifier::do_memoize_value(n, it == substitutions.end() ? value : it->second);
}

}  // namespace ruvel
