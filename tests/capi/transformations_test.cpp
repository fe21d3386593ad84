// Problem texts and transformations: the ANML text of a problem and the
// ground problem, with the flags that choose what is ground and pruned.
#include <functional>
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// Two lamps; `switch_on` applies to both, `check_a` only to lamp a.
const std::string kLamps =
    "type Lamp;\n"
    "instance Lamp a, b;\n"
    "fluent boolean on(Lamp l);\n"
    "fluent boolean checked := false;\n"
    "[start] {\n"
    "    on(a) := false;\n"
    "    on(b) := false;\n"
    "};\n"
    "action switch_on(Lamp l) {\n"
    "    duration := 1;\n"
    "    [start] not on(l);\n"
    "    [end] on(l) := true;\n"
    "};\n"
    "action check_a(Lamp l) {\n"
    "    duration := 1;\n"
    "    [start] l == a;\n"
    "    [end] checked := true;\n"
    "};\n"
    "goal [end] on(a) and on(b) and checked;\n";

// GoogleTest builds a new fixture object for each test, so each one writes into a `dir` of its own
// and may reuse plain names such as lamps.anml.
class TransformationsTest : public CapiTest {
protected:
    // The handle goes through `keep`, so callers don't destroy it; tests that must destroy their
    // input themselves parse kLamps directly instead.
    ruvel_problem lamps() {
        ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("lamps.anml", kLamps).c_str()));
        // An ASSERT returns without a value and so compiles only in void functions. This check
        // records the failure, and the caller still gets the error handle.
        EXPECT_FALSE(ruvel_problem_is_error(p)) << last_error();
        return p;
    }

    TempDir dir;
};

TEST_F(TransformationsTest, AnmlTextIsWhatTheDumpWritesAndReadsBack) {
    ruvel_problem p = lamps();
    std::string text = take_text(ruvel_problem_get_anml(p));
    // The text "<null>" marks a call that gave no text. The test stops here, since the steps below
    // would only compare that marker.
    ASSERT_NE(text, "<null>") << last_error();
    EXPECT_NE(text.find("switch_on"), std::string::npos) << text;
    // The dump writes the same text, then one line feed.
    std::string path = dir.file("out.anml");
    // The dump takes the path of the file to write and returns 0 on success. The comparison is of
    // whole texts, so one line feed more or less fails it.
    ASSERT_EQ(ruvel_dump_anml(p, path.c_str()), 0);
    EXPECT_EQ(read_file(path), text + "\n");
    // The text reads back, in a fresh environment, into a problem with the
    // same text.
    ruvel_env fresh = ruvel_env_new();
    ruvel_problem again = ruvel_parse_anml(fresh, dir.write("again.anml", text).c_str());
    // An EXPECT and not an ASSERT: the test goes on after a failure, so the two destroy calls at
    // the end still run, the problem before its environment.
    EXPECT_FALSE(ruvel_problem_is_error(again)) << last_error();
    EXPECT_EQ(take_text(ruvel_problem_get_anml(again)), text);
    ruvel_problem_destroy(again);
    ruvel_env_destroy(fresh);
}

TEST_F(TransformationsTest, AnmlTextOfABadHandleIsNull) {
    // A handle is a struct around a pointer, so a null one can be built by hand without a failing
    // call before it. The reader must answer it with a null text and a recorded error.
    EXPECT_EQ(ruvel_problem_get_anml(ruvel_problem{nullptr}), nullptr);
    EXPECT_EQ(last_error(), kDeref);
}

