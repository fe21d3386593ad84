// Set elements named through constants: a membership, subset test or set
// equality of the problem (a goal, a timed condition) or of an action whose
// element is a constant, a constant with arguments or a member constant of a
// constant object, and a set literal holding one (a union, an assignment, a
// start value, a timed effect), plan as the object written out in every
// planner variant and the forward planner's option sets; listed plans are
// checked by the validator and the replay, and the problem printed as ANML
// and read back gives the same answers. Refusals and failures name the set
// test as written, never a name the compilers made.
#include <string>
#include <vector>

#include "error_text.h"
#include "planners/agreement_option_sets.h"
#include "planners/read_back.h"

namespace ruvel::testing {
namespace {

// `c`, `rr.home`, `r2.home` and `sel(l1)` all name l2; `take(x)` adds x to
// `held`. `%s` is the statement under test.
const char* const kNames = R"(
type L;
instance L l1, l2;
type R with { constant L home; };
instance R r1, r2;
r1.home := l1;
r2.home := l2;
constant R rr := r2;
constant L c := l2;
constant L sel(L x);
sel(l1) := l2;
sel(l2) := l1;
fluent set(L) held := {};
action take(L x) { duration := 1; [start] not (x in held); [end] held := held union {x}; };
%s
)";

std::string with_statement(const char* frame, const char* statement) {
    std::string text = frame;
    text.replace(text.find("%s"), 2, statement);
    return text;
}

TEST(SetElementNamesAgreement, AGoalOrTimedConditionReadsTheElementItNames) {
    struct Case {
        const char* statement;
        std::vector<std::pair<const char*, bool>> plans;
        std::map<std::string, Expectation> except = {};
    };
    const std::vector<std::pair<const char*, bool>> take_l2 = {{"0: take(l2) [1]\n", true},
                                                              {"0: take(l1) [1]\n", false}};
    const std::vector<Case> cases = {
        {"goal [end] l2 in held;", take_l2},
        {"goal [end] c in held;", take_l2},
        {"goal [end] rr.home in held;", take_l2},
        {"goal [end] r2.home in held;", take_l2},
        {"goal [end] sel(l1) in held;", take_l2},
        {"goal [end] not (sel(l2) in held) and c in held;", take_l2},
        {"goal [end] {c} subset held;", take_l2},
        {"goal [end] {rr.home, sel(l1)} subset held;", take_l2},
        {"goal [end] held == {c};",
         {{"0: take(l2) [1]\n", true}, {"0: take(l1) [1]\n0: take(l2) [1]\n", false}}},
        {"goal [end] held == {rr.home};",
         {{"0: take(l2) [1]\n", true}, {"0: take(l1) [1]\n0: take(l2) [1]\n", false}}},
        {"goal [end] held == {sel(l2), c};",
         {{"0: take(l1) [1]\n0: take(l2) [1]\n", true}, {"0: take(l2) [1]\n", false}}},
        {"[3] c in held; goal [end] l2 in held;",
         {{"0: take(l2) [1]\n", true}, {"3: take(l2) [1]\n", false}},
         one_step_at_a_time({Answer::Refused, "does not support the timed condition: [3] (c in held)"})},
        {"[3] rr.home in held; goal [end] l2 in held;",
         {{"0: take(l2) [1]\n", true}, {"3: take(l2) [1]\n", false}},
         one_step_at_a_time({Answer::Refused, "does not support the timed condition: [3] (rr.home in held)"})},
    };
    for (const Case& c : cases) {
        const std::string text = with_statement(kNames, c.statement);
        expect_agreement_in_every_form({c.statement, text.c_str(), {Answer::Plan}, c.except, c.plans});
    }
}

TEST(SetElementNamesAgreement, AnActionReadsAndWritesTheElementItNames) {
    // `t` has no parameters, so no grounder reads its names before the set
    // compiler does.
    const char* const frame = R"(
type L;
instance L l1, l2;
type R with { constant L home; };
instance R r1, r2;
r1.home := l1;
r2.home := l2;
constant R rr := r2;
constant L c := l2;
constant L sel(L x);
sel(l1) := l2;
sel(l2) := l1;
fluent set(L) held := {};
fluent boolean g := false;
%s
goal [end] l2 in held;
)";
    struct Case {
        const char* statements;
        std::vector<std::pair<const char*, bool>> plans;
        std::map<std::string, Expectation> except = {};
    };
    const std::vector<Case> cases = {
        {"action t() { duration := 1; [end] held := held union {c}; };", {{"0: t() [1]\n", true}}},
        {"action t() { duration := 1; [end] held := {c}; };", {{"0: t() [1]\n", true}}},
        {"action t() { duration := 1; [end] held := {rr.home, sel(l2)}; };", {{"0: t() [1]\n", true}}},
        {"action t() { duration := 1; [end] held := held union {sel(l1)}; };", {{"0: t() [1]\n", true}}},
        {"action t() { duration := 1; [start] not (c in held); [end] held := held union {l2}; };",
         {{"0: t() [1]\n", true}}},
        {"action t() { duration := 1; [start] rr.home in held; [end] g := true; };"
         "action u() { duration := 1; [end] held := held union {sel(l1)}; };",
         {{"0: u() [1]\n", true}, {"0: t() [1]\n", false}}},
        {"action t() { duration := 1; [end] held := held \\ {c}; };"
         "action u() { duration := 1; [end] held := {l1, l2}; };",
         {{"0: u() [1]\n", true}, {"0: u() [1]\n2: t() [1]\n", false}}},
    };
    for (const Case& c : cases) {
        const std::string text = with_statement(frame, c.statements);
        expect_agreement_in_every_form({c.statements, text.c_str(), {Answer::Plan}, c.except, c.plans});
    }
}

