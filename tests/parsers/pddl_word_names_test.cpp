// Words of PDDL where a PDDL text declares or uses a name: each is refused
// with a message that names the word, what it cannot name and its line, or,
// where it is no word, read as the name; never an internal error or a
// message about a statement the text does not hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/pddl_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;

// The words the scanner keeps, in some case; the first of a word of two.
const std::vector<std::string> kScannedWords = {"define", "domain", "problem", "either",     "and",  "or",
                                                "not",    "imply",  "when",    "at",         "true", "false",
                                                "minimize", "total-time", "AND", "Either", "When"};
// Names that PDDL applies as numeric effects.
const std::vector<std::string> kEffectWords = {"assign", "increase", "decrease", "scale-up", "scale-down", "Assign"};
// Words of PDDL that the reader reads as names (forall and exists only
// applied to a variable list, which it does not read).
const std::vector<std::string> kNameWords = {"forall", "exists", "over",     "all",  "start",
                                             "end",    "object", "number",   "maximize", "whenever"};

// A domain and a problem with one name of the kind given written as `name`:
// the type declared on line 3, the predicate on line 4, the function on line
// 5, the action on line 6 and the object on line 12 (line 2 of the
// problem).
struct Texts {
    std::string domain;
    std::string problem;
};

Texts naming(const std::string& kind, const std::string& name) {
    const std::string type = kind == "type" ? name : "t";
    const std::string predicate = kind == "predicate" ? name : "p";
    const std::string function = kind == "function" ? name : "f";
    const std::string action = kind == "action" ? name : "go";
    const std::string object = kind == "object" ? name : "o";
    return {"(define (domain d) (:requirements :strips :typing :durative-actions :fluents)\n"
            " (:types u - object\n " + type + " - u)\n"
            " (:predicates (" + predicate + " ?x - " + type + ") (done))\n"
            " (:functions (" + function + " ?x - " + type + "))\n"
            " (:durative-action " + action + "\n"
            "  :parameters (?x - " + type + ")\n"
            "  :duration (= ?duration 1)\n"
            "  :condition (and (at start (" + predicate + " ?x)) (at start (> (" + function + " ?x) 0)))\n"
            "  :effect (and (at end (not (" + predicate + " ?x))) (at end (done)))))\n",
            "(define (problem q) (:domain d)\n"
            " (:objects " + object + " - " + type + ")\n"
            " (:init (" + predicate + " " + object + ") (= (" + function + " " + object + ") 1))\n"
            " (:goal (and (done) (not (" + predicate + " " + object + ")))))\n"};
}

std::string kind_named(const std::string& kind) { return (kind == "action" || kind == "object" ? "an " : "a ") + kind; }

long line_of(const std::string& kind) {
    if (kind == "type") return 3;
    if (kind == "predicate") return 4;
    if (kind == "function") return 5;
    if (kind == "action") return 6;
    return 12;
}

// The line of the refused name with the problem's four lines first.
long problem_first_line(const std::string& kind) { return kind == "object" ? 2 : line_of(kind) + 4; }

std::string read_error(const std::string& text) {
    Environment env;
    return error_text([&] { testing::parse_pddl(env, text); });
}

std::string refusal(const std::string& word, const std::string& kind, long line) {
    return "ParserError: The name '" + word + "' is a word of PDDL and cannot name " + kind + " (rename it, e.g. to '" +
           word + "_') at line " + std::to_string(line);
}

const char* const kKinds[] = {"type", "predicate", "function", "action", "object"};

TEST(PddlWordNames, AWordTheScannerKeepsIsRefusedWhereverANameIsDeclared) {
    for (const std::string& word : kScannedWords) {
        for (const std::string kind : kKinds) {
            SCOPED_TRACE(kind + " " + word);
            const Texts texts = naming(kind, word);
            EXPECT_EQ(read_error(texts.domain + texts.problem), refusal(word, kind_named(kind), line_of(kind)));
            // With the problem first, whatever its use of the name makes of
            // it, the domain's refusal is what is reported.
            EXPECT_EQ(read_error(texts.problem + texts.domain),
                      refusal(word, kind_named(kind), problem_first_line(kind)));
        }
    }
}

TEST(PddlWordNames, TheWordsOfNumericEffectsCannotNameAPredicateOrFunction) {
    for (const std::string& word : kEffectWords) {
        for (const std::string kind : kKinds) {
            SCOPED_TRACE(kind + " " + word);
            const Texts texts = naming(kind, word);
            const bool applied = kind == "predicate" || kind == "function";
            EXPECT_EQ(read_error(texts.domain + texts.problem),
                      applied ? refusal(word, kind_named(kind), line_of(kind)) : "no error");
            EXPECT_EQ(read_error(texts.problem + texts.domain),
                      applied ? refusal(word, kind_named(kind), problem_first_line(kind)) : "no error");
        }
    }
}

TEST(PddlWordNames, WordsThatAreNamesToTheReaderAreRead) {
    for (const std::string& word : kNameWords) {
        for (const std::string kind : kKinds) {
            SCOPED_TRACE(kind + " " + word);
            const Texts texts = naming(kind, word);
            EXPECT_EQ(read_error(texts.domain + texts.problem), "no error");
            EXPECT_EQ(read_error(texts.problem + texts.domain), "no error");
        }
    }
}

// The other places of a name: a type of a parameter, of a function, of an
// (either ...) member or of an object; a parameter; an object where an
// expression uses it; a predicate applied. "define" and "at" after a
// parenthesis stay syntax errors (an unclosed definition, a timed literal).
TEST(PddlWordNames, EveryPlaceOfANameRefusesAWord) {
    auto domain = [](const std::string& body) { return "(define (domain d)\n" + body + ")\n"; };
    const std::string plain = domain("(:predicates (p ?x - object))");
    auto problem = [&](const std::string& body) { return plain + "(define (problem q) (:domain d)\n" + body + ")\n"; };
    const std::string action =
        "(:predicates (p ?x - object))\n(:durative-action a :parameters (?x - object) :duration (= ?duration 1)\n";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {domain("(:predicates (p ?x - \nEITHER))"), refusal("EITHER", "a type", 3)},
        {domain("(:predicates (p ?x - (either a\nnot)))"), refusal("not", "a type", 3)},
        {domain("(:functions (f) -\ntotal-time)"), refusal("total-time", "a type", 3)},
        {domain("(:predicates (p ?a\n?Duration - object))"), refusal("?Duration", "a parameter", 3)},
        {domain("(:constants a -\nwhen)"), refusal("when", "a type", 3)},
        {domain("(:constants a\nfalse)"), refusal("false", "an object", 3)},
        {domain("(:types a\nat start)"), refusal("at", "a type", 3)},
        {domain("(:uncontrollable-durative-action\nor"), refusal("or", "an action", 3)},
        {domain(action + ":condition (at start (p\nimply)) :effect (and))"), refusal("imply", "an object", 5)},
        {domain(action + ":condition (at start (\nproblem ?x)) :effect (and))"), refusal("problem", "a predicate", 5)},
        {problem("(:init (p o) (TRUE o))"), refusal("TRUE", "a predicate", 4)},
        {problem("(:goal (p minimize))"), refusal("minimize", "an object", 4)},
        {problem("(:init (p o) (define o))"), "ParserError: syntax error at line 4"},
        {domain(action + ":condition (at start (at ?x)) :effect (and))"), refusal("at", "a predicate", 4)},
        // Where the word is a word, it is read as one.
        {problem("(:init (or (p o)))"), "ParserError: Found a malformed effect at line 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_error(c.text), c.error);
    }
}

}  // namespace
}  // namespace ruvel
