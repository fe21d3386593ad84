// The SMT planner call: plans, no plan within the horizon, and failures.
#include <string>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

class SmtPlannerCallTest : public CapiTest {
protected:
    ruvel_problem read(const std::string& text) {
        return keep(ruvel_parse_anml(env, dir.write("problem.anml", text).c_str()));
    }

    TempDir dir;
};

// Steps 0, start, end and the final step: the plan needs horizon 4, which
// the planner tries when the bound is 5 or more.
const std::string kFiveUnitsOfWork =
    "fluent boolean done := false;\n"
    "action work() { duration := 5; [end] done := true; };\n"
    "goal [end] done;\n";

TEST_F(SmtPlannerCallTest, ReturnsAPlanHandle) {
    ruvel_problem problem = keep(ruvel_parse_anml(env, example_path("match_and_fuse.anml").c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(problem)) << last_error();
    ruvel_ttplan plan = ruvel_do_smt_planning(problem, 20);
    EXPECT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
    EXPECT_EQ(last_error(), "");
    // The planner tests replay the same plan as well.
    EXPECT_EQ(ruvel_ttplan_validate(problem, plan), 1) << last_error();
    EXPECT_EQ(ruvel_ttplan_destroy(plan), 0);
}

TEST_F(SmtPlannerCallTest, NoPlanWithinTheHorizonLeavesTheLastErrorAlone) {
    ruvel_problem problem = read(kFiveUnitsOfWork);
    for (long horizon : {-1L, 0L, 2L, 4L}) {
        ruvel_ttplan plan = ruvel_do_smt_planning(problem, horizon);
        EXPECT_TRUE(ruvel_ttplan_is_error(plan)) << horizon;
        EXPECT_EQ(last_error(), "") << horizon;
    }
    ruvel_ttplan plan = ruvel_do_smt_planning(problem, 5);
    EXPECT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
    EXPECT_EQ(ruvel_ttplan_validate(problem, plan), 1) << last_error();
    ruvel_ttplan_destroy(plan);
}

TEST_F(SmtPlannerCallTest, OptimalPlanning) {
    ASSERT_EQ(ruvel_env_set_boolean_option(env, "smt-optimal", 1), 0);
    ruvel_problem problem = read(kFiveUnitsOfWork + "::(\"metric\", \"minimize-makespan\");\n");
    ruvel_ttplan plan = ruvel_do_smt_planning(problem, 10);
    EXPECT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
    EXPECT_EQ(ruvel_ttplan_validate(problem, plan), 1) << last_error();
    ruvel_ttplan_destroy(plan);
}

TEST_F(SmtPlannerCallTest, FailuresBecomeTheLastError) {
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_do_smt_planning(ruvel_problem{nullptr}, 10)));
    EXPECT_EQ(last_error(), kDeref);
    // The rover decreases its energy, an effect the SMT encoding refuses.
    ruvel_problem rover = keep(ruvel_parse_anml(env, example_path("rover.anml").c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(rover)) << last_error();
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_do_smt_planning(rover, 10)));
    EXPECT_EQ(last_error(),
              "InternalError: Decrease operator is not supported by the SMT planner: [start] (energy :-= drive_energy) "
              "(in action drive); write it as [start] (energy := (energy - drive_energy))");
}

}  // namespace
}  // namespace capi_test
