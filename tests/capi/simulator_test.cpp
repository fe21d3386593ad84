// The simulator calls of the C interface and the reading of state values.
#include <functional>
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// One action makes the goal true at its start.
const char* const kOneActionAndConstant =
    "fluent boolean p := false;\n"
    "constant integer[0, 4] k := 1;\n"
    "action a() { duration := 1; [start] p := true; };\n"
    "goal [end] p == true;\n";

// Arguments of ruvel_new_simulator that a test may want to change. By default all ten state vector
// parts are on, and the plan size of 100 is far above the few steps these tests take.
struct Switches {
    int max_plan_size = 100;
    // One switch for each part, in the order of the call's arguments and of the parts in the
    // vector. The tests rely on the positions: 0 is the fluents, 1 the actions, 5 the constants
    // and 8 the heuristic.
    int values[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int cache_size = 8;
};

// Helpers that register each handle for destruction as soon as it exists, so a test can leave
// early on a failed ASSERT without cleaning up itself.
class SimulatorCalls : public CapiTest {
protected:
    // The text is written to a file first because the parser takes a path. A parse failure is
    // reported here but does not stop the test.
    ruvel_problem read(const std::string& anml) {
        ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("problem.anml", anml).c_str()));
        EXPECT_FALSE(ruvel_problem_is_error(p)) << last_error();
        return p;
    }
    // Does not check the handle for an error, because one test expects the simulator to be
    // refused. Tests that need a valid simulator check it themselves or notice through later
    // calls.
    ruvel_simulator simulator(ruvel_problem p, const Switches& s = Switches()) {
        const int* v = s.values;
        ruvel_simulator sim = ruvel_new_simulator(env, p, s.max_plan_size, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                                                  v[7], v[8], v[9], s.cache_size);
        cleanups.push_back([sim] { ruvel_simulator_destroy(sim); });
        return sim;
    }
    // Takes over a state returned by the library, error handles included, and passes it through so
    // that calls can be nested.
    ruvel_state state(ruvel_state s) {
        cleanups.push_back([s] { ruvel_state_destroy(s); });
        return s;
    }
    // Copies the array into a vector and then gives it back to the library. The element count
    // comes from ruvel_get_state_size, not from `length`, which is only handed on to the call
    // under test.
    std::vector<float> values(ruvel_simulator sim, ruvel_state s, std::size_t length) {
        float* array = ruvel_get_state_values(sim, s, length);
        EXPECT_NE(array, nullptr) << last_error();
        const int size = ruvel_get_state_size(sim);
        // A size of zero or below gives an empty vector instead of a bad pointer range.
        std::vector<float> result(array, array + (size > 0 ? size : 0));
        ruvel_state_values_destroy(array);
        return result;
    }

    TempDir dir;
};

TEST_F(SimulatorCalls, PartSizesAddUpToTheStateVector) {
    ruvel_simulator sim = simulator(read(kOneActionAndConstant));
    ASSERT_FALSE(ruvel_simulator_is_error(sim)) << last_error();
    EXPECT_EQ(ruvel_get_fluent_number(sim), 1);
    EXPECT_EQ(ruvel_get_action_number(sim), 2) << "one action + 1";
    EXPECT_EQ(ruvel_get_is_applicable_number(sim), 1);
    EXPECT_EQ(ruvel_get_was_applied_number(sim), 1);
    EXPECT_EQ(ruvel_get_will_be_applicable_number(sim), 1);
    EXPECT_EQ(ruvel_get_constant_number(sim), 1);
    EXPECT_EQ(ruvel_get_goal_number(sim), 1);
    EXPECT_EQ(ruvel_get_tn_vec_size(sim), 2);
    // The terms follow the switch order: fluents 1, actions 2, three applicability parts of 1
    // each, constants 1, goals 1, temporal network 2, heuristic 1 and the last part 1, which makes
    // 12.
    EXPECT_EQ(ruvel_get_state_size(sim), 1 + 2 + 1 + 1 + 1 + 1 + 1 + 2 + 1 + 1);
    ruvel_state s0 = state(ruvel_get_initial_state(sim));
    ASSERT_FALSE(ruvel_state_is_error(s0));
    // The length argument is not used.
    const std::vector<float> v = values(sim, s0, 0);
    EXPECT_EQ(v, values(sim, s0, 12));
    EXPECT_EQ(v[0], 0.0f);
    // The constants start after the fluents (1), the actions (2) and three parts of 1 each, so k
    // sits at 1 + 5 = 6. Its value is scaled to its range: (1 - 0) / (4 - 0) = 0.25.
    EXPECT_EQ(v[ruvel_get_fluent_number(sim) + 5], 0.25f) << "k = 1 in [0, 4]";
    EXPECT_EQ(ruvel_simulator_get_goal_index(sim, "p"), 0);
    EXPECT_EQ(ruvel_simulator_get_constant_index(sim, "k"), 0);
}

