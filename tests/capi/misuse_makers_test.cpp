// Misuse of the makers and writers that used to be accepted silently: each
// case is now refused where it is given, with an error naming what is wrong.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// The search is allowed to match at position 0 only, so the rest of the text is not scanned, and
// an empty prefix matches every text. Both helpers are plain two-argument predicates so that
// EXPECT_PRED2 can take them and print both strings when a check fails.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Shorthands shared by the tests below, all building in the fixture's `env`. None of them checks
// for an error: a refused expression or problem comes back as a handle, and the test asks that
// handle whether it is an error, because refusal is often the expected result.
class MisuseTest : public CapiTest {
protected:
    // The point interval prints as [start], and its twin below as [end]. The expected error texts
    // rely on this, as in "[start] (k := 2)".
    ruvel_expr at_start() { return ruvel_expr_make_point_interval(env, ruvel_expr_make_start_anchor(env)); }
    ruvel_expr at_end() { return ruvel_expr_make_point_interval(env, ruvel_expr_make_end_anchor(env)); }
    ruvel_expr timed(ruvel_expr interval, ruvel_expr e) { return ruvel_expr_make_temporal_expression(env, interval, e); }
    ruvel_expr assign(ruvel_expr target, ruvel_expr value) { return ruvel_expr_make_assign(env, target, value); }
    // The statement has no interval around it. An action accepts it in this form, while a problem
    // refuses it, and the statement tests below rely on both.
    ruvel_expr duration_is(long d) { return assign(ruvel_expr_make_duration_anchor(env), integer(d)); }
    // A reference to an integer constant of value 1.
    ruvel_expr constant_k() {
        // The constant gets its value 1 from the default of this function value. The tests then
        // assign 2 to it, so the refused text reads "(k := 2)" and can't be confused with the
        // value it was made with.
        ruvel_function_value value = keep(ruvel_function_value_new_default_value(integer(1)));
        ruvel_constant k = keep(ruvel_constant_new(env, "k", keep(ruvel_integer_type(env)), nullptr, 0, nullptr, 0, value));
        return ruvel_expr_make_constant_reference(env, k, nullptr, 0);
    }

