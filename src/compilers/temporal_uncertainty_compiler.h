// Compiles away uncertain durations. An action whose duration lies in an
// interval [l, u] with l and u different gets the fixed duration u; every
// fluent it assigns at its end gets a sigma fluent, written at start + l and
// required to keep that value until the end (for an effect at end - k: at
// start + (l - k), kept until end - k). Every condition that mentions a
// fluent with a sigma fluent is written on the fluent and on its sigma fluent
// in every combination, so that a plan of the new problem works whichever
// duration occurs. Every other effect writes its target and the target's
// sigma fluent, reads each fluent once, and requires each fluent it reads
// that has a sigma fluent to agree with it at its instant. Sigma writes that
// meet at the shortest duration make the action never run. A condition of an
// uncertain action reaching its end is read before the action's own end
// effects; its variants over the sigma fluents of what the action assigns at
// its end therefore end at the earliest end (start + l), where the action's
// own sigma assignment happens. An action whose interval holds no duration of
// zero or more gets a start condition that never holds; a lower bound read
// from the state puts the earliest end at the start.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/fresh_names.h"
#include "core/numbers.h"

namespace ruvel::model {

class FluentImpl;

class TemporalUncertaintyCompiler : public BasicTransformer {
public:
    using ActionMap = std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>;
    // Result action -> (input action, whether the input action is strictly uncertain).
    using OriginMap = std::unordered_map<std::shared_ptr<ActionImpl>, std::pair<std::shared_ptr<ActionImpl>, bool>>;
    using FluentMap = std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>;
    using FluentSet = std::unordered_set<std::shared_ptr<FluentImpl>>;

    explicit TemporalUncertaintyCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~TemporalUncertaintyCompiler() override;

    // Steps keep their durations (a step of an action that is not strictly
    // uncertain and had none comes back with 0); conjuncts over sigma
    // fluents leave the post conditions.
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    ActionTuple map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                         std::vector<Node*> params) const override;
    // One image: the result action (empty for an unknown action).
    std::vector<ActionImage> map_forward(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                                         std::vector<Node*> params) const override;
    // Steps keep their durations (or their lack of one), except that a step
    // of a strictly uncertain action with numeric bounds that states no
    // duration, or one within the interval, gets the upper bound; post
    // conditions are dropped.
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // A fluent name that is no name of the input and was not handed out yet:
    // the fluent's name (with "_sigma" when `sigma`), numbered from the
    // shared counter when that is taken.
    const std::string& get_fluent_fresh_name(const std::shared_ptr<FluentImpl>& fluent, bool sigma);

    const FluentMap& get_fluent_to_sigma() const { return fluent_to_sigma_; }
    const ActionMap& get_old_to_new_action() const { return old_to_new_action_; }
    const OriginMap& get_new_to_old_action() const { return new_to_old_action_; }
    const FluentSet& get_sigma_fluents() const { return sigma_fluents_; }

private:
    FreshNames fluent_names_;
    // Numbered from 1.
    unsigned long fluent_counter_ = 1;
    FluentMap fluent_to_sigma_;
    ActionMap old_to_new_action_;
    OriginMap new_to_old_action_;
    FluentSet sigma_fluents_;
    // Input action -> its duration interval, for strictly uncertain actions
    // whose bounds are numbers (the lower one raised to 0).
    std::unordered_map<std::shared_ptr<ActionImpl>, std::pair<rational, rational>> constant_bounds_;

    Node* filter_post_condition(Node* post_condition) const;
};

}  // namespace ruvel::model
