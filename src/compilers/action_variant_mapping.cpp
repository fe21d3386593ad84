#include "compilers/action_variant_mapping.h"

#include "compilers/plan_mapping.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"

namespace ruvel::model {

namespace {

const char* const kVariantMappingPlanKindMessage = "Unknown plan kind to be converted by the transformer";

}  // namespace

ActionVariantTransformer::ActionVariantTransformer(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem), variant_names(problem.get()) {}

ActionVariantTransformer::~ActionVariantTransformer() = default;

const std::string& ActionVariantTransformer::get_action_fresh_name(const std::shared_ptr<ActionImpl>& action) {
    // Actions that go to the result unchanged keep their names: no variant
    // may take one of them, nor any other name of the input.
    return variant_names.numbered(action->name(), name_counter);
}

const std::shared_ptr<ActionImpl>& ActionVariantTransformer::input_action(
    const std::shared_ptr<ActionImpl>& action) const {
    auto it = source_action.find(action);
    if (it == source_action.end()) throw InternalError("Found an action that is unknown to the transformer!");
    return it->second;
}

BasicTransformer::ActionTuple ActionVariantTransformer::map_back(std::shared_ptr<InstanceImpl> instance,
                                                                 std::shared_ptr<ActionImpl> action,
                                                                 std::vector<Node*> params) const {
    return {instance, input_action(action), params};
}

std::shared_ptr<Plan> ActionVariantTransformer::map_back(std::shared_ptr<Plan> plan) const {
    // Both plan kinds refuse a step over an unknown action: a plan of another
    // problem must not come back shorter and look like a success.
    return map_plan(
        plan,
        [&](const PlanStepContent& step) {
            return PlanStepContent{input_action(step.action), step.parameters, step.post_condition, step.instance};
        },
        kVariantMappingPlanKindMessage);
}

std::vector<BasicTransformer::ActionImage> ActionVariantTransformer::map_forward(
    std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action, std::vector<Node*> params) const {
    auto it = variants.find(action);
    if (it == variants.end()) throw InternalError("Found an action that is unknown to the transformer!");
    std::vector<ActionImage> images;
    images.reserve(it->second.size());
    for (const auto& [variant, selector] : it->second) images.emplace_back(instance, variant, params, selector);
    return images;
}

std::shared_ptr<TimeTriggeredPlan> ActionVariantTransformer::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    Environment& env = input_problem->env();
    ExpressionFactory& ef = env.expression_factory;
    // One simplifier for the whole call: steps of equal duration fold each
    // selector once.
    ExpressionSimplifier simplifier(env);
    Node* duration_anchor = ef.make_duration_anchor();
    return map_time_triggered_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = variants.find(step.content.action);
            if (it == variants.end()) throw InternalError("Found an action that is unknown to the transformer!");
            const rational duration = step.duration.value_or(rational(0));
            for (const auto& [variant, selector] : it->second) {
                ExpressionSubstituter substituter(env, {{duration_anchor, ef.make_rational_constant(duration)}}, {},
                                                  false);
                Node* folded = simplifier(substituter(selector));
                if (ef.is_boolean_constant(folded) && ef.get_boolean_constant(folded))
                    return StepOutcome::image({variant, step.content.parameters, nullptr, nullptr}, duration);
            }
            // A step that fits no variant is left out.
            return StepOutcome::dropped();
        },
        kVariantMappingPlanKindMessage);
}

}  // namespace ruvel::model
