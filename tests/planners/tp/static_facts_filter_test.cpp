// The grounder told which ground actions the static facts compiler removes
// does not make them, and the two together give exactly the problem they
// give without the filter: the same ground actions under the same names, with
// their expressions in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "compilers/grounder.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/closed_world.h"
#include "parsers/anml_test_support.h"
#include "parsers/pddl_test_support.h"
#include "planners/common/compiler_steps.h"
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

// The ground problem's size and the actions of the problem without its
// static facts; with `sorted`, each action's expressions in the order of
// their text rather than of their nodes.
Grounding grounding(const model::ProblemInstanceImpl& ground, const model::ProblemInstanceImpl& folded,
                    bool sorted = false) {
    Grounding out;
    out.made = ground.actions.size();
    for (const auto& [name, action] : folded.actions) {
        std::vector<std::string> expressions;
        for (Node* x : action->expressions) {
            std::ostringstream text;
            text << " " << print_expression(x) << ";";
            expressions.push_back(text.str());
        }
        if (sorted) std::sort(expressions.begin(), expressions.end());
        std::string text = name + ":";
        for (const auto& x : expressions) text += x;
        out.actions.push_back(text);
    }
    return out;
}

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
    return grounding(*ground, *statics.get_result_problem());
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

// The same problem in PDDL, whose :init lists only the true facts: the
// closed world says the rest.
const char* const kPddlProblem =
    "(define (domain d) (:requirements :typing :durative-actions) (:types l)\n"
    " (:predicates (road ?x ?y - l) (at_ ?x - l) (painted ?x - l) (seen ?x - l))\n"
    " (:durative-action go :parameters (?x ?y - l) :duration (= ?duration 2)\n"
    "  :condition (and (over all (road ?x ?y)) (at start (at_ ?x)))\n"
    "  :effect (and (at start (not (at_ ?x))) (at end (at_ ?y))))\n"
    " (:durative-action hop :parameters (?x ?y - l) :duration (= ?duration 1)\n"
    "  :condition (and (at start (not (road ?y ?x))) (at start (at_ ?x)))\n"
    "  :effect (and (at start (not (at_ ?x))) (at end (at_ ?y))))\n"
    " (:durative-action paint :parameters (?x ?y - l) :duration (= ?duration 1)\n"
    "  :condition (at start (road ?x ?y)) :effect (at end (painted ?y)))\n"
    " (:durative-action look :parameters (?x - l) :duration (= ?duration 1)\n"
    "  :condition (at start (painted ?x)) :effect (at end (seen ?x))))\n"
    "(define (problem p) (:domain d) (:objects a b c d - l)\n"
    " (:init (road a b) (road b c) (road c a) (at_ a)) (:goal (seen b)))\n";

// Grounds the PDDL problem as the forward planner does, with its closed
// world kept or written out as statements first.
Grounding ground_pddl(bool prune, bool filter, model::ClosedWorld closed_world) {
    Environment env;
    auto problem = model::taken_as(parse_pddl(env, kPddlProblem), closed_world);
    auto grounder = std::make_shared<model::Grounder>(problem, false, prune, closed_world);
    if (filter) grounder->set_filter(std::make_shared<tp::StaticFactsFilter>(*problem));
    auto ground = grounder->get_result_problem();
    tp::StaticFactsCompiler statics(ground, grounder->discarded_targets());
    // A statement written out is a node made before the grounding, which
    // puts the effects that share it first.
    return grounding(*ground, *statics.get_result_problem(), true);
}

// A false fact without a statement is read as one with a statement: by the
// filter (no go or paint over a missing road is made, every hop but those
// against a road is) and by the static facts compiler.
TEST(StaticFactsFilter, ReadsTheClosedWorldAsItsStatements) {
    for (bool prune : {true, false}) {
        for (bool filter : {true, false}) {
            SCOPED_TRACE(std::string(prune ? "pruning" : "no pruning") + (filter ? ", filtered" : ""));
            const Grounding written = ground_pddl(prune, filter, model::ClosedWorld::written_out);
            const Grounding kept = ground_pddl(prune, filter, model::ClosedWorld::kept);
            EXPECT_EQ(kept.actions, written.actions);
            EXPECT_EQ(kept.made, written.made);
            // 3 go, 13 hop, 3 paint, 4 look.
            EXPECT_EQ(kept.actions.size(), 23u);
        }
    }
}

// After the static facts compiler, road is read by no action: it goes with
// its start values, and the fluents the actions read get their false facts
// as statements.
TEST(StaticFactsFilter, AStaticPredicateFoldedAwayIsDropped) {
    Environment env;
    auto problem = parse_pddl(env, kPddlProblem);
    auto grounder = std::make_shared<model::Grounder>(problem, false, true, model::ClosedWorld::kept);
    grounder->set_filter(std::make_shared<tp::StaticFactsFilter>(*problem));
    auto statics = std::make_shared<tp::StaticFactsCompiler>(grounder->get_result_problem(),
                                                             grounder->discarded_targets());
    auto folded = statics->get_result_problem();
    auto result = planning::with_read_closed_world_written_out(folded, false);
    EXPECT_EQ(result->fluents.count("road"), 0u);
    EXPECT_EQ(result->fluents.size(), 3u);
    std::vector<std::string> starts;
    for (const std::string& text : printed_statements(*result))
        if (text.rfind("[start]", 0) == 0) starts.push_back(text);
    // at_, painted and seen over 4 objects, at_(a) true.
    EXPECT_EQ(starts.size(), 12u);
    EXPECT_EQ(result->expressions.size(), 13u);
    // Asked to keep every fluent (a custom heuristic reads the caller's),
    // road stays, and its facts are written out.
    auto all = planning::with_read_closed_world_written_out(folded, true);
    EXPECT_EQ(all->fluents.count("road"), 1u);
    EXPECT_EQ(all->expressions.size(), 13u + 16u);
}

}  // namespace
}  // namespace ruvel::testing
