// What outlives what: a plan outlives its problem, an environment outlives
// every call running in it, and handles of a destroyed environment say so.
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// Compared whole with the text `Destroyer` records, so both the error's prefix and its wording
// count.
const std::string kEnvironmentInUse =
    "InvalidParameterError: An environment cannot be destroyed while a library call runs";

// The text of the first argument of the first step, or the last error.
template <typename Iter, typename Step>
std::string first_argument(Iter steps, Step (*next)(Iter), ruvel_expr (*parameter)(Step, unsigned int),
                           int (*destroy_step)(Step), int (*destroy_iter)(Iter)) {
    // The function pointers let one body serve time-triggered and partial-order plans. The
    // iterator is used up: it is destroyed below, so callers pass a new one each time.
    Step step = next(steps);
    char* text = ruvel_expr_get_anml(parameter(step, 0));
    // A null text means the argument could not be read; the last error is then returned in its
    // place, and is copied before the destroy calls run.
    std::string result = text ? take_text(text) : last_error();
    destroy_step(step);
    destroy_iter(steps);
    return result;
}

using LifetimesTest = CapiTest;

// Every planner's plan, a plan read from text and a plan converted into the
// other kind print the same text, and their steps' arguments read, once the
// problem (and every handle of its objects) is gone.
TEST_F(LifetimesTest, PlansPrintAfterTheirProblemIsDestroyed) {
    TempDir dir;
    const std::string lights = dir.write("lights.anml", kLights);
    struct Case {
        const char* name;
        // Every row ends in a time-triggered plan, whatever planner it started from, so the checks
        // in the loop are written once.
        std::function<ruvel_ttplan(ruvel_problem)> plan;
    };
    const Case cases[] = {
        {"ftp", [](ruvel_problem p) { return ruvel_do_ftp_planning(p); }},
        {"smt", [](ruvel_problem p) { return ruvel_do_smt_planning(p, 8); }},
        {"zavudod", [](ruvel_problem p) {
             ruvel_potplan plan = ruvel_do_zavudod_planning(p);
             // The partial-order plan is destroyed as soon as it is converted, so the scheduled
             // plan has to stand without its source as well as without the problem.
             ruvel_ttplan scheduled = ruvel_ttplan_from_potplan(plan);
             ruvel_potplan_destroy(plan);
             return scheduled;
         }},
        {"read from text", [&](ruvel_problem p) {
             ruvel_ttplan found = ruvel_do_ftp_planning(p);
             // The plan goes through its own printed form: printed, written to a file, then parsed
             // back against the same problem.
             const std::string path = dir.write("plan.txt", take_text(ruvel_ttplan_get_string(found)));
             ruvel_ttplan_destroy(found);
             return ruvel_parse_ttplan(p, path.c_str());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed anew for each row and not passed to `keep`, because the row destroys it before
        // its last checks.
        ruvel_problem problem = ruvel_parse_anml(env, lights.c_str());
        ruvel_ttplan plan = c.plan(problem);
        EXPECT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
        // Converted while the problem still exists, so each row covers both plan kinds after the
        // problem has gone.
        ruvel_potplan partial = ruvel_potplan_from_ttplan(plan);
        // These texts are the reference: the same calls are repeated after the problem is
        // destroyed and must give the same result.
        const std::string text = take_text(ruvel_ttplan_get_string(plan));
        const std::string partial_text = take_text(ruvel_potplan_get_string(partial));
        const std::string argument = first_argument(ruvel_ttplan_get_steps(plan), ruvel_ttplan_step_iter_next,
                                                    ruvel_ttplan_step_get_parameter, ruvel_ttplan_step_destroy,
                                                    ruvel_ttplan_step_iter_destroy);
        // Pins the real argument. `first_argument` returns an error text on failure, so without
        // this two equal failures, before and after the destroy, would pass as a match.
        EXPECT_EQ(argument, "b");
        ruvel_problem_destroy(problem);

        EXPECT_EQ(take_text(ruvel_ttplan_get_string(plan)), text) << last_error();
        EXPECT_EQ(take_text(ruvel_potplan_get_string(partial)), partial_text) << last_error();
        EXPECT_EQ(first_argument(ruvel_ttplan_get_steps(plan), ruvel_ttplan_step_iter_next,
                                 ruvel_ttplan_step_get_parameter, ruvel_ttplan_step_destroy,
                                 ruvel_ttplan_step_iter_destroy),
                  argument);
        EXPECT_EQ(first_argument(ruvel_potplan_get_steps(partial), ruvel_potplan_step_iter_next,
                                 ruvel_potplan_step_get_parameter, ruvel_potplan_step_destroy,
                                 ruvel_potplan_step_iter_destroy),
                  argument);
        // A read could give the right text and still leave a message, which the comparisons above
        // would not show.
        EXPECT_EQ(last_error(), "");
        ruvel_potplan_destroy(partial);
        ruvel_ttplan_destroy(plan);
    }
}

// A plan the host builds keeps what its steps name as well: the instance an
// argument names and the fluent its post condition reads.
TEST_F(LifetimesTest, HostBuiltPlanKeepsWhatItsStepsName) {
    // These handles are created directly and not passed to `keep`, since the loop below destroys
    // them by hand.
    ruvel_type lamp = ruvel_user_type_new(env, "Lamp");
    ruvel_instance first = ruvel_instance_new(env, "first", lamp);
    ruvel_param l = ruvel_parameter_new("l", lamp);
    ruvel_fluent on = ruvel_fluent_new(env, "on", boolean(), nullptr, 0, &l, 1);
    ruvel_action switch_on = ruvel_action_new(env, "switch_on", nullptr, 0, &l, 1, nullptr, 0, nullptr, 0);
    ruvel_expr argument = ruvel_expr_make_instance_reference(env, first);
    // The post condition is `on(first)`, so it depends on the fluent and, through its argument, on
    // the instance too.
    ruvel_expr post = ruvel_expr_make_fluent_reference(env, on, &argument, 1);
    ruvel_ttplan plan = ruvel_ttplan_new(env);
    // Start time 1 and duration 2, which the plan prints as `1: switch_on(first) [2]`.
    ruvel_ttplan_step step = ruvel_ttplan_step_new("1", switch_on, &argument, 1, "2", post);
    ASSERT_EQ(ruvel_ttplan_add_step(plan, step), 0) << last_error();
    // The handles go from the action and the fluent, which use the parameter, down to the type
    // that the parameter and the instance share. Only the plan and the step stay.
    for (auto destroy : std::vector<std::function<void()>>{
             [&] { ruvel_action_destroy(switch_on); }, [&] { ruvel_fluent_destroy(on); },
             [&] { ruvel_parameter_destroy(l); }, [&] { ruvel_instance_destroy(first); },
             [&] { ruvel_type_destroy(lamp); }}) {
        destroy();
    }
    EXPECT_EQ(take_text(ruvel_ttplan_get_string(plan)), "1: switch_on(first) [2]\n") << last_error();
    // Read through the step handle and not the plan, so the step is shown to keep its fluent and
    // instance by itself.
    EXPECT_EQ(take_text(ruvel_expr_get_anml(ruvel_ttplan_step_get_post_condition(step))), "on(first)") << last_error();
    ruvel_ttplan_step_destroy(step);
    ruvel_ttplan_destroy(plan);
}

// Once the environment is gone, a plan handle says so instead of reading it.
TEST_F(LifetimesTest, PlanOfADestroyedEnvironmentSaysSo) {
    // A separate environment is used because the test destroys it, while the fixture's `env` has
    // to stay usable.
    ruvel_env other = ruvel_env_new();
    ruvel_problem problem = ruvel_parse_anml(other, example_path("rover.anml").c_str());
    ruvel_ttplan plan = ruvel_do_ftp_planning(problem);
    ruvel_potplan partial = ruvel_potplan_from_ttplan(plan);
    ruvel_problem_destroy(problem);
    // Returns 0 although two plan handles are still held: unlike a running call, a live handle
    // does not block the destruction.
    ASSERT_EQ(ruvel_env_destroy(other), 0);
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_ttplan_get_string(plan), nullptr);
    EXPECT_EQ(last_error(), kEnvironmentGone);
    // Reset again so that the message checked next can only come from the partial-order call. The
    // two calls also cover both kinds of error value, a null text and a size of -1.
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_potplan_get_size(partial), -1);
    EXPECT_EQ(last_error(), kEnvironmentGone);
    // The host still destroys its plan handles, here after their environment has gone.
    ruvel_potplan_destroy(partial);
    ruvel_ttplan_destroy(plan);
}

