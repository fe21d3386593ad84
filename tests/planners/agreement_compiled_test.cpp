// Agreement of every planner with the validator on problems that reach the
// planners through compilers or whose initial state or fluent types decide
// the answer: uncertain durations whose own conditions read what their end
// writes, fluents given two initial values, and values outside a fluent's
// type.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// The conditions of an uncertain action at and over its end are read before
// its own end effect, whatever duration occurs, as with a fixed duration.
TEST(AgreementCompiledTest, UncertainDurationsReadTheirConditionsBeforeTheirEndEffects) {
    expect_agreement({"over all, uncertain",
                      R"(
fluent boolean p := false;
action a() { duration :in [2, 4]; [all] not p; [end] p := true; };
goal [end] p;
)",
                      {Answer::Plan},
                      {},
                      {{"0: a() [4]\n", true}, {"0: a() [2]\n", true}, {"0: a() [5]\n", false}}});
    expect_agreement({"at the end, uncertain",
                      R"(
fluent boolean p := false;
action a() { duration :in [2, 4]; [end] not p; [end] p := true; };
goal [end] p;
)",
                      {Answer::Plan},
                      {},
                      {{"0: a() [4]\n", true}, {"0: a() [3]\n", true}}});
    expect_agreement({"over all, fixed",
                      R"(
fluent boolean p := false;
action a() { duration := 4; [all] not p; [end] p := true; };
goal [end] p;
)",
                      {Answer::Plan},
                      {},
                      {{"0: a() [4]\n", true}}});
    // Another uncertain action that may end inside the first one's interval
    // breaks its condition, whichever durations occur.
    expect_agreement({"another writer may end inside",
                      R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration :in [2, 4]; [all] not p; [end] q := true; };
action c() { duration :in [1, 5]; [end] p := true; };
goal [end] p and q;
)",
                      {Answer::Plan},
                      {},
                      {{"0: a() [4]\n4.01: c() [5]\n", true}, {"0: a() [4]\n0.5: c() [5]\n", false}}});
}

// A fluent given two different initial values is refused by every planner
// naming the fluent; the same value given twice is no conflict.
TEST(AgreementCompiledTest, AFluentGivenTwoInitialValuesIsRefused) {
    expect_agreement({"two initial values",
                      R"(
fluent boolean p := false;
fluent boolean q := false;
[start] p := true;
action a() { duration := 1; [start] p; [end] q := true; };
goal [end] q;
)",
                      {Answer::Refused, "Found a double-initialization of fluent: p"}});
    expect_agreement({"two numbers",
                      R"(
fluent integer n := 1;
fluent boolean q := false;
[0] n := 2;
action a() { duration := 1; [start] n == 2; [end] q := true; };
goal [end] q;
)",
                      {Answer::Refused, "Found a double-initialization of fluent: n"}});
    expect_agreement({"the same value twice",
                      R"(
fluent boolean p := true;
fluent boolean q := false;
[0] p := true;
action a() { duration := 1; [start] p; [end] q := true; };
goal [end] q;
)",
                      {Answer::Plan},
                      {},
                      {{"0: a() [1]\n", true}}});
}

// A step that would take a fluent outside its type cannot be part of a plan.
// (The validator's refusal of such a plan is tested with the validator: the
// tests' replay does not check fluent types.)
TEST(AgreementCompiledTest, NoPlanTakesAFluentOutsideItsType) {
    expect_agreement({"outside the type",
                      R"(
fluent integer[0, 3] n := 2;
fluent boolean p := false;
action up() { duration := 2; [start] n := n + 2; [end] p := true; };
goal [end] p;
)",
                      {Answer::NoPlan}});
    expect_agreement({"inside the type",
                      R"(
fluent integer[0, 3] n := 1;
fluent boolean p := false;
action up() { duration := 2; [start] n := n + 2; [end] p := true; };
goal [end] p;
)",
                      {Answer::Plan},
                      {},
                      {{"0: up() [2]\n", true}}});
}

}  // namespace
}  // namespace ruvel::testing
