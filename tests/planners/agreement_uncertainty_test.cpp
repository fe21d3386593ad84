// Actions of uncertain duration through every planner: effects that read
// fluents an uncertain action writes at its end, effects before the end of
// an uncertain action, and the refusals of the simple planner and iterated
// width. Each answer and each plan is checked as in agreement_fixture.h.
#include <string>
#include <utility>
#include <vector>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

const Expectation kUncertainIncreaseRefused{Answer::Refused, "Increase operator is not supported"};


// An effect reads each fluent once, in the state of its instant; a plan
// must not let what it reads depend on the duration an uncertain action
// takes.
TEST(UncertaintyAgreement, EffectsReadWhatAnUncertainActionWritesAtItsEnd) {
    const AgreementCase cases[] = {
        {"its own start reads it",
         R"(
fluent integer[0, 5] x := 0;
fluent integer[0, 5] y := 4;
action a() { duration :in [1, 2]; [start] y := x; [end] x := 3; };
goal [end] x == 3;
goal [end] y == 0;
)",
         {Answer::Plan},
         {},
         {{"0: a() [2]\n", true}, {"0: a() [1]\n", true}, {"0: a() [3]\n", false}}},
        {"its own end reads it before writing it",
         R"(
fluent integer[0, 5] x := 1;
fluent integer[0, 5] y := 4;
action a() { duration :in [1, 2]; [end] y := x; [end] x := 3; };
goal [end] x == 3;
goal [end] y == 1;
)",
         {Answer::Plan},
         {},
         {{"0: a() [2]\n", true}}},
        {"a step inside it reads it at the earliest end",
         R"(
fluent integer[0, 5] x := 1;
fluent integer[0, 5] y := 4;
action a() { duration :in [1, 2]; [start + 1] y := x; [end] x := 3; };
goal [end] x == 3;
goal [end] y == 1;
)",
         {Answer::Plan},
         {},
         {{"0: a() [2]\n", true}}},
        // Ending at 0.5, the action would read after its end.
        {"a step inside it reads it after the earliest end",
         R"(
fluent integer[0, 5] x := 1;
fluent integer[0, 5] y := 4;
action a() { duration :in [0.5, 2]; [start + 1] y := x; [end] x := 3; };
goal [end] x == 3;
goal [end] y == 1;
)",
         {Answer::Refused,
          "Action a cannot run for every duration it may take: at duration 1/2, [(start + 1)] (y := x) falls after "
          "its end"},
         {},
         {{"0: a() [2]\n", false}}},
        {"another action's end reads it after the latest end",
         R"(
fluent boolean lit := false;
fluent boolean seen := false;
action a() { duration :in [1, 2]; [end] lit := true; };
action b() { duration := 1; [end] seen := lit; };
goal [end] seen;
)",
         {Answer::Plan},
         {},
         {{"0: a() [2]\n1.01: b() [1]\n", true}, {"0: a() [2]\n1: b() [1]\n", false}}},
        {"another action's end reads it before the earliest end",
         R"(
fluent boolean lit := false;
fluent boolean seen := true;
action a() { duration :in [1, 3]; [end] lit := true; };
action b() { duration := 1; [end] seen := lit; };
goal [end] lit;
goal [end] not seen;
)",
         {Answer::Plan},
         {},
         {{"0: b() [1]\n0.01: a() [3]\n", true}, {"0: a() [3]\n0.5: b() [1]\n", false}}},
        {"another action increases by it",
         R"(
fluent integer[0, 9] x := 1;
fluent integer[0, 9] z := 0;
action a() { duration :in [1, 3]; [end] x := 3; };
action b() { duration := 1; [end] z :+= x; };
goal [end] z == 3;
)",
         {Answer::Plan},
         {{"smt", kUncertainIncreaseRefused}},
         {{"0: a() [3]\n2.01: b() [1]\n", true}, {"0: a() [3]\n1: b() [1]\n", false}}},
        {"another action writes the fluent it names",
         R"(
type Robot;
instance Robot r1, r2;
fluent Robot chosen := r1;
fluent boolean marked(Robot r);
[start] marked(r1) := false;
[start] marked(r2) := false;
action pick() { duration :in [1, 2]; [end] chosen := r2; };
action mark() { duration := 1; [end] marked(chosen) := true; };
goal [end] marked(r2);
)",
         {Answer::Plan},
         {},
         {{"0: pick() [2]\n1.01: mark() [1]\n", true}, {"0: pick() [2]\n1: mark() [1]\n", false}}},
        // Read up to the earliest end, the interval is [start + 1, start]:
        // it holds no instant at duration 1.
        {"its own condition over a sub-interval reads it",
         R"(
fluent boolean p := true;
fluent boolean g := false;
action a() { duration :in [1, 4]; [start + 1, end - 1] p; [end] p := false; [end] g := true; };
goal [end] g and not p;
)",
         {Answer::Plan},
         {},
         {{"0: a() [4]\n", true}, {"0: a() [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A timed effect of the problem reads in the state before its instant; the
// simple planner and iterated width refuse timed effects.
TEST(UncertaintyAgreement, TimedEffectsOfTheProblemReadWhatAnUncertainActionWrites) {
    const AgreementCase cases[] = {
        {"the read needs the write",
         R"(
fluent integer[0, 5] x := 0;
fluent integer[0, 5] y := 0;
[5] y := x;
action a() { duration :in [1, 2]; [end] x := 3; };
goal [end] y == 3;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0: a() [2]\n", true}, {"2.99: a() [2]\n", true}, {"3.01: a() [2]\n", false}}},
        {"the same with a fixed duration",
         R"(
fluent integer[0, 5] x := 0;
fluent integer[0, 5] y := 0;
[5] y := x;
action a() { duration := 2; [end] x := 3; };
goal [end] y == 3;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0: a() [2]\n", true}, {"3.01: a() [2]\n", false}}},
        {"the read must come before the write",
         R"(
fluent integer[0, 5] x := 0;
fluent integer[0, 5] y := 4;
[2] y := x;
action a() { duration :in [1, 2]; [end] x := 3; };
goal [end] y == 0;
goal [end] x == 3;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"1: a() [2]\n", true}, {"0.5: a() [2]\n", false}}},
        {"booleans",
         R"(
fluent boolean lit := false;
fluent boolean seen := false;
[4] seen := lit;
action a() { duration :in [1, 3]; [end] lit := true; };
goal [end] seen;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0: a() [3]\n", true}, {"2: a() [3]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// An effect at end - k happens between start + (l - k) and end - k; one at
// start + k happens there whatever the duration.
TEST(UncertaintyAgreement, EffectsBeforeTheEndOfAnUncertainAction) {
    const AgreementCase cases[] = {
        {"end - k with k inside the interval",
         R"(
fluent boolean p := false;
action a() { duration :in [2, 4]; [end - 1] p := true; };
goal [end] p;
)",
         {Answer::Plan},
         {},
         {{"0: a() [4]\n", true}, {"0: a() [3]\n", true}, {"0: a() [5]\n", false}}},
        {"end - k with k the lower bound",
         R"(
fluent boolean p := false;
action a() { duration :in [2, 4]; [end - 2] p := true; };
goal [end] p;
)",
         {Answer::Plan},
         {},
         {{"0: a() [4]\n", true}}},
        {"end - k read by another action",
         R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration :in [2, 4]; [end - 1] p := true; };
action b() { duration := 1; [start] p; [end] q := true; };
goal [end] q;
)",
         {Answer::Plan},
         {},
         {{"0: a() [4]\n3.01: b() [1]\n", true}, {"0: a() [4]\n1.5: b() [1]\n", false}}},
        {"an own condition at end - k over what the action writes at its end",
         R"(
fluent boolean p := false;
action a() { duration :in [2, 4]; [end - 1] not p; [end] p := true; };
goal [end] p;
)",
         {Answer::Plan},
         {},
         {{"0: a() [4]\n", true}}},
        {"start + k with k inside the interval",
         R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration :in [2, 4]; [start + 3] p := true; };
action b() { duration := 1; [start] p; [end] q := true; };
goal [end] q;
)",
         {Answer::Refused,
          "Action a cannot run for every duration it may take: at duration 2, [(start + 3)] (p := true) falls after "
          "its end"},
         {},
         {{"0: a() [4]\n3.01: b() [1]\n", false}}},
        // Ending at once, the action writes n twice at one instant.
        {"start + k with k the lower bound beside an end effect on the same fluent",
         R"(
fluent integer[0, 5] n := 0;
action a() { duration :in [1, 2]; [start + 1] n := 1; [end] n := 2; };
goal [end] n == 2;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [2]\n", false}}},
        {"the start beside an end effect on the same fluent with a lower bound of 0",
         R"(
fluent integer[0, 5] n := 0;
action a() { duration :in [0, 2]; [start] n := 1; [end] n := 2; };
goal [end] n == 2;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [2]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// Every planner plans an uncertain action that writes a fluent at its start
// and its end.
TEST(UncertaintyAgreement, WritesAtTheStartAndTheEndOfAnUncertainAction) {
    const AgreementCase c{"writes at the start and the end",
                          R"(
fluent integer[0, 5] n := 0;
action a() { duration :in [1, 2]; [start] n := 1; [end] n := 2; };
goal [end] n == 2;
)",
                          {Answer::Plan},
                          {},
                          {{"0: a() [2]\n", true}}};
    expect_agreement(c);
}

// A lower bound read from the state puts the earliest end at the start.
TEST(UncertaintyAgreement, ALowerBoundReadFromTheState) {
    const AgreementCase c{"lower bound g",
                          R"(
fluent integer[0, 9] g := 1;
fluent boolean p := false;
action a() { duration :in [g, 3]; [end] p := true; };
goal [end] p;
)",
                          {Answer::Plan},
                          {},
                          {{"0: a() [3]\n", true}}};
    expect_agreement(c);
}

