// Conjunctions written inside conjunctions: each conjunct becomes a statement
// of its own, as when the conjunction was written flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "model/action.h"
#include "parsers/pddl_test_support.h"

namespace ruvel {
namespace {

using testing::printed_statements;

TEST(PddlConjunctions, NestedConjunctionsAreTakenApart) {
    Environment env;
    auto p = testing::parse_pddl(env,
                                 "(define (domain d) (:predicates (p) (q) (r))\n"
                                 " (:durative-action a :parameters () :duration (= ?duration 2)\n"
                                 "  :condition (and (and (at start (p)) (and (over all (p)) (at end (p)))) (at start (q)))\n"
                                 "  :effect (and (at end (r)))))\n"
                                 "(define (problem x) (:domain d) (:init (p) (q)) (:goal (and (and (r) (p)) (and))))");
    auto action = printed_statements(*p->actions.at("action_a"));
    EXPECT_EQ(std::set<std::string>(action.begin(), action.end()),
              (std::set<std::string>{"(duration == 2.0)", "[start] p", "(all) p", "[end] p", "[start] q",
                                     "[end] (r := true)"}));
    auto problem = printed_statements(*p);
    std::set<std::string> goals;
    for (const auto& s : problem)
        if (s.rfind("[end]", 0) == 0) goals.insert(s);
    EXPECT_EQ(goals, (std::set<std::string>{"[end] r", "[end] p"}));
}

// PDDL lists are sets: a literal listed twice is one statement, in an
// action's condition and effect, in the goal and among timed literals, so an
// effect listed twice is not two writes at one instant.
TEST(PddlConjunctions, ALiteralListedTwiceIsOne) {
    Environment env;
    auto p = testing::parse_pddl(env,
                                 "(define (domain d) (:requirements :timed-initial-literals) (:predicates (p) (q) (r))\n"
                                 " (:durative-action a :parameters () :duration (= ?duration 2)\n"
                                 "  :condition (and (at start (p)) (at start (p)))\n"
                                 "  :effect (and (at end (r)) (at end (r)))))\n"
                                 "(define (problem x) (:domain d) (:init (p) (at 4 (q)) (at 4 (q))) (:goal (and (r) (r))))");
    const auto count = [](const std::vector<std::string>& statements, const std::string& s) {
        return std::count(statements.begin(), statements.end(), s);
    };
    const auto action = printed_statements(*p->actions.at("action_a"));
    EXPECT_EQ(count(action, "[start] p"), 1) << ::testing::PrintToString(action);
    EXPECT_EQ(count(action, "[end] (r := true)"), 1) << ::testing::PrintToString(action);
    const auto problem = printed_statements(*p);
    EXPECT_EQ(count(problem, "[end] r"), 1) << ::testing::PrintToString(problem);
    EXPECT_EQ(count(problem, "[4.0] (q := true)"), 1) << ::testing::PrintToString(problem);
}

}  // namespace
}  // namespace ruvel
