// PDDL names that the model would make one: names of different kinds
// spelled alike, and names that differ only in "-" and "_". Each declaration
// gets a model name of its own, whichever case it is written in and
// whichever file comes first, and the references reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "parsers/pddl_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::printed_statements;

// The names a problem ends up with, by kind. Predicates and functions share the fluents set.
// Braced values in the tests follow the member order: types, fluents, objects, actions. Being
// sets, they leave declaration order out of the comparison.
struct ModelNamesSeen {
    std::set<std::string> types, fluents, objects, actions;
    bool operator==(const ModelNamesSeen&) const = default;
};

// Lets GoogleTest print both sides of a failed comparison, with the names of a kind in sorted
// order.
std::ostream& operator<<(std::ostream& out, const ModelNamesSeen& names) {
    auto list = [&](const char* what, const std::set<std::string>& items) {
        out << what << ":";
        for (const auto& item : items) out << " " << item;
        out << "; ";
    };
    list("types", names.types);
    list("fluents", names.fluents);
    list("objects", names.objects);
    list("actions", names.actions);
    return out;
}

// Takes the keys of the problem's maps, that is, the names under which the model finds its
// entries. This is why the action go is expected as action_go.
ModelNamesSeen names_of(const model::ProblemInstanceImpl& p) {
    ModelNamesSeen seen;
    for (const auto& [name, type] : p.user_types) seen.types.insert(name);
    for (const auto& [name, fluent] : p.fluents) seen.fluents.insert(name);
    for (const auto& [name, instance] : p.instance_map) seen.objects.insert(name);
    for (const auto& [name, action] : p.actions) seen.actions.insert(name);
    return seen;
}

// A domain with the type place, the predicates (atx ?p - place) and
// `predicate`, and the action go that moves and makes `predicate` true.
std::string travel_domain(const std::string& types, const std::string& predicate, const std::string& more = "") {
    // `predicate` is pasted in twice, as a declaration and as an end effect, so it has to be a
    // bare name without parameters. `more` goes in as it is and brings its own parentheses, as in
    // " (shop_predicate)".
    return "(define (domain rtam) (:requirements :strips :typing :durative-actions)\n"
           " (:types " + types + ")\n"
           " (:predicates (atx ?p - place) (" + predicate + ")" + more + ")\n"
           " (:durative-action go :parameters (?from - place ?to - place)\n"
           "  :duration (= ?duration 2) :condition (at start (atx ?from))\n"
           "  :effect (and (at start (not (atx ?from))) (at end (atx ?to)) (at end (" + predicate + ")))))\n";
}

// The initial state and the goal use home and shop, so `objects` has to declare both, with type
// place.
std::string travel_problem(const std::string& objects) {
    return "(define (problem p1) (:domain rtam) (:objects " + objects + ")\n"
           " (:init (atx home)) (:goal (and (atx shop))))\n";
}

// Read in both file orders: the model names are the same.
ModelNamesSeen read_both_orders(const std::string& domain, const std::string& problem) {
    // Each order is read into an Environment of its own, so the second read does not start with
    // what the first one declared. The names from the domain-first read are returned, and the
    // caller compares them with the expected ones.
    Environment first;
    const ModelNamesSeen seen = names_of(*testing::parse_pddl(first, domain + problem));
    Environment second;
    EXPECT_EQ(names_of(*testing::parse_pddl(second, problem + domain)), seen) << "problem file first";
    return seen;
}

