// Plans whose first step must start at time 0: a deadline of the problem
// leaves no room after it. A step at 0 reads the initial state (values and
// effects of the problem at time 0 alike), and nothing the problem gives at
// time 0 changes after it. Each answer and each plan is checked as in
// agreement_fixture.h.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// `a` lasts 2 and needs p over its run, where DEADLINE takes p away; ftp and
// SMT plan it, the simple planners refuse the timed effect.
std::string deadline(const std::string& when, const std::string& condition = "(start, end) p") {
    return R"(
fluent boolean p := true;
fluent boolean g := false;
[)" + when + R"(] p := false;
action a() { duration := 2; )" +
           condition + R"(; [end] g := true; };
goal [end] g;
)";
}

TEST(StepAtZeroAgreement, ADeadlineThatLeavesNoRoomAfterTimeZero) {
    const auto refused = one_step_at_a_time(kTimedEffectRefused);
    const std::string at_two = deadline("2");
    const std::string at_three = deadline("3");
    const std::string closed = deadline("2", "[start, end] p");
    const std::string before_end = deadline("2", "[start, end) p");
    const AgreementCase cases[] = {
        // The open interval leaves out its end, where the timed effect meets
        // it: only a start at 0 fits.
        {"the window ends where p is taken away",
         at_two.c_str(),
         {Answer::Plan},
         refused,
         {{"0: a() [2]\n", true}, {"0.5: a() [2]\n", false}}},
        {"the window ends before p is taken away",
         at_three.c_str(),
         {Answer::Plan},
         refused,
         {{"0: a() [2]\n", true}, {"1: a() [2]\n", true}, {"1.5: a() [2]\n", false}}},
        // A window that holds its end reads p there, which keeps it
        // "plan-epsilon" apart from the timed effect: no plan.
        {"a closed window also reads p at its end",
         closed.c_str(),
         {Answer::NoPlan},
         refused,
         {{"0.5: a() [2]\n", false}}},
        {"a window open at its end",
         before_end.c_str(),
         {Answer::Plan},
         refused,
         {{"0: a() [2]\n", true}, {"0.5: a() [2]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The same deadline with the plan's makespan as its metric: the optimising
// SMT planner starts at 0 as well.
TEST(StepAtZeroAgreement, AnOptimisedPlanStartsAtZero) {
    const std::string text = deadline("2") + "::(\"metric\", \"minimize-makespan\");\n";
    expect_agreement({"a makespan metric", text.c_str(), {Answer::Plan}, one_step_at_a_time(kTimedEffectRefused),
                      {{"0: a() [2]\n", true}}});
}

// A step at 0 reads the initial state, made of initial values and of the
// problem's effects at time 0; none of them happens again at a later step
// that shares time 0.
TEST(StepAtZeroAgreement, AStepAtZeroReadsTheInitialState) {
    const AgreementCase cases[] = {
        // `p` holds from time 0 to 1 only, by the problem's effects; `a`
        // must start at 0 and read p there.
        {"an effect of the problem at time 0 is in the initial state",
         R"(
fluent boolean p;
fluent boolean g := false;
[0] p := true;
[1] p := false;
action a() { duration := 1; [start] p; (start, end) p; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0: a() [1]\n", true}, {"0.25: a() [1]\n", false}}},
        // Nothing gives p its value again after the start: an initial value
        // explains no change, also at time 0.
        {"an initial value does not change after the start",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 1; [start] p; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        {"an effect of the problem at time 0 does not happen again",
         R"(
fluent boolean p;
fluent boolean g := false;
[0] p := false;
action a() { duration := 1; [start] p; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        // Two steps at 0 that touch nothing of each other share the
        // instant; one that needs the other's start effect comes later.
        {"independent steps share time 0",
         R"(
fluent boolean p := true;
fluent boolean g := false;
fluent boolean h := false;
[1] p := false;
action a() { duration := 1; (start, end) p; [end] g := true; };
action b() { duration := 1; (start, end) p; [end] h := true; };
goal [end] g and h;
)",
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"0: a() [1]\n0: b() [1]\n", true}}},
        {"a step that reads another's start effect comes after it",
         R"(
fluent boolean on := false;
fluent boolean g := false;
fluent boolean h := false;
action a() { duration := 2; [start] on := true; [end] g := true; };
action b() { duration := 1; [start] on; [end] h := true; };
goal [end] g and h;
)",
         {Answer::Plan},
         {},
         {{"0: a() [2]\n0: b() [1]\n", false}, {"0: a() [2]\n0.01: b() [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The same problem written in PDDL 2.1: the action needs p over all, and a
// timed literal takes p away at its end.
TEST(StepAtZeroAgreement, ATimedLiteralAtTheEndOfTheFirstStep) {
    const char* const domain = R"(
(define (domain dom)
 (:requirements :typing :durative-actions :timed-initial-literals)
 (:predicates (p) (g))
 (:durative-action a :parameters () :duration (= ?duration 2)
  :condition (and (over all (p))) :effect (and (at end (g)))))
)";
    const char* const problem = R"(
(define (problem prob) (:domain dom)
 (:init (p) (at 2 (not (p))))
 (:goal (and (g))))
)";
    ProblemReader read = [&](Environment& env, const std::string&) { return read_pddl_texts(env, domain, problem); };
    expect_agreement({"over all up to a timed literal", "", {Answer::Plan}, one_step_at_a_time(kTimedEffectRefused),
                      {{"0: action_a() [2]\n", true}, {"0.5: action_a() [2]\n", false}}},
                     planner_variants(), read);
}

}  // namespace
}  // namespace ruvel::testing
