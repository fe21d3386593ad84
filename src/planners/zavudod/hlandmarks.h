// The simple planner's landmark-count heuristic: the general landmark count,
// with the landmarks reached on a path kept per evaluated state, by address,
// and the path followed through the states' parent links. A state evaluated
// at the address of a destroyed one replaces that one's entry.
#pragma once

#include <memory>
#include <set>
#include <unordered_map>

#include "heuristics/landmark_heuristic.h"

namespace ruvel::zavudod {

class SearchState;

class HLandmarks : public ruvel::HLandmarks {
public:
    // Extracts the landmarks from the values of `initial`, which it then
    // destroys.
    HLandmarks(Environment& env, const FluentIndex& interpretation, const Dnf& goal_dnf,
               const std::vector<ClassicalAction>& actions, std::unique_ptr<SearchState> initial);
    ~HLandmarks() override;

    // The states passed must be zavudod::SearchStates; a state without a
    // parent starts a path.
    bool is_initial_state(const ruvel::SearchState& state) const override;
    // InternalError when the parent was never evaluated.
    const std::set<Node*>& parent_reached(const ruvel::SearchState& state) const override;
    void set_reached(const ruvel::SearchState& state, std::set<Node*>& landmarks) override;

private:
    std::unordered_map<const ruvel::SearchState*, std::set<Node*>> reached_;
};

}  // namespace ruvel::zavudod
