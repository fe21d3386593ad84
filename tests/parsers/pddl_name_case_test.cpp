// PDDL names do not depend on case: the PDDL reader and the plan reader, for
// a problem read from PDDL, find a name written in any case and name it as
// first declared; two declarations that differ in case only are one name
// declared twice. ANML names depend on case.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/expression_printer.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"
#include "parsers/pddl_test_support.h"
#include "parsers/ttp_parser.h"

namespace ruvel {
namespace {

using testing::error_text;

using Replacements = std::vector<std::pair<std::string, std::string>>;

// The text with each first member of `replacements` replaced, everywhere, by
// the second, in turn.
std::string replaced(std::string text, const Replacements& replacements) {
    for (const auto& [from, to] : replacements) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

// The problem the PDDL text reads into, printed, read in an environment of
// its own.
std::string printed_pddl(const std::string& text) {
    Environment env;
    std::ostringstream out;
    out << testing::parse_pddl(env, text);
    return out.str();
}

// Every kind of name, declared in mixed case: types, a domain constant,
// predicates, a function, an action and its variables, objects.
const std::string kDomain =
    "(define (domain Walk) (:requirements :typing :durative-actions :fluents)\n"
    " (:types Place - Spot Spot - object)\n"
    " (:constants Depot - Place)\n"
    " (:predicates (At_ ?p - Place) (Link ?a ?b - Place))\n"
    " (:functions (Dist ?a ?b - Place))\n"
    " (:durative-action Go :parameters (?From ?To - Place)\n"
    "  :duration (= ?duration (Dist ?From ?To))\n"
    "  :condition (and (at start (At_ ?From)) (over all (Link ?From ?To)))\n"
    "  :effect (and (at start (not (At_ ?From))) (at end (At_ ?To)))))\n";

const std::string kProblem =
    "(define (problem One) (:domain Walk) (:objects Home Shop - Place)\n"
    " (:init (At_ Home) (Link Home Shop) (Link Shop Depot) (= (Dist Home Shop) 2) (at 5 (Link Depot Home)))\n"
    " (:goal (and (At_ Depot) (Link Home Shop))))\n";

TEST(PddlNameCase, NamesWrittenInAnotherCaseStandForTheirDeclarations) {
    const std::string expected = printed_pddl(kDomain + kProblem);
    struct Case {
        const char* what;
        Replacements domain;
        Replacements problem;
    };
    const Case cases[] = {
        {"objects and constants",
         {},
         {{"(At_ Home)", "(At_ home)"}, {"Link Home Shop", "Link HOME shop"}, {"Shop Depot", "sHoP depot"},
          {"(At_ Depot)", "(At_ DEPOT)"}}},
        {"predicates and functions", {}, {{"At_", "at_"}, {"Link", "LINK"}, {"Dist", "dist"}}},
        {"predicates and functions in the actions",
         {{"(At_ ?From)", "(at_ ?From)"}, {"(Link ?From", "(link ?From"}, {"(Dist ?From", "(DIST ?From"}},
         {}},
        {"variables", {{"(At_ ?From)", "(At_ ?from)"}, {"?From ?To)", "?FROM ?to)"}, {"(At_ ?To)", "(At_ ?TO)"}}, {}},
        {"types of parameters, constants and objects",
         {{"?p - Place", "?p - place"}, {"?b - Place", "?b - PLACE"}, {"Depot - Place", "Depot - pLaCe"}},
         {{"Shop - Place", "Shop - place"}}},
        {"the object type", {{"Spot - object", "Spot - Object"}}, {}},
        {"the domain the problem names", {}, {{"(:domain Walk)", "(:domain WALK)"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printed_pddl(replaced(kDomain, c.domain) + replaced(kProblem, c.problem)), expected) << c.what;
    }
    // The names are printed as declared.
    EXPECT_NE(expected.find("[start] (At_(Home) := true);"), std::string::npos) << expected;
    EXPECT_NE(expected.find("action action_Go(Place _param_From, Place _param_To)"), std::string::npos) << expected;
}

// A type may be declared again, in any case: each declaration names the
// type first written, "object" in any case the object type, and an (either
// ...) group names the same type whatever the case of its members.
TEST(PddlNameCase, TypesDeclaredInSeveralCasesAreOneType) {
    Environment env;
    auto p = testing::parse_pddl(env,
                                 "(define (domain d) (:types Truck - vehicle Vehicle - OBJECT) (:types TRUCK car)\n"
                                 " (:predicates (p ?x - (either truck CAR)) (q ?x - (either Truck car))))\n"
                                 "(define (problem x) (:objects t - TRUCK c - Car) (:init (p t)) (:goal (q c)))");
    std::vector<std::string> types;
    for (const auto& [name, type] : p->user_types) types.push_back(name);
    EXPECT_EQ(types, (std::vector<std::string>{"Truck", "car", "either_car_Truck", "vehicle"}));
    auto object = env.model_factory->make_object_type();
    EXPECT_TRUE(p->user_types.at("Truck")->is_derived_from(p->user_types.at("vehicle"), true));
    EXPECT_EQ(p->user_types.at("vehicle")->base_types().count(object), 1u);
    EXPECT_EQ(p->instance_map.at("t")->type(), p->user_types.at("Truck"));
    EXPECT_EQ(p->fluents.at("p")->parameters().at(0)->type(), p->fluents.at("q")->parameters().at(0)->type());
}

TEST(PddlNameCase, DeclarationsThatDifferInCaseOnlyAreRefused) {
    const std::string types = "(define (domain d) (:types place)\n";
    const std::string no_problem = ")(define (problem x))";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        // Objects listed twice, in any case, are one object (see
        // pddl_listed_objects_test.cpp).
        {"a predicate and a function", types + "(:predicates (ready)) (:functions (Ready))" + no_problem,
         "RedefinitionError: Predicate or function 'Ready' already defined as 'ready' (PDDL names do not depend on "
         "case) at line 2"},
        {"two actions",
         types + "(:durative-action go :parameters () :duration (= ?duration 1) :condition (and) :effect (and))\n"
                 "(:durative-action GO :parameters () :duration (= ?duration 1) :condition (and) :effect (and))" +
             no_problem,
         "RedefinitionError: Action 'GO' already defined as 'go' (PDDL names do not depend on case) at line 3"},
        {"parameters of a predicate", types + "(:predicates (p ?a ?A - place))" + no_problem,
         "RedefinitionError: Parameter '?A' already defined for this predicate as '?a' (PDDL names do not depend on "
         "case) at line 2"},
        {"parameters of a function", types + "(:functions (f ?a - place ?A - place))" + no_problem,
         "RedefinitionError: Parameter '?A' already defined for this function as '?a' (PDDL names do not depend on "
         "case) at line 2"},
        {"parameters of an action",
         types + "(:durative-action go :parameters (?X - place ?x - (either place object)) :duration (= ?duration 1)"
                 " :condition (and) :effect (and))" +
             no_problem,
         "RedefinitionError: Parameter '?x' already defined for this action as '?X' (PDDL names do not depend on "
         "case) at line 2"},
        // Declared twice alike, as before: the model refuses.
        {"two parameters alike", types + "(:predicates (p ?a ?a - place))" + no_problem,
         "RedefinitionError: Parameter '?a' already defined for this fluent at line 2"},
    };
    for (const Case& c : cases) {
        Environment env;
        EXPECT_EQ(error_text([&] { testing::parse_pddl(env, c.text); }), c.error) << c.what;
    }
    // Names of different kinds are apart, as in PDDL: a type and an object
    // differing in case keep their names.
    Environment env;
    auto p = testing::parse_pddl(env, "(define (domain d) (:types Truck) (:predicates (p ?t - truck)))\n"
                                      "(define (problem x) (:objects truck - TRUCK) (:goal (P Truck)))");
    EXPECT_EQ(p->instance_map.at("truck")->type(), p->user_types.at("Truck"));
    EXPECT_EQ(testing::printed_statements(*p), (std::vector<std::string>{"[end] p(truck)", "[start] (p(truck) := false)"}));
}

// A name that no declaration has, in any case, is refused by name, with the
// statement it stands in; ANML names depend on case.
TEST(PddlNameCase, UndeclaredNamesAreRefusedByName) {
    const std::string domain =
        "(define (domain d) (:types place) (:predicates (at_ ?p - place))\n"
        " (:durative-action go :parameters (?a - place) :duration (= ?duration 1)\n"
        "  :condition (at start (at_ ?a)) :effect (at end (at_ ?B))))\n";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"a variable", domain + "(define (problem x) (:objects home - place))",
         "UnresolvedSymbolError: ?B: not declared in expression [end] (at_(?B) := true) of the action go at line 3"},
        {"an object", "(define (domain d) (:types place) (:predicates (at_ ?p - place)))\n"
                      "(define (problem x) (:objects home - place) (:init (at_ HOME) (at_ house)))",
         "UnresolvedSymbolError: house: not declared in expression [start] (at_(house) := true) at line 2"},
        {"a predicate", "(define (domain d) (:predicates (p)))(define (problem x) (:goal (and (P) (q))))",
         "UnresolvedSymbolError: q: not declared in expression [end] q at line 1"},
        {"a type", "(define (domain d) (:types place) (:predicates (p ?x - spot)))(define (problem x))",
         "UnresolvedSymbolError: spot: type unknown, for the parameter ?x of the predicate p at line 1"},
        {"an ANML name in another case",
         "type T; instance T Home; fluent boolean at_(T p); [start] at_(home) := true;",
         "UnresolvedSymbolError: home: not declared in expression [start] (at_(home) := true) at line 1"},
        {"an ANML type in another case", "type T; fluent boolean p(t x);", "UnresolvedSymbolError: t: type unknown, for the parameter x of the fluent p at line 1"},
    };
    for (const Case& c : cases) {
        Environment env;
        const bool anml = c.text.front() != '(';
        EXPECT_EQ(error_text([&] { anml ? testing::parse_anml(env, c.text) : testing::parse_pddl(env, c.text); }),
                  c.error)
            << c.what;
    }
}

// The problem of the plan reader tests below: a domain and problem whose
// names are written in mixed case.
std::shared_ptr<model::ProblemInstanceImpl> walk_problem(Environment& env) {
    return testing::parse_pddl(env, kDomain + kProblem);
}

std::vector<std::string> plan_steps(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                    const std::string& text) {
    TTPParser parser(env, problem);
    std::istringstream in(text);
    std::vector<std::string> steps;
    const auto plan = parser.parse(in);
    for (const auto& [start, list] : plan->steps()) {
        for (const auto& step : list) {
            std::ostringstream s;
            s << step->action()->name() << "(";
            for (std::size_t i = 0; i < step->parameters().size(); ++i)
                s << (i > 0 ? ", " : "") << print_expression(step->parameters()[i]);
            s << ")";
            steps.push_back(s.str());
        }
    }
    return steps;
}

// A plan of a PDDL problem may name its actions and objects in any case (as
// other planners print them); the steps name them as declared. A plan of an
// ANML problem names them as declared.
TEST(PddlNameCase, PlansNameActionsAndObjectsInAnyCase) {
    Environment env;
    auto problem = walk_problem(env);
    const std::vector<std::string> expected{"action_Go(Home, Shop)", "action_Go(Shop, Depot)"};
    for (const std::string text : {"0: action_Go(Home, Shop) [2]\n2.01: action_Go(Shop, Depot) [3]\n",
                                   "0: action_go(home, shop) [2]\n2.01: action_go(shop, depot) [3]\n",
                                   "0: ACTION_GO(HOME, SHOP) [2]\n2.01: Action_gO(sHOP, DePoT) [3]\n"}) {
        std::vector<std::string> steps;
        EXPECT_EQ(error_text([&] { steps = plan_steps(env, problem, text); }), "no error") << text;
        EXPECT_EQ(steps, expected) << text;
    }
    EXPECT_EQ(error_text([&] { plan_steps(env, problem, "0: action_go(home, park) [2]\n"); }),
              "ParserError: Parameter not correct: park at line 1");
    EXPECT_EQ(error_text([&] { plan_steps(env, problem, "0: action_run(home, shop) [2]\n"); }),
              "ParserError: Action not found: action_run at line 1");

    Environment anml_env;
    auto anml = testing::parse_anml(anml_env, "type Place; instance Place Home, Shop;"
                                              "action Go(Place a, Place b) { duration := 2; };");
    EXPECT_EQ(plan_steps(anml_env, anml, "0: Go(Home, Shop) [2]\n").size(), 1u);
    EXPECT_EQ(error_text([&] { plan_steps(anml_env, anml, "0: Go(home, Shop) [2]\n"); }),
              "ParserError: Parameter not correct: home at line 1");
    EXPECT_EQ(error_text([&] { plan_steps(anml_env, anml, "0: go(Home, Shop) [2]\n"); }),
              "ParserError: Action not found: go at line 1");
}

}  // namespace
}  // namespace ruvel
