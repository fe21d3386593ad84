// The one frame in which every compiler rebuilds a whole plan. The frame
// fixes which plans are accepted, the order of the steps, their start times
// or delays and durations, the numbering of partial-order steps and how
// precedences carry over; the compiler supplies only its per-step mapping,
// which turns a step's action, parameter values, post condition and instance
// into those of the new step.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/node.h"

namespace ruvel {
class Plan;
class TimeTriggeredPlan;
class POTPlan;
}  // namespace ruvel

namespace ruvel::model {

class ActionImpl;
class InstanceImpl;

// What the per-step mapping reads of a step and what it gives for the new one.
struct PlanStepContent {
    std::shared_ptr<ActionImpl> action;
    std::vector<Node*> parameters;
    Node* post_condition = nullptr;
    std::shared_ptr<InstanceImpl> instance;
};

using StepMapping = std::function<PlanStepContent(const PlanStepContent&)>;

// A plan of either kind, mapped step by step into a new plan of the same kind
// on the plan's environment. A null plan or a plan of another class raises
// InternalError with `plan_kind_message`.
std::shared_ptr<Plan> map_plan(const std::shared_ptr<Plan>& plan, const StepMapping& mapping,
                               const std::string& plan_kind_message);

// A new time-triggered plan with one step per step of `plan`: same start
// times, same durations (or none), steps of one start time in their order.
std::shared_ptr<TimeTriggeredPlan> map_time_triggered_plan(const TimeTriggeredPlan& plan,
                                                           const StepMapping& mapping);

// A new partial-order plan with one step per step of `plan`, numbered from 1
// in the iteration order of the plan's step set, with the same delays and
// durations and every precedence carried over to the images.
std::shared_ptr<POTPlan> map_partial_order_plan(const POTPlan& plan, const StepMapping& mapping);

}  // namespace ruvel::model
