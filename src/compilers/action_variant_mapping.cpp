#include "compilers/action_variant_mapping.h"

#include "compilers/plan_mapping.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/time_triggered_plan.h"

namespace ruvel::model {

ActionVariantTransformer::ActionVariantTransformer(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

ActionVariantTransformer::~ActionVariantTransformer() = default;

const std::string& ActionVariantTransformer::get_action_fresh_name(const std::shared_ptr<ActionImpl>& action) {
    return variant_names.numbered(action->name());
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
        "Unknown plan kind to be converted by the transformer");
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
    if (!plan) throw InternalError("Unknown plan kind to be converted by the transformer");
    Environment& env = plan->env();
    ExpressionFactory& ef = env.expression_factory;
    auto result = std::make_shared<TimeTriggeredPlan>(env);
    // One simplifier for the whole call: steps of equal duration fold each
    // selector once.
    ExpressionSimplifier simplifier(env);
    Node* duration_anchor = ef.make_duration_anchor();
    for (const auto& [start, steps] : plan->steps()) {
        for (const auto& step : steps) {
            auto it = variants.find(step->action());
            if (it == variants.end()) throw InternalError("Found an action that is unknown to the transformer!");
            Node* duration = ef.make_rational_constant(step->duration());
            for (const auto& [variant, selector] : it->second) {
                ExpressionSubstituter substituter(env, {{duration_anchor, duration}}, {}, false);
                Node* folded = simplifier(substituter(selector));
                if (ef.is_boolean_constant(folded) && ef.get_boolean_constant(folded)) {
                    result->add_step(std::make_shared<TimeTriggeredStep>(start, variant, step->parameters(),
                                                                         step->duration(), nullptr, nullptr));
                    break;
                }
            }
        }
    }
    return result;
}

}  // namespace ruvel::model
