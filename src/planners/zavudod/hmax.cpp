/*
 * Takes the layer count first and, unless that alone settles the value, adds a penalty from counts
 * the state already carries.
 */
#include "planners/zavudod/hmax.h"

#include "planners/zavudod/search_state.h"

namespace ruvel::zavudod {

HMax::HMax(Environment& env, const FluentIndex& interpretation, const std::vector<Node*>& goals,
           const std::vector<Node*>& landmarks, const std::vector<ClassicalAction>& actions)
    : Heuristic(env), layers_(env, interpretation, goals, actions), landmarks_(landmarks) {}

HMax::~HMax() = default;

double HMax::operator()(const ruvel::SearchState& state) {
    const double h = layers_(state);
    // Adding the penalty to -1 would turn a dead end into an ordinary positive value.
    if (h == 0 || h == -1) return h;
    // The state knows how many goals hold in it and which landmarks its path
    // reached.
    const auto& path_state = static_cast<const SearchState&>(state);
    // With 3 goals, 1 holding, and 2 landmarks, 1 reached, 5 - 1 - 1 leaves 3, adding 300.
    const double missing = static_cast<double>(goals().size() + landmarks_.size()) -
                           static_cast<double>(path_state.achieved_landmarks().size()) -
                           static_cast<double>(path_state.achieved_goals());
    return h + 100.0 * missing;
}

}  // namespace ruvel::zavudod
