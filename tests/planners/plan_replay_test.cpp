// The replay check the planner tests rely on must itself tell good plans from
// bad ones.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "export/tt_validation.h"
#include "parsers/anml_test_support.h"
#include "parsers/ttp_parser.h"
#include "planners/plan_replay.h"

namespace ruvel::testing {
namespace {

class PlanReplayTest : public ::testing::Test {
protected:
    PlanReplayTest() {
        std::ifstream in(std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml");
        std::ostringstream text;
        text << in.rdbuf();
        problem = parse_anml(env, text.str() + "[20] unused(m2) := false;\n");
    }

    ReplayResult replay(const std::string& plan_text) {
        TTPParser parser(env, problem);
        std::istringstream in(plan_text);
        return replay_plan(env, problem, parser.parse(in));
    }

    Environment env;
    std::shared_ptr<model::ProblemInstanceImpl> problem;
};

TEST_F(PlanReplayTest, AcceptsAPlanThatFitsItsProblem) {
    const ReplayResult r = replay(
        "0: light_match(m1) [8]\n"
        "0.01: mend_fuse(f1) [5]\n"
        "8.01: light_match(m2) [8]\n"
        "8.02: mend_fuse(f2) [5]\n");
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.makespan, rational(1601, 100));
}

TEST_F(PlanReplayTest, RefusesPlansThatBreakTheProblem) {
    struct Case {
        const char* plan;
        const char* why;
    };
    const Case cases[] = {
        {"0: light_match(m1) [8]\n4: mend_fuse(f1) [5]\n8.01: light_match(m2) [8]\n8.02: mend_fuse(f2) [5]\n",
         "mend_fuse_f1 ends after the light is out"},
        {"0: light_match(m1) [7]\n0.01: mend_fuse(f1) [5]\n8.01: light_match(m2) [8]\n8.02: mend_fuse(f2) [5]\n",
         "a duration out of its bounds"},
        {"0: light_match(m1) [8]\n0.01: mend_fuse(f1) [5]\n", "a goal left open"},
        {"0: light_match(m1) [8]\n0.01: mend_fuse(f1) [5]\n1: mend_fuse(f2) [5]\n", "two mends at once"},
        {"0: light_match(m1) [8]\n0.01: mend_fuse(f1) [5]\n21: light_match(m2) [8]\n21.01: mend_fuse(f2) [5]\n",
         "a match the timed literal took away"},
    };
    for (const Case& c : cases) EXPECT_FALSE(replay(c.plan).ok()) << c.why;
}

// A contains condition holds at some point of its interval; over the whole
// plan, the final state counts too.
TEST(PlanReplayContains, NeedsTheConditionAtSomePointOfItsInterval) {
    Environment env;
    auto problem = parse_anml(env, R"(
fluent boolean a := false;
fluent boolean b := false;
action make_a() { duration := 1; [start] a := true; };
action lose_a() { duration := 1; [start] a := false; };
action make_b() { duration := 1; [start] b := true; };
[all] contains a;
goal [end] b;
)");
    struct Case {
        const char* plan;
        bool ok;
    };
    for (const Case& c : {Case{"0: make_b() [1]\n", false},
                          Case{"0: make_a() [1]\n1.01: lose_a() [1]\n2.02: make_b() [1]\n", true},
                          Case{"0: make_b() [1]\n1.01: make_a() [1]\n", true}}) {
        SCOPED_TRACE(c.plan);
        TTPParser parser(env, problem);
        std::istringstream in(c.plan);
        const ReplayResult r = replay_plan(env, problem, parser.parse(in));
        EXPECT_EQ(r.ok(), c.ok) << r.error;
    }
}

// The problem's end lies after its last timed effect, as `validate` places
// it: conditions of the problem over the whole plan read the timed effects
// after the last step, and a plan's verdict is the validator's.
TEST(PlanReplayProblemEnd, LiesAfterTheLastTimedEffect) {
    struct Case {
        const char* statements;
        bool ok;
    };
    const Case cases[] = {
        {"[10] p := false; [all] p;", false},
        {"[10] q := true; [12] q := false; [all] contains q;", true},
        {"[10] q := true; [all] contains q;", true},
        {"[all] contains q;", false},
        {"[1] p := false; [all] p;", false},
        {"[10] p := false; [start, 5] p;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        Environment env;
        auto problem = parse_anml(env, std::string(R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean g := false;
action a() { duration := 1; [end] g := true; };
goal [end] g;
)") + c.statements);
        TTPParser parser(env, problem);
        std::istringstream in("0: a() [1]\n");
        auto plan = parser.parse(in);
        const ReplayResult r = replay_plan(env, problem, plan);
        EXPECT_EQ(r.ok(), c.ok) << r.error;
        std::string reason;
        EXPECT_EQ(TTValidator(env, problem).check_validity(plan, &reason), c.ok) << reason;
    }
}

// A timed effect before 0 comes before every step, however close to 0; one
// after 0 and closer than "plan-epsilon" to a step that reads what it writes
// interferes with it.
TEST(PlanReplayTimedEffects, InterfereWithStepsAfter0Only) {
    struct Case {
        const char* statement;
        const char* plan;
        bool ok;
    };
    const Case cases[] = {
        {"[-0.001] p := true;", "0: a() [1]\n", true},
        {"[-1] p := true;", "0: a() [1]\n", true},
        {"[0.001] p := true;", "0.002: a() [1]\n", false},
        {"[0.001] p := true;", "0.02: a() [1]\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Environment env;
        auto problem = parse_anml(env, std::string(R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 1; [start] p; [end] g := true; };
goal [end] g;
)") + c.statement);
        TTPParser parser(env, problem);
        std::istringstream in(c.plan);
        const ReplayResult r = replay_plan(env, problem, parser.parse(in));
        EXPECT_EQ(r.ok(), c.ok) << r.error;
    }
}

}  // namespace
}  // namespace ruvel::testing
