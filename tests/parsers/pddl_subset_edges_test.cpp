// The edges of the PDDL the reader reads: names that look like words of
// PDDL, words written in upper case, requirement flags and function types,
// timed literals at 0, and the refusals of what it does not read, each named
// with its line.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/environment.h"
#include "model/action.h"
#include "model/fluent.h"
#include "model/initial_values.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "parsers/pddl_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::printed_statements;

// A domain of one predicate `name` that the action `go` makes true and the
// problem's goal asks for.
std::string domain_with_predicate(const std::string& name) {
    return "(define (domain d) (:requirements :strips :durative-actions)\n"
           " (:predicates (p) (" + name + "))\n"
           " (:durative-action go :parameters () :duration (= ?duration 1)\n"
           "  :condition (at start (p)) :effect (at end (" + name + "))))\n"
           "(define (problem pr) (:domain d) (:init (p)) (:goal (" + name + ")))\n";
}

std::string parse_error(const std::string& text) {
    Environment env;
    return error_text([&] { testing::parse_pddl(env, text); });
}

std::set<std::string> statements(const std::string& text) {
    Environment env;
    auto problem = testing::parse_pddl(env, text);
    auto printed = printed_statements(*problem);
    return std::set<std::string>(printed.begin(), printed.end());
}

// A "_" of a name is no "-": names that differ from a word of PDDL in that,
// or in a suffix, are names, read under their own spelling.
TEST(PddlSubsetEdges, NamesThatLookLikeWordsAreNames) {
    for (const char* name : {"scale_up", "scale_down", "SCALE_UP", "at_start", "at_end", "over_all", "total_time",
                             "increase_", "decrease_", "assign_", "durative_action", "init", "objects", "goal",
                             "duration", "requirements", "number", "at_", "at-home", "start", "end"}) {
        SCOPED_TRACE(name);
        Environment env;
        std::shared_ptr<model::ProblemInstanceImpl> problem;
        EXPECT_EQ(error_text([&] { problem = testing::parse_pddl(env, domain_with_predicate(name)); }), "no error");
        if (problem) {
            EXPECT_EQ(problem->fluents.size(), 2u);
        }
    }
}

// PDDL reads its words in any case, and so does the reader: the text in
// upper case reads as the text.
TEST(PddlSubsetEdges, WordsInUpperCaseAreWords) {
    const std::string lower =
        "(define (domain d) (:requirements :strips :typing :durative-actions :timed-initial-literals)\n"
        " (:types place) (:predicates (p ?x - place) (q)) (:functions (f))\n"
        " (:durative-action go :parameters (?x - place) :duration (= ?duration 2)\n"
        "  :condition (and (at start (p ?x)) (over all (>= (f) 0)))\n"
        "  :effect (and (at end (q)) (at end (not (p ?x))))))\n"
        "(define (problem pr) (:domain d) (:objects a - place)\n"
        " (:init (p a) (= (f) 1) (at 5 (not (p a)))) (:goal (and (q))) (:metric minimize (total-time)))\n";
    std::string upper = lower;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "AT START" apart over a line break is one word too.
    const std::string broken = "(AT\n START (P ?X))";
    const std::size_t at_start = upper.find("(AT START (P ?X))");
    ASSERT_NE(at_start, std::string::npos);
    upper.replace(at_start, broken.size() - 1, broken);
    EXPECT_EQ(statements(upper).size(), statements(lower).size());
    Environment env;
    EXPECT_EQ(error_text([&] { testing::parse_pddl(env, upper); }), "no error");
}

