// Durations, untimed action conditions and the constructs the simple planner
// and iterated width refuse, run through the planners: each answer and each
// plan is checked as in agreement_fixture.h.

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

struct DurationCase {
    AgreementCase agreement;
};

TEST(AgreementDurationsTest, ActionsThatNoDurationFitsNeverRun) {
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

TEST(AgreementDurationsTest, AnEffectMayWriteTheDuration) {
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

TEST(AgreementDurationsTest, AnUntimedConditionOfAnActionHoldsAtItsStart) {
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
