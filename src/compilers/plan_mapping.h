// The one frame in which every compiler rebuilds a whole plan. The frame
// fixes which plans are accepted, the order of the steps, their start times
// or delays, the numbering of partial-order steps and how precedences carry
// over; the compiler supplies only its per-step mapping.
//
// The plain mapping turns a step's action, parameter values, post condition
// and instance into those of its new step, which keeps the old step's start
// time (or delay) and duration. A compiler that folds several steps into one
// or drops steps gives a StepOutcome per step instead: an image of its own,
// with the duration it chooses, or no image at all.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"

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

// A step as a folding mapping reads it.
struct PlanStep {
    PlanStepContent content;
    // None for a step without a duration.
    std::optional<rational> duration;
    // Whether the step belongs to a partial-order plan.
    bool partial_order = false;
};

// What becomes of one step under a folding mapping.
struct StepOutcome {
    enum class Kind { Image, Folded, Dropped };

    // A new step of its own, without a duration when `duration` is none.
    // With a `group`, it is remembered as the image last made for the group.
    static StepOutcome image(PlanStepContent content, std::optional<rational> duration,
                             std::shared_ptr<ActionImpl> group = nullptr);
    // No step of its own: the step stands for the image made last (over the
    // whole plan) for `group`, which carries its precedences; none when no
    // image was made for the group. A time-triggered plan simply leaves it
    // out.
    static StepOutcome folded(std::shared_ptr<ActionImpl> group);
    // No step at all: the steps it waited for come before the steps that
    // waited for it.
    static StepOutcome dropped();

    Kind kind = Kind::Image;
    PlanStepContent content;
    std::optional<rational> duration;
    std::shared_ptr<ActionImpl> group;
};

using StepOutcomeMapping = std::function<StepOutcome(const PlanStep&)>;

// A plan of either kind, mapped step by step into a new plan of the same kind
// on the plan's environment; the partial-order kind is tested first. A null
// plan or a plan of another class raises InternalError with
// `plan_kind_message`.
std::shared_ptr<Plan> map_plan(const std::shared_ptr<Plan>& plan, const StepMapping& mapping,
                               const std::string& plan_kind_message);
std::shared_ptr<Plan> map_plan(const std::shared_ptr<Plan>& plan, const StepOutcomeMapping& mapping,
                               const std::string& plan_kind_message);

// A new time-triggered plan with the steps' images: same start times, steps
// of one start time in their order. A null plan raises InternalError with
// `null_plan_message`.
std::shared_ptr<TimeTriggeredPlan> map_time_triggered_plan(const std::shared_ptr<TimeTriggeredPlan>& plan,
                                                           const StepMapping& mapping,
                                                           const std::string& null_plan_message);
std::shared_ptr<TimeTriggeredPlan> map_time_triggered_plan(const std::shared_ptr<TimeTriggeredPlan>& plan,
                                                           const StepOutcomeMapping& mapping,
                                                           const std::string& null_plan_message);

// A time-triggered plan carried forward by replacing each step's action with
// its image in `images` (InternalError `unknown_action_message` for an action
// without one); parameters stay, post conditions and instances are dropped.
std::shared_ptr<TimeTriggeredPlan> map_actions_forward(
    const std::shared_ptr<TimeTriggeredPlan>& plan,
    const std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>& images,
    const std::string& unknown_action_message, const std::string& null_plan_message);

// A new partial-order plan with the steps' images, numbered from 1 in the
// iteration order of the plan's step set, with the same delays and every
// precedence carried over between the images (through dropped steps, and
// never from an image to itself).
std::shared_ptr<POTPlan> map_partial_order_plan(const POTPlan& plan, const StepOutcomeMapping& mapping);

}  // namespace ruvel::model
