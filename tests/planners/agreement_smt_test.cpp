// Small problems whose reading every planner must share, run through every
// planner variant: timed statements of the problem, untimed conditions of
// actions, durations read from fluents or with no possible value, effects
// that write the duration, and optimisation with a contains condition.
#include <string>
#include <vector>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

struct SharedReadingCase {
    AgreementCase problem;
};

const std::vector<SharedReadingCase>& cases() {
    static const std::vector<SharedReadingCase> all = {
        {{"a condition of the problem over an interval",
          R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration := 1; [end] p := true; };
action b() { duration := 1; [end] q := true; };
[2, 6] p;
goal [end] q;
)",
          {Answer::Plan},
          {{"zavudod", {Answer::Refused}}, {"iw", {Answer::Refused}}},
          {{"0.75: a() [1]\n0.75: b() [1]\n", true}, {"1.5: a() [1]\n1.5: b() [1]\n", false}}}},
        {{"a goal at an instant",
          R"(
fluent boolean p := false;
action a() { duration := 2; [start] p := true; };
goal [4] p;
)",
          {Answer::Plan},
          {{"zavudod", {Answer::Refused}}, {"iw", {Answer::Refused}}},
          {{"2: a() [2]\n", true}, {"4.5: a() [2]\n", false}}}},
        {{"an effect of the problem at its end",
          R"(
fluent boolean p := false;
fluent boolean q := true;
action a() { duration := 3; [end] p := true; };
[end] q := false;
goal [end] p;
)",
          {Answer::Refused, "Unsupported timing for expression: [end] (q := false)"}}},
        {{"an untimed condition is read before the start's effects",
          R"(
fluent boolean p := true;
fluent boolean r := false;
action a() { duration := 1; p; [start] p := false; [end] r := true; };
goal [end] r;
)",
          {Answer::Plan},
          {},
          {{"0: a() [1]\n", true}}}},
        {{"an untimed condition that never holds",
          R"(
fluent boolean q := false;
fluent boolean r := false;
action a() { duration := 1; q; [end] r := true; };
goal [end] r;
)",
          {Answer::NoPlan},
          {},
          {{"0: a() [1]\n", false}}}},
        {{"a duration equal to a fluent the start changes",
          R"(
fluent float d := 2;
fluent boolean done := false;
action a() { duration == d; [start] d := 5; [end] done := true; };
goal [end] done;
)",
          {Answer::Plan},
          {{"zavudod", {Answer::Refused}}, {"iw", {Answer::Refused}}},
          {{"0: a() [2]\n", true}, {"0: a() [5]\n", false}}}},
        {{"a duration assigned from a fluent the start changes",
          R"(
fluent float d := 2;
fluent boolean done := false;
action a() { duration := d; [start] d := 5; [end] done := true; };
goal [end] done;
)",
          {Answer::Plan},
          {},
          {{"0: a() [2]\n", true}, {"0: a() [5]\n", false}}}},
        {{"two durations",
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
        {{"an end effect that writes the duration",
          R"(
fluent float f := 0;
fluent boolean p := false;
action a() { duration := 3; [end] f := duration; [end] p := true; };
goal [end] p and f == 3;
)",
          {Answer::Plan},
          {},
          {{"0: a() [3]\n", true}}}},
        {{"a contains condition with a makespan metric",
          R"(
fluent boolean p := false;
action a() { duration := 3; [end] p := true; };
[all] contains p;
::("metric", "minimize-makespan");
)",
          {Answer::Plan},
          {},
          {{"0: a() [3]\n", true}}}},
    };
    return all;
}

TEST(SharedReadingTest, EveryPlannerReadsTheConstructAlike) {
    for (const auto& c : cases()) expect_agreement(c.problem);
}

}  // namespace
}  // namespace ruvel::testing
