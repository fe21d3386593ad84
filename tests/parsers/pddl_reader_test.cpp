// The PDDL reader: resolved problems with a closed initial state, and the
// domains and problems of real competitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "competition_problems.h"
#include "parsers/concat_if_stream.h"
#include "parsers/name_resolver.h"
#include "parsers/pddl_test_support.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;
using testing::error_text;
using testing::printed_statements;

class PddlReaderTest : public ::testing::Test {
protected:
    std::shared_ptr<model::ProblemInstanceImpl> parse(const std::string& text) {
        return testing::parse_pddl(env, text);
    }
    std::set<std::string> statements(const std::string& text) {
        auto p = parse(text);
        auto printed = printed_statements(*p);
        return std::set<std::string>(printed.begin(), printed.end());
    }

    Environment env;
};

// The ANML text of a problem.
std::string printed(const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    std::ostringstream out;
    out << problem;
    return out.str();
}

const std::string kLogisticsDomain =
    "(define (domain logistics)\n"
    " (:requirements :typing :durative-actions :fluents)\n"
    " (:types truck - vehicle vehicle place - object)\n"
    " (:predicates (at-place ?v - truck ?p - place) (road ?from ?to - place))\n"
    " (:functions (fuel ?v - truck) (distance ?from ?to - place))\n"
    " (:durative-action drive\n"
    "  :parameters (?v - truck ?from ?to - place)\n"
    "  :duration (= ?duration (distance ?from ?to))\n"
    "  :condition (and (at start (at-place ?v ?from)) (over all (road ?from ?to))\n"
    "                  (at start (>= (fuel ?v) (distance ?from ?to))))\n"
    "  :effect (and (at start (not (at-place ?v ?from))) (at end (at-place ?v ?to))\n"
    "               (at end (= (fuel ?v) (- (fuel ?v) (distance ?from ?to)))))))\n";

const std::string kLogisticsProblem =
    "(define (problem deliver) (:domain logistics)\n"
    " (:objects t1 - truck a b - place)\n"
    " (:init (at-place t1 a) (road a b) (not (road b a)) (at 10 (road b a))\n"
    "        (= (fuel t1) 100) (= (distance a b) 7.5))\n"
    " (:goal (and (at-place t1 b)))\n"
    " (:metric minimize (total-time)))\n";

TEST_F(PddlReaderTest, ReadsATemporalDomainWithNumericFluentsAndTimedValues) {
    auto p = parse(kLogisticsDomain + kLogisticsProblem);
    ASSERT_EQ(p->actions.count("action_drive"), 1u);
    auto drive = p->actions.at("action_drive");
    std::vector<std::string> params;
    for (const auto& q : drive->parameters()) params.push_back(q->name() + ":" + q->type()->reference_name());
    EXPECT_EQ(params, (std::vector<std::string>{"_param_v:truck", "_param_from:place", "_param_to:place"}));
    auto drive_statements = printed_statements(*drive);
    std::set<std::string> body(drive_statements.begin(), drive_statements.end());
    EXPECT_EQ(body, (std::set<std::string>{
                        "(duration == distance(_param_from, _param_to))",
                        "[start] at_place(_param_v, _param_from)",
                        "(all) road(_param_from, _param_to)",
                        "[start] (fuel(_param_v) >= distance(_param_from, _param_to))",
                        "[start] (at_place(_param_v, _param_from) := false)",
                        "[end] (at_place(_param_v, _param_to) := true)",
                        "[end] (fuel(_param_v) := (fuel(_param_v) - distance(_param_from, _param_to)))",
                    }));
    EXPECT_EQ(p->user_types.at("truck")->base_types().count(p->user_types.at("vehicle")), 1u);

    auto printed = printed_statements(*p);
    std::set<std::string> problem_statements(printed.begin(), printed.end());
    EXPECT_EQ(printed.size(), problem_statements.size());
    EXPECT_EQ(problem_statements, (std::set<std::string>{
                                      "[start] (at_place(t1, a) := true)",
                                      "[start] (at_place(t1, b) := false)",
                                      "[start] (road(a, b) := true)",
                                      "[start] (road(b, a) := false)",
                                      "[start] (road(a, a) := false)",
                                      "[start] (road(b, b) := false)",
                                      "[10.0] (road(b, a) := true)",
                                      "[start] (fuel(t1) := 100.0)",
                                      "[start] (distance(a, b) := 15/2)",
                                      "[end] at_place(t1, b)",
                                  }));
    EXPECT_TRUE(p->metrics.empty());
}