    // Every member has a default, so a case names just the parts it needs and the others are
    // passed on as empty arrays. C++20 wants designated initializers in declaration order, so
    // reordering the members breaks the cases that use them.
    struct Parts {
        std::vector<ruvel_action> actions = {};
        std::vector<ruvel_fluent> fluents = {};
        std::vector<ruvel_type> user_types = {};
        std::vector<ruvel_instance> instances = {};
        std::vector<ruvel_expr> statements = {};
    };
    // Taking the parts by value gives non-const vectors, whose data() fits the C signature, and
    // lets const cases be passed in. Note the argument order: instances go before user types, the
    // reverse of their order in Parts. The result is not checked here, since many callers expect
    // an error.
    ruvel_problem problem(Parts p) {
        return keep(ruvel_problem_new(env, p.actions.data(), static_cast<int>(p.actions.size()), p.fluents.data(),
                                      static_cast<int>(p.fluents.size()), nullptr, 0, p.instances.data(),
                                      static_cast<int>(p.instances.size()), p.user_types.data(),
                                      static_cast<int>(p.user_types.size()), p.statements.data(),
                                      static_cast<int>(p.statements.size())));
    }
    // A file that can't be opened gives an empty string rather than a failure, so a test that
    // needs a file to be absent has to ask std::filesystem::exists instead.
    std::string read_file(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Appends no value for any fluent. It serves the tests that only make an effect, or a problem
// holding one, and never start a planner.
void no_values(ruvel_classical_state, ruvel_interpretation, ruvel_vector_expr, ruvel_vector_expr, void*) {}

// ---------------------------------------------------------------------------
// Simulated effects: the timing and the fluents when the effect is made.

TEST_F(MisuseTest, SimulatedEffectNeedsAPointTimingAndFluentReferences) {
    // The bounded integer fluent is a proper target, so in the table each refused case has one
    // thing wrong: either the timing or the fluent.
    ruvel_fluent level = fluent("level", keep(ruvel_integer_type_lub(env, 0, 10)));
    ruvel_expr good_fluent = ref(level);
    struct Case {
        const char* label;
        ruvel_expr timing;
        ruvel_expr fluent;
        std::string error;  // "" when the effect is made
    };
    const Case cases[] = {
        {"end point", at_end(), good_fluent, ""},
        {"start point", at_start(), good_fluent, ""},
        {"a number as timing", integer(5), good_fluent,
         "InvalidParameterError: The timing of a simulated effect is not a point interval: 5"},
        {"an interval as timing",
         ruvel_expr_make_closed_interval(env, ruvel_expr_make_start_anchor(env), ruvel_expr_make_end_anchor(env)),
         good_fluent, "InvalidParameterError: The timing of a simulated effect is not a point interval: [all]"},
        {"a constant as fluent", at_end(), integer(3),
         "InvalidParameterError: The fluent 0 of a simulated effect is not a fluent reference: 3"},
        {"true as fluent", at_end(), ruvel_expr_make_true(env),
         "InvalidParameterError: The fluent 0 of a simulated effect is not a fluent reference: true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The message outlives the call that set it. Without the reset, a case that expects an
        // empty message would see the one left by an earlier case.
        ruvel_reset_error_message();
        // The maker takes an array and a count. The number in "The fluent 0 of a simulated effect"
        // is the position in this array, which is 0 here because there is one entry.
        ruvel_expr fluents[] = {c.fluent};
        // A refused effect is still returned as a handle, so it goes through keep like a good one
        // and is then asked whether it is an error.
        ruvel_simulated_effect e = keep(ruvel_simulated_effect_new(c.timing, fluents, 1, no_values, nullptr));
        EXPECT_EQ(ruvel_simulated_effect_is_error(e), c.error.empty() ? 0 : 1);
        EXPECT_EQ(last_error(), c.error);
    }
}

TEST_F(MisuseTest, SimulatedEffectFluentsComeFromOneEnvironment) {
    // The second environment and what is made in it are not handed to keep, so the test destroys
    // them by hand at its end.
    ruvel_env other = ruvel_env_new();
    ruvel_type other_boolean = ruvel_boolean_type(other);
    ruvel_fluent foreign = ruvel_fluent_new(other, "g", other_boolean, nullptr, 0, nullptr, 0);
    // Each entry is a proper fluent reference in its own environment, so the mixture is the one
    // thing to refuse. With either entry alone there would be no second environment to differ
    // from.
    ruvel_expr fluents[] = {ref(fluent("f", boolean())), ruvel_expr_make_fluent_reference(other, foreign, nullptr, 0)};
    EXPECT_TRUE(ruvel_simulated_effect_is_error(ruvel_simulated_effect_new(at_end(), fluents, 2, no_values, nullptr)));
    // Just the start of the message is compared, which leaves the wording after "environments"
    // free.
    EXPECT_PRED2(starts_with, last_error(), std::string("InvalidParameterError: The fluents of a simulated effect belong to different "
                                         "environments"));
    // The fluent and its type were made in `other`, so they are destroyed before it.
    ruvel_fluent_destroy(foreign);
    ruvel_type_destroy(other_boolean);
    ruvel_env_destroy(other);
}

// ---------------------------------------------------------------------------
// Simulated effects: the values the callback appends.

struct Returned {
    // Carries the value of one case to the callback through its untyped data pointer. The object
    // has to stay alive for as long as a planner may run the callback.
    ruvel_expr value;
};

// Ignores the state, the interpretation and the arguments, and appends exactly one result, which
// matches the single fluent of the effect built below.
void return_value(ruvel_classical_state, ruvel_interpretation, ruvel_vector_expr, ruvel_vector_expr results,
                  void* data) {
    ruvel_vector_add_expr(results, static_cast<Returned*>(data)->value);
}

// One action whose simulated effect sets `level` (integer [0, 10]) at its end
// to the value the test chooses; the goal is level == 3.
class EffectValuesTest : public MisuseTest {
protected:
    // The level starts at 0 and the goal asks for 3, and the simulated effect of `tick` is the
    // only thing that changes it. A planner therefore has to run the callback to reach the goal:
    // returning 3 solves the problem, and every other value in the table is outside what the
    // fluent accepts.
    ruvel_problem with_effect(Returned* returned) {
        ruvel_fluent level = fluent("level", keep(ruvel_integer_type_lub(env, 0, 10)));
        ruvel_expr fluents[] = {ref(level)};
        ruvel_simulated_effect effect =
            keep(ruvel_simulated_effect_new(at_end(), fluents, 1, return_value, returned));
        // This holds for the bad values too. Making the effect takes only the callback and its
        // data, so a value such as 99 comes to light when a planner runs the callback.
        EXPECT_FALSE(ruvel_simulated_effect_is_error(effect)) << last_error();
        // The duration is the action's only ordinary statement. The simulated effect is passed in
        // an array of its own, so both counts are 1.
        ruvel_expr duration = duration_is(1);
        ruvel_action tick = keep(ruvel_action_new(env, "tick", nullptr, 0, nullptr, 0, &duration, 1, &effect, 1));
        EXPECT_FALSE(ruvel_action_is_error(tick)) << last_error();
        return problem({.actions = {tick},
                        .fluents = {level},
                        .statements = {timed(at_start(), assign(ref(level), integer(0))),
                                       timed(at_end(), ruvel_expr_make_equals(env, ref(level), integer(3)))}});
    }
};

TEST_F(EffectValuesTest, ValuesOutsideTheFluentsTypeFailThePlanningCall) {
    // Needed for the case where the number 3 is right in value but was made in another
    // environment. It has to live until the loop has finished with that expression.
    ruvel_env other = ruvel_env_new();
    struct Case {
        const char* label;
        ruvel_expr value;
        std::string shown;  // "" when the value is accepted
    };
    // The foreign 3 prints just like the accepted 3, so the message can tell them apart only by
    // its ending "in this environment". The values 99 and -1 fall on either side of [0, 10], and
    // 1/3 lies inside the bounds but is not an integer.
    const Case cases[] = {
        {"in range", integer(3), ""},
        {"a fraction", ruvel_expr_make_rational_constant(env, 1, 3), "1/3"},
        {"above the range", integer(99), "99"},
        {"below the range", integer(-1), "-1"},
        {"a boolean", ruvel_expr_make_true(env), "true"},
        {"a number of another environment", ruvel_expr_make_integer_constant(other, 3), "3"},
        {"a fluent rather than a value", ref(fluent("other_level", keep(ruvel_integer_type_lub(env, 0, 10)))),
         "other_level"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ruvel_reset_error_message();
        // Declared in the loop body ahead of the problem, so it is still alive during both
        // planning calls that reach it through the callback's data pointer.
        Returned returned{c.value};
        ruvel_problem p = with_effect(&returned);
        ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
        // Both planners run on the same problem before anything is checked. The message is read
        // once after them, so for an accepted value it must be empty after both calls, and for a
        // refused one it is the text present when the second has returned.
        ruvel_ttplan ftp_plan = ruvel_do_ftp_planning(p);
        ruvel_potplan zavudod_plan = ruvel_do_zavudod_planning(p);
        if (c.shown.empty()) {
            EXPECT_FALSE(ruvel_ttplan_is_error(ftp_plan)) << last_error();
            EXPECT_FALSE(ruvel_potplan_is_error(zavudod_plan)) << last_error();
            EXPECT_EQ(last_error(), "");
        } else {
            EXPECT_TRUE(ruvel_ttplan_is_error(ftp_plan));
            EXPECT_TRUE(ruvel_potplan_is_error(zavudod_plan));
            EXPECT_EQ(last_error(), "InvalidParameterError: The simulated effect at [end] returned " + c.shown +
                                        " for fluent level, which is not a value of its type integer [0, 10] in "
                                        "this environment");
        }
        // Refused plans are handles as well, so both are destroyed whichever branch was taken.
        ruvel_ttplan_destroy(ftp_plan);
        ruvel_potplan_destroy(zavudod_plan);
    }
    ruvel_env_destroy(other);
}

// ---------------------------------------------------------------------------
// Simulator states belong to the simulator that made them.


class StatesTest : public MisuseTest {
protected:
    // The cleanup is registered before the check, so a simulator that came back as an error is
    // destroyed too. Two calls with the same problem give two distinct simulators, which the
    // ownership tests depend on.
    ruvel_simulator simulator(ruvel_problem p) {
        ruvel_simulator sim = ruvel_new_simulator(env, p, 100, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8);
        cleanups.push_back([sim] { ruvel_simulator_destroy(sim); });
        EXPECT_FALSE(ruvel_simulator_is_error(sim)) << last_error();
        return sim;
    }
    // Registers the destruction of a state and hands the same handle back, so a call that returns
    // a state can be wrapped in place.
    ruvel_state state(ruvel_state s) {
        cleanups.push_back([s] { ruvel_state_destroy(s); });
        return s;
    }
    TempDir dir;
};

TEST_F(StatesTest, AStateOfAnotherSimulatorIsRefusedByEveryCall) {
    ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("p.anml", kOneAction).c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // Both simulators are built over one problem with the same settings, so their states have the
    // same shape. The only ground for a refusal is which simulator made the state.
    ruvel_simulator mine = simulator(p);
    ruvel_simulator theirs = simulator(p);
    ruvel_state s0 = state(ruvel_get_initial_state(mine));
    // A state reached by a step, not only an initial one, so the table also shows that a successor
    // state belongs to the simulator that made the step.
    ruvel_state s1 = state(ruvel_do_step(mine, s0, 0, 0));
    ASSERT_FALSE(ruvel_state_is_error(s1)) << last_error();
    ruvel_state foreign = state(ruvel_get_initial_state(theirs));

    const std::string refused = "InvalidParameterError: The state was not made by this simulator";
    struct Case {
        const char* label;
        // Returns true when the call gave its own sign of failure: -1, -1.0, an error state or a
        // null pointer. Wrapping each call this way lets one loop check them all with both
        // simulators.
        std::function<bool(ruvel_simulator, ruvel_state)> fails;
    };
    // The reward takes two states, hence two entries. When `foreign` is passed to `mine`, one
    // entry pairs it with s0 as the new state and the other with s1 as the old state, so each
    // argument is shown to be checked on its own.
    const Case cases[] = {
        {"done", [](ruvel_simulator sim, ruvel_state s) { return ruvel_simulation_done(sim, s) == -1; }},
        {"reward of the new state",
         [&](ruvel_simulator sim, ruvel_state s) { return ruvel_simulation_reward(sim, s0, s) == -1.0; }},
        {"reward of the old state",
         [&](ruvel_simulator sim, ruvel_state s) { return ruvel_simulation_reward(sim, s, s1) == -1.0; }},
        {"heuristic", [](ruvel_simulator sim, ruvel_state s) { return ruvel_get_heuristic_value(sim, s) == -1.0; }},
        {"step",
         [](ruvel_simulator sim, ruvel_state s) {
             ruvel_state next = ruvel_do_step(sim, s, 0, 0);
             // The result is read before the state is destroyed. An error state is a handle too
             // and needs destroying just like a good one.
             const bool failed = ruvel_state_is_error(next) == 1;
             ruvel_state_destroy(next);
             return failed;
         }},
        {"state values",
         [](ruvel_simulator sim, ruvel_state s) {
             float* values = ruvel_get_state_values(sim, s, 0);
             ruvel_state_values_destroy(values);
             return values == nullptr;
         }},
        {"applicable",
         [](ruvel_simulator sim, ruvel_state s) { return ruvel_simulation_is_action_applicable(sim, s, 0) == -1; }},
        {"running",
         [](ruvel_simulator sim, ruvel_state s) { return ruvel_simulation_is_action_running(sim, s, 0) == -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The simulator that made the state answers.
        ruvel_reset_error_message();
        // Shows that the call works with this very state, so the failures that follow come from
        // the choice of simulator and not from the state or the action number.
        EXPECT_FALSE(c.fails(mine, s1));
        EXPECT_EQ(last_error(), "");
        // Another simulator, over the same problem, refuses it.
        EXPECT_TRUE(c.fails(theirs, s1));
        EXPECT_EQ(last_error(), refused);
        // Both refusals have the same text. Without a reset between them, the second comparison
        // could pass on the message left by the first.
        ruvel_reset_error_message();
        EXPECT_TRUE(c.fails(mine, foreign));
        EXPECT_EQ(last_error(), refused);
    }
}

TEST_F(StatesTest, AStateOutlivingItsSimulatorIsRefusedByAnother) {
    ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("p.anml", kOneAction).c_str()));
    // Made without the `simulator` helper, because the helper registers a destruction for the end
    // of the test and this simulator is destroyed in the middle of it.
    ruvel_simulator first = ruvel_new_simulator(env, p, 100, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8);
    // The state is registered for cleanup, so it stays alive after its simulator is gone and is
    // destroyed on its own later.
    ruvel_state orphan = state(ruvel_get_initial_state(first));
    ruvel_simulator_destroy(first);
    // Simulators made now may reuse the freed memory; none of them made the state.
    for (int i = 0; i < 4; ++i) {
        // The helper keeps each of the four simulators until cleanup, so they sit at different
        // addresses and one of them may land on the freed one. A check that compared addresses
        // alone could then take it for the maker of the state.
        ruvel_simulator later = simulator(p);
        ruvel_reset_error_message();
        EXPECT_EQ(ruvel_simulation_done(later, orphan), -1);
        EXPECT_EQ(last_error(), "InvalidParameterError: The state was not made by this simulator");
    }
}

// ---------------------------------------------------------------------------
// Writing PDDL to one path for both files.

TEST_F(MisuseTest, PddlDomainAndProblemNeedTwoFiles) {
    TempDir dir;
    ruvel_fluent on = fluent("on", boolean());
    ruvel_problem p = problem({.fluents = {on}, .statements = {timed(at_start(), assign(ref(on), ruvel_expr_make_true(env))),
                                                               timed(at_end(), ref(on))}});
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // The file already exists and has known content. Reading "kept" back after the loop proves
    // that the refusal comes before the file is opened for writing, which would have emptied it.
    const std::string kept = dir.write("both.pddl", "kept");
    // The two names share no text that cleaning up a path could bring together. Only asking the
    // file system whether they are the same file reveals it.
    std::filesystem::create_hard_link(kept, dir.file("hard.pddl"));
    // The folder has to exist for paths that go through "sub/.." to be resolved on disk.
    std::filesystem::create_directory(dir.file("sub"));
    struct Case {
        const char* label;
        std::string domain, problem;
    };
    // Relative paths are read from the temporary folder.
    const Case cases[] = {
        {"the same text", kept, kept},
        {"the same file through a dot", kept, dir.file("sub/../both.pddl")},
        {"a hard link", kept, dir.file("hard.pddl")},
        {"a new file named twice", dir.file("new.pddl"), dir.file("./new.pddl")},
        {"a new relative file named twice", "new.pddl", "./new.pddl"},
        {"a new file, relative and absolute", "sub/../new.pddl", dir.file("new.pddl")},
    };
    // The current folder belongs to the whole process, so it is put back after the loop. The
    // checks inside the loop are EXPECT, which do not leave the test on failure, so the line that
    // restores it is still reached. An ASSERT there could skip it.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.file(""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ruvel_reset_error_message();
        EXPECT_EQ(ruvel_dump_pddl(p, c.domain.c_str(), c.problem.c_str()), -1);
        // The message quotes the domain path exactly as it was given. For the last case that is
        // 'sub/../new.pddl', neither shortened nor made absolute.
        EXPECT_EQ(last_error(),
                  "InvalidParameterError: The PDDL domain and problem cannot be written to one file: '" + c.domain + "'");
    }
    std::filesystem::current_path(before);
    // The existing file keeps its content, and none of the cases with a new name has created that
    // file.
    EXPECT_EQ(read_file(kept), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.pddl")));

    // Two paths: both files are written.
    ruvel_reset_error_message();
    // The same problem is written once the paths differ, so the refusals above were about the
    // paths and not about the problem.
    ASSERT_EQ(ruvel_dump_pddl(p, dir.file("d.pddl").c_str(), dir.file("p.pddl").c_str()), 0) << last_error();
    EXPECT_PRED2(starts_with, read_file(dir.file("d.pddl")), std::string("(define (domain pddldomain)"));
    EXPECT_PRED2(starts_with, read_file(dir.file("p.pddl")), std::string("(define (problem pddlproblem)"));
}

// ---------------------------------------------------------------------------
// Empty numeric ranges and empty step times.

TEST_F(MisuseTest, RangesWithTheLowerBoundAboveTheUpperAreRefused) {
    // The bounds are given as lower, then upper, so 5 and 2 leave no value between them. The
    // refused type is still a handle and is passed to keep.
    EXPECT_TRUE(ruvel_type_is_error(keep(ruvel_integer_type_lub(env, 5, 2))));
    EXPECT_EQ(last_error(),
              "InvalidParameterError: The integer type [5, 2] is empty: its lower bound is above its upper bound");
    // The upper bound is passed as a float and shown as a fraction. 2.5 has an exact binary form,
    // so it prints as 5/2 with no rounding error, and -0.5 below is exact as well.
    EXPECT_TRUE(ruvel_type_is_error(keep(ruvel_rational_type_lub(env, 5, 2.5f))));
    EXPECT_EQ(last_error(),
              "InvalidParameterError: The rational type [5, 5/2] is empty: its lower bound is above its upper bound");
    // One value is a range, of either kind.
    EXPECT_FALSE(ruvel_type_is_error(keep(ruvel_integer_type_lub(env, 2, 2))));
    EXPECT_FALSE(ruvel_type_is_error(keep(ruvel_rational_type_lub(env, -0.5f, -0.5f))));

    // The ANML reader makes its types through the same factory.
    TempDir dir;
    // Both declarations have their bounds reversed, but the check looks only for the integer one,
    // which comes first. It searches within the message, so the reader may put other text around
    // it.
    const std::string path = dir.write("empty.anml", "fluent integer[5, 2] x;\nfluent float[1.5, 0.5] y;\n");
    EXPECT_TRUE(ruvel_problem_is_error(keep(ruvel_parse_anml(env, path.c_str()))));
    EXPECT_PRED2(contains, last_error(), std::string("The integer type [5, 2] is empty"));
}

TEST_F(MisuseTest, AStepTimeOrDurationMustHoldANumber) {
    // A valid action, so in each refused case the text of the start or of the duration is the only
    // thing at fault.
    ruvel_action a = action("a", {duration_is(1)});
    ruvel_expr yes = ruvel_expr_make_true(env);
    struct Case {
        const char* label;
        // Times are passed as text, which lets a plan hold an exact fraction such as 1/3. It also
        // means that text without a number can be passed, which is what these cases try.
        const char* start;
        const char* duration;
        std::string error;
    };
    const Case cases[] = {
        {"both given", "0", "1", ""},
        {"empty start", "", "1", "InvalidParameterError: The step's start time is empty"},
        {"empty duration", "0", "", "InvalidParameterError: The step's duration is empty"},
        {"a sign alone", "-", "1", "InvalidParameterError: The step's start time \"-\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
        {"a fraction without digits", "0", "/", "InvalidParameterError: The step's duration \"/\" is not a number of a plan: digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ruvel_reset_error_message();
        // The step is made on its own here, outside any plan. The exact message is compared for
        // this maker, while the one below is checked by its result and by the size of the plan.
        ruvel_ttplan_step step = ruvel_ttplan_step_new(c.start, a, nullptr, 0, c.duration, yes);
        EXPECT_EQ(ruvel_ttplan_step_is_error(step), c.error.empty() ? 0 : 1);
        EXPECT_EQ(last_error(), c.error);
        ruvel_ttplan_step_destroy(step);

        // A fresh plan for each case, so its size shows directly whether the step went in: 1 when
        // it was accepted and 0 when it was refused. A refused step must not leave an entry
        // behind.
        ruvel_potplan plan = ruvel_potplan_new(env);
        ruvel_potplan_step added = ruvel_potplan_add_step(plan, c.start, a, nullptr, 0, c.duration, yes);
        EXPECT_EQ(ruvel_potplan_step_is_error(added), c.error.empty() ? 0 : 1);
        EXPECT_EQ(ruvel_potplan_get_size(plan), c.error.empty() ? 1 : 0);
        ruvel_potplan_step_destroy(added);
        ruvel_potplan_destroy(plan);
    }
}

// ---------------------------------------------------------------------------
// Names.

TEST_F(MisuseTest, MakersRefuseAnEmptyName) {
    // Together with `robot` and `no_value` this gives each maker proper arguments, so the empty
    // text is the only reason for a refusal.
    ruvel_type b = boolean();
    ruvel_type robot = user_type("Robot");
    ruvel_function_value no_value = keep(ruvel_function_value_new());
    // A path with one entry, and that entry is empty. It is used with the proper names "f" and
    // "a", so the error has to speak of the path and not of the name.
    const char* empty_path[] = {""};
    struct Case {
        const char* label;
        // The maker runs when the loop calls this, after the message has been reset. Had the
        // objects been made while the table was filled, each error would have replaced the one
        // before it and the texts could not be compared case by case.
        std::function<bool()> made;
        std::string error;
    };
    const Case cases[] = {
        {"user type", [&] { return !ruvel_type_is_error(keep(ruvel_user_type_new(env, ""))); },
         "InvalidParameterError: The name of a user type must not be empty"},
        {"fluent",
         [&] { return !ruvel_fluent_is_error(keep(ruvel_fluent_new(env, "", b, nullptr, 0, nullptr, 0))); },
         "InvalidParameterError: The name of a fluent must not be empty"},
        {"fluent path",
         [&] { return !ruvel_fluent_is_error(keep(ruvel_fluent_new(env, "f", b, empty_path, 1, nullptr, 0))); },
         "InvalidParameterError: The path of a fluent must not hold an empty name"},
        {"constant",
         [&] {
             return !ruvel_constant_is_error(
                 keep(ruvel_constant_new(env, "", b, nullptr, 0, nullptr, 0, no_value)));
         },
         "InvalidParameterError: The name of a constant must not be empty"},
        {"constant field",
         [&] {
             // A constant field is refused with the same wording as a constant, so the two cases
             // expect one text.
             return !ruvel_constant_is_error(
                 keep(ruvel_constant_field_new(env, "", b, nullptr, 0, nullptr, 0, nullptr, nullptr, 0)));
         },
         "InvalidParameterError: The name of a constant must not be empty"},
        {"parameter", [&] { return !ruvel_param_is_error(keep(ruvel_parameter_new("", b))); },
         "InvalidParameterError: The name of a parameter must not be empty"},
        {"instance", [&] { return !ruvel_instance_is_error(keep(ruvel_instance_new(env, "", robot))); },
         "InvalidParameterError: The name of a instance must not be empty"},
        {"action",
         [&] {
             return !ruvel_action_is_error(
                 keep(ruvel_action_new(env, "", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)));
         },
         "InvalidParameterError: The name of a action must not be empty"},
        {"action path",
         [&] {
             return !ruvel_action_is_error(
                 keep(ruvel_action_new(env, "a", empty_path, 1, nullptr, 0, nullptr, 0, nullptr, 0)));
         },
         "InvalidParameterError: The path of a action must not hold an empty name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ruvel_reset_error_message();
        EXPECT_FALSE(c.made());
        EXPECT_EQ(last_error(), c.error);
    }
}

// A name each writer's reader cannot read back is refused by the writer,
// which names it, and nothing is written; a good name is written.
TEST_F(MisuseTest, WritersRefuseNamesTheirReadersCannotRead) {
    TempDir dir;
    struct Case {
        const char* label;
        // The name as the object carries it. `shown` is how the message prints it: a newline
        // becomes \x0A and the byte FF becomes \xFF, written out as visible characters.
        std::string name;
        const char* what;  // which kind of object carries the name
        std::string shown;
        // The two languages reserve different words, so each writer has its own expectation.
        // "instance" is refused for ANML but written to PDDL, and "either" is the other way round
        // for a fluent.
        bool anml_ok, pddl_ok;
    };
    const Case cases[] = {
        {"plain", "robot_1", "fluent", "", true, true},
        {"leading underscore", "_x", "fluent", "", true, true},
        {"space", "a b", "fluent", "a b", false, false},
        {"newline", "a\nb", "fluent", "a\\x0Ab", false, false},
        {"call form", "f(x)", "fluent", "f(x)", false, false},
        {"leading digit", "1x", "fluent", "1x", false, false},
        {"dash", "a-b", "fluent", "a-b", false, false},
        {"non-UTF-8 byte", "caf\xff", "fluent", "caf\\xFF", false, false},
        {"ANML word", "instance", "fluent", "instance", false, true},
        {"word of both", "duration", "fluent", "duration", false, false},
        {"ANML word as action", "goal", "action", "goal", false, true},
        {"PDDL word", "either", "fluent", "either", true, false},
        {"PDDL word as instance", "at", "instance", "at", true, false},
        {"word of both as user type", "not", "user type", "not", false, false},
        {"parameter named duration", "duration", "parameter", "duration", false, false},
        {"parameter named like a PDDL word", "either", "parameter", "either", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string what = c.what;
        // From here on, one object takes the name under test and the others get plain ones. For
        // the case "goal" the action is called goal, while the fluent stays "on" and the type
        // "Thing", so a refusal can only be about the action.
        ruvel_type object = user_type(what == "user type" ? c.name.c_str() : "Thing");
        ruvel_instance thing = instance(what == "instance" ? c.name.c_str() : "thing", object);
        ruvel_fluent on = fluent(what == "fluent" ? c.name.c_str() : "on", boolean());
        ruvel_param p = param(what == "parameter" ? c.name.c_str() : "t", object);
        ruvel_expr effect = timed(at_end(), assign(ref(on), ruvel_expr_make_true(env)));
        // The temporary vector lives until the end of the full statement, so the pointer from
        // data() is still valid while the action is being made.
        ruvel_action act = keep(ruvel_action_new(env, what == "action" ? c.name.c_str() : "go", nullptr, 0, &p, 1,
                                                 std::vector<ruvel_expr>{duration_is(1), effect}.data(), 2, nullptr, 0));
        // Making the objects succeeds for every name in the table, odd ones included. Each is a
        // proper name for the library, and only a writer turns it down.
        ASSERT_FALSE(ruvel_action_is_error(act)) << last_error();
        ruvel_problem pb = problem({.actions = {act},
                                    .fluents = {on},
                                    .user_types = {object},
                                    .instances = {thing},
                                    .statements = {timed(at_start(), assign(ref(on), ruvel_expr_make_false(env))),
                                                   timed(at_end(), ref(on))}});
        ASSERT_FALSE(ruvel_problem_is_error(pb)) << last_error();

        const std::string anml = dir.file("p.anml");
        // An earlier case may have written this file. Removing it first means that the check for
        // its absence below speaks of this case alone.
        std::filesystem::remove(anml);
        ruvel_reset_error_message();
        if (c.anml_ok) {
            ASSERT_EQ(ruvel_dump_anml(pb, anml.c_str()), 0) << last_error();
            // Writing without an error is not enough: the text has to be accepted by the matching
            // reader too. On failure the written file is printed next to the error.
            ruvel_problem back = keep(ruvel_parse_anml(env, anml.c_str()));
            EXPECT_FALSE(ruvel_problem_is_error(back)) << last_error() << "\n" << read_file(anml);
        } else {
            EXPECT_EQ(ruvel_dump_anml(pb, anml.c_str()), -1);
            EXPECT_EQ(last_error(), "InvalidParameterError: The " + what + " name '" + c.shown +
                                        "' cannot be written in ANML: a name is a letter or '_' followed by "
                                        "letters, digits and '_', and not a word of the language");
            EXPECT_FALSE(std::filesystem::exists(anml));
        }

        // PDDL needs two files, so both are cleared beforehand, and after a refusal neither of
        // them may exist. The domain must not be left behind without its problem.
        const std::string domain = dir.file("d.pddl");
        const std::string problem_file = dir.file("p.pddl");
        std::filesystem::remove(domain);
        std::filesystem::remove(problem_file);
        ruvel_reset_error_message();
        if (c.pddl_ok) {
            ASSERT_EQ(ruvel_dump_pddl(pb, domain.c_str(), problem_file.c_str()), 0) << last_error();
            ruvel_problem back = keep(ruvel_parse_pddl(env, domain.c_str(), problem_file.c_str()));
            EXPECT_FALSE(ruvel_problem_is_error(back)) << last_error() << "\n" << read_file(domain);
        } else {
            EXPECT_EQ(ruvel_dump_pddl(pb, domain.c_str(), problem_file.c_str()), -1);
            EXPECT_EQ(last_error(), "InvalidParameterError: The " + what + " name '" + c.shown +
                                        "' cannot be written in PDDL: a name is a letter or '_' followed by "
                                        "letters, digits and '_', and not a word of the language");
            EXPECT_FALSE(std::filesystem::exists(domain));
            EXPECT_FALSE(std::filesystem::exists(problem_file));
        }
    }
}

// ---------------------------------------------------------------------------
// Statements of actions and problems.

TEST_F(MisuseTest, ActionStatementsMustBeBooleanOrVoid) {
    ruvel_fluent on = fluent("on", boolean());
    // The bare duration, used for the forms that limit it by a comparison or an interval instead
    // of assigning it.
    ruvel_expr d = ruvel_expr_make_duration_anchor(env);
    struct Case {
        const char* label;
        ruvel_expr statement;
        std::string error;  // "" when the action is made
    };
    // An integer literal has the range of its single value as its type, so 5 is reported as
    // integer [5, 5]. The constant case fails for a different reason: its form is that of an
    // effect, but its target may not be assigned inside an action.
    const Case cases[] = {
        {"timed effect", timed(at_end(), assign(ref(on), ruvel_expr_make_true(env))), ""},
        {"timed condition", timed(at_start(), ref(on)), ""},
        {"duration assigned", duration_is(3), ""},
        {"duration compared", ruvel_expr_make_ge(env, d, integer(2)), ""},
        {"duration in an interval",
         ruvel_expr_make_in_assign(env, d, ruvel_expr_make_closed_interval(env, integer(1), integer(4))), ""},
        {"a number", integer(5), "TypeCheckingError: The action statement '5' should be boolean or void, but it is integer [5, 5]"},
        {"constant assigned", timed(at_end(), assign(constant_k(), integer(2))),
         "TypeCheckingError: It is allowed to assign a value to a constant only in the top level scope: [end] (k := 2)"},
        // Read as a condition at the start and an effect at the start.
        {"untimed condition", ref(on), ""},
        {"untimed effect", assign(ref(on), ruvel_expr_make_true(env)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ruvel_reset_error_message();
        // The maker wants a pointer to non-const handles while the table is const, hence the cast.
        // The single statement is passed as an array of length one, and it must not be written
        // through, because the object it points to really is const.
        ruvel_action a = keep(ruvel_action_new(env, "a", nullptr, 0, nullptr, 0, const_cast<ruvel_expr*>(&c.statement),
                                               1, nullptr, 0));
        EXPECT_EQ(ruvel_action_is_error(a), c.error.empty() ? 0 : 1);
        EXPECT_EQ(last_error(), c.error);
    }
}

TEST_F(MisuseTest, ProblemStatementsMustBeBooleanOrVoid) {
    ruvel_fluent on = fluent("on", boolean());
    struct Case {
        const char* label;
        ruvel_expr statement;
        std::string error;
    };
    // Some statements that an action accepts are refused here. "duration := 3" makes sense only
    // inside an action, and assigning a constant gives a different message from the one an action
    // gives.
    const Case cases[] = {
        {"timed goal", timed(at_end(), ref(on)), ""},
        {"timed initial value", timed(at_start(), assign(ref(on), ruvel_expr_make_true(env))), ""},
        {"untimed initial value", assign(ref(on), ruvel_expr_make_true(env)), ""},
        {"a number", integer(5),
         "TypeCheckingError: The problem statement '5' should be boolean or void, but it is integer [5, 5]"},
        {"duration assigned", duration_is(3),
         "TypeCheckingError: Only an action's duration can be assigned a value: (duration := 3)"},
        {"constant assigned", timed(at_start(), assign(constant_k(), integer(2))),
         "TypeCheckingError: A constant takes its values when it is made, not from a statement: [start] (k := 2)"},
        // Read as conditions at the plan's start.
        {"untimed condition", ref(on), ""},
        {"untimed negated condition", ruvel_expr_make_not(env, ref(on)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ruvel_reset_error_message();
        ruvel_problem p = problem({.fluents = {on}, .statements = {c.statement}});
        EXPECT_EQ(ruvel_problem_is_error(p), c.error.empty() ? 0 : 1);
        EXPECT_EQ(last_error(), c.error);
    }
}

// An assignment to what holds no value is refused when it is made, with the
// text the readers give; nothing is left for a planner to stumble on.
TEST_F(MisuseTest, AssignmentsToWhatHoldsNoValueAreRefusedWhenMade) {
    // The instances and the parameter share this type, so in those two cases the sides agree in
    // type and the refusal can only be about the kind of target.
    ruvel_type loc = user_type("Loc");
    ruvel_expr l1 = ruvel_expr_make_instance_reference(env, instance("l1", loc));
    ruvel_expr l2 = ruvel_expr_make_instance_reference(env, instance("l2", loc));
    ruvel_expr x = ruvel_expr_make_parameter_reference(env, param("x", loc));
    struct Case {
        const char* label;
        ruvel_expr target;
        ruvel_expr value;
        std::string shown;
    };
    const Case cases[] = {
        {"instance", l1, l2, "(l1 := l2)"},
        {"parameter", x, l1, "(x := l1)"},
        {"number", integer(1), integer(2), "(1 := 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ruvel_reset_error_message();
        // The assignment itself comes back as the error. It is not placed in an action or a
        // problem, which shows that the check does not wait for one.
        EXPECT_TRUE(ruvel_expr_is_error(assign(c.target, c.value)));
        EXPECT_EQ(last_error(), "TypeCheckingError: Only a fluent can be assigned a value: " + c.shown);
    }
}

// The planners and the validator read an untimed condition of a made
// problem in the initial state, before anything the plan does.
TEST_F(MisuseTest, AnUntimedProblemConditionIsReadAtTheStart) {
    ruvel_fluent on = fluent("on", boolean());
    ruvel_fluent done = fluent("done", boolean());
    // The action turns `on` off at its start and `done` on at its end. The goal needs `done`, so
    // every plan includes this action and thereby makes `on` false.
    ruvel_expr statements[] = {duration_is(1), timed(at_start(), assign(ref(on), ruvel_expr_make_false(env))),
                               timed(at_end(), assign(ref(done), ruvel_expr_make_true(env)))};
    ruvel_action work = keep(ruvel_action_new(env, "work", nullptr, 0, nullptr, 0, statements, 3, nullptr, 0));
    struct Case {
        const char* label;
        ruvel_expr condition;
        bool solvable;
    };
    // The two cases tell the possible readings apart. `on` is true at first and false after
    // `work`, so read at the end the first condition would fail and its negation would hold. Read
    // at the start it is the other way round, and that is what is expected.
    const Case cases[] = {
        {"holds initially, broken by the plan", ref(on), true},
        {"false initially", ruvel_expr_make_not(env, ref(on)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ruvel_problem p = problem({.actions = {work},
                                   .fluents = {on, done},
                                   .statements = {assign(ref(on), ruvel_expr_make_true(env)),
                                                  assign(ref(done), ruvel_expr_make_false(env)), c.condition,
                                                  timed(at_end(), ref(done))}});
        ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
        ruvel_ttplan ftp_plan = ruvel_do_ftp_planning(p);
        // A third planner is asked the same question, so all three have to agree on when the
        // condition is read.
        ruvel_ttplan smt_plan = ruvel_do_smt_planning(p, 5);
        ruvel_potplan zavudod_plan = ruvel_do_zavudod_planning(p);
        // Checked for the unsolvable case as well: finding no plan gives an error handle but sets
        // no message, unlike a refused argument.
        EXPECT_EQ(last_error(), "");
        EXPECT_EQ(ruvel_ttplan_is_error(ftp_plan), !c.solvable);
        EXPECT_EQ(ruvel_ttplan_is_error(smt_plan), !c.solvable);
        EXPECT_EQ(ruvel_potplan_is_error(zavudod_plan), !c.solvable);
        if (c.solvable) {
            // Only a plan that was found can be validated. The validator reads the condition on
            // its own, so the result 1 shows that it agrees with the planners about the initial
            // state.
            EXPECT_EQ(ruvel_ttplan_validate(p, ftp_plan), 1) << last_error();
            EXPECT_EQ(ruvel_ttplan_validate(p, smt_plan), 1) << last_error();
        }
        ruvel_ttplan_destroy(ftp_plan);
        ruvel_ttplan_destroy(smt_plan);
        ruvel_potplan_destroy(zavudod_plan);
    }
}

TEST_F(MisuseTest, EveryFluentConstantAndInstanceUsedIsDeclaredInTheProblem) {
    ruvel_fluent on = fluent("on", boolean());
    ruvel_fluent stray = fluent("stray", boolean());
    ruvel_expr duration = duration_is(1);
    ruvel_expr sets_stray = timed(at_end(), assign(ref(stray), ruvel_expr_make_true(env)));
    ruvel_expr stray_statements[] = {duration, sets_stray};
    // The action can refer to `stray` because it belongs to no problem yet. Whether the fluent is
    // declared is decided when a problem takes the action in.
    ruvel_action uses_stray =
        keep(ruvel_action_new(env, "uses_stray", nullptr, 0, nullptr, 0, stray_statements, 2, nullptr, 0));
    ruvel_expr stray_fluents[] = {ref(stray)};
    // Here `stray` appears only in the simulated effect and in no statement, so a check that
    // walked the action's statements alone would miss it.
    ruvel_simulated_effect stray_effect =
        keep(ruvel_simulated_effect_new(at_end(), stray_fluents, 1, no_values, nullptr));
    ruvel_action simulates_stray =
        keep(ruvel_action_new(env, "simulates_stray", nullptr, 0, nullptr, 0, &duration, 1, &stray_effect, 1));
    ruvel_type robot = user_type("Robot");
    ruvel_fluent member = fluent("member", boolean());
    // The fluent now belongs to the user type. A problem that lists `robot` declares `member` with
    // it, which is why one case below has no fluents of its own and is still accepted.
    ASSERT_EQ(ruvel_user_type_add_fluent(robot, member), 0) << last_error();
    ruvel_fluent at = fluent("at", boolean(), {param("r", robot)});
    ruvel_instance r1 = instance("r1", robot);
    // Has the same type as r1 but is not listed in any case. The type being declared does not make
    // its instances declared.
    ruvel_instance r2 = instance("r2", robot);
    struct Case {
        const char* label;
        Parts parts;
        std::string error;
    };
    // The messages quote the place of use with its timing, such as '[end] (on and stray)'. A
    // simulated effect has no statement to quote, so its message shows just the fluent reference.
    const Case cases[] = {
        {"declared", {.fluents = {on}, .statements = {timed(at_end(), ref(on))}}, ""},
        {"declared in a user type",
         {.user_types = {robot}, .statements = {timed(at_end(), ruvel_expr_make_not(env, ref(member)))}}, ""},
        {"goal on an undeclared fluent",
         {.fluents = {on}, .statements = {timed(at_end(), ruvel_expr_make_and(env, ref(on), ref(stray)))}},
         "InvalidParameterError: The fluent 'stray' is not declared in the problem, but '[end] (on and stray)' "
         "refers to it"},
        {"action effect on an undeclared fluent",
         {.actions = {uses_stray}, .fluents = {on}},
         "InvalidParameterError: The fluent 'stray' is not declared in the problem, but '[end] (stray := true)' "
         "refers to it"},
        {"goal on an instance the problem does not hold",
         {.fluents = {at}, .user_types = {robot}, .instances = {r1},
          .statements = {timed(at_end(), ref(at, {ruvel_expr_make_instance_reference(env, r2)}))}},
         "InvalidParameterError: The instance 'r2' is not declared in the problem, but '[end] at(r2)' refers to it"},
        {"goal on a held instance",
         {.fluents = {at}, .user_types = {robot}, .instances = {r1},
          .statements = {timed(at_end(), ref(at, {ruvel_expr_make_instance_reference(env, r1)}))}},
         ""},
        {"simulated effect on an undeclared fluent",
         {.actions = {simulates_stray}, .fluents = {on}},
         "InvalidParameterError: The fluent 'stray' is not declared in the problem, but 'stray' refers to it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ruvel_reset_error_message();
        // The helper takes its own copy of the parts, so the const table stays unchanged.
        ruvel_problem p = problem(c.parts);
        EXPECT_EQ(ruvel_problem_is_error(p), c.error.empty() ? 0 : 1);
        EXPECT_EQ(last_error(), c.error);
    }
}

// The checks walk each shared subexpression once: a statement whose DAG
// doubles at every level is checked without walking its exponential tree.
TEST_F(MisuseTest, StatementChecksWalkSharedSubexpressionsOnce) {
    ruvel_fluent on = fluent("on", boolean());
    ruvel_expr e = ref(on);
    // Each round uses the previous expression twice and adds at most two nodes, an `and` and a
    // `not`. After 200 rounds there are about 400 nodes, but written out as a tree the fluent
    // would appear 2^200 times. A check that visited every occurrence would not finish, so a
    // regression shows up as a hang rather than a failed expectation.
    for (int i = 0; i < 200; ++i) e = ruvel_expr_make_and(env, e, ruvel_expr_make_not(env, e));
    ruvel_problem p = problem({.fluents = {on}, .statements = {timed(at_end(), e)}});
    EXPECT_FALSE(ruvel_problem_is_error(p)) << last_error();
}

}  // namespace
}  // namespace capi_test
