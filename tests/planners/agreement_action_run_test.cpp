// Statements of an action timed outside its run and two writes of one fluent
// by one action at one instant, run through the planners: such an action
// never runs (or, for an uncertain duration that only some of its values
// break, is refused), and each answer and plan is checked as in
// agreement_fixture.h.

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// Each test fills a table of cases and passes them one by one to expect_agreement. A case holds a
// name, a problem text, the expected answer, answers that differ for particular planners, and
// plans marked valid or not. Here the action's duration is fixed or, in one problem, so are both
// actions' durations, so a time such as end - 3 can be worked out from the start: at duration 2 it
// is start - 1, outside the run.
TEST(AgreementActionRunTest, StatementsOutsideTheRunLeaveTheActionNoDuration) {
    // In the two condition cases q is true from the beginning and nothing writes it, so the time
    // of the condition alone rules the action out: [start + 1, end + 1] reaches time 3 of a run
    // that ends at 2. A step written with duration 3 would bring end - 3 to the start, but it
    // breaks duration := 2 and is rejected too. In the last case b has duration 3, so its effect
    // falls exactly at its start, which is allowed, and b still gives a plan although a cannot
    // run.
    const AgreementCase cases[] = {
        {"an effect before the start",
         R"(
fluent boolean p := false;
action a() { duration := 2; [end - 3] p := true; };
goal [end] p;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [2]\n", false}, {"1: a() [3]\n", false}}},
        {"an effect after the end",
         R"(
fluent boolean p := false;
action a() { duration := 2; [start + 5] p := true; };
goal [end] p;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [2]\n", false}}},
        {"an effect before the start of every run",
         R"(
fluent boolean p := false;
action a() { duration := 2; [start - 1] p := true; };
goal [end] p;
)",
         {Answer::NoPlan}},
        {"a condition after the end",
         R"(
fluent boolean p := false;
fluent boolean q := true;
action a() { duration := 2; [start + 5] q; [end] p := true; };
goal [end] p;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [2]\n", false}}},
        {"a condition over an interval past the end",
         R"(
fluent boolean p := false;
fluent boolean q := true;
action a() { duration := 2; [start + 1, end + 1] q; [end] p := true; };
goal [end] p;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [2]\n", false}}},
        {"a statement outside the run of an action with parameters",
         R"(
type T;
instance T o1, o2;
fluent boolean p(T x);
[start] p(o1) := false;
[start] p(o2) := false;
action a(T x) { duration := 2; [end - 3] p(x) := true; };
goal [end] p(o1);
)",
         {Answer::NoPlan},
         {},
         {{"0: a(o1) [2]\n", false}}},
        {"a statement outside the run of an action of a user type",
         R"(
type Robot with {
    fluent boolean done;
    action go() { duration := 2; [end - 3] done := true; };
};
instance Robot r1;
[start] r1.done := false;
goal [end] r1.done;
)",
         {Answer::NoPlan},
         {},
         {{"0: r1.go() [2]\n", false}}},
        {"an action that runs beside one that never does",
         R"(
fluent boolean p := false;
action a() { duration := 2; [end - 3] p := true; };
action b() { duration := 3; [end - 3] p := true; };
goal [end] p;
)",
         {Answer::Plan},
         {},
         {{"0: b() [3]\n", true}, {"0: a() [2]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The outcome depends on who picks the duration. With a controllable range the planner may keep to
// the values that fit, so one good value is enough for a plan. With an uncertain one it cannot
// choose, so a range with both good and bad values is refused, while a range with no good value
// just leaves the action out.
TEST(AgreementActionRunTest, ARangeOfDurationsKeepsThoseThatHoldTheStatements) {
    // An effect at end - 3 needs a duration of at least 3, so from [1, 4] the plans with 3 and 4
    // hold and the one with 2 does not; an effect at start + 1 accepts 1 but not 0.5. The range
    // [1, 2] has no planner-specific answers: even planners that refuse a range for lacking a
    // fixed duration are expected to find no plan. For the uncertain [1, 4], the plan with
    // duration 4 is rejected as well, because a shorter value could occur.
    const AgreementCase cases[] = {
        {"a controllable range whose short durations put an effect before the start",
         R"(
fluent boolean p := false;
action a() { duration >= 1; duration <= 4; [end - 3] p := true; };
goal [end] p;
)",
         {Answer::Plan},
         // The simple planners need a fixed duration.
         one_step_at_a_time({Answer::Refused, "Actions duration not specified!"}),
         {{"0: a() [3]\n", true}, {"0: a() [4]\n", true}, {"0: a() [2]\n", false}}},
        {"no duration constraint, and an effect after the start",
         R"(
fluent boolean p := false;
action a() { [start + 1] p := true; };
goal [end] p;
)",
         {Answer::Plan},
         one_step_at_a_time({Answer::Refused, "Actions duration not specified!"}),
         {{"0: a() [1]\n", true}, {"0: a() [0.5]\n", false}}},
        {"a controllable range none of whose durations holds the statements",
         R"(
fluent boolean p := false;
action a() { duration >= 1; duration <= 2; [end - 3] p := true; };
goal [end] p;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [2]\n", false}}},
        {"an uncertain duration that only some values break",
         R"(
fluent boolean p := false;
action a() { duration :in [1, 4]; [end - 3] p := true; };
goal [end] p;
)",
         {Answer::Refused,
          "Action a cannot run for every duration it may take: at duration 1, [(end - 3)] (p := true) falls before "
          "its start"},
         {},
         {{"0: a() [4]\n", false}}},
        {"an uncertain duration that every value breaks",
         R"(
fluent boolean p := false;
action a() { duration :in [1, 2]; [end - 3] p := true; };
goal [end] p;
)",
         {Answer::NoPlan}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// Neither the order of writing nor equal values settles a clash: n := 1 followed by n := 2 does
// not leave 2, and p := true given twice still rules the action out. What counts is the instant
// and the fluent after durations and arguments are filled in.
TEST(AgreementActionRunTest, TwoWritesOfOneFluentAtOneInstantLeaveTheActionNoRun) {
    // At duration 2, start + 1 and end - 1 are both time 1 and clash; at duration 3 they are times
    // 1 and 2, so n ends as 2 and the goal holds. Likewise a(o1, o1) writes f(o1) twice, while
    // a(o2, o1) sets f(o2) to 1 and f(o1) to 2, which is the goal. Such an action must therefore
    // lose only the clashing durations or arguments, not all its runs.
    const AgreementCase cases[] = {
        {"two end effects on one fluent",
         R"(
fluent integer[0, 5] n := 0;
action a() { duration := 1; [end] n := 1; [end] n := 2; };
goal [end] n == 2;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        {"two start effects of one value",
         R"(
fluent boolean p := false;
action a() { duration := 1; [start] p := true; p := true; };
goal [end] p;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        {"writes at start + 1 and end - 1 of a duration of 2",
         R"(
fluent integer[0, 5] n := 0;
action a() { duration := 2; [start + 1] n := 1; [end - 1] n := 2; };
goal [end] n == 2;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [2]\n", false}}},
        {"writes at start + 1 and end - 1 of a range that holds other durations",
         R"(
fluent integer[0, 5] n := 0;
action a() { duration >= 2; duration <= 3; [start + 1] n := 1; [end - 1] n := 2; };
goal [end] n == 2;
)",
         {Answer::Plan},
         one_step_at_a_time({Answer::Refused, "Actions duration not specified!"}),
         {{"0: a() [3]\n", true}, {"0: a() [2]\n", false}}},
        {"writes of one reference through two parameters",
         R"(
type T;
instance T o1, o2;
fluent integer[0, 5] f(T x);
[start] f(o1) := 0;
[start] f(o2) := 0;
action a(T x, T y) { duration := 1; [end] f(x) := 1; [end] f(y) := 2; };
goal [end] f(o1) == 2 and f(o2) == 1;
)",
         {Answer::Plan},
         {},
         {{"0: a(o2, o1) [1]\n", true}, {"0: a(o1, o1) [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A statement at end - d of an action of fixed duration d happens at its
// start: it reads the state before the start's effects, as [start] does.
TEST(AgreementActionRunTest, AStatementAtEndMinusTheDurationIsReadAtTheStart) {
    // Reading the state after the start's effects would turn each answer round. In the first case
    // p1 is still true when p0 := p1 reads it, so p0 becomes true; read later it would be false
    // and the goal would fail. In the second the condition likewise sees p1 before it is cleared.
    // In the third p1 is false until the start sets it, so the condition at end - 1 fails and
    // there is no plan.
    const AgreementCase cases[] = {
        {"an effect reading what the start writes",
         R"(
fluent boolean p0 := false;
fluent boolean p1 := true;
action a0() { duration := 1; [start] p1 := false; [end - 1] p0 := p1; };
goal [end] p0;
)",
         {Answer::Plan},
         {},
         {{"0: a0() [1]\n", true}}},
        {"a condition on what the start writes",
         R"(
fluent boolean p0 := false;
fluent boolean p1 := true;
action a0() { duration := 2; [start] p1 := false; [end - 2] p1; [end] p0 := true; };
goal [end] p0;
)",
         {Answer::Plan},
         {},
         {{"0: a0() [2]\n", true}}},
        {"a condition the start's effect does not make true",
         R"(
fluent boolean p0 := false;
fluent boolean p1 := false;
action a0() { duration := 1; [start] p1 := true; [end - 1] p1; [end] p0 := true; };
goal [end] p0;
)",
         {Answer::NoPlan},
         {},
         {{"0: a0() [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