TEST_F(PddlReaderTest, ClosesTheWorldOfBooleanFactsOnly) {
    const std::string domain =
        "(define (domain d) (:types t)\n"
        " (:predicates (p ?x - t) (q))\n"
        " (:functions (level ?x - t)))\n";
    EXPECT_EQ(statements(domain + "(define (problem x) (:objects a b - t) (:init (p a)))"),
              (std::set<std::string>{"[start] (p(a) := true)", "[start] (p(b) := false)", "[start] (q := false)"}));
    EXPECT_EQ(statements(domain + "(define (problem x) (:objects a - t) (:init (not (p a)) (q)))"),
              (std::set<std::string>{"[start] (p(a) := false)", "[start] (q := true)"}));
    EXPECT_EQ(statements(domain + "(define (problem x) (:objects a - t) (:init (at 10 (p a)) (q)))"),
              (std::set<std::string>{"[10.0] (p(a) := true)", "[start] (p(a) := false)", "[start] (q := true)"}));
    // A fact given twice and a numeric value of the same object.
    EXPECT_EQ(statements(domain + "(define (problem x) (:objects a b - t) (:init (p a) (p a) (= (level a) 1)))"),
              (std::set<std::string>{"[start] (p(a) := true)", "[start] (p(b) := false)", "[start] (q := false)",
                                     "[start] (level(a) := 1.0)"}));
}

// A reading leaves one problem registered with the model factory: the
// resolved problem with its closed world, not the steps towards it.
TEST_F(PddlReaderTest, OneProblemIsMadePerReading) {
    const std::size_t before = env.model_factory->registered_problems();
    auto problem = parse(kLogisticsDomain + kLogisticsProblem);
    EXPECT_TRUE(problem->registered);
    EXPECT_EQ(env.model_factory->registered_problems(), before + 1);
    // The closed world's false facts are listed, not held.
    EXPECT_LT(problem->expressions.size(), printed_statements(*problem).size());
}

// Closing the world of a problem read from ANML: facts over user types are
// numbered, facts over a number range are asked one by one; either way the
// unset facts come in the order of the ground facts (first argument
// fastest), after the problem's own statements.
TEST_F(PddlReaderTest, ClosingTheWorldOfAnyProblem) {
    const std::string declarations =
        "type T; instance T a, b, c; fluent boolean p(T x, T y); fluent boolean on;"
        "[start] p(b, a) := true; [start] p(a, b) := true; [end] p(c, c) := true; [start] on := true;";
    auto numbered = close_world(env, testing::parse_anml(env, declarations));
    EXPECT_EQ(printed_statements(*numbered),
              (std::vector<std::string>{"[start] (p(b, a) := true)", "[start] (p(a, b) := true)",
                                        "[end] (p(c, c) := true)", "[start] (on := true)",
                                        "[start] (p(a, a) := false)", "[start] (p(c, a) := false)",
                                        "[start] (p(b, b) := false)", "[start] (p(c, b) := false)",
                                        "[start] (p(a, c) := false)", "[start] (p(b, c) := false)",
                                        "[start] (p(c, c) := false)"}));

    Environment other;
    auto ranged = close_world(other, testing::parse_anml(other, declarations +
                                                                     "fluent boolean q(integer[0, 1] i, T x);"
                                                                     "[start] q(1, a) := true; [start] on := true;"));
    const auto printed = printed_statements(*ranged);
    const std::vector<std::string> tail(printed.end() - 6, printed.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"[start] (p(c, c) := false)", "[start] (q(0, a) := false)",
                                               "[start] (q(0, b) := false)", "[start] (q(1, b) := false)",
                                               "[start] (q(0, c) := false)", "[start] (q(1, c) := false)"}));
    // Six statements of its own (`on` is given twice, which ANML keeps as two
    // statements), seven unset p facts and five unset q facts.
    EXPECT_EQ(printed.size(), 6u + 7u + 5u);
}