// A lower bound read from a parameter is known for each step: the shortest
// run of any step is the least value of the parameter's type, and a
// statement outside a run that short is refused naming that duration.
TEST(UncertaintyAgreement, ALowerBoundReadFromAParameter) {
    const AgreementCase cases[] = {
        {"n from 2 to 3, a point at start + 1",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action on() { duration := 1; [end] p := true; };
action watch(integer[2, 3] n) { duration :in [n, 4]; [start + 1] p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: on() [1]\n1: watch(2) [4]\n", true},
          {"0: on() [1]\n1: watch(3) [4]\n", true},
          {"0: watch(3) [4]\n", false}},
         10},
        // The window holds the one instant start + 1 at duration 2.
        {"n of one value, a window of one instant at the shortest run",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action on() { duration := 1; [end] p := true; };
action watch(integer[2, 2] n) { duration :in [n, 3]; [start + 1, end - 1] contains p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: on() [1]\n1: watch(2) [3]\n", true}, {"0: watch(2) [3]\n", false}},
         10},
        {"n from 0: the shortest run ends before start + 1",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action on() { duration := 1; [end] p := true; };
action watch(integer[0, 3] n) { duration :in [n, 4]; [start + 1] p; [end] g := true; };
goal [end] g;
)",
         {Answer::Refused,
          "Action watch cannot run for every duration it may take: at duration 0, [(start + 1)] p falls after its end"},
         {},
         {},
         10},
    };
    for (const AgreementCase& c : cases) expect_agreement(c);
}

