// The problem's conditions at fixed times against the writes of steps:
// `validate` reads every time rounded to 5 decimals, so a write just before
// a condition that reads what it writes must lie far enough before it not
// to be read at its instant, after it.
#include <string>
#include <vector>

#include "planners/smt/smt_planner_fixture.h"

namespace ruvel::smt::testing {
namespace {

// s1 reads `go`, which a timed fact makes true, so it starts "plan-epsilon"
// after it at the earliest, and writes t1 two time units later. With the
// fact at 0.23999, s1 ends at 2.24999 at the earliest, 10^-5 before the
// conditions at 2.25; at 0.239996 every end before 2.25 is read at 2.25.
std::string problem(const char* go, const char* condition) {
    return std::string("fluent boolean go := false;\nfluent boolean t1 := false;\n[") + go +
           "] go := true;\n"
           "action s1() { duration := 2; [start] go; [end] t1 := true; };\n"
           "goal [end] t1;\n" +
           condition + "\n";
}

TEST_F(SmtPlannerTest, WritesBeforeATimedConditionAreReadBeforeIt) {
    struct Case {
        const char* name;
        const char* condition;
        // Whether a plan exists when s1 can end 10^-5 before 2.25, and when
        // it can end only closer.
        bool apart, closer;
    };
    const std::vector<Case> cases = {
        {"a condition at a time", "[2.25] t1;", true, false},
        {"the closed start of an interval", "[2.25, 3] t1;", true, false},
        {"the end of a contains window", "[1, 2.25] contains t1;", true, false},
        // An open start reads after the effects of its instant.
        {"the open start of an interval", "(2.25, 3] t1;", true, true},
    };
    env.configuration.set_value("smt-max-horizon", 8L);
    for (const auto& c : cases) {
        for (bool optimal : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (optimal ? ", -O" : ""));
            env.configuration.set_value("smt-optimal", optimal);
            const std::string metric = optimal ? "::(\"metric\", \"minimize-makespan\");\n" : "";
            auto apart = solve(parse(problem("0.23999", c.condition) + metric));
            EXPECT_EQ(apart != nullptr, c.apart);
            if (apart && optimal) {
                EXPECT_EQ(makespan(*apart), rational(integer(224999), integer(100000))) << plan_text(*apart);
            }
            EXPECT_EQ(solve(parse(problem("0.239996", c.condition) + metric)) != nullptr, c.closer);
        }
    }
}

// Only a write of what the condition reads is kept before it: the same
// fluent on other arguments may be written just before. s1(l2) must end
// between 2.249996 (`go` at 0.239996) and 2.249999 (`open` ends at
// 2.259999), all read at 2.25, beside the condition on t(l1).
TEST_F(SmtPlannerTest, WritesOfWhatATimedConditionDoesNotReadMayMeetIt) {
    const std::string text = R"(
type L;
instance L l1, l2;
fluent boolean go := false;
fluent boolean open := true;
fluent boolean t(L l) := false;
[0.239996] go := true;
[2.259999] open := false;
action s1(L x) { duration := 2; [start] go; [end] open; [end] t(x) := true; };
goal [end] t(l2);
[2.25] not t(l1);
)";
    env.configuration.set_value("smt-max-horizon", 8L);
    for (bool optimal : {false, true}) {
        SCOPED_TRACE(optimal ? "-O" : "plain");
        env.configuration.set_value("smt-optimal", optimal);
        auto plan = solve(parse(text));
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan_text(*plan).substr(plan_text(*plan).find(':')), ": s1(l2) [2]\n");
    }
}

}  // namespace
}  // namespace ruvel::smt::testing