// Any switch value other than 1 counts as off, including 2 and -1. With all ten off the vector has
// size 0, yet the initial state can still be asked for its values.
TEST_F(SimulatorCalls, OnlyOneSwitchesAPartOn) {
    ruvel_problem p = read(kOneActionAndConstant);
    for (int value : {0, 2, -1}) {
        Switches s;
        for (int& v : s.values) v = value;
        ruvel_simulator sim = simulator(p, s);
        EXPECT_EQ(ruvel_get_state_size(sim), 0) << value;
        ruvel_state s0 = state(ruvel_get_initial_state(sim));
        // An empty vector is an array all the same.
        float* array = ruvel_get_state_values(sim, s0, 0);
        EXPECT_NE(array, nullptr);
        ruvel_state_values_destroy(array);
    }
}

// Follows one episode from s0 to s3: two steps on index 0 for the action, then one on index 1 for
// the goal. Each step returns a new state and leaves the earlier one usable, which the repeated
// step from s0 and the rewards between pairs of states depend on.
TEST_F(SimulatorCalls, AnEpisodeStepsToTheGoal) {
    ruvel_simulator sim = simulator(read(kOneActionAndConstant));
    ruvel_state s0 = state(ruvel_get_initial_state(sim));
    EXPECT_EQ(ruvel_simulation_done(sim, s0), 0);
    EXPECT_EQ(ruvel_simulation_is_action_applicable(sim, s0, 0), 1);
    EXPECT_EQ(ruvel_simulation_is_action_running(sim, s0, 0), 0);
    EXPECT_EQ(ruvel_simulation_is_action_never_applicable(sim, 0), 0);
    EXPECT_EQ(ruvel_get_heuristic_value(sim, s0), 0.0);

    ruvel_state s1 = state(ruvel_do_step(sim, s0, 0, 1));
    ASSERT_FALSE(ruvel_state_is_error(s1)) << last_error();
    EXPECT_EQ(ruvel_simulation_is_action_running(sim, s1, 0), 1);
    // The same step again: a state equal in content.
    ruvel_state again = state(ruvel_do_step(sim, s0, 0, 1));
    EXPECT_EQ(values(sim, again, 0), values(sim, s1, 0));

    // Index 0 is stepped again while its action is already running. The goal conjunct's small
    // reward is measured over this transition, but the goal itself does not evaluate to 1 until
    // the next step.
    ruvel_state s2 = state(ruvel_do_step(sim, s1, 0, 0));
    ASSERT_FALSE(ruvel_state_is_error(s2));
    EXPECT_EQ(ruvel_simulation_reward(sim, s1, s2), 1e-5) << "the one goal conjunct became true";
    ruvel_state s3 = state(ruvel_do_step(sim, s2, 1, 0));  // the pending goal
    ASSERT_FALSE(ruvel_state_is_error(s3));
    EXPECT_EQ(ruvel_state_goal_eval(s3), 1);
    EXPECT_EQ(ruvel_state_goal_eval(s2), 0);
    EXPECT_EQ(ruvel_simulation_done(sim, s3), 1);
    EXPECT_EQ(ruvel_simulation_reward(sim, s2, s3), 1.0);
    EXPECT_EQ(ruvel_simulator_reset(sim), 0);
    EXPECT_EQ(last_error(), "");
}

