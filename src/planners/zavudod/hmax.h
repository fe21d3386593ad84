// The simple planner's max heuristic: the general max heuristic's layer
// count, plus 100 for every goal that does not hold in the state and every
// landmark its path has not reached. A state that still misses goals or
// landmarks thus ranks behind every state that misses fewer, unless the
// layer counts differ by 100 or more. Goal states (0) and dead ends (-1)
// keep the general value.
//
// It holds the general heuristic instead of deriving from it: the general
// heuristic reads a state's values by position only when it is not
// subclassed, which keeps each evaluation free of per-fluent allocations.
#pragma once

#include <vector>

#include "heuristics/max_heuristic.h"

namespace ruvel::zavudod {

class HMax : public Heuristic {
public:
    // Keeps a reference to the landmark list, which must outlive the
    // heuristic (the planner owns both).
    HMax(Environment& env, const FluentIndex& interpretation, const std::vector<Node*>& goals,
         const std::vector<Node*>& landmarks, const std::vector<ClassicalAction>& actions);
    ~HMax() override;

    // The state must be a zavudod::SearchState of the planner that made the
    // heuristic, whose goal count and landmarks the planner recorded.
    double operator()(const ruvel::SearchState& state) override;

    const std::vector<Node*>& goals() const { return layers_.goals(); }
    const FluentIndex& interpretation() const { return layers_.interpretation(); }

private:
    ruvel::HMax layers_;
    const std::vector<Node*>& landmarks_;
};

}  // namespace ruvel::zavudod
