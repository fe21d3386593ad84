// Partial-order temporal plan: steps (an action with its arguments, a delay
// and usually a duration) and precedences saying which steps must end before
// which start. Steps and precedence sets are hashed by step identity, so the
// order in which they are walked (printing, listing, scheduling) follows no
// key and is not stable between runs.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

class POTStep {
public:
    // A step with a duration.
    POTStep(unsigned long id, const rational& delay, std::shared_ptr<model::ActionImpl> action,
            const std::vector<Node*>& parameters, const rational& duration, Node* post_condition,
            std::shared_ptr<model::InstanceImpl> instance);
    // A step without a duration (duration 0, has_duration false).
    POTStep(unsigned long id, const rational& delay, std::shared_ptr<model::ActionImpl> action,
            const std::vector<Node*>& parameters, Node* post_condition,
            std::shared_ptr<model::InstanceImpl> instance);

    // How long after the step becomes executable (its predecessors ended, or
    // the plan started) it starts.
    rational delay;
    std::shared_ptr<model::ActionImpl> action;
    std::vector<Node*> parameters;
    // 0 when the step has none.
    rational duration;
    bool has_duration;
    // An expression holding after the step, or null; not printed.
    Node* post_condition;
    // The step's number in its plan, from 1.
    unsigned long id;
    // The object whose action this is, or null for a problem-level action.
    std::shared_ptr<model::InstanceImpl> instance;

private:
    NamedObjects named_;
};

class POTPlan : public Plan {
public:
    using StepPtr = std::shared_ptr<POTStep>;
    using StepSet = std::unordered_set<StepPtr>;

    explicit POTPlan(Environment& env);
    // Converts a plan of either kind into a new partial-order plan whose
    // steps are new objects (defined in plan_conversion.cpp).
    explicit POTPlan(std::shared_ptr<Plan> plan);
    ~POTPlan() override;

    // Adds a step with id size() + 1, a duration and no predecessors.
    StepPtr add_step(const rational& delay, std::shared_ptr<model::ActionImpl> action,
                     const std::vector<Node*>& parameters, const rational& duration, Node* post_condition,
                     std::shared_ptr<model::InstanceImpl> instance);
    // The same for a step without a duration.
    StepPtr add_step(const rational& delay, std::shared_ptr<model::ActionImpl> action,
                     const std::vector<Node*>& parameters, Node* post_condition,
                     std::shared_ptr<model::InstanceImpl> instance);

    // Records that `before` must end before `after` starts. Both must be
    // steps of this plan (InternalError otherwise, nothing changes).
    void add_precedence(StepPtr before, StepPtr after);

    // The steps not in `done` whose predecessors are all in `done`.
    std::vector<StepPtr> schedulable_steps(StepSet done) const;

    // The predecessor set of a step of the plan; InternalError for a step
    // without an entry.
    const StepSet& predecessors_of(const StepPtr& step) const;

    const StepSet& steps() const { return steps_; }
    const std::unordered_map<StepPtr, StepSet>& predecessors() const { return predecessors_; }

    std::size_t size() const override;
    std::string kind() const override;
    std::ostream& print(std::ostream& out) const override;

private:
    StepSet steps_;
    std::unordered_map<StepPtr, StepSet> predecessors_;

    StepPtr insert_step(StepPtr step);
};

}  // namespace ruvel
