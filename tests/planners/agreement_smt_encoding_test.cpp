// Problems whose encoding the SMT planner must build with care, run through
// every planner variant: names of the problem that run together in the
// encoding's symbol names, and action costs read from fluents that may have
// no value, which only an optimising run reads.

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

TEST(SmtEncodingAgreement, SymbolsWhoseNamesRunTogether) {
    const AgreementCase cases[] = {
        {"a fluent on an instance and a fluent named like it", R"(
type O;
instance O o1;
fluent boolean p(O x);
fluent boolean p_o1 := false;
[start] p(o1) := false;
action a() { duration := 1; [end] p(o1) := true; };
action b() { duration := 1; [start] p(o1); [end] p_o1 := true; };
goal [end] p_o1;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n1.01: b() [1]\n", true}, {"0: b() [1]\n", false}}},
        {"actions and parameters named alike", R"(
fluent integer[0, 3] n := 0;
action a_b(integer[1, 2] c) { duration := 1; [end] n := c; };
action a(integer[1, 2] b_c) { duration := 1; [start] n == 2; [end] n := 3; };
goal [end] n == 3;
)",
         {Answer::Plan},
         {},
         {{"0: a_b(2) [1]\n1.01: a(1) [1]\n", true}, {"0: a_b(1) [1]\n1.01: a(1) [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A cost takes no part in a plan's validity: only an optimising run reads
// it, and it refuses a plan whose cost it cannot read, naming the action and
// the fluent, rather than answer "no plan".
TEST(SmtEncodingAgreement, CostsReadFromFluentsWithoutAValue) {
    const AgreementCase cases[] = {
        {"only the action whose cost cannot be read", R"(
fluent integer[0, 10] c;
fluent boolean done := false;
action a() :: ("cost", c) { duration := 1; [end] done := true; };
goal [end] done;
::("metric", "minimize-action-cost", 1);
)",
         {Answer::Plan},
         {{"smt -O",
           {Answer::Refused,
            "InvalidParameterError: The cost of action a reads c, which has no value when it starts at time "}}},
         {{"0: a() [1]\n", true}}},
        // With -O the plan that gives c a value first.
        {"a plan that gives the cost its value", R"(
fluent integer[0, 10] c;
fluent boolean done := false;
action give() { duration := 1; [end] c := 2; };
action a() :: ("cost", c) { duration := 1; [end] done := true; };
goal [end] done;
::("metric", "minimize-action-cost", 1);
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}, {"0: give() [1]\n1.01: a() [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
