// The forward planner end to end on small problems: each plan is replayed
// through its problem, and where the schedule is forced, compared exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "planners/tp/ftp_fixture.h"

namespace ruvel::testing {
namespace {

using FtpSearch = FtpTest;

TEST_F(FtpSearch, MendsFusesInsideTheLightOfAMatch) {
    // Required concurrency: every mend_fuse must run inside a light_match.
    auto plan = solve(example("match_and_fuse.anml"));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->size(), 4u) << text(plan);
}

TEST_F(FtpSearch, FitsAnActionIntoATimeWindow) {
    const std::string window =
        "fluent boolean window := false;\n"
        "fluent boolean done := false;\n"
        "[5] window := true;\n"
        "[12] window := false;\n";
    auto plan = solve(window + "action work() { duration := 4; [all] window; [end] done := true; };\n"
                               "goal [end] done;");
    ASSERT_TRUE(plan);
    const auto& steps = std::static_pointer_cast<TimeTriggeredPlan>(plan)->steps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_GT(steps.begin()->first, rational(5));
    EXPECT_LE(steps.begin()->first, rational(8));

    // Eight time units do not fit between 5 and 12.
    EXPECT_FALSE(solve(window + "action work() { duration := 8; [all] window; [end] done := true; };\n"
                                "goal [end] done;"));
}

TEST_F(FtpSearch, ReadsEveryValueOfAHappeningBeforeWritingAny) {
    auto plan = solve(
        "fluent integer[0, 10] x := 1;\n"
        "fluent integer[0, 10] y := 2;\n"
        "action swap() { duration := 1; [end] x := y; [end] y := x; };\n"
        "goal [end] x == 2 and y == 1;");
    ASSERT_TRUE(plan);
    EXPECT_EQ(text(plan), "0: swap() [1]\n");
}

TEST_F(FtpSearch, NeverStepsOutOfAFluentsBounds) {
    // The fourth increment would leave [0, 3]: no plan reaches 4.
    const std::string counter =
        "fluent integer[0, 3] c := 0;\n"
        "action inc() { duration := 1; [start] c := c + 1; };\n";
    auto plan = solve(counter + "goal [end] c == 3;");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->size(), 3u);
    EXPECT_FALSE(solve(counter + "goal [end] c == 4;"));
}

TEST_F(FtpSearch, KeepsDurationsWithinTheirBounds) {
    struct Case {
        std::string constraint;
        std::string plan;
    };
    const Case cases[] = {
        {"duration := 5;", "0: a() [5]\n"},
        {"duration >= 2 and duration <= 4;", "0: a() [2]\n"},
        {"duration > 3;", "0: a() [3.01]\n"},
        {"duration >= 6 and duration < 9;", "0: a() [6]\n"},
    };
    for (const Case& c : cases) {
        auto plan = solve("fluent boolean done := false;\naction a() { " + c.constraint +
                          " [end] done := true; };\ngoal [end] done;");
        ASSERT_TRUE(plan) << c.constraint;
        EXPECT_EQ(text(plan), c.plan) << c.constraint;
    }
}

TEST_F(FtpSearch, ReadsStateDependentDurationsWhenTheActionOpens) {
    auto plan = solve(
        "fluent integer[0, 10] length := 7;\n"
        "fluent boolean done := false;\n"
        "action a() { duration == length; [end] done := true; };\n"
        "goal [end] done;");
    ASSERT_TRUE(plan);
    EXPECT_EQ(text(plan), "0: a() [7]\n");
}

TEST_F(FtpSearch, KeepsConditionsOverIntervalsInForce) {
    // b must not break the condition a holds over its whole run, and a needs
    // p to start, so b waits until a has ended.
    auto plan = solve(
        "fluent boolean p := true;\n"
        "fluent boolean a_done := false;\n"
        "fluent boolean b_done := false;\n"
        "action a() { duration := 4; [all] p; [end] a_done := true; };\n"
        "action b() { duration := 1; [start] p := false; [end] b_done := true; };\n"
        "goal [end] a_done and b_done;");
    ASSERT_TRUE(plan);
    const auto& steps = std::static_pointer_cast<TimeTriggeredPlan>(plan)->steps();
    ASSERT_EQ(steps.size(), 2u) << text(plan);
    EXPECT_EQ(steps.begin()->second.front()->action()->name(), "a");
    EXPECT_GE(steps.rbegin()->first, rational(4));
}

TEST_F(FtpSearch, EndsAtOnceWhenAConditionAtTimeZeroFails) {
    EXPECT_FALSE(solve(
        "fluent boolean p := false;\n"
        "action a() { duration := 1; [start] p := true; };\n"
        "[0] p;\n"
        "goal [end] p;"));
}

TEST_F(FtpSearch, GivesAnEmptyPlanWhenTheGoalHoldsAlready) {
    auto plan = solve(
        "fluent boolean p := true;\n"
        "action a() { duration := 1; [start] p := false; };\n"
        "goal [end] p;");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->size(), 0u);
}

TEST_F(FtpSearch, ReportsNoPlanForAnUnreachableGoal) {
    EXPECT_FALSE(solve(
        "fluent boolean p := false;\n"
        "fluent boolean q := false;\n"
        "action a() { duration := 1; [start] q; [end] p := true; };\n"
        "goal [end] p;"));
}

}  // namespace
}  // namespace ruvel::testing
