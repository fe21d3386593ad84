// Steps that compilers share while building their result problem from the
// input problem: the check that the input is flat, the input's members as
// vectors (in the input's order), the handling of the action-cost and
// final-value metrics, and fresh parameters for rebuilt actions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/node.h"

namespace ruvel::model {

class ActionImpl;
class ConstantImpl;
class ExpressionFactory;
class FluentImpl;
class InstanceImpl;
struct MinimizeActionCost;
class ParameterImpl;
struct PlanQualityMetric;
class ProblemInstanceImpl;
class TypeScope;
class UserTypeImpl;

// The compilers that take flat problems only.
enum class FlatPhase {
    ActionGrounding,
    FullGrounding,
    Bounding,
    Forall,
    FreeVarParams,
    EmptyConditions,
    PartialOrder,
    TemporalUncertainty,
    IntermediateEffects,
    TemporalRelaxation,
};

// Raises InternalError when a user type of `problem` still owns actions,
// fluents or user types (constants do not count): the phase's own sentence
// first, then the phase as `-t` names it, the type, a member it owns and
// the transformer to apply first: "The bounding phase can be only applied
// to flattened models! (bounder: the type R owns the fluent ready; flatten
// first (the flattener transformer))".
void require_flat_problem(const ProblemInstanceImpl& problem, FlatPhase phase);

// The problem's own members, in the problem's order.
std::vector<std::shared_ptr<FluentImpl>> problem_fluents(const ProblemInstanceImpl& problem);
std::vector<std::shared_ptr<ConstantImpl>> problem_constants(const ProblemInstanceImpl& problem);
std::vector<std::shared_ptr<InstanceImpl>> problem_instances(const ProblemInstanceImpl& problem);
std::vector<std::shared_ptr<UserTypeImpl>> problem_user_types(const ProblemInstanceImpl& problem);
std::vector<Node*> problem_expressions(const ProblemInstanceImpl& problem);
std::vector<std::pair<Node*, Node*>> problem_label_orderings(const ProblemInstanceImpl& problem);

// Returns the problem's action-cost metric (null when there is none) and
// appends its other metrics, in order, to `others`. Raises
// InternalError(duplicate_message) on a second action-cost metric.
std::shared_ptr<MinimizeActionCost> split_action_cost_metric(const ProblemInstanceImpl& problem,
                                                             std::vector<std::shared_ptr<PlanQualityMetric>>& others,
                                                             const std::string& duplicate_message);

// Appends an action-cost metric with `costs` to `metrics`.
void add_action_cost_metric(std::vector<std::shared_ptr<PlanQualityMetric>>& metrics,
                            const std::unordered_map<std::shared_ptr<ActionImpl>, Node*>& costs);

// A copy of a metric on a final value (minimized or maximized) whose
// expression is `rewrite` of the original's. Any other kind of metric raises
// InternalError.
std::shared_ptr<PlanQualityMetric> rewrite_final_value_metric(const PlanQualityMetric& metric,
                                                              const std::function<Node*(Node*)>& rewrite);

// The cost `metric` gives `action`; raises InternalError when it gives none.
Node* action_cost(const MinimizeActionCost& metric, const std::shared_ptr<ActionImpl>& action);

// Copies of parameters (same names and types), in order.
std::vector<std::shared_ptr<ParameterImpl>> copy_parameters(const std::vector<std::shared_ptr<ParameterImpl>>& parameters);

// Copies of parameters (same names and types) for a new action made from an
// old one, with the map from each old parameter's reference to its copy's
// that moves the old action's expressions onto the copies.
struct FreshParameters {
    std::vector<std::shared_ptr<ParameterImpl>> parameters;
    std::unordered_map<Node*, Node*> map;
};
// For each parameter in order: the copy, the copy's reference, then the old
// parameter's reference.
FreshParameters fresh_parameters(ExpressionFactory& ef, const std::vector<std::shared_ptr<ParameterImpl>>& parameters);

// The conjuncts of a plan step's post condition: a post condition that is no
// conjunction is its own single conjunct.
std::vector<Node*> post_condition_conjuncts(ExpressionFactory& ef, Node* post_condition);

// The conjunction of the conjuncts of `post_condition` that `keep` accepts, in
// order; null for a null post condition.
Node* keep_post_condition_conjuncts(ExpressionFactory& ef, Node* post_condition, const std::function<bool(Node*)>& keep);

// The conjunction of the conjuncts of `post_condition` that do not speak of a
// fluent `added` (given its reference) accepts, in order; null for a null
// post condition. A conjunct speaks of the fluent it is itself (a bare
// boolean fluent) or, otherwise, of its first operand; one without operands
// speaks of none and stays.
Node* drop_post_condition_fluents(ExpressionFactory& ef, Node* post_condition, const std::function<bool(Node*)>& added);

// Whether `action` is declared in `scope` or, at any depth, in one of the
// user types declared there.
bool declares_action(const TypeScope& scope, const std::shared_ptr<ActionImpl>& action);

// The problem's metrics in order: a makespan metric kept as it is, the
// action-cost metric rebuilt with `costs` and the input's costs of the
// actions of its user types (which a compiler leaving them in their types
// passes on unchanged), and the metrics on a final value
// with their expressions passed through `rewrite`.
std::vector<std::shared_ptr<PlanQualityMetric>> rebuild_metrics(
    const ProblemInstanceImpl& problem, const std::unordered_map<std::shared_ptr<ActionImpl>, Node*>& costs,
    const std::function<Node*(Node*)>& rewrite);

// Appends `e` to `out`, split when it is an expanded assignment (a
// conjunction whose first operand is an assignment, possibly under a timing):
// then each operand goes on its own, under the timing of the whole.
void append_split_assignments(ExpressionFactory& ef, Node* e, std::vector<Node*>& out);

}  // namespace ruvel::model
