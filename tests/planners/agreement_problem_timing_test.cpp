// Every planner on statements of the problem at other times than its start
// and end, on timed effects, on durations read from fluents and on repeated
// runs of one action: each answer and each plan must agree with the
// validator and the replay.
#include <string>

#include "planners/agreement_fixture.h"
#include "planners/agreement_option_sets.h"

namespace ruvel::testing {
namespace {

// The simple planner and iterated width refuse timed conditions and timed
// effects of the problem, naming them.

TEST(ProblemTimingAgreement, ConditionsOverIntervalsAndAtInstants) {
    const AgreementCase cases[] = {
        {"a condition over an interval, the goal at the end",
         R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration := 1; [end] p := true; };
action b() { duration := 1; [end] q := true; };
[2, 6] p;
goal [end] q;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedConditionRefused),
         {{"0.75: a() [1]\n0.75: b() [1]\n", true}, {"3: a() [1]\n3: b() [1]\n", false}}},
        {"a goal at an instant before the end",
         R"(
fluent boolean p := false;
action a() { duration := 2; [start] p := true; };
goal [4] p;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedConditionRefused),
         {{"0: a() [2]\n", true}, {"5: a() [2]\n", false}}},
        // Nothing makes p true: the deordered search must still end, although
        // b could be opened again and again.
        {"a condition over an interval that never holds",
         R"(
fluent boolean p := false;
fluent boolean q := false;
action b() { duration := 1; [end] q := true; };
[2, 6] p;
goal [end] q;
)",
         {Answer::NoPlan},
         one_step_at_a_time(kTimedConditionRefused)},
        {"a contains constraint over the whole plan",
         R"(
fluent boolean p := false;
action a() { duration := 3; [end] p := true; };
[all] contains p;
)",
         {Answer::Plan},
         {},
         {{"0: a() [3]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

TEST(ProblemTimingAgreement, ATimedConditionJustAfterAWrite) {
    const AgreementCase cases[] = {
        // A condition of the problem is no happening: a write of what it
        // reads lies at least 10^-5 before it, not plan-epsilon.
        {"a timed condition 0.005 after the write it reads",
         R"(
fluent boolean h1 := false;
action take1() { duration := 1; [end] h1 := true; };
[1.005] h1;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedConditionRefused),
         {{"0: take1() [1]\n", true}}},
        {"a timed condition 0.005 after two steps' writes",
         R"(
fluent boolean h1 := false;
fluent boolean h2 := false;
action take1() { duration := 1; [end] h1 := true; };
action take2() { duration := 1; [end] h2 := true; };
[1.005] h1 and h2;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedConditionRefused),
         {{"0: take1() [1]\n0: take2() [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement_with_options(c);
}

TEST(ProblemTimingAgreement, TimedEffects) {
    const AgreementCase cases[] = {
        // The timed effect writes the value p has already; the action's end
        // must come after it.
        {"a timed effect that changes nothing",
         R"(
fluent boolean p := true;
[5] p := true;
action a() { duration := 2.5; [end] p := false; };
goal [end] not p;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"2.51: a() [2.5]\n", true}, {"0: a() [2.5]\n", false}}},
        // The plan ends after the last timed effect, which breaks the goal.
        {"the last timed effect breaks the goal",
         R"(
fluent boolean w := false;
[1] w := true;
[4] w := false;
goal [end] w;
)",
         {Answer::NoPlan},
         one_step_at_a_time(kTimedEffectRefused)},
        {"the last timed effect makes the goal",
         R"(
fluent boolean w := true;
[1] w := false;
[4] w := true;
goal [end] w;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused)},
    };
    for (const auto& c : cases) expect_agreement(c);
}

TEST(ProblemTimingAgreement, AnEffectOfTheProblemAtItsEndIsRefused) {
    const char* problems[] = {
        R"(
fluent boolean p := false;
fluent boolean q := true;
action a() { duration := 3; [end] p := true; };
[end] q := false;
goal [end] p;
)",
        R"(
fluent boolean p := false;
fluent boolean q := true;
action a() { duration := 3; [end] p := true; };
[end - 1] q := false;
goal [end] p;
)",
    };
    const char* statements[] = {"[end] (q := false)", "[(end - 1)] (q := false)"};
    for (std::size_t i = 0; i < 2; ++i) {
        AgreementCase c{"an effect of the problem anchored at its end", problems[i],
                        {Answer::Refused, std::string("Unsupported timing for expression: ") + statements[i]}};
        // The simple planner and iterated width refuse every other timed
        // effect of the problem as such.
        if (i == 1) c.except = one_step_at_a_time(kTimedEffectRefused);
        expect_agreement(c);
    }
}

TEST(ProblemTimingAgreement, Durations) {
    // The duration is read in the state before the start's effects.
    expect_agreement({"a duration read from a fluent the start writes",
                      R"(
fluent integer[0, 10] d := 2;
fluent boolean r := false;
action a() { duration := d; [start] d := 5; [end] r := true; };
goal [end] r;
)",
                      {Answer::Plan},
                      {},
                      {{"0: a() [2]\n", true}, {"0: a() [5]\n", false}}});
}

TEST(ProblemTimingAgreement, RepeatedRunsOfOneAction) {
    expect_agreement({"two runs of one action",
                      R"(
fluent integer[0, 5] n := 0;
action a() { duration := 3; [end] n := n + 1; };
goal [end] n == 2;
)",
                      {Answer::Plan}});
}

}  // namespace
}  // namespace ruvel::testing
