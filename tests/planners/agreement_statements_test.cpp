// Statements of the problem that every planner must read as the validator
// does: conditions without a time, conditions timed by the plan's end, reads
// of fluents that have no value. Each answer and each plan is checked as in
// agreement_fixture.h.
#include <string>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// An untimed condition of the problem holds at the plan's start: in the
// initial state, before the effects of steps that start at 0.
TEST(StatementsAgreement, AnUntimedConditionOfTheProblemHoldsAtTheStart) {
    const AgreementCase cases[] = {
        {"given its value at the start",
         R"(
fluent boolean p;
[start] p := true;
p;
)",
         {Answer::Plan},
         {},
         {{"", true}}},
        {"broken by a step that starts at 0",
         R"(
fluent boolean p := true;
fluent boolean q := false;
action a() { duration := 1; [start] p := false; [end] q := true; };
p;
goal [end] q;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"made true only by a step",
         R"(
fluent boolean p := false;
action a() { duration := 1; [end] p := true; };
p;
goal [end] p;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        // Without a time a goal is a condition at the start too.
        {"a goal without a time",
         R"(
fluent boolean p := false;
action a() { duration := 1; [end] p := true; };
goal p;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        {"a numeric comparison",
         R"(
fluent integer[0, 5] n := 2;
n > 1;
goal [end] n == 2;
)",
         {Answer::Plan}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The validator puts the plan's end one time unit after its last
// happening; the planners place the end themselves, so a condition timed
// before the end is refused, naming it, by every planner.
TEST(StatementsAgreement, AConditionTimedBeforeTheEndIsRefused) {
    auto refused = [](const char* statement) {
        return Expectation{Answer::Refused, std::string("does not support the timed condition: ") + statement};
    };
    const AgreementCase cases[] = {
        // The planners' own end would come after the timed effect; the
        // validator reads a at 5, before it.
        {"at an instant before the end",
         R"(
fluent boolean a := false;
[5] a := true;
[end - 1] a;
)",
         refused("[(end - 1)] a"),
         // The simple planner refuses the timed effect first.
         one_step_at_a_time(kTimedEffectRefused),
         {{"", false}}},
        {"over an interval that ends before the end",
         R"(
fluent boolean p := true;
[start, end - 1] p;
)",
         refused("[start, (end - 1)] p")},
        {"over an interval that starts before the end",
         R"(
fluent boolean p := true;
[end - 2, end] p;
)",
         refused("[(end - 2), end] p")},
        {"contained in an interval before the end",
         R"(
fluent boolean p := true;
[end - 2, end] contains p;
)",
         refused("")},
    };
    for (const auto& c : cases) expect_agreement(c);
}

TEST(StatementsAgreement, AGoalAtEndMinusZeroIsAtTheEnd) {
    expect_agreement({"a goal at end - 0",
                      R"(
fluent boolean p := false;
action a() { duration := 1; [end] p := true; };
goal [end - 0] p;
)",
                      {Answer::Plan}});
}

