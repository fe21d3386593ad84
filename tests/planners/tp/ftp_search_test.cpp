// The forward planner end to end on small problems: each plan is replayed
// through its problem, and where the schedule is forced, compared exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "export/export_test_support.h"
#include "planners/tp/ftp_fixture.h"

namespace ruvel::testing {
namespace {

using FtpSearch = FtpTest;

TEST_F(FtpSearch, MendsFusesInsideTheLightOfAMatch) {
    // Required concurrency: every mend_fuse must run inside a light_match.
    auto plan = solve(example("match_and_fuse.anml"));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->size(), 4u) << text(plan);
}

TEST_F(FtpSearch, FitsAnActionIntoATimeWindow) {
    const std::string window =
        "fluent boolean window := false;\n"
        "fluent boolean done := false;\n"
        "[5] window := true;\n"
        "[12] window := false;\n";
    auto plan = solve(window + "action work() { duration := 4; [all] window; [end] done := true; };\n"
                               "goal [end] done;");
    ASSERT_TRUE(plan);
    const auto& steps = std::static_pointer_cast<TimeTriggeredPlan>(plan)->steps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_GT(steps.begin()->first, rational(5));
    EXPECT_LE(steps.begin()->first, rational(8));

    // Eight time units do not fit between 5 and 12.
    EXPECT_FALSE(solve(window + "action work() { duration := 8; [all] window; [end] done := true; };\n"
                                "goal [end] done;"));
}

TEST_F(FtpSearch, ReadsEveryValueOfAHappeningBeforeWritingAny) {
    auto plan = solve(
        "fluent integer[0, 10] x := 1;\n"
        "fluent integer[0, 10] y := 2;\n"
        "action swap() { duration := 1; [end] x := y; [end] y := x; };\n"
        "goal [end] x == 2 and y == 1;");
    ASSERT_TRUE(plan);
    EXPECT_EQ(text(plan), "0: swap() [1]\n");
}

TEST_F(FtpSearch, NeverStepsOutOfAFluentsBounds) {
    // The fourth increment would leave [0, 3]: no plan reaches 4.
    const std::string counter =
        "fluent integer[0, 3] c := 0;\n"
        "action inc() { duration := 1; [start] c := c + 1; };\n";
    auto plan = solve(counter + "goal [end] c == 3;");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->size(), 3u);
    EXPECT_FALSE(solve(counter + "goal [end] c == 4;"));
}

TEST_F(FtpSearch, ReadsIncreasesAndDecreasesInTheStateBeforeTheirHappening) {
    const std::string filler =
        "fluent integer[0, 10] stock := 0;\n"
        "action fill() { duration := 2; [start] fuel :-= 1; [end] stock :+= 2; };\n"
        "goal [end] stock == 4;\n";
    auto plan = solve("fluent integer[0, 10] fuel := 3;\n" + filler);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->size(), 2u) << text(plan);
    // A second fill would take the fuel below 0.
    EXPECT_FALSE(solve("fluent integer[0, 10] fuel := 1;\n" + filler));
}

TEST_F(FtpSearch, SolvesTheExamples) {
    // robots has user types (which the test replay does not read) and a
    // metric; rover has increase and decrease effects. The others replay.
    env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"hadd"});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"match_and_fuse.anml", "valid plan"},
        {"robots.anml", "valid plan"},
        {"rover.anml", "valid plan"},
    };
    for (const auto& [file, outcome] : cases) {
        SCOPED_TRACE(file);
        std::string result;
        const std::string error = error_text([&, &file = file] {
            auto problem = read(example(file));
            auto plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
            std::string reason;
            result = !plan ? "no plan"
                     : TTValidator(env, problem).check_validity(std::static_pointer_cast<TimeTriggeredPlan>(plan), &reason)
                         ? "valid plan"
                         : "invalid plan: " + reason;
            if (plan && file != "robots.anml") {
                const ReplayResult replay = replay_plan(env, problem, plan);
                EXPECT_TRUE(replay.ok()) << replay.error << "\n" << text(plan);
            }
        });
        EXPECT_EQ(error == "no error" ? result : error, outcome);
    }
}

