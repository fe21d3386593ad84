// One reading of the same text. A time written as an expression of numbers
// and constants is the time the library's arithmetic folds it to, for every
// planner, the validator and the replay: `[1/2]` is the integer quotient 0,
// the instant `[0]` is.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

TEST(StatementReadingsAgreement, ATimeWrittenAsAnExpressionOfConstants) {
    const AgreementCase cases[] = {
        // The quotient of integers truncates: [1/2] is time 0, an initial
        // value.
        {"an integer quotient as the time of an initial value",
         R"(
fluent boolean st;
fluent boolean g := false;
[1/2] st := true;
action a() { duration := 1; [start] st; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"a product as the time of a timed effect",
         R"(
fluent boolean p := false;
fluent boolean g := false;
[2*1] p := true;
action a() { duration := 1; [start] p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"2.01: a() [1]\n", true}, {"2: a() [1]\n", false}}},
        // A float operand divides exactly: 1.0/2 is one half.
        {"a quotient with a float operand as the time of a timed effect",
         R"(
fluent boolean p := false;
fluent boolean g := false;
[1.0/2] p := true;
action a() { duration := 1; [start] p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0.51: a() [1]\n", true}, {"1/2: a() [1]\n", false}}},
        {"a constant as the time of a timed effect",
         R"(
constant integer k := 3;
fluent boolean p := false;
fluent boolean g := false;
[k] p := true;
action a() { duration := 1; [start] p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"3.01: a() [1]\n", true}, {"3: a() [1]\n", false}}},
        // start + 1/2 is the start: the two writes there meet.
        {"start plus an integer quotient in an action",
         R"(
fluent boolean q := false;
fluent boolean g := false;
action a() { duration := 2; [start + 1/2] q := true; [start] q := false; [end] g := true; };
action b() { duration := 2; [start + 1.0/2] q := true; [start] q := false; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: b() [2]\n", true}, {"0: a() [2]\n", false}}},
        {"end minus a constant in an action",
         R"(
constant integer k := 1;
fluent boolean q := false;
fluent boolean g := false;
action a() { duration := 3; [end - k] q := true; [end - (2*k - 1)] q := false; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [3]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// [1/2] is the instant [0] is: a second initial value of a fluent declared
// with one, which every planner and the validator refuse alike.
TEST(StatementReadingsAgreement, AnIntegerQuotientAtTheStartIsADoubleInitialisation) {
    const char* const problem = R"(
fluent boolean st := true;
fluent boolean g := false;
[1/2] st := false;
action a() { duration := 1; [start] not st; [end] g := true; };
goal [end] g;
)";
    expect_agreement({"[1/2] beside an initial value",
                      problem,
                      {Answer::Refused, "Found a double-initialization of fluent: st"}});
    Environment env;
    auto parsed = parse_anml(env, problem);
    EXPECT_THROW(TTValidator(env, parsed), InvalidParameterError);
}

}  // namespace
}  // namespace ruvel::testing
