// The planner calls of the C interface.
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// Solves small ANML problems with the planner calls and checks the handle returned, the printed
// plan, the validator's answer and the last error text. A test reads its problem through the
// fixture, passes the handle to one or more planners and registers the plans for destruction
// before looking at them. Heuristic callbacks are plain functions, so their counters and handles
// travel through the user data pointer or, where that pointer must be null, through a global. The
// last error text is shared by all these calls, so several tests reset it between refusals to keep
// an old message from standing in for a new one.
const char* const kLightAndWork =
    "fluent boolean light := false;\n"
    "fluent boolean done := false;\n"
    "action lamp() { duration := 6; [start] light := true; [end] light := false; };\n"
    "action work() { duration := 2; [all] light; [end] done := true; };\n"
    "goal [end] done;\n";

// make_b needs a at its start and a is false at first, so make_a has to come first. Nothing sets a
// back to false, so the shortest plan has these two steps, with durations 2 and 3, and only one
// action applies in the initial state.
const char* const kTwoSteps =
    "fluent boolean a := false;\n"
    "fluent boolean b := false;\n"
    "action make_a() { duration := 2; [start] a := true; };\n"
    "action make_b() { duration := 3; [start] a; [start] b := true; };\n"
    "goal [end] b;\n";

class PlannerCalls : public CapiTest {
protected:
    // Every call uses the file name problem.anml, so a test that reads several problems tells them
    // apart by their handles, not by their files. The check is an EXPECT because ASSERT macros
    // cannot be used in a function that returns a value; after a failed parse the caller goes on
    // with the error handle.
    ruvel_problem read(const std::string& anml) {
        ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("problem.anml", anml).c_str()));
        EXPECT_FALSE(ruvel_problem_is_error(p)) << last_error();
        return p;
    }
    // Registers the handle whatever it is, so a planner's result can be wrapped directly and
    // tested for error afterwards. The lambda copies the handle, and the caller must not destroy
    // the plan itself.
    ruvel_ttplan keep_plan(ruvel_ttplan plan) {
        cleanups.push_back([plan] { ruvel_ttplan_destroy(plan); });
        return plan;
    }
    ruvel_potplan keep_plan(ruvel_potplan plan) {
        cleanups.push_back([plan] { ruvel_potplan_destroy(plan); });
        return plan;
    }
    // The printed text is a C string that the caller has to release with free, so it is copied
    // first. A null result becomes "<null>", since a std::string cannot be built from a null
    // pointer; a failed search in the text then shows what happened.
    static std::string text(ruvel_potplan plan) {
        char* printed = ruvel_potplan_get_string(plan);
        std::string result = printed ? printed : "<null>";
        std::free(printed);
        return result;
    }

    TempDir dir;
};

// User data of count_calls: value is the answer given for every state, and count grows by one per
// call. Calls{0, -1} therefore reports each state as a dead end.
struct Calls {
    int count = 0;
    double value = 0;
};

// Gives the same value for every state, so it offers the search no guidance and the tests depend
// only on being called. The EXPECT checks are non-fatal and let the callback return normally to
// the planner.
double count_calls(ruvel_classical_state state, ruvel_interpretation index, void* data) {
    auto* calls = static_cast<Calls*>(data);
    EXPECT_NE(state.repr, nullptr);
    EXPECT_NE(index.repr, nullptr);
    ++calls->count;
    return calls->value;
}

// light holds only while lamp runs, 6 time units, and work needs it during its whole duration of
// 2. The plan must therefore run work inside lamp; putting one action after the other does not
// reach the goal.
TEST_F(PlannerCalls, SolvesWithTheForwardPlanner) {
    ruvel_problem p = read(kLightAndWork);
    EXPECT_FALSE(ruvel_ttplan_is_error(keep_plan(ruvel_do_ftp_planning(p))));
    EXPECT_EQ(last_error(), "");
}

// A step of an action of uncertain duration states the longest duration of
// its interval, which the plan was made for, and the library's validator
// accepts the plan.
TEST_F(PlannerCalls, PlansForUncertainDurationsValidate) {
    ruvel_problem p = read(
        "fluent boolean done := false;\n"
        "action go() { duration :in [1, 3]; [end] done := true; };\n"
        "goal [end] done;\n");
    const std::pair<const char*, ruvel_ttplan> plans[] = {{"ftp", keep_plan(ruvel_do_ftp_planning(p))},
                                                          {"smt", keep_plan(ruvel_do_smt_planning(p, 8))}};
    for (const auto& [name, plan] : plans) {
        SCOPED_TRACE(name);
        // Fatal, because the lines below print and validate the plan and need a real one.
        ASSERT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
        char* printed = ruvel_ttplan_get_string(plan);
        ASSERT_NE(printed, nullptr);
        // The interval is [1, 3], so the step must be printed with its upper bound 3.
        EXPECT_NE(std::string(printed).find("go() [3]"), std::string::npos) << printed;
        std::free(printed);
        EXPECT_EQ(ruvel_ttplan_validate(p, plan), 1) << last_error();
    }
}