TEST_F(FtpSearch, KeepsDurationsWithinTheirBounds) {
    struct Case {
        std::string constraint;
        std::string plan;
    };
    const Case cases[] = {
        {"duration := 5;", "0: a() [5]\n"},
        {"duration >= 2 and duration <= 4;", "0: a() [2]\n"},
        {"duration > 3;", "0: a() [3.01]\n"},
        {"duration >= 6 and duration < 9;", "0: a() [6]\n"},
    };
    for (const Case& c : cases) {
        auto plan = solve("fluent boolean done := false;\naction a() { " + c.constraint +
                          " [end] done := true; };\ngoal [end] done;");
        ASSERT_TRUE(plan) << c.constraint;
        EXPECT_EQ(text(plan), c.plan) << c.constraint;
    }
}

TEST_F(FtpSearch, NeverRunsAnActionThatNoDurationFits) {
    // go reaches the goal at once; with `walk` there is a slower way.
    struct Case {
        std::string constraint;
        bool with_walk;
        std::string plan;
    };
    const Case cases[] = {
        {"duration := -1;", false, "no plan"},
        {"duration <= -1;", false, "no plan"},
        {"duration < -1;", false, "no plan"},
        {"duration < 0;", false, "no plan"},
        {"duration >= 3 and duration <= 2;", false, "no plan"},
        {"duration >= 2 and duration < 2;", false, "no plan"},
        {"duration == length - 4;", false, "no plan"},
        {"duration == length - 5;", false, "no plan"},
        {"duration := -1;", true, "0: walk() [2]\n"},
        {"duration == length - 4;", true, "0: walk() [2]\n"},
        {"duration == length - 3;", false, "0: go() [0]\n"},
        {"duration := 0;", false, "0: go() [0]\n"},
    };
    for (const Case& c : cases) {
        const std::string walk =
            c.with_walk ? "action walk() { duration := 2; [end] there := true; };\n" : "";
        auto plan = solve("fluent integer[0, 10] length := 3;\nfluent boolean there := false;\n"
                          "action go() { " + c.constraint + " [end] there := true; };\n" + walk +
                          "goal [end] there;");
        EXPECT_EQ(plan ? text(plan) : "no plan", c.plan) << c.constraint;
    }
    // A duration that no state changes is named when the planner is made
    // (the calls above warned of go already, and the environment keeps each
    // text once: another name shows the warning).
    const std::size_t before = env.warnings.size();
    tp::ftp::FtpPlanner p(env, read("fluent boolean there := false;\n"
                                    "action stay() { duration := -1; [end] there := true; };\ngoal [end] there;"),
                          nullptr);
    ASSERT_EQ(env.warnings.size(), before + 1);
    EXPECT_EQ(env.warnings.at(before), "Action stay never runs: no duration meets its duration constraints");
    // So is a statement that a duration known once the unchanged fluent is a
    // constant puts outside the run.
    tp::ftp::FtpPlanner outside(env, read("fluent integer[0, 10] length := 1;\nfluent boolean there := false;\n"
                                          "action go() { duration := length; [end - 3] there := true; };\n"
                                          "goal [end] there;"),
                                nullptr);
    ASSERT_EQ(env.warnings.size(), before + 2);
    EXPECT_EQ(env.warnings.at(before + 1), "Action go never runs: [(end - 3)] (there := true) falls before its start");
}

TEST_F(FtpSearch, ReadsStateDependentDurationsWhenTheActionOpens) {
    auto plan = solve(
        "fluent integer[0, 10] length := 7;\n"
        "fluent boolean done := false;\n"
        "action a() { duration == length; [end] done := true; };\n"
        "goal [end] done;");
    ASSERT_TRUE(plan);
    EXPECT_EQ(text(plan), "0: a() [7]\n");

    // With a condition over the whole run the action is split by its
    // duration; each part keeps the duration read from the state.
    plan = solve(
        "fluent integer[0, 10] fuel := 4;\n"
        "fluent boolean docked := true;\n"
        "action refuel() { duration == (10 - fuel) / 2; [all] docked; [end] fuel := 10; };\n"
        "action undock() { duration := 1; [end] docked := false; };\n"
        "goal [end] fuel == 10;");
    ASSERT_TRUE(plan);
    EXPECT_EQ(text(plan), "0: refuel() [3]\n");
}

TEST_F(FtpSearch, KeepsConditionsOverIntervalsInForce) {
    // b must not break the condition a holds over its whole run, and a needs
    // p to start, so b waits until a has ended.
    auto plan = solve(
        "fluent boolean p := true;\n"
        "fluent boolean a_done := false;\n"
        "fluent boolean b_done := false;\n"
        "action a() { duration := 4; [all] p; [end] a_done := true; };\n"
        "action b() { duration := 1; [start] p := false; [end] b_done := true; };\n"
        "goal [end] a_done and b_done;");
    ASSERT_TRUE(plan);
    const auto& steps = std::static_pointer_cast<TimeTriggeredPlan>(plan)->steps();
    ASSERT_EQ(steps.size(), 2u) << text(plan);
    EXPECT_EQ(steps.begin()->second.front()->action()->name(), "a");
    EXPECT_GE(steps.rbegin()->first, rational(4));
}

