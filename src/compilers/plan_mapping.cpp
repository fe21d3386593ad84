#include "compilers/plan_mapping.h"

#include <unordered_map>

#include "core/errors.h"
#include "model/partial_order_temporal_plan.h"
#include "model/time_triggered_plan.h"

namespace ruvel::model {

std::shared_ptr<Plan> map_plan(const std::shared_ptr<Plan>& plan, const StepMapping& mapping,
                               const std::string& plan_kind_message) {
    if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) return map_partial_order_plan(*pot, mapping);
    if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) return map_time_triggered_plan(*tt, mapping);
    throw InternalError(plan_kind_message);
}

std::shared_ptr<TimeTriggeredPlan> map_time_triggered_plan(const TimeTriggeredPlan& plan,
                                                           const StepMapping& mapping) {
    auto result = std::make_shared<TimeTriggeredPlan>(plan.env());
    for (const auto& [start, steps] : plan.steps()) {
        for (const auto& step : steps) {
            PlanStepContent image = mapping(
                {step->action(), step->parameters(), step->post_condition(), step->instance()});
            if (step->has_duration()) {
                result->add_step(std::make_shared<TimeTriggeredStep>(start, image.action, image.parameters,
                                                                     step->duration(), image.post_condition,
                                                                     image.instance));
            } else {
                result->add_step(std::make_shared<TimeTriggeredStep>(start, image.action, image.parameters,
                                                                     image.post_condition, image.instance));
            }
        }
    }
    return result;
}

std::shared_ptr<POTPlan> map_partial_order_plan(const POTPlan& plan, const StepMapping& mapping) {
    auto result = std::make_shared<POTPlan>(plan.env());
    std::unordered_map<POTPlan::StepPtr, POTPlan::StepPtr> images;
    for (const auto& step : plan.steps()) {
        PlanStepContent image = mapping({step->action, step->parameters, step->post_condition, step->instance});
        POTPlan::StepPtr made =
            step->has_duration
                ? result->add_step(step->delay, image.action, image.parameters, step->duration,
                                   image.post_condition, image.instance)
                : result->add_step(step->delay, image.action, image.parameters, image.post_condition,
                                   image.instance);
        images.emplace(step, made);
    }
    for (const auto& step : plan.steps()) {
        for (const auto& before : plan.predecessors_of(step)) {
            auto it = images.find(before);
            // A predecessor outside the step set has no image: the plan is
            // malformed, and add_precedence refuses the null step.
            result->add_precedence(it == images.end() ? nullptr : it->second, images.at(step));
        }
    }
    return result;
}

}  // namespace ruvel::model
