// The planner calls of the C interface.
#include <fstream>
#include <string>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

const char* const kLightAndWork =
    "fluent boolean light := false;\n"
    "fluent boolean done := false;\n"
    "action lamp() { duration := 6; [start] light := true; [end] light := false; };\n"
    "action work() { duration := 2; [all] light; [end] done := true; };\n"
    "goal [end] done;\n";

class PlannerCalls : public CapiTest {
protected:
    ruvel_problem read(const std::string& anml) {
        ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("problem.anml", anml).c_str()));
        EXPECT_FALSE(ruvel_problem_is_error(p)) << last_error();
        return p;
    }
    ruvel_ttplan keep_plan(ruvel_ttplan plan) {
        cleanups.push_back([plan] { ruvel_ttplan_destroy(plan); });
        return plan;
    }

    TempDir dir;
};

struct Calls {
    int count = 0;
    double value = 0;
};

double count_calls(ruvel_classical_state state, ruvel_interpretation index, void* data) {
    auto* calls = static_cast<Calls*>(data);
    EXPECT_NE(state.repr, nullptr);
    EXPECT_NE(index.repr, nullptr);
    ++calls->count;
    return calls->value;
}

TEST_F(PlannerCalls, SolvesWithTheForwardPlanner) {
    ruvel_problem p = read(kLightAndWork);
    EXPECT_FALSE(ruvel_ttplan_is_error(keep_plan(ruvel_do_ftp_planning(p))));
    EXPECT_EQ(last_error(), "");
}

TEST_F(PlannerCalls, GivesTheErrorHandleWithoutMessageWhenThereIsNoPlan) {
    ruvel_problem p = read("fluent boolean done := false;\ngoal [end] done;\n");
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_do_ftp_planning(p)));
    EXPECT_EQ(last_error(), "");
}

TEST_F(PlannerCalls, CallsTheHostHeuristicWithItsUserData) {
    ruvel_problem p = read(kLightAndWork);
    Calls calls;
    EXPECT_FALSE(ruvel_ttplan_is_error(keep_plan(ruvel_do_ftp_planning_with_custom_heuristic(p, count_calls, &calls))));
    EXPECT_GT(calls.count, 0);

    // -1 makes every state a dead end, the initial one included.
    Calls dead{0, -1};
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_do_ftp_planning_with_custom_heuristic(p, count_calls, &dead)));
    EXPECT_EQ(dead.count, 1);
    EXPECT_EQ(last_error(), "");
}

TEST_F(PlannerCalls, RefusesWhatItCannotPlan) {
    ruvel_problem p = read(kLightAndWork);
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_do_ftp_planning_with_custom_heuristic(p, nullptr, nullptr)));
    EXPECT_EQ(last_error(), "InvalidParameterError: A heuristic callback is required");

    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_do_ftp_planning(ruvel_problem{nullptr})));
    EXPECT_EQ(last_error(), kDeref);

    ruvel_problem nested = read(
        "type Lamp with { fluent boolean on; };\n"
        "instance Lamp l;\n"
        "[start] l.on := false;\n"
        "goal [end] l.on;\n");
    Calls calls;
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_do_ftp_planning_with_custom_heuristic(nested, count_calls, &calls)));
    EXPECT_EQ(last_error(), "InternalError: Custom heuristic is not supported in non-flat problems!");
    EXPECT_EQ(calls.count, 0);
}

}  // namespace
}  // namespace capi_test