// A step that leads nowhere and a step with a bad index both return an error handle. Only the last
// error tells them apart: it stays empty for the first and is set for the second.
TEST_F(SimulatorCalls, StepsWithoutSuccessorAndBadIndexes) {
    ruvel_simulator sim = simulator(read(kOneActionAndConstant));
    ruvel_state s0 = state(ruvel_get_initial_state(sim));
    // Index 1 is the pending goal, which p does not meet yet: no state, no
    // message.
    EXPECT_TRUE(ruvel_state_is_error(ruvel_do_step(sim, s0, 1, 1)));
    EXPECT_EQ(last_error(), "");
    // The one action and the pending goal take indexes 0 and 1, so 2 is the first index out of
    // range. The text is that of the standard library's checked vector access.
    EXPECT_TRUE(ruvel_state_is_error(ruvel_do_step(sim, s0, 2, 1)));
    EXPECT_EQ(last_error(), "vector::_M_range_check: __n (which is 2) >= this->size() (which is 2)");
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_simulation_is_action_applicable(sim, s0, 7), 1);
    EXPECT_EQ(ruvel_simulation_is_action_running(sim, s0, 7), 1);
    EXPECT_EQ(ruvel_simulation_is_action_never_applicable(sim, 7), 0);
    EXPECT_EQ(ruvel_simulator_get_goal_index(sim, "q"), -1);
    EXPECT_EQ(last_error(), "InternalError: Found an unknown fluent: q");
    EXPECT_EQ(ruvel_simulator_get_constant_index(sim, "c"), -1);
    EXPECT_EQ(last_error(), "InternalError: Found an unknown constant: c");
}

// One step uses up a plan size of 1, so the episode is done after it. With -1 there is no such
// bound, and the same step leaves the episode open.
TEST_F(SimulatorCalls, MaximumPlanSizeEndsEpisodesUnlessMinusOne) {
    ruvel_problem p = read(kOneActionAndConstant);
    for (int max : {1, -1}) {
        Switches s;
        s.max_plan_size = max;
        ruvel_simulator sim = simulator(p, s);
        ruvel_state s1 = state(ruvel_do_step(sim, state(ruvel_get_initial_state(sim)), 0, 0));
        EXPECT_EQ(ruvel_simulation_done(sim, s1), max == 1 ? 1 : 0) << max;
    }
}

// The simulator takes its plan size and state parts as arguments only: the
// options of those names, set in the environment, change nothing.
TEST_F(SimulatorCalls, TheOptionsNamedAfterItsArgumentsChangeNothing) {
    ruvel_problem p = read(kOneActionAndConstant);
    // A mix of parts that are on and off, so that an option taking effect in either direction
    // would show up as a different vector size.
    Switches some;
    some.values[1] = 0;  // no actions
    some.values[8] = 0;  // no heuristic
    // Built before the options are set, to give the size that the second simulator must match.
    ruvel_simulator before = simulator(p, some);
    const int size = ruvel_get_state_size(before);
    ASSERT_EQ(ruvel_env_set_integer_option(env, "rlftp-max-plan-size", 1), 0);
    for (const char* name : {"rlftp-disable-use-fluents-as-input", "rlftp-disable-use-constants-as-input",
                             "rlftp-disable-use-goals-as-input", "rlftp-disable-use-tn-as-input",
                             "rlftp-use-heuristic-as-input", "rlftp-disable-use-actions-as-input"}) {
        ASSERT_EQ(ruvel_env_set_boolean_option(env, name, 1), 0) << name;
    }
    ruvel_simulator after = simulator(p, some);
    EXPECT_EQ(ruvel_get_state_size(after), size);
    EXPECT_EQ(ruvel_get_action_number(after), 0);
    // If the option's plan size of 1 were used, this single step would end the episode.
    ruvel_state s1 = state(ruvel_do_step(after, state(ruvel_get_initial_state(after)), 0, 0));
    EXPECT_EQ(ruvel_simulation_done(after, s1), 0) << "the plan size is the argument's, 100";
}

