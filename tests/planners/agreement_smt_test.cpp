// Small problems whose reading every planner must share, run through every
// planner variant: a duration constrained by a fluent the start changes, an
// effect and a goal on the duration's value, optimisation with a contains
// condition, and copies of one action that must start at one instant.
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
        // Each work must run inside wrap's single run, so both start with it;
        // the SMT planner gives an action one set of arguments per step and
        // never starts two copies at one instant (it warns so).
        {"two copies of one action that must start together",
          R"(
type Robot;
instance Robot r1, r2;
fluent boolean p := false;
fluent boolean used := false;
fluent boolean done(Robot r) := false;
action wrap() { duration := 1; [start] (not used); [start] used := true; [start] p := true; [end] p := false; };
action work(Robot r) { duration := 1; (start, end) p; [end] done(r) := true; };
goal [end] done(r1) and done(r2);
)",
          {Answer::Plan},
          // The simple planners run each step alone, start to end.
          {{"smt", {Answer::NoPlan}}, {"zavudod", {Answer::NoPlan}}, {"iw", {Answer::NoPlan}}},
          {{"0: wrap() [1]\n0: work(r1) [1]\n0: work(r2) [1]\n", true},
           {"0: wrap() [1]\n0: work(r1) [1]\n1/100: work(r2) [1]\n", false}}},
    };
    return all;
}

TEST(SharedReadingAgreement, EveryPlannerReadsTheConstructAlike) {
    for (const auto& c : smt_cases()) expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