// Requirement flags that only name constructs, and "- number" after
// functions, are read; other flags and function types are named.
TEST(PddlSubsetEdges, RequirementFlagsAndFunctionTypes) {
    const std::string head = "(define (domain d) (:requirements :durative-actions ";
    const std::string tail =
        ")\n (:predicates (p))\n"
        " (:durative-action go :parameters () :duration (= ?duration (g)) :condition (at start (p))\n"
        "  :effect (at end (not (p)))))\n"
        "(define (problem pr) (:domain d) (:objects o) (:init (p) (= (f o) 2) (= (g) 1)) (:goal (not (p))))\n";
    auto text = [&](const std::string& flags, const std::string& functions) {
        std::string t = head + flags + tail;
        t.insert(t.find(" (:durative-action"), " (:functions " + functions + ")\n");
        return t;
    };
    struct Case {
        const char* flags;
        const char* functions;
        const char* error;  // null: read
    };
    const Case cases[] = {
        {":adl :ADL :quantified-preconditions :action-costs", "(f ?x - object) (g)", nullptr},
        {":derived-predicates :existential-preconditions :universal-preconditions :object-fluents",
         "(f ?x - object) (g)", nullptr},
        {":numeric-fluents", "(f ?x - object) - number (g) - NUMBER", nullptr},
        {":numeric-fluents", "(f ?x - object) (g) - number", nullptr},
        {":open-world", "(f ?x - object) (g)", "ParserError: Requirement ':open-world' is not supported at line 1"},
        {":strips\n:TRUE-NEGATION", "(f ?x - object) (g)",
         "ParserError: Requirement ':TRUE-NEGATION' is not supported at line 2"},
        {":object-fluents", "(f ?x - object) - place (g)",
         "ParserError: Function type 'place' is not supported: a function is a number at line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags + std::string(" / ") + c.functions);
        EXPECT_EQ(parse_error(text(c.flags, c.functions)), c.error ? c.error : "no error");
    }
}

// What the reader does not read is refused with a message that names it and
// its line: the word "at" where a name stands or followed by a misspelt
// qualifier, keywords of sections it does not read, numeric effects other
// than assignments, and a time given to a goal or an effect over an action.
TEST(PddlSubsetEdges, WhatIsNotReadIsNamed) {
    const std::string action_head = "(:durative-action a :parameters (?t - object) :duration (= ?duration 1)\n";
    auto domain = [](const std::string& body) { return "(define (domain d)\n" + body + ")\n"; };
    auto problem = [](const std::string& body) { return "(define (problem p) (:domain d)\n" + body + ")\n"; };
    const std::string plain = domain("(:predicates (p))");
    const std::pair<std::string, std::string> cases[] = {
        {domain("(:predicates (p)\n(at ?x ?y))"),
         "ParserError: The name 'at' is a word of PDDL and cannot name a predicate (rename it, e.g. to 'at_') "
         "at line 3"},
        {plain + problem("(:init (p)\n(AT truck1 depot))"),
         "ParserError: The name 'at' is a word of PDDL and cannot name a predicate (rename it, e.g. to 'at_') "
         "at line 5"},
        {domain("(:predicates (p))\n" + action_head + ":condition (at start (at ?t)) :effect (and))"),
         "ParserError: The name 'at' is a word of PDDL and cannot name a predicate (rename it, e.g. to 'at_') "
         "at line 4"},
        {domain("(:types\nat - object)"),
         "ParserError: The name 'at' is a word of PDDL and cannot name a type (rename it, e.g. to 'at_') at line 3"},
        {domain("(:predicates (p ?x - at))"),
         "ParserError: The name 'at' is a word of PDDL and cannot name a type (rename it, e.g. to 'at_') at line 2"},
        {plain + problem("(:objects a\nat)"),
         "ParserError: The name 'at' is a word of PDDL and cannot name an object (rename it, e.g. to 'at_') "
         "at line 5"},
        {domain("(:predicates (p ?x - object))\n(:constants at)"),
         "ParserError: The name 'at' is a word of PDDL and cannot name an object (rename it, e.g. to 'at_') "
         "at line 3"},
        {domain("(:predicates (p ?x - object))") + problem("(:init (p at))"),
         "ParserError: The name 'at' is a word of PDDL and cannot name an object (rename it, e.g. to 'at_') "
         "at line 4"},
        {domain("(:functions\n(at))"),
         "ParserError: The name 'at' is a word of PDDL and cannot name a function (rename it, e.g. to 'at_') "
         "at line 3"},
        {domain("(:durative-action at :parameters ())"),
         "ParserError: The name 'at' is a word of PDDL and cannot name an action (rename it, e.g. to 'at_') "
         "at line 2"},
        // A timed literal stays one; what is no name is no name.
        {plain + problem("(:init (at (p)))"), "ParserError: syntax error at line 4"},
        {domain("(:predicates (p))\n(:action a :parameters ())"),
         "ParserError: The keyword ':action' is not read at line 3"},
        {domain("(:predicates (p))\n" + action_head + ":precondition (p))"),
         "ParserError: The keyword ':precondition' is not read at line 4"},
        {domain("(:predicates (p))\n" + action_head + ":condition (and) :effect (at end (INCREASE (f) 1)))"),
         "ParserError: Numeric effect (increase f e) is not supported; write it as (= f (+ f e)) at line 4"},
        {domain("(:predicates (p))\n" + action_head + ":condition (and) :effect (at end (Scale-Up (f) 2)))"),
         "ParserError: Numeric effect (scale-up f e) is not supported; write it as (= f (* f e)) at line 4"},
        // A qualifier misspelt: a name after "(at" and before a form.
        {domain("(:predicates (p ?x - object))\n" + action_head + ":condition (and (at start (p ?t))\n"
                "(at strat (p ?t))) :effect (and))"),
         "ParserError: 'at' is followed by 'start' or 'end', not 'strat' at line 5"},
        {domain("(:predicates (p ?x - object))\n" + action_head + ":condition (at\nedn (p ?t)) :effect (and))"),
         "ParserError: 'at' is followed by 'start' or 'end', not 'edn' at line 4"},
        // A time where PDDL has none: a goal, an effect over the action.
        {plain + problem("(:goal (and (p)\n(at end (p))))"),
         "ParserError: A goal has no time in PDDL 2.1, it holds at the end of the plan: write (p) for "
         "(at end (p)) at line 5"},
        {plain + problem("(:goal (over all (not (p))))"),
         "ParserError: A goal has no time in PDDL 2.1, it holds at the end of the plan: write (not (p)) for "
         "(over all (not (p))) at line 4"},
        {domain("(:predicates (p ?x - object))\n" + action_head + ":condition (and) :effect (and (at end (p ?t))\n"
                "(over all (not (p ?t)))\n))"),
         "ParserError: The effect (over all (not (p ?t))) of the action a: an effect is at start or at end at line 5"},
        // A name another spelling keeps is shown as written.
        {domain("(:predicates (p-q ?x - object) (p_q ?x - object))\n" + action_head +
                ":condition (and) :effect (over all (p_q ?t)))"),
         "ParserError: The effect (over all (p_q ?t)) of the action a: an effect is at start or at end at line 4"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_error(text), message);
    }
}

// A domain given twice, without a problem, misses its problem; given twice
// beside a problem, it is a domain that redefines its names.
TEST(PddlSubsetEdges, ADomainGivenTwice) {
    const std::string domain =
        "(define (domain d) (:requirements :strips :durative-actions) (:predicates (p))\n"
        " (:durative-action a :parameters () :duration (= ?duration 1) :condition (at start (p))"
        " :effect (at end (p))))\n";
    const std::string problem = "(define (problem q) (:domain d) (:init (p)) (:goal (p)))\n";
    EXPECT_EQ(parse_error(domain + domain), "ParserError: The PDDL input has no problem definition");
    EXPECT_EQ(parse_error(domain + domain + "(define (problem"),
              "RedefinitionError: Name 'p' already defined in this scope at line 5");
    EXPECT_EQ(parse_error(domain + domain + problem),
              "RedefinitionError: Name 'p' already defined in this scope at line 5");
    EXPECT_EQ(parse_error(problem + domain + domain),
              "RedefinitionError: Name 'p' already defined in this scope at line 4");
    EXPECT_EQ(parse_error(problem + problem), "ParserError: The PDDL input has no domain definition");
}

// An object of the problem that repeats a constant of the domain is that
// constant, of the types of both (see pddl_listed_objects_test.cpp).
TEST(PddlSubsetEdges, AnObjectRepeatingAConstant) {
    const std::string domain =
        "(define (domain d) (:requirements :typing :durative-actions) (:types place thing)\n"
        " (:constants home - place) (:predicates (in ?p - place))\n"
        " (:durative-action go :parameters (?p - place) :duration (= ?duration 1)\n"
        "  :condition (at start (in ?p)) :effect (at end (not (in ?p)))))\n";
    auto problem = [](const std::string& objects) {
        return "(define (problem pr) (:domain d)\n (:objects " + objects +
               ")\n (:init (in home)) (:goal (not (in home))))\n";
    };
    struct Case {
        std::string text;
        const char* type;  // of home, read with two instances
    };
    const Case cases[] = {
        {domain + problem("home shop - place"), "place"},
        {domain + problem("shop HOME - PLACE"), "place"},
        {problem("home shop - place") + domain, "place"},
        {domain + problem("shop - place home - thing"), "place_thing"},
        {problem("shop - place home") + domain, "place"},
        {domain + problem("shop shop - place home"), "place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Environment env;
        std::shared_ptr<model::ProblemInstanceImpl> read;
        EXPECT_EQ(error_text([&] { read = testing::parse_pddl(env, c.text); }), "no error");
        if (!read) continue;
        EXPECT_EQ(read->instance_map.size(), 2u);
        EXPECT_EQ(read->instance_map.at("home")->type()->name(), c.type);
    }
}

// A timed literal at 0 happens after the initial facts and the literals
// before 0: its value is the fact's value at the start.
TEST(PddlSubsetEdges, ATimedLiteralAtZeroIsTheValueAtTheStart) {
    const std::string domain =
        "(define (domain neg0) (:requirements :durative-actions :timed-initial-literals :numeric-fluents)\n"
        " (:predicates (s) (r) (done)) (:functions (n) (m))\n"
        " (:durative-action go :parameters () :duration (= ?duration 2)\n"
        "  :condition (at start (s)) :effect (at end (done))))\n";
    auto problem = [&](const std::string& init) {
        return domain + "(define (problem neg0p) (:domain neg0) (:init " + init + ") (:goal (done)))\n";
    };
    struct Case {
        const char* init;
        std::set<std::string> expected;  // the statements on s and n; empty: refused with `error`
        const char* error = nullptr;
    };
    const Case cases[] = {
        {"(at 0 (s))", {"[start] (s := true)"}},
        {"(at 0.0 (s))", {"[start] (s := true)"}},
        {"(at -5 (not (s))) (at 0 (s))", {"[start] (s := true)"}},
        {"(at 0 (s)) (at -5 (not (s)))", {"[start] (s := true)"}},
        {"(s) (at 0 (not (s)))", {"[start] (s := false)"}},
        {"(s) (at 0 (s))", {"[start] (s := true)"}},
        {"(at 0 (s)) (at 3 (not (s)))", {"[start] (s := true)", "[3.0] (s := false)"}},
        {"(at -5 (s))", {"[start] (s := false)", "[-5.0] (s := true)"}},
        {"(= (n) 1) (at -2 (= (n) 2)) (at 0 (= (n) 3))", {"[start] (n := 3.0)", "[start] (s := false)"}},
        {"(at 0 (s)) (at 0 (not (s)))", {}, "InvalidParameterError: Found a double-initialization of fluent: s"},
        {"(= (n) 1) (at -2 (= (m) (n))) (at 0 (= (n) 3))", {},
         "ParserError: A timed literal before 0 reads n, which a timed literal at 0 sets: this is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.init);
        const std::string text = problem(c.init);
        if (c.error != nullptr) {
            Environment env;
            EXPECT_EQ(error_text([&] {
                          // Two values at the start are refused as every
                          // planner and the validator refuse them.
                          model::refuse_double_initialization(*testing::parse_pddl(env, text));
                      }),
                      c.error);
            continue;
        }
        std::set<std::string> on_s_and_n;
        for (const std::string& s : statements(text))
            if (s.find("(s :=") != std::string::npos || s.find("(n :=") != std::string::npos) on_s_and_n.insert(s);
        EXPECT_EQ(on_s_and_n, c.expected);
    }
}

// Variables written without a type, alone or after the last type of their
// list, are objects, as PDDL reads them: they take the objects of every type.
TEST(PddlSubsetEdges, UntypedVariablesAreObjects) {
    struct Case {
        const char* predicate;
        const char* parameters;
        // The types of the predicate's parameters and of the action's.
        std::vector<std::string> predicate_types;
        std::vector<std::string> action_types;
    };
    const Case cases[] = {
        {"(free ?x ?y)", "(?x ?y)", {"object", "object"}, {"object", "object"}},
        {"(free ?x - loc ?y)", "(?x - loc ?y)", {"loc", "object"}, {"loc", "object"}},
        {"(free ?x ?y - loc)", "(?x ?y - loc)", {"loc", "loc"}, {"loc", "loc"}},
        {"(free ?x - (either loc thing) ?y)", "(?x - loc ?y)", {"either_loc_thing", "object"}, {"loc", "object"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.predicate);
        const std::string text = std::string("(define (domain d) (:requirements :durative-actions :typing)\n"
                                             " (:types loc thing)\n (:predicates (done ?x) ") + c.predicate + ")\n" +
                                 " (:durative-action g :parameters " + c.parameters + " :duration (= ?duration 1)\n"
                                 "  :condition (at start (free ?x ?y)) :effect (at end (done ?x))))\n"
                                 "(define (problem p) (:domain d) (:objects a b - loc)\n"
                                 " (:init (free a b)) (:goal (done a)))\n";
        Environment env;
        std::shared_ptr<model::ProblemInstanceImpl> problem;
        ASSERT_EQ(error_text([&] { problem = testing::parse_pddl(env, text); }), "no error");
        std::vector<std::string> predicate_types;
        for (const auto& parameter : problem->fluents.at("free")->parameters())
            predicate_types.push_back(parameter->type()->reference_name());
        EXPECT_EQ(predicate_types, c.predicate_types);
        std::vector<std::string> action_types;
        for (const auto& parameter : problem->actions.at("action_g")->parameters())
            action_types.push_back(parameter->type()->reference_name());
        EXPECT_EQ(action_types, c.action_types);
    }
    // The untyped form reads as the one typed "- object".
    const std::string untyped = "(define (domain d) (:requirements :durative-actions)\n"
                                " (:predicates (free ?x) (done ?x))\n"
                                " (:durative-action g :parameters (?x) :duration (= ?duration 1)\n"
                                "  :condition (at start (free ?x)) :effect (at end (done ?x))))\n"
                                "(define (problem p) (:domain d) (:objects a b) (:init (free a)) (:goal (done a)))\n";
    std::string typed = untyped;
    for (const char* variable : {"(free ?x)", "(done ?x)", "(?x)"}) {
        const auto at = typed.find(variable);
        typed.insert(typed.find(')', at), " - object");
    }
    EXPECT_EQ(statements(untyped), statements(typed));
    // A type marker with no type after it stays a syntax error.
    EXPECT_EQ(parse_error("(define (domain d) (:predicates (free ?x -)))\n"), "ParserError: syntax error at line 1");
}

// The time of a timed literal is a number, written as PDDL writes numbers
// (-0.5) or as arithmetic of numbers ((- 0.5), (/ 1 2)); one that reads
// anything else (a function, a variable, total-time) or divides by zero is
// refused, naming it as written.
TEST(PddlSubsetEdges, TheTimeOfATimedLiteral) {
    const std::string domain =
        "(define (domain d) (:requirements :durative-actions :timed-initial-literals :fluents)\n"
        " (:predicates (h) (done)) (:functions (f))\n"
        " (:durative-action a :parameters () :duration (= ?duration 1)\n"
        "  :condition (at start (h)) :effect (at end (done))))\n";
    auto problem = [&](const std::string& literal) {
        return domain + "(define (problem p) (:domain d)\n (:init " + literal + ")\n (:goal (done)))\n";
    };
    const std::pair<std::string, std::string> read[] = {
        {"(at -0.5 (h))", "[-1/2] (h := true)"},
        {"(at (- 0.5) (h))", "[-1/2] (h := true)"},
        {"(at (- (- 2)) (h))", "[2.0] (h := true)"},
        {"(at (/ 1 2) (h))", "[1/2] (h := true)"},
        {"(at (+ 0.25 0.25) (h))", "[1/2] (h := true)"},
        {"(at (* 2 (- 3 4)) (not (h)))", "[-2.0] (h := false)"},
    };
    for (const auto& [literal, statement] : read) {
        SCOPED_TRACE(literal);
        EXPECT_EQ(statements(problem(literal)).count(statement), 1u);
    }
    // Shown as written, whatever it reads.
    const std::string not_a_number = "ParserError: The time of a timed literal is not a number: ";
    const std::string by_zero = "ParserError: The time of a timed literal divides by zero: ";
    const std::pair<std::string, std::string> refused[] = {
        {"(at (* 2 (f)) (h))", not_a_number + "(* 2 (f)) at line 6"},
        {"(at (- ?duration) (h))", not_a_number + "(- ?duration) at line 6"},
        {"(at (f) (h))", not_a_number + "(f) at line 6"},
        {"(at (h) (h))", not_a_number + "(h) at line 6"},
        {"(at (+ 1 (g a ?x)) (h))", not_a_number + "(+ 1 (g a ?x)) at line 6"},
        {"(at ?t (h))", not_a_number + "?t at line 6"},
        {"(at ?duration (h))", not_a_number + "?duration at line 6"},
        {"(at total-time (h))", not_a_number + "total-time at line 6"},
        {"(at (/ 1 0) (h))", by_zero + "(/ 1 0) at line 6"},
        {"(at (/ 0 0) (h))", by_zero + "(/ 0 0) at line 6"},
        {"(at (/ 1 -0) (h))", by_zero + "(/ 1 0) at line 6"},
        {"(at (+ 0.5 (/ 2 (- 1 1))) (h))", by_zero + "(+ 0.5 (/ 2 (- 1 1))) at line 6"},
        // A word where the time stands, before a fact: a time misspelt, or
        // the qualifier of an action's condition, which has no place here.
        {"(at five (h))", not_a_number + "five at line 6"},
        {"(at a (not (h)))", not_a_number + "a at line 6"},
        {"(at start (h))", not_a_number + "start at line 6"},
        {"(at end (not (h)))", not_a_number + "end at line 6"},
        {"(at (total-time) (h))", not_a_number + "(total-time) at line 6"},
        {"(at (+ (total-time) 1) (h))", not_a_number + "(total-time) at line 6"},
        {"(at (+ total-time 1) (h))", not_a_number + "total-time at line 6"},
        {"(over all (h))",
         "ParserError: An initial value holds at a time, (at T fact), not (over all ...) at line 6"},
        // Names after it that are no fact: the predicate at, which PDDL 2.1
        // keeps for timed literals.
        {"(at a)",
         "ParserError: The name 'at' is a word of PDDL and cannot name a predicate (rename it, e.g. to 'at_') at line 6"},
        {"(at a b)",
         "ParserError: The name 'at' is a word of PDDL and cannot name a predicate (rename it, e.g. to 'at_') at line 6"},
    };
    for (const auto& [literal, error] : refused) {
        SCOPED_TRACE(literal);
        EXPECT_EQ(parse_error(problem(literal)), error);
    }
}

// A divisor written as numbers that come to 0 is an error of the text, in
// an action (named as written), an initial value or a goal, named with the
// statement and the line of the quotient.
TEST(PddlSubsetEdges, AQuotientByAWrittenZeroNamesItsStatementAndLine) {
    auto text = [](const std::string& duration, const std::string& condition, const std::string& init,
                   const std::string& goal) {
        return "(define (domain d) (:requirements :durative-actions :fluents)\n"
               " (:predicates (h) (g)) (:functions (f))\n"
               " (:durative-action a :parameters ()\n"
               "  :duration (= ?duration " + duration + ")\n"
               "  :condition (and (at start (h)) (at start (> (f) " + condition + ")))\n"
               "  :effect (at end (g))))\n"
               "(define (problem p) (:domain d)\n"
               " (:init (h) (= (f) " + init + "))\n"
               " (:goal (and (g) (> (f) " + goal + "))))\n";
    };
    const std::pair<std::string, std::string> refused[] = {
        {text("1", "(/ 1 0)", "1", "0"),
         "ParserError: The statement [start] (f > (1.0 / 0.0)) of the action a divides by zero: (/ 1 0) at line 5"},
        {text("(/ 3 (- 2 2))", "0", "1", "0"),
         "ParserError: The statement (duration == (3.0 / (2.0 - 2.0))) of the action a divides by zero: "
         "(/ 3 (- 2 2)) at line 4"},
        {text("1", "0", "(/ 1 0)", "0"),
         "ParserError: The statement [start] (f := (1.0 / 0.0)) divides by zero: (/ 1 0) at line 8"},
        {text("1", "0", "1", "(/ (f) 0)"),
         "ParserError: The statement [end] (f > (f / 0.0)) divides by zero: (/ (f) 0) at line 9"},
    };
    for (const auto& [problem, error] : refused) {
        SCOPED_TRACE(problem);
        EXPECT_EQ(parse_error(problem), error);
    }
    EXPECT_FALSE(statements(text("1", "(/ 1 2)", "1", "(/ 1 (- 3 2))")).empty());
}

}  // namespace
}  // namespace ruvel
