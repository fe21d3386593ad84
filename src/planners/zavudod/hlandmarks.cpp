/*
 * Stores the landmarks reached in each search state under the state's address, so that a child can
 * look up its parent's set. set_reached must have run for the parent before parent_reached is
 * called for a child, and the parent must still be at that address.
 */
#include "planners/zavudod/hlandmarks.h"

#include <utility>

#include "core/errors.h"
#include "planners/zavudod/search_state.h"

namespace ruvel::zavudod {

HLandmarks::HLandmarks(Environment& env, const FluentIndex& interpretation, const Dnf& goal_dnf,
                       const std::vector<ClassicalAction>& actions, std::unique_ptr<SearchState> initial)
    : ruvel::HLandmarks(env, interpretation, goal_dnf, actions) {
    FluentValues values = fluents_value(*initial);
    // The fluent values have been taken out, so the state can be released before initialize runs.
    initial.reset();
    initialize(values);
}

HLandmarks::~HLandmarks() = default;

bool HLandmarks::is_initial_state(const ruvel::SearchState& state) const {
    // Only a state without a parent counts as initial; the cast requires states of this planner's
    // own type.
    return static_cast<const SearchState&>(state).parent() == nullptr;
}

const std::set<Node*>& HLandmarks::parent_reached(const ruvel::SearchState& state) const {
    auto it = reached_.find(static_cast<const SearchState&>(state).parent());
    if (it == reached_.end()) throw InternalError("The landmarks of a state's parent were never computed");
    return it->second;
}

void HLandmarks::set_reached(const ruvel::SearchState& state, std::set<Node*>& landmarks) {
    // The set is copied, so the caller may go on changing its own; a second call for one state
    // replaces the first.
    reached_[&state] = landmarks;
}

}  // namespace ruvel::zavudod
