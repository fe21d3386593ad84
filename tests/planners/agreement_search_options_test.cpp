// Every planner, and the forward planner with the search options users
// combine, on problems where those options went wrong: plans whose deordered
// schedule moved an effect before the one that kept a condition in force
// true, and problems without a plan whose search never ended because it
// repeated states later and later in time.
#include <map>
#include <string>

#include "planners/agreement_option_sets.h"

namespace ruvel::testing {
namespace {

const std::map<std::string, Expectation> kNoTimedConditions = one_step_at_a_time(kTimedConditionRefused);


// An effect that breaks one side of a condition in force while the other
// side holds: the schedule must keep it after the effect that made the
// other side true, although the two share no fluent.
TEST(SearchOptionsAgreement, ConditionsInForceKeepTheirSupport) {
    const AgreementCase cases[] = {
        {"a disjunction over the whole plan",
         R"(
fluent boolean x := true;
fluent boolean y := false;
action slow_y() { duration := 10; [end] y := true; };
action clear_x() { duration := 1; [start] x := false; };
[all] x or y;
goal [end] y and not x;
)",
         {Answer::Plan},
         {},
         {{"0: slow_y() [10]\n0: clear_x() [1]\n", false}, {"0: slow_y() [10]\n10: clear_x() [1]\n", true}}},
        {"a disjunction over an interval of the problem",
         R"(
fluent boolean p := true;
fluent boolean q := false;
action make_q() { duration := 7; [end] q := true; };
action drop_p() { duration := 1; [start] p := false; };
[3, 30] p or q;
goal [end] q and not p;
)",
         {Answer::Plan},
         kNoTimedConditions,
         {{"0: make_q() [7]\n0: drop_p() [1]\n", false}, {"0: make_q() [7]\n7: drop_p() [1]\n", true}}},
        {"a disjunction of comparisons",
         R"(
fluent integer[0, 5] a := 1;
fluent integer[0, 5] b := 0;
action raise_b() { duration := 4; [end] b := 2; };
action zero_a() { duration := 1; [start] a := 0; };
[all] a > 0 or b > 0;
goal [end] a == 0 and b == 2;
)",
         {Answer::Plan},
         {}},
        // p holds it, then q, then r.
        {"a disjunction held by three fluents in turn",
         R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean r := false;
action make_q() { duration := 5; [end] q := true; };
action make_r() { duration := 9; [end] r := true; };
action drop_p() { duration := 1; [start] p := false; };
action drop_q() { duration := 1; [start] q := false; };
[all] p or q or r;
goal [end] r and not p and not q;
)",
         {Answer::Plan},
         {}},
        {"a conjunction that gives way to a fluent",
         R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean s := true;
action make_q() { duration := 8; [end] q := true; };
action drop_p() { duration := 1; [start] p := false; };
action drop_s() { duration := 2; [end] s := false; };
[all] (p and s) or q;
goal [end] q and not p and not s;
)",
         {Answer::Plan},
         {}},
        // watch must start while p holds and end when it does not: drop_p
        // runs inside watch, after make_q.
        {"a disjunction over an action's own interval",
         R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean done := false;
action watch() { duration := 20; [start] p and not q; [start, end] p or q; [end] not p; [end] done := true; };
action make_q() { duration := 6; [end] q := true; };
action drop_p() { duration := 2; [start] p := false; };
goal [end] done;
)",
         {Answer::Plan},
         one_step_at_a_time({Answer::NoPlan}),
         {{"0: watch() [20]\n0: make_q() [6]\n0.01: drop_p() [2]\n", false},
          {"0: watch() [20]\n0: make_q() [6]\n6: drop_p() [2]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement_with_options(c);
}

// Problems without a plan whose actions can run again and again, alone or
// taking turns, with only the goals at the end waiting: the search comes
// back to the same fluent values and pending events later in time, and must
// still end.
TEST(SearchOptionsAgreement, SearchesWithoutPlanEnd) {
    const AgreementCase cases[] = {
        {"two actions set one integer at their start, the goal reads another",
         R"(
fluent integer[0, 3] z := 0;
fluent integer[0, 3] y := 0;
action y_up() { duration := 1; [start] y := 1; };
action y_down() { duration := 1; [start] y := 0; };
goal [end] y == 1;
goal [end] z == 1;
)",
         {Answer::NoPlan}},
        {"the same with the effects at the ends",
         R"(
fluent integer[0, 3] z := 0;
fluent integer[0, 3] y := 0;
action y_up() { duration := 1; [end] y := 1; };
action y_down() { duration := 1; [end] y := 0; };
goal [end] y == 1;
goal [end] z == 1;
)",
         {Answer::NoPlan}},
        {"booleans set at different times of actions of different lengths",
         R"(
fluent boolean z := false;
fluent boolean y := false;
action up() { duration := 2; [start] y := true; };
action down() { duration := 3; [end] y := false; };
goal [end] z;
)",
         {Answer::NoPlan}},
        {"a counter up and down",
         R"(
fluent integer[0, 3] n := 0;
fluent integer[0, 3] m := 0;
action inc() { duration := 2; [start] n < 3; [end] n := n + 1; };
action dec() { duration := 1; [start] n > 0; [start] n := n - 1; };
goal [end] n == 2;
goal [end] m == 3;
)",
         {Answer::NoPlan}},
        {"actions without a longest duration",
         R"(
fluent boolean y := false;
fluent boolean z := false;
action up() { duration >= 1; [end] y := true; };
action down() { duration >= 2; [end] y := false; };
goal [end] y and z;
)",
         {Answer::NoPlan},
         one_step_at_a_time({Answer::Refused, "Actions duration not specified!"})},
        {"a long action running while others take turns",
         R"(
fluent boolean y := false;
fluent boolean z := false;
fluent boolean w := false;
action long() { duration := 50; [end] w := true; };
action up() { duration := 1; [start] y := true; };
action down() { duration := 1; [end] y := false; };
goal [end] w and z;
)",
         {Answer::NoPlan}},
        {"effects inside the actions",
         R"(
fluent boolean y := false;
fluent boolean z := false;
action up() { duration := 4; [start] not y; [start + 1] y := true; };
action down() { duration := 4; [start] y; [end - 1] y := false; };
goal [end] y;
goal [end] z;
)",
         {Answer::NoPlan}},
        {"conditions over the actions and over the whole plan",
         R"(
fluent integer[0, 3] y := 0;
fluent boolean z := false;
action up() { duration := 2; [start, end] y < 2; [end] y := 1; };
action down() { duration := 3; (start, end) y < 2; [start + 1] y := 0; };
[all] y < 3;
goal [end] z;
)",
         {Answer::NoPlan}},
        {"a timed effect far ahead",
         R"(
fluent boolean y := false;
fluent boolean z := false;
fluent boolean t := false;
[100] t := true;
action up() { duration := 1; [end] y := true; };
action down() { duration := 1; [end] y := false; };
goal [end] y and z and t;
)",
         {Answer::NoPlan},
         one_step_at_a_time(kTimedEffectRefused)},
        // The copies of go are interchangeable: states that differ only in
        // which of them run, or in the order they were opened, are one.
        {"six copies of one action beside two timed facts",
         R"(
type T;
instance T o1, o2, o3, o4, o5, o6;
fluent boolean q := false;
fluent boolean h := false;
[39] h := true;
[49] h := false;
action go(T x) { duration := 4; [end] q := true; };
goal [end] { q; h; };
)",
         {Answer::NoPlan},
         one_step_at_a_time(kTimedEffectRefused)},
        // The copies are told apart by ok(x), which spoil(x) takes away;
        // the goal reads h after the fact at 49.
        {"copies told apart by a fluent an action spoils beside two timed facts",
         R"(
type T;
instance T o1, o2, o3;
fluent boolean q := false;
fluent boolean h := false;
fluent boolean ok(T x) := true;
[39] h := true;
[49] h := false;
action go(T x) { duration := 4; [start] ok(x); [end] q := true; };
action spoil(T x) { duration := 1; [end] ok(x) := false; };
goal [end] { q; h; };
)",
         {Answer::NoPlan},
         one_step_at_a_time(kTimedEffectRefused)},
        // A counter makes every state new: the goal itself ends the search.
        {"a goal with a false conjunct beside a counter",
         R"(
fluent integer n := 0;
fluent boolean p := false;
action up() { duration := 1; [end] n := n + 1; [end] p := true; };
goal [end] { p; false; };
)",
         {Answer::NoPlan}},
    };
    for (const auto& c : cases) expect_agreement_with_options(c);
}