// No planner assumes a value that nothing gave: a condition, a value or a
// duration that reads a fluent without a value makes no plan, unless a step
// gives the fluent its value first.
TEST(StatementsAgreement, AFluentWithoutAValueIsNeverRead) {
    const AgreementCase cases[] = {
        {"a goal",
         R"(
fluent boolean p;
goal [end] p;
)",
         {Answer::NoPlan},
         {},
         {{"", false}}},
        {"a negated goal",
         R"(
fluent boolean p;
goal [end] not p;
)",
         {Answer::NoPlan},
         {},
         {{"", false}}},
        {"an untimed condition of the problem",
         R"(
fluent boolean p;
p;
)",
         {Answer::NoPlan},
         {},
         {{"", false}}},
        {"a condition of an action",
         R"(
fluent integer[0, 3] s;
fluent boolean g := false;
action act() { duration := 1; [start] s == 2; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: act() [1]\n", false}}},
        {"a negated condition of an action",
         R"(
fluent integer[0, 3] s;
fluent boolean g := false;
action act() { duration := 1; [start] s != 2; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: act() [1]\n", false}}},
        {"the value of an effect",
         R"(
fluent integer[0, 3] s;
fluent integer[0, 3] g := 0;
fluent boolean done := false;
action act() { duration := 1; [end] g := s; [end] done := true; };
goal [end] done;
)",
         {Answer::NoPlan},
         {},
         {{"0: act() [1]\n", false}}},
        {"an initial value, although nothing reads it",
         R"(
fluent boolean p;
fluent boolean y;
fluent boolean g := false;
[start] y := p;
action act() { duration := 1; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: act() [1]\n", false}}},
        {"a duration",
         R"(
fluent integer[1, 3] d;
fluent boolean done := false;
action act() { duration := d; [end] done := true; };
goal [end] done;
)",
         {Answer::NoPlan},
         {},
         {{"0: act() [1]\n", false}}},
        // A contains condition needs one instant where it holds: the
        // instants before the fluent has a value do not meet it, and do not
        // break the plan either.
        {"a contains condition met once a step gives the value",
         R"(
fluent boolean p;
fluent boolean g := false;
action a() { duration := 2; [end - 1] p := true; [end] g := true; };
[all] contains p;
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [2]\n", true}}},
        {"a contains condition over a fluent that never has a value",
         R"(
fluent boolean p;
fluent boolean g := false;
action a() { duration := 2; [end] g := true; };
[all] contains p;
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [2]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A value that does not depend on a fluent without a value is read as
// constant folding reads it (p or true is true) by every planner and the
// validator; one that does depend on it is never read.
TEST(StatementsAgreement, OnlyWhatAValueDependsOnMustHaveAValue) {
    struct Condition {
        const char* condition;
        bool holds;
    };
    const Condition conditions[] = {
        {"p or true", true},         {"not (p and false)", true}, {"p or q", true},
        {"q or p", true},            {"p implies q", true},       {"not (p and not q)", true},
        {"(x > 1) or q", true},      {"p == p", true},            {"p or not q", false},
        {"p and q", false},          {"not p", false},            {"x * 0 == 0", false},
    };
    for (const auto& c : conditions) {
        const std::string problem = std::string(R"(
fluent boolean p;
fluent integer[0, 3] x;
fluent boolean q := true;
fluent boolean g := false;
action a() { duration := 1; [start] )") + c.condition + R"(; [end] g := true; };
goal [end] g;
)";
        expect_agreement({c.condition, problem.c_str(), {c.holds ? Answer::Plan : Answer::NoPlan}, {},
                          {{"0: a() [1]\n", c.holds}}});
    }
    expect_agreement({"an initial value",
                      R"(
fluent boolean p;
fluent boolean q := true;
fluent boolean y;
fluent boolean g := false;
[start] y := p or q;
action a() { duration := 1; [start] y; [end] g := true; };
goal [end] g;
)",
                      {Answer::Plan},
                      {},
                      {{"0: a() [1]\n", true}}});
    // An assigned value: r := p or q with q true is true; with q false it
    // depends on p.
    for (const bool q : {true, false}) {
        const std::string problem = std::string("fluent boolean p;\nfluent boolean q := ") + (q ? "true" : "false") +
                                    ";\nfluent boolean r := false;\nfluent boolean d := false;\n"
                                    "action a() { duration := 1; [end] r := p or q; [end] d := true; };\n"
                                    "goal [end] d;\n";
        const std::string name = std::string("r := p or q, q ") + (q ? "true" : "false");
        expect_agreement({name.c_str(), problem.c_str(), {q ? Answer::Plan : Answer::NoPlan}, {},
                          {{"0: a() [1]\n", q}}});
    }
}

// An object-valued fluent without a value names no state variable: a fluent
// read on it is read without a value, until a step gives the object.
TEST(StatementsAgreement, AnArgumentWithoutAValueNamesNoFluent) {
    const char* declarations = R"(
type Obj;
instance Obj o1, o2;
fluent boolean there(Obj x);
there(o1) := true;
there(o2) := true;
fluent integer[0, 5] n(Obj x);
n(o1) := 1;
fluent integer[0, 5] h;
fluent Obj where;
fluent boolean g := false;
goal [end] g;
)";
    const std::string put = "action put() { duration := 1; [end] where := o1; [end] h := 2; };\n";
    struct Case {
        const char* name;
        const char* condition;
    };
    const Case cases[] = {
        {"the argument of a condition", "there(where)"},
        {"an argument inside a sum", "n(where) + h > 2"},
        {"a disjunct", "there(where) or g"},
    };
    for (const auto& c : cases) {
        const std::string go = std::string(declarations) + "action go() { duration := 1; [start] " + c.condition +
                               "; [end] g := true; };\n";
        const std::string with_put = go + put;
        expect_agreement({c.name,
                          with_put.c_str(),
                          {Answer::Plan},
                          {},
                          {{"0: go() [1]\n", false}, {"0: put() [1]\n1.01: go() [1]\n", true}}});
        const std::string name = std::string(c.name) + ", never given";
        expect_agreement({name.c_str(), go.c_str(), {Answer::NoPlan}, {}, {{"0: go() [1]\n", false}}});
    }
}

TEST(StatementsAgreement, AFluentGivenItsValueByAStepIsReadAfterIt) {
    const AgreementCase cases[] = {
        {"by a goal",
         R"(
fluent boolean p;
action put() { duration := 1; [end] p := true; };
goal [end] p;
)",
         {Answer::Plan},
         {},
         {{"0: put() [1]\n", true}}},
        {"by a condition of a later step",
         R"(
fluent boolean p;
fluent boolean g := false;
action put() { duration := 1; [end] p := true; };
action act() { duration := 1; [start] p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: put() [1]\n1.01: act() [1]\n", true}, {"0: act() [1]\n", false}}},
        {"by a number read later",
         R"(
fluent integer[0, 3] s;
fluent boolean g := false;
action put() { duration := 1; [end] s := 2; };
action act() { duration := 1; [start] s == 2; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
