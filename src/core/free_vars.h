// Two analyses that read an expression without rewriting it.
//
// ExpressionFreeVars: the fluent-reference nodes an expression reads or
// writes. Arguments of fluent and constant references count; the children of
// set constants and unresolved symbols, the scoping object of a dot and the
// precision of a square root do not.
//
// CheckContainsWalker: whether a node of a given kind occurs in the
// expression. Leaves, and unresolved symbols whatever their arguments, answer
// for themselves only.
#pragma once

#include <unordered_set>

#include "core/expression_walker.h"

namespace ruvel::model {

// Each visited node gets its own complete set in the memo, so not(not(f)) stores the set holding f
// three times, once per level. The sets hold plain node pointers that they do not own, and two
// entries are the same only if they are the same node. The call operator returns a reference into
// the memo, so a caller that needs the set after clear_memoization must copy it first.
class ExpressionFreeVars : public ExpressionWalker<std::unordered_set<Node*>> {
public:
    using NodeSet = std::unordered_set<Node*>;

    explicit ExpressionFreeVars(Environment& env) : ExpressionWalker<NodeSet>(env) {}
    ~ExpressionFreeVars() override = default;

    NodeSet walk_and(Node* n) const override;
    NodeSet walk_or(Node* n) const override;
    NodeSet walk_not(Node* n) const override;
    NodeSet walk_imply(Node* n) const override;
    NodeSet walk_iff(Node* n) const override;
    NodeSet walk_equals(Node* n) const override;
    NodeSet walk_lt(Node* n) const override;
    NodeSet walk_le(Node* n) const override;
    NodeSet walk_gt(Node* n) const override;
    NodeSet walk_ge(Node* n) const override;
    NodeSet walk_times(Node* n) const override;
    NodeSet walk_plus(Node* n) const override;
    NodeSet walk_div(Node* n) const override;
    NodeSet walk_minus(Node* n) const override;
    // Takes the set of the first child only, so this operation must not be folded into the shared
    // union.
    NodeSet walk_sqrt(Node* n) const override;
    NodeSet walk_in(Node* n) const override;
    NodeSet walk_subset(Node* n) const override;
    NodeSet walk_union(Node* n) const override;
    NodeSet walk_intersection(Node* n) const override;
    NodeSet walk_difference(Node* n) const override;
    // Effects are treated like operators: target and value are merged into one set.
    NodeSet walk_assign(Node* n) const override;
    NodeSet walk_increase(Node* n) const override;
    NodeSet walk_decrease(Node* n) const override;
    NodeSet walk_in_assign(Node* n) const override;
    NodeSet walk_interval(Node* n) const override;
    NodeSet walk_temporal_expression(Node* n) const override;
    NodeSet walk_start(Node* n) const override;
    NodeSet walk_end(Node* n) const override;
    NodeSet walk_duration(Node* n) const override;
    NodeSet walk_time(Node* n) const override;
    NodeSet walk_true(Node* n) const override;
    NodeSet walk_false(Node* n) const override;
    NodeSet walk_rational_constant(Node* n) const override;
    NodeSet walk_set_constant(Node* n) const override;
    NodeSet walk_integer_constant(Node* n) const override;
    NodeSet walk_dot(Node* n) const override;
    // Quantified variables need no removal, because parameter references never enter a set. A
    // fluent in the body is reported as written, even if its arguments mention such a variable.
    NodeSet walk_forall(Node* n) const override;
    NodeSet walk_unresolved_symbol(Node* n) const override;
    // The one operation that adds a node; the others only merge, forward or drop what was found
    // below them.
    NodeSet walk_fluent_reference(Node* n) const override;
    NodeSet walk_constant_reference(Node* n) const override;
    NodeSet walk_parameter_reference(Node* n) const override;
    NodeSet walk_instance_reference(Node* n) const override;
    NodeSet walk_label_reference(Node* n) const override;
    NodeSet walk_contains(Node* n) const override;
    NodeSet walk_action_status_is(Node* n) const override;

private:
    // The union of the children's sets, first child to last.
    NodeSet union_of_children(Node* n) const;
};

// One walker answers for one kind. Its memo keeps an answer for each node visited, so repeated
// questions about the same or overlapping expressions are cheap, while a second kind needs a
// second walker.
class CheckContainsWalker : public ExpressionWalker<bool> {
public:
    // The number is not checked against the known kinds. One that matches no node's kind simply
    // makes the answer false for whatever expression is walked.
    CheckContainsWalker(Environment& env, int kind) : ExpressionWalker<bool>(env), kind_(kind) {}
    // Delegates with the enumerator's numeric value, the same numbering the base walker assumes
    // when it casts a node's kind number back to ExpressionKind.
    CheckContainsWalker(Environment& env, ExpressionKind kind)
        : CheckContainsWalker(env, static_cast<int>(kind)) {}
    ~CheckContainsWalker() override = default;

    bool walk_and(Node* n) const override;
    bool walk_or(Node* n) const override;
    bool walk_not(Node* n) const override;
    bool walk_imply(Node* n) const override;
    bool walk_iff(Node* n) const override;
    bool walk_equals(Node* n) const override;
    bool walk_lt(Node* n) const override;
    bool walk_le(Node* n) const override;
    bool walk_gt(Node* n) const override;
    bool walk_ge(Node* n) const override;
    bool walk_times(Node* n) const override;
    bool walk_plus(Node* n) const override;
    bool walk_div(Node* n) const override;
    bool walk_minus(Node* n) const override;
    bool walk_sqrt(Node* n) const override;
    bool walk_in(Node* n) const override;
    bool walk_subset(Node* n) const override;
    bool walk_union(Node* n) const override;
    bool walk_intersection(Node* n) const override;
    bool walk_difference(Node* n) const override;
    bool walk_assign(Node* n) const override;
    bool walk_increase(Node* n) const override;
    bool walk_decrease(Node* n) const override;
    bool walk_in_assign(Node* n) const override;
    bool walk_interval(Node* n) const override;
    bool walk_temporal_expression(Node* n) const override;
    bool walk_start(Node* n) const override;
    bool walk_end(Node* n) const override;
    bool walk_duration(Node* n) const override;
    bool walk_time(Node* n) const override;
    bool walk_true(Node* n) const override;
    bool walk_false(Node* n) const override;
    bool walk_rational_constant(Node* n) const override;
    // Looks at the elements, although the free-variable analysis above skips them.
    bool walk_set_constant(Node* n) const override;
    bool walk_integer_constant(Node* n) const override;
    bool walk_dot(Node* n) const override;
    bool walk_forall(Node* n) const override;
    // Tests the symbol's own kind only. A caller that must find kinds inside its arguments has to
    // resolve the symbol first or query the arguments separately.
    bool walk_unresolved_symbol(Node* n) const override;
    bool walk_fluent_reference(Node* n) const override;
    bool walk_constant_reference(Node* n) const override;
    bool walk_parameter_reference(Node* n) const override;
    bool walk_instance_reference(Node* n) const override;
    bool walk_label_reference(Node* n) const override;
    bool walk_contains(Node* n) const override;
    bool walk_action_status_is(Node* n) const override;

    // True when n is of the target kind or a child's answer is true.
    bool walk_expression(Node* n) const;

private:
    // Compares kind numbers only and reads no memo entry, so it can be used on a node before its
    // children have results.
    bool is_target(Node* n) const { return expression_kind_number(n) == kind_; }

    // Set only by the constructor. The memoised answers depend on it, so code that changed it
    // later would also have to call clear_memoization, or answers for the old kind would be
    // returned.
    int kind_;
};

}  // namespace ruvel::model
