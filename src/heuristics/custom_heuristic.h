// The heuristic that calls a function of the host (a C callback or a Python
// callable wrapped by the C interface). It keeps its own copies of the fluent
// index and the function, so the planner's index may change or go away.
//
// Every planner reads the host's values through this class, so that one rule
// holds for all of them: -1 and +infinity mark a dead end (returned as -1), a
// finite value of zero or more is the estimate, and anything else (NaN,
// -infinity, another negative value) is an error of the host that ends the
// planning call.
#pragma once

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/errors.h"
#include "heuristics/heuristic.h"

namespace ruvel {

class HCustom : public Heuristic {
public:
    HCustom(Environment& env, const FluentIndex& fluent_index, CustomHeuristicFunction function)
        : Heuristic(env), fluent_index_(fluent_index), function_(std::move(function)) {}
    ~HCustom() override = default;

    // The function's value under the rule above. InvalidParameterError
    // naming the value for one the rule refuses; an empty function raises
    // std::bad_function_call; whatever the function raises passes through.
    double operator()(const SearchState& state) override { return read(function_(&state, fluent_index_)); }

    // A value of the host as the planners take it: -1 for a dead end, else
    // the estimate.
    static double read(double value) {
        if (value == -1 || value == std::numeric_limits<double>::infinity()) return -1;
        if (value >= 0) return value;
        throw InvalidParameterError("The custom heuristic returned ")
            << (std::isnan(value) ? "nan" : std::isinf(value) ? "-inf" : number_text(value))
            << ": a heuristic value is a finite number of zero or more, or -1 (or +inf) for a dead end";
    }

private:
    // The shortest text that reads back as the value.
    static std::string number_text(double value) {
        char text[64];
        const auto result = std::to_chars(text, text + sizeof text, value);
        return std::string(text, result.ptr);
    }

    FluentIndex fluent_index_;
    CustomHeuristicFunction function_;
};

}  // namespace ruvel
