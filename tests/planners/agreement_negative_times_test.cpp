// Statements of the problem at negative times. They come before every step
// of a plan: the effects apply after the initial values, in time order, and
// the plan starts from the state they leave; conditions read the state at
// their times. Every planner reads them as the validator does; the simple
// planner and iterated width refuse only a condition that goes on past 0,
// as they refuse other timed conditions of the problem. Each answer and each
// plan is checked as in agreement_fixture.h.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// `go` needs r at its start; STATEMENTS set r up before the plan.
std::string before_start(const std::string& initial_r, const std::string& statements) {
    return "fluent boolean r" + initial_r + ";\nfluent boolean s := false;\n" + statements +
           "action go() { duration := 2; [start] r; [end] s := true; };\ngoal [end] s;\n";
}

struct BeforeStartCase {
    const char* name;
    const char* initial_r;
    const char* statements;
    bool r_holds;
};

TEST(NegativeTimesAgreement, EffectsBeforeTimeZero) {
    const BeforeStartCase cases[] = {
        {"an effect at -5", " := false", "[-5] r := true;\n", true},
        {"an effect at -1", " := false", "[-1] r := true;\n", true},
        {"a time that folds to -3", " := false", "[0 - 3] r := true;\n", true},
        {"a fluent without an initial value", "", "[-5] r := true;\n", true},
        // The initial value comes first: the effect before 0 replaces it.
        {"an effect that takes the initial value away", " := true", "[-5] r := false;\n", false},
        {"two effects in time order", " := false", "[-5] r := true;\n[-2] r := false;\n", false},
        {"two effects written in the other order", " := false", "[-2] r := true;\n[-5] r := false;\n", true},
        // Two writes of one fluent at one instant: no plan is valid.
        {"two writes at one instant", " := false", "[-2] r := true;\n[-2] r := false;\n", false},
        // A value read at its instant, after the effects before it.
        {"a value read from another fluent", " := false",
         "fluent boolean t := false;\n[-5] t := true;\n[-3] r := t;\n[-1] t := false;\n", true},
        {"a value read before it is given", " := false", "fluent boolean t;\n[-3] r := t;\n[-1] t := true;\n",
         false},
    };
    for (const BeforeStartCase& c : cases) {
        const std::string text = before_start(c.initial_r, c.statements);
        expect_agreement({c.name, text.c_str(), {c.r_holds ? Answer::Plan : Answer::NoPlan}, {},
                          {{"0: go() [2]\n", c.r_holds}}});
    }
}

