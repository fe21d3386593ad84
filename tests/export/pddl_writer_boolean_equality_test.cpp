// A comparison of two formulas (p == q, p != q, the equalities the temporal
// uncertainty compiler makes) has no PDDL form: "=" compares terms. The
// writer writes it as its two implications under
// :disjunctive-preconditions, wherever it stands, and a comparison with a
// Boolean constant as a literal. Every text is checked against the forms
// PDDL 2.1 readers take, read back and planned with the same answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compilers/transformer_factory.h"
#include "export/export_test_support.h"
#include "export/pddl_writer_support.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::parse_anml;

// Writes the problem, finds each piece in the texts written, reads them back
// and plans both problems: both have a plan (or, with `solvable` false,
// neither has), and each plan passes the validator on its own problem.
void expect_written(const std::string& name, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                    const std::vector<std::string>& pieces, bool solvable = true) {
    SCOPED_TRACE(name);
    const testing::PddlTexts texts = testing::written_pddl(problem);
    for (const std::string& piece : pieces)
        EXPECT_NE((texts.domain + texts.problem).find(piece), std::string::npos) << piece << " in\n"
                                                                                   << texts.domain << texts.problem;
    EXPECT_NE(texts.domain.find(":disjunctive-preconditions"), std::string::npos) << texts.domain;
    Environment fresh;
    auto again = testing::read_pddl_texts(fresh, texts.domain, texts.problem);
    using Pair = std::pair<Environment*, std::shared_ptr<model::ProblemInstanceImpl>>;
    for (auto [env, p] : {Pair{&problem->env(), problem}, Pair{&fresh, again}}) {
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(tp::ftp::FtpPlanner(*env, p, nullptr).solve());
        ASSERT_EQ(plan != nullptr, solvable);
        if (!plan) continue;
        std::string reason;
        EXPECT_TRUE(TTValidator(*env, p).check_validity(plan, &reason)) << reason;
    }
}

const char* const kDecls = "fluent boolean p := true;\nfluent boolean q := true;\nfluent boolean g := false;\n";

TEST(PddlWriterBooleanEquality, IsWrittenAsTwoImplications) {
    struct Case {
        const char* name;
        std::string statements;
        std::vector<std::string> written;
        bool solvable;
    };
    const Case cases[] = {
        {"equal, at start", "action go() { duration := 1; [start] p == q; [end] g := true; };\ngoal [end] g;\n",
         {"(at start (and (imply (p) (q)) (imply (q) (p))))"}, true},
        {"not equal, never holds",
         "action go() { duration := 1; [start] p != q; [end] g := true; };\ngoal [end] g;\n",
         {"(at start (not (and (imply (p) (q)) (imply (q) (p)))))"}, false},
        {"over all of the action",
         "action go() { duration := 2; [all] p == q; [end] g := true; };\ngoal [end] g;\n",
         {"(at start (and (imply (p) (q))", "(over all (and (imply (p) (q))", "(at end (and (imply (p) (q))"}, true},
        {"in a goal", "action go() { duration := 1; [end] q := false; [end] g := true; };\ngoal [end] g and p != q;\n",
         {"(not (and (imply (p) (q)) (imply (q) (p))))"}, true},
        {"a formula and a comparison",
         "fluent float x := 3;\n"
         "action go() { duration := 1; [start] (x > 2) == (p and q); [end] g := true; };\ngoal [end] g;\n",
         {"(and (imply (> (x) 2) (and"}, true},
        {"as the value of an effect",
         "fluent boolean r := false;\n"
         "action go() { duration := 1; [end] r := (p == q); [end] g := true; };\ngoal [end] g and r;\n",
         {"(when (at end (and (imply (p) (q)) (imply (q) (p)))) (at end (r)))",
          "(when (at end (not (and (imply (p) (q)) (imply (q) (p))))) (at end (not (r))))"},
         true},
        {"of fluents with arguments",
         "type T;\ninstance T a, b;\nfluent boolean s(T x);\n[start] s(a) := true;\n[start] s(b) := false;\n"
         "action go(T x, T y) { duration := 1; [start] s(x) != s(y); [end] g := true; };\ngoal [end] g;\n",
         {"(not (and (imply (s ?x) (s ?y)) (imply (s ?y) (s ?x))))"}, true},
    };
    for (const Case& c : cases) {
        Environment env;
        expect_written(c.name, parse_anml(env, kDecls + c.statements), c.written, c.solvable);
    }
}

// A comparison with a Boolean constant, on either side, is a literal.
TEST(PddlWriterBooleanEquality, WithAConstantIsALiteral) {
    Environment env;
    auto problem = parse_anml(env, std::string(kDecls) +
                                       "action go() { duration := 1; [start] p == true; [start] false == g; "
                                       "[end] g := true; };\ngoal [end] g;\n");
    const testing::PddlTexts texts = testing::written_pddl(problem);
    EXPECT_NE(texts.domain.find("(at start (p))"), std::string::npos) << texts.domain;
    EXPECT_NE(texts.domain.find("(at start (not (g)))"), std::string::npos) << texts.domain;
    EXPECT_EQ(texts.domain.find("imply"), std::string::npos) << texts.domain;
    testing::expect_writes_with_the_same_answer(problem, "comparisons with constants");
}

// The temporal uncertainty compiler keeps the value an uncertain end would
// write in a fluent of its own and compares the two over the action.
TEST(PddlWriterBooleanEquality, OfTheTemporalUncertaintyCompiler) {
    Environment env;
    auto input = parse_anml(env,
                            "fluent boolean p := true;\nfluent boolean q := false;\nfluent boolean g := false;\n"
                            "action copy() { duration :in [1, 3]; [end] q := p; };\n"
                            "action fin() { duration := 1; [start] q; [end] g := true; };\ngoal [end] g;\n");
    auto compiled = model::apply_transformers(env, {"temporal-uncertainty-compiler"}, input);
    expect_written("uncertain copy", compiled,
                   {"(over all (and (imply (q_sigma) (p)) (imply (p) (q_sigma))))",
                    "(at end (and (imply (q_sigma) (p)) (imply (p) (q_sigma))))"});
}

}  // namespace
}  // namespace ruvel
