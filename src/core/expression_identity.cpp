/*
 * Rebuilds an expression from the leaves up. A walk method for a kind with operands takes the
 * operands' results through rebuilt_children or child_result, which both go through
 * memoized_value, and hands them to the factory with whatever the node carries beside its
 * children, such as parameters, a fluent or a label. Leaf kinds come back as the very node passed
 * in. Since a parent builds on results and not on its original children, a subclass that overrides
 * one kind changes what the parents of such nodes receive without touching their methods.
 */
#include "core/expression_identity.h"

#include "core/expression_factory.h"
#include "model/environment.h"

namespace ruvel::model {

ExpressionFactory& ExpressionIdentity::factory() const { return env_.expression_factory; }

// Keeps the order and the number of the children, so position i of the vector is the result for
// child i. A node without children gives an empty vector.
std::vector<Node*> ExpressionIdentity::rebuilt_children(Node* n) const {
    std::vector<Node*> result;
    result.reserve(n->arity);
    for (Node* c : *n) result.push_back(memoized_value(c));
    return result;
}

Node* ExpressionIdentity::walk_and(Node* n) const { return factory().make_and(rebuilt_children(n)); }
Node* ExpressionIdentity::walk_or(Node* n) const { return factory().make_or(rebuilt_children(n)); }
Node* ExpressionIdentity::walk_not(Node* n) const { return factory().make_not(child_result(n, 0)); }

// Writes one walk method for a kind with exactly two operands, in order; the node must have both,
// as children 0 and 1 are read without a look at the arity. The method and factory names are
// passed separately because they need not match: walk_dot builds through make_scoping.
#define RUVEL_IDENTITY_BINARY(walk, make)                                   \
    Node* ExpressionIdentity::walk(Node* n) const {                         \
        return factory().make(child_result(n, 0), child_result(n, 1));      \
    }

RUVEL_IDENTITY_BINARY(walk_imply, make_imply)
RUVEL_IDENTITY_BINARY(walk_iff, make_iff)
RUVEL_IDENTITY_BINARY(walk_equals, make_equals)
RUVEL_IDENTITY_BINARY(walk_lt, make_lt)
RUVEL_IDENTITY_BINARY(walk_le, make_le)
RUVEL_IDENTITY_BINARY(walk_gt, make_gt)
RUVEL_IDENTITY_BINARY(walk_ge, make_ge)
RUVEL_IDENTITY_BINARY(walk_div, make_div)
RUVEL_IDENTITY_BINARY(walk_minus, make_minus)
RUVEL_IDENTITY_BINARY(walk_sqrt, make_sqrt)
RUVEL_IDENTITY_BINARY(walk_in, make_in)
RUVEL_IDENTITY_BINARY(walk_subset, make_subset)
RUVEL_IDENTITY_BINARY(walk_union, make_union)
RUVEL_IDENTITY_BINARY(walk_intersection, make_intersection)
RUVEL_IDENTITY_BINARY(walk_difference, make_difference)
RUVEL_IDENTITY_BINARY(walk_assign, make_assign)
RUVEL_IDENTITY_BINARY(walk_increase, make_increase)
RUVEL_IDENTITY_BINARY(walk_decrease, make_decrease)
RUVEL_IDENTITY_BINARY(walk_in_assign, make_in_assign)
RUVEL_IDENTITY_BINARY(walk_temporal_expression, make_temporal_expression)
RUVEL_IDENTITY_BINARY(walk_dot, make_scoping)

#undef RUVEL_IDENTITY_BINARY

// Sums and products are rebuilt as a left-nested chain of two-operand nodes;
// a node without operands is rebuilt as itself (empty).
Node* ExpressionIdentity::walk_times(Node* n) const {
    // Child 0 seeds the chain below, so a node with no children has to leave before it is read.
    if (n->arity == 0) return factory().make_times(std::vector<Node*>{});
    Node* result = child_result(n, 0);
    // For operands a, b, c the result starts as a, becomes a * b at i = 1 and (a * b) * c at i =
    // 2.
    for (std::size_t i = 1; i < n->arity; ++i) result = factory().make_times(result, child_result(n, i));
    return result;
}

// Same scheme as walk_times: the first operand starts the chain and each later one is added on the
// right.
Node* ExpressionIdentity::walk_plus(Node* n) const {
    if (n->arity == 0) return factory().make_plus(std::vector<Node*>{});
    Node* result = child_result(n, 0);
    for (std::size_t i = 1; i < n->arity; ++i) result = factory().make_plus(result, child_result(n, i));
    return result;
}

Node* ExpressionIdentity::walk_interval(Node* n) const {
    ExpressionFactory& f = factory();
    // A single child means a point interval, which has no second bound to read; the closedness
    // flags are not consulted for it.
    if (n->arity == 1) return f.make_point_interval(child_result(n, 0));
    const auto* p = static_cast<const IntervalPayload*>(n->payload);
    Node* a = child_result(n, 0);
    Node* b = child_result(n, 1);
    if (p->left_closed && p->right_closed) return f.make_closed_interval(a, b);
    // Both ends closed was handled above, so a closed left end here means the right end is open.
    // The next test relies on the same elimination, and what remains is open at both ends.
    if (p->left_closed) return f.make_right_open_interval(a, b);
    if (p->right_closed) return f.make_left_open_interval(a, b);
    return f.make_open_interval(a, b);
}

Node* ExpressionIdentity::walk_set_constant(Node* n) const {
    return factory().make_set_constant(rebuilt_children(n));
}

Node* ExpressionIdentity::walk_forall(Node* n) const {
    // The quantified parameters are not children of the node: they are read from n and passed on
    // unchanged, while the body expressions are replaced by their results.
    return factory().make_forall(factory().get_parameters_from_forall(n), rebuilt_children(n));
}

Node* ExpressionIdentity::walk_fluent_reference(Node* n) const {
    return factory().make_fluent_reference(factory().get_fluent_from_reference(n), rebuilt_children(n));
}

Node* ExpressionIdentity::walk_constant_reference(Node* n) const {
    return factory().make_constant_reference(factory().get_constant_from_reference(n), rebuilt_children(n));
}

Node* ExpressionIdentity::walk_contains(Node* n) const {
    // The second operand is optional, and a null pointer tells the factory that it is absent. The
    // label is taken over from n as it stands.
    Node* second = n->arity > 1 ? child_result(n, 1) : nullptr;
    return factory().make_contains(child_result(n, 0), second, factory().get_label_from_contains(n));
}

// From here down the kinds return n itself and make no factory call. A subclass that replaces one
// of them, a parameter reference for example, overrides its method, and the parents pick up the
// replacement through their children's results.
Node* ExpressionIdentity::walk_start(Node* n) const { return n; }
Node* ExpressionIdentity::walk_end(Node* n) const { return n; }
Node* ExpressionIdentity::walk_duration(Node* n) const { return n; }
Node* ExpressionIdentity::walk_time(Node* n) const { return n; }
Node* ExpressionIdentity::walk_true(Node* n) const { return n; }
Node* ExpressionIdentity::walk_false(Node* n) const { return n; }
Node* ExpressionIdentity::walk_rational_constant(Node* n) const { return n; }
Node* ExpressionIdentity::walk_integer_constant(Node* n) const { return n; }
Node* ExpressionIdentity::walk_unresolved_symbol(Node* n) const { return n; }
Node* ExpressionIdentity::walk_parameter_reference(Node* n) const { return n; }
Node* ExpressionIdentity::walk_instance_reference(Node* n) const { return n; }
Node* ExpressionIdentity::walk_label_reference(Node* n) const { return n; }
Node* ExpressionIdentity::walk_action_status_is(Node* n) const { return n; }

}  // namespace ruvel::model
