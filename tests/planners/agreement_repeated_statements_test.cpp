// A statement written twice is two statements, for every planner, the
// validator and the replay: two equal writes of one fluent at one instant
// are a double effect, as two different ones are, while an initial value
// given twice is accepted.
#include <algorithm>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

TEST(RepeatedStatementsAgreement, TwoEqualWritesAtOneInstantAreTwoWrites) {
    const AgreementCase cases[] = {
        // once() adds one; twice() writes the same sum twice at its end,
        // which no run may hold.
        {"an effect written twice in one action",
         R"(
fluent integer[0, 10] n := 0;
action once() { duration := 1; [end] n := n + 1; };
action twice() { duration := 1; [end] n := n + 1; [end] n := n + 1; };
goal [end] n == 2;
)",
         {Answer::Plan},
         {},
         {{"0: once() [1]\n1.01: once() [1]\n", true}, {"0: twice() [1]\n", false}}},
        {"an increase written twice in the only action",
         R"(
fluent integer[0, 10] n := 0;
action twice() { duration := 1; [end] n :+= 1; [end] n :+= 1; };
goal [end] n == 2;
)",
         {Answer::NoPlan},
         {},
         {{"0: twice() [1]\n", false}, {"0: twice() [1]\n1.01: twice() [1]\n", false}}},
        // The same value twice is still two writes.
        {"a boolean effect written twice",
         R"(
fluent boolean g := false;
action twice() { duration := 1; [end] g := true; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: twice() [1]\n", false}}},
        // An untimed write happens at the start, where the timed one is.
        {"an untimed write beside the same write at the start",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 1; p := true; [start] p := true; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        // Conditions read twice read one state: nothing changes.
        {"a condition written twice",
         R"(
fluent boolean p := true;
fluent boolean g := false;
action a() { duration := 1; [start] p; [start] p; [all] p; [all] p; [end] g := true; };
goal [end] g;
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"an initial value given twice",
         R"(
fluent integer[0, 10] n;
fluent boolean g := false;
[start] n := 3;
[start] n := 3;
action a() { duration := 1; [start] n == 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        // Two timed effects of the problem at one instant are a double
        // effect at that instant, equal or not, no plan passes: the problem
        // is refused, naming both.
        {"a timed increase of the problem written twice",
         R"(
fluent integer[0, 10] n := 0;
fluent boolean g := false;
[4] n :+= 2;
[4] n :+= 2;
action a() { duration := 1; [start] n == 2 or n == 4; [end] g := true; };
goal [end] g;
)",
         {Answer::Refused,
          "The problem's timed statements [4] (n :+= 2) and [4] (n :+= 2) both write n at time 4: no "
          "plan can pass that instant"},
         one_step_at_a_time(kTimedEffectRefused)},
        {"two different timed effects of the problem at one instant",
         R"(
fluent integer[0, 10] n := 0;
fluent boolean g := false;
[4] n := 2;
[4] n := 4;
action a() { duration := 1; [start] n == 2 or n == 4; [end] g := true; };
goal [end] g;
)",
         {Answer::Refused, "both write n at time 4: no plan can pass that instant"},
         one_step_at_a_time(kTimedEffectRefused)},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A start value given again alike is one value for every planner, also
// where an action writes the fluent or a condition of the problem reads it,
// whatever form each of the two takes.
TEST(RepeatedStatementsAgreement, AStartValueGivenTwiceAlikeIsOneValue) {
    const AgreementCase cases[] = {
        {"two plain values, the fluent written by an action",
         R"(
fluent boolean p;
[start] p := false;
[start] p := false;
action a() { duration := 1; [end] p := true; };
goal [end] p;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"a declared number and the same number at the start",
         R"(
fluent integer n := 0;
[start] n := 0;
action a() { duration := 1; [end] n := n + 1; };
goal [end] n == 1;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"a sum and the number it folds to",
         R"(
fluent integer n;
[start] n := 1 + 1;
[start] n := 2;
action a() { duration := 1; [start] n == 2; [end] n := 0; };
goal [end] n == 0;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"a quantified value and the same value plainly",
         R"(
type L;
instance L l1, l2;
fluent boolean q(L x);
[start] {
    forall(L x) { q(x) := false; };
    q(l1) := false;
};
action a(L x) { duration := 1; [start] not q(x); [end] q(x) := true; };
goal [end] q(l1);
)",
         {Answer::Plan},
         {},
         {{"0: a(l1) [1]\n", true}}},
        {"a declared value and a nested quantifier",
         R"(
type L;
instance L l1, l2;
fluent boolean r(L x, L y) := false;
[start] forall(L x) { forall(L y) { r(x, y) := false; }; };
action a(L x) { duration := 1; [end] r(x, x) := true; };
goal [end] r(l1, l1);
)",
         {Answer::Plan},
         {},
         {{"0: a(l1) [1]\n", true}}},
        // [1/2] folds to the instant 0.
        {"a declared value again at [1/2], read by a condition of the problem",
         R"(
fluent boolean p0 := false;
fluent boolean g := false;
[1/2] p0 := false;
action a() { duration := 1; [end] g := true; };
goal [end] g;
[start] not p0;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"one expression over a fluent given twice",
         R"(
fluent boolean b := true;
fluent boolean a;
[start] a := b;
[start] a := b;
action off() { duration := 1; [start] a; [end] a := false; };
goal [end] not a;
)",
         {Answer::Plan},
         {},
         {{"0: off() [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
    // PDDL lists a fact twice in the initial state.
    const char* const domain = R"(
(define (domain dd)
  (:requirements :durative-actions)
  (:predicates (p) (g))
  (:durative-action a
    :parameters ()
    :duration (= ?duration 1)
    :condition (at start (p))
    :effect (and (at end (not (p))) (at end (g)))))
)";
    expect_agreement({"a PDDL fact listed twice",
                      "(define (problem pp) (:domain dd) (:init (p) (p)) (:goal (g)))",
                      {Answer::Plan},
                      {},
                      {{"0: action_a() [1]\n", true}}},
                     planner_variants(),
                     [domain](Environment& env, const std::string& problem) { return read_pddl_texts(env, domain, problem); });
}

// A start value that reads a fluent is no constant: beside another value it
// is a second value, refused by every planner and the validator alike,
// whatever the fluent's value would be.
TEST(RepeatedStatementsAgreement, AStartValueThatReadsAFluentIsAnotherValue) {
    struct Case {
        const char* name;
        const char* problem;
        const char* fluent;
    };
    const Case cases[] = {
        {"a value that reads its own fluent", "fluent boolean a;\n[start] a := false;\n[start] a := a;\ngoal true;\n",
         "a"},
        {"the other order", "fluent boolean a;\n[start] a := a;\n[start] a := false;\ngoal true;\n", "a"},
        {"a number raised from itself",
         "fluent integer n;\n[start] n := 0;\n[start] n := n + 1;\ngoal [end] n >= 0;\n", "n"},
        {"two fluents of one value",
         "fluent boolean b := true;\nfluent boolean c := true;\nfluent boolean a;\n[start] a := b;\n"
         "[start] a := c;\ngoal [end] a;\n",
         "a"},
        {"a declared value and one read from a fluent",
         "fluent boolean b := false;\nfluent boolean a := false;\n[start] a := b;\ngoal [end] not a;\n", "a"},
    };
    for (const Case& c : cases) {
        const std::string message = std::string("InvalidParameterError: Found a double-initialization of fluent: ") + c.fluent;
        expect_agreement({c.name, c.problem, {Answer::Refused, message}});
        Environment env;
        auto parsed = parse_anml(env, c.problem);
        EXPECT_EQ(error_text([&] { TTValidator(env, parsed); }), message) << c.name;
    }
}

// The action that never runs is named with both statements, as for two
// different writes.
TEST(RepeatedStatementsAgreement, TheWarningNamesBothStatements) {
    const char* const problem = R"(
fluent integer[0, 10] n := 0;
action once() { duration := 1; [end] n :+= 1; };
action twice() { duration := 1; [end] n :+= 1; [end] n :+= 1; };
goal [end] n == 2;
)";
    const std::string warning = "Action twice never runs: [end] (n :+= 1) and [end] (n :+= 1) happen at the same time";
    for (const auto& variant : planner_variants()) {
        if (std::string(variant.name).starts_with("smt")) continue;  // refuses increase effects
        SCOPED_TRACE(variant.name);
        Environment env;
        variant.configure(env.configuration);
        auto plan = variant.solve(env, parse_anml(env, problem));
        EXPECT_TRUE(plan);
        const auto& given = env.warnings.warnings();
        EXPECT_NE(std::find(given.begin(), given.end(), warning), given.end()) << ::testing::PrintToString(given);
    }
    Environment env;
    auto parsed = parse_anml(env, problem);
    std::string reason;
    EXPECT_FALSE(TTValidator(env, parsed).check_validity(read_plan(env, parsed, "0: twice() [1]\n"), &reason));
    EXPECT_EQ(reason, "Step twice() at time 0 cannot run: [end] (n :+= 1) and [end] (n :+= 1) happen at the same time!");
}

}  // namespace
}  // namespace ruvel::testing
