/*
 * Rebuilds a plan by running a per-step mapping over its steps in order and adding the resulting
 * images to a new plan. Plain step mappings are first wrapped into folding ones, so each kind of
 * plan has one loop that does the work. A time-triggered plan needs a single pass, because its
 * steps relate only through their start times. A partial-order plan needs two: the first makes all
 * images, the second carries the precedences over, since the image a folded step stands for is
 * settled only once the whole plan has been mapped.
 */
#include "compilers/plan_mapping.h"

#include <unordered_map>
#include <unordered_set>

#include "core/errors.h"
#include "model/partial_order_temporal_plan.h"
#include "model/time_triggered_plan.h"

namespace ruvel::model {

namespace {

// The plain mapping as a folding one: every step gets an image with its own
// duration.
StepOutcomeMapping one_to_one(const StepMapping& mapping) {
    // Holds the mapping by reference, so the result must not outlive the caller's mapping; the
    // callers here use it only within their own call.
    return [&mapping](const PlanStep& step) { return StepOutcome::image(mapping(step.content), step.duration); };
}

// An optional keeps a step without a duration apart from one whose duration is zero.
std::optional<rational> duration_of(bool has_duration, const rational& duration) {
    if (has_duration) return duration;
    return std::nullopt;
}

}  // namespace

// The braces fill the fields in declaration order (kind, content, duration, group), so a change to
// the order of the struct's fields must be repeated in these three builders.
StepOutcome StepOutcome::image(PlanStepContent content, std::optional<rational> duration,
                               std::shared_ptr<ActionImpl> group) {
    return {Kind::Image, std::move(content), std::move(duration), std::move(group)};
}

// A null group never finds an image, because images are recorded only under non-null groups.
StepOutcome StepOutcome::folded(std::shared_ptr<ActionImpl> group) {
    return {Kind::Folded, {}, std::nullopt, std::move(group)};
}

StepOutcome StepOutcome::dropped() { return {Kind::Dropped, {}, std::nullopt, nullptr}; }

std::shared_ptr<Plan> map_plan(const std::shared_ptr<Plan>& plan, const StepMapping& mapping,
                               const std::string& plan_kind_message) {
    return map_plan(plan, one_to_one(mapping), plan_kind_message);
}

std::shared_ptr<Plan> map_plan(const std::shared_ptr<Plan>& plan, const StepOutcomeMapping& mapping,
                               const std::string& plan_kind_message) {
    // A null plan fails both casts and so ends at the throw below with the same message as a plan
    // of another class.
    if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) return map_partial_order_plan(*pot, mapping);
    if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan))
        return map_time_triggered_plan(tt, mapping, plan_kind_message);
    throw InternalError(plan_kind_message);
}

std::shared_ptr<TimeTriggeredPlan> map_time_triggered_plan(const std::shared_ptr<TimeTriggeredPlan>& plan,
                                                           const StepMapping& mapping,
                                                           const std::string& null_plan_message) {
    return map_time_triggered_plan(plan, one_to_one(mapping), null_plan_message);
}

std::shared_ptr<TimeTriggeredPlan> map_time_triggered_plan(const std::shared_ptr<TimeTriggeredPlan>& plan,
                                                           const StepOutcomeMapping& mapping,
                                                           const std::string& null_plan_message) {
    if (!plan) throw InternalError(null_plan_message);
    auto result = std::make_shared<TimeTriggeredPlan>(plan->env());
    // A start time whose steps all go without an image adds nothing to the result.
    for (const auto& [start, steps] : plan->steps()) {
        for (const auto& step : steps) {
            StepOutcome outcome = mapping(
                {{step->action(), step->parameters(), step->post_condition(), step->instance()},
                 duration_of(step->has_duration(), step->duration()),
                 false});
            // Folded and dropped steps are treated alike here: there are no precedences to hand
            // on, so the group is not read.
            if (outcome.kind != StepOutcome::Kind::Image) continue;
            const PlanStepContent& image = outcome.content;
            // The mapping's duration decides, not the old step's: a step may gain, change or lose
            // its duration here.
            if (outcome.duration) {
                result->add_step(std::make_shared<TimeTriggeredStep>(start, image.action, image.parameters,
                                                                     *outcome.duration, image.post_condition,
                                                                     image.instance));
            } else {
                result->add_step(std::make_shared<TimeTriggeredStep>(start, image.action, image.parameters,
                                                                     image.post_condition, image.instance));
            }
        }
    }
    return result;
}

