// Compiles away uncertain durations. An action whose duration lies in an
// interval [l, u] with l and u different gets the fixed duration u, and is
// checked for every duration of the interval: each of its statements timed
// from the end (at end - k) may happen anywhere in its window, from
// start + (l - k) to end - k.
//
// Every fluent such an action writes at a time from its end (an assignment,
// an increase or a decrease) gets a sigma fluent, written at the earliest
// time of the window: the fluents show the action ending at u, their sigma
// fluents show it ending at l. Every condition that reads a fluent with a
// sigma fluent is written on the fluent and on its sigma fluent in every
// combination, so that a plan of the new problem works whichever duration
// occurs. Every other effect writes its target and the target's sigma fluent,
// reads each fluent once, and requires each fluent it reads that has a sigma
// fluent to agree with it at its instant.
//
// The action's own conditions are read in the states its own run gives them:
// a condition at end - k over its window, one over an interval from the
// interval's start at the shortest duration to its end at the longest, a
// contains condition over what every duration's interval shares; where they
// read what the action writes from its end, each is read in the late world
// (the fluents) where that shows a state of its run, and in the early world
// (the sigma fluents) where that does. A condition some state of whose run
// neither shows is refused.
//
// Nothing else may write a fluent reference within the window of such a
// write: the reference gets a lock fluent, true over the window (windows of
// one action joined), and every other write of it requires the lock false and
// writes it false, so that a write meeting the window at any instant breaks
// it. The value an end effect writes must not depend on the duration: it must
// not change over the window (a condition over the window compares it with
// the sigma fluent written at its start), or, where it reads what the action
// itself writes over its window, what it reads is locked too. A reference
// written twice by one action may hold, between the two, a value neither
// world shows: a hide fluent is true there and every other read of the
// reference requires it false.
//
// An action whose shortest duration puts a statement outside its run while a
// longer one does not is refused, as the planners refuse it ("Action a
// cannot run for every duration it may take: ..."), unless the caller keeps
// it (the validator, which names each step of it instead). So is an action
// one of whose statements cannot be checked for every duration, unless the
// caller leaves such actions out (the validator again, which then refuses
// only a step of one).
//
// Writes that meet at the shortest duration make the action never run. An
// action whose interval holds no duration of zero or more gets a start
// condition that never holds; a lower bound read from the state puts the
// earliest end at the start.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/fresh_names.h"
#include "core/errors.h"
#include "core/numbers.h"

namespace ruvel::model {

class FluentImpl;
struct SimulatedEffectImpl;

class TemporalUncertaintyCompiler : public BasicTransformer {
public:
    using ActionMap = std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>;
    // Result action -> (input action, whether the input action is strictly uncertain).
    using OriginMap = std::unordered_map<std::shared_ptr<ActionImpl>, std::pair<std::shared_ptr<ActionImpl>, bool>>;
    using FluentMap = std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>;
    using FluentSet = std::unordered_set<std::shared_ptr<FluentImpl>>;

    // `guard_windows` false leaves the lock and hide fluents out, for the
    // planners that run each step alone: nothing else happens within a
    // step's run.
    explicit TemporalUncertaintyCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                         bool guard_windows = true);
    ~TemporalUncertaintyCompiler() override;

    // Keeps an action that cannot run for every duration it may take instead
    // of refusing it; to be called before the result is requested.
    void keep_actions_that_cannot_run_throughout() { refuse_partial_runs_ = false; }
    // Leaves out, instead of refusing the problem, an action one of whose
    // statements cannot be checked for every duration it may take: it gets a
    // start condition that never holds, and map_forward raises the reason
    // (the InternalError the problem would have been refused with) for a
    // step of it. To be called before the result is requested.
    void leave_out_actions_that_cannot_be_checked() { refuse_unchecked_ = false; }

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
    // conditions are dropped. A step of an action left out because it cannot
    // be checked raises InternalError with the reason.
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // A fluent name that is no name of the input and was not handed out yet:
    // the fluent's name (with "_sigma" when `sigma`), numbered from the
    // shared counter when that is taken.
    const std::string& get_fluent_fresh_name(const std::shared_ptr<FluentImpl>& fluent, bool sigma);

