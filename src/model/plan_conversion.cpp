/*
 * Builds a plan of one kind from a plan of either kind. The partial-order constructor tells the
 * source's kind by dynamic casts and fills the new plan step by step; the two helpers just wrap a
 * constructor call in a shared pointer.
 */
#include "model/plan_conversion.h"

#include <unordered_map>
#include <utility>

#include "core/errors.h"

namespace ruvel {

namespace {

const char* const kNoConversion = "No known conversion to POTPlan from the specified plan";

// Called from the constructor's initializer list: the base class needs the environment before the
// body can test the plan, so null has to be refused here.
Environment& environment_of(const std::shared_ptr<Plan>& plan) {
    if (!plan) throw InternalError(kNoConversion);
    return plan->env();
}

}  // namespace

POTPlan::POTPlan(std::shared_ptr<Plan> plan) : Plan(environment_of(plan)) {
    if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) {
        // New steps numbered 1, 2, ... in the source's step order; every copy
        // carries a duration (0 where the source step had none).
        std::unordered_map<StepPtr, StepPtr> copy_of;
        for (const auto& s : pot->steps())
            copy_of.emplace(s, add_step(s->delay, s->action, s->parameters, s->duration, s->post_condition,
                                        s->instance));
        // A second pass, since at() throws for a step without a copy: both ends of a precedence
        // must have been copied first.
        for (const auto& s : pot->steps())
            for (const auto& p : pot->predecessors_of(s)) add_precedence(copy_of.at(p), copy_of.at(s));
    } else if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) {
        for (const auto& [time, list] : tt->steps())
            for (const auto& s : list)
                add_step(time, s->action(), s->parameters(), s->duration(), s->post_condition(), s->instance());
    } else {
        throw InternalError(kNoConversion);
    }
}

std::shared_ptr<POTPlan> to_partial_order_plan(std::shared_ptr<Plan> plan) {
    return std::make_shared<POTPlan>(std::move(plan));
}

std::shared_ptr<TimeTriggeredPlan> to_time_triggered_plan(std::shared_ptr<Plan> plan) {
    return std::make_shared<TimeTriggeredPlan>(std::move(plan));
}

}  // namespace ruvel
