// Quantified statements, read alike by every planner and the validator:
// foralls nested in foralls are expanded at every level wherever they stand,
// and a value given through a quantifier counts as the same value written
// out. Each answer and each plan is checked as in agreement_fixture.h.
#include <algorithm>
#include <string>

#include "export/tt_validation.h"
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

const char* const kLocations =
    "type Location; instance Location base, hill;\n"
    "fluent boolean road(Location a, Location b);\n"
    "fluent boolean g := false;\n";

TEST(QuantifiersAgreement, NestedForallsAreExpandedAtEveryLevel) {
    const std::string locations = kLocations;
    const std::string go = "action go() { duration := 2; [start] not road(base, hill); [end] g := true; };\ngoal [end] g;\n";
    const std::string initial_state =
        locations + "[start] forall(Location x) { forall(Location y) { road(x, y) := false; }; };\n" + go;
    const std::string init_blocks =
        locations + "[start] forall(Location x) { forall(Location y) { road(x, y) := true; }; };\n" + go;
    const std::string goal =
        "type L; instance L a, b;\n"
        "fluent boolean r(L x, L y);\n"
        "[start] forall(L x) { forall(L y) { r(x, y) := false; }; };\n"
        "action mark(L x, L y) { duration := 1; [end] r(x, y) := true; };\n"
        "goal [end] forall(L x) { forall(L y) { r(x, y); }; };\n";
    const std::string condition =
        "type L; instance L a, b;\n"
        "fluent boolean r(L x, L y);\n"
        "fluent boolean g := false;\n"
        "[start] forall(L x) { forall(L y) { r(x, y) := false; }; };\n"
        "action spoil() { duration := 1; [end] r(b, a) := true; };\n"
        "action go() { duration := 2; [start] forall(L x) { forall(L y) { not r(x, y); }; }; [end] g := true; };\n"
        "goal [end] g;\n";
    // The effect reads the action's own parameter inside both foralls.
    const std::string effect =
        "type L; instance L a, b;\n"
        "fluent boolean r(L x, L y);\n"
        "[start] forall(L x) { forall(L y) { r(x, y) := false; }; };\n"
        "action fill(L x) { duration := 1; [end] forall(L y) { forall(L z) { r(y, z) := y == x or z == x; }; }; };\n"
        "goal [end] r(a, b) and r(b, a) and not r(b, b);\n";
    // A bare forall whose statements are annotated foralls; a condition over
    // all of the action, one level down.
    const std::string annotations =
        "type L; instance L a, b;\n"
        "fluent boolean r(L x, L y);\n"
        "fluent boolean g := false;\n"
        "forall(L x) { forall(L y) { r(x, y) := false; }; };\n"
        "action spoil() { duration := 1; [end] r(a, b) := true; };\n"
        "action go() { duration := 4; [all] forall(L x) { forall(L y) { not r(y, x); }; };\n"
        "  forall(L x) { [start] forall(L y) { not r(x, y); }; [end] forall(L y) { r(x, y) := false; }; };\n"
        "  [end] g := true; };\n"
        "goal [end] g;\n";
    // Three levels over user types, booleans and a range, beside statements
    // of the outer levels and an inner forall over a type without instances.
    const std::string three_levels =
        "type L; type Nothing; instance L a, b;\n"
        "fluent integer[0, 3] n(L x, L y, boolean f);\n"
        "fluent boolean seen(L x);\n"
        "fluent boolean never(Nothing z);\n"
        "[start] forall(L x) { seen(x) := false; forall(L y) { forall(boolean f) { n(x, y, f) := 0; };\n"
        "  forall(Nothing z) { never(z) := true; }; }; };\n"
        "action bump(L x) { duration := 1; [start] not seen(x); [end] seen(x) := true;\n"
        "  [end] forall(L y) { forall(integer[1, 1] k) { n(x, y, true) := n(x, y, true) + k; }; }; };\n"
        "goal [end] n(a, b, true) == 1 and n(b, a, true) == 0 and n(a, b, false) == 0;\n";
    const AgreementCase cases[] = {
        {"initial values", initial_state.c_str(), {Answer::Plan}, {}, {{"0: go() [2]\n", true}}},
        {"initial values that block the only action", init_blocks.c_str(), {Answer::NoPlan}, {},
         {{"0: go() [2]\n", false}}},
        {"a goal",
         goal.c_str(),
         {Answer::Plan},
         {},
         {{"0: mark(a, a) [1]\n0: mark(a, b) [1]\n0: mark(b, a) [1]\n0: mark(b, b) [1]\n", true},
          {"0: mark(a, a) [1]\n0: mark(a, b) [1]\n0: mark(b, b) [1]\n", false}}},
        {"an action's condition",
         condition.c_str(),
         {Answer::Plan},
         {},
         {{"0: go() [2]\n", true}, {"0: spoil() [1]\n2: go() [2]\n", false}}},
        {"an action's effect over its parameter",
         effect.c_str(),
         {Answer::Plan},
         {},
         {{"0: fill(a) [1]\n", true}, {"0: fill(b) [1]\n", false}}},
        {"annotated foralls under bare ones and over all of an action",
         annotations.c_str(),
         {Answer::Plan},
         {},
         {{"0: go() [4]\n", true}, {"0: go() [4]\n1: spoil() [1]\n", false}, {"0: spoil() [1]\n2: go() [4]\n", false}}},
        {"three levels beside other statements",
         three_levels.c_str(),
         {Answer::Plan},
         {},
         {{"0: bump(a) [1]\n", true}, {"0: bump(a) [1]\n0: bump(b) [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The double-initialisation rule holds whatever form the statements take:
// a value a quantifier gives conflicts with another value given plainly or
// through another quantifier, and the same value given both ways is none.
TEST(QuantifiersAgreement, AValueGivenTwiceThroughAQuantifier) {
    const std::string objects =
        "type L; instance L a, b;\n"
        "fluent boolean r(L v);\n"
        "fluent boolean g := false;\n";
    const std::string go = "action go() { duration := 1; [start] r(a); [end] g := true; };\ngoal [end] g;\n";
    struct Case {
        const char* name;
        std::string statements;
        const char* refused;  // the fluent named, or null when both values agree
    };
    const Case cases[] = {
        {"quantified, then plain", "[start] forall(L v) { r(v) := false; };\n[start] r(a) := true;\n", "r(a)"},
        {"plain, then quantified", "[start] r(a) := true;\n[start] forall(L v) { r(v) := false; };\n", "r(a)"},
        {"untimed quantifier, value at time 0", "forall(L v) { r(v) := false; };\n[0] r(a) := true;\n", "r(a)"},
        {"two quantifiers", "[start] forall(L v) { r(v) := true; };\nforall(L w) { [start] r(w) := false; };\n",
         "r(a)"},
        {"a nested quantifier",
         "fluent boolean s(L x, L y);\n[start] forall(L x) { forall(L y) { s(x, y) := true; }; };\n"
         "[start] s(b, a) := false;\n[start] r(a) := true;\n",
         "s(b, a)"},
        {"a value read from the quantified parameter",
         "[start] forall(L v) { r(v) := v == a; };\n[start] r(b) := true;\n", "r(b)"},
        {"one quantifier giving two values", "[start] forall(L v) { r(v) := true; r(b) := false; };\n", "r(b)"},
        {"the same value both ways", "[start] forall(L v) { r(v) := true; };\n[start] r(a) := true;\n", nullptr},
        {"the same value read from the parameter",
         "[start] forall(L v) { r(v) := v == a; };\n[start] r(a) := true;\n[0] r(b) := false;\n", nullptr},
    };
    for (const Case& c : cases) {
        const std::string problem = objects + c.statements + go;
        if (c.refused == nullptr) {
            expect_agreement({c.name, problem.c_str(), {Answer::Plan}, {}, {{"0: go() [1]\n", true}}});
            continue;
        }
        const std::string message = std::string("Found a double-initialization of fluent: ") + c.refused;
        expect_agreement({c.name, problem.c_str(), {Answer::Refused, message}});
        Environment env;
        auto parsed = parse_anml(env, problem);
        EXPECT_EQ(error_text([&] { TTValidator(env, parsed); }), "InvalidParameterError: " + message) << c.name;
    }
}

// Only values at the start count: a quantified value at the start and a
// timed effect of the problem later on the same fluent are no conflict.
TEST(QuantifiersAgreement, AQuantifiedInitialValueAndALaterTimedValueAgree) {
    expect_agreement({"a later timed value",
                      R"(
type L; instance L a, b;
fluent boolean r(L v);
fluent boolean g := false;
[start] forall(L v) { r(v) := false; };
[3] r(a) := true;
action go() { duration := 1; [start] r(a); [end] g := true; };
goal [end] g;
)",
                      {Answer::Plan},
                      one_step_at_a_time(kTimedEffectRefused),
                      {{"4: go() [1]\n", true}, {"0: go() [1]\n", false}, {"3: go() [1]\n", false}}});
}

// A value declared with a fluent that has parameters is the value of every
// ground fluent, as the quantifier over its parameters gives it.
TEST(QuantifiersAgreement, AValueDeclaredWithAFluentOfParameters) {
    const AgreementCase cases[] = {
        {"one parameter",
         R"(
type L; instance L a, b;
fluent boolean r(L x) := false;
fluent boolean g := false;
action go() { duration := 1; [start] not r(a) and not r(b); [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: go() [1]\n", true}}},
        {"two parameters and a number",
         R"(
type L; instance L a, b;
fluent integer[0, 5] d(L x, L y) := 2;
fluent boolean g := false;
action go(L x) { duration := d(x, b); [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: go(a) [2]\n", true}, {"0: go(a) [1]\n", false}}},
        // The declared value and another one at the start are two values.
        {"another value at the start",
         R"(
type L; instance L a, b;
fluent boolean r(L x) := false;
fluent boolean g := false;
[start] r(a) := true;
action go() { duration := 1; [start] r(a); [end] g := true; };
goal [end] g;
)",
         {Answer::Refused, "Found a double-initialization of fluent: r(a)"}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A write under a forall is each of the writes it stands for: given twice,
// or beside the same write given plainly, at one instant, the action never
// runs. Every planner leaves it out with a warning naming both statements as
// written, and the validator names the step.
TEST(QuantifiersAgreement, AWriteUnderAForallGivenTwiceAtOneInstant) {
    struct Case {
        const char* name;
        const char* problem;
        Answer answer;
        // The reason in "Action a never runs: ..." and, with "!", in "Step
        // a() at time 0 cannot run: ..." for the plan "0: a() [3]".
        const char* reason;
    };
    const Case cases[] = {
        {"a forall and the same write plainly",
         R"(
type L; instance L l1, l2;
fluent boolean r(L x);
[start] forall(L x) { r(x) := false; };
action a() { duration := 3; [end] forall(L y) { r(y) := true; }; [end] r(l1) := true; };
goal [end] r(l2);
)",
         Answer::NoPlan, "[end] forall (L y ) {(r(y) := true);} and [end] (r(l1) := true) happen at the same time"},
        {"the same forall twice",
         R"(
type L; instance L l1, l2;
fluent boolean r(L x);
fluent boolean g := false;
[start] forall(L x) { r(x) := false; };
action a() { duration := 3; [end] forall(L y) { r(y) := true; }; [end] forall(L y) { r(y) := true; }; };
action b() { duration := 1; [end] g := true; };
goal [end] g;
)",
         Answer::Plan,
         "[end] forall (L y ) {(r(y) := true);} and [end] forall (L y ) {(r(y) := true);} happen at the same time"},
        {"a nested forall and another value plainly",
         R"(
type L; instance L l1, l2;
fluent boolean s(L x, L y);
fluent boolean g := false;
[start] forall(L x) { forall(L y) { s(x, y) := false; }; };
action a() { duration := 3; [start] forall(L x) { forall(L y) { s(x, y) := true; }; }; [start] s(l2, l1) := false; };
action b() { duration := 1; [end] g := true; };
goal [end] g;
)",
         Answer::Plan,
         "[start] forall (L x ) {forall (L y ) {(s(x, y) := true);};} and [start] (s(l2, l1) := false) happen at the "
         "same time"},
        {"a forall whose write has a time of its own",
         R"(
type L; instance L l1, l2;
fluent boolean r(L x);
fluent boolean g := false;
[start] forall(L x) { r(x) := false; };
action a() { duration := 3; forall(L y) { [end] r(y) := true; }; [end] r(l2) := false; [end] g := true; };
goal [end] g;
)",
         Answer::NoPlan, "forall (L y ) {[end] (r(y) := true);} and [end] (r(l2) := false) happen at the same time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string warning = std::string("Action a never runs: ") + c.reason;
        // One step at most: a short bound keeps SMT's "no plan" quick.
        expect_agreement({c.name, c.problem, {c.answer}, {}, {{"0: a() [3]\n", false}}, 5});
        for (const auto& variant : planner_variants()) {
            SCOPED_TRACE(variant.name);
            Environment env;
            env.configuration.set_value("smt-max-horizon", 5L);
            variant.configure(env.configuration);
            EXPECT_NO_THROW(variant.solve(env, parse_anml(env, c.problem)));
            const auto& given = env.warnings.warnings();
            EXPECT_NE(std::find(given.begin(), given.end(), warning), given.end()) << ::testing::PrintToString(given);
        }
        Environment env;
        auto parsed = parse_anml(env, c.problem);
        std::string reason;
        EXPECT_FALSE(TTValidator(env, parsed).check_validity(read_plan(env, parsed, "0: a() [3]\n"), &reason));
        EXPECT_EQ(reason, std::string("Step a() at time 0 cannot run: ") + c.reason + "!");
    }
}

// Writes of a forall that never meet one another, or meet another write at
// one duration only, keep the action running at its other durations.
TEST(QuantifiersAgreement, WritesUnderAForallThatMeetAtOneDurationOnly) {
    const char* const problem = R"(
type L; instance L l1, l2;
fluent boolean r(L x);
fluent boolean g := false;
[start] forall(L x) { r(x) := false; };
action a() {
    duration >= 1; duration <= 3;
    [start + 1] forall(L y) { r(y) := true; };
    [end - 1] r(l1) := false;
    [start] forall(L y) { r(y) := false; };
    [end] g := true;
};
goal [end] g and r(l2) and not r(l1);
)";
    expect_agreement({"writes that meet at duration 2",
                      problem,
                      {Answer::Plan},
                      one_step_at_a_time({Answer::Refused, "Actions duration not specified"}),
                      {{"0: a() [3]\n", true}, {"0: a() [2]\n", false}}});
    Environment env;
    auto parsed = parse_anml(env, problem);
    std::string reason;
    EXPECT_FALSE(TTValidator(env, parsed).check_validity(read_plan(env, parsed, "0: a() [2]\n"), &reason));
    EXPECT_EQ(reason,
              "Step a() at time 0 cannot run: at duration 2, [(start + 1)] forall (L y ) {(r(y) := true);} and [(end - "
              "1)] (r(l1) := false) happen at the same time!");
}

}  // namespace
}  // namespace ruvel::testing
