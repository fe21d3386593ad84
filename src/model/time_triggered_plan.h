// Time-triggered plan: the planners' main result, a set of action instances
// each with a start time, its arguments and usually a duration. Steps are
// filed by start time and, within one time, in the order they were added.
// Steps never change and are shared, never copied, between plans.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"
#include "model/named_objects.h"
#include "model/plan.h"

namespace ruvel::model {
class ActionImpl;
class InstanceImpl;
}  // namespace ruvel::model

namespace ruvel {

class POTPlan;

class TimeTriggeredStep {
public:
    // A step with a duration.
    TimeTriggeredStep(const rational& start_time, std::shared_ptr<model::ActionImpl> action,
                      const std::vector<Node*>& parameters, const rational& duration, Node* post_condition,
                      std::shared_ptr<model::InstanceImpl> instance);
    // A step without a duration (duration 0, has_duration false).
    TimeTriggeredStep(const rational& start_time, std::shared_ptr<model::ActionImpl> action,
                      const std::vector<Node*>& parameters, Node* post_condition,
                      std::shared_ptr<model::InstanceImpl> instance);

    const rational& start_time() const { return start_time_; }
    const std::shared_ptr<model::ActionImpl>& action() const { return action_; }
    const std::vector<Node*>& parameters() const { return parameters_; }
    // 0 when the step has none.
    const rational& duration() const { return duration_; }
    bool has_duration() const { return has_duration_; }
    // An optional expression attached to the step (null when absent); not printed.
    Node* post_condition() const { return post_condition_; }
    // The object the action belongs to, or null for a problem-level action.
    const std::shared_ptr<model::InstanceImpl>& instance() const { return instance_; }

private:
    rational start_time_;
    std::shared_ptr<model::ActionImpl> action_;
    std::vector<Node*> parameters_;
    rational duration_;
    bool has_duration_;
    Node* post_condition_;
    std::shared_ptr<model::InstanceImpl> instance_;
    NamedObjects named_;
};

class TimeTriggeredPlan : public Plan {
public:
    using StepPtr = std::shared_ptr<TimeTriggeredStep>;
    using StepMap = std::map<rational, std::vector<StepPtr>>;

    explicit TimeTriggeredPlan(Environment& env);
    // A time-triggered plan holds the same step objects as the source; a
    // partial-order plan is scheduled at its earliest times on a rational
    // temporal network, each step at least "plan-epsilon" after the ends of
    // its predecessors. Raises TemporalNetworkIsUnsat for cyclic precedences.
    explicit TimeTriggeredPlan(std::shared_ptr<Plan> plan);
    ~TimeTriggeredPlan() override;

    // Files the step under its own start time, after the steps already there.
    void add_step(StepPtr step);

    // Steps by ascending start time.
    const StepMap& steps() const { return steps_; }

    std::size_t size() const override;
    std::string kind() const override;
    // One line per step: "<start>: [<instance>.]<action>(<args>)[ [<duration>]]".
    // Numbers are exact when "rational-precision" is set, otherwise rounded
    // to two decimals and written in decimal ("2", "0.5", "1234567.25").
    std::ostream& print(std::ostream& out) const override;

private:
    StepMap steps_;

    void schedule(const POTPlan& plan);
};

}  // namespace ruvel
