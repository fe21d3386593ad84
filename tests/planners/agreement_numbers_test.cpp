// Arithmetic that every planner must compute as the validator does: a float
// fluent holds a real, so its quotient is exact; a quotient of integers is an
// integer, truncated toward zero; a division by zero is an error. Each answer
// and each plan is checked as in agreement_fixture.h.
#include <string>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// The encoding of the SMT planner has reals only and cannot truncate a
// quotient that reads a fluent; one of an action's parameters it chooses
// among the values the library computes.
const Expectation kSmtRefusesIntegerDivision{Answer::Refused, "SMT planner does not support the integer division"};

TEST(NumbersAgreement, AFloatFluentDividesExactly) {
    const AgreementCase cases[] = {
        {"halved below its start",
         R"(
fluent float f := 1;
action half() { duration := 1; [end] f := f / 2; };
goal [end] f < 1;
)",
         {Answer::Plan},
         {},
         {{"0: half() [1]\n", true}}},
        {"halved to one half",
         R"(
fluent float f := 1;
action half() { duration := 1; [end] f := f / 2; };
goal [end] f == 0.5;
)",
         {Answer::Plan},
         {},
         {{"0: half() [1]\n", true}, {"", false}}},
        {"halved twice",
         R"(
fluent float f := 1;
action half() { duration := 1; [end] f := f / 2; };
goal [end] f == 0.25;
)",
         {Answer::Plan},
         {},
         {{"0: half() [1]\n2: half() [1]\n", true}, {"0: half() [1]\n", false}}},
        {"divided by the duration",
         R"(
fluent float f := 1;
action a() { duration := 2; [end] f := f / duration; };
goal [end] f == 0.5;
)",
         {Answer::Plan},
         {},
         {{"0: a() [2]\n", true}}},
        // A float divisor makes an integer's quotient real.
        {"an integer divided by a float",
         R"(
fluent integer n := 3;
fluent float f := 0;
action a() { duration := 1; [end] f := n / 2.0; };
goal [end] f == 1.5;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

TEST(NumbersAgreement, IntegersDivideTruncatedTowardZero) {
    const char* halve_minus_seven = R"(
fluent integer n := -7;
action a() { duration := 1; [end] n := n / 2; };
)";
    auto with_goal = [&](const char* goal) { return std::string(halve_minus_seven) + goal; };
    const std::string to_minus_three = with_goal("goal [end] n == -3;\n");
    const std::string to_minus_four = with_goal("goal [end] n == -4;\n");
    const AgreementCase cases[] = {
        {"-7 / 2 is -3", to_minus_three.c_str(), {Answer::Plan}, {{"smt", kSmtRefusesIntegerDivision}},
         {{"0: a() [1]\n", true}}},
        {"-7 / 2 is not -4", to_minus_four.c_str(), {Answer::NoPlan}, {{"smt", kSmtRefusesIntegerDivision}},
         {{"0: a() [1]\n", false}}},
        // The quotient of two integers stays whole when a float fluent
        // takes it.
        {"an integer quotient given to a float",
         R"(
fluent integer n := 3;
fluent float f := 0;
action a() { duration := 1; [end] f := n / 2; };
goal [end] f == 1;
)",
         {Answer::Plan},
         {{"smt", kSmtRefusesIntegerDivision}},
         {{"0: a() [1]\n", true}}},
        // Quotients of numbers and constants the SMT planner computes too.
        {"a quotient of numbers",
         R"(
fluent float f := 0;
action a() { duration := 1; [end] f := -7 / 2; };
goal [end] f == -3;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"a quotient of a constant",
         R"(
constant integer c := -7;
fluent float f := 0;
action a() { duration := 1; [end] f := c / 2; };
goal [end] f == -3;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        // An action's parameter has a value in each step: every planner
        // plans its quotient, in a duration, a value and a condition.
        {"a parameter's quotient in the duration",
         R"(
fluent boolean g := false;
action a(integer[0, 3] k) { duration := k / 2 + 1; [start] k == 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a(3) [2]\n", true}, {"0: a(3) [5/2]\n", false}}},
        {"a negative quotient of two parameters",
         R"(
fluent integer[-9, 9] n := 0;
fluent boolean g := false;
action a(integer[-3, 3] k, integer[1, 2] j) { duration := 1; [start] k < 0; [end] n := (k - 1) / (j + 1); [end] g := true; };
goal [end] g and n == -1;
)",
         {Answer::Plan},
         {},
         // -3 / 2 is -1, truncated toward zero; -4 / 2 is -2.
         {{"0: a(-2, 1) [1]\n", true}, {"0: a(-2, 2) [1]\n", true}, {"0: a(-3, 1) [1]\n", false}}},
        {"a parameter's quotient no value meets",
         R"(
fluent boolean g := false;
action a(integer[0, 3] k) { duration := 1; [start] k / 2 == 2; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a(3) [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A real never reaches an integer fluent: the problem does not read.
TEST(NumbersAgreement, ARealAssignedToAnIntegerFluentIsRefusedWhenRead) {
    Environment env;
    EXPECT_THROW(parse_anml(env, R"(
fluent integer n := 1;
action a() { duration := 1; [end] n := n / 2 + 0.5; };
goal [end] n == 1;
)"),
                 TypeCheckingError);
}

// A step whose divisor is 0 in the state it would be taken in cannot be
// taken there: the planners go on with the others, and the validator refuses
// a plan that takes it. One that is 0 only where no step divides is no error.
TEST(NumbersAgreement, AStepThatDividesByZeroInAStateCannotBeTakenThere) {
    const AgreementCase cases[] = {
        {"a float divided by a zero fluent, the only way",
         R"(
fluent integer z := 0;
fluent float f := 1;
fluent boolean done := false;
action a() { duration := 1; [end] f := f / z; [end] done := true; };
action setz() { duration := 1; [end] z := z; };
goal [end] done;
)",
         {Answer::NoPlan},
         {{"smt", {Answer::Refused, "Non-Linear division found!"}}},
         {{"0: a() [1]\n", false}}},
        {"an integer divided by a zero fluent in a condition, the only way",
         R"(
fluent integer z := 0;
fluent boolean done := false;
action a() { duration := 1; [start] 1 / z > 0; [end] done := true; };
action setz() { duration := 1; [end] z := z; };
goal [end] done;
)",
         {Answer::NoPlan},
         {{"smt", kSmtRefusesIntegerDivision}},
         {{"0: a() [1]\n", false}}},
        // The heuristics see a divisor that may be 0 where no step divides
        // by it: that is no error.
        {"a division guarded by its condition",
         R"(
fluent integer[0, 2] z := 0;
fluent float f := 1;
fluent boolean done := false;
action setz() { duration := 1; [end] z := 2; };
action a() { duration := 1; [start] z > 0; [end] f := f / z; [end] done := true; };
goal [end] done;
)",
         {Answer::Plan},
         {{"smt", {Answer::Refused, "Non-Linear division found!"}}},
         {{"0: setz() [1]\n2: a() [1]\n", true}, {"0: a() [1]\n", false}}},
        {"a divisor 0 until a step sets it",
         R"(
fluent integer z := 0;
fluent float f := 0;
fluent boolean g := false;
action setz() { duration := 1; [end] z := 2; };
action a() { duration := 1; [end] f := 6 / z; };
action b() { duration := 1; [start] f == 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {{"smt", kSmtRefusesIntegerDivision}},
         {{"0: setz() [1]\n101/100: a() [1]\n202/100: b() [1]\n", true},
          {"0: a() [1]\n101/100: setz() [1]\n", false}}},
        {"a divisor nothing writes, beside another way",
         R"(
fluent integer z := 0;
fluent float f := 0;
fluent boolean g := false;
action a() { duration := 1; [end] f := 6 / z; };
action a2() { duration := 2; [end] f := 3; };
action b() { duration := 1; [start] f == 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {{"smt", kSmtRefusesIntegerDivision}},
         {{"0: a2() [2]\n201/100: b() [1]\n", true}, {"0: a() [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A ground action that divides by zero on its values and constants alone
// can take no step: the planners leave it out and plan with the others, as
// the validator accepts a plan that never divides.
TEST(NumbersAgreement, AGroundActionThatDividesByZeroIsLeftOut) {
    const AgreementCase cases[] = {
        {"a divisor that is an integer parameter",
         R"(
fluent float f := 0;
fluent boolean g := false;
action a(integer[0, 2] k) { duration := 1; [end] f := 6 / k; };
action b() { duration := 1; [start] f == 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a(2) [1]\n101/100: b() [1]\n", true}}},
        {"a divisor that is a constant of an object parameter",
         R"(
type Obj;
instance Obj o1, o2;
constant integer cap(Obj x);
cap(o1) := 0;
cap(o2) := 2;
fluent float f := 0;
fluent boolean g := false;
action a(Obj x) { duration := 1; [end] f := 6 / cap(x); };
action b() { duration := 1; [start] f == 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a(o2) [1]\n101/100: b() [1]\n", true}}},
        {"a float divisor in a condition",
         R"(
fluent boolean g := false;
action a(integer[0, 1] k) { duration := 1; [start] 1.0 / k > 0; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a(1) [1]\n", true}}},
        // A problem that needs no grounding.
        {"a divisor that is a constant without arguments",
         R"(
constant integer c := 0;
fluent float f := 0;
fluent boolean g := false;
action a() { duration := 1; [end] f := 6 / c; };
action b() { duration := 1; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: b() [1]\n", true}}},
        {"a parameter whose type holds one value",
         R"(
fluent float f := 0;
fluent boolean g := false;
action a(integer[0, 0] k) { duration := 1; [end] f := 6 / k; };
action a2() { duration := 1; [end] f := 3; };
action b() { duration := 1; [start] f == 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a2() [1]\n101/100: b() [1]\n", true}, {"0: a(0) [1]\n", false}}},
        {"a zero factor",
         R"(
fluent float f := 0;
fluent boolean g := false;
action a(integer[0, 1] k) { duration := 1; [end] f := 6 / (k * 0); };
action a2() { duration := 1; [end] f := 3; };
action b() { duration := 1; [start] f == 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a2() [1]\n101/100: b() [1]\n", true}}},
        {"a zero factor through a constant",
         R"(
constant integer z := 0;
fluent float f := 0;
fluent boolean g := false;
action a(integer[0, 2] k) { duration := 1; [end] f := 6 / (k * z); };
action a2() { duration := 1; [end] f := 3; };
action b() { duration := 1; [start] f == 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a2() [1]\n101/100: b() [1]\n", true}}},
        {"a parameter divided by a constant 0",
         R"(
constant integer z := 0;
fluent integer[-9, 9] n := 0;
fluent boolean g := false;
action a(integer[1, 2] k) { duration := 1; [end] n := k / z; };
action b() { duration := 2; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: b() [2]\n", true}}},
        // The set fluent sends the planners and the validator through the
        // grounder and the set compiler.
        {"a quotient by a parameter beside a set fluent",
         R"(
type V;
instance V v1;
fluent set(V) used := {};
fluent integer[0, 40] q := 0;
action add(integer[0, 3] k) { duration := 1; [start] 6 / k >= 1; [end] q := q + 1; };
goal [end] q >= 1;
)",
         {Answer::Plan},
         {},
         {{"0: add(3) [1]\n", true}}},
        {"a quotient by a parameter beside a set some step writes",
         R"(
type L;
instance L l1, l2;
fluent set(L) held := {};
fluent float f := 0;
fluent boolean g := false;
action put() { duration := 1; [end] held := held union {l1}; };
action a(integer[0, 2] k) { duration := 1; [end] f := 6 / k; };
action b() { duration := 1; [start] f == 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a(2) [1]\n101/100: b() [1]\n", true}}},
        {"a parameter whose type holds one value, the only way",
         R"(
fluent float f := 0;
fluent boolean g := false;
action a(integer[0, 0] k) { duration := 1; [end] f := 6 / k; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan}},
        {"the only way to the goal divides by zero",
         R"(
type Obj;
instance Obj o1;
constant integer cap(Obj x);
cap(o1) := 0;
fluent float f := 0;
fluent boolean g := false;
action a(Obj x) { duration := 1; [end] f := 6 / cap(x); [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
