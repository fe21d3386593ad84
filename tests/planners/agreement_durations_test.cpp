// Durations, untimed action conditions and the constructs the simple planner
// and iterated width refuse, run through the planners: each answer and each
// plan is checked as in agreement_fixture.h.

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// Wraps one AgreementCase, so each initializer below opens two braces before the case's name.
// After the name come the ANML text, the answer expected in general, the planners whose answer
// differs from it, and plan texts each paired with whether it must be accepted. An empty {} keeps
// the place of the differing planners when only plans follow.
struct DurationCase {
    AgreementCase agreement;
};

// A step must meet all the duration constraints of its action at once, so two assignments act as a
// conjunction and the later one does not replace the earlier.
TEST(AgreementDurationsTest, ActionsThatNoDurationFitsNeverRun) {
    // The first case lists a plan for each of the two constants, 1 and 2, and both are refused
    // because each breaks the other assignment. In the last case a's 1 + 1 folds to 2 and agrees
    // with its first assignment, so a can make p true. Then b, torn between 1 and 3, stays out and
    // only c can give q: the plan has to use a and c, which shows that one impossible action does
    // not spoil the rest.
    const DurationCase cases[] = {
        {{"two constant duration assignments",
          R"(
fluent boolean p := false;
action a() { duration := 1; duration := 2; [end] p := true; };
goal [end] p;
)",
          {Answer::NoPlan},
          {},
          {{"0: a() [1]\n", false}, {"0: a() [2]\n", false}}}},
        {{"a negative duration",
          R"(
fluent boolean p := false;
action a() { duration := -1; [end] p := true; };
goal [end] p;
)",
          {Answer::NoPlan}}},
        {{"a second assignment that the first one meets, beside an action no duration fits",
          R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration := 2; duration := 1 + 1; [end] p := true; };
action b() { duration := 1; duration := 3; [start] p; [end] q := true; };
action c() { duration := 1; [start] p; [end] q := true; };
goal [end] q;
)",
          {Answer::Plan}}},
    };
    for (const auto& c : cases) expect_agreement(c.agreement);
}

// A duration written as an expression of numbers and constants is the value
// the library's arithmetic folds it to (15 / 2 / 2 is 3), wherever a planner
// reads it: an action timed from both anchors, beside an action of uncertain
// duration, for the heuristics and the compilers.
TEST(AgreementDurationsTest, DurationsWrittenAsExpressionsOfNumbers) {
    // Division of integers drops the remainder at each step: 15 / 2 is 7 and 7 / 2 is 3, and k / 2
    // with k = 7 is 3 as well. The refused plans carry the exact quotients, 3.75 and 3.5. In the
    // accepted one, c starts at 0 while p is still false, a writes p at 1 and q at 3 - 1 = 2, and
    // b reads both at 2.01. The second case folds its bounds to 3 - 1 = 2 and 4, so 2 and 4 pass
    // while 1 and 4.5 fail. The last has no plan because a timed effect makes p1 true and no
    // action makes it false again.
    const DurationCase cases[] = {
        {{"folded durations beside an uncertain one",
          R"(
fluent boolean p := false;
fluent boolean q := false;
fluent boolean u := false;
constant integer k := 7;
action a() { duration := 15 / 2 / 2; [start + 1] p := true; [end - 1] q := true; };
action b() { duration := k / 2; [start] p and q; [end] p := false; };
action c() { duration :in [1, 2]; [start] not p; [end] u := true; };
goal [end] not p and q and u;
)",
          {Answer::Plan},
          {},
          {{"0: a() [3]\n0: c() [2]\n2.01: b() [3]\n", true},
           {"0: a() [3.75]\n0: c() [2]\n2.01: b() [3]\n", false},
           {"0: a() [3]\n0: c() [2]\n2.01: b() [3.5]\n", false}}}},
        {{"bounds folded on both sides",
          R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration >= 15 / 2 / 2 - 1; duration <= 9 / 2; [start + 1] p := true; [end - 1] q := true; };
goal [end] p and q;
)",
          {Answer::Plan},
          one_step_at_a_time({Answer::Refused, "Actions duration not specified"}),
          {{"0: a() [4]\n", true}, {"0: a() [2]\n", true}, {"0: a() [4.5]\n", false}, {"0: a() [1]\n", false}}}},
        // The written form of the reported problem: no plan, as with
        // `duration := 3`.
        {{"a folded duration beside an uncertain intermediate increase",
          R"(
type L;
instance L l1, l2;
fluent boolean r(L x, L y);
fluent boolean p1 := false;
fluent integer n := 0;
[start] forall(L x) { r(x, l1) := true; r(x, l2) := true; };
[5/2] p1 := true;
action a1() { duration :in [1, 2]; [start] p1; [all] n <= 3; [start + 3/2] n :+= 2; };
action a2() {
    duration := 15 / 2 / 2;
    [start] n == 13 / 2 / 3;
    [start + 3/2] r(l2, l1) := false;
    [end - 3/2] r(l2, l1) := false;
};
goal [end] not p1;
goal [end] r(l1, l2);
)",
          {Answer::NoPlan},
          {{"zavudod", kTimedEffectRefused},
           {"iw", kTimedEffectRefused},
           {"smt", {Answer::Refused, "Increase operator is not supported"}}}}},
    };
    for (const auto& c : cases) expect_agreement(c.agreement);
}