// The loop check cuts repetitions only: plans that run actions again, take
// turns or wait for a timed effect are still found.
TEST(SearchOptionsAgreement, PlansThatRepeatStatesAreStillFound) {
    const AgreementCase cases[] = {
        {"an action that needs the value another one takes back",
         R"(
fluent integer[0, 3] z := 0;
fluent integer[0, 3] y := 0;
action y_up() { duration := 1; [start] y := 1; };
action y_down() { duration := 1; [start] y := 0; };
action set_z() { duration := 2; [start] y == 1; [end] z := 1; };
goal [end] y == 0;
goal [end] z == 1;
)",
         {Answer::Plan}},
        {"three runs of one action",
         R"(
fluent integer[0, 5] n := 0;
action a() { duration := 3; [end] n := n + 1; };
goal [end] n == 3;
)",
         {Answer::Plan}},
        {"a value set, taken back and set again after a timed effect",
         R"(
fluent boolean y := false;
fluent boolean t := false;
fluent boolean seen := false;
[10] t := true;
action up() { duration := 1; [end] y := true; };
action down() { duration := 1; [end] y := false; };
action look() { duration := 1; [start] y and not t; [end] seen := true; };
goal [end] seen and y and t;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused)},
        // Copies of one action that tell the states they run in apart only
        // by their names: two must run at once, or end within a window.
        {"two of three interchangeable copies running at once",
         R"(
type L;
instance L l1, l2, l3;
fluent integer[0, 3] lit := 0;
fluent boolean done := false;
action light(L x) { duration := 4; [start] lit := lit + 1; [end] lit := lit - 1; };
action check() { duration := 1; [start] lit == 2; [end] done := true; };
goal [end] done;
)",
         {Answer::Plan},
         one_step_at_a_time({Answer::NoPlan})},
        {"two interchangeable copies ending inside a window of timed facts",
         R"(
type T;
instance T o1, o2, o3, o4;
fluent integer[0, 5] c := 0;
fluent boolean h := false;
[9] h := true;
[11] h := false;
action go(T x) { duration := 4; [end] h; [end] c := c + 1; };
goal [end] c == 2;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"5.01: go(o1) [4]\n5.02: go(o2) [4]\n", true}, {"4: go(o1) [4]\n5: go(o2) [4]\n", false}},
         12},
        // Two runs of one ground action whose statements all lie inside it
        // (the compilers split the second by the value of b2 it reads): the
        // forward planner starts the second after the first's end.
        {"two runs of an action whose statements lie inside it",
         R"(
fluent boolean b0 := false;
fluent boolean b2 := true;
action a0() { duration := 1; [start + 0.5] b2 := false; [start + 0.5] b0 := not b2; };
goal [end] b0;
)",
         {Answer::Plan},
         {},
         {{"0: a0() [1]\n0.5: a0() [1]\n", true}, {"0: a0() [1]\n1.01: a0() [1]\n", true},
          {"0: a0() [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement_with_options(c);
}

}  // namespace
}  // namespace ruvel::testing
