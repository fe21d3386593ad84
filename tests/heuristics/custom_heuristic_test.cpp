#include "heuristics/custom_heuristic.h"

#include <functional>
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
    HCustom empty(env, index, CustomHeuristicFunction());
    EXPECT_THROW(empty(s), std::bad_function_call);
}

TEST_F(CustomHeuristic, WeightFollowsTheOptionAtEveryCall) {
    HCustom h(env, full_index(), [](const SearchState*, const FluentIndex&) { return 0.0; });
    EXPECT_EQ(h.weight(), 0.5);
    env.configuration.set_value("weight", 0.8);
    EXPECT_EQ(h.weight(), 0.8);
}

}  // namespace
}  // namespace ruvel::testing
