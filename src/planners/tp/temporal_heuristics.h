// The relaxed-planning heuristics taught to read the forward planner's
// states. They work on the temporally aware relaxation of the compiled
// problem, where every action is cut into instantaneous parts chained by
// boolean stage fluents: stage 1 holds while the action is idle, and an
// occurrence with d events still pending is at stage n - d + 1 (n stages).
// A temporal state thus gives every stage fluent a value, and that is all the
// variants add to their base heuristics.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "compilers/temporally_aware_relaxer.h"
#include "heuristics/additive_heuristic.h"
#include "heuristics/ff_heuristic.h"
#include "heuristics/landmark_heuristic.h"
#include "heuristics/max_heuristic.h"

namespace ruvel::tp {

class SearchState;

namespace ftp {
class StatePath;
}

// Action -> stage number (from 1) -> reference of its stage fluent.
using StageMap = model::TemporallyAwareRelaxer::FluentTable;

// The values a temporal state gives the stage fluents.
class StageValues {
public:
    // Stage fluents get the positions from `first_position` on, in node order.
    StageValues(const StageMap& stages, std::size_t first_position);

    // Calls f(reference, position, value) for every stage fluent: stage 1 true
    // and the others false for an idle action; for a running one its current
    // stage true and the others false. InternalError (empty message) when a
    // running action has no such stage.
    template <typename F>
    void for_each(const SearchState& state, F&& f) const;

    // The stage fluents by position.
    const std::vector<Node*>& references() const { return references_; }

private:
    struct Stages {
        // Positions of stages 1..n.
        std::vector<std::size_t> positions;
    };
    std::unordered_map<const model::ActionImpl*, Stages> by_action_;
    std::vector<Node*> references_;
    // Relative to the first stage fluent: stage 1 of every action.
    std::vector<std::size_t> rest_positions_;
    std::size_t first_position_;
};

// The additive heuristic over the relaxation. The stage fluents are evaluated
// as further state values (after those of the fluent index), so the base's
// costs start with stage 1 of every idle action true and every other stage
// false, and a running action's current stage true.
class HAdd : public ruvel::HAdd {
public:
    HAdd(Environment& env, const StageMap& stages, const FluentIndex& fluent_index, const Dnf& goal_dnf,
         const std::vector<ClassicalAction>& actions);
    ~HAdd() override;

    double operator()(const ruvel::SearchState& state) override;
    void prepare(const ruvel::SearchState& parent) override;
    // The additive value of a temporal state; `record` as in the base.
    double additive(const ruvel::SearchState& state, bool record);
    // The base's subgoals without the stage fluents, which the goal names to
    // bring every action back to rest.
    // With the fluents of `also_needed`.
    std::vector<std::shared_ptr<model::FluentImpl>> subgoals(model::ExpressionFreeVars& free_vars) override;
    // Conditions that must hold at some time, not only at the end (the
    // problem's timed and durative conditions): their fluents make actions
    // useful. They are no goals of the heuristic's value, which would call a
    // state a dead end for a condition whose time has passed.
    void set_also_needed(std::vector<Node*> conditions) { also_needed_ = std::move(conditions); }

protected:
    bool seeds_from_state() const override { return true; }
    // The state with the stage values appended; valid until the next call.
    const ruvel::SearchState& with_stages(const ruvel::SearchState& state);

private:
    StageMap stage_map_;
    StageValues stages_;
    std::size_t fluents_;
    ruvel::SearchState extended_;
    std::vector<Node*> also_needed_;
};

// The FF value over the same relaxation.
class HFF : public HAdd {
public:
    using HAdd::HAdd;
    ~HFF() override = default;

    double operator()(const ruvel::SearchState& state) override;
    // The FF value reads the supporters of a full evaluation: no base.
    void prepare(const ruvel::SearchState&) override {}
};

// The max heuristic over the relaxation: the stage fluents join the possible
// values, stage 1 true (and the others false) for every action, and the
// current stage of a running action true as well.
class HMax : public ruvel::HMax {
public:
    HMax(Environment& env, const StageMap& stages, const FluentIndex& fluent_index, const std::vector<Node*>& goals,
         const std::vector<ClassicalAction>& actions);
    ~HMax() override;

    PossibleValues initial_assignments(const ruvel::SearchState& state) override;

private:
    StageMap stage_map_;
    StageValues stages_;
};

// The landmark heuristic over the relaxation; the landmarks reached are kept
// per search path, and a state reads those of its parent.
class HLandmarks : public ruvel::HLandmarks {
public:
    // Reads the initial values from `initial` (a state of the forward
    // planner) and destroys it.
    HLandmarks(Environment& env, const StageMap& stages, const FluentIndex& fluent_index, const Dnf& goal_dnf,
               const std::vector<ClassicalAction>& actions, std::unique_ptr<SearchState> initial);
    ~HLandmarks() override;

    FluentValues fluents_value(const ruvel::SearchState& state) const override;
    bool is_initial_state(const ruvel::SearchState& state) const override;
    // The landmarks of the nearest ancestor path that has an entry (states
    // that were never evaluated have none), else the empty set.
    const std::set<Node*>& parent_reached(const ruvel::SearchState& state) const override;
    void set_reached(const ruvel::SearchState& state, std::set<Node*>& landmarks) override;

private:
    StageMap stage_map_;
    StageValues stages_;
    std::unordered_map<std::shared_ptr<ftp::StatePath>, std::set<Node*>> reached_;
};

}  // namespace ruvel::tp