// Both flags are varied on one problem. Without pruning, 2 actions times 2 lamps give 4 ground
// actions; pruning drops check_a(b) and leaves 3. Grounding the fluents turns on(Lamp) into one
// fluent per lamp, which with `checked` makes 3 instead of 2. The rows {2, 2} and {-1, -1} must
// give the same counts as {0, 0}.
TEST_F(TransformationsTest, GroundingFlagsChooseFluentGroundingAndPruning) {
    struct Case {
        int fluents;
        int pruning;
        size_t actions;
        size_t fluent_count;
    };
    // Lifted: 2 actions and 2 fluents. check_a(b) can never apply; only the
    // value 1 sets a flag.
    const std::vector<Case> cases = {
        {0, 0, 4, 2}, {0, 1, 3, 2}, {1, 0, 4, 3}, {1, 1, 3, 3}, {2, 2, 4, 2}, {-1, -1, 4, 2}, {1, 2, 4, 3},
    };
    ruvel_problem p = lamps();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fluents) + ", " + std::to_string(c.pruning));
        // Each row grounds the same `p`, so the counts also rely on an earlier grounding having
        // left the input as it was.
        ruvel_problem g = keep(ruvel_problem_ground(p, c.fluents, c.pruning));
        ASSERT_FALSE(ruvel_problem_is_error(g)) << last_error();
        EXPECT_EQ(names(keep(ruvel_problem_get_actions(g))).size(), c.actions);
        EXPECT_EQ(names(keep(ruvel_problem_get_fluents(g))).size(), c.fluent_count);
    }
    // A successful call doesn't clear an earlier failure, so one look at the end covers all rows:
    // flag values such as 2 and -1 are taken without an error being recorded.
    EXPECT_EQ(last_error(), "");
}

// A ground action that divides by zero on its arguments and constants can
// take no step: every setting of the grounding leaves it out and keeps the
// others.
TEST_F(TransformationsTest, GroundingLeavesOutActionsThatDivideByZero) {
    // `actions` lists the names that must be left, in order. The number in a name counts the kept
    // actions and is not the argument: with k in [0, 2], k = 0 drops out and the other two are a_0
    // and a_1; with cap(o1) = 0 only the action for o2 is left, and it is a_0. An action without
    // parameters keeps its plain name, as a2 does.
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> actions;
    };
    // The division stands in turn in an effect's value, in the time of an effect, in a duration
    // bound and in a cost, because each of these has to be evaluated for the action to be dropped.
    // Where `a` has no parameters it vanishes altogether, and a2 is there to show that its
    // neighbour stays.
    const Case cases[] = {
        {"a parameter", "fluent float f := 0;\naction a(integer[0, 2] k) { duration := 1; [end] f := 6 / k; };\n",
         {"a_0", "a_1"}},
        {"a constant with arguments",
         "type Obj;\ninstance Obj o1, o2;\nconstant integer cap(Obj x);\ncap(o1) := 0;\ncap(o2) := 2;\n"
         "fluent float f := 0;\naction a(Obj x) { duration := 1; [end] f := 6 / cap(x); };\n",
         {"a_0"}},
        {"a constant", "constant integer z := 0;\nfluent float f := 0;\naction a() { duration := 1; [end] f := 6 / z; };\n"
         "action a2() { duration := 1; [end] f := 3; };\n",
         {"a2"}},
        {"a timing", "constant integer z := 0;\nfluent float f := 0;\n"
         "action a() { duration := 2; [start + 6 / z / 3] f := 3; };\naction a2() { duration := 1; [end] f := 3; };\n",
         {"a2"}},
        {"an uncertain bound", "constant integer z := 0;\nfluent float f := 0;\n"
         "action a() { duration :in [1, 6 / z]; [end] f := 3; };\naction a2() { duration := 1; [end] f := 3; };\n",
         {"a2"}},
        {"a cost", "fluent float f := 0;\naction a(integer[0, 2] k) :: (\"cost\", 6 / k) { duration := 1; [end] f := k; };\n"
         "::(\"metric\", \"minimize-action-cost\", 1);\n",
         {"a_0", "a_1"}},
        // A statement of the problem that divides by zero is kept as it is:
        // every planner reads it as one that holds in no plan.
        {"a goal", "constant integer z := 0;\nfluent float f := 0;\naction a2() { duration := 1; [end] f := 3; };\n"
         "goal [end] f >= 6 / z;\n",
         {"a2"}},
    };
    for (const Case& c : cases) {
        ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("divides.anml", c.text).c_str()));
        ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
        // One expected list serves all four settings. So it isn't pruning that removes these
        // actions: they are gone with pruning 0 too, unlike check_a(b) of the lamps, which stays
        // until pruning is 1.
        for (int fluents : {0, 1}) {
            for (int pruning : {0, 1}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(fluents) + ", " + std::to_string(pruning));
                ruvel_problem g = keep(ruvel_problem_ground(p, fluents, pruning));
                ASSERT_FALSE(ruvel_problem_is_error(g)) << last_error();
                EXPECT_EQ(names(keep(ruvel_problem_get_actions(g))), c.actions);
            }
        }
    }
}

