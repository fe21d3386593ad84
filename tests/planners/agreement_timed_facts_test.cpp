// Every planner on problems whose own timed effects fall at many instants
// (timed initial literals, in PDDL): facts made true one by one, a counter
// raised at each instant, facts at one instant or closer than the plan
// epsilon, and a window that a timed effect closes before the action must
// end. Each answer and each plan must agree with the validator and the
// replay.
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "planners/agreement_fixture.h"
#include "planners/timed_facts_text.h"

namespace ruvel::testing {
namespace {

const char* const kGo = "action go() { duration := 1; [end] d := true; };\n";

TEST(TimedFactsAgreement, FactsAtManyInstants) {
    // The texts live as long as the cases that point to them.
    const std::string six = timed_facts(6, false, std::string(kGo) + "goal [end] d;\n");
    const std::string needing_the_last = timed_facts(6, false, std::string(kGo) + "goal [end] d and p5;\n");
    const std::string counter = timed_facts(5, true, std::string(kGo) + "goal [end] d and c == 5;\n");
    const std::string closing = timed_facts(4, false, R"(
fluent boolean open := true;
[3] open := false;
action work() { duration := 2; [all] open; [end] d := true; };
goal [end] d and p3;
)");
    const std::string too_short = timed_facts(4, false, R"(
fluent boolean open := true;
[3] open := false;
action work() { duration := 4; [all] open; [end] d := true; };
goal [end] d;
)");
    const AgreementCase cases[] = {
        {"facts at six instants and one action", six.c_str(), {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused), {{"0: go() [1]\n", true}}, 12},
        {"a goal the last timed fact reaches", needing_the_last.c_str(), {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused), {{"5.5: go() [1]\n", true}}, 12},
        {"a counter raised at five instants", counter.c_str(), {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused), {{"0: go() [1]\n", true}}, 12},
        // work needs open over its whole run, and open ends at 3: the run
        // ends by 3, while the facts go on until 4.
        {"a window a timed effect closes", closing.c_str(), {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused), {{"0: work() [2]\n", true}, {"1.5: work() [2]\n", false}}, 12},
        {"a window too short for the action", too_short.c_str(), {Answer::NoPlan},
         one_step_at_a_time(kTimedEffectRefused), {{"0: work() [4]\n", false}}, 12},
        // The action's end and a timed fact write one fluent: they may not
        // meet, so the end falls between the facts or after them.
        {"an action's end on fluents timed facts write",
         R"(
fluent boolean d := false;
fluent boolean p := false;
[1] p := true;
[2] p := false;
[3] d := false;
action go() { duration := 1; [end] p := true; [end] d := true; };
goal [end] d and p;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"2.01: go() [1]\n", true}, {"2: go() [1]\n", false}, {"1: go() [1]\n", false}},
         12},
    };
    for (const auto& c : cases) expect_agreement(c);
}

TEST(TimedFactsAgreement, FactsAtOneInstantAndCloserThanEpsilon) {
    // None of the problem's own timed facts has to be kept apart from the
    // others. The optimising SMT solver reads every strict order of times as
    // at least "plan-epsilon" apart, steps included, so it has no step for
    // each of two instants closer than that, and no plan: it is left out.
    std::vector<PlannerVariant> variants;
    for (const auto& v : planner_variants())
        if (std::string(v.name) != "smt -O") variants.push_back(v);
    expect_agreement({"facts at one instant and closer than epsilon",
                      R"(
fluent boolean d := false;
fluent boolean p := false;
fluent boolean q := false;
fluent boolean r := false;
fluent boolean s := false;
[2] p := true;
[2] q := true;
[2.005] r := true;
[3] s := true;
action go() { duration := 1; [start] p; [end] d := true; };
goal [end] d and q and r and s;
)",
                      {Answer::Plan},
                      one_step_at_a_time(kTimedEffectRefused),
                      {{"2.01: go() [1]\n", true}, {"1.5: go() [1]\n", false}},
                      12},
                     variants);
}

TEST(TimedFactsAgreement, TimedInitialLiterals) {
    // The same family as PDDL timed initial literals, with a window: the
    // action needs (open) throughout, which the literal at 3 takes away.
    const char* const domain = R"(
(define (domain tils)
 (:requirements :durative-actions :timed-initial-literals)
 (:predicates (d) (open) (p0) (p1) (p2) (p3) (p4))
 (:durative-action go :parameters () :duration (= ?duration 2)
  :condition (over all (open)) :effect (at end (d))))
)";
    const char* const problem = R"(
(define (problem t) (:domain tils)
 (:init (open) (at 1 (p0)) (at 2 (p1)) (at 3 (not (open))) (at 3 (p2)) (at 4 (p3)) (at 5 (p4)))
 (:goal (and (d) (p4))))
)";
    ProblemReader read = [&](Environment& env, const std::string&) { return read_pddl_texts(env, domain, problem); };
    expect_agreement({"timed initial literals and a window", "", {Answer::Plan},
                      one_step_at_a_time(kTimedEffectRefused),
                      {{"0: action_go() [2]\n", true}, {"1.5: action_go() [2]\n", false}}, 12},
                     planner_variants(), read);
}

}  // namespace
}  // namespace ruvel::testing
