// A step of uncertain duration through every planner, checked for every
// duration of its interval: each statement timed from its end may happen
// anywhere in its window, from start + (l - k) to end - k, and the replay
// tries the step at every duration that matters. Each answer and each plan
// is checked as in agreement_fixture.h.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

const Expectation kDecreaseRefused{Answer::Refused, "Decrease operator is not supported"};
const Expectation kIncreaseRefused{Answer::Refused, "Increase operator is not supported"};

// A condition at end - k holds at every time the duration may put it at:
// something that changes what it reads inside the window breaks it.
TEST(UncertainWindowAgreement, ConditionsAtTheEndHoldAtEveryPossibleEnd) {
    const AgreementCase cases[] = {
        {"a timed effect makes the end condition true inside the window",
         R"(
fluent boolean w := false;
fluent boolean g := false;
[3] w := true;
action a() { duration :in [1, 3]; [end] w; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0.01: a() [3]\n", false}, {"2: a() [3]\n", false}, {"2.01: a() [3]\n", true}}},
        {"a condition at end - 1",
         R"(
fluent boolean w := false;
fluent boolean g := false;
[3] w := true;
action a() { duration :in [1, 3]; [end - 1] w; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"2: a() [3]\n", false}, {"3: a() [3]\n", false}, {"3.01: a() [3]\n", true}}},
        {"another step makes it true inside the window",
         R"(
fluent boolean w := false;
fluent boolean g := false;
action raise() { duration := 1; [end] w := true; };
action a() { duration :in [1, 3]; [end] w; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: raise() [1]\n0.01: a() [3]\n", true},
          {"0: a() [3]\n0.5: raise() [1]\n", false},
          {"0: raise() [1]\n0: a() [3]\n", false}}},
        {"another step makes it false inside the window",
         R"(
fluent boolean w := true;
fluent boolean g := false;
fluent boolean h := false;
action unset() { duration := 1; [end] w := false; [end] h := true; };
action a() { duration :in [1, 3]; [end] w; [end] g := true; };
goal [end] g and h;
)",
         {Answer::Plan},
         {},
         {{"0: a() [3]\n3.01: unset() [1]\n", true}, {"0: a() [3]\n1.5: unset() [1]\n", false}}},
        // At duration 1, end - 1 is the start, read before the start's
        // effects.
        {"end - 1 falls on the start at the shortest duration",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration :in [1, 3]; [start] p := true; [end - 1] p; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [3]\n", false}, {"0: a() [1]\n", false}}},
        {"the same with a fixed duration of 1",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 1; [start] p := true; [end - 1] p; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        {"end - 1 after the start at every duration",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration :in [2, 3]; [start] p := true; [end - 1] p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [3]\n", true}, {"0: a() [2]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A contains condition of such a step needs an instant where it holds in
// the run of every duration, the shortest among them.
TEST(UncertainWindowAgreement, ContainsConditionsOverEveryRun) {
    const AgreementCase cases[] = {
        {"made true by timed effects",
         R"(
fluent boolean p := false;
fluent boolean g := false;
[3] p := true;
[3.5] p := false;
action a() { duration :in [2, 4]; [start, end] contains p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {{"zavudod", kTimedEffectRefused}, {"iw", kTimedEffectRefused}},
         {{"0: a() [4]\n", false}, {"1: a() [4]\n", false}, {"1.4: a() [4]\n", true}}},
        {"made true by another step",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action flash() { duration := 1; [start] p := true; [end] p := false; };
action a() { duration :in [2, 4]; [start, end] contains p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {{"zavudod", kTimedConditionRefused}, {"iw", kTimedConditionRefused}},
         {{"0: a() [4]\n2.5: flash() [1]\n", false}, {"0: a() [4]\n1.5: flash() [1]\n", true}}},
        // Its reads lie within the instants every run's interval shares,
        // not at the end of the interval of the longest run.
        {"the longest run's interval ends at a timed effect on what it reads",
         R"(
fluent boolean r := true;
fluent boolean g := false;
[2] r := false;
action a() { duration :in [1, 1.5]; [start, end - 0.5] contains r; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {{"zavudod", kTimedEffectRefused}, {"iw", kTimedEffectRefused}},
         {{"1: a() [1.5]\n", true}, {"2.5: a() [1.5]\n", false}}},
        // At the shortest duration the interval is the start alone.
        {"the runs share one instant",
         R"(
fluent boolean p := false;
fluent boolean g := false;
[1] p := true;
[2] p := false;
action a() { duration :in [1, 2]; [start, end - 1] contains p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {{"zavudod", kTimedEffectRefused}, {"iw", kTimedEffectRefused}},
         {{"1.5: a() [2]\n", true},
          {"1.01: a() [1]\n", true},
          {"0.5: a() [2]\n", false},
          {"2.5: a() [2]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// An increase or decrease at an uncertain end may happen anywhere in its
// window, as an assignment may: what reads the fluent there reads either
// value.
TEST(UncertainWindowAgreement, IncreasesAndDecreasesAtAnUncertainEnd) {
    const AgreementCase cases[] = {
        {"a decrease read inside its window",
         R"(
fluent integer[0, 3] n := 2;
fluent boolean g := false;
action dec() { duration :in [3, 5]; [end] n :-= 2; };
action needs() { duration := 1; [start] n > 1; [end] g := true; };
goal [end] g;
goal [end] n == 0;
)",
         {Answer::Plan},
         {{"smt", kDecreaseRefused}},
         {{"0: dec() [5]\n4: needs() [1]\n", false},
          {"0: dec() [5]\n5.01: needs() [1]\n", false},
          {"0: needs() [1]\n1.01: dec() [5]\n", true}}},
        {"an increase read inside its window",
         R"(
fluent integer[0, 5] n := 0;
fluent boolean g := false;
action inc() { duration :in [1, 3]; [end] n :+= 2; };
action needs() { duration := 1; [start] n == 2; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {{"smt", kIncreaseRefused}},
         {{"0: inc() [3]\n2: needs() [1]\n", false}, {"0: inc() [3]\n3.01: needs() [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// Two writes of one fluent that may meet at some duration of the interval
// are a double effect, even of the same value.
TEST(UncertainWindowAgreement, WritesThatMayMeetInsideTheWindowAreADoubleEffect) {
    const AgreementCase cases[] = {
        {"assignments of the same value",
         R"(
fluent boolean p := true;
action a() { duration :in [1, 3]; [end] p := false; };
action c() { duration := 1; [end] p := false; };
goal [end] not p;
)",
         {Answer::Plan},
         {},
         {{"0: a() [3]\n1: c() [1]\n", false},
          {"0: a() [3]\n0: c() [1]\n", false},
          {"0: a() [3]\n2: c() [1]\n", false},
          {"0: a() [3]\n2.01: c() [1]\n", true},
          {"0: c() [1]\n0.01: a() [3]\n", true}}},
        {"two increases",
         R"(
fluent integer[0, 5] n := 0;
action a() { duration :in [1, 3]; [end] n :+= 1; };
action c() { duration := 1; [end] n :+= 2; };
goal [end] n == 3;
)",
         {Answer::Plan},
         {{"smt", kIncreaseRefused}},
         {{"0: a() [3]\n1: c() [1]\n", false}, {"0: a() [3]\n2.01: c() [1]\n", true}}},
        {"two uncertain ends",
         R"(
fluent boolean p := true;
fluent boolean q := false;
action a() { duration :in [1, 3]; [end] p := false; };
action b() { duration :in [2, 4]; [end] p := false; [end] q := true; };
goal [end] not p and q;
)",
         {Answer::Plan},
         {},
         {{"0: a() [3]\n0: b() [4]\n", false},
          {"0: a() [3]\n0.5: b() [4]\n", false},
          {"0: a() [3]\n1: b() [4]\n", false},
          {"0: a() [3]\n1.01: b() [4]\n", true}}},
        {"a timed effect of the problem",
         R"(
fluent boolean p := true;
fluent boolean g := false;
[2] p := false;
action a() { duration :in [1, 3]; [end] p := false; [end] g := true; };
goal [end] g and not p;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0: a() [3]\n", false}, {"1: a() [3]\n", false}, {"1.01: a() [3]\n", true}, {"2.5: a() [3]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A statement timed from the start that the shortest duration leaves after
// the end is refused, as one timed from the end that it puts before the
// start is.
TEST(UncertainWindowAgreement, StatementsTheShortestRunLeavesOutsideAreRefused) {
    const AgreementCase cases[] = {
        {"start + k past the shortest end",
         R"(
fluent boolean p := false;
action a() { duration :in [1, 2]; [start + 2] p := true; };
goal [end] p;
)",
         {Answer::Refused,
          "Action a cannot run for every duration it may take: at duration 1, [(start + 2)] (p := true) falls after "
          "its end"},
         {},
         {{"0: a() [2]\n", false}}},
        {"end - k before the start at the shortest",
         R"(
fluent boolean p := false;
action a() { duration :in [1, 2]; [end - 2] p := true; };
goal [end] p;
)",
         {Answer::Refused,
          "Action a cannot run for every duration it may take: at duration 1, [(end - 2)] (p := true) falls before "
          "its start"},
         {},
         {{"0: a() [2]\n", false}}},
        {"a condition past the shortest end",
         R"(
fluent boolean p := true;
fluent boolean g := false;
action a() { duration :in [1, 3]; [start + 2] p; [end] g := true; };
goal [end] g;
)",
         {Answer::Refused,
          "Action a cannot run for every duration it may take: at duration 1, [(start + 2)] p falls after its end"},
         {},
         {{"0: a() [3]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The simple planner and iterated width read two writes of one fluent by one
// action on their own (docs/solving.md); the other planners plan them.
std::vector<PlannerVariant> writing_twice() {
    std::vector<PlannerVariant> variants;
    for (const auto& v : planner_variants())
        if (std::string(v.name) != "zavudod" && std::string(v.name) != "iw") variants.push_back(v);
    return variants;
}

// A stated duration within 10^-5 of either end of the interval is read as
// any duration of it (end - 1 stays within the run even where the stated
// duration would put it before the start), one further out is refused: one
// rule for both ends.
TEST(UncertainWindowAgreement, StatedDurationsWithinTheToleranceOfEitherEnd) {
    const AgreementCase c{"a step of uncertain duration",
                          R"(
fluent boolean g := false;
fluent boolean h := false;
action a() { duration :in [1, 3]; [end - 1] h := true; [end] g := true; };
goal [end] g and h;
)",
                          {Answer::Plan},
                          {},
                          {{"0: a() [0.99999]\n", true},
                           {"0: a() [3.00001]\n", true},
                           {"0: a() [0.99998]\n", false},
                           {"0: a() [3.00002]\n", false}}};
    expect_agreement(c);
}

// Effects at end - k beside effects at the end keep their order whatever the
// duration.
TEST(UncertainWindowAgreement, EffectsBeforeTheEndBesideEffectsAtTheEnd) {
    const AgreementCase read_by_another{"read by another step at its start and end",
                                        R"(
fluent boolean p := false;
fluent boolean q := false;
fluent boolean g := false;
action a() { duration :in [3, 5]; [end - 2] p := true; [end] q := true; };
action b() { duration := 2; [start] p; [end] q; [end] g := true; };
goal [end] g;
)",
                                        {Answer::Plan},
                                        {},
                                        {{"0: a() [5]\n5.01: b() [2]\n", true},
                                         {"0: a() [5]\n3.01: b() [2]\n", true},
                                         {"0: a() [5]\n2: b() [2]\n", false},
                                         {"0: a() [5]\n3.01: b() [1.9]\n", false}}};
    expect_agreement(read_by_another);

    const std::vector<PlannerVariant> overlapping = writing_twice();
    const AgreementCase twice{"one fluent written at end - 1 and at the end",
                              R"(
fluent integer[0, 10] n := 1;
action a() { duration :in [2, 4]; [end - 1] n := n + 1; [end] n := n + 1; };
goal [end] n == 3;
)",
                              {Answer::Plan},
                              {},
                              {{"0: a() [4]\n", true}, {"0: a() [2]\n", true}}};
    expect_agreement(twice, overlapping);

    // Between the two writes n may hold a value neither end of the duration
    // shows: nothing else may read it there.
    const AgreementCase read_between{"one fluent written twice, read in between",
                                     R"(
fluent integer[0, 10] n := 1;
fluent boolean g := false;
action a() { duration :in [2, 4]; [end - 1] n := n + 1; [end] n := n + 1; };
action look() { duration := 1; [start] n != 2; [end] g := true; };
goal [end] n == 3 and g;
)",
                                     {Answer::Plan},
                                     {},
                                     {{"0: a() [4]\n2.5: look() [1]\n", false},
                                      {"0: a() [4]\n4.01: look() [1]\n", true},
                                      {"0: look() [1]\n0.01: a() [4]\n", true}}};
    expect_agreement(read_between, overlapping);
}

// Between two writes of the step's own from its end, a state that neither
// its shortest nor its longest run shows at that offset: its own condition
// there reads what the earlier write gave, at every duration.
TEST(UncertainWindowAgreement, OwnConditionsBetweenTwoOwnWritesFromTheEnd) {
    const AgreementCase cases[] = {
        {"the condition holds at every duration",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration :in [2, 5]; [end - 2] p := true; [end] p := false; [end - 1] p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [5]\n", true}, {"0: a() [2]\n", true}, {"0: a() [3.5]\n", true}}},
        {"the condition fails at every duration",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration :in [2, 5]; [end - 2] p := true; [end] p := false; [end - 1] not p; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [5]\n", false}, {"0: a() [2]\n", false}}},
        {"what else it reads is read in between",
         R"(
fluent boolean p := false;
fluent boolean q := false;
fluent boolean g := false;
action raise() { duration := 1; [end] q := true; };
action a() {
    duration :in [2, 5];
    [end - 2] p := true; [end] p := false; [end - 1] (not p) or q; [end] g := true;
};
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: raise() [1]\n1.01: a() [5]\n", true},
          {"0: a() [5]\n0.5: raise() [1]\n", false},
          {"0: raise() [1]\n0: a() [5]\n", false}},
         12},
        {"a value between the writes that is no constant",
         R"(
fluent boolean p := false;
fluent boolean q := true;
fluent boolean g := false;
action a() { duration :in [2, 5]; [end - 2] p := q; [end] p := false; [end - 1] p; [end] g := true; };
goal [end] g;
)",
         {Answer::Refused,
          "Action a cannot be checked for every duration it may take: over ((start + 2), (end - 2)], [(end - 1)] p "
          "may read a value between two of the action's own writes"}},
    };
    for (const auto& c : cases) expect_agreement(c, writing_twice());
}

// A step of uncertain duration whose other statements clash with its end
// block at some duration never runs.
TEST(UncertainWindowAgreement, OwnWritesThatMeetAtADurationOfTheIntervalNeverRun) {
    const AgreementCase c{"a write from the start inside the window of one from the end",
                          R"(
fluent integer[0, 5] n := 0;
fluent boolean g := false;
action a() { duration :in [1, 3]; [start + 1] n := 1; [end - 1] n := 2; [end] g := true; };
goal [end] g;
)",
                          {Answer::NoPlan},
                          {},
                          {{"0: a() [3]\n", false}}};
    expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