// A goal testing a set element named through a member constant of a
// constant object, and an action's set literal holding a constant: the
// planners plan and the validator accepts their plans.
TEST_F(PlannerCalls, SetTestsThroughConstantsPlanAndValidate) {
    // rr is r2 and r2.home is l2, while c is l1, so the goal asks for both l2 and l1 in held. take
    // adds only l1 through the constant in its set literal; l2 can come only from put(l2), so no
    // single step is enough.
    ruvel_problem p = read(
        "type L;\ninstance L l1, l2;\ntype R with { constant L home; };\ninstance R r1, r2;\n"
        "r1.home := l1;\nr2.home := l2;\nconstant R rr := r2;\nconstant L c := l1;\n"
        "fluent set(L) held := {};\n"
        "action take() { duration := 1; [end] held := held union {c}; };\n"
        "action put(L x) { duration := 1; [end] held := held union {x}; };\n"
        "goal [end] rr.home in held and c in held;\n");
    const std::pair<const char*, ruvel_ttplan> plans[] = {{"ftp", keep_plan(ruvel_do_ftp_planning(p))},
                                                          {"smt", keep_plan(ruvel_do_smt_planning(p, 8))}};
    for (const auto& [name, plan] : plans) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
        EXPECT_EQ(ruvel_ttplan_validate(p, plan), 1) << last_error();
    }
    EXPECT_FALSE(ruvel_potplan_is_error(keep_plan(ruvel_do_zavudod_planning(p)))) << last_error();
    EXPECT_EQ(last_error(), "");
}

// done starts false and there is no action to change it, so the search ends without a plan. The
// empty message is what tells this outcome from a refused or failed call, which returns the same
// error handle.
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
    // The search stops at the initial state once that is a dead end, so the callback runs exactly
    // once. The partial-order planner differs here: its own dead end test expects 2 calls.
    EXPECT_EQ(dead.count, 1);
    EXPECT_EQ(last_error(), "");
}

TEST_F(PlannerCalls, RefusesWhatItCannotPlan) {
    ruvel_problem p = read(kLightAndWork);
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_do_ftp_planning_with_custom_heuristic(p, nullptr, nullptr)));
    EXPECT_EQ(last_error(), "InvalidParameterError: A heuristic callback is required");

    // Clears the callback message so that the next check can pass only on the text of the null
    // problem call.
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_do_ftp_planning(ruvel_problem{nullptr})));
    EXPECT_EQ(last_error(), kDeref);

    // The fluent belongs to an object type, so the problem is not flat. The zero count below shows
    // that the refusal comes before any state is evaluated.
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

// Member constants read through their objects' names (`b1.seats`), in a
// type that owns nothing else: the custom heuristic reads the states through
// the caller's fluents and objects (`moved(b1)`, of a fluent over the type),
// and the planners taking one read the constants as without it: only b1 has
// seats enough.
struct MovedRead {
    // Kept here because reading a boolean constant needs the environment, and the callback
    // receives nothing of the caller's but this pointer.
    ruvel_env env;
    ruvel_expr moved_b1;
    int trues = 0;
    int falses = 0;
    std::string error;
};

// A failed read stores its message and returns -1, a dead end, so the error reaches the test
// instead of passing for a value. Otherwise it returns 0 for every state and only counts what it
// read.
double read_moved(ruvel_classical_state state, ruvel_interpretation index, void* data) {
    auto* read = static_cast<MovedRead*>(data);
    ruvel_expr value = ruvel_state_get_value(state, index, read->moved_b1);
    if (ruvel_expr_is_error(value)) {
        read->error = last_error();
        return -1;
    }
    // The conditional picks which counter to increment; any answer other than 1 counts as false.
    ++(ruvel_expr_get_boolean_constant(read->env, value) == 1 ? read->trues : read->falses);
    return 0;
}