// The cases fix who keeps a contested name: an action's model name goes before an object, an
// object before a predicate, and a predicate before a type. The one that gives way takes its kind
// as a suffix, such as shop_predicate or place_type.
TEST(PddlSharedNames, NamesOfDifferentKindsGetNamesOfTheirOwn) {
    struct Case {
        const char* name;
        std::string domain;
        std::string problem;
        ModelNamesSeen expected;
    };
    const std::string objects = "home shop - place";
    // When the suffixed name is taken as well, a number follows. The predicate shop gives way to
    // the object shop, but shop_predicate is declared too, so the fluents are shop_predicate and
    // shop_predicate_2.
    const Case cases[] = {
        {"a predicate and an object", travel_domain("place", "shop"), travel_problem(objects),
         {{"place"}, {"atx", "shop_predicate"}, {"home", "shop"}, {"action_go"}}},
        // The model tells case apart: names of different kinds in different
        // cases stay.
        {"in another case", travel_domain("place", "SHOP"), travel_problem(objects),
         {{"place"}, {"atx", "SHOP"}, {"home", "shop"}, {"action_go"}}},
        {"a predicate and a type", travel_domain("place", "place"), travel_problem(objects),
         {{"place_type"}, {"atx", "place"}, {"home", "shop"}, {"action_go"}}},
        {"a predicate and a type in another case", travel_domain("place", "Place"), travel_problem(objects),
         {{"place"}, {"atx", "Place"}, {"home", "shop"}, {"action_go"}}},
        {"a type and an object", travel_domain("place", "visited"), travel_problem("home shop place - place"),
         {{"place_type"}, {"atx", "visited"}, {"home", "place", "shop"}, {"action_go"}}},
        {"a predicate and the name of an action", travel_domain("place", "action_go"), travel_problem(objects),
         {{"place"}, {"atx", "action_go_predicate"}, {"home", "shop"}, {"action_go"}}},
        {"an object and the name of an action", travel_domain("place", "visited"),
         travel_problem("home shop action_go - place"),
         {{"place"}, {"atx", "visited"}, {"action_go_object", "home", "shop"}, {"action_go"}}},
        {"a name that the renamed one would take", travel_domain("place", "shop", " (shop_predicate)"),
         travel_problem(objects),
         {{"place"}, {"atx", "shop_predicate", "shop_predicate_2"}, {"home", "shop"}, {"action_go"}}},
        {"a type, a predicate and an object of one name", travel_domain("place", "place"),
         travel_problem("home shop place - place"),
         {{"place_type"}, {"atx", "place_predicate"}, {"home", "place", "shop"}, {"action_go"}}},
    };
    for (const Case& c : cases) {
        // Puts the case's name into each failure message, including those raised inside
        // read_both_orders.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_both_orders(c.domain, c.problem), c.expected);
    }
}

// The references reach the declaration of their kind: (shop) the predicate,
// shop the object, a parameter's type the type.
TEST(PddlSharedNames, ReferencesReachTheirOwnKind) {
    // Position decides the kind: (Shop) and (shop) stand where a predicate is expected, SHOP
    // inside (atx SHOP) where an object is. The mixed case checks that the lookup ignores case
    // after the renaming too.
    Environment env;
    auto p = testing::parse_pddl(env, travel_domain("place", "shop") +
                                      "(define (problem p1) (:domain rtam) (:objects home shop - place)\n"
                                      " (:init (atx home) (Shop)) (:goal (and (atx SHOP) (not (shop)))))\n");
    // A set is enough to ask whether a statement is present; a count of 1 does not show that it
    // was printed once.
    std::set<std::string> statements;
    for (const auto& s : printed_statements(*p)) statements.insert(s);
    for (const char* expected : {"[start] (shop_predicate := true)", "[end] atx(shop)", "[end] (not shop_predicate)",
                                 "[start] (atx(home) := true)"})
        EXPECT_EQ(statements.count(expected), 1u) << expected;
    // The effect inside the action has to follow the renaming as well, not just the initial state
    // and the goal.
    const auto action = printed_statements(*p->actions.at("action_go"));
    EXPECT_NE(std::find(action.begin(), action.end(), "[end] (shop_predicate := true)"), action.end());
    EXPECT_EQ(p->instance_map.at("shop")->type()->reference_name(), "place");
}