TEST_F(PddlReaderTest, TypesDeclaredAgainWithAParentKeepEveryParent) {
    auto p = parse("(define (domain d) (:types vehicle - thing car - vehicle thing - object))\n"
                   "(define (problem x) (:objects c - car))");
    auto car = p->user_types.at("car");
    EXPECT_EQ(car->base_types().count(p->user_types.at("vehicle")), 1u);
    EXPECT_EQ(p->user_types.at("vehicle")->base_types().count(p->user_types.at("thing")), 1u);
    EXPECT_TRUE(car->is_derived_from(p->user_types.at("thing"), true));
}

TEST_F(PddlReaderTest, AnEitherGroupWrittenTwiceNamesOneType) {
    auto p = parse("(define (domain d) (:types a b c)\n"
                   " (:predicates (p ?x - (either a b)) (q ?y - (either a b))))\n"
                   "(define (problem x) (:objects i - a j - b k - c))");
    auto either = p->user_types.at("either_a_b");
    EXPECT_EQ(p->fluents.at("p")->parameters().at(0)->type(), either);
    EXPECT_EQ(p->fluents.at("q")->parameters().at(0)->type(), either);
}

// A type hierarchy: values of derived types stand where a base type is
// expected, the initial state of a base-typed predicate is closed over the
// derived instances too, and "- object" names the one object type.
TEST_F(PddlReaderTest, DerivedTypesStandForTheirBaseTypes) {
    auto p = parse("(define (domain d) (:types truck - locatable locatable location - object)\n"
                   " (:predicates (at_ ?o - locatable ?l - location) (seen ?o - object))\n"
                   " (:durative-action drive :parameters (?t - truck ?from ?to - location)\n"
                   "  :duration (= ?duration 1)\n"
                   "  :condition (at start (at_ ?t ?from))\n"
                   "  :effect (and (at start (not (at_ ?t ?from))) (at end (at_ ?t ?to)) (at end (seen ?t)))))\n"
                   "(define (problem x) (:objects t1 - truck box - locatable a - location plain)\n"
                   " (:init (at_ t1 a) (seen box)) (:goal (at_ box a)))");
    EXPECT_FALSE(p->has_user_type("object"));
    auto object = env.model_factory->make_object_type();
    EXPECT_EQ(p->user_types.at("locatable")->base_types().count(object), 1u);
    EXPECT_EQ(p->user_types.at("location")->base_types().count(object), 1u);
    EXPECT_EQ(p->instance_map.at("plain")->type(), object);
    EXPECT_TRUE(p->user_types.at("truck")->is_derived_from(object, true));
    auto printed = printed_statements(*p);
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()),
              (std::set<std::string>{"[start] (at_(t1, a) := true)", "[start] (at_(box, a) := false)",
                                     "[start] (seen(box) := true)", "[start] (seen(a) := false)",
                                     "[start] (seen(plain) := false)", "[start] (seen(t1) := false)",
                                     "[end] at_(box, a)"}));
}

// An (either ...) group is a type that every member derives from, and that
// derives from the types all members share.
TEST_F(PddlReaderTest, EitherGroupsCoverTheirMembers) {
    auto p = parse("(define (domain d) (:types person aircraft - movable city movable - object)\n"
                   " (:predicates (at_ ?x - (either person aircraft) ?c - city) (moved ?m - movable))\n"
                   " (:durative-action wait :parameters (?x - (either person aircraft) ?c - city)\n"
                   "  :duration (= ?duration 1) :condition (at start (at_ ?x ?c)) :effect (at end (moved ?x))))\n"
                   "(define (problem x) (:objects ann - person plane - aircraft rome - city)\n"
                   " (:init (at_ ann rome)) (:goal (at_ plane rome)))");
    auto either = p->user_types.at("either_aircraft_person");
    EXPECT_TRUE(p->user_types.at("person")->is_derived_from(either, false));
    EXPECT_TRUE(p->user_types.at("aircraft")->is_derived_from(either, false));
    EXPECT_EQ(either->base_types().size(), 1u);
    EXPECT_TRUE(either->is_derived_from(p->user_types.at("movable"), false));
    auto printed = printed_statements(*p);
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()),
              (std::set<std::string>{"[start] (at_(ann, rome) := true)", "[start] (at_(plane, rome) := false)",
                                     "[start] (moved(ann) := false)", "[start] (moved(plane) := false)",
                                     "[end] at_(plane, rome)"}));
    EXPECT_EQ(error_text([&] { parse("(define (domain d) (:predicates (p ?x - (either a b))))(define (problem q))"); }),
              "UnresolvedSymbolError: a: type unknown, for the group (either a b) at line 1");
}

