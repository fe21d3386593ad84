// Errors of name resolution and type checking give their message first, with
// names as the text writes them, then what they are about and where: the
// file and the line within it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "model/environment.h"
#include "parsers/anmlparser.h"
#include "parsers/pddl_test_support.h"
#include "parsers/pddlparser.h"

namespace ruvel {
namespace {

using testing::error_text;

// Feeds small faulty texts to the ANML and PDDL readers and compares the whole refusal: kind,
// message, subject, file and line. ANML cases are complete texts read under the name t.anml. PDDL
// cases start from one valid domain and problem, change one spot through a text replacement, and
// read the pair in both file orders. Each read has an environment of its own, so nothing declared
// by one case can hide or cause an error in another.
std::string anml_error(const std::string& text) {
    Environment env;
    AnmlParser parser(env);
    std::istringstream in(text);
    return error_text([&] { parser.parse(in, "t.anml"); });
}

// The refusal of the pair, the same in both file orders.
std::string pddl_error(const std::string& domain, const std::string& problem) {
    // The names travel with the texts, so a line can be counted within its own file. If lines were
    // counted over the joined input, an error in the second file would move when the order
    // changes, and the comparison below would fail.
    auto refusal = [](const std::vector<std::pair<std::string, std::string>>& files) {
        Environment env;
        testing::NamedTexts texts(files);
        PddlParser parser(env);
        return error_text([&] { parser.parse(texts.stream()); });
    };
    const std::string domain_first = refusal({{"domain.pddl", domain}, {"problem.pddl", problem}});
    EXPECT_EQ(refusal({{"problem.pddl", problem}, {"domain.pddl", domain}}), domain_first);
    return domain_first;
}

// Only the first occurrence is changed, so the pattern must be long enough to pick its place. A
// pattern that is not found fails the test and gives the text back unchanged, which keeps an edit
// of the base texts from silently turning a case into a valid input.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The parameters ?from-loc and ?from_loc differ only in "-" and "_". They would become one name if
// each "-" were simply turned into "_", so the domain checks that they stay apart and are reported
// as written. The line breaks matter: the expected line numbers count them.
const char* const kDomain =
    "(define (domain d)\n"
    " (:requirements :typing :durative-actions)\n"
    " (:types place thing)\n"
    " (:predicates (at-loc ?p - place) (done ?t - thing) (ready))\n"
    " (:durative-action go\n"
    "  :parameters (?from-loc ?from_loc - place ?t - thing)\n"
    "  :duration (= ?duration 1)\n"
    "  :condition (at start (at-loc ?from-loc))\n"
    "  :effect (at end (done ?t))))\n";

// The objects home and box have different types, which lets a case make a type error by swapping
// one for the other in the goal.
const char* const kProblem =
    "(define (problem p) (:domain d)\n"
    " (:objects home shop - place box - thing)\n"
    " (:init (at-loc home) (ready))\n"
    " (:goal (done box)))\n";

TEST(ReaderPlaces, PddlErrorsNameFileLineAndSubjectWithNamesAsWritten) {
    // The unchanged pair must read without error; otherwise the cases below could report a fault
    // of the base texts in place of their own.
    ASSERT_EQ(pddl_error(kDomain, kProblem), "no error");
    struct Case {
        const char* what;
        std::string domain;
        std::string problem;
        std::string error;
    };
    const std::string d = kDomain;
    const std::string p = kProblem;
    const Case cases[] = {
        {"an undeclared predicate in an effect", replaced(d, "(at end (done ?t))", "(at end (been-at ?t))"), p,
         "UnresolvedSymbolError: been-at: not declared in expression [end] (been-at(?t) := true) of the action go, in "
         "domain.pddl at line 9"},
        {"a wrong number of arguments, variables as written",
         replaced(d, "(at start (at-loc ?from-loc))", "(at start (at-loc ?from-loc ?from_loc))"), p,
         "TypeCheckingError: Found a fluent reference having wrong number of parameters: at-loc(?from-loc, ?from_loc) "
         "gives 2 where at-loc takes 1 of the action go, in domain.pddl at line 8"},
        {"an argument of another type", replaced(d, "(at end (done ?t))", "(at end (done ?from-loc))"), p,
         "TypeCheckingError: Found a fluent reference having non-compatible children: done(?from-loc) type of "
         "parameter 1 is place while it should be thing of the action go, in domain.pddl at line 9"},
        {"an unknown type of an action's variable", replaced(d, "?t - thing)\n", "?t - thnig)\n"), p,
         "UnresolvedSymbolError: thnig: type unknown, for the parameter ?t of the action go, in domain.pddl at line 6"},
        {"an unknown type of a predicate's variable", replaced(d, "(done ?t - thing)", "(done ?t - thnig)"), p,
         "UnresolvedSymbolError: thnig: type unknown, for the parameter ?t of the predicate done, in domain.pddl at "
         "line 4"},
        {"an unknown member of a group", replaced(d, "(done ?t - thing)", "(done ?t - (either thing thnig))"), p,
         "UnresolvedSymbolError: thnig: type unknown, for the group (either thing thnig), in domain.pddl at line 4"},
        {"an unknown type of an object", d, replaced(p, "box - thing", "box - thnig"),
         "UnresolvedSymbolError: thnig: type unknown, for the object box, in problem.pddl at line 2"},
        {"an unknown type of an object listed again", d, replaced(p, "box - thing)", "box - thing\n box - thnig)"),
         "UnresolvedSymbolError: thnig: type unknown, for the object box, in problem.pddl at line 3"},
        {"a wrong number of arguments in the initial values", d, replaced(p, "(ready))", "(ready)\n (done box box))"),
         "TypeCheckingError: Found a fluent reference having wrong number of parameters: done(box, box) gives 2 where "
         "done takes 1, in problem.pddl at line 4"},
        {"an undeclared object in the goal", d, replaced(p, "(done box)", "(done crate-1)"),
         "UnresolvedSymbolError: crate-1: not declared in expression [end] done(crate-1), in problem.pddl at line 4"},
        {"a goal on an object of another type", d, replaced(p, "(done box)", "(done home)"),
         "TypeCheckingError: Found a fluent reference having non-compatible children: done(home) type of parameter 1 "
         "is place while it should be thing, in problem.pddl at line 4"},
    };
    // The label tells which case failed, and a failure does not stop the remaining ones.
    for (const Case& c : cases) EXPECT_EQ(pddl_error(c.domain, c.problem), c.error) << c.what;
}

TEST(ReaderPlaces, AnmlErrorsNameFileLineAndSubject) {
    const std::pair<std::string, std::string> cases[] = {
        {"type T;\n\nfluent U f;\n", "UnresolvedSymbolError: U: type unknown, for the fluent f, in t.anml at line 3"},
        {"type T;\naction go(U u) {\n duration := 1;\n};\n",
         "UnresolvedSymbolError: U: type unknown, for the parameter u of the action go, in t.anml at line 2"},
        {"fluent integer p;\naction a() {\n duration := 1;\n [end] p := true;\n};\n",
         "TypeCheckingError: Found an assign having non-compatible operands: (p := true) of the action a, in t.anml at "
         "line 4"},
        // One statement written alike in two actions of one name: each is
        // named at its own line.
        {"type A with {\n fluent integer p;\n action go() { duration := 1; [end] p := 3; };\n};\n"
         "type B with {\n fluent boolean p;\n action go() { duration := 1; [end] p := 3; };\n};\n",
         "TypeCheckingError: Found an assign having non-compatible operands: (p := 3) of the action go of type B, in "
         "t.anml at line 7"},
        {"fluent integer x;\n::(\"metric\", \"minimize\", x + nothing);\n",
         "UnresolvedSymbolError: nothing: not declared in expression (x + nothing), for the metric, in t.anml at line 2"},
        {"action a() { duration := 1; };\n::(\"metric\", \"minimize-action-cost\", nothing);\n",
         "UnresolvedSymbolError: nothing: not declared in expression nothing, for the metric, in t.anml at line 2"},
        {"action a() { duration := 1; };\n::(\"metric\", \"minimize-action-cost\", 1);\n"
         "action b() ::(\"cost\", nothing) {\n duration := 1;\n};\n",
         "UnresolvedSymbolError: nothing: not declared in expression nothing, for the action b, in t.anml at line 3"},
        {"fluent boolean x;\n[all] contains l: x;\nstart(l) < start(nope);\n",
         "UnresolvedSymbolError: nope: label unknown in ordering (start(l) < start(nope)), in t.anml at line 3"},
        {"constant integer j;\nconstant integer k := j;\n",
         "InvalidParameterError: The value of (k := j) reads j, which is given no value, in t.anml at line 2"},
        {"constant integer c;\ntype R with {\n constant integer c;\n};\nc := 5;\n",
         "InternalError: Found an uninitialized constant: c, for the constant c, in t.anml at line 1"},
        {"type R with {\n constant integer s;\n};\n",
         "InternalError: Found an uninitialized constant: s, for the constant s of type R, in t.anml at line 2"},
        {"type T;\ninstance T a;\nconstant integer c(T x);\nc(a) := 1;\nc(a) := 2;\n",
         "InternalError: It is forbidden to assign a value to a constant more than one time, in t.anml at line 5"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(anml_error(text), error) << text;
}

}  // namespace
}  // namespace ruvel