// Conditions before time 0 read the state at their times, and one over an
// interval that goes on past 0 reads the plan's states too.
TEST(NegativeTimesAgreement, ConditionsBeforeTimeZero) {
    struct Condition {
        const char* name;
        const char* statements;
        Answer answer;
        std::vector<std::pair<const char*, bool>> plans;
        // The simple planner and iterated width refuse a condition that is
        // read after 0, naming it as the problem writes it, not as cut at 0.
        const char* refused_as = nullptr;
    };
    const Condition cases[] = {
        {"a condition before the effect", "[-3] r := true;\n[-5] r;\n", Answer::NoPlan, {{"0: go() [2]\n", false}}},
        {"a condition after the effect", "[-3] r := true;\n[-2] r;\n", Answer::Plan, {{"0: go() [2]\n", true}}},
        {"a condition at the effect's instant", "[-3] r := true;\n[-3] r;\n", Answer::NoPlan,
         {{"0: go() [2]\n", false}}},
        {"an interval over the effect", "[-3] r := true;\n[-5, -1] r;\n", Answer::NoPlan, {{"0: go() [2]\n", false}}},
        {"an interval broken by a later effect", "[-5] r := true;\n[-3] r := false;\n[-2] r := true;\n[-4, -1] r;\n",
         Answer::NoPlan, {{"0: go() [2]\n", false}}},
        {"an interval that ends at the effect", "[-5] r := true;\n[-3] r := false;\n[-2] r := true;\n[-4, -3] r;\n",
         Answer::Plan, {{"0: go() [2]\n", true}}},
        {"an interval open at the effect", "[-3] r := true;\n(-3, -1] r;\n", Answer::Plan, {{"0: go() [2]\n", true}}},
        // From -2 to 3 r must hold, which go's end effect breaks at 2.
        {"an interval that goes on past 0", "[-3] r := true;\n[-2, 3] r;\naction drop() { duration := 2; [end] r := false; };\n",
         Answer::Plan, {{"0: go() [2]\n", true}, {"0: go() [2]\n0: drop() [2]\n", false}}, "[-2, 3] r"},
        {"a contains over no effect", "[-3] r := true;\n[-5, -4] contains r;\n", Answer::NoPlan,
         {{"0: go() [2]\n", false}}},
        {"a contains met between two effects", "[-3] r := true;\n[-5, -2] contains r;\n", Answer::Plan,
         {{"0: go() [2]\n", true}}},
        {"a contains that ends before its effect", "[-3] r := true;\n[-5, -3) contains r;\n", Answer::NoPlan,
         {{"0: go() [2]\n", false}}},
        {"a contains met after 0", "[-5, 5] contains s;\n[-3] r := true;\n", Answer::Plan,
         {{"0: go() [2]\n", true}}, "[-5, 5] contains s"},
    };
    for (const Condition& c : cases) {
        const std::string text = before_start(" := false", c.statements);
        std::map<std::string, Expectation> except;
        if (c.refused_as != nullptr)
            except = one_step_at_a_time(
                {Answer::Refused, std::string("does not support the timed condition: ") + c.refused_as});
        expect_agreement({c.name, text.c_str(), {c.answer}, except, c.plans});
    }
}

// A timed literal at a negative time in PDDL 2.1.
TEST(NegativeTimesAgreement, ATimedLiteralBeforeTimeZero) {
    const char* const domain = R"(
(define (domain dom)
 (:requirements :durative-actions :timed-initial-literals)
 (:predicates (r) (s))
 (:durative-action go :parameters () :duration (= ?duration 2)
  :condition (at start (r)) :effect (at end (s))))
)";
    const char* const problem = R"(
(define (problem prob) (:domain dom)
 (:init (at -5 (r)))
 (:goal (s)))
)";
    ProblemReader read = [&](Environment& env, const std::string&) { return read_pddl_texts(env, domain, problem); };
    expect_agreement({"(at -5 (r))", "", {Answer::Plan}, {}, {{"0: action_go() [2]\n", true}}},
                     planner_variants(), read);
}

// A timed literal at 0 happens after the initial facts and after the timed
// literals before 0, so that its value is the one the plan starts from.
TEST(NegativeTimesAgreement, ATimedLiteralAtZero) {
    const char* const domain = R"(
(define (domain neg0)
 (:requirements :durative-actions :timed-initial-literals)
 (:predicates (s) (done))
 (:durative-action go :parameters () :duration (= ?duration 2)
  :condition (at start (s)) :effect (at end (done))))
)";
    struct Case {
        const char* name;
        const char* init;
        bool plans;
    };
    const Case cases[] = {
        {"a fact absent from the initial facts", "(at 0 (s))", true},
        {"after a literal before 0", "(at -5 (not (s))) (at 0 (s))", true},
        {"after an initial fact", "(s) (at 0 (not (s)))", false},
        {"before 0 only", "(s) (at -5 (not (s)))", false},
    };
    for (const Case& c : cases) {
        const std::string problem =
            std::string("(define (problem neg0p) (:domain neg0) (:init ") + c.init + ") (:goal (done)))";
        ProblemReader read = [&](Environment& env, const std::string&) {
            return read_pddl_texts(env, domain, problem);
        };
        expect_agreement(
            {c.name, "", {c.plans ? Answer::Plan : Answer::NoPlan}, {}, {{"0: action_go() [2]\n", c.plans}}},
            planner_variants(), read);
    }
}

}  // namespace
}  // namespace ruvel::testing