    // What a statement of the result stands for, for the validator's
    // messages.
    struct Origin {
        enum class Role {
            // The input statement, or one of its variants over sigma fluents.
            Statement,
            // A condition at end - k read over its window.
            Window,
            // The value of an end effect does not change over its window.
            Kept,
            // An end effect's write of its sigma fluent.
            Sigma,
            // A fluent an effect reads agrees with its sigma fluent.
            Agreement,
            // An end effect takes the lock of a reference: it must be free.
            LockTaken,
            LockSet,
            LockReleased,
            // Another write of a locked reference: the lock must be free, and
            // the write marks it free.
            LockChecked,
            LockFreed,
            // A read of a reference that may hold a value neither world shows.
            Hidden,
            HideSet,
            HideReleased,
        };
        Role role;
        // The input statement, on the input action's parameters.
        Node* statement;
        // For the lock and hide roles: the input reference concerned.
        Node* reference = nullptr;
        // For the lock roles: whether the statement writes the reference
        // (else it only reads it).
        bool writes = false;
        // For the lock roles of an action whose windows are numbers: each end
        // effect's window that the lock's span joins, so that a clash names
        // the one in force at its instant.
        struct Window {
            Node* statement;
            bool writes;
            // Offsets from the action's start.
            rational from, to;
        };
        std::vector<Window> windows = {};
        // For the checks made at a simulated effect's instant: that effect
        // (of the input action), which stands in for `statement`.
        const SimulatedEffectImpl* simulated = nullptr;
    };
    // The origin of `statement` in `action` of the result problem (null for
    // the problem's own statements); null when it has none recorded.
    const Origin* origin(const ActionImpl* action, Node* statement) const;

    const FluentMap& get_fluent_to_sigma() const { return fluent_to_sigma_; }
    // Each input fluent with a lock or hide fluent, mapped to it.
    const FluentMap& get_fluent_to_lock() const { return fluent_to_lock_; }
    const FluentMap& get_fluent_to_hide() const { return fluent_to_hide_; }
    const ActionMap& get_old_to_new_action() const { return old_to_new_action_; }
    const OriginMap& get_new_to_old_action() const { return new_to_old_action_; }
    const FluentSet& get_sigma_fluents() const { return sigma_fluents_; }

private:
    bool guard_windows_;
    bool refuse_partial_runs_ = true;
    bool refuse_unchecked_ = true;
    // Input action left out -> why it cannot be checked.
    std::unordered_map<std::shared_ptr<ActionImpl>, InternalError> unchecked_;
    FreshNames fluent_names_;
    // Numbered from 1.
    unsigned long fluent_counter_ = 1;
    FluentMap fluent_to_sigma_;
    FluentMap fluent_to_lock_;
    FluentMap fluent_to_hide_;
    // Result action (null for the problem) -> statement -> origin.
    std::unordered_map<const ActionImpl*, std::unordered_map<Node*, Origin>> origins_;
    ActionMap old_to_new_action_;
    OriginMap new_to_old_action_;
    FluentSet sigma_fluents_;
    // Input action -> the bounds of its duration interval as written, for
    // strictly uncertain actions: a step reads them with its arguments.
    std::unordered_map<std::shared_ptr<ActionImpl>, std::pair<Node*, Node*>> bounds_;

    Node* filter_post_condition(Node* post_condition) const;
    // The duration interval of a step of the input action `action` with
    // `arguments`, when its bounds are numbers (uncertain_bound_value) and
    // it holds a duration of 0 or more, the lower bound raised to 0.
    std::optional<std::pair<rational, rational>> step_bounds(const std::shared_ptr<ActionImpl>& action,
                                                             const std::vector<Node*>& arguments) const;
};

}  // namespace ruvel::model
