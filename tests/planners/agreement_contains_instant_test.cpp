// A contains condition of a step over a window of one instant holds only the
// state before that instant's effects, as a condition at that instant does.
// Each answer and each plan is checked as in agreement_fixture.h.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

const Expectation kPointContainsRefused{Answer::Refused,
                                        "no condition can be contained in a single-point interval"};

TEST(ContainsInstantAgreement, AWindowOfOneInstantIsReadThere) {
    const AgreementCase cases[] = {
        {"a point window",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action flash() { duration := 1; [start] p := true; [end] p := false; };
action a() { duration := 2; [end] contains p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {{"smt", kPointContainsRefused}, {"zavudod", kTimedConditionRefused}, {"iw", kTimedConditionRefused}},
         {{"0: a() [2]\n1.5: flash() [1]\n", true},
          {"0: a() [2]\n0.5: flash() [1]\n", false},
          {"0: a() [2]\n2: flash() [1]\n", false}}},
        {"a window whose two ends are one time",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action flash() { duration := 1; [start] p := true; [end] p := false; };
action a() { duration := 2; [start, start] contains p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {{"zavudod", kTimedConditionRefused}, {"iw", kTimedConditionRefused}},
         {{"0: flash() [1]\n0.5: a() [2]\n", true}, {"0: a() [2]\n0.5: flash() [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A step's contains condition over an interval that ends with the plan holds
// in one of the states up to its end, before the step's own end effects;
// only one of the problem's that reaches the problem's end holds in the
// state the plan leaves.
TEST(ContainsInstantAgreement, AStepsWindowEndingWithThePlanLeavesItsEndEffectsAfter) {
    const AgreementCase c{"met only by the step's own end effect",
                          R"(
fluent boolean r := false;
fluent boolean g := false;
action c() { duration := 3; [start, end] contains r; [end] r := true; [end] g := true; };
goal [end] g;
)",
                          {Answer::NoPlan},
                          {{"zavudod", kTimedConditionRefused}, {"iw", kTimedConditionRefused}},
                          {{"0: c() [3]\n", false}}};
    expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