std::shared_ptr<TimeTriggeredPlan> map_actions_forward(
    const std::shared_ptr<TimeTriggeredPlan>& plan,
    const std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>& images,
    const std::string& unknown_action_message, const std::string& null_plan_message) {
    // The lambda takes a step's content, which selects the plain overload; durations and start
    // times therefore carry over without being mentioned. An action without an image throws in the
    // middle of the pass, so no partial plan is returned.
    return map_time_triggered_plan(
        plan,
        [&](const PlanStepContent& step) {
            auto it = images.find(step.action);
            if (it == images.end()) throw InternalError(unknown_action_message);
            return PlanStepContent{it->second, step.parameters, nullptr, nullptr};
        },
        null_plan_message);
}

std::shared_ptr<POTPlan> map_partial_order_plan(const POTPlan& plan, const StepOutcomeMapping& mapping) {
    auto result = std::make_shared<POTPlan>(plan.env());
    // Per step of `plan`: its outcome without the content (kept small), and
    // per image group the image made last.
    std::unordered_map<POTPlan::StepPtr, StepOutcome> outcomes;
    // Only steps with an image of their own get an entry; folded steps are resolved later through
    // their outcome's group.
    std::unordered_map<POTPlan::StepPtr, POTPlan::StepPtr> images;
    std::unordered_map<std::shared_ptr<ActionImpl>, POTPlan::StepPtr> last_of_group;
    for (const auto& step : plan.steps()) {
        StepOutcome outcome = mapping({{step->action, step->parameters, step->post_condition, step->instance},
                                       duration_of(step->has_duration, step->duration),
                                       true});
        if (outcome.kind == StepOutcome::Kind::Image) {
            const PlanStepContent& image = outcome.content;
            POTPlan::StepPtr made =
                outcome.duration ? result->add_step(step->delay, image.action, image.parameters, *outcome.duration,
                                                    image.post_condition, image.instance)
                                 : result->add_step(step->delay, image.action, image.parameters,
                                                    image.post_condition, image.instance);
            images.emplace(step, made);
            // Later images overwrite earlier ones. If the second and fifth steps make images for
            // group g, a folded step of g stands for the fifth step's image, even when the folded
            // step comes first in the plan.
            if (outcome.group) last_of_group[outcome.group] = made;
        }
        // Clearing must wait until here, since `image` above refers to this content. The kind and
        // group stay, because the second pass reads them.
        outcome.content = {};
        outcomes.emplace(step, std::move(outcome));
    }

    // The step that stands for a step of `plan`: its own image, the image of
    // its group, or null (a folded step whose group has no image, or a step
    // outside the plan, which add_precedence then refuses).
    auto image_of = [&](const POTPlan::StepPtr& step) -> POTPlan::StepPtr {
        auto it = images.find(step);
        if (it != images.end()) return it->second;
        auto outcome = outcomes.find(step);
        if (outcome == outcomes.end() || outcome->second.kind != StepOutcome::Kind::Folded) return nullptr;
        auto last = last_of_group.find(outcome->second.group);
        return last == last_of_group.end() ? nullptr : last->second;
    };
    auto is_dropped = [&](const POTPlan::StepPtr& step) {
        auto it = outcomes.find(step);
        return it != outcomes.end() && it->second.kind == StepOutcome::Kind::Dropped;
    };

    // Second pass: every group now has its final image, so precedences can be joined between
    // images.
    for (const auto& step : plan.steps()) {
        // A dropped step gets no precedences itself; its predecessors are picked up when the steps
        // that waited for it are handled.
        if (is_dropped(step)) continue;
        POTPlan::StepPtr after = image_of(step);
        // The predecessors, looked through dropped steps (and chains of them)
        // with an explicit stack.
        std::vector<POTPlan::StepPtr> pending(plan.predecessors_of(step).begin(), plan.predecessors_of(step).end());
        // Guards against expanding a dropped step twice when several dropped steps share it as a
        // predecessor.
        std::unordered_set<POTPlan::StepPtr> seen_dropped;
        while (!pending.empty()) {
            POTPlan::StepPtr before = std::move(pending.back());
            pending.pop_back();
            // With a before x before b and x dropped, b's stack first holds x, then x's
            // predecessor a, which gives the precedence a before b.
            if (is_dropped(before)) {
                if (!seen_dropped.insert(before).second) continue;
                for (const auto& p : plan.predecessors_of(before)) pending.push_back(p);
                continue;
            }
            POTPlan::StepPtr image = image_of(before);
            // Two steps folded into one image would otherwise make it wait for itself. Two steps
            // that both lack an image also compare equal, as null, and are passed over.
            if (image == after) continue;
            result->add_precedence(image, after);
        }
    }
    return result;
}

}  // namespace ruvel::model
