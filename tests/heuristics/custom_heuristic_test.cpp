/*
 * Wraps a function supplied by the host as a heuristic, and checks what reaches that function and
 * what comes back. The caller's state is passed on by address, the fluent index as the heuristic's
 * own copy. Dead ends and exceptions pass through, and a separate static check decides which
 * returned numbers are acceptable.
 */
#include "heuristics/custom_heuristic.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "heuristic_fixture.h"

namespace ruvel::testing {
namespace {

using CustomHeuristic = HeuristicTest;

TEST_F(CustomHeuristic, CallsTheFunctionWithTheStateAndACopyOfTheIndex) {
    FluentIndex index = full_index();
    SearchState s = state(index, {"a"});
    const SearchState* seen_state = nullptr;
    FluentIndex seen_index;
    const FluentIndex* seen_address = nullptr;
    HCustom h(env, index, [&](const SearchState* st, const FluentIndex& idx) {
        seen_state = st;
        seen_index = idx;
        // The address is kept only to be compared with that of the caller's index; it shows that
        // the function was not given the caller's object.
        seen_address = &idx;
        return 7.5;
    });
    index.clear();  // the heuristic keeps its own copy
    EXPECT_EQ(h(s), 7.5);
    EXPECT_EQ(seen_state, &s);
    EXPECT_EQ(seen_index, full_index());
    EXPECT_NE(seen_address, &index);
}

TEST_F(CustomHeuristic, PassesDeadEndsAndErrorsThrough) {
    FluentIndex index = full_index();
    SearchState s = state(index, {});
    HCustom dead(env, index, [](const SearchState*, const FluentIndex&) { return -1.0; });
    EXPECT_EQ(dead(s), -1.0);
    HCustom failing(env, index, [](const SearchState*, const FluentIndex&) -> double {
        throw std::runtime_error("host failure");
    });
    EXPECT_THROW(failing(s), std::runtime_error);
    // An empty function is accepted here and fails only when the heuristic is called.
    HCustom empty(env, index, CustomHeuristicFunction());
    EXPECT_THROW(empty(s), std::bad_function_call);
}

TEST_F(CustomHeuristic, ReadsDeadEndsEstimatesAndRefusesOtherValues) {
    const double inf = std::numeric_limits<double>::infinity();
    // Positive infinity is folded into -1, so later code has a single dead-end value to test for.
    // Large finite numbers such as 1e308 pass unchanged.
    const std::pair<double, double> taken[] = {{-1, -1}, {inf, -1}, {0, 0}, {3.25, 3.25}, {1e308, 1e308}};
    for (const auto& [value, read] : taken) EXPECT_EQ(HCustom::read(value), read) << value;
    // Only exactly -1 means a dead end: -1.0000001 is refused like any other negative number.
    const std::pair<double, const char*> refused[] = {
        {-5, "-5"}, {-0.5, "-0.5"}, {-1.0000001, "-1.0000001"}, {-inf, "-inf"}, {std::nan(""), "nan"}};
    for (const auto& [value, text] : refused) {
        // The capture copies value into a new variable because C++17 does not let a lambda capture
        // a structured binding by name.
        EXPECT_EQ(error_text([value = value] { HCustom::read(value); }),
                  std::string("InvalidParameterError: The custom heuristic returned ") + text +
                      ": a heuristic value is a finite number of zero or more, or -1 (or +inf) for a dead end");
    }
}

TEST_F(CustomHeuristic, WeightFollowsTheOptionAtEveryCall) {
    HCustom h(env, full_index(), [](const SearchState*, const FluentIndex&) { return 0.0; });
    EXPECT_EQ(h.weight(), 0.5);
    // The option is changed after construction and still takes effect, so the weight is looked up
    // at each call and not stored.
    env.configuration.set_value("weight", 0.8);
    EXPECT_EQ(h.weight(), 0.8);
}

}  // namespace
}  // namespace ruvel::testing
