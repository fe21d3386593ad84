// The size heuristic of the temporal planner: the number of pending event
// chains of a state. It needs no relaxation and never reports a dead end.
#pragma once

#include "heuristics/heuristic.h"

namespace ruvel::tp {

class HSize : public Heuristic {
public:
    explicit HSize(Environment& env) : Heuristic(env) {}
    ~HSize() override = default;

    // The state must be a temporal search state.
    double operator()(const ruvel::SearchState& state) override;
};

}  // namespace ruvel::tp
