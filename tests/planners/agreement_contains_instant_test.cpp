// A contains condition over a window of one instant, of a step or of the
// problem, holds only the state before that instant's effects, as a
// condition at that instant does; a window that leaves its one instant out
// holds none and is never met. Each answer and each plan is checked as in
// agreement_fixture.h.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// A step a whose window of one instant, given as the problem's placeholder
// WINDOW, must see p, which flash holds from its start to its end.
std::string step_window(const std::string& window) {
    return R"(
fluent boolean p := false;
fluent boolean g := false;
action flash() { duration := 1; [start] p := true; [end] p := false; };
action a() { duration := 2; )" +
           window + R"( contains p; [end] g := true; };
goal [end] g;
)";
}

// The simple planner and iterated width run each step alone: a step whose
// window needs another step inside its run has no plan there.
TEST(ContainsInstantAgreement, AStepsWindowOfOneInstantIsReadThere) {
    const auto alone = one_step_at_a_time({Answer::NoPlan});
    const std::string point = step_window("[end]");
    const std::string two_ends = step_window("[start, start]");
    const std::string inner = step_window("[start + 1, start + 1]");
    const std::string by_duration = step_window("[start + 1, end - 1]");
    const std::string right_open = step_window("[start, start)");
    const std::string left_open = step_window("(start, start]");
    const AgreementCase cases[] = {
        {"a point window",
         point.c_str(),
         {Answer::Plan},
         alone,
         {{"0: a() [2]\n1.5: flash() [1]\n", true},
          {"0: a() [2]\n0.5: flash() [1]\n", false},
          {"0: a() [2]\n2: flash() [1]\n", false}}},
        {"a window whose two ends are one time",
         two_ends.c_str(),
         {Answer::Plan},
         alone,
         {{"0: flash() [1]\n0.5: a() [2]\n", true}, {"0: a() [2]\n0.5: flash() [1]\n", false}}},
        {"a window of one instant inside the run",
         inner.c_str(),
         {Answer::Plan},
         alone,
         {{"0: a() [2]\n0.5: flash() [1]\n", true}, {"0: a() [2]\n1: flash() [1]\n", false}}},
        // At duration 2 the two ends are one time; the simple planners read
        // no window between two anchors.
        {"a window whose ends meet at the action's duration",
         by_duration.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kTimedConditionRefused),
         {{"0: a() [2]\n0.5: flash() [1]\n", true}, {"0: a() [2]\n1: flash() [1]\n", false}}},
        // Open at its end only, the window still holds its start.
        {"a window open at its end",
         right_open.c_str(),
         {Answer::Plan},
         alone,
         {{"0: flash() [1]\n0.5: a() [2]\n", true}, {"0: a() [2]\n0.5: flash() [1]\n", false}}},
        {"a window that leaves its one instant out",
         left_open.c_str(),
         {Answer::NoPlan},
         {},
         {{"0: flash() [1]\n0.5: a() [2]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The problem's windows of one instant: at its start (where the window's
// instant is the initial state), inside it, at its end (a goal).
TEST(ContainsInstantAgreement, AProblemsWindowOfOneInstantIsTheConditionThere) {
    const AgreementCase cases[] = {
        {"at the start, met by the initial state",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 1; [end] p := true; [end] g := true; };
[start, start] contains not p;
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"at the start, not met by the initial state",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 1; [end] p := true; [end] g := true; };
[start, start] contains p;
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        {"from the start to time 0",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 1; [end] p := true; [end] g := true; };
[start, 0] contains not p;
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"inside the plan",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action flash() { duration := 2; [start] p := true; [end] p := false; [end] g := true; };
[5, 5] contains p;
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedConditionRefused),
         {{"4: flash() [2]\n", true}, {"0: flash() [2]\n", false}, {"5: flash() [2]\n", false}}},
        {"at the end",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 1; [end] p := true; [end] g := true; };
[end, end] contains p;
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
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
