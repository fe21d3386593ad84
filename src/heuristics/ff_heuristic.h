// The FF heuristic: the number of distinct actions (their summed cost) of a
// relaxed plan extracted backwards from the cheapest goal disjunct of the
// additive evaluation, over the supporters that evaluation recorded. A goal
// state gives 0 and a dead end -1, as in the additive heuristic.
#pragma once

#include "heuristics/additive_heuristic.h"

namespace ruvel {

class HFF : public HAdd {
public:
    using HAdd::HAdd;
    ~HFF() override = default;

    // operator()(state, record) stays the additive evaluation, which the
    // planners call with recording on to prune actions.
    using HAdd::operator();
    double operator()(const SearchState& state) override { return relaxed_plan_cost(state); }
    // The FF value reads the supporters of a full evaluation: no base.
    void prepare(const SearchState&) override {}
};

}  // namespace ruvel
