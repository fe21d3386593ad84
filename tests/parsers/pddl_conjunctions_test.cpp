// Conjunctions written inside conjunctions: each conjunct becomes a statement
// of its own, as when the conjunction was written flat.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ruvel
