// The grounder told which ground actions the static facts compiler removes
// does not make them, and the two together give exactly the problem they
// give without the filter: the same ground actions under the same names, with
// their expressions in the same order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "compilers/grounder.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"
#include "planners/tp/static_facts_compiler.h"

namespace ruvel::testing {
namespace {

// road is a static relation; at is written; painted(d) is written only by
// ground actions of paint that road rules out, so look(d) must stay;
// two moves of one peg onto itself assign at twice and are pruned by the
// grounder; x != y prunes through an equality.
const char* const kProblem =
    "type L;\ninstance L a, b, c, d;\n"
    "fluent boolean road(L x, L y);\nfluent boolean at(L x);\n"
    "fluent boolean painted(L x);\nfluent boolean seen(L x);\n"
    "[start] { road(a, b) := true; road(b, c) := true; road(c, a) := true;\n"
    "          road(a, a) := false; road(a, c) := false; road(a, d) := false;\n"
    "          road(b, a) := false; road(b, b) := false; road(b, d) := false;\n"
    "          road(c, b) := false; road(c, c) := false; road(c, d) := false;\n"
    "          road(d, a) := false; road(d, b) := false; road(d, c) := false; road(d, d) := false;\n"
    "          at(a) := true; at(b) := false; at(c) := false; at(d) := false;\n"
    "          painted(a) := false; painted(b) := false; painted(c) := false; painted(d) := false;\n"
    "          seen(a) := false; seen(b) := false; seen(c) := false; seen(d) := false; };\n"
    "action go(L x, L y) { duration := 2; [all] road(x, y); [start] at(x);\n"
    "                      [start] at(x) := false; [end] at(y) := true; };\n"
    "action hop(L x, L y) { duration := 1; [start] not road(y, x); [start] at(x);\n"
    "                       [start] at(x) := false; [start] at(y) := false; [end] at(y) := true; };\n"
    "action cross(L x, L y) { duration := 1; [start] x != y; [all] road(x, y);\n"
    "                         [end] at(y) := true; };\n"
    "action paint(L x, L y) { duration := 1; [start] road(x, y); [end] painted(y) := true; };\n"
    "action look(L x) { duration := 1; [start] painted(x); [end] seen(x) := true; };\n"
    "goal [end] seen(b);\n";

struct Grounding {
    // "name: expression; expression; ..." per ground action, in name order.
    std::vector<std::string> actions;
    std::size_t made = 0;
};

// Grounds and removes the static facts in an environment of its own, since
// the order of the expressions of an action follows the order in which their
// nodes were made.
Grounding ground(bool prune, bool filter) {
    Environment env;
    auto problem = parse_anml(env, kProblem);
    auto grounder = std::make_shared<model::Grounder>(problem, false, prune);
    if (filter) grounder->set_filter(std::make_shared<tp::StaticFactsFilter>(*problem));
    auto ground = grounder->get_result_problem();
    tp::StaticFactsCompiler statics(ground, grounder->discarded_targets());
    Grounding out;
    out.made = ground->actions.size();
    for (const auto& [name, action] : statics.get_result_problem()->actions) {
        std::ostringstream text;
        text << name << ":";
        for (Node* x : action->expressions) text << " " << print_expression(x) << ";";
        out.actions.push_back(text.str());
    }
    return out;
}

TEST(StaticFactsFilter, GivesTheProblemOfTheUnfilteredGrounding) {
    for (bool prune : {true, false}) {
        SCOPED_TRACE(prune ? "pruning" : "no pruning");
        const Grounding all = ground(prune, false);
        const Grounding filtered = ground(prune, true);
        EXPECT_EQ(filtered.actions, all.actions);
        EXPECT_LT(filtered.made, all.made);
        // look(d) reads painted(d), which only ruled-out paints assign: it is
        // no fact, and the action stays.
        bool looks_at_d = false;
        for (const auto& text : filtered.actions)
            looks_at_d = looks_at_d || text.find("[start] painted(d)") != std::string::npos;
        EXPECT_TRUE(looks_at_d);
    }
}

}  // namespace
}  // namespace ruvel::testing