// Every PDDL type is an object: a type without a parent, a type only named
// as a parent and an (either ...) group whose members share no parent derive
// from the object type, as "- object" makes them; a type with a parent is an
// object through it only.
TEST_F(PddlReaderTest, EveryTypeIsAnObject) {
    using Bases = std::map<std::string, std::set<std::string>>;
    struct Case {
        std::string label;
        std::string domain;
        Bases bases;  // of every type of the problem, by name
    };
    const std::vector<Case> cases = {
        {"without a parent", "(:types truck loc)", {{"truck", {"object"}}, {"loc", {"object"}}}},
        {"object as the parent", "(:types truck loc - object)", {{"truck", {"object"}}, {"loc", {"object"}}}},
        {"only named as a parent", "(:types truck - vehicle)", {{"truck", {"vehicle"}}, {"vehicle", {"object"}}}},
        {"declared after its children", "(:types truck - vehicle vehicle)",
         {{"truck", {"vehicle"}}, {"vehicle", {"object"}}}},
        {"members of a group without a shared parent",
         "(:types truck loc) (:predicates (p ?x - (either truck loc)))",
         {{"truck", {"either_loc_truck"}}, {"loc", {"either_loc_truck"}}, {"either_loc_truck", {"object"}}}},
        {"members of a group with a shared parent",
         "(:types truck loc - place) (:predicates (p ?x - (either truck loc)))",
         {{"truck", {"place", "either_loc_truck"}},
          {"loc", {"place", "either_loc_truck"}},
          {"either_loc_truck", {"place"}},
          {"place", {"object"}}}},
        // The union with the object type is the object type.
        {"a group with the object type", "(:types truck) (:predicates (p ?x - (either truck object)))",
         {{"truck", {"object"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Environment fresh;
        auto p = testing::parse_pddl(fresh, "(define (domain d) " + c.domain + ")(define (problem x) (:domain d))");
        Bases bases;
        for (const auto& [name, type] : p->user_types) {
            auto& names = bases[name];
            for (const auto& base : type->base_types()) names.insert(base->reference_name());
        }
        EXPECT_EQ(bases, c.bases);
        for (const auto& [name, type] : p->user_types)
            EXPECT_TRUE(type->is_derived_from(fresh.model_factory->make_object_type(), true)) << name;
    }
}

// A parameter, argument or constant of the object type takes the instances
// of every type, declared with a parent or not, and the initial state of an
// object-typed predicate is closed over all of them.
TEST_F(PddlReaderTest, ObjectTypedPlacesTakeInstancesOfEveryType) {
    auto p = parse("(define (domain d) (:types truck loc)\n"
                   " (:constants depot - loc)\n"
                   " (:predicates (at_ ?k - object ?l - loc) (done))\n"
                   " (:functions (load ?o - object))\n"
                   " (:durative-action go :parameters (?t - truck ?l - loc)\n"
                   "  :duration (= ?duration (load ?t))\n"
                   "  :condition (and (at start (at_ ?t ?l)) (at start (at_ depot ?l)))\n"
                   "  :effect (and (at end (done)) (at end (= (load ?l) (load ?t))))))\n"
                   "(define (problem x) (:domain d) (:objects t1 - truck l1 - loc plain)\n"
                   " (:init (at_ t1 l1) (at_ plain depot) (= (load t1) 2) (= (load depot) 1)) (:goal (done)))");
    ASSERT_EQ(p->actions.size(), 1u);
    auto printed = printed_statements(*p);
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()),
              (std::set<std::string>{
                  "[start] (at_(t1, l1) := true)", "[start] (at_(plain, depot) := true)",
                  "[start] (load(t1) := 2.0)", "[start] (load(depot) := 1.0)", "[start] (done := false)", "[end] done",
                  "[start] (at_(t1, depot) := false)", "[start] (at_(l1, l1) := false)",
                  "[start] (at_(l1, depot) := false)", "[start] (at_(depot, l1) := false)",
                  "[start] (at_(depot, depot) := false)", "[start] (at_(plain, l1) := false)"}));
}

// The ANML text of a PDDL problem names the object type as the parent of
// its types, and reads back into a problem of the same text.
TEST_F(PddlReaderTest, TheAnmlTextOfAPddlProblemReadsBack) {
    auto p = parse("(define (domain d) (:types truck - vehicle loc)\n"
                   " (:predicates (at_ ?k - object ?l - loc) (p ?x - (either truck loc))))\n"
                   "(define (problem x) (:domain d) (:objects t1 - truck l1 - loc) (:init (at_ t1 l1))\n"
                   " (:goal (at_ l1 l1)))");
    const std::string text = printed(p);
    for (const char* declaration :
         {"type vehicle < object;", "type either_loc_truck < object;", "type loc < either_loc_truck;"})
        EXPECT_NE(text.find(declaration), std::string::npos) << declaration << " in\n" << text;
    Environment other;
    std::shared_ptr<model::ProblemInstanceImpl> back;
    EXPECT_EQ(error_text([&] { back = testing::parse_anml(other, text); }), "no error");
    if (back) {
        EXPECT_EQ(printed(back), text);
    }
}

// A cycle of parents is refused with the type's name; nothing stays alive.
TEST_F(PddlReaderTest, CyclicTypesAreRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(:types a - a)", "InvalidParameterError: Cyclic inheritance: type 'a' cannot derive from itself"},
        {"(:types a - b b - a)",
         "InvalidParameterError: Cyclic inheritance: type 'b' cannot derive from 'a', which derives from 'b'"},
        {"(:types a - b b - c c - a)",
         "InvalidParameterError: Cyclic inheritance: type 'c' cannot derive from 'a', which derives from 'c'"},
    };
    for (const auto& [types, message] : cases) {
        EXPECT_EQ(error_text([&, &types = types] { parse("(define (domain d) " + types + ")(define (problem q))"); }),
                  message)
            << types;
        EXPECT_EQ(env.model_factory->registered_user_types(), 0u) << types;
    }
}

TEST_F(PddlReaderTest, NamesThatNameNothingFailInResolution) {
    const std::string domain = "(define (domain d) (:types t) (:predicates (p ?x - t)))\n";
    EXPECT_NE(error_text([&] { parse(domain + "(define (problem x) (:objects a - t) (:init (p z)))"); }),
              "no error");
    EXPECT_NE(error_text([&] { parse(domain + "(define (problem x) (:objects a - u))"); }), "no error");
}

// An assignment or equality that would give an object or a parameter a
// value, where PDDL reads an effect or an initial value, is refused with the
// statement it makes.
TEST_F(PddlReaderTest, AssignmentsToObjectsAreRefusedWithTheStatement) {
    auto domain = [](const std::string& effect) {
        return "(define (domain d) (:types truck loc) (:predicates (done))\n"
               " (:durative-action go :parameters (?t - truck ?l - loc) :duration (= ?duration 1)\n"
               "  :condition (at start (done)) :effect (and (at end (done)) " +
               effect + ")))\n";
    };
    auto problem = [](const std::string& init) {
        return "(define (problem x) (:domain d) (:objects t1 - truck l1 - loc) (:init " + init + ") (:goal (done)))";
    };
    const std::string only_fluent = "TypeCheckingError: Only a fluent can be assigned a value: ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {domain("") + problem("(assign t1 l1)"), only_fluent + "[start] (t1 := l1) at line 4"},
        {domain("") + problem("(= l1 l1)"), only_fluent + "[start] (l1 := l1) at line 4"},
        {domain("") + problem("(at 5 (assign t1 t1))"), only_fluent + "[5.0] (t1 := t1) at line 4"},
        {domain("(at end (= ?l ?l))") + problem(""), only_fluent + "[end] (?l := ?l) of the action go at line 3"},
        {domain("(at end (assign ?t ?l))") + problem(""), only_fluent + "[end] (?t := ?l) of the action go at line 3"},
    };
    for (const auto& [text, message] : cases) {
        Environment fresh;
        EXPECT_EQ(error_text([&, &text = text] { testing::parse_pddl(fresh, text); }), message) << text;
    }
}