TEST_F(FtpSearch, EndsAtOnceWhenAConditionAtTimeZeroFails) {
    EXPECT_FALSE(solve(
        "fluent boolean p := false;\n"
        "action a() { duration := 1; [start] p := true; };\n"
        "[0] p;\n"
        "goal [end] p;"));
}

TEST_F(FtpSearch, GivesAnEmptyPlanWhenTheGoalHoldsAlready) {
    auto plan = solve(
        "fluent boolean p := true;\n"
        "action a() { duration := 1; [start] p := false; };\n"
        "goal [end] p;");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->size(), 0u);
}

TEST_F(FtpSearch, ReportsNoPlanForAnUnreachableGoal) {
    EXPECT_FALSE(solve(
        "fluent boolean p := false;\n"
        "fluent boolean q := false;\n"
        "action a() { duration := 1; [start] q; [end] p := true; };\n"
        "goal [end] p;"));
}

TEST_F(FtpSearch, EndsAtOnceWhenAConditionOfTheProblemSimplifiesToFalse) {
    // The counter makes every state new, so that only the condition itself
    // can end the search.
    const std::string actions =
        "fluent integer n := 0;\n"
        "fluent boolean p := false;\n"
        "action up() { duration := 1; [end] n := n + 1; [end] p := true; };\n";
    for (const char* goal : {"goal [end] { p; false; };", "goal [end] p and (false or not true);",
                             "goal [end] { p; }; goal [end] false;"}) {
        SCOPED_TRACE(goal);
        tp::ftp::FtpPlanner planner(env, read(actions + goal), nullptr);
        EXPECT_FALSE(planner.solve());
        EXPECT_EQ(planner.expanded_states(), 0u);
    }
    // PDDL reads an empty disjunction as false.
    auto problem = read_pddl_texts(env, R"(
(define (domain d)
 (:requirements :durative-actions :fluents :disjunctive-preconditions)
 (:predicates (p))
 (:functions (n))
 (:durative-action up :parameters () :duration (= ?duration 1) :condition (and)
  :effect (and (at end (p)) (at end (assign (n) (+ (n) 1))))))
)",
                                   "(define (problem pr) (:domain d) (:init (= (n) 0)) (:goal (and (p) (or))))");
    tp::ftp::FtpPlanner planner(env, problem, nullptr);
    EXPECT_FALSE(planner.solve());
    EXPECT_EQ(planner.expanded_states(), 0u);
}

