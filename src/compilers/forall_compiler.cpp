#include "compilers/forall_compiler.h"

#include <cstdint>
#include <string>

#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_substituter.h"
#include "model/action.h"
#include "model/builtin_types.h"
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

const char* const kPlanKindMessage = "Unknown plan kind to be converted by the transformer";

}  // namespace

ForallCompiler::ForallCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : LimitedTransformer(problem,
                         {.map_back_action = "Not implemented yet!", .map_forward_action = "Not implemented yet!"}) {}

ForallCompiler::~ForallCompiler() = default;

void ForallCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    require_flat_problem(problem, "The forall compiler can be only applied to flattened models!");
    ModelFactory& mf = *problem.env().model_factory;

    auto fluents = problem_fluents(problem);
    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);
    auto user_types = problem_user_types(problem);

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    auto cost_metric = split_action_cost_metric(problem, metrics, "Multiple MINIMIZE_ACTION_COST metrics");

    std::vector<std::shared_ptr<ActionImpl>> actions;
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> costs;
    for (const auto& [name, action] : problem.actions) {
        std::vector<Node*> expressions;
        for (Node* e : action->expressions) {
            for (Node* statement : expand_forall(e)) expressions.push_back(statement);
        }
        auto made = mf.make_action(name, {}, action->is_process(), action->parameters(), expressions,
                                   action->simulated_effects());
        actions.push_back(made);
        action_back_map[made] = action;
        action_forward_map[action] = made;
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

std::vector<Node*> expand_forall(const ProblemInstanceImpl& problem, Node* statement) {
    Environment& env = problem.env();
    ExpressionFactory& ef = env.expression_factory;
    Node* quantifier = nullptr;
    Node* annotation = nullptr;
    if (ef.is_forall(statement)) {
        quantifier = statement;
    } else if (ef.is_temporal_expression(statement) && ef.is_forall(statement->child(1))) {
        quantifier = statement->child(1);
        annotation = statement->child(0);
    } else {
        return {statement};
    }

    const auto& parameters = ef.get_parameters_from_forall(quantifier);
    const auto& instances = problem.instance_map;
    // Every domain is counted before any value is made.
    std::vector<FiniteDomain> domains;
    std::uint64_t total = 1;
    for (const auto& p : parameters) {
        auto type = p->type();
        if (type->is_rational()) {
            const auto& rational = static_cast<const RationalTypeBase&>(*type);
            // Only a single-valued rational range can be enumerated.
            if (rational.has_lower_bound() && !rational.is_finite_domain())
                throw InternalError("Found a forall over a rational type that is not finite: ")
                    << type->reference_name();
        }
        domains.emplace_back(env, instances, type);
        if (__builtin_mul_overflow(total, domains.back().size(), &total))
            throw InternalError("Too many instances of the forall expression: ") << print_expression(statement);
    }

    std::vector<Node*> bodies;
    for (std::uint64_t j = 0; j < total; ++j) {
        std::unordered_map<Node*, Node*> values;
        std::uint64_t rest = j;
        for (std::size_t k = 0; k < parameters.size(); ++k) {
            values[ef.make_parameter_reference(parameters[k])] = domains[k].item(rest % domains[k].size());
            rest /= domains[k].size();
        }
        ExpressionSubstituter substitute(env, values, {}, false);
        for (Node* child : *quantifier) bodies.push_back(substitute(child));
    }

    if (annotation == nullptr) return bodies;
    std::vector<Node*> result;
    for (Node* body : bodies) {
        if (ef.is_temporal_expression(body))
            throw InternalError("The forall expression has a double interval definition: ")
                << print_expression(annotation) << " and " << print_expression(body->child(0));
        result.push_back(ef.make_temporal_expression(annotation, body));
    }
    return result;
}

std::shared_ptr<Plan> ForallCompiler::map_back(std::shared_ptr<Plan> plan) const {
    const bool partial_order = std::dynamic_pointer_cast<POTPlan>(plan) != nullptr;
    return map_plan(
        plan,
        [&](const PlanStepContent& step) {
            auto found = action_back_map.find(step.action);
            if (found == action_back_map.end()) throw InternalError("Found an action that is unknown to the compiler!");
            return PlanStepContent{found->second, step.parameters, step.post_condition,
                                   partial_order ? step.instance : nullptr};
        },
        kPlanKindMessage);
}

std::shared_ptr<TimeTriggeredPlan> ForallCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_actions_forward(plan, action_forward_map, "Found an action that is unknown to the compiler!",
                               kPlanKindMessage);
}

}  // namespace ruvel::model