TEST_F(PddlReaderTest, OneReaderServesSeveralParsesInTurn) {
    PddlParser parser(env);
    std::istringstream bad("(define (domain d) (:predicates (p ?x -)))");
    EXPECT_EQ(error_text([&] { parser.parse(bad); }), "ParserError: syntax error at line 1");
    std::istringstream good(kLogisticsDomain + kLogisticsProblem);
    auto first = parser.parse(good);
    EXPECT_EQ(first->actions.size(), 1u);
    EXPECT_EQ(parser.result(), nullptr);
    std::istringstream again("(define (domain d) (:predicates (q))) (define (problem x))");
    auto second = parser.parse(again);
    EXPECT_EQ(second->fluents.size(), 1u);
    EXPECT_EQ(printed_statements(*second), std::vector<std::string>{"[start] (q := false)"});
}

// A problem is read with the domain it names, the names compared without
// case as PDDL compares them; one that names another domain is refused,
// naming both. A problem without (:domain ...) names none.
TEST_F(PddlReaderTest, AProblemOfAnotherDomainIsRefused) {
    const std::string domain = "(define (domain rtam) (:predicates (p)))\n";
    auto problem = [](const std::string& reference) {
        return "(define (problem x) " + reference + " (:init) (:goal (p)))\n";
    };
    for (const std::string reference : {"(:domain rtam)", "(:domain RTAM)", "(:domain rTaM)", ""}) {
        EXPECT_NO_THROW(parse(domain + problem(reference))) << reference;
        EXPECT_NO_THROW(parse(problem(reference) + domain)) << reference;
    }
    EXPECT_EQ(error_text([&] { parse(domain + problem("(:domain rtam-2)")); }),
              "ParserError: The problem names the domain 'rtam-2', but the domain read is 'rtam'");
    EXPECT_EQ(error_text([&] { parse(problem("(:domain logistics)") + domain); }),
              "ParserError: The problem names the domain 'logistics', but the domain read is 'rtam'");
    // A second reading starts afresh.
    EXPECT_NO_THROW(parse(kLogisticsDomain + kLogisticsProblem));
}

