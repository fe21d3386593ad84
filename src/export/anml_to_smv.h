// Translation of planning expressions into LTL expressions over SMV
// variables: operators and constants map one to one, and every kind without
// an SMV counterpart (sets, quantifiers, increase and decrease, intervals,
// time anchors, ...) raises InternalError "The SMV model has no form for "
// followed by what it is and the expression.
//
// AnmlToSmv is context free: each fluent reference becomes a new variable
// named like the fluent. The SMV encoder uses AnmlToLtl (anml_to_ltl.h),
// which maps references and time anchors onto its own variables.
// Translations are memoised for the translator's life.
#pragma once

#include "core/expression_walker.h"

namespace ruvel::model {
class ExpressionFactory;
}

namespace ruvel::ltl {

class LtlExpressionFactory;

class AnmlToSmv : public model::ExpressionWalker<Node*> {
public:
    AnmlToSmv(Environment& env, LtlExpressionFactory& factory);
    ~AnmlToSmv() override;

    // An and or or of several operands folds from the left with the
    // two-operand maker; of one operand it is that operand; of none it is
    // the neutral constant (so is a sum or product of none).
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
    // An assignment becomes the equality of its two sides.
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
    // The translation of the constant's value for the reference's arguments
    // (its default value for a constant without parameters), translated on
    // demand. A constant without that value raises InvalidParameterError.
    Node* walk_constant_reference(Node* n) const override;
    Node* walk_parameter_reference(Node* n) const override;
    // The object's name as an instance constant.
    Node* walk_instance_reference(Node* n) const override;
    Node* walk_label_reference(Node* n) const override;
    Node* walk_contains(Node* n) const override;
    Node* walk_action_status_is(Node* n) const override;

protected:
    model::ExpressionFactory& expressions;
    LtlExpressionFactory& ltl;

private:
    // Raises InternalError naming `what` and the expression: SMV has no form
    // for it.
    [[noreturn]] Node* reject(Node* n, const char* what) const;
    Node* child(Node* n, std::size_t i) const { return memoized_value(n->child(i)); }
};

}  // namespace ruvel::ltl
