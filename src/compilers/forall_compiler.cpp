/*
 * Rebuilds the problem with each statement of its actions and of the problem itself replaced by
 * what expand_forall yields, and records which rebuilt action belongs to which input action.
 * do_computation fills both action maps and the result, so it has to run before a plan can be
 * mapped. Mapping back exchanges the action and keeps the parameter values, which fit because a
 * rebuilt action takes over the input action's parameters. in_input_terms uses neither map: it
 * expands the input again.
 */
#include "compilers/forall_compiler.h"

#include <string>

#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/partial_order_temporal_plan.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

const char* const kForallPlanKindMessage = "Unknown plan kind to be converted by the transformer";

}  // namespace

ForallCompiler::ForallCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : LimitedTransformer(problem,
                         {.map_back_action = "Not implemented yet!", .map_forward_action = "Not implemented yet!"}) {}

ForallCompiler::~ForallCompiler() = default;

void ForallCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    // Comes first because the loops below visit top-level actions and statements only; actions
    // owned by a user type would be passed over.
    require_flat_problem(problem, FlatPhase::Forall);
    ModelFactory& mf = *problem.env().model_factory;

    auto fluents = problem_fluents(problem);
    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);
    auto user_types = problem_user_types(problem);

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    // The cost metric is keyed by input actions, so it is taken out here and added again below,
    // keyed by the rebuilt ones.
    auto cost_metric = split_action_cost_metric(problem, metrics, "Multiple MINIMIZE_ACTION_COST metrics");

    std::vector<std::shared_ptr<ActionImpl>> actions;
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> costs;
    for (const auto& [name, action] : problem.actions) {
        std::vector<Node*> expressions;
        for (Node* e : action->expressions) {
            // The instances take the place of their statement, so the order of the others is kept.
            // A forall over two parameters with 2 and 3 values puts 6 statements here.
            for (Node* statement : expand_forall(e)) expressions.push_back(statement);
        }
        auto made = mf.make_action(name, {}, action->is_process(), action->parameters(), expressions,
                                   action->simulated_effects());
        actions.push_back(made);
        action_back_map[made] = action;
        action_forward_map[action] = made;
        // The cost expression needs no rewriting, as the rebuilt action has the same parameter
        // objects.
        if (cost_metric) costs.emplace(made, action_cost(*cost_metric, action));
    }
    if (cost_metric) add_action_cost_metric(metrics, costs);

    std::vector<Node*> expressions;
    for (Node* e : problem.expressions) {
        for (Node* statement : expand_forall(e)) expressions.push_back(statement);
    }
    auto orderings = problem_label_orderings(problem);

    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions,
                                              orderings, metrics);
}

std::vector<Node*> ForallCompiler::expand_forall(Node* statement) const {
    return model::expand_forall(*input_problem, statement);
}

// Expands one quantified statement at a time, recording for each instance the body statement it
// came from, and looks `statement` up by node pointer. This relies on the factory giving the same
// node for the same expression. Where several foralls yield the statement, the first wins, with
// problem statements searched before actions.
Node* ForallCompiler::in_input_terms(Node* statement) const {
    const ProblemInstanceImpl& problem = *input_problem;
    const ExpressionFactory& ef = problem.env().expression_factory;
    std::unordered_map<Node*, Node*> written_as;
    auto made_by = [&](Node* e) -> Node* {
        if (!is_quantified_statement(ef, e)) return nullptr;
        written_as.clear();
        model::expand_forall(problem, e, &written_as);
        auto found = written_as.find(statement);
        return found == written_as.end() ? nullptr : found->second;
    };
    for (Node* e : problem.expressions)
        if (Node* written = made_by(e)) return written;
    for (const auto& [_, action] : problem.actions)
        for (Node* e : action->expressions)
            if (Node* written = made_by(e)) return written;
    return statement;
}

std::shared_ptr<Plan> ForallCompiler::map_back(std::shared_ptr<Plan> plan) const {
    const bool partial_order = std::dynamic_pointer_cast<POTPlan>(plan) != nullptr;
    return map_plan(
        plan,
        [&](const PlanStepContent& step) {
            auto found = action_back_map.find(step.action);
            if (found == action_back_map.end()) throw InternalError("Found an action that is unknown to the compiler!");
            // Only a partial-order plan keeps the step's instance; for other plan kinds it is set
            // to null.
            return PlanStepContent{found->second, step.parameters, step.post_condition,
                                   partial_order ? step.instance : nullptr};
        },
        kForallPlanKindMessage);
}

std::shared_ptr<TimeTriggeredPlan> ForallCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_actions_forward(plan, action_forward_map, "Found an action that is unknown to the compiler!",
                               kForallPlanKindMessage);
}

}  // namespace ruvel::model
