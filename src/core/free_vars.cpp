/*
 * Two bottom-up analyses over the walker framework. The first merges the sets already memoised for
 * a node's children and adds a node only at a fluent reference, so sets grow on the way to the
 * root. The second combines a kind test on the node with its children's memoised answers. Both
 * rely on the base traversal having stored the children's results before a walk operation runs,
 * and both leave some children out of the answer on purpose, so the choice between helper and
 * direct return matters for each operation.
 */
#include "core/free_vars.h"

namespace ruvel::model {

using NodeSet = ExpressionFreeVars::NodeSet;

// Reads the children's results from the memo instead of walking them, so a call on a node whose
// children were not walked raises InternalError. The sets are copied into a fresh one because a
// child's stored set may also serve other parents. Fluents found in several children appear once,
// and a node without children gives the empty set.
NodeSet ExpressionFreeVars::union_of_children(Node* n) const {
    NodeSet result;
    for (Node* c : *n) {
        const NodeSet& s = memoized_value(c);
        result.insert(s.begin(), s.end());
    }
    return result;
}

NodeSet ExpressionFreeVars::walk_and(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_or(Node* n) const {
    return union_of_children(n);
}

// With a single operand there is nothing to merge, so the operand's stored set is copied as it is.
NodeSet ExpressionFreeVars::walk_not(Node* n) const {
    return memoized_value(n->child(0));
}

NodeSet ExpressionFreeVars::walk_imply(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_iff(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_equals(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_lt(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_le(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_gt(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_ge(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_times(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_plus(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_div(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_minus(Node* n) const {
    return union_of_children(n);
}

// Only the operand, child 0, counts. Using union_of_children here would also report fluents found
// in the precision.
NodeSet ExpressionFreeVars::walk_sqrt(Node* n) const {
    return memoized_value(n->child(0));
}

NodeSet ExpressionFreeVars::walk_in(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_subset(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_union(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_intersection(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_difference(Node* n) const {
    return union_of_children(n);
}

// The target is a child like the value, so assigning g + 1 to f gives both f and g. The result
// does not tell which fluent is written and which is read.
NodeSet ExpressionFreeVars::walk_assign(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_increase(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_decrease(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_in_assign(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_interval(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_temporal_expression(Node* n) const {
    return union_of_children(n);
}

// The timing nodes, here and in the next three operations, add no fluents to their parents' sets.
NodeSet ExpressionFreeVars::walk_start(Node*) const {
    return {};
}

NodeSet ExpressionFreeVars::walk_end(Node*) const {
    return {};
}

NodeSet ExpressionFreeVars::walk_duration(Node*) const {
    return {};
}

NodeSet ExpressionFreeVars::walk_time(Node*) const {
    return {};
}

NodeSet ExpressionFreeVars::walk_true(Node*) const {
    return {};
}

NodeSet ExpressionFreeVars::walk_false(Node*) const {
    return {};
}

NodeSet ExpressionFreeVars::walk_rational_constant(Node*) const {
    return {};
}

// Elements are ignored even when one contains a fluent reference, unlike in CheckContainsWalker,
// which does look inside set constants.
NodeSet ExpressionFreeVars::walk_set_constant(Node*) const {
    return {};
}

NodeSet ExpressionFreeVars::walk_integer_constant(Node*) const {
    return {};
}

// Child 0 is the scoping object and child 1 the scoped expression. The traversal still walks and
// memoises the object; its set is just not passed up. For r.f(g) the result holds f(g) and g, but
// nothing found in r.
NodeSet ExpressionFreeVars::walk_dot(Node* n) const {
    return memoized_value(n->child(1));
}

NodeSet ExpressionFreeVars::walk_forall(Node* n) const {
    return union_of_children(n);
}

// Arguments of the symbol have their own memo entries, but a fluent among them does not reach the
// symbol's parents.
NodeSet ExpressionFreeVars::walk_unresolved_symbol(Node*) const {
    return {};
}

// The node itself goes in, arguments included, not its bare head: f(a) and f(b) are two separate
// entries. Nested references are kept as well, so f(g(a)) gives both f(g(a)) and g(a).
NodeSet ExpressionFreeVars::walk_fluent_reference(Node* n) const {
    NodeSet result{n};
    for (Node* c : *n) {
        const NodeSet& s = memoized_value(c);
        result.insert(s.begin(), s.end());
    }
    return result;
}

// The constant itself is not a fluent and stays out; only fluents among its arguments are passed
// up.
NodeSet ExpressionFreeVars::walk_constant_reference(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_parameter_reference(Node*) const {
    return {};
}

NodeSet ExpressionFreeVars::walk_instance_reference(Node*) const {
    return {};
}

NodeSet ExpressionFreeVars::walk_label_reference(Node*) const {
    return {};
}

NodeSet ExpressionFreeVars::walk_contains(Node* n) const {
    return union_of_children(n);
}

NodeSet ExpressionFreeVars::walk_action_status_is(Node*) const {
    return {};
}

// The node's own kind is tested first, then the children's stored answers until one is true. When
// looking for Plus in f + 1 < 2, the sum answers true for itself, and the comparison answers true
// through it. Stopping early saves only lookups, since the traversal has walked the children by
// then. Without children the answer is the kind test alone.
bool CheckContainsWalker::walk_expression(Node* n) const {
    if (is_target(n)) return true;
    for (Node* c : *n)
        if (memoized_value(c)) return true;
    return false;
}

bool CheckContainsWalker::walk_and(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_or(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_not(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_imply(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_iff(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_equals(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_lt(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_le(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_gt(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_ge(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_times(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_plus(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_div(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_minus(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_sqrt(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_in(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_subset(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_union(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_intersection(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_difference(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_assign(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_increase(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_decrease(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_in_assign(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_interval(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_temporal_expression(Node* n) const { return walk_expression(n); }
// From here to the rational constant only the node's own kind decides, so no child answer is
// looked up.
bool CheckContainsWalker::walk_start(Node* n) const { return is_target(n); }
bool CheckContainsWalker::walk_end(Node* n) const { return is_target(n); }
bool CheckContainsWalker::walk_duration(Node* n) const { return is_target(n); }
bool CheckContainsWalker::walk_time(Node* n) const { return is_target(n); }
bool CheckContainsWalker::walk_true(Node* n) const { return is_target(n); }
bool CheckContainsWalker::walk_false(Node* n) const { return is_target(n); }
bool CheckContainsWalker::walk_rational_constant(Node* n) const { return is_target(n); }
// Elements count here: a set constant answers true when one of them contains the target kind.
bool CheckContainsWalker::walk_set_constant(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_integer_constant(Node* n) const { return is_target(n); }
// Both sides of the dot are consulted, the scoping object included, whereas ExpressionFreeVars
// passes up only the scoped side.
bool CheckContainsWalker::walk_dot(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_forall(Node* n) const { return walk_expression(n); }
// A target kind that occurs only in the symbol's arguments is not reported to its parents.
// Switching to walk_expression would change the answer for expressions that still hold unresolved
// symbols.
bool CheckContainsWalker::walk_unresolved_symbol(Node* n) const { return is_target(n); }
// Arguments count for a resolved reference: when looking for Plus, f(a + 1) answers true.
bool CheckContainsWalker::walk_fluent_reference(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_constant_reference(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_parameter_reference(Node* n) const { return is_target(n); }
bool CheckContainsWalker::walk_instance_reference(Node* n) const { return is_target(n); }
bool CheckContainsWalker::walk_label_reference(Node* n) const { return is_target(n); }
bool CheckContainsWalker::walk_contains(Node* n) const { return walk_expression(n); }
bool CheckContainsWalker::walk_action_status_is(Node* n) const { return is_target(n); }

}  // namespace ruvel::model
