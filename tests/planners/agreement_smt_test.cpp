// Small problems whose reading every planner must share, run through every
// planner variant: a duration constrained by a fluent the start changes, an
// effect and a goal on the duration's value, and optimisation with a
// contains condition.
#include <string>
#include <vector>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

const std::vector<AgreementCase>& smt_cases() {
    static const std::vector<AgreementCase> all = {
        {"a duration equal to a fluent the start changes",
          R"(
fluent float d := 2;
fluent boolean done := false;
action a() { duration == d; [start] d := 5; [end] done := true; };
goal [end] done;
)",
          {Answer::Plan},
          one_step_at_a_time({Answer::Refused}),
          {{"0: a() [2]\n", true}, {"0: a() [5]\n", false}}},
        {"an end effect that writes the duration",
          R"(
fluent float f := 0;
fluent boolean p := false;
action a() { duration := 3; [end] f := duration; [end] p := true; };
goal [end] p and f == 3;
)",
          {Answer::Plan},
          {},
          {{"0: a() [3]\n", true}}},
        {"a contains condition with a makespan metric",
          R"(
fluent boolean p := false;
action a() { duration := 3; [end] p := true; };
[all] contains p;
::("metric", "minimize-makespan");
)",
          {Answer::Plan},
          {},
          {{"0: a() [3]\n", true}}},
    };
    return all;
}

TEST(SharedReadingTest, EveryPlannerReadsTheConstructAlike) {
    for (const auto& c : smt_cases()) expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