TEST_F(TransformationsTest, GroundActionsHaveNoParametersLeft) {
    // The input handle is never named here; `lamps()` has already handed it to `keep`, so passing
    // it straight on loses nothing.
    ruvel_problem g = keep(ruvel_problem_ground(lamps(), 1, 1));
    ASSERT_FALSE(ruvel_problem_is_error(g)) << last_error();
    ruvel_action_iter it = keep(ruvel_problem_get_actions(g));
    int count = 0;
    // The iterator signals its end with an error handle, which is what stops the loop. Each action
    // handle is the loop's own to destroy, after its name and parameters have been read; the
    // iterator itself is left to `keep`.
    for (ruvel_action a = ruvel_action_iter_next(it); !ruvel_action_is_error(a); a = ruvel_action_iter_next(it)) {
        EXPECT_TRUE(names(keep(ruvel_action_get_parameters(a))).empty()) << ruvel_action_get_name(a);
        ruvel_action_destroy(a);
        ++count;
    }
    // Without this count a loop that never ran would pass. The 3 are switch_on for each of the two
    // lamps and check_a for lamp a.
    EXPECT_EQ(count, 3);
}

TEST_F(TransformationsTest, GroundingTwiceGivesTwoProblemsAndLeavesTheInputAlone) {
    ruvel_problem p = lamps();
    // Taken before any grounding, so that the comparison further down can show a change made to
    // the input by either call.
    std::string before = take_text(ruvel_problem_get_anml(p));
    ruvel_problem first = keep(ruvel_problem_ground(p, 0, 1));
    ruvel_problem second = keep(ruvel_problem_ground(p, 0, 1));
    ASSERT_FALSE(ruvel_problem_is_error(first));
    ASSERT_FALSE(ruvel_problem_is_error(second));
    // Two calls with equal arguments must give two different handles, even though the texts of the
    // two problems are the same.
    EXPECT_NE(first.repr, second.repr);
    std::string first_text = take_text(ruvel_problem_get_anml(first));
    EXPECT_EQ(take_text(ruvel_problem_get_anml(second)), first_text);
    // Shows that grounding really changed the problem; otherwise the unchanged input text below
    // would prove little.
    EXPECT_NE(first_text, before);
    EXPECT_EQ(take_text(ruvel_problem_get_anml(p)), before);
    // The lifted names are still there, without numbers. They come in alphabetical order, although
    // kLamps declares switch_on first.
    EXPECT_EQ(names(keep(ruvel_problem_get_actions(p))), (std::vector<std::string>{"check_a", "switch_on"}));
}

