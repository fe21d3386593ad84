// PDDL that the reader reads as PDDL 2.1 means it, written again as PDDL and
// read back: conditional effects whose condition is a conjunction of timed
// conditions, a plain and a conditional effect on one fact, names of
// different kinds spelled alike and names that differ in "-" and "_", the
// unary minus, empty conjunctions and disjunctions, and nested formulas and
// terms, which are written on one line. The problem read back has the same
// plans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/pddl_writer_support.h"

namespace ruvel::testing {
namespace {

// Reads each problem from PDDL text and hands it to a shared helper that writes it again and
// compares the answers, so the texts here are inputs and not expected output. A second test looks
// at the written lines themselves. Each case has an environment of its own, which keeps the names
// of one problem out of the next. The goals are chosen so that a form read or written with another
// meaning tends to change whether a plan exists.
TEST(PddlReadFormsRoundTrip, WrittenAgainTheProblemsKeepTheirAnswers) {
    struct Case {
        const char* what;
        std::string text;
        bool solvable;
    };
    // A domain alone, to which its case appends the problem. The words "shop", "place" and
    // "action_go" are predicates here and objects there, "place" is a type as well, and the action
    // is called "go", so the writer has to keep them apart.
    const std::string travel =
        "(define (domain rtam) (:requirements :strips :typing :durative-actions) (:types place)\n"
        " (:predicates (atx ?p - place) (shop) (place) (action_go))\n"
        " (:durative-action go :parameters (?from - place ?to - place) :duration (= ?duration 2)\n"
        "  :condition (at start (atx ?from))\n"
        "  :effect (and (at start (not (atx ?from))) (at end (atx ?to)) (at end (shop)) (at end (place))\n"
        "               (at end (action_go)))))\n";
    // The numbers are picked to tell readings apart. In "unary minus", x is 2, so -2 < -1 lets the
    // action start, and x becomes -2, which meets the goal x < 0. In "nested arithmetic", both
    // effects read the x from before the action: y becomes -2, below -1.5, and x becomes 2 * -1.5
    // = -3. Had y been computed from the new x, it would be 3 and the goal would fail. In "names
    // that differ in - and _", merging loc-1 and loc_1 would make the goal contradict itself.
    const Case cases[] = {
        {"a condition of timed conditions",
         "(define (domain w) (:requirements :strips :durative-actions :conditional-effects)\n"
         " (:predicates (p) (r) (s) (g))\n"
         " (:durative-action act :parameters () :duration (= ?duration 1) :condition (at start (p))\n"
         "  :effect (and (when (and (at end (p)) (at end (r))) (at end (s))) (at end (g)))))\n"
         "(define (problem wp) (:domain w) (:init (p) (r)) (:goal (and (g) (s))))\n",
         true},
        {"a delete beside a conditional add",
         "(define (domain d2) (:requirements :durative-actions :conditional-effects)\n"
         " (:predicates (x) (y) (q) (done))\n"
         " (:durative-action go :parameters () :duration (= ?duration 1) :condition (at start (x))\n"
         "  :effect (and (at end (not (q))) (at end (done)) (when (at end (y)) (at end (q))))))\n"
         "(define (problem pr2) (:domain d2) (:init (x) (q)) (:goal (and (done) (not (q)))))\n",
         true},
        {"names of different kinds",
         travel + "(define (problem p1) (:domain rtam) (:objects home shop place action_go - place)\n"
                  " (:init (atx home)) (:goal (and (atx shop) (shop))))\n",
         true},
        {"names that differ in - and _",
         "(define (domain d6) (:requirements :strips :typing :durative-actions) (:types place)\n"
         " (:predicates (loc ?x - place) (g ?x - place))\n"
         " (:durative-action go :parameters (?x - place) :duration (= ?duration 1)\n"
         "  :condition (at start (loc ?x)) :effect (at end (g ?x))))\n"
         "(define (problem p6) (:domain d6) (:objects loc-1 loc_1 - place) (:init (loc loc-1))"
         " (:goal (and (g loc-1) (not (g loc_1)))))\n",
         true},
        {"unary minus",
         "(define (domain n) (:requirements :durative-actions :fluents) (:predicates (g)) (:functions (x))\n"
         " (:durative-action a :parameters () :duration (= ?duration 1) :condition (at start (< (- (x)) (- 1)))\n"
         "  :effect (and (at end (g)) (at end (assign (x) (- (x)))))))\n"
         "(define (problem np) (:domain n) (:init (= (x) 2)) (:goal (and (g) (< (x) 0))))\n",
         true},
        {"empty conjunctions and disjunctions",
         "(define (domain e) (:requirements :strips :durative-actions :disjunctive-preconditions)\n"
         " (:predicates (p) (q) (done))\n"
         " (:durative-action go :parameters () :duration (= ?duration 1)\n"
         "  :condition (and (at start (and)) (at start (p)) (at end (or (q) (or) (p))))\n"
         "  :effect (and (at end (done)) (when (and) (at end (q))))))\n"
         "(define (problem ep) (:domain e) (:init (p)) (:goal (and (done) (or (or) (p)))))\n",
         true},
        {"an empty disjunction that never holds",
         "(define (domain e) (:requirements :strips :durative-actions :disjunctive-preconditions)\n"
         " (:predicates (p) (done))\n"
         " (:durative-action go :parameters () :duration (= ?duration 1) :condition (at start (p))\n"
         "  :effect (at end (done))))\n"
         "(define (problem ep) (:domain e) (:init (p)) (:goal (and (done) (or (and (or)) (and (or))))))\n",
         false},
        {"nested arithmetic",
         "(define (domain n) (:requirements :strips :durative-actions :fluents) (:predicates (done))\n"
         " (:functions (x) (y))\n"
         " (:durative-action go :parameters () :duration (= ?duration 2) :condition (at start (> (x) (- 1)))\n"
         "  :effect (and (at end (assign (y) (- (x)))) (at end (assign (x) (* ?duration (- 1.5))))\n"
         "               (at end (done)))))\n"
         "(define (problem np) (:domain n) (:init (= (x) 2) (= (y) 0))\n"
         " (:goal (and (done) (< (y) -1.5) (= (x) (- 3)))))\n",
         true},
    };
    for (const Case& c : cases) {
        Environment env;
        // Domain and problem stand together in the first text, so the second is left empty. The
        // name of the case goes along to identify it in a failure.
        expect_writes_with_the_same_answer(read_pddl_texts(env, c.text, ""), c.what, c.solvable);
    }
}

// Nested formulas and terms are written as every other formula is: on one
// line, a blank after each operator.
TEST(PddlReadFormsRoundTrip, NestedFormulasAndTermsAreWrittenOnOneLine) {
    // Here the written text itself is compared, so a case lists the lines it must contain instead
    // of an answer.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    // The lines show the form after reading, not the spelling of the input. The conditional add of
    // s is held as the value "(r and p) or s", which keeps s when the condition fails, and is then
    // written as two conditional effects. The unary minus of x becomes "(* (x) -1)", and the sum
    // of three terms becomes two nested sums of two. Operands may also change places, as (r) and
    // (p) do, so a change in the order the model keeps would change these texts too.
    const Case cases[] = {
        {"a conditional effect",
         "(define (domain w) (:requirements :strips :durative-actions :conditional-effects)\n"
         " (:predicates (p) (r) (s) (g))\n"
         " (:durative-action act :parameters () :duration (= ?duration 1) :condition (at start (p))\n"
         "  :effect (and (when (and (at end (p)) (at end (r))) (at end (s))) (at end (g)))))\n"
         "(define (problem wp) (:domain w) (:init (p) (r)) (:goal (and (g) (or (s) (and (p) (r))))))\n",
         {"            (when (at end (or (and (r) (p)) (s))) (at end (s)))\n",
          "            (when (at end (not (or (and (r) (p)) (s)))) (at end (not (s))))\n",
          "            (or (and (r) (p)) (s))\n"}},
        {"arithmetic",
         "(define (domain n) (:requirements :strips :durative-actions :fluents) (:predicates (done))\n"
         " (:functions (x) (y))\n"
         " (:durative-action go :parameters () :duration (= ?duration 2)\n"
         "  :condition (at start (< (+ (x) (* 2 (y)) 1) 10))\n"
         "  :effect (and (at end (assign (y) (- (x)))) (at end (assign (x) (* ?duration (- 1.5))))\n"
         "               (at end (done)))))\n"
         "(define (problem np) (:domain n) (:init (= (x) 2) (= (y) 0)) (:goal (done)))\n",
         {"            (at end (assign (x) (* -1.5 ?duration)))\n",
          "            (at end (assign (y) (* (x) -1)))\n",
          "            (at start (< (+ (+ 1 (* (y) 2)) (x)) 10))\n"}},
    };
    for (const Case& c : cases) {
        Environment env;
        // Nothing is planned here; the first test covers the answers.
        const PddlTexts texts = written_pddl(read_pddl_texts(env, c.text, ""));
        // Both texts are searched as one, since the effects stand in the domain and the goal in
        // the problem. Each expected line ends with its line break, so a formula that continues on
        // a further line, or has anything after it, does not match.
        for (const std::string& line : c.lines)
            EXPECT_NE((texts.domain + texts.problem).find(line), std::string::npos)
                << c.what << ": " << line << "in\n" << texts.domain << texts.problem;
    }
}

}  // namespace
}  // namespace ruvel::testing
