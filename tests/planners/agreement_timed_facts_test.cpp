// Every planner on problems whose own timed effects fall at many instants
// (timed initial literals, in PDDL): facts made true one by one, a counter
// raised at each instant, facts at one instant or closer than the plan
// epsilon, and a window that a timed effect closes before the action must
// end. Each answer and each plan must agree with the validator and the
// replay.
#include <iterator>
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "planners/agreement_fixture.h"
#include "planners/agreement_option_sets.h"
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
    // others.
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
                      12});
}

// The forward planner with the option sets of docs/limits.md beside those every
// case runs, and the max heuristic.
std::vector<OptionSet> search_option_sets() {
    std::vector<OptionSet> sets = ftp_option_sets();
    sets.push_back({"-B hmax", {}, {"hmax"}});
    return sets;
}

// `h` made true at 0.5 and given `value` at `second`, closer than or as far
// as "plan-epsilon" (0.01); nothing else reads or writes it.
std::string two_writes_of_h(const char* second, const char* value) {
    return std::string("fluent boolean h := false;\nfluent boolean g := false;\n[0.5] h := true;\n[") + second +
           "] h := " + value + ";\naction a1() { duration := 1; [end] g := true; };\ngoal [end] g;\n";
}

TEST(TimedFactsAgreement, WritesOfOneFluentCloserThanEpsilonThatNothingReads) {
    // The problem's timed facts stand at their times, however close, and
    // need no room between them.
    const std::string texts[] = {two_writes_of_h("0.505", "false"), two_writes_of_h("0.5099", "false"),
                                 two_writes_of_h("0.51", "false"), two_writes_of_h("0.501", "false"),
                                 two_writes_of_h("0.505", "true"), two_writes_of_h("0.50001", "false")};
    const char* const names[] = {"0.005 apart",  "0.0099 apart",        "0.01 apart",
                                 "0.001 apart",  "one value twice",     "10^-5 apart"};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        expect_agreement_with_options({names[i], texts[i].c_str(), {Answer::Plan},
                                       one_step_at_a_time(kTimedEffectRefused), {{"0: a1() [1]\n", true}}, 12},
                                      search_option_sets());
    }
}

