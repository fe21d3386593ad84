// The translation of planning expressions into SMT formulas over the SMT
// planner's step symbols, at one position: the action whose statement is
// translated (null for the problem's own statements), the state step x in
// which fluents are read, the step y at which the action started, the step
// z in which fluent arguments are read, the horizon h and whether the
// encoding has the abstract step. The planner keeps one walker per position
// and each walker its memo, so an expression is translated once per
// position.
//
// A temporal expression becomes constraints on the step times: an effect
// happens at the step whose time equals its point; a condition holds in the
// state current just before its point, or in every state current over its
// interval. Integer constants become rational ones, so every number of the
// encoding is a rational constant.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/expression_walker.h"
#include "core/free_vars.h"
#include "planners/smt/smt_planner.h"

namespace ruvel::model {
class ActionImpl;
class ExpressionFactory;
}  // namespace ruvel::model

namespace ruvel::smt {

class SmtFactory;

class ToSmtWalker : public model::ExpressionWalker<Node*> {
public:
    ToSmtWalker(SmtPlanner& planner, std::shared_ptr<model::ActionImpl> action, std::size_t x, std::size_t y,
                std::size_t z, std::size_t h, bool abstract);
    ~ToSmtWalker() override;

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

private:
    // The translation of child i; InternalError when it has no formula (an
    // interval, a contains or a duration range outside their places).
    Node* operand(Node* n, std::size_t i) const;
    // The children's translations folded from the left with `make`; `empty`
    // for a node without children.
    template <typename Make>
    Node* fold(Node* n, Make make, Node* empty) const;
    // The expression at another position of the same action and start step.
    Node* at(Node* e, std::size_t x, std::size_t z) const;
    Node* at(Node* e, std::size_t x, std::size_t z, std::size_t h, bool abstract) const;
    Node* effect(Node* interval, Node* body) const;
    Node* contains(Node* interval, Node* body) const;
    Node* condition(Node* interval, Node* body) const;
    // A condition's body in the state of step k, its reads having values.
    Node* held(Node* body, std::size_t k) const;
    // Z: a condition whose bound lies after the last concrete step holds when
    // its body holds there or something the body reads may still change.
    Node* abstract_clause(Node* bound, Node* body) const;
    // The duration of the walker's action at its start step; InternalError
    // for a statement of the problem.
    Node* action_duration() const;
    // A quotient of integers that reads parameters of the action: the
    // choice among its values (SmtPlanner::parameter_values) by the values
    // the parameters take at the start step.
    Node* quotient_of_parameters(Node* n) const;
    // A real quotient whose divisor reads parameters of the action: the
    // dividend divided by each value of the divisor, chosen the same way.
    Node* divided_by_parameters(Node* n, Node* dividend) const;
    static std::string too_many_values();

    SmtPlanner& planner_;
    model::ExpressionFactory& ef_;
    model::ExpressionFreeVars free_vars_;
    SmtFactory& smt_;
    std::shared_ptr<model::ActionImpl> action_;
    std::size_t x_;
    std::size_t y_;
    std::size_t z_;
    std::size_t h_;
    bool abstract_;
};

}  // namespace ruvel::smt

namespace ruvel {
using smt::ToSmtWalker;
}  // namespace ruvel
