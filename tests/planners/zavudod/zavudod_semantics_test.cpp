// What the simple planner and iterated width answer on small problems whose
// actions do more than one thing at one instant: effects at both ends on one
// fluent, conditions that their own start effects change, durations that are
// negative or read from a state, and conditions of the problem at its start
// or over the whole plan. Every plan found must pass the validator and the
// replay; "no plan" must mean that there is none.
#include "planners/iw/iw_planner.h"
#include "planners/zavudod/zavudod_fixture.h"

namespace ruvel::testing {
namespace {

class SemanticsTest : public ZavudodTest {
protected:
    // "plan of N steps", "no plan" or the error text, from the simple planner
    // (width 0) or from iterated width; a plan is checked.
    static std::string outcome(const std::string& text, bool iterated) {
        Environment own;
        own.configuration.set_value("zavudod-heuristic", std::string("hmax"));
        std::string result;
        const std::string error = error_text([&] {
            auto problem = parse_anml(own, text);
            auto plan = iterated ? iw::IWPlanner(own, problem).solve() : Planner(own, problem, 0, {}).solve();
            plan = checked(own, problem, plan);
            result = plan ? "plan of " + std::to_string(plan->size()) + " steps" : "no plan";
        });
        return error == "no error" ? result : error;
    }

    struct Case {
        const char* name;
        std::string text;
        std::string outcome;
    };
    static void run(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(outcome(c.text, false), c.outcome);
            EXPECT_EQ(outcome(c.text, true), c.outcome) << "iterated width";
        }
    }
};

const char* const kCounter = R"(
fluent integer[0, 10] c := 0;
fluent integer[0, 10] x := 0;
fluent integer[0, 10] y := 0;
fluent boolean p := false;
fluent boolean q := true;
fluent integer[0, 10] r := 5;
fluent boolean done := false;
)";

std::string counter(const std::string& rest) { return kCounter + rest; }

// The end effect reads what the start effect wrote: one run of the action
// adds 3, two add 6, and 2 is out of reach.
TEST_F(SemanticsTest, EffectsAtBothEndsOfAnActionApplyInTimeOrder) {
    const std::string add = "action add() { duration := 1; [start] c :+= 1; [end] c :+= 2; };\n";
    run({
        {"two increases, goal 2", counter(add + "goal [end] c == 2;"), "no plan"},
        {"two increases, goal 3", counter(add + "goal [end] c == 3;"), "plan of 1 steps"},
        {"two increases, goal 6", counter(add + "goal [end] c == 6;"), "plan of 2 steps"},
        {"reset, then increment",
         counter("action a() { duration := 1; [start] r := 0; [end] r := r + 1; };\ngoal [end] r == 1;"),
         "plan of 1 steps"},
        {"end effect reads another fluent the start wrote",
         counter("action a() { duration := 1; [start] x := 3; [end] y := x; };\ngoal [end] y == 3;"), "plan of 1 steps"},
        // At one instant every value is read before any is written: the
        // first run gives y = 1, the second y = 4.
        {"zero duration: end reads the state before the instant",
         counter("action a() { duration := 0; [start] x := 3; [end] y := x + 1; };\ngoal [end] y == 4;"),
         "plan of 2 steps"},
        {"zero duration: two values for one fluent at one instant",
         counter("action a() { duration := 0; [start] c := 1; [end] c := 2; };\ngoal [end] c == 2;"), "no plan"},
    });
}

TEST_F(SemanticsTest, ConditionsAreReadAtTheirInstants) {
    run({
        {"start effect breaks the action's own condition over all",
         counter("action a() { duration := 1; [start] q := false; [all] q; [end] done := true; };\ngoal [end] done;"),
         "no plan"},
        {"start effect breaks the action's own end condition",
         counter("action a() { duration := 1; [start] q := false; [end] q; [end] done := true; };\ngoal [end] done;"),
         "no plan"},
        {"start effect makes the action's own end condition true",
         counter("action a() { duration := 1; [start] p := true; [end] p; [end] done := true; };\ngoal [end] done;"),
         "plan of 1 steps"},
        {"start effect makes the action's own condition over the open interval true",
         counter("action a() { duration := 1; [start] p := true; (start, end] p; [end] done := true; };\n"
                 "goal [end] done;"),
         "plan of 1 steps"},
        {"end condition read before the end effects",
         counter("action a() { duration := 1; [end] not p; [end] p := true; [end] done := true; };\ngoal [end] done;"),
         "plan of 1 steps"},
    });
}

