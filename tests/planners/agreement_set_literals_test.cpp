// Set literals whose members read fluents, parameters or constants: a
// membership in one, and a union, intersection, subset test or equality
// with one, is planned as the formula over the literal's members in every
// planner variant and the forward planner's option sets; listed plans are
// checked by the validator and the replay, and the problem printed as ANML
// (and, where PDDL can hold it, written as PDDL) and read back gives the
// same answers. A set fluent given a literal that reads a fluent is refused
// by every planner and the validator alike.
#include <string>
#include <vector>

#include "error_text.h"
#include "planners/agreement_option_sets.h"
#include "planners/read_back.h"

namespace ruvel::testing {
namespace {

// `a(x)` needs the condition `%s` at its start and gives `g(x)`; `mv`
// moves `pos`, `put` adds to `held`.
const char* const kMoving = R"(
type L;
instance L l1, l2;
fluent L pos := l2;
fluent set(L) held := {};
fluent boolean g(L x) := false;
action mv(L y) { duration := 1; [end] pos := y; };
action put(L y) { duration := 1; [end] held := held union {y}; };
action a(L x) { duration := 1; [start] %s; [end] g(x) := true; };
goal [end] g(l1);
)";

TEST(SetLiteralsAgreement, AMembershipInALiteralIsAnEqualityWithAMember) {
    const std::vector<AgreementCase> cases = {
        {"a literal holding a fluent", R"(
type L;
instance L l1, l2;
fluent L pos := l2;
fluent boolean g := false;
action a(L x) { duration := 1; [start] x in {pos}; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a(l2) [1]\n", true}, {"0: a(l1) [1]\n", false}}},
        {"a literal of objects", R"(
type L;
instance L l1, l2, l3;
fluent boolean g(L x) := false;
action a(L x) { duration := 1; [start] x in {l1, l3}; [end] g(x) := true; };
goal [end] g(l3);
)",
         {Answer::Plan},
         {},
         {{"0: a(l3) [1]\n", true}}},
        {"the empty literal", R"(
type L;
instance L l1, l2;
fluent boolean g := false;
action a(L x) { duration := 1; [start] x in {}; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a(l2) [1]\n", false}}},
        {"a literal holding a parameter and a fluent", R"(
type L;
instance L l1, l2;
fluent L pos := l2;
fluent boolean g := false;
action a(L x, L y) { duration := 1; [start] x in {y, pos}; [start] not (y in {pos}); [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a(l1, l1) [1]\n", true}, {"0: a(l2, l1) [1]\n", true}, {"0: a(l2, l2) [1]\n", false}}},
        {"a goal and a forall", R"(
type L;
instance L l1, l2;
fluent L pos := l2;
fluent boolean g := false;
action mv(L y) { duration := 1; [start] forall(L z) { (z in {pos}) implies not (z in {y}); }; [end] pos := y; };
goal [end] pos in {l1};
)",
         {Answer::Plan},
         {},
         {{"0: mv(l1) [1]\n", true}, {"0: mv(l2) [1]\n", false}}},
        {"numbers", R"(
fluent integer[0, 4] n := 1;
fluent integer[0, 4] m := 3;
fluent boolean g := false;
action inc() { duration := 1; [start] n < 4; [end] n := n + 1; };
action a() { duration := 1; [start] n in {m, m + 1}; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: inc() [1]\n101/100: inc() [1]\n101/50: a() [1]\n", true}, {"0: inc() [1]\n101/100: a() [1]\n", false}},
         12},
    };
    for (const auto& c : cases) expect_agreement_in_every_form(c);
}

TEST(SetLiteralsAgreement, ALiteralAmongSetFluentsIsReadOverItsMembers) {
    struct Case {
        const char* condition;
        std::vector<std::pair<const char*, bool>> plans;
    };
    const std::vector<Case> cases = {
        {"x in {pos}", {{"0: mv(l1) [1]\n101/100: a(l1) [1]\n", true}, {"0: a(l1) [1]\n", false}}},
        {"x in (held union {pos})",
         {{"0: put(l1) [1]\n101/100: a(l1) [1]\n", true},
          {"0: mv(l1) [1]\n101/100: a(l1) [1]\n", true},
          {"0: a(l1) [1]\n", false}}},
        {"x in (held intersection {pos})",
         {{"0: put(l1) [1]\n0: mv(l1) [1]\n101/100: a(l1) [1]\n", true},
          {"0: put(l1) [1]\n101/100: a(l1) [1]\n", false}}},
        {"{pos} subset held and x == pos",
         {{"0: put(l1) [1]\n0: mv(l1) [1]\n101/100: a(l1) [1]\n", true},
          {"0: mv(l1) [1]\n101/100: a(l1) [1]\n", false}}},
        {"held subset {pos} and x == pos",
         {{"0: mv(l1) [1]\n101/100: a(l1) [1]\n", true},
          {"0: put(l2) [1]\n0: mv(l1) [1]\n101/100: a(l1) [1]\n", false}}},
        {"held == {pos, x}",
         {{"0: put(l1) [1]\n0: put(l2) [1]\n101/100: a(l1) [1]\n", true},
          {"0: put(l1) [1]\n101/100: a(l1) [1]\n", false}}},
        {"{x} == {pos}", {{"0: mv(l1) [1]\n101/100: a(l1) [1]\n", true}, {"0: a(l1) [1]\n", false}}},
    };
    for (const Case& c : cases) {
        std::string text = kMoving;
        text.replace(text.find("%s"), 2, c.condition);
        expect_agreement_in_every_form({c.condition, text.c_str(), {Answer::Plan}, {}, c.plans});
    }
}

TEST(SetLiteralsAgreement, MembersOfUserTypesAndConstantsAreReadAsWritten) {
    const std::vector<AgreementCase> cases = {
        {"a member fluent read through its object", R"(
type L;
instance L l1, l2;
type R with { fluent L at; };
instance R r1;
r1.at := l2;
fluent boolean g := false;
action a(L x) { duration := 1; [start] x in {r1.at}; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a(l2) [1]\n", true}, {"0: a(l1) [1]\n", false}}},
        {"a member fluent in its type's action", R"(
type L;
instance L l1, l2;
type R with { fluent L at; action go(L x) { duration := 1; [start] not (x in {at}); [end] at := x; }; };
instance R r1;
r1.at := l2;
goal [end] r1.at == l1;
)",
         {Answer::Plan},
         {},
         {{"0: r1.go(l1) [1]\n", true}, {"0: r1.go(l2) [1]\n", false}}},
        {"a constant's value", R"(
type L;
instance L l1, l2;
constant L c := l2;
constant boolean yes := c in {l1, l2};
constant boolean no := c in {l1};
fluent boolean g := false;
action a() { duration := 1; [start] yes and not no; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement_in_every_form(c);
}

// Numbers and truth values, which PDDL holds: the written domain reads the
// membership as the disjunction it stands for.
TEST(SetLiteralsAgreement, AMembershipWrittenAsPddlReadsBackTheSame) {
    const char* const text = R"(
fluent float n := 2;
fluent float m := 3;
fluent boolean p := false;
fluent boolean g := false;
action inc() { duration := 1; [start] n < 5; [end] n := n + 1; };
action setp() { duration := 1; [end] p := true; };
action a() { duration := 1; [start] n in {m, 4}; [start] {p} subset {true}; [end] g := true; };
goal [end] g;
)";
    const AgreementCase c{"floats and truth values", text, {Answer::Plan}, {},
                          {{"0: inc() [1]\n0: setp() [1]\n101/100: a() [1]\n", true},
                           {"0: setp() [1]\n101/100: a() [1]\n", false}}};
    expect_agreement_in_every_form(c);
    SCOPED_TRACE("written as PDDL and read back");
    const AgreementCase read_from_pddl{"floats and truth values", text, {Answer::Plan}, {},
                                       {{"0: action_inc() [1]\n0: action_setp() [1]\n101/100: action_a() [1]\n",
                                         true},
                                        {"0: action_setp() [1]\n101/100: action_a() [1]\n", false}}};
    expect_agreement(read_from_pddl, planner_variants(), pddl_read_back);
}

// A set fluent given a literal that reads a fluent has no plain reading:
// every planner and the validator refuse it alike, also where the fluent
// never changes and the forward planner could read its value.
TEST(SetLiteralsAgreement, ASetFluentGivenALiteralThatReadsAFluentIsRefused) {
    const char* const frame = R"(
type L;
instance L l1, l2;
fluent L pos := l2;
fluent set(L) held := {};
fluent boolean g := false;
action a() { duration := 1; [start] %s; [end] g := true; };
%s
goal [end] g;
)";
    struct Case {
        const char* effect;
        const char* refused;
    };
    const Case cases[] = {
        {"held := {pos}",
         "InternalError: Set compiler is not able to handle this expression: {pos} (in the statement [start] (held "
         ":= {pos}) of the action a; pos is read from the state: a set's elements are objects or constants, "
         "whatever transformer runs first)"},
        {"held := held union {pos}",
         "InternalError: Set compiler is not able to handle this expression: {pos} (in the statement [start] (held "
         ":= (held union {pos})) of the action a; pos is read from the state: a set's elements are objects or "
         "constants, whatever transformer runs first)"},
    };
    for (const Case& c : cases) {
        for (const char* other : {"", "action mv(L y) { duration := 1; [end] pos := y; };"}) {
            std::string text = frame;
            text.replace(text.find("%s"), 2, c.effect);
            text.replace(text.find("%s"), 2, other);
            expect_agreement({text.c_str(), text.c_str(), {Answer::Refused, c.refused}});
            Environment env;
            auto problem = parse_anml(env, text);
            EXPECT_EQ(error_text([&] { TTValidator(env, problem).check_validity(read_plan(env, problem, "0: a() [1]\n")); }),
                      c.refused)
                << text;
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