TEST_F(PlannerCalls, ACustomHeuristicReadsTheCallersStatesBesideMemberConstants) {
    // b1 has 3 seats and 3 > 2 holds, so go can start; b2 has 1 and 1 > 2 fails, so jump never
    // can. Both actions have the same effect, so a planner that mixed up the constants would show
    // it by using jump.
    ruvel_problem p = read(
        "type Vehicle with { constant integer seats; };\n"
        "type Bus < Vehicle;\n"
        "instance Bus b1;\n"
        "instance Vehicle b2;\n"
        "b1.seats := 3;\n"
        "b2.seats := 1;\n"
        "fluent boolean moved(Vehicle v) := false;\n"
        "action go() { duration := 1; [start] b1.seats > 2; [end] moved(b1) := true; };\n"
        "action jump() { duration := 1; [start] b2.seats > 2; [end] moved(b1) := true; };\n"
        "goal [end] moved(b1);\n");
    // The test relies on the iterator giving moved first, although the member constant seats is
    // declared before it.
    ruvel_fluent moved = keep(ruvel_fluent_iter_next(keep(ruvel_problem_get_fluents(p))));
    ruvel_instance_iter instances = keep(ruvel_problem_get_instances(p));
    ruvel_instance b1 = keep(ruvel_instance_iter_next(instances));
    ASSERT_EQ(std::string(ruvel_instance_get_name(b1)), "b1");
    ruvel_expr b1_reference = ruvel_expr_make_instance_reference(env, b1);
    MovedRead read{env, ruvel_expr_make_fluent_reference(env, moved, &b1_reference, 1), 0, 0, ""};

    ruvel_ttplan plan = keep_plan(ruvel_do_ftp_planning_with_custom_heuristic(p, read_moved, &read));
    ASSERT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
    char* printed = ruvel_ttplan_get_string(plan);
    EXPECT_STREQ(printed, "0: go() [1]\n");
    std::free(printed);
    EXPECT_EQ(ruvel_ttplan_validate(p, plan), 1) << last_error();
    // The same read is passed again without a reset, so the counts and the error checked at the
    // end cover both planners together.
    ruvel_potplan pot = keep_plan(ruvel_do_zavudod_planning_with_custom_heuristic(p, read_moved, &read));
    ASSERT_FALSE(ruvel_potplan_is_error(pot)) << last_error();
    EXPECT_NE(text(pot).find("go() with duration 1"), std::string::npos) << text(pot);
    EXPECT_EQ(text(pot).find("jump"), std::string::npos) << text(pot);
    EXPECT_EQ(read.error, "");
    // moved(b1) is false in the initial state and true once go has ended, so both counters must
    // grow if the callback sees the real values of the states.
    EXPECT_GT(read.falses, 0);
    EXPECT_GT(read.trues, 0);
}

// Timed facts on one fluent closer than "plan-epsilon" are planned around;
// facts that plans, read to 5 decimals, put at one instant are refused with
// the error naming both.
TEST_F(PlannerCalls, TimedFactsCloserThanEpsilon) {
    // h has no part in the action or the goal, so only the distance between its two timed facts
    // can decide the outcome.
    const std::string facts = "fluent boolean h := false;\nfluent boolean g := false;\n[0.5] h := true;\n";
    const std::string rest = "action a1() { duration := 1; [end] g := true; };\ngoal [end] g;\n";
    ruvel_problem close = read(facts + "[0.505] h := false;\n" + rest);
    ruvel_ttplan plan = keep_plan(ruvel_do_ftp_planning(close));
    ASSERT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
    EXPECT_EQ(ruvel_ttplan_validate(close, plan), 1) << last_error();

    // Read to 5 decimals, 0.500001 becomes 0.50000 and falls together with 0.5, whereas 0.505
    // above stays distinct. The error gives the exact times as fractions, 1/2 and 500001/1000000.
    ruvel_problem closer = read(facts + "[0.500001] h := false;\n" + rest);
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_do_ftp_planning(closer)));
    EXPECT_EQ(last_error(),
              "InvalidParameterError: The problem's timed statements [1/2] (h := true) and [500001/1000000] (h := "
              "false) touch h at times that plans, read to 5 decimals, cannot tell apart: both fall at 1/2");
}

// A global, because the callback below is given null user data and has nowhere else to count. It
// must be set to 0 before each use.
int null_data_calls = 0;
double expects_null_data(ruvel_classical_state, ruvel_interpretation, void* data) {
    EXPECT_EQ(data, nullptr);
    ++null_data_calls;
    return 0;
}