// The goals at the end are read after the last happening, the problem's
// timed facts among them: a fluent written by them alone ends with the value
// of the latest one, one that actions write too with that value or one the
// actions write. A goal none of those values meets holds in no plan, which
// the planner says before searching; where the values leave the goal open,
// the search runs and finds the plan.
TEST_F(FtpSearch, EndsAtOnceWhenNoValueTheEndMayHoldMeetsAGoal) {
    // Copies go(x) told apart by ok(x), which spoil(x) takes away, beside a
    // goal h that two timed facts make true from 39 to 49 only. The problems
    // with a plan have one object, so that the blind search finds it soon.
    auto copies = [](const std::string& objects, const std::string& facts, const std::string& extra) {
        return "type T;\ninstance T " + objects + ";\n"
               "fluent boolean q := false;\nfluent boolean h := false;\nfluent boolean ok(T x) := true;\n" + facts +
               "action go(T x) { duration := 4; [start] ok(x); [end] q := true; };\n"
               "action spoil(T x) { duration := 1; [end] ok(x) := false; };\n" +
               extra + "goal [end] { q; h; };\n";
    };
    const std::string window = "[39] h := true;\n[49] h := false;\n";
    const std::string number =
        "fluent integer[0, 20] c := 0;\nfluent boolean d := false;\n"
        "action go() { duration := 1; [end] d := true; };\n";
    struct Case {
        const char* name;
        std::string text;
        bool has_plan;
    };
    const Case cases[] = {
        {"a window of timed facts", copies("o1, o2, o3", window, ""), false},
        {"the facts written latest first", copies("o1, o2, o3", "[49] h := false;\n[39] h := true;\n", ""), false},
        {"an action that writes the goal's fluent false",
         copies("o1, o2, o3", window, "action unset() { duration := 1; [end] h := false; };\n"), false},
        {"a number the latest timed fact sets otherwise",
         number + "[5] c := 3;\n[8] c := 7;\ngoal [end] d and c == 3;\n", false},
        {"a fact of negative time that undoes the initial value",
         "fluent boolean r := true;\n[-5] r := false;\n" + number + "goal [end] d and r;\n", false},
        {"a window that stays open", copies("o1", "[39] h := true;\n", ""), true},
        {"an action that writes the goal's fluent true",
         copies("o1", window, "action redo() { duration := 1; [end] h := true; };\n"), true},
        {"an action that writes a value it reads", copies("o1", window, "action keep() { duration := 1; [end] h := q; };\n"),
         true},
        {"an action that sets the number the goal reads",
         number + "[5] c := 3;\n[8] c := 7;\naction put() { duration := 1; [end] c := 3; };\n"
                   "goal [end] d and c == 3;\n",
         true},
        {"a fact of negative time that gives the goal's value",
         "fluent boolean r := false;\n[-5] r := true;\n" + number + "goal [end] d and r;\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto problem = read(c.text);
        tp::ftp::FtpPlanner planner(env, problem, nullptr);
        auto plan = planner.solve();
        EXPECT_EQ(plan != nullptr, c.has_plan) << text(plan);
        if (!c.has_plan) {
            EXPECT_EQ(planner.expanded_states(), 0u);
        }
        // The library's validator reads the goals after the timed facts, as
        // the planner does (the tests' replay reads them at the last step's
        // end).
        if (plan) {
            std::string reason;
            EXPECT_TRUE(TTValidator(env, problem).check_validity(std::static_pointer_cast<TimeTriggeredPlan>(plan),
                                                                 &reason))
                << reason << "\n" << text(plan);
        }
    }
    // The same problem in PDDL: the goal reads h after the timed initial
    // literal at 49.
    auto problem = read_pddl_texts(env, R"(
(define (domain near)
 (:requirements :typing :durative-actions :timed-initial-literals)
 (:types t)
 (:predicates (q) (h) (ok ?x - t))
 (:durative-action go :parameters (?x - t) :duration (= ?duration 4)
  :condition (and (at start (ok ?x))) :effect (and (at end (q))))
 (:durative-action spoil :parameters (?x - t) :duration (= ?duration 1)
  :condition (and) :effect (and (at end (not (ok ?x))))))
)",
                                   R"((define (problem near3) (:domain near) (:objects o1 o2 o3 - t)
 (:init (ok o1) (ok o2) (ok o3) (at 39 (h)) (at 49 (not (h)))) (:goal (and (q) (h)))))");
    tp::ftp::FtpPlanner planner(env, problem, nullptr);
    EXPECT_FALSE(planner.solve());
    EXPECT_EQ(planner.expanded_states(), 0u);
}

TEST_F(FtpSearch, LogsItsProgressEveryThousandExpansions) {
    // Blind tree search over three counters expands a few thousand states
    // before it finds the goal.
    InfoRecords log;
    auto plan = solve(
        "fluent integer[0, 4] a := 0;\n"
        "fluent integer[0, 4] b := 0;\n"
        "fluent integer[0, 4] c := 0;\n"
        "action inc_a() { duration := 1; [start] a := a + 1; };\n"
        "action inc_b() { duration := 1; [start] b := b + 1; };\n"
        "action inc_c() { duration := 1; [start] c := c + 1; };\n"
        "goal [end] a == 2 and b == 2 and c == 2;");
    ASSERT_TRUE(plan);
    const std::vector<std::string> lines = log.lines();
    std::vector<std::string> progress;
    for (const auto& line : lines)
        if (line.rfind("Avg depth: ", 0) == 0) progress.push_back(line);
    ASSERT_FALSE(progress.empty());
    const std::string& first = progress.front();
    EXPECT_NE(first.find(", Open size: "), std::string::npos) << first;
    EXPECT_NE(first.find(", States expanded: 1000, Speed: "), std::string::npos) << first;
    EXPECT_EQ(first.substr(first.size() - 9), " states/s") << first;
    if (progress.size() > 1) {
        EXPECT_NE(progress[1].find(", States expanded: 2000, "), std::string::npos) << progress[1];
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Start FTP"), 1);
    EXPECT_EQ(lines.back().rfind("Final depth: ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(", Open size: "), std::string::npos);
}

}  // namespace
}  // namespace ruvel::testing
