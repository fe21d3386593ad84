// Every planner on conditions over intervals that another step, a timed
// effect of the problem or the step's own effects could break between the
// step's start and its end: the plans found keep them, and listed plans that
// break them, with nothing happening after the break up to the step's end,
// are refused by the validator and the replay alike.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {


TEST(IntervalConditionsAgreement, AnotherStepMustNotBreakThemInside) {
    const AgreementCase cases[] = {
        {"over all, broken by another step",
         R"(
fluent boolean p := true;
fluent boolean g := false;
action needp() { duration := 5; [all] p; [start] g := true; };
action kill() { duration := 1; [start] p := false; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: needp() [5]\n", true}, {"0: needp() [5]\n1: kill() [1]\n", false}}},
        // The goal needs both steps: the kill must come after the interval.
        {"an open interval, the breaking step needed",
         R"(
fluent boolean p := true;
fluent boolean g := false;
action needp() { duration := 5; (start, end) p; [start] g := true; };
action kill() { duration := 1; [start] p := false; };
goal [end] g and not p;
)",
         {Answer::Plan},
         {},
         {{"0: needp() [5]\n6: kill() [1]\n", true},
          {"0: needp() [5]\n4: kill() [1]\n", false},
          {"0: needp() [5]\n0: kill() [1]\n", false}}},
        {"a sub-interval",
         R"(
fluent boolean p := true;
fluent boolean g := false;
action needp() { duration := 5; [start + 1, end - 1] p; [start] g := true; };
action kill() { duration := 1; [start] p := false; };
goal [end] g and not p;
)",
         {Answer::Plan},
         {},
         {{"0: needp() [5]\n4.5: kill() [1]\n", true}, {"0: needp() [5]\n2: kill() [1]\n", false}}},
        {"a numeric condition",
         R"(
fluent integer n := 5;
fluent boolean g := false;
action use() { duration := 5; [all] n >= 3; [start] g := true; };
action drain() { duration := 1; [start] n := 2; };
goal [end] g and n < 3;
)",
         {Answer::Plan},
         {},
         {{"0: use() [5]\n6: drain() [1]\n", true}, {"0: use() [5]\n1: drain() [1]\n", false}}},
        {"broken after a mid-step effect",
         R"(
fluent boolean p := true;
fluent boolean h := false;
action needp() { duration := 5; [all] p; [start + 2] h := true; };
action kill() { duration := 1; [start] p := false; };
goal [end] h and not p;
)",
         {Answer::Plan},
         {},
         {{"0: needp() [5]\n6: kill() [1]\n", true}, {"0: needp() [5]\n3: kill() [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

TEST(IntervalConditionsAgreement, TheStepsOwnEffectsAndTimedEffectsBreakThem) {
    const AgreementCase cases[] = {
        {"a timed effect inside the interval",
         R"(
fluent boolean p := true;
fluent boolean g := false;
action needp() { duration := 5; [all] p; [start] g := true; };
[2] p := false;
goal [end] g;
)",
         {Answer::NoPlan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0: needp() [5]\n", false}}},
        {"the step's own start effect",
         R"(
fluent boolean p := true;
fluent boolean g := false;
action needp() { duration := 5; [all] p; [start] p := false; [start] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: needp() [5]\n", false}}},
        {"the step's own end effect",
         R"(
fluent boolean p := true;
fluent boolean g := false;
action needp() { duration := 5; [all] p; [end] p := false; [start] g := true; };
goal [end] g and not p;
)",
         {Answer::Plan},
         {},
         {{"0: needp() [5]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// [start + 1, end - 1] at duration 1 ends before it starts: it holds no
// instant, so what it reads never matters, even a fluent that is false for
// good or has no value.
TEST(IntervalConditionsAgreement, AnIntervalThatHoldsNoInstantReadsNothing) {
    auto problem = [](const std::string& duration, const std::string& condition) {
        return "fluent boolean p := false;\nfluent boolean q;\nfluent boolean g := false;\n"
               "action a() { duration := " +
               duration + "; " + condition + "; [end] g := true; };\ngoal [end] g;\n";
    };
    const std::string closed = problem("1", "[start + 1, end - 1] p");
    const std::string open = problem("1", "(start + 1, end - 1) p");
    const std::string unset = problem("1", "[start + 1, end - 1] q");
    const std::string longer = problem("3", "[start + 1, end - 1] p");
    const AgreementCase cases[] = {
        {"a closed interval over a fluent false for good", closed.c_str(), {Answer::Plan}, {},
         {{"0: a() [1]\n", true}}},
        {"an open interval", open.c_str(), {Answer::Plan}, {}, {{"0: a() [1]\n", true}}},
        {"over a fluent without a value", unset.c_str(), {Answer::Plan}, {}, {{"0: a() [1]\n", true}}},
        {"a longer run holds instants", longer.c_str(), {Answer::NoPlan}, {}, {{"0: a() [3]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A contains condition of an action needs one instant of its interval where
// it holds. The simple planner and iterated width do not take it.
TEST(IntervalConditionsAgreement, AContainsConditionOfAnAction) {
    expect_agreement({"another step meets it",
                      R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 2; [start, end] contains p; [end] g := true; };
action b() { duration := 1; [end] p := true; };
goal [end] g;
)",
                      {Answer::Plan},
                      {{"zavudod", {Answer::Refused, "does not support the timed condition"}},
                       {"iw", {Answer::Refused, "does not support the timed condition"}}},
                      {{"0: b() [1]\n0: a() [2]\n", true},
                       {"0: b() [1]\n1.5: a() [2]\n", true},
                       {"1.5: b() [1]\n0: a() [2]\n", false},
                       {"0: a() [2]\n", false}}});
}

}  // namespace
}  // namespace ruvel::testing