// Host code run by a call (a heuristic, a simulated effect, the interruption
// check) that destroys the environment of the call is refused, and the call
// goes on; destroying another environment there is allowed.
struct Destroyer {
    // The environment the callback tries to destroy: the one the call runs in, or another, as the
    // test chooses.
    ruvel_env target{nullptr};
    // Starts at 1, which is neither success (0) nor refusal (-1), so a callback that never ran
    // cannot pass for either.
    int status = 1;
    // Copied at once, because the planning call goes on after the callback and may change the last
    // error.
    std::string error;
    bool done = false;

    void destroy_once() {
        // A heuristic or a check is called many times in one search. Only the first call tries,
        // which also avoids a second destroy on an environment that the first one removed.
        if (done) return;
        done = true;
        // Cleared so that `error` belongs to this attempt alone and is empty when the destroy
        // succeeds.
        ruvel_reset_error_message();
        status = ruvel_env_destroy(target);
        error = last_error();
    }
};

double destroying_heuristic(ruvel_classical_state, ruvel_interpretation, void* data) {
    static_cast<Destroyer*>(data)->destroy_once();
    // The same estimate for every state: the search gets no guidance from it, and the callback
    // serves only to reach `destroy_once`.
    return 0;
}

int destroying_check(void* data) {
    static_cast<Destroyer*>(data)->destroy_once();
    // Zero lets the call go on; a nonzero answer would end it as interrupted and hide whether it
    // survived the refused destroy.
    return 0;
}