// Here p is false at the start while the problem demands that it hold. The handle's pointer is not
// null, but it still counts as an error, and evaluating its goal gives -1 with a message.
TEST_F(SimulatorCalls, AProblemWithoutInitialStateGivesAStateHandleHoldingNothing) {
    ruvel_simulator sim = simulator(read("fluent boolean p := false;\n[start] p;\n"));
    ruvel_state s0 = state(ruvel_get_initial_state(sim));
    EXPECT_NE(s0.repr, nullptr);
    EXPECT_EQ(ruvel_state_is_error(s0), 1);
    EXPECT_EQ(ruvel_state_goal_eval(s0), -1);
    EXPECT_EQ(last_error(), kDeref);
}

// With every part switched off the state vectors are empty and print as [], which keeps the
// expected text short.
TEST_F(SimulatorCalls, TrainingMemoryComesAsText) {
    Switches s;
    for (int& v : s.values) v = 0;
    ruvel_simulator sim = simulator(read(kOneActionAndConstant), s);
    EXPECT_EQ(take_text(ruvel_simulator_get_memory_from_a_ftp_run(sim, 0, 1)), "[];1:None;0:None;\n[];0:None;\n|"
                                                                              "[];0:None;\n[];0:None;\n");
}

// The integer n has no bounds, so there is no range to scale it by, unlike k in [0, 4] above. The
// refusal arrives as an error handle plus a message that names the fluent.
TEST_F(SimulatorCalls, RefusedProblemsAndUnscalableFluentsGiveNoSimulator) {
    ruvel_problem p = read("fluent integer n := 0;\naction up() { duration := 1; [start] n := n + 1; };\n");
    EXPECT_TRUE(ruvel_simulator_is_error(simulator(p)));
    EXPECT_NE(last_error().find("InvalidParameterError: The state vector cannot scale the fluent n"),
              std::string::npos)
        << last_error();
}

// Passed to read_value through the callback's data pointer. The test fills the first two fields by
// position, so they must stay first and in this order.
struct ValueRead {
    ruvel_expr fluent;
    ruvel_env env;
    int trues = 0;
    int falses = 0;
    int failures = 0;
};

// Counts what it reads and gives every state the same heuristic value, 0. Failures are counted
// rather than asserted here, and the test checks the totals after planning.
double read_value(ruvel_classical_state state, ruvel_interpretation index, void* data) {
    auto* read = static_cast<ValueRead*>(data);
    ruvel_expr value = ruvel_state_get_value(state, index, read->fluent);
    if (ruvel_expr_is_error(value)) {
        ++read->failures;
    } else if (ruvel_expr_get_boolean_constant(read->env, value) == 1) {
        ++read->trues;
    } else {
        ++read->falses;
    }
    return 0;
}

// The plan starts with p false and makes it true, so a heuristic called along the way must see
// both values. The calls with null handles afterwards must return an error handle and set a
// message.
TEST_F(SimulatorCalls, CallbacksReadStateValuesThroughTheFluentIndex) {
    ruvel_problem p = read(kOneActionAndConstant);
    ruvel_fluent_iter it = keep(ruvel_problem_get_fluents(p));
    ruvel_fluent f = keep(ruvel_fluent_iter_next(it));
    ValueRead read{ruvel_expr_make_fluent_reference(env, f, nullptr, 0), env};
    ruvel_ttplan plan = ruvel_do_ftp_planning_with_custom_heuristic(p, read_value, &read);
    EXPECT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
    ruvel_ttplan_destroy(plan);
    EXPECT_GT(read.falses, 0);
    EXPECT_GT(read.trues, 0);
    EXPECT_EQ(read.failures, 0);

    EXPECT_TRUE(ruvel_expr_is_error(ruvel_state_get_value(ruvel_classical_state{nullptr},
                                                          ruvel_interpretation{nullptr}, read.fluent)));
    EXPECT_EQ(last_error(), kDeref);
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_state_get_value(ruvel_classical_state{nullptr},
                                                          ruvel_interpretation{nullptr}, ruvel_expr{nullptr})));
    EXPECT_EQ(last_error(), kDeref);
}