// A lower bound in any other form is read as the number it is, for each
// step where it reads the step's arguments, and a fluent nothing writes as
// the value it keeps: the shortest run (2) holds `[start + 1] p`, every
// planner plans, and `validate` takes a stated duration within the step's
// own interval. A fluent a step writes is known only when the step starts:
// its least value is what its type allows.
TEST(UncertaintyAgreement, ALowerBoundInEveryForm) {
    const std::string frame =
        "type L;\ninstance L l1, l2;\nconstant integer lo(L x);\nlo(l1) := 2;\nlo(l2) := 3;\n"
        "type R with { constant integer w; };\ninstance R r1, r2;\nr1.w := 2;\nr2.w := 3;\n"
        "constant R rr := r1;\nfluent boolean p := false;\nfluent boolean g := false;\n"
        "action on() { duration := 1; [end] p := true; };\n";
    auto watch = [&](const std::string& declarations, const std::string& parameters, const std::string& low) {
        return frame + declarations + "action watch(" + parameters + ") { duration :in [" + low +
               ", 4]; [start + 1] p; [end] g := true; };\ngoal [end] g;\n";
    };
    struct Case {
        const char* name;
        std::string problem;
        std::vector<std::pair<const char*, bool>> plans;
    };
    const Case cases[] = {
        {"a constant with arguments", watch("", "L x", "lo(x)"),
         {{"0: on() [1]\n101/100: watch(l1) [2]\n", true},
          {"0: on() [1]\n101/100: watch(l1) [3]\n", true},
          {"0: on() [1]\n101/100: watch(l2) [3]\n", true},
          {"0: on() [1]\n101/100: watch(l2) [2]\n", false},
          {"0: on() [1]\n101/100: watch(l1) [5]\n", false}}},
        {"a member of a constant object", watch("", "", "rr.w"),
         {{"0: on() [1]\n101/100: watch() [2]\n", true}, {"0: on() [1]\n101/100: watch() [1]\n", false}}},
        {"a fluent nothing writes", watch("fluent integer lo2 := 2;\n", "", "lo2"),
         {{"0: on() [1]\n101/100: watch() [2]\n", true}, {"0: on() [1]\n101/100: watch() [1]\n", false}}},
        {"a fluent of a bounded type a step writes",
         watch("fluent integer[2, 9] lo2 := 3;\naction adjust() { duration := 1; [end] lo2 := 2; };\n", "", "lo2"),
         {{"0: on() [1]\n101/100: watch() [4]\n", true}}},
    };
    for (const Case& c : cases) expect_agreement({c.name, c.problem.c_str(), {Answer::Plan}, {}, c.plans, 10});
    // Of a type that allows 0, the shortest run ends before start + 1.
    const std::string written = watch("fluent integer lo2 := 2;\naction adjust() { duration := 1; [end] lo2 := 3; };\n",
                                      "", "lo2");
    expect_agreement({"a fluent a step writes",
                      written.c_str(),
                      {Answer::Refused,
                       "Action watch cannot run for every duration it may take: at duration 0, [(start + 1)] p "
                       "falls after its end"},
                      {},
                      {},
                      10});
}

// An upper bound read from the state gives the step the duration the state
// holds when it starts: the simple planners plan it as the others do.
TEST(UncertaintyAgreement, AnUpperBoundReadFromAFluent) {
    const char* const problem = R"(
fluent integer hi := 3;
fluent boolean p := false;
fluent boolean g := false;
action on() { duration := 1; [end] p := true; };
action watch() { duration :in [2, hi]; [start + 1] p; [end] g := true; };
goal [end] g;
)";
    expect_agreement({"an upper bound nothing writes",
                      problem,
                      {Answer::Plan},
                      {},
                      {{"0: on() [1]\n1: watch() [3]\n", true}, {"0: on() [1]\n1: watch() [2]\n", true}},
                      10});
}

}  // namespace
}  // namespace ruvel::testing
