// Durations in the simple planner and iterated width: which actions never
// run and which of them are reported, and statements that read the
// duration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "planners/iw/iw_planner.h"
#include "planners/zavudod/zavudod_fixture.h"

namespace ruvel::testing {
namespace {

class ZavudodDurationsTest : public ZavudodTest {};

TEST_F(ZavudodDurationsTest, ActionsThatNoDurationFitsAreDroppedWithAWarning) {
    const std::string never = "Action a never runs: no duration meets its duration constraints";
    struct Case {
        const char* name;
        const char* action;
        // Whether the search keeps the action, and the warnings expected.
        bool kept;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"two constant assignments", "duration := 1; duration := 2;", false, {never}},
        {"a negative duration", "duration := -1;", false, {never}},
        {"an equality beside an assignment", "duration := 2; duration == 3;", false, {never}},
        {"a bound the duration breaks", "duration := 2; duration > 2;", false, {never}},
        {"a timed constraint the duration breaks", "duration := 2; [start] duration >= 4;", false, {never}},
        {"constraints the duration meets", "duration := 2; duration := 1 + 1; duration <= 2;", true, {}},
        {"a happening after the end", "duration := 2; [start + 3] q;", false,
         {"Action a never runs: [(start + 3)] q falls after its end"}},
        // Only a state can tell: the action stays, and its runs are checked.
        {"a duration read from a fluent", "duration := d; duration := 2;", true, {}},
        {"a constraint that reads a fluent", "duration := 2; duration == d;", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("fluent boolean p := false;\nfluent boolean q := true;\n"
                                             "fluent integer d := 3;\naction a() { ") +
                                 c.action + " [end] p := true; };\ngoal [end] p;\n";
        {
            Environment own;
            auto p = planner_in(own, text);
            EXPECT_EQ(p->actions.size(), c.kept ? 1u : 0u);
            EXPECT_EQ(own.warnings.warnings(), c.warnings);
        }
        {
            // Iterated width sets up one simple planner for all widths: one
            // warning.
            Environment own;
            iw::IWPlanner p(own, parse_anml(own, text));
            p.solve();
            EXPECT_EQ(own.warnings.warnings(), c.warnings);
        }
    }
}

TEST_F(ZavudodDurationsTest, ADurationReadFromAFluentIsCheckedAgainstTheOtherConstraintsAtEachStep) {
    // The first step runs with d = 2; it sets d to 3, after which a second
    // run cannot meet "duration := 2".
    const char* text = R"(
fluent integer d := 2;
fluent integer n := 0;
action a() { duration := d; duration := 2; [start] d := 3; [end] n := n + 1; };
goal [end] n == 2;
)";
    EXPECT_FALSE(solve(text));
    const char* once = R"(
fluent integer d := 2;
fluent integer n := 0;
action a() { duration := d; duration := 2; [start] d := 3; [end] n := n + 1; };
goal [end] n == 1;
)";
    auto plan = solve(once);
    ASSERT_TRUE(plan);
    EXPECT_EQ(step_names(*plan), (std::vector<std::string>{"a()"}));
    EXPECT_EQ((*plan->steps().begin())->duration, rational(2));
}

TEST_F(ZavudodDurationsTest, EffectsWriteValuesComputedFromTheDuration) {
    // Each step adds its own duration; the plan builder orders the steps that
    // write and read the total.
    const char* text = R"(
fluent float total := 0;
fluent boolean done := false;
action short() { duration := 1.5; [end] total := total + duration; };
action long() { duration := 4; [start] total := total + duration; };
action finish() { duration := 1; [start] total == 5.5; [end] done := true; };
goal [end] done;
)";
    // The independent replay reads such effects as duration constraints:
    // the validator alone checks the plan.
    env.configuration.set_value("zavudod-heuristic", std::string("blind"));
    auto problem = parse(text);
    auto plan = std::dynamic_pointer_cast<POTPlan>(Planner(env, problem, 0, {}).solve());
    ASSERT_TRUE(plan);
    const auto names = step_names(*plan);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.back(), "finish()");
    std::string reason;
    EXPECT_TRUE(TTValidator(env, problem).check_validity(std::make_shared<TimeTriggeredPlan>(plan), &reason))
        << reason;
}

}  // namespace
}  // namespace ruvel::testing
