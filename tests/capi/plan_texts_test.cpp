// One library, one answer on plan steps: a plan built through the C
// interface prints a text that the plan reader reads back to the same plan,
// negative and fractional arguments included, and any times when they are
// printed exactly ("rational-precision"); a step whose argument lies
// outside its parameter's type is refused by ruvel_ttplan_validate as its
// text is refused by the reader. A heuristic that reads a fluent of another
// environment through its state is told so.
#include <map>
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

const char* const kNumberParameters =
    "fluent boolean g := false;\n"
    "action d(integer[-3, 3] k) { duration := 1; [end] g := true; };\n"
    "action tilt(float[-1, 1] r) { duration := 1; [end] g := true; };\n"
    "goal [end] g;\n";

class PlanTextsTest : public CapiTest {
protected:
    void SetUp() override {
        CapiTest::SetUp();
        problem = keep(ruvel_parse_anml(env, dir.write("p.anml", kNumberParameters).c_str()));
        ASSERT_FALSE(ruvel_problem_is_error(problem)) << last_error();
        ruvel_action_iter it = keep(ruvel_problem_get_actions(problem));
        d = keep(ruvel_action_iter_next(it));
        tilt = keep(ruvel_action_iter_next(it));
        truth = ruvel_expr_make_true(env);
    }

    // A plan of one step of `action` on `argument`.
    ruvel_ttplan plan_of(const char* start, ruvel_action action, ruvel_expr argument) {
        ruvel_ttplan plan = ruvel_ttplan_new(env);
        cleanups.push_back([plan] { ruvel_ttplan_destroy(plan); });
        ruvel_ttplan_step step = ruvel_ttplan_step_new(start, action, &argument, 1, "1", truth);
        EXPECT_FALSE(ruvel_ttplan_step_is_error(step)) << last_error();
        ruvel_ttplan_add_step(plan, step);
        ruvel_ttplan_step_destroy(step);
        return plan;
    }

    // The plan's text, read back through the plan reader; "" and the reader's
    // error in `error` when it refuses the text.
    std::string read_back(ruvel_ttplan plan, std::string* error = nullptr) {
        const std::string text = take_text(ruvel_ttplan_get_string(plan));
        ruvel_ttplan again = ruvel_parse_ttplan(problem, dir.write("plan.txt", text).c_str());
        if (ruvel_ttplan_is_error(again)) {
            if (error != nullptr) *error = last_error();
            return "";
        }
        std::string again_text = take_text(ruvel_ttplan_get_string(again));
        ruvel_ttplan_destroy(again);
        EXPECT_EQ(again_text, text);
        return again_text;
    }

    TempDir dir;
    ruvel_problem problem{nullptr};
    ruvel_action d{nullptr}, tilt{nullptr};
    ruvel_expr truth{nullptr};
};

