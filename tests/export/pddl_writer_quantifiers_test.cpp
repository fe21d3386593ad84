// Foralls nested in foralls, written by the PDDL writer as their instances
// at every level: initial values as facts, conditions and goals as
// conjuncts. What it writes reads back with the PDDL reader, and the forward
// planner finds a plan, which the validator accepts, for both problems.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "export/pddl_writer_support.h"
#include "export/tt_validation.h"
#include "model/time_triggered_plan.h"
#include "parsers/anml_test_support.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel {
namespace {

using Texts = testing::PddlTexts;

// The assertions need a void function, and a failed one returns from here only, so the caller's
// loop still goes on to its next case.
void expect_plans_for_both(const std::shared_ptr<model::ProblemInstanceImpl>& problem, const Texts& texts) {
    // Declared before the problem read into it, so it is destroyed after that problem.
    Environment fresh;
    std::shared_ptr<model::ProblemInstanceImpl> again;
    ASSERT_NO_THROW(again = testing::read_pddl_texts(fresh, texts.domain, texts.problem));
    // Each problem goes with the environment it was built in, as the planner and the validator
    // take both. The first pair spells out its type because the braced list is deduced from it.
    for (auto [env, p] : {std::pair<Environment*, std::shared_ptr<model::ProblemInstanceImpl>>{&problem->env(), problem},
                          {&fresh, again}}) {
        // The cast yields null both when there is no plan and when the plan is of another kind, so
        // the assertion below covers either before the validator runs.
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(tp::ftp::FtpPlanner(*env, p, nullptr).solve());
        ASSERT_TRUE(plan);
        std::string reason;
        EXPECT_TRUE(TTValidator(*env, p).check_validity(plan, &reason)) << reason;
    }
}

TEST(PddlWriterQuantifiers, NestedForallsAreWrittenAsTheirInstances) {
    struct Case {
        const char* name;
        const char* problem;
        // Pieces are matched as exact substrings, indentation and line ends included, so a change
        // of layout in the writer fails them too.
        std::vector<std::string> in_domain;
        std::vector<std::string> in_problem;
    };
    // In the first case two locations give four road values, all false, and the piece spans the
    // whole init section, so a single written fact would break the match. In the second, go(a)
    // makes only s(a, a) and s(a, b) true, so the goal's four conjuncts need go(b) as well.
    const Case cases[] = {
        {"initial values that are all false, read by a negated condition",
         "type Location; instance Location base, hill;\n"
         "fluent boolean road(Location a, Location b);\n"
         "fluent boolean g := false;\n"
         "[start] forall(Location x) { forall(Location y) { road(x, y) := false; }; };\n"
         "action go() { duration := 2; [start] not road(base, hill); [end] g := true; };\n"
         "goal [end] g;\n",
         {"            (at start (not (road base hill)))\n"},
         {"    (:init\n    )\n"}},
        {"facts, conditions, effects and goals",
         "type L; instance L a, b;\n"
         "fluent boolean r(L x, L y);\n"
         "fluent boolean s(L x, L y);\n"
         "[start] forall(L x) { forall(L y) { r(x, y) := true; s(x, y) := false; }; };\n"
         "action go(L x) { duration := 1; [start] forall(L y) { forall(L z) { r(y, z); }; };\n"
         "  [end] forall(L y) { s(x, y) := true; }; };\n"
         "goal [end] forall(L x) { forall(L y) { s(x, y); }; };\n",
         {"            (at start (r a a))\n", "            (at start (r b b))\n", "            (at end (s ?x b))\n"},
         {"        (r a b)\n", "        (r b a)\n", "            (s a a)", "            (s b b)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        auto problem = testing::parse_anml(env, c.problem);
        Texts texts;
        // A throw here ends the whole test, leaving later cases unrun.
        ASSERT_NO_THROW(texts = testing::written_pddl(problem));
        for (const auto& text : c.in_domain) EXPECT_NE(texts.domain.find(text), std::string::npos) << texts.domain;
        for (const auto& text : c.in_problem) EXPECT_NE(texts.problem.find(text), std::string::npos) << texts.problem;
        expect_plans_for_both(problem, texts);
    }
}

}  // namespace
}  // namespace ruvel
