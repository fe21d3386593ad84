// A problem read from ANML text through the temporal planner's compilers
// and the relaxation built on their result.
#include "compilers/empty_conditions_compiler.h"
#include "compilers/partial_order_compiler.h"
#include "compilers/temporally_aware_relaxer.h"
#include "model/time_triggered_plan.h"
#include "parsers/anml_test_support.h"
#include "temporal_compiler_fixture.h"

namespace ruvel::model::testing {
namespace {

// Follows one durative action through two splits and a relaxation, then sends a plan through the
// splits and back. Each compiler is built on the problem the previous one returned, so actions
// taken from one result serve as lookup keys in the next stage. The plan is mapped forward in that
// same order and back in reverse.
TEST(EmptyConditionsChainTest, ParsedProblemSplitsRelaxesAndMapsPlansBothWays) {
    Environment env;
    auto input = ruvel::testing::parse_anml(env, R"(
fluent boolean p := true;
fluent boolean q := false;
action work() {
    [start + 2, end - 3] p;
    [start] q := true;
};
goal [end] q;
)");
    EmptyConditionsCompiler empty_conditions(input);
    auto split = empty_conditions.get_result_problem();
    ASSERT_EQ(split->actions.size(), 2u);
    // The condition runs from start + 2 to end - 3, so it covers no time while duration - 3 < 2.
    // Below 5 the action therefore carries no condition p; from 5 on it keeps it.
    const auto& below = split->actions.at("work0");
    const auto& above = split->actions.at("work1");
    EXPECT_EQ(TemporalCompilerTest::texts(below),
              (std::vector<std::string>{"((duration >= 3.0) and (duration < 5.0))", "[start] (q := true)"}));
    EXPECT_EQ(TemporalCompilerTest::texts(above),
              (std::vector<std::string>{"((duration >= 5.0))", "[(start + 2), (end - 3)] p", "[start] (q := true)"}));

    // The partial order compiler keeps the first; the second, of 5 or more,
    // is split where its interval is one instant (end - 3 meets start + 2).
    PartialOrderCompiler partial_order(split);
    auto ordered = partial_order.get_result_problem();
    // The same action object must pass through unchanged, because `below` is later looked up in a
    // relaxer built on `ordered`.
    EXPECT_EQ(ordered->actions.at("work0"), below);
    ASSERT_EQ(ordered->actions.size(), 3u);
    const auto& at_five = ordered->actions.at("work10");
    const auto& above_five = ordered->actions.at("work11");
    EXPECT_EQ(TemporalCompilerTest::texts(at_five),
              (std::vector<std::string>{"(duration == 5.0)", "[(start + 2), (end - 3)] p", "[start] (q := true)"}));
    EXPECT_EQ(TemporalCompilerTest::texts(above_five),
              (std::vector<std::string>{"((duration > 5.0))", "[(start + 2), (end - 3)] p", "[start] (q := true)"}));

    TemporallyAwareRelaxer relaxer(ordered);
    auto relaxed = relaxer.get_result_problem();
    EXPECT_EQ(relaxer.get_new_action().at(below).size(), 2u);
    // D = 5 + 1: the condition starts at 2 and ends at 6 - 3 = 3.
    EXPECT_EQ(relaxer.get_new_action().at(above_five).size(), 4u);
    EXPECT_EQ(relaxer.get_new_fluent().at(above_five).size(), 4u);

    const auto& work = input->actions.at("work");
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // One duration per variant: at 3 the interval would end at 0, before its start at 2; at 5 it
    // is the instant 2; at 9 it spans 2 to 6. Start equals duration, giving each step its own time
    // and a value to check afterwards.
    for (int d : {3, 5, 9})
        plan->add_step(std::make_shared<TimeTriggeredStep>(rational(d), work, std::vector<Node*>{}, rational(d),
                                                           nullptr, nullptr));
    auto forward = partial_order.map_forward(empty_conditions.map_forward(plan));
    std::vector<std::string> names;
    for (const auto& [_, steps] : forward->steps()) names.push_back(steps[0]->action()->name());
    EXPECT_EQ(names, (std::vector<std::string>{"work0", "work10", "work11"}));
    // The cast yields null for another kind of plan, hence the assertion before any use.
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(empty_conditions.map_back(partial_order.map_back(forward)));
    ASSERT_TRUE(back);
    // Without this count, an empty plan would pass the loop unchecked.
    EXPECT_EQ(back->size(), 3u);
    for (const auto& [start_time, steps] : back->steps()) {
        EXPECT_EQ(steps[0]->action(), work);
        EXPECT_EQ(steps[0]->duration(), start_time);
    }
}

}  // namespace
}  // namespace ruvel::model::testing