TEST_F(SemanticsTest, ActionsWithANegativeDurationNeverRun) {
    const std::string negative = "action go() { duration := -1; [start] done := true; };\n";
    const std::string from_fluent = R"(
fluent integer[-5, 5] d := -1;
action set_d() { duration := 1; [start] d := 2; };
action go() { duration := d; [start] done := true; };
)";
    run({
        {"constant negative duration", counter(negative + "goal [end] done;"), "no plan"},
        {"constant negative duration, another route",
         counter(negative + "action slow() { duration := 5; [end] done := true; };\ngoal [end] done;"),
         "plan of 1 steps"},
        {"duration read from a fluent, negative until set", counter(from_fluent + "goal [end] done;"),
         "plan of 2 steps"},
        {"happening after the end", counter("action go() { duration := 1; [start + 2] done := true; };\ngoal [end] done;"),
         "no plan"},
        {"happening inside the run", counter("action go() { duration := 3; [start + 2] done := true; };\ngoal [end] done;"),
         "plan of 1 steps"},
    });
}

TEST_F(SemanticsTest, ConditionsOfTheProblemAtItsStartAndOverThePlan) {
    // risky reaches b but drops safe while it runs; careful reaches b keeping
    // it.
    const std::string actions = R"(
fluent boolean a := false;
fluent boolean b := false;
fluent boolean safe := true;
action make_a() { duration := 1; [start] a := true; };
action risky() { duration := 1; [start] safe := false; [end] safe := true; [end] b := true; };
)";
    const std::string careful = "action careful() { duration := 3; [start] a; [end] b := true; };\n";
    run({
        {"goal at the start that fails", actions + "goal [start] a;", "no plan"},
        {"goal at the start that holds", actions + "goal [start] not a; goal [end] a;", "plan of 1 steps"},
        {"condition over the plan that every route breaks", actions + "[all] safe;\ngoal [end] b;", "no plan"},
        {"condition over the plan that one route keeps", actions + careful + "[all] safe;\ngoal [end] b;",
         "plan of 2 steps"},
        {"contains over the plan", actions + "[all] contains a;\ngoal [end] b;", "plan of 2 steps"},
        // risky drops safe between its start and its end only.
        {"contains over the plan met inside a step", actions + "[all] contains not safe;\ngoal [end] b;",
         "plan of 1 steps"},
        {"contains over the plan out of reach",
         actions + "fluent boolean never := false;\n[all] contains never;\ngoal [end] b;",
         "no plan"},
    });
}

// Steps that write different fluents of one invariant or landmark may not
// overlap in the schedule: the plan orders every step that changes them.
TEST_F(SemanticsTest, StepsThatChangeWhatTheProblemWatchesDoNotOverlap) {
    const std::string actions = R"(
fluent boolean x := false;
fluent boolean y := false;
action set_x() { duration := 1; [start] x := true; };
action slow_y() { duration := 10; [end] y := true; };
action clear_x() { duration := 1; [start] x := false; };
)";
    const std::string invariant = R"(
fluent boolean x := true;
fluent boolean y := false;
action slow_y() { duration := 10; [end] y := true; };
action clear_x() { duration := 1; [start] x := false; };
[all] x or y;
goal [end] y and not x;
)";
    const std::string landmark = actions + "[all] contains x and y;\ngoal [end] y and not x;\n";
    run({
        {"condition over the plan", invariant, "plan of 2 steps"},
        {"contains over the plan", landmark, "plan of 3 steps"},
    });
}

TEST_F(SemanticsTest, ConditionsTheSearchCannotReadAreRefusedByName) {
    const std::string fluents = "fluent boolean a := false;\naction go() { duration := 1; [start] a := true; };\n";
    struct Refusal {
        const char* statement;
        std::string error;
    };
    for (const Refusal& r : {
             Refusal{"goal [10] a;", "InternalError: Search planner does not support the timed condition: [10] a"},
             Refusal{"[start, end - 1] a;",
                     "InternalError: Search planner does not support the timed condition: [start, (end - 1)] a"},
             Refusal{"(all) a;", "InternalError: Search planner does not support the timed condition: (all) a"},
             Refusal{"[start, 5] contains a;",
                     "InternalError: Search planner does not support the timed condition: [start, 5] contains a"},
             Refusal{"[5, 5] contains a;",
                     "InternalError: Search planner does not support the timed condition: [5, 5] contains a"},
         }) {
        SCOPED_TRACE(r.statement);
        EXPECT_EQ(outcome(fluents + r.statement + "\n", false), r.error);
        EXPECT_EQ(outcome(fluents + r.statement + "\n", true), r.error);
    }
}

// The refusal comes from the constructor, before any search.
TEST_F(SemanticsTest, DurationThatCannotBeReadIsRefusedWhenThePlannerIsBuilt) {
    for (const char* duration : {"duration == d;", "duration >= 2;", ""}) {
        SCOPED_TRACE(duration);
        Environment own;
        own.configuration.set_value("zavudod-heuristic", std::string("blind"));
        auto problem = parse_anml(own, std::string("fluent integer[0, 5] d := 2;\nfluent boolean g := false;\n") +
                                           "action go() { " + duration + " [start] g := true; };\ngoal [end] g;\n");
        EXPECT_EQ(error_text([&] { Planner(own, problem, 0, {}); }),
                  "InternalError: Actions duration not specified! (in action go)");
    }
}

}  // namespace
}  // namespace ruvel::testing