const std::string kNotOnLoan = "InvalidParameterError: A view lent to a callback was used after the callback returned";

// The views of the first call, kept past it as a careless host would.
struct KeptViews {
    ruvel_classical_state state{nullptr};
    ruvel_interpretation index{nullptr};
    ruvel_vector_expr arguments{nullptr};
    ruvel_vector_expr results{nullptr};
    ruvel_expr value{nullptr};
};

double keep_heuristic_views(ruvel_classical_state state, ruvel_interpretation index, void* data) {
    auto* kept = static_cast<KeptViews*>(data);
    // Keeps only the first call's views, since later calls find the pointer already set.
    if (kept->state.repr == nullptr) {
        kept->state = state;
        kept->index = index;
    }
    return 0;
}

void keep_effect_views(ruvel_classical_state state, ruvel_interpretation index, ruvel_vector_expr arguments,
                       ruvel_vector_expr results, void* data) {
    auto* kept = static_cast<KeptViews*>(data);
    keep_heuristic_views(state, index, data);
    if (kept->arguments.repr == nullptr) {
        kept->arguments = arguments;
        kept->results = results;
    }
    // Outside the condition above because every call has to supply the fluent's new value, not
    // just the first one.
    ruvel_vector_add_expr(results, kept->value);
}

// Three planner runs fill three KeptViews, one for each kind of callback, and the views are used
// only after all the runs have ended. Each use must fail with the message about lent views.
TEST_F(SimulatorCalls, ViewsKeptPastTheirCallbackAnswerWithAnError) {
    ruvel_problem p = read(kOneActionAndConstant);
    ruvel_fluent_iter it = keep(ruvel_problem_get_fluents(p));
    ruvel_fluent f = keep(ruvel_fluent_iter_next(it));
    ruvel_expr fluent = ruvel_expr_make_fluent_reference(env, f, nullptr, 0);

    // An action whose simulated effect sets p at its end.
    KeptViews from_effect;
    from_effect.value = ruvel_expr_make_true(env);
    ruvel_problem with_effect = problem_with_effect(f, keep_effect_views, &from_effect);
    ASSERT_FALSE(ruvel_problem_is_error(with_effect)) << last_error();

    KeptViews from_ftp;
    KeptViews from_zavudod;
    ruvel_ttplan_destroy(ruvel_do_ftp_planning_with_custom_heuristic(p, keep_heuristic_views, &from_ftp));
    ruvel_potplan_destroy(ruvel_do_zavudod_planning_with_custom_heuristic(p, keep_heuristic_views, &from_zavudod));
    ruvel_ttplan plan = ruvel_do_ftp_planning(with_effect);
    EXPECT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
    ruvel_ttplan_destroy(plan);
    // Shows that the effect callback really ran.
    ASSERT_NE(from_effect.arguments.repr, nullptr);

    struct Case {
        const char* use;
        std::function<bool()> fails;
    };
    // The lambdas capture by reference and run in the loop below, so the kept views and `fluent`
    // must outlive it.
    const Case cases[] = {
        {"ftp heuristic views",
         [&] { return ruvel_expr_is_error(ruvel_state_get_value(from_ftp.state, from_ftp.index, fluent)); }},
        {"simple planner heuristic views",
         [&] { return ruvel_expr_is_error(ruvel_state_get_value(from_zavudod.state, from_zavudod.index, fluent)); }},
        {"effect state views",
         [&] { return ruvel_expr_is_error(ruvel_state_get_value(from_effect.state, from_effect.index, fluent)); }},
        {"effect arguments", [&] { return ruvel_expr_is_error(ruvel_vector_get_expr(from_effect.arguments, 0)); }},
        {"effect results", [&] { return ruvel_vector_add_expr(from_effect.results, fluent) == -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.use);
        ruvel_reset_error_message();
        EXPECT_TRUE(c.fails());
        // Comparing the message also proves that the views were captured: a null view would fail
        // too, but with kDeref, as the previous test shows. The reset above keeps one case's
        // message from passing for the next one's.
        EXPECT_EQ(last_error(), kNotOnLoan);
    }
}

}  // namespace
}  // namespace capi_test
