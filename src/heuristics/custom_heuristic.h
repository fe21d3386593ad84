// The heuristic that calls a function of the host (a C callback or a Python
// callable wrapped by the C interface). It keeps its own copies of the fluent
// index and the function, so the planner's index may change or go away.
#pragma once

#include "heuristics/heuristic.h"

namespace ruvel {

class HCustom : public Heuristic {
public:
    HCustom(Environment& env, const FluentIndex& fluent_index, CustomHeuristicFunction function)
        : Heuristic(env), fluent_index_(fluent_index), function_(std::move(function)) {}
    ~HCustom() override = default;

    // The function's result, unchanged. An empty function raises
    // std::bad_function_call; whatever the function raises passes through.
    double operator()(const SearchState& state) override { return function_(&state, fluent_index_); }

private:
    FluentIndex fluent_index_;
    CustomHeuristicFunction function_;
};

}  // namespace ruvel