void destroying_effect(ruvel_classical_state, ruvel_interpretation, ruvel_vector_expr, ruvel_vector_expr results,
                       void* data) {
    auto* destroyer = static_cast<Destroyer*>(data);
    destroyer->destroy_once();
    // One result for the one fluent the effect is declared with. It is made in `target` right
    // after the attempt, so it also uses the environment that was just refused destruction.
    ruvel_vector_add_expr(results, ruvel_expr_make_true(destroyer->target));
}

TEST_F(LifetimesTest, EnvironmentIsNotDestroyedWhileACallRunsInIt) {
    const std::string problem_path = example_path("rover.anml");
    struct Case {
        const char* name;
        // Runs one planning call in the destroyer's own environment and tells whether it came to
        // its normal end after the refusal.
        std::function<bool(Destroyer&)> plans;
    };
    const Case cases[] = {
        {"heuristic callback",
         [&](Destroyer& d) {
             ruvel_problem problem = ruvel_parse_anml(d.target, problem_path.c_str());
             ruvel_ttplan plan = ruvel_do_ftp_planning_with_custom_heuristic(problem, destroying_heuristic, &d);
             const bool found = !ruvel_ttplan_is_error(plan);
             ruvel_ttplan_destroy(plan);
             ruvel_problem_destroy(problem);
             return found;
         }},
        {"simple planner's heuristic callback",
         [&](Destroyer& d) {
             ruvel_problem problem = ruvel_parse_anml(d.target, problem_path.c_str());
             ruvel_potplan plan = ruvel_do_zavudod_planning_with_custom_heuristic(problem, destroying_heuristic, &d);
             // Looser than the other rows: a missing plan also counts, as long as the last error
             // is empty.
             const bool found = !ruvel_potplan_is_error(plan) || last_error().empty();
             ruvel_potplan_destroy(plan);
             ruvel_problem_destroy(problem);
             return found;
         }},
        {"interruption check",
         [&](Destroyer& d) {
             ruvel_problem problem = ruvel_parse_anml(d.target, problem_path.c_str());
             // Set after parsing and removed right after planning, so the planning call is the one
             // that meets it and the thread does not keep a pointer to `d` once the row is over.
             ruvel_set_interruption_check(destroying_check, &d);
             ruvel_ttplan plan = ruvel_do_ftp_planning(problem);
             ruvel_set_interruption_check(nullptr, nullptr);
             const bool found = !ruvel_ttplan_is_error(plan);
             ruvel_ttplan_destroy(plan);
             ruvel_problem_destroy(problem);
             return found;
         }},
        {"simulated effect",
         [&](Destroyer& d) {
             // The problem is built by hand to attach a host callback, and wholly in `d.target`,
             // since that is the environment the callback tries to destroy.
             ruvel_type boolean_type = ruvel_boolean_type(d.target);
             ruvel_fluent p = ruvel_fluent_new(d.target, "p", boolean_type, nullptr, 0, nullptr, 0);
             ruvel_expr fluent = ruvel_expr_make_fluent_reference(d.target, p, nullptr, 0);
             ruvel_expr at_end = ruvel_expr_make_point_interval(d.target, ruvel_expr_make_end_anchor(d.target));
             ruvel_simulated_effect effect = ruvel_simulated_effect_new(at_end, &fluent, 1, destroying_effect, &d);
             ruvel_expr duration = ruvel_expr_make_assign(d.target, ruvel_expr_make_duration_anchor(d.target),
                                                          ruvel_expr_make_integer_constant(d.target, 1));
             ruvel_action set_p = ruvel_action_new(d.target, "set_p", nullptr, 0, nullptr, 0, &duration, 1, &effect, 1);
             // The goal is `p` at the end, and the effect of `set_p` is the only thing here that
             // gives `p` a value, so planning has to run the callback.
             ruvel_expr goal = ruvel_expr_make_temporal_expression(d.target, at_end, fluent);
             ruvel_problem problem =
                 ruvel_problem_new(d.target, &set_p, 1, &p, 1, nullptr, 0, nullptr, 0, nullptr, 0, &goal, 1);
             ruvel_ttplan plan = ruvel_do_ftp_planning(problem);
             const bool found = !ruvel_ttplan_is_error(plan);
             // Released here, users before what they use, because the environment itself is
             // destroyed at the end of the row.
             for (auto destroy : std::vector<std::function<void()>>{
                      [&] { ruvel_ttplan_destroy(plan); }, [&] { ruvel_problem_destroy(problem); },
                      [&] { ruvel_action_destroy(set_p); }, [&] { ruvel_simulated_effect_destroy(effect); },
                      [&] { ruvel_fluent_destroy(p); }, [&] { ruvel_type_destroy(boolean_type); }}) {
                 destroy();
             }
             return found;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new one per row: `done` must be false again, and the previous row's target has been
        // destroyed.
        Destroyer destroyer;
    destroyer.target = ruvel_env_new();
        EXPECT_TRUE(c.plans(destroyer)) << last_error();
        EXPECT_TRUE(destroyer.done);
        // Together with the result of `plans`, this shows both halves of the rule: the destroy is
        // refused and the call still finishes.
        EXPECT_EQ(destroyer.status, -1);
        EXPECT_EQ(destroyer.error, kEnvironmentInUse);
        // The environment was left whole: it still plans, and goes once no call runs.
        ruvel_problem again = ruvel_parse_anml(destroyer.target, problem_path.c_str());
        ruvel_ttplan plan = ruvel_do_ftp_planning(again);
        EXPECT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
        ruvel_ttplan_destroy(plan);
        ruvel_problem_destroy(again);
        // The refusal does not stick: the same destroy succeeds once no call is running.
        EXPECT_EQ(ruvel_env_destroy(destroyer.target), 0);
    }
}

TEST_F(LifetimesTest, CallbackMayDestroyAnotherEnvironment) {
    Destroyer destroyer;
    // The planning call runs in `env`, so this environment is in use by no call and may go in the
    // middle of the search.
    destroyer.target = ruvel_env_new();
    ruvel_problem problem = keep(ruvel_parse_anml(env, example_path("rover.anml").c_str()));
    ruvel_ttplan plan = ruvel_do_ftp_planning_with_custom_heuristic(problem, destroying_heuristic, &destroyer);
    EXPECT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
    // Since `status` starts at 1, a 0 also proves that the heuristic ran. The target needs no
    // destroy afterwards, as the callback has done it.
    EXPECT_EQ(destroyer.status, 0);
    EXPECT_EQ(destroyer.error, "");
    ruvel_ttplan_destroy(plan);
}

}  // namespace
}  // namespace capi_test
