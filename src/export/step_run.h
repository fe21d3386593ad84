// The validator's rules on a step as a whole, read from the caller's own
// action before the plan is compiled: the times of its statements against
// its run (model/action_run.h), and the texts that name a step in failures.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/numbers.h"

namespace ruvel {

class Environment;
class TimeTriggeredStep;

namespace model {
class ActionImpl;
class ActionRun;
class ProblemInstanceImpl;
}  // namespace model

// "step a(o1) at time 0", "step o.a() at time 1/3": a step as failures name
// it, at its rounded start.
std::string step_text(const TimeTriggeredStep& step, const rational& start);

// The bounds of the uncertain duration of a step's action (`duration :in
// [l, u]` with l and u different), read with the step's arguments; each
// empty when it is no number (read from the state). None for an action
// whose duration is not uncertain. `problem`, the plan's, as for
// shortest_uncertain_duration.
struct UncertainBounds {
    std::optional<rational> low, high;
    // The shortest duration the step may take (shortest_uncertain_duration).
    rational shortest;
};
std::optional<UncertainBounds> uncertain_bounds(Environment& env, const TimeTriggeredStep& step,
                                                const model::ProblemInstanceImpl* problem = nullptr);

class StepRunCheck {
public:
    // `slack`: how far outside its run a statement of a step with a fixed
    // duration may fall and still count as within it.
    // `problem`, the plan's, lists the values of the actions' quantifiers.
    StepRunCheck(Environment& env, rational slack, const model::ProblemInstanceImpl* problem = nullptr);
    ~StepRunCheck();
    StepRunCheck(const StepRunCheck&) = delete;
    StepRunCheck& operator=(const StepRunCheck&) = delete;

    // Why `step`, starting at `start`, cannot run, as the validator reports
    // it; empty when it can. A step of fixed duration whose duration breaks
    // a duration constraint that reads no fluent is refused for that first
    // (duration_failure). It cannot run when a statement falls outside its
    // run ("Step a() at time 1 cannot run: [(end - 3)] (p := true) falls
    // before its start!"), a contains window holds no instant at its
    // duration, or two of its writes of one reference meet at its duration. A step of uncertain duration
    // cannot run when every duration it may take (from the interval's lower
    // bound, 0 when read from the state, to its upper bound, the step's when
    // read from the state) does not, when its shortest one puts a statement
    // outside its run, or when two of its writes meet at one of them; one
    // whose interval holds no duration of zero or more does not meet its
    // duration constraints.
    std::string failure(const TimeTriggeredStep& step, const rational& start);

private:
    Environment& env_;
    rational slack_;
    const model::ProblemInstanceImpl* problem_;
    // Per action of fixed duration: its statements' times.
    std::unordered_map<const model::ActionImpl*, std::unique_ptr<model::ActionRun>> runs_;
};

// The failure of a step whose duration breaks its duration constraints:
// "The duration 3 of step a() at time 0 is not the action's duration 2!"
// for an action whose duration is set to another number; for one whose
// duration is set to several numbers, "... does not meet its duration
// constraints: they set the duration to 1 and 2, so action a never runs!";
// else "The duration 3 of step a() at time 0 does not meet its duration
// constraints!".
std::string duration_failure(Environment& env, const TimeTriggeredStep& step, const rational& start);

}  // namespace ruvel