TEST_F(TransformationsTest, EveryResultIsTheHostsToDestroyOnItsOwn) {
    // Equal results are one problem object behind separate handles, also when
    // there is nothing to compile and the result is the input problem itself:
    // the input and both results are destroyed one by one, the input first.
    struct Case {
        const char* name;
        std::function<ruvel_problem(ruvel_problem)> transform;
    };
    // The lamps problem is flat, its durations are fixed and its effects lie at the end of their
    // actions, so the flattener and the two temporal compilers find nothing to do on it. The last
    // row passes one handle as both arguments.
    const std::vector<Case> cases = {
        {"actions ground", [](ruvel_problem p) { return ruvel_problem_ground(p, 0, 1); }},
        {"actions and fluents ground", [](ruvel_problem p) { return ruvel_problem_ground(p, 1, 1); }},
        {"ground again", [](ruvel_problem p) {
             // Grounds a problem that is already ground. The handle in between is destroyed before
             // the return, so the result must not depend on it.
             ruvel_problem ground = ruvel_problem_ground(p, 1, 1);
             ruvel_problem again = ruvel_problem_ground(ground, 1, 1);
             ruvel_problem_destroy(ground);
             return again;
         }},
        {"flat problem flattened", ruvel_problem_flatten},
        {"no uncertainty", ruvel_problem_temporal_uncertainty_compiler},
        {"no intermediate effects", ruvel_problem_intermediate_effects_compiler},
        {"bound by itself", [](ruvel_problem p) { return ruvel_problem_bound(p, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not passed to `keep`: this test destroys the input and both results by hand, and a
        // second destroy of the same handle at the end must not happen.
        ruvel_problem input = ruvel_parse_anml(env, dir.write("lamps.anml", kLamps).c_str());
        ASSERT_FALSE(ruvel_problem_is_error(input)) << last_error();
        ruvel_problem first = c.transform(input);
        ruvel_problem second = c.transform(input);
        ASSERT_FALSE(ruvel_problem_is_error(first)) << last_error();
        ASSERT_FALSE(ruvel_problem_is_error(second)) << last_error();
        // The handles are compared, not the problems behind them: even when nothing was
        // transformed, the caller must get a handle other than its input.
        EXPECT_NE(first.repr, input.repr);
        EXPECT_NE(first.repr, second.repr);
        // The text is taken while all three handles live. After each destroy the text of `second`
        // is read anew and compared with it, so a destroy that took the shared problem along would
        // show at once.
        const std::string text = take_text(ruvel_problem_get_anml(first));
        EXPECT_EQ(ruvel_problem_destroy(input), 0);
        EXPECT_EQ(take_text(ruvel_problem_get_anml(second)), text);
        EXPECT_EQ(ruvel_problem_destroy(first), 0);
        EXPECT_EQ(take_text(ruvel_problem_get_anml(second)), text);
        EXPECT_EQ(ruvel_problem_destroy(second), 0);
    }
}

TEST_F(TransformationsTest, GroundProblemOutlivesItsInputHandle) {
    // Kept out of `keep` because the test itself destroys this handle, before it first looks into
    // the ground problem.
    ruvel_problem p = ruvel_parse_anml(env, dir.write("lamps.anml", kLamps).c_str());
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    ruvel_problem g = keep(ruvel_problem_ground(p, 1, 1));
    ruvel_problem_destroy(p);
    ASSERT_FALSE(ruvel_problem_is_error(g));
    EXPECT_NE(take_text(ruvel_problem_get_anml(g)), "<null>");
}

TEST_F(TransformationsTest, GrounderRefusalReachesTheCaller) {
    // Robots own members of their user type: the problem is not flat.
    ruvel_problem p = keep(ruvel_parse_anml(env, example_path("robots.anml").c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // The parse has succeeded, so the refusal comes from the grounder. Neither flag is set, which
    // means the owned fluent is refused even when fluents aren't to be ground.
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_ground(p, 0, 0)));
    EXPECT_EQ(last_error(),
              "InternalError: The grounding phase can be only applied to flattened models! (action-grounder: the type "
              "Robot owns the fluent pos; flatten first (the flattener transformer))");
}

TEST_F(TransformationsTest, GroundingABadHandleGivesTheErrorHandle) {
    // The flags are good values, so the null handle is the only thing wrong with the call.
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_ground(ruvel_problem{nullptr}, 1, 1)));
    EXPECT_EQ(last_error(), kDeref);
}

// One action for each temporal compiler: open_door has a duration anywhere in [2, 5], and look has
// an effect 1 after its start, well inside its duration of 4.
const std::string kDoor =
    "fluent boolean door := false;\n"
    "fluent boolean seen := false;\n"
    "action open_door() {\n"
    "    duration :in [2, 5];\n"
    "    [end] door := true;\n"
    "};\n"
    "action look() {\n"
    "    duration := 4;\n"
    "    [start + 1] seen := true;\n"
    "};\n";

// Both compilers start from the same `p`, not one from the other's result. The checks look for
// telling pieces of the text and leave the rest of the output free.
TEST_F(TransformationsTest, TemporalCompilersGiveNewProblems) {
    ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("door.anml", kDoor).c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    ruvel_problem certain = keep(ruvel_problem_temporal_uncertainty_compiler(p));
    ASSERT_FALSE(ruvel_problem_is_error(certain)) << last_error();
    const std::string certain_text = take_text(ruvel_problem_get_anml(certain));
    EXPECT_NE(certain_text.find("fluent boolean door_sigma;"), std::string::npos) << certain_text;
    // The open duration [2, 5] has become a fixed one at its upper bound, 5.
    EXPECT_NE(certain_text.find("(duration := 5);"), std::string::npos) << certain_text;

    // Set after `p` was parsed and before the compiler is called, which is early enough: the
    // option is read when the compiler runs.
    ASSERT_EQ(ruvel_env_set_string_option(env, "plan-epsilon", "0.5"), 0);
    ruvel_problem cut = keep(ruvel_problem_intermediate_effects_compiler(p));
    ASSERT_FALSE(ruvel_problem_is_error(cut)) << last_error();
    const std::string cut_text = take_text(ruvel_problem_get_anml(cut));
    // The line feed is part of the text sought, so the duration has to be the first statement in
    // the body of look_c.
    EXPECT_NE(cut_text.find("action look_c() {\n(duration := 1.5);"), std::string::npos) << cut_text;
    EXPECT_NE(cut_text.find("fluent boolean f_s;"), std::string::npos) << cut_text;
}

TEST_F(TransformationsTest, TemporalCompilerRefusalsReachTheCaller) {
    ruvel_problem p = keep(ruvel_parse_anml(env, example_path("robots.anml").c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_temporal_uncertainty_compiler(p)));
    EXPECT_EQ(last_error(),
              "InternalError: The compile away uncertainty phase can be only applied to flattened models! "
              "(temporal-uncertainty-compiler: the type Robot owns the fluent pos; flatten first (the flattener "
              "transformer))");
    // A null handle is refused by the second compiler with the same text the other calls give for
    // it.
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_intermediate_effects_compiler(ruvel_problem{nullptr})));
    EXPECT_EQ(last_error(), kDeref);
    // The setter returns 0 for a value that isn't a number. The option is kept as text, and only
    // the compiler that needs the number refuses it.
    ASSERT_EQ(ruvel_env_set_string_option(env, "plan-epsilon", "half"), 0);
    // The door problem and not the robots one: the test above compiles it with a good epsilon, so
    // the option is the only ground for refusal here.
    ruvel_problem q = keep(ruvel_parse_anml(env, dir.write("door.anml", kDoor).c_str()));
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_intermediate_effects_compiler(q)));
    EXPECT_FALSE(last_error().empty());
    // `q` is already parsed and isn't parsed again; that the message below names -0.5 shows the
    // compiler reading the current value at each call.
    ASSERT_EQ(ruvel_env_set_string_option(env, "plan-epsilon", "-0.5"), 0);
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_intermediate_effects_compiler(q)));
    EXPECT_EQ(last_error(), "InvalidParameterError: The option \"plan-epsilon\" must be positive, found: -0.5");
}