TEST_F(PlanTextsTest, PlansBuiltInCReadBackAndValidateAsTheirText) {
    struct Case {
        const char* start;
        bool on_d;
        ruvel_expr argument;
        const char* text;
    };
    const Case cases[] = {
        {"0", true, integer(-2), "0: d(-2) [1]\n"},
        {"1.5", true, integer(3), "1.5: d(3) [1]\n"},
        {"1/3", false, ruvel_expr_make_rational_constant(env, -1, 2), "0.33: tilt(-1/2) [1]\n"},
        {"2", false, ruvel_expr_make_rational_constant(env, -1, 1), "2: tilt(-1.0) [1]\n"},
        {"2", false, integer(-1), "2: tilt(-1) [1]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ruvel_ttplan plan = plan_of(c.start, c.on_d ? d : tilt, c.argument);
        EXPECT_EQ(read_back(plan), c.text);
        EXPECT_EQ(ruvel_ttplan_validate(problem, plan), 1) << last_error();
    }
}

TEST_F(PlanTextsTest, ArgumentsOutsideTheirTypesAreRefusedBothWays) {
    struct Case {
        ruvel_action* action;
        ruvel_expr argument;
        std::string why;
    };
    const Case cases[] = {
        {&d, integer(5), "the argument 5 is not a value of the type integer [-3, 3] of parameter k"},
        {&d, ruvel_expr_make_true(env), "the argument true is not a value of the type integer [-3, 3] of parameter k"},
        {&d, ruvel_expr_make_rational_constant(env, 3, 2),
         "the argument 3/2 is not a value of the type integer [-3, 3] of parameter k"},
        {&tilt, integer(-2), "the argument -2 is not a value of the type float [-1, 1] of parameter r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ruvel_ttplan plan = plan_of("0", *c.action, c.argument);
        ruvel_reset_error_message();
        EXPECT_EQ(ruvel_ttplan_validate(problem, plan), -1);
        EXPECT_NE(last_error().find("InvalidParameterError: The step "), std::string::npos) << last_error();
        EXPECT_NE(last_error().find(" at time 0 does not fit the problem: " + c.why), std::string::npos)
            << last_error();
        std::string error;
        EXPECT_EQ(read_back(plan, &error), "");
        EXPECT_EQ(error, "ParserError: The step does not fit the problem: " + c.why + " at line 1");
    }
}

// A valid plan of match_and_fuse whose times are not whole hundredths, as a
// planner gives them with "plan-epsilon" 1/300. With "rational-precision" its
// text is exact and reads back as the same plan, valid; rounded to two
// decimals (the default) the second step moves to time 0, before the match
// is lit, and the text reads back as another plan, which is invalid.
class ExactPlanTextsTest : public CapiTest {
protected:
    void SetUp() override {
        CapiTest::SetUp();
        problem = keep(ruvel_parse_anml(env, example_path("match_and_fuse.anml").c_str()));
        ASSERT_FALSE(ruvel_problem_is_error(problem)) << last_error();
        ruvel_action_iter actions = keep(ruvel_problem_get_actions(problem));
        light_match = keep(ruvel_action_iter_next(actions));
        mend_fuse = keep(ruvel_action_iter_next(actions));
        ruvel_instance_iter instances = keep(ruvel_problem_get_instances(problem));
        for (ruvel_instance i = ruvel_instance_iter_next(instances); !ruvel_instance_is_error(i);
             i = ruvel_instance_iter_next(instances)) {
            objects[borrowed(ruvel_instance_get_name(keep(i)))] = ruvel_expr_make_instance_reference(env, i);
        }
    }

    ruvel_ttplan built_plan() {
        struct Step {
            const char* start;
            ruvel_action action;
            const char* object;
            const char* duration;
        };
        const Step steps[] = {{"0", light_match, "m1", "8"},
                              {"1/300", mend_fuse, "f2", "5"},
                              {"2401/300", light_match, "m2", "8"},
                              {"1201/150", mend_fuse, "f1", "5"}};
        ruvel_ttplan plan = ruvel_ttplan_new(env);
        cleanups.push_back([plan] { ruvel_ttplan_destroy(plan); });
        for (const Step& s : steps) {
            ruvel_expr argument = objects.at(s.object);
            ruvel_ttplan_step step =
                ruvel_ttplan_step_new(s.start, s.action, &argument, 1, s.duration, ruvel_expr_make_true(env));
            EXPECT_EQ(ruvel_ttplan_add_step(plan, step), 0) << last_error();
            ruvel_ttplan_step_destroy(step);
        }
        return plan;
    }

    // The start time and duration texts of the plan's steps, in order.
    static std::vector<std::string> step_times(ruvel_ttplan plan) {
        std::vector<std::string> times;
        ruvel_ttplan_step_iter it = ruvel_ttplan_get_steps(plan);
        for (ruvel_ttplan_step s = ruvel_ttplan_step_iter_next(it); !ruvel_ttplan_step_is_error(s);
             s = ruvel_ttplan_step_iter_next(it)) {
            times.push_back(take_text(ruvel_ttplan_step_get_start_time(s)) + " [" +
                            take_text(ruvel_ttplan_step_get_duration(s)) + "]");
            ruvel_ttplan_step_destroy(s);
        }
        ruvel_ttplan_step_iter_destroy(it);
        return times;
    }

    TempDir dir;
    ruvel_problem problem{nullptr};
    ruvel_action light_match{nullptr}, mend_fuse{nullptr};
    std::map<std::string, ruvel_expr> objects;
};

TEST_F(ExactPlanTextsTest, APlanPrintedWithRationalPrecisionReadsBackAsTheSamePlan) {
    struct Case {
        bool exact;
        const char* text;
        std::vector<std::string> times_read_back;
        int read_back_valid;
    };
    const std::vector<std::string> built_times = {"0 [8]", "1/300 [5]", "2401/300 [8]", "1201/150 [5]"};
    // The built plan keeps its interfering happenings 1/300 apart: valid
    // with a plan-epsilon below that.
    ASSERT_EQ(ruvel_env_set_string_option(env, "plan-epsilon", "0.001"), 0);
    const Case cases[] = {
        {true,
         "0: light_match(m1) [8]\n1/300: mend_fuse(f2) [5]\n2401/300: light_match(m2) [8]\n"
         "1201/150: mend_fuse(f1) [5]\n",
         built_times, 1},
        {false,
         "0: light_match(m1) [8]\n0: mend_fuse(f2) [5]\n8: light_match(m2) [8]\n8.01: mend_fuse(f1) [5]\n",
         {"0 [8]", "0 [5]", "8 [8]", "801/100 [5]"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exact ? "exact" : "rounded");
        ASSERT_EQ(ruvel_env_set_boolean_option(env, "rational-precision", c.exact ? 1 : 0), 0);
        ruvel_ttplan plan = built_plan();
        EXPECT_EQ(ruvel_ttplan_validate(problem, plan), 1) << last_error();
        const std::string text = take_text(ruvel_ttplan_get_string(plan));
        EXPECT_EQ(text, c.text);

        ruvel_ttplan back = ruvel_parse_ttplan(problem, dir.write("plan.txt", text).c_str());
        ASSERT_FALSE(ruvel_ttplan_is_error(back)) << last_error();
        EXPECT_EQ(step_times(plan), built_times);
        EXPECT_EQ(step_times(back), c.times_read_back);
        EXPECT_EQ(take_text(ruvel_ttplan_get_string(back)), text);
        ruvel_reset_error_message();
        EXPECT_EQ(ruvel_ttplan_validate(problem, back), c.read_back_valid);
        EXPECT_EQ(last_error(), "") << "an invalid plan leaves the last error alone";
        ruvel_ttplan_destroy(back);
    }
}

// The state a heuristic reads belongs to the planning call's environment; a
// fluent of another one is refused by name, as every function of the
// interface refuses objects of two environments.
struct OtherEnvironmentRead {
    ruvel_expr fluent;
    int reads;
    std::string error;
};

double read_other_environment(ruvel_classical_state state, ruvel_interpretation index, void* data) {
    auto* read = static_cast<OtherEnvironmentRead*>(data);
    ++read->reads;
    if (ruvel_expr_is_error(ruvel_state_get_value(state, index, read->fluent))) read->error = last_error();
    return 0;
}

TEST_F(PlanTextsTest, AHeuristicReadingAFluentOfAnotherEnvironmentIsToldSo) {
    // Two steps to the goal, so that the search evaluates states.
    const char* two_steps =
        "fluent boolean p := false;\nfluent boolean g := false;\n"
        "action a() { duration := 1; [end] p := true; };\n"
        "action b() { duration := 1; [start] p; [end] g := true; };\ngoal [end] g;\n";
    ruvel_problem planned = keep(ruvel_parse_anml(env, dir.write("two.anml", two_steps).c_str()));
    ruvel_env other = ruvel_env_new();
    ruvel_problem other_problem = ruvel_parse_anml(other, dir.write("q.anml", two_steps).c_str());
    ruvel_fluent_iter fluents = ruvel_problem_get_fluents(other_problem);
    ruvel_fluent g = ruvel_fluent_iter_next(fluents);
    OtherEnvironmentRead read{ruvel_expr_make_fluent_reference(other, g, nullptr, 0), 0, ""};
    ruvel_ttplan_destroy(ruvel_do_ftp_planning_with_custom_heuristic(planned, read_other_environment, &read));
    EXPECT_GT(read.reads, 0);
    EXPECT_EQ(read.error, "InvalidParameterError: The fluent belongs to another environment than the state");
    read = OtherEnvironmentRead{read.fluent, 0, ""};
    ruvel_potplan_destroy(ruvel_do_zavudod_planning_with_custom_heuristic(planned, read_other_environment, &read));
    EXPECT_GT(read.reads, 0);
    EXPECT_EQ(read.error, "InvalidParameterError: The fluent belongs to another environment than the state");
    ruvel_fluent_destroy(g);
    ruvel_fluent_iter_destroy(fluents);
    ruvel_problem_destroy(other_problem);
    ruvel_env_destroy(other);
}

}  // namespace
}  // namespace capi_test