// Among names of one kind, the spelling that already has underscores keeps its name and the dashed
// one gets a number, in whichever order they are declared. Reading "-" as "_" without this would
// merge two declarations into one.
TEST(PddlSharedNames, NamesThatDifferInDashAndUnderscoreAreKeptApart) {
    struct Case {
        const char* name;
        std::string domain;
        std::string problem;
        ModelNamesSeen expected;
        // A statement of the problem, resolved.
        std::string statement;
    };
    const std::string domain =
        "(define (domain d6) (:requirements :strips :typing :durative-actions) (:types place)\n"
        " (:predicates (loc ?x - place) (g ?x - place))\n"
        " (:durative-action go :parameters (?x - place) :duration (= ?duration 1)\n"
        "  :condition (at start (loc ?x)) :effect (at end (g ?x))))\n";
    // Adds the type itself, so callers pass bare object names. The initial state always uses
    // loc-1, so each list has to contain it.
    auto problem = [](const std::string& objects, const std::string& goal) {
        return "(define (problem p6) (:domain d6) (:objects " + objects + " - place)\n (:init (loc loc-1)) (:goal " +
               goal + "))\n";
    };
    // With loc-1 and loc_1 declared, loc_1 stays and loc-1 becomes loc_1_2. LOC_1 also forces
    // loc-1 to loc_1_2, so case does not make two names of one kind distinct here. If both are
    // dashed, the first declared gets the plain name: a-b_c becomes a_b_c and a_b-c becomes
    // a_b_c_2.
    const Case cases[] = {
        {"objects, the dashed one first", domain, problem("loc-1 loc_1", "(g loc_1)"),
         {{"place"}, {"g", "loc"}, {"loc_1", "loc_1_2"}, {"action_go"}}, "[end] g(loc_1)"},
        {"objects, the dashed one last", domain, problem("loc_1 loc-1", "(g LOC_1)"),
         {{"place"}, {"g", "loc"}, {"loc_1", "loc_1_2"}, {"action_go"}}, "[start] (loc(loc_1_2) := true)"},
        {"in another case", domain, problem("loc-1 LOC_1", "(g LOC_1)"),
         {{"place"}, {"g", "loc"}, {"LOC_1", "loc_1_2"}, {"action_go"}}, "[end] g(LOC_1)"},
        {"two dashed spellings", domain, problem("a-b_c a_b-c loc-1", "(g a_b-c)"),
         {{"place"}, {"g", "loc"}, {"a_b_c", "a_b_c_2", "loc_1"}, {"action_go"}}, "[end] g(a_b_c_2)"},
        {"predicates and actions",
         "(define (domain d7) (:requirements :strips :durative-actions)\n"
         " (:predicates (at-x) (at_x))\n"
         " (:durative-action go-to :parameters () :duration (= ?duration 1) :condition (and) :effect (at end "
         "(at-x)))\n"
         " (:durative-action go_to :parameters () :duration (= ?duration 1) :condition (and) :effect (at end "
         "(at_x))))\n",
         "(define (problem p7) (:domain d7) (:init) (:goal (and (at-x) (not (at_x)))))\n",
         {{}, {"at_x", "at_x_2"}, {}, {"action_go_to", "action_go_to_2"}}, "[end] at_x_2"},
        {"types",
         "(define (domain d8) (:requirements :strips :typing :durative-actions) (:types my-type my_type)\n"
         " (:predicates (p ?x - my-type) (q ?x - my_type)))\n",
         "(define (problem p8) (:domain d8) (:objects a - my-type b - my_type) (:init (p a) (q b)) (:goal (p a)))\n",
         {{"my_type", "my_type_2"}, {"p", "q"}, {"a", "b"}, {}}, "[start] (q(b) := true)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_both_orders(c.domain, c.problem), c.expected);
        // read_both_orders returns just names, so the text is parsed once more to look at a
        // resolved statement. That statement shows that a reference reached the right one of the
        // two declarations, which the names alone cannot show.
        Environment env;
        auto p = testing::parse_pddl(env, c.domain + c.problem);
        std::set<std::string> statements;
        for (const auto& s : printed_statements(*p)) statements.insert(s);
        EXPECT_EQ(statements.count(c.statement), 1u) << c.statement;
    }
    // Each object of a dashed type has that type, apart from the other's.
    Environment env;
    // Index 5 is the "types" case, so a case added or moved before it changes what is read here.
    auto p = testing::parse_pddl(env, cases[5].domain + cases[5].problem);
    // The object a was declared with my-type, the dashed spelling, so its type is the numbered
    // one.
    EXPECT_EQ(p->instance_map.at("a")->type()->reference_name(), "my_type_2");
    EXPECT_EQ(p->instance_map.at("b")->type()->reference_name(), "my_type");
}

// A spelling that nothing declares stands for the declaration of its kind
// that it reads as: "-" as "_", case aside; an object name may stand for a
// function without arguments, as PDDL writes one without parentheses.
TEST(PddlSharedNames, AnUndeclaredSpellingStandsForTheDeclaredOne) {
    // Each name is declared in one spelling and used in another: my-place as my_place and
    // MY-PLACE, at-x as at_x, fuel-level as fuel_level, loc-1 as LOC_1. In the condition,
    // fuel_level stands without parentheses and has to be read as the function.
    Environment env;
    auto p = testing::parse_pddl(
        env,
        "(define (domain d) (:requirements :typing :durative-actions :fluents) (:types my-place)\n"
        " (:predicates (at-x ?p - my_place)) (:functions (fuel-level))\n"
        " (:durative-action go :parameters (?p - MY-PLACE) :duration (= ?duration 1)\n"
        "  :condition (at start (> fuel_level 0)) :effect (at end (at_x ?p))))\n"
        "(define (problem p) (:domain d) (:objects loc-1 - my_place)\n"
        " (:init (= (fuel_level) 1)) (:goal (at-x LOC_1)))\n");
    // No name has a rival of its kind, so none gets a number, and the second spelling of a type
    // does not create a second type.
    EXPECT_EQ(names_of(*p), (ModelNamesSeen{{"my_place"}, {"at_x", "fuel_level"}, {"loc_1"}, {"action_go"}}));
    std::set<std::string> statements;
    for (const auto& s : printed_statements(*p)) statements.insert(s);
    EXPECT_EQ(statements.count("[end] at_x(loc_1)"), 1u);
    // The initial value is written 1 in the text and printed as 1.0.
    EXPECT_EQ(statements.count("[start] (fuel_level := 1.0)"), 1u);
}

TEST(PddlSharedNames, ANameDeclaredOnlyAsAnotherKindIsNoReference) {
    Environment env;
    // Here shop is declared as a predicate but not as an object, so (atx shop) has to be refused
    // instead of falling back to the predicate. The wording is left open, except that the message
    // may not contain "#".
    const std::string error = error_text([&] {
        testing::parse_pddl(env, travel_domain("place", "shop") +
                                 "(define (problem p1) (:domain rtam) (:objects home - place)\n"
                                 " (:init (atx home)) (:goal (atx shop)))\n");
    });
    EXPECT_NE(error, "no error");
    EXPECT_EQ(error.find('#'), std::string::npos) << error;
}

// Two declarations of one kind and spelling in different cases: the
// refusal names the later, then the earlier, as written. (An object listed
// again is the same object: see pddl_listed_objects_test.cpp.)
TEST(PddlSharedNames, ARedefinitionInAnotherCaseNamesTheLaterDeclarationFirst) {
    struct Case {
        std::string domain_body;
        std::string objects;
        const char* message;
    };
    const std::string action = " (:durative-action go :parameters () :duration (= ?duration 1) :condition (and) "
                               ":effect (at end (p)))\n";
    const Case cases[] = {
        {"(:predicates (p) (atx ?x - place) (ATX ?x - place))" + action, "",
         "RedefinitionError: Predicate or function 'ATX' already defined as 'atx' (PDDL names do not depend on case) "
         "at line 2"},
        {"(:predicates (p)) (:functions (fuel) (FUEL))" + action, "",
         "RedefinitionError: Predicate or function 'FUEL' already defined as 'fuel' (PDDL names do not depend on "
         "case) at line 2"},
        {"(:predicates (p))" + action +
             " (:durative-action GO :parameters () :duration (= ?duration 1) :condition (and) :effect (at end (p)))\n",
         "", "RedefinitionError: Action 'GO' already defined as 'go' (PDDL names do not depend on case) at line 3"},
    };
    for (const Case& c : cases) {
        // A new Environment for each case, so that a refused read leaves nothing behind for the
        // next one.
        Environment env;
        EXPECT_EQ(error_text([&] {
                      testing::parse_pddl(env,
                                          "(define (domain d) (:requirements :typing :durative-actions :fluents)"
                                          " (:types place)\n" +
                                              c.domain_body + ")\n(define (problem p) (:domain d) " + c.objects +
                                              " (:init) (:goal (p)))\n");
                  }),
                  c.message);
    }
}

}  // namespace
}  // namespace ruvel