// Each transformation call on a problem that exercises it: the text of the
// result reads back, in an environment of its own, into a problem on which
// the forward and the SMT planners find plans that the validator accepts.
TEST_F(TransformationsTest, ResultsReadBackAndKeepTheirPlans) {
    // Tool has no instance, so the cases built on this prefix also carry an empty type through the
    // dump and the second parse.
    const std::string kObjects = "type Obj; type Tool; instance Obj o1;\n";
    struct Case {
        const char* name;
        // A std::string, because several texts are joined from kObjects at run time; a plain
        // pointer into such a joined temporary would be left dangling once the table is built.
        std::string problem;
        std::function<ruvel_problem(ruvel_problem)> transform;
    };
    const std::vector<Case> cases = {
        {"intermediate effect in an action with a parameter",
         kObjects + "fluent boolean q := false;\naction a(Obj x) { duration := 4; [start + 2] q := true; };\n"
                    "goal [end] q;\n",
         ruvel_problem_intermediate_effects_compiler},
        {"flattened subtype",
         "type Thing; type Truck < Thing; type Loc; instance Truck t1; instance Loc l1, l2;\n"
         "fluent Loc at(Thing x);\n"
         "action drive(Truck t, Loc to) { duration := 3; [end] at(t) := to; };\n"
         "[start] at(t1) := l1;\ngoal [end] at(t1) == l2;\n",
         ruvel_problem_flatten},
        {"flattened set",
         kObjects + "fluent set(Obj) held := {};\naction take(Obj x) { duration := 1; [end] held := held union {x}; };\n"
                    "goal [end] o1 in held;\n",
         ruvel_problem_flatten},
        {"object fluents, then flattened with costs",
         "type Robot with { fluent boolean moved;\n"
         "  action step() :: (\"cost\", 2) { duration := 1; [end] moved := true; }; };\n"
         "instance Robot r1; fluent Robot leader := r1; [start] r1.moved := false;\n"
         "action wait() :: (\"cost\", 1) { duration := 1; [start] leader == r1; };\n"
         "goal [end] r1.moved;\n::(\"metric\", \"minimize-action-cost\", 1);\n",
         [](ruvel_problem p) {
             // Two steps in a fixed order: first the fluent `leader`, whose value is a Robot, is
             // compiled away, then the result is flattened. The problem in between is destroyed
             // here, as only the last one is returned.
             ruvel_problem booleans = ruvel_problem_usertype_fluents_compiler(p);
             ruvel_problem flat = ruvel_problem_flatten(booleans);
             ruvel_problem_destroy(booleans);
             return flat;
         }},
        {"bounded, with a type without instances",
         kObjects + "fluent boolean done(Obj x);\n[start] done(o1) := false;\n"
                    "action a(Obj x) { duration := 1; [end] done(x) := true; };\ngoal [end] done(o1);\n",
         [&](ruvel_problem p) {
             // The bounding problem knows o1 and o2 while the input has only o1, and Tool is empty
             // in both. The lambda can return just the result, so the bounding handle goes to
             // `keep`.
             ruvel_problem bounding =
                 keep(ruvel_parse_anml(env, dir.write("bounding.anml", "type Obj; type Tool; instance Obj o1, o2;\n").c_str()));
             return ruvel_problem_bound(p, bounding);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ruvel_problem input = keep(ruvel_parse_anml(env, dir.write("input.anml", c.problem).c_str()));
        ASSERT_FALSE(ruvel_problem_is_error(input)) << last_error();
        ruvel_problem result = keep(c.transform(input));
        ASSERT_FALSE(ruvel_problem_is_error(result)) << last_error();
        const std::string text = take_text(ruvel_problem_get_anml(result));
        // Adds the transformed problem's text to the message of any failure below, so that a text
        // that doesn't parse or has no plan can be seen without another run.
        SCOPED_TRACE(text);

        ruvel_env fresh = ruvel_env_new();
        ruvel_problem again = ruvel_parse_anml(fresh, dir.write("again.anml", text).c_str());
        EXPECT_FALSE(ruvel_problem_is_error(again)) << last_error();
        // A test of the handle rather than an ASSERT, so that the planners are skipped on a failed
        // parse while the cleanup at the end of the round still happens.
        if (!ruvel_problem_is_error(again)) {
            // The braces build the whole list first, so both planners have finished before the
            // first plan is looked at.
            for (ruvel_ttplan plan : {ruvel_do_ftp_planning(again), ruvel_do_smt_planning(again, 14)}) {
                EXPECT_FALSE(ruvel_ttplan_is_error(plan)) << last_error();
                if (!ruvel_ttplan_is_error(plan)) {
                    // The plan is checked against the problem that was read back, the one it was
                    // made for, and not against the input or the result handle.
                    EXPECT_EQ(ruvel_ttplan_validate(again, plan), 1);
                }
                // Runs for a failed plan as well: the error handle is passed to destroy like any
                // other.
                ruvel_ttplan_destroy(plan);
            }
        }
        ruvel_problem_destroy(again);
        ruvel_env_destroy(fresh);
    }
}

}  // namespace
}  // namespace capi_test