TEST(SetElementNamesAgreement, AStatementOfTheProblemWritesTheElementItNames) {
    const char* const frame = R"(
type L;
instance L l1, l2;
type R with { constant L home; };
instance R r1, r2;
r1.home := l1;
r2.home := l2;
constant R rr := r2;
constant L c := l2;
fluent set(L) held;
fluent boolean g := false;
action t() { duration := 1; [start] c in held; [end] g := true; };
%s
goal [end] g;
)";
    struct Case {
        const char* statements;
        Expectation expected;
        std::vector<std::pair<const char*, bool>> plans;
        std::map<std::string, Expectation> except = {};
    };
    const std::vector<Case> cases = {
        {"[start] held := {c};", {Answer::Plan}, {{"0: t() [1]\n", true}}},
        {"[start] held := {rr.home};", {Answer::Plan}, {{"0: t() [1]\n", true}}},
        {"[start] held := {r1.home};", {Answer::NoPlan}, {{"0: t() [1]\n", false}}},
        {"[start] held := {}; [2] held := held union {c};",
         {Answer::Plan},
         {{"3: t() [1]\n", true}, {"1: t() [1]\n", false}},
         one_step_at_a_time(kTimedEffectRefused)},
    };
    for (const Case& c : cases) {
        const std::string text = with_statement(frame, c.statements);
        expect_agreement_in_every_form({c.statements, text.c_str(), c.expected, c.except, c.plans});
    }
}

// The validator names a failed set test of the problem as written, not the
// element condition it was compiled into.
TEST(SetElementNamesAgreement, AFailedSetTestIsNamedAsWritten) {
    struct Case {
        const char* statement;
        const char* reason;
    };
    const Case cases[] = {
        {"goal [end] rr.home in held;", "Condition [end] (rr.home in held) of the problem is violated at time 2!"},
        {"goal [end] sel(l1) in held;", "Condition [end] (sel(l1) in held) of the problem is violated at time 2!"},
        {"[3] c in held;", "Condition [3] (c in held) of the problem is violated at time 3!"},
        {"goal [end] held == {c};", "Condition [end] (held == {c}) of the problem is violated at time 2!"},
    };
    for (const Case& c : cases) {
        const std::string text = with_statement(kNames, c.statement);
        SCOPED_TRACE(text);
        Environment env;
        env.configuration.set_value("rational-precision", true);
        auto problem = parse_anml(env, text);
        std::string reason;
        EXPECT_FALSE(TTValidator(env, problem).check_validity(read_plan(env, problem, "0: take(l1) [1]\n"), &reason));
        EXPECT_EQ(reason, c.reason);
    }
}

// A set literal with a member that reads a fluent is refused by every
// planner and the validator, naming the member, the statement and the
// action as written: a member constant read through a fluent object, a
// member fluent in its type's action.
TEST(SetElementNamesAgreement, ARefusedLiteralIsNamedAsWritten) {
    struct Case {
        const char* problem;
        const char* plan;
        const char* refused;
    };
    const Case cases[] = {
        {R"(
type L;
instance L l1, l2;
type R with { constant L home; };
instance R r1, r2;
r1.home := l1;
r2.home := l2;
fluent R cur := r2;
fluent set(L) held := {};
action take() { duration := 1; [end] held := {cur.home}; };
goal [end] l2 in held;
)",
         "0: take() [1]\n",
         "InternalError: Set compiler is not able to handle this expression: {cur.home} (in the statement [end] "
         "(held := {cur.home}) of the action take; cur is read from the state: a set's elements are objects or "
         "constants, whatever transformer runs first)"},
        {R"(
type L;
instance L l1, l2;
type R with { constant L home; };
instance R r1, r2;
r1.home := l1;
r2.home := l2;
fluent R cur := r2;
fluent set(L) held;
[start] held := {cur.home};
action take() { duration := 1; [end] held := {l2}; };
goal [end] l2 in held;
)",
         "0: take() [1]\n",
         "InternalError: Set compiler is not able to handle this expression: {cur.home} (in the statement [start] "
         "(held := {cur.home}); cur is read from the state: a set's elements are objects or constants, whatever "
         "transformer runs first)"},
        {R"(
type L;
instance L l1, l2;
type R with { fluent set(L) bag; fluent L spot; action put() { duration := 1; [end] bag := {spot}; }; };
instance R r1, r2;
r1.bag := {};
r2.bag := {};
r1.spot := l1;
r2.spot := l1;
goal [end] l1 in r2.bag;
)",
         "0: r2.put() [1]\n",
         "InternalError: Set compiler is not able to handle this expression: {r1.spot} (in the statement [end] "
         "(r1.bag := {r1.spot}) of the action r1.put(); r1.spot is read from the state: a set's elements are "
         "objects or constants, whatever transformer runs first)"},
    };
    for (const Case& c : cases) {
        expect_agreement({c.problem, c.problem, {Answer::Refused, c.refused}});
        Environment env;
        auto problem = parse_anml(env, c.problem);
        const std::string error =
            error_text([&] { TTValidator(env, problem).check_validity(read_plan(env, problem, c.plan)); });
        EXPECT_EQ(error, c.refused);
    }
}

}  // namespace
}  // namespace ruvel::testing
