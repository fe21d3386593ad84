// What the PDDL writer writes for the statements PDDL 2.1 has no direct form
// for: a goal that never holds, negative and fractional numbers, Boolean
// effects that read the state; and the problems it refuses as the planners
// do. Every text is checked against the forms PDDL 2.1 readers take and read
// back with the same answer (pddl_writer_support.h).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "export/ltl_encoder.h"
#include "export/pddl_writer_support.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::parse_anml;
using testing::expect_written_with_the_same_answer;
using testing::written_pddl;

// A fluent given two different values at the start is refused by every
// planner and the validator; the PDDL and SMV writers refuse it with their
// message, where a value given through a quantifier counts as written out.
TEST(PddlWriterDoubleInitialization, WritersRefuseWhatThePlannersRefuse) {
    const std::string plain = "fluent boolean r;\nfluent boolean g := false;\n"
                              "action go() { duration := 1; [start] r; [end] g := true; };\ngoal [end] g;\n";
    const std::string typed = "type L;\ninstance L a, b;\nfluent boolean r(L x);\nfluent boolean g := false;\n"
                              "action go() { duration := 1; [start] r(b); [end] g := true; };\ngoal [end] g;\n";
    struct Case {
        const char* name;
        std::string problem;
        const char* error;  // null: written
    };
    const Case cases[] = {
        {"a forall, then a plain value",
         typed + "[start] forall(L v) { r(v) := true; };\n[start] r(b) := false;\n",
         "InvalidParameterError: Found a double-initialization of fluent: r(b)"},
        {"a plain value, then a forall",
         typed + "[start] r(b) := false;\n[start] forall(L v) { r(v) := true; };\n",
         "InvalidParameterError: Found a double-initialization of fluent: r(b)"},
        {"two plain values", plain + "[start] r := true;\n[start] r := false;\n",
         "InvalidParameterError: Found a double-initialization of fluent: r"},
        {"the other order", plain + "[start] r := false;\n[start] r := true;\n",
         "InvalidParameterError: Found a double-initialization of fluent: r"},
        {"one value given twice", plain + "[start] r := true;\n[start] r := true;\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        auto problem = parse_anml(env, c.problem);
        const std::string planner = error_text([&] { tp::ftp::FtpPlanner planner(env, problem, nullptr); });
        const std::string pddl = error_text([&] { PddlPrinter printer(problem, "pddldomain", "pddlproblem"); });
        const std::string smv = error_text([&] { ltl::LtlEncoder encoder(env, problem); });
        if (c.error == nullptr) {
            EXPECT_EQ(pddl, "no error");
            EXPECT_EQ(smv, "no error");
            testing::expect_writes_with_the_same_answer(problem, c.name);
            continue;
        }
        EXPECT_EQ(planner, c.error);
        EXPECT_EQ(pddl, c.error);
        EXPECT_EQ(smv, c.error);
    }
}

// PDDL 2.1 has no empty disjunction: a goal that never holds is a fact
// declared in the domain that nothing makes true, under a name no symbol of
// the problem has in any case. The problem keeps its meaning: no plan.
TEST(PddlWriterUnreachableGoal, IsAFactNothingMakesTrue) {
    const std::string decls = "type Obj; instance Obj o1, o2;\nconstant set(Obj) spare := {o1};\n"
                              "fluent boolean g := false;\n"
                              "action go() { duration := 1; [end] g := true; };\n";
    struct Case {
        const char* name;
        std::string problem;
        const char* fact;
    };
    const Case cases[] = {
        {"a conjunct that never holds", decls + "goal [end] g and (o2 in spare);\n", "goal_never_holds"},
        {"a goal of its own", decls + "goal [end] g;\ngoal [end] o2 in spare;\n", "goal_never_holds"},
        {"the name taken in another case",
         decls + "fluent boolean Goal_Never_Holds := false;\ngoal [end] g and (o2 in spare);\n", "goal_never_holds0"},
        {"the numbered name taken too",
         decls + "fluent boolean goal_never_holds := false;\nfluent boolean goal_never_holds0 := false;\n"
                 "goal [end] o2 in spare;\n",
         "goal_never_holds1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        auto problem = parse_anml(env, c.problem);
        const testing::PddlTexts texts = written_pddl(problem);
        const std::string fact = std::string("(") + c.fact + ")";
        EXPECT_NE(texts.domain.find("\n        " + fact), std::string::npos) << texts.domain;
        EXPECT_NE(texts.problem.find("            " + fact), std::string::npos) << texts.problem;
        // False at the start, by the closed world.
        EXPECT_EQ(texts.problem.find(fact), texts.problem.rfind(fact)) << texts.problem;
        EXPECT_EQ(texts.problem.find("(or"), std::string::npos) << texts.problem;
        testing::expect_writes_with_the_same_answer(problem, c.name, false);
    }
}

// Numbers are written as PDDL writes them: a negative number as one literal,
// a fraction with an exact decimal form in decimal, any other as a division,
// which a term may be but an initial value may not.
TEST(PddlWriterNumbers, AreWrittenAsPddlNumbers) {
    const std::string tail = "fluent boolean g := false;\ngoal [end] g;\n";
    struct Case {
        const char* name;
        std::string problem;
        std::vector<std::string> written;  // pieces of the domain and problem texts
    };
    const Case cases[] = {
        {"negative initial values",
         "fluent float x := -4;\nfluent float y := -2.5;\n"
         "action go() { duration := 1; [start] x < 0 and y < 0; [end] g := true; };\n" + tail,
         {"        (= (x) -4)\n", "        (= (y) -2.5)\n"}},
        {"negative numbers in conditions and effects",
         "fluent float x := 0;\n"
         "action go() { duration := 1; [start] x > -1.5; [end] x := -3; [end] g := true; };\n" + tail,
         {"(at start (> (x) -1.5))", "(at end (assign (x) -3))"}},
        {"fractions without an exact decimal form in terms",
         "fluent float x := 0.25;\n"
         "action go() { duration := 1.0 / 3; [start] x > -1.0 / 3; [end] x := 2.0 / 3; [end] g := true; };\n" +
             tail,
         {"(= (x) 0.25)", "(= ?duration (/ 1 3))", "(> (x) (/ -1 3))", "(assign (x) (/ 2 3))"}},
        {"an initial value computed from constants",
         "fluent float x := 1 - 5;\naction go() { duration := 1; [start] x == -4; [end] g := true; };\n" + tail,
         {"        (= (x) -4)\n"}},
    };
    for (const Case& c : cases) {
        const std::string texts = expect_written_with_the_same_answer(c.name, c.problem, c.written);
        EXPECT_EQ(texts.find("(- 0 "), std::string::npos);
    }
}

// A time written as an expression that folds to an anchor (`end - 1/2`, the
// integer quotient being 0) is that anchor: written at start or at end of the
// one action, not cut into segments as a time inside the run would be.
TEST(PddlWriterTimes, ThatFoldToAnAnchorAreTheAnchor) {
    const std::string tail = "fluent boolean h := true;\nfluent boolean g := false;\ngoal [end] g;\n";
    struct Case {
        const char* name;
        std::string problem;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"end - 1/2", "action b() { duration := 4; [end - 1/2] g := true; };\n" + tail, {"(at end (g))"}},
        {"end - 3/4", "action b() { duration := 4; [end - 3/4] g := true; };\n" + tail, {"(at end (g))"}},
        {"start + 1/2 and end - 1/2 bounding a condition",
         "action b() { duration := 4; [start + 1/2, end - 1/2] h; [end] g := true; };\n" + tail,
         {"(over all (h))", "(at end (g))"}},
    };
    for (const Case& c : cases) {
        const std::string texts = expect_written_with_the_same_answer(c.name, c.problem, c.written);
        EXPECT_EQ(texts.find("b_s"), std::string::npos) << texts;
    }
}

TEST(PddlWriterNumbers, InitialValuesWithoutAnExactDecimalAreRefused) {
    struct Case {
        const char* problem;
        const char* error;
    };
    const Case cases[] = {
        {"fluent float x := 1.0 / 3;\n",
         "InvalidParameterError: The initial value [start] (x := (1.0 / 3)) cannot be written in PDDL: PDDL writes "
         "a number in decimal, and 1/3 has no exact decimal form"},
        {"fluent float x := -2.0 / 7;\n",
         "InvalidParameterError: The initial value [start] (x := (-2.0 / 7)) cannot be written in PDDL: PDDL "
         "writes a number in decimal, and -2/7 has no exact decimal form"},
        {"fluent float y := 1;\nfluent float x;\n[start] x := y;\n",
         "InvalidParameterError: The initial value [start] (x := y) cannot be written in PDDL: PDDL gives an "
         "initial value as a fact or a number"},
    };
    for (const Case& c : cases) EXPECT_EQ(testing::pddl_writer_error(c.problem), c.error) << c.problem;
}

// A Boolean effect whose value is read from the state has no PDDL form of
// its own: it is written as the two conditional effects that make the fact
// true or false as the value is, under :conditional-effects, and the reader
// reads the pair back as the effect it was.
TEST(PddlWriterStateCopies, AreWrittenAsConditionalEffects) {
    struct Case {
        const char* name;
        std::string problem;
        std::vector<std::string> written;  // pieces of the domain and problem texts
    };
    const Case cases[] = {
        {"a fact copied",
         "fluent boolean p := true;\nfluent boolean q := false;\nfluent boolean g := false;\n"
         "action copy() { duration := 1; [end] q := p; };\n"
         "action fin() { duration := 1; [start] q; [end] g := true; };\ngoal [end] g;\n",
         {"            (when (at end (p)) (at end (q)))\n"
          "            (when (at end (not (p))) (at end (not (q))))\n"}},
        {"a negation, at the start",
         "fluent boolean p := false;\nfluent boolean q := false;\n"
         "action flip() { duration := 1; [start] q := not p; };\ngoal [end] q;\n",
         {"(when (at start (not (p))) (at start (q)))\n", "(when (at start (p)) (at start (not (q))))"}},
        {"a conjunction and a comparison",
         "fluent boolean p := true;\nfluent boolean r := true;\nfluent float x := 4;\n"
         "fluent boolean q := false;\nfluent boolean s := false;\n"
         "action both() { duration := 1; [end] q := p and r; [end] s := x > 3; };\ngoal [end] q and s;\n",
         {"(when (at end (not (and", "(when (at end (> (x) 3)) (at end (s)))"}},
        {"a value holding a constant, simplified",
         "fluent boolean p := true;\nfluent boolean q := false;\nfluent boolean r := false;\n"
         "action copy() { duration := 1; [end] q := p and true; [end] r := p or true; };\ngoal [end] q and r;\n",
         {"(when (at end (p)) (at end (q)))", "            (at end (r))\n"}},
        {"a set copied", "type Obj;\ninstance Obj o1, o2;\nfluent set(Obj) a := {o1};\nfluent set(Obj) b := {};\n"
                         "action copy() { duration := 1; [end] b := a; };\ngoal [end] o1 in b;\n",
         {"(when (at end (a o1)) (at end (b o1)))", "(when (at end (not (a o2))) (at end (not (b o2))))"}},
        {"a union and an intersection",
         "type Obj;\ninstance Obj o1, o2;\nfluent set(Obj) held := {o1, o2};\nconstant set(Obj) keep := {o2};\n"
         "fluent set(Obj) more := {};\nfluent set(Obj) extra := {o1};\n"
         "action trim() { duration := 1; [end] held := held intersection keep; [end] more := more union extra; };\n"
         "goal [end] not (o1 in held) and o1 in more;\n",
         {":conditional-effects"}},
        {"the end effect of a parameterised action cut into segments",
         "type L;\ninstance L l1, l2;\nfluent boolean p(L l);\nfluent boolean g(L l);\n"
         "[start] forall(L v) { p(v) := false; g(v) := false; };\n"
         "action a(L l) { duration := 3; [start + 1] p(l) := true; [end] g(l) := p(l); };\ngoal [end] g(l1);\n",
         {"(when (at end (p ?l)) (at end (g ?l)))"}},
    };
    for (const Case& c : cases) {
        const std::string texts = expect_written_with_the_same_answer(c.name, c.problem, c.written);
        EXPECT_NE(texts.find(":conditional-effects"), std::string::npos) << texts;
    }
}

// The plans of the problem read back are those of the input, named as the
// reader names the actions: a copy that makes q true lets fin run after it,
// and one whose value is false does not.
TEST(PddlWriterStateCopies, ReadBackWithTheSamePlans) {
    const std::string decls = "fluent boolean q := false;\nfluent boolean g := false;\n"
                              "action copy() { duration := 1; [end] q := p; };\n"
                              "action fin() { duration := 1; [start] q; [end] g := true; };\ngoal [end] g;\n";
    struct Case {
        const char* p;
        const char* plan;  // of the input; the reader's names add "action_"
        bool valid;
    };
    const Case cases[] = {
        {"true", "0: copy() [1]\n101/100: fin() [1]\n", true},
        {"false", "0: copy() [1]\n101/100: fin() [1]\n", false},
        {"true", "0: fin() [1]\n", false},
        {"true", "0: copy() [1]\n1/2: fin() [1]\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plan) + " with p " + c.p);
        Environment env;
        auto problem = parse_anml(env, std::string("fluent boolean p := ") + c.p + ";\n" + decls);
        const testing::PddlTexts texts = written_pddl(problem);
        Environment fresh;
        auto again = testing::read_pddl_texts(fresh, texts.domain, texts.problem);
        std::string renamed = c.plan;
        for (std::size_t at = renamed.find(": "); at != std::string::npos; at = renamed.find(": ", at + 1))
            renamed.insert(at + 2, "action_");
        EXPECT_EQ(TTValidator(env, problem).check_validity(testing::read_plan(env, problem, c.plan)), c.valid);
        EXPECT_EQ(TTValidator(fresh, again).check_validity(testing::read_plan(fresh, again, renamed)), c.valid);
    }
}

}  // namespace
}  // namespace ruvel
