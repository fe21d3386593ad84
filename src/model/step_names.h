// The problem's instances and actions by the names a plan's steps give them:
// as written, and, for a problem whose names compare without case (one read
// from PDDL, and those made from one), in any case. The plan reader finds
// its steps' objects and actions so, and so does the reading of a plan made
// for another problem object (plan_for_problem.h), so that both read a plan
// alike.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ruvel::model {

class ActionImpl;
class InstanceImpl;
class ProblemInstanceImpl;

class StepNames {
public:
    explicit StepNames(const ProblemInstanceImpl& problem) : problem_(problem) {}

    // The instance of the name; null when there is none.
    std::shared_ptr<InstanceImpl> instance(const std::string& name) const;

    // The action a step of that name on `object` (null: none) names, as
    // find_step_action (step_fit.h) takes it; null when there is none.
    std::shared_ptr<ActionImpl> action(const std::string& name, const std::shared_ptr<InstanceImpl>& object) const;

    // The action of the name in the user type of the path (the types it is
    // nested in, outermost first; none: the problem's own), so that a member
    // action is read as the same type's and a top-level one as a top-level
    // one; null when there is none.
    std::shared_ptr<ActionImpl> action_at_path(const std::vector<std::string>& path, const std::string& name) const;

private:
    // The case-folded tables, made at the first name not found as written,
    // so that a plan in the problem's own spelling costs nothing more.
    void fold() const;

    const ProblemInstanceImpl& problem_;
    mutable bool folded_ = false;
    mutable std::unordered_map<std::string, std::shared_ptr<InstanceImpl>> instances_;
    mutable std::unordered_map<std::string, std::shared_ptr<ActionImpl>> actions_;
    // Every action at any depth, by its path and name, each part folded and
    // ended by a NUL.
    mutable std::unordered_map<std::string, std::shared_ptr<ActionImpl>> actions_at_paths_;
};

}  // namespace ruvel::model
