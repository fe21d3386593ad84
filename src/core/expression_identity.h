// The rewriter that rebuilds every node through the expression factory from
// the rebuilt results of its children. Alone it returns its input (interning
// gives back the same node), except that sums and products of three or more
// operands come back left-nested and one-operand sums and products come back
// as their operand. Every rewriting walker derives from it and overrides only
// the kinds it changes.
#pragma once

#include "core/expression_walker.h"

namespace ruvel::model {

class ExpressionFactory;

class ExpressionIdentity : public ExpressionWalker<Node*> {
public:
    explicit ExpressionIdentity(Environment& env) : ExpressionWalker<Node*>(env) {}
    ~ExpressionIdentity() override = default;

    Node* walk_and(Node* n) const override;
    Node* walk_or(Node* n) const override;
    Node* walk_not(Node* n) const override;
    Node* walk_imply(Node* n) const override;
    Node* walk_iff(Node* n) const override;
    Node* walk_equals(Node* n) const override;
    Node* walk_lt(Node* n) const override;
    Node* walk_le(Node* n) const override;
    Node* walk_gt(Node* n) const override;
    Node* walk_ge(Node* n) const override;
    Node* walk_times(Node* n) const override;
    Node* walk_plus(Node* n) const override;
    Node* walk_div(Node* n) const override;
    Node* walk_minus(Node* n) const override;
    Node* walk_sqrt(Node* n) const override;
    Node* walk_in(Node* n) const override;
    Node* walk_subset(Node* n) const override;
    Node* walk_union(Node* n) const override;
    Node* walk_intersection(Node* n) const override;
    Node* walk_difference(Node* n) const override;
    Node* walk_assign(Node* n) const override;
    Node* walk_increase(Node* n) const override;
    Node* walk_decrease(Node* n) const override;
    Node* walk_in_assign(Node* n) const override;
    Node* walk_interval(Node* n) const override;
    Node* walk_temporal_expression(Node* n) const override;
    Node* walk_start(Node* n) const override;
    Node* walk_end(Node* n) const override;
    Node* walk_duration(Node* n) const override;
    Node* walk_time(Node* n) const override;
    Node* walk_true(Node* n) const override;
    Node* walk_false(Node* n) const override;
    Node* walk_rational_constant(Node* n) const override;
    Node* walk_set_constant(Node* n) const override;
    Node* walk_integer_constant(Node* n) const override;
    Node* walk_dot(Node* n) const override;
    Node* walk_forall(Node* n) const override;
    Node* walk_unresolved_symbol(Node* n) const override;
    Node* walk_fluent_reference(Node* n) const override;
    Node* walk_constant_reference(Node* n) const override;
    Node* walk_parameter_reference(Node* n) const override;
    Node* walk_instance_reference(Node* n) const override;
    Node* walk_label_reference(Node* n) const override;
    Node* walk_contains(Node* n) const override;
    Node* walk_action_status_is(Node* n) const override;

protected:
    ExpressionFactory& factory() const;
    // The rebuilt results of all children of n, in order.
    std::vector<Node*> rebuilt_children(Node* n) const;
    Node* child_result(Node* n, std::size_t i) const { return memoized_value(n->child(i)); }
};

}  // namespace ruvel::model