// The initial facts come out in the order of the statements a staged
// reading makes (read, resolve, close the world), whichever way each fact is
// written: among timed and numeric values, twice, inside a conjunction, as
// an equality, over several initial sections, or already written by an
// action of the domain, whose statement then comes first.
// A start fact listed twice may be kept twice (equal initial values are one
// value): the order is that of each statement's first occurrence.
std::vector<std::string> first_occurrences(const std::vector<std::string>& statements) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const std::string& s : statements)
        if (seen.insert(s).second) result.push_back(s);
    return result;
}

TEST(PddlInitialFacts, KeepTheOrderOfTheStagedReading) {
    const std::string domain =
        "(define (domain d) (:requirements :typing :durative-actions :fluents) (:types loc)\n"
        " (:predicates (road ?a ?b - loc) (open))\n"
        " (:functions (cost ?a - loc))\n"
        " (:durative-action go :parameters (?a - loc) :duration (= ?duration 1)\n"
        "  :condition (at start (road ?a ?a)) :effect (and (at start (road l1 l2)) (at end (open)))))\n";
    const std::vector<std::string> sections = {
        "(:init (road l2 l3) (road l1 l2) (road l3 l1))",
        "(:init (= (cost l1) 4) (road l2 l3) (at 5 (road l3 l3)) (open) (= (cost l2) 1) (road l3 l2))",
        "(:init (road l2 l3) (road l3 l1) (road l2 l3) (road l3 l1))",
        "(:init (road l3 l2) (and (road l2 l2)) (road l2 l2) (= (road l1 l3) true) (road l1 l3))",
        "(:init (road l3 l2) (road l2 l2) (and (road l2 l2)) (road l2 l1) (= (road l2 l1) true))",
        "(:init (road l3 l2) (road l2 l1)) (:goal (road l3 l3)) (:init (road l2 l1) (road l1 l1))",
    };
    for (const std::string& init : sections) {
        const std::string text = domain + "(define (problem q) (:domain d) (:objects l1 l2 l3 - loc)\n" + init +
                                 " (:goal (open)))";
        Environment direct;
        const auto parsed = first_occurrences(printed_statements(*testing::parse_pddl(direct, text)));
        Environment staged;
        const auto read = NameResolver(staged)(testing::read_pddl(staged, text));
        EXPECT_EQ(parsed, first_occurrences(printed_statements(*close_world(staged, read)))) << init;
    }
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The problem text with every name from its initial values on written in
// upper case, the words of the language kept: uses of the names that the
// problem and its domain declare in their own case.
std::string names_in_upper_case(std::string text) {
    static const std::set<std::string> words{"and", "or",     "not",   "imply", "at",       "over",
                                             "all", "start",  "end",   "true",  "false",    "either",
                                             "define", "problem", "domain", "minimize", "total-time"};
    auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; };
    std::size_t i = text.find("(:init");
    while (i < text.size()) {
        const char c = text[i];
        if (c == ';') {
            i = text.find('\n', i);
            continue;
        }
        if (!name_char(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && name_char(text[end])) ++end;
        // Keywords start with a colon; numbers with a digit.
        const bool name = (i == 0 || text[i - 1] != ':') && !std::isdigit(static_cast<unsigned char>(c));
        if (name && words.count(text.substr(i, end - i)) == 0) {
            for (std::size_t k = i; k < end; ++k) text[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
        }
        i = end;
    }
    return text;
}

// Every competition problem, as published and as rewritten into the subset
// the reader takes, reads, resolves and type-checks; and reads into the same
// problem with its initial values and goals written in upper case, since
// PDDL names do not depend on case.
TEST(PddlBenchmarks, EveryProblemReads) {
    const fs::path root = testing::benchmarks_dir();
    if (root.empty()) GTEST_SKIP() << testing::no_benchmarks_reason();
    std::size_t read = 0;
    for (const char* set : {"pddl", "pddl-adapted"}) {
        if (!fs::is_directory(root / set)) continue;
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(root / set))
            if (entry.is_directory()) folders.push_back(entry.path());
        std::sort(folders.begin(), folders.end());
        for (const fs::path& folder : folders) {
            std::vector<fs::path> instances;
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("instance-", 0) == 0 && entry.path().extension() == ".pddl")
                    instances.push_back(entry.path());
            }
            std::sort(instances.begin(), instances.end());
            for (const fs::path& instance : instances) {
                SCOPED_TRACE(instance.string());
                Environment env;
                ConcatIfStream joined({(folder / "domain.pddl").string(), instance.string()});
                joined.stream().unsetf(std::ios::skipws);
                PddlParser parser(env);
                std::shared_ptr<model::ProblemInstanceImpl> problem;
                EXPECT_EQ(error_text([&] { problem = parser.parse(joined.stream()); }), "no error");
                if (!problem) continue;
                EXPECT_FALSE(problem->actions.empty());
                EXPECT_FALSE(problem->instance_map.empty());
                EXPECT_FALSE(problem->expressions.empty());
                Environment other;
                const std::string upper = names_in_upper_case(file_text(instance));
                std::shared_ptr<model::ProblemInstanceImpl> recased;
                EXPECT_EQ(error_text([&] {
                              recased = testing::parse_pddl(other, file_text(folder / "domain.pddl") + upper);
                          }),
                          "no error");
                if (recased) {
                    EXPECT_EQ(printed(recased), printed(problem));
                }
                ++read;
            }
        }
    }
    EXPECT_GE(read, 27u);
}

}  // namespace
}  // namespace ruvel