TEST(TimedFactsAgreement, StepsBesideWritesOfOneFluentCloserThanEpsilon) {
    // A step's happening stays "plan-epsilon" away from the problem's timed
    // facts it interferes with, and only from those.
    const AgreementCase cases[] = {
        // h holds from 0.5 to 0.505 only: a start that reads it there lies
        // within epsilon of both writes.
        {"a step that needs h between the writes",
         R"(
fluent boolean h := false;
fluent boolean g := false;
[0.5] h := true;
[0.505] h := false;
action a1() { duration := 1; [start] h; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0.5: a1() [1]\n", false}, {"0.51: a1() [1]\n", false}},
         8},
        {"a step's end that writes h after the writes",
         R"(
fluent boolean h := false;
fluent boolean g := false;
[0.5] h := true;
[0.505] h := false;
action a1() { duration := 0.2; [end] h := true; [end] g := true; };
goal [end] g and h;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0.315: a1() [0.2]\n", true}, {"0.3: a1() [0.2]\n", false}, {"0.305: a1() [0.2]\n", false}},
         12},
        {"a step that needs h throughout, before the writes",
         R"(
fluent boolean h := true;
fluent boolean g := false;
[0.5] h := false;
[0.505] h := true;
[0.508] h := false;
action a1() { duration := 0.3; [all] h; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0: a1() [0.3]\n", true}, {"0.3: a1() [0.3]\n", false}},
         12},
        // The start reads h, which the problem writes at 0.005 and 0.009:
        // it waits until 0.019.
        {"writes close to the plan's start and a step that reads them",
         R"(
fluent boolean h := false;
fluent boolean g := false;
[0.005] h := true;
[0.009] h := false;
action a1() { duration := 1; [start] not h; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0.019: a1() [1]\n", true}, {"0.007: a1() [1]\n", false}},
         12},
        {"a timed fact that reads h between its writes",
         R"(
fluent boolean h := false;
fluent boolean g := false;
fluent boolean c := false;
[0.5] h := true;
[0.503] c := h;
[0.505] h := false;
action a1() { duration := 1; [start] c; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0.513: a1() [1]\n", true}, {"0.4: a1() [1]\n", false}},
         12},
        // m holds from 0.49 to 0.52: the start lies between 0.5 and 0.51,
        // among the writes of h, which it does not touch.
        {"a step among the writes that touches nothing of them",
         R"(
fluent boolean h := false;
fluent boolean m := false;
fluent boolean g := false;
[0.49] m := true;
[0.5] h := true;
[0.505] h := false;
[0.52] m := false;
action a1() { duration := 1; [start] m; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0.502: a1() [1]\n", true}, {"0.48: a1() [1]\n", false}},
         12},
        // Where the first of these was found: h made true at 0.005 and false
        // at 0.01, among other timed facts and actions that read h.
        {"a generated problem",
         R"(
fluent boolean h := true;
fluent boolean g := false;
fluent boolean q := false;
fluent float n := 2;
[3] h := false;
[0.005] h := true;
[3] g := false;
[0.01] h := false;
action a0() {
    duration >= 2.5;
    duration <= 2.51;
    (start, end) h;
    [start] not g;
    [end] q := true;
};
action a1() {
    duration := 1;
    [end] h;
    [start] h := true;
    [end] n := 0;
    [start] q := false;
};
action a2() {
    duration := 1;
    [end] g;
    [start] g := true;
    [start] q := false;
};
goal [end] g;
goal [end] h;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"151/50: a1() [1]\n7/2: a0() [5/2]\n201/50: a2() [1]\n", true}},
         12},
    };
    for (const auto& c : cases) expect_agreement_with_options(c, search_option_sets());
}

TEST(TimedFactsAgreement, TimedInitialLiteralsCloserThanEpsilon) {
    const char* const domain = R"(
(define (domain close)
 (:requirements :durative-actions :timed-initial-literals)
 (:predicates (h) (g))
 (:durative-action a1 :parameters () :duration (= ?duration 1)
  :condition (at start (not (h))) :effect (at end (g))))
)";
    struct Case {
        const char* name;
        const char* problem;
        const char* plan;
        const char* invalid;
    };
    const Case cases[] = {
        {"literals at 0.5 and 0.505",
         "(define (problem p) (:domain close)\n (:init (at 0.5 (h)) (at 0.505 (not (h))))\n (:goal (g)))\n",
         "0: action_a1() [1]\n", "0.502: action_a1() [1]\n"},
        {"literals the start waits for",
         "(define (problem p) (:domain close)\n (:init (at 0.005 (h)) (at 0.009 (not (h))))\n (:goal (g)))\n",
         "0.019: action_a1() [1]\n", "0.007: action_a1() [1]\n"},
    };
    for (const Case& c : cases) {
        ProblemReader read = [&](Environment& env, const std::string&) {
            return read_pddl_texts(env, domain, c.problem);
        };
        expect_agreement({c.name, "", {Answer::Plan}, one_step_at_a_time(kTimedEffectRefused),
                          {{c.plan, true}, {c.invalid, false}}, 12},
                         planner_variants(), read);
    }
}

// A timed fact that names its fluent through an integer constant, a
// constant object, a constant member object or a fluent argument gives the
// fluent a step reads by its own name, from the fact's time on.
TEST(TimedFactsAgreement, AFactNamesItsFluentThroughConstantsAndArguments) {
    struct Naming {
        const char* name;
        const char* declarations;
        const char* target;
        const char* read;
    };
    const Naming namings[] = {
        {"an integer constant", "constant integer k := 2;\nfluent boolean slot(integer[0, 3] i) := false;\n",
         "slot(k)", "slot(2)"},
        {"a constant object", "type L;\ninstance L l1, l2;\nconstant L c := l1;\nfluent boolean tok(L x) := false;\n",
         "tok(c)", "tok(l1)"},
        {"a constant member object",
         "type R with { fluent boolean ready; };\ninstance R r1;\nconstant R rr := r1;\n[start] r1.ready := false;\n",
         "rr.ready", "r1.ready"},
        {"a fluent argument", "type L;\ninstance L l1, l2;\nfluent L pos := l1;\nfluent boolean tok(L x) := false;\n",
         "tok(pos)", "tok(l1)"},
    };
    for (const Naming& n : namings) {
        const std::string text = std::string(n.declarations) + "fluent boolean done := false;\n[1] " + n.target +
                                 " := true;\naction a() { duration := 1; [start] " + n.read +
                                 "; [end] done := true; };\ngoal [end] done;\n";
        expect_agreement({n.name, text.c_str(), {Answer::Plan}, one_step_at_a_time(kTimedEffectRefused),
                          {{"1.01: a() [1]\n", true}, {"0: a() [1]\n", false}}});
    }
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