// In the first case d is 2 when a starts, so both assignments ask for 2 although the start then
// sets d to 3; a reading after that effect would ask for 3, the length of the refused plan. In the
// second case d stays 3 because no action writes it: a step of 3 breaks the constant assignment,
// and one of 2 breaks the fluent one.
TEST(AgreementDurationsTest, DurationsReadFromFluentsMeetTheOtherConstraintsInTheStartingState) {
    // The duration is read before the start's effects, and a second
    // assignment compares it with its value there.
    const DurationCase cases[] = {
        {{"a fluent duration that meets the constant one",
          R"(
fluent integer d := 2;
fluent boolean p := false;
action a() { duration := d; duration := 2; [start] d := 3; [end] p := true; };
goal [end] p;
)",
          {Answer::Plan},
          {},
          {{"0: a() [2]\n", true}, {"0: a() [3]\n", false}}}},
        {{"a fluent duration that does not",
          R"(
fluent integer d := 3;
fluent boolean p := false;
action a() { duration := d; duration := 2; [end] p := true; };
goal [end] p;
)",
          {Answer::NoPlan},
          {},
          {{"0: a() [3]\n", false}, {"0: a() [2]\n", false}}}},
    };
    for (const auto& c : cases) expect_agreement(c.agreement);
}

// An effect that reads the duration takes the length of its own step, at the start as well as at
// the end.
TEST(AgreementDurationsTest, AnEffectMayWriteTheDuration) {
    // The second case computes 2 * 2 + 1 = 5 at a's start, so b may run after it but not at 0,
    // where n is still 0. In the third, the value 4 lies above the bound 3, so the end of a cannot
    // happen and p, written at that same end, is out of reach. In the last, the duration is fixed
    // at 2 before the start sets d to 5, and n must become 2, not 5.
    const DurationCase cases[] = {
        {{"a float fluent set to the duration at the end",
          R"(
fluent float f := 0;
action a() { duration := 3; [end] f := duration; };
goal [end] f == 3;
)",
          {Answer::Plan},
          {},
          {{"0: a() [3]\n", true}}}},
        {{"a float fluent set from the duration at the start, read by a second action",
          R"(
fluent float n := 0;
fluent boolean p := false;
action a() { duration := 2; [start] n := duration * 2 + 1; };
action b() { duration := 1; [start] n == 5; [end] p := true; };
goal [end] p;
)",
          {Answer::Plan},
          {},
          {{"0: a() [2]\n3: b() [1]\n", true}, {"0: b() [1]\n", false}}}},
        {{"a value outside the fluent's bounds",
          R"(
fluent float[0.0, 3.0] f := 0.0;
fluent boolean p := false;
action a() { duration := 4; [end] f := duration; [end] p := true; };
goal [end] p;
)",
          {Answer::NoPlan}}},
        {{"a duration read from a fluent that the start changes",
          R"(
fluent integer[0, 10] d := 2;
fluent float n := 0;
action a() { duration := d; [start] d := 5; [end] n := duration; };
goal [end] n == 2;
)",
          {Answer::Plan},
          // The forward planner writes only a fixed duration into an effect.
          {{"ftp", {Answer::Refused, "An effect reads the duration of an action whose duration is not fixed"}}},
          {{"0: a() [2]\n", true}}}},
    };
    for (const auto& c : cases) expect_agreement(c.agreement);
}

// The condition is read in the state before the start's own effects and is not kept up during the
// run.
TEST(AgreementDurationsTest, AnUntimedConditionOfAnActionHoldsAtItsStart) {
    // In the second case a's start removes the p it needs, so the plan would fail if p were
    // required throughout or read after that write. The third also clears q at its start, but
    // needs b first: q becomes true at 1 and is read at 1.01, while a step at 0 finds it false.
    const DurationCase cases[] = {
        {{"a condition that never holds",
          R"(
fluent boolean q := false;
fluent boolean r := false;
action a() { duration := 1; q; [end] r := true; };
goal [end] r;
)",
          {Answer::NoPlan},
          {},
          {{"0: a() [1]\n", false}}}},
        {{"a condition the start's effect breaks",
          R"(
fluent boolean p := true;
fluent boolean r := false;
action a() { duration := 1; p; [start] p := false; [end] r := true; };
goal [end] r;
)",
          {Answer::Plan},
          {},
          {{"0: a() [1]\n", true}}}},
        {{"a condition that only an earlier step makes true",
          R"(
fluent boolean q := false;
fluent boolean r := false;
action b() { duration := 1; [end] q := true; };
action a() { duration := 1; q; [start] q := false; [end] r := true; };
goal [end] r;
)",
          {Answer::Plan},
          {},
          {{"0: b() [1]\n1.01: a() [1]\n", true}, {"0: a() [1]\n", false}}}},
    };
    for (const auto& c : cases) expect_agreement(c.agreement);
}

TEST(AgreementDurationsTest, WhatTheSimplePlannerAndIteratedWidthRefuseOrPlan) {
    // In the first case the goal needs only a, and the effect at 5 writes a fluent nobody reads,
    // yet its mere presence makes the one-step planners refuse. The two uncertain cases list no
    // differing planners, so these must plan them too. With a duration of at least 1, the writes
    // of p at the start and at the end of a never fall on the same instant.
    const DurationCase cases[] = {
        {{"a timed effect of the problem",
          R"(
fluent boolean p := false;
fluent boolean q := false;
[5] q := true;
action a() { duration := 1; [end] p := true; };
goal [end] p;
)",
          {Answer::Plan},
          one_step_at_a_time(kTimedEffectRefused)}},
        {{"an uncertain duration with an end effect",
          R"(
fluent boolean p := false;
action a() { duration :in [1, 3]; [end] p := true; };
goal [end] p;
)",
          {Answer::Plan}}},
        {{"an uncertain action writing one fluent at its start and its end",
          R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration :in [1, 3]; [start] p := true; [end] p := false; [end] q := true; };
goal [end] q;
)",
          {Answer::Plan}}},
    };
    for (const auto& c : cases) expect_agreement(c.agreement);
}

}  // namespace
}  // namespace ruvel::testing