TEST_F(PlannerCalls, SimplePlannersGiveAPartialOrderPlan) {
    ruvel_problem p = read(kTwoSteps);
    // Both planners share one signature, so the same checks run on each. The newline after each
    // duration in the searched texts makes sure that the number ends there.
    for (auto call : {ruvel_do_zavudod_planning, ruvel_do_iw_planning}) {
        ruvel_potplan plan = keep_plan(call(p));
        ASSERT_FALSE(ruvel_potplan_is_error(plan)) << last_error();
        EXPECT_EQ(ruvel_potplan_get_size(plan), 2);
        const std::string printed = text(plan);
        EXPECT_NE(printed.find("make_a() with duration 2\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find("make_b() with duration 3\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find("Subject to:\n"), std::string::npos) << printed;
    }
    EXPECT_EQ(last_error(), "");
}

TEST_F(PlannerCalls, SimplePlannersGiveTheErrorHandleWithoutMessageWhenThereIsNoPlan) {
    ruvel_problem p = read("fluent boolean done := false;\ngoal [end] done;\n");
    EXPECT_TRUE(ruvel_potplan_is_error(ruvel_do_zavudod_planning(p)));
    EXPECT_TRUE(ruvel_potplan_is_error(ruvel_do_iw_planning(p)));
    Calls calls;
    EXPECT_TRUE(ruvel_potplan_is_error(ruvel_do_zavudod_planning_with_custom_heuristic(p, count_calls, &calls)));
    EXPECT_EQ(last_error(), "");
}

// With nothing to achieve, the answer is a real plan of size 0 and not the error handle, which
// would mean that no plan exists.
TEST_F(PlannerCalls, IteratedWidthGivesTheEmptyPlanWhenTheGoalHoldsWithoutFluents) {
    ruvel_problem p = read("goal [end] true;\n");
    ruvel_potplan plan = keep_plan(ruvel_do_iw_planning(p));
    ASSERT_FALSE(ruvel_potplan_is_error(plan)) << last_error();
    EXPECT_EQ(ruvel_potplan_get_size(plan), 0);
}

TEST_F(PlannerCalls, SimplePlannerCustomHeuristicTakesThePlaceOfTheOption) {
    ruvel_problem p = read(kTwoSteps);
    // The option is set on the environment and stays in force for the whole test. The plain call
    // fails on it, so the later successes with the same option show that the callback is used in
    // its place.
    ASSERT_EQ(ruvel_env_set_string_option(env, "zavudod-heuristic", "hnone"), 0);
    EXPECT_TRUE(ruvel_potplan_is_error(ruvel_do_zavudod_planning(p)));
    EXPECT_EQ(last_error(), "InternalError: Heuristic not implemented!");

    ruvel_reset_error_message();
    Calls calls;
    EXPECT_FALSE(ruvel_potplan_is_error(keep_plan(ruvel_do_zavudod_planning_with_custom_heuristic(p, count_calls, &calls))));
    EXPECT_GT(calls.count, 0);
    null_data_calls = 0;
    EXPECT_FALSE(ruvel_potplan_is_error(keep_plan(ruvel_do_zavudod_planning_with_custom_heuristic(p, expects_null_data, nullptr))));
    EXPECT_GT(null_data_calls, 0);
    EXPECT_EQ(last_error(), "");
}

// A dead end for every state: the initial state is still expanded and each
// of its successors evaluated once.
TEST_F(PlannerCalls, SimplePlannerDeadEndsFromTheCallbackLeaveNoPlan) {
    ruvel_problem p = read(kTwoSteps);
    Calls dead{0, -1};
    EXPECT_TRUE(ruvel_potplan_is_error(ruvel_do_zavudod_planning_with_custom_heuristic(p, count_calls, &dead)));
    // One call is for the initial state and one for its only successor: make_a applies there,
    // while make_b still lacks a.
    EXPECT_EQ(dead.count, 2);
    EXPECT_EQ(last_error(), "");
}

TEST_F(PlannerCalls, SimplePlannersRefuseWhatTheyCannotPlan) {
    ruvel_problem p = read(kTwoSteps);
    EXPECT_TRUE(ruvel_potplan_is_error(ruvel_do_zavudod_planning_with_custom_heuristic(p, nullptr, nullptr)));
    EXPECT_EQ(last_error(), "InvalidParameterError: A heuristic callback is required");

    for (auto call : {ruvel_do_zavudod_planning, ruvel_do_iw_planning}) {
        // Reset inside the loop, so that each planner has to produce the message itself.
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_potplan_is_error(call(ruvel_problem{nullptr})));
        EXPECT_EQ(last_error(), kDeref);
    }

    struct Case {
        const char* name;
        const char* text;
        const char* error;
    };
    // The first problem has a fluent inside an object type; the second is free of those but has a
    // set fluent, so each meets its own refusal.
    const Case cases[] = {
        {"needs flattening",
         "type Lamp with { fluent boolean on; };\ninstance Lamp l;\n[start] l.on := false;\ngoal [end] l.on;\n",
         "InternalError: Custom heuristic is not supported in non-flat problems!"},
        {"has sets",
         "type I;\ninstance I i1;\nfluent set(I) held;\n[start] held := {};\ngoal [end] i1 in held;\n",
         "InternalError: Custom heuristic is not supported in problems with sets!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ruvel_problem refused = read(c.text);
        Calls calls;
        // Comes after the problem is read and right before the call, so the text compared below
        // can only be the planner's.
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_potplan_is_error(ruvel_do_zavudod_planning_with_custom_heuristic(refused, count_calls, &calls)));
        EXPECT_EQ(last_error(), c.error);
        EXPECT_EQ(calls.count, 0);
    }
}

}  // namespace
}  // namespace capi_test
