// Objects of a type with several parents: the PDDL reader makes one for an
// object listed with several types, and an (either ...) group gives its
// members a second parent. The writer declares the types as the problem has
// them (each below the parents that no other of its parents reaches), a
// type whose only parent is the object type without one, and lists each
// object once under its own type, or, for the type the reader made for an
// object listed with several types, under each of those types that no
// other one reaches: some PDDL readers stop at an object listed under a
// type and a type above it, or listed twice under types it does not list. Every object is then of each of its types to a reader that
// follows every parent; the written problems read back with the same
// answers, and the plans found for them are plans of the input.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "export/pddl_writer_support.h"
#include "model/instance.h"
#include "model/user_type.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::PddlForm;

// The types the written texts declare, each with its parents, and the types
// each object (of the problem and of the domain's constants) is listed under.
struct TypesWritten {
    std::map<std::string, std::set<std::string>> parents;
    std::map<std::string, std::vector<std::string>> listed;

    // `type` and every type above it.
    std::set<std::string> reached(const std::string& type) const {
        std::set<std::string> found;
        std::vector<std::string> pending{type};
        while (!pending.empty()) {
            const std::string t = pending.back();
            pending.pop_back();
            if (!found.insert(t).second) continue;
            auto it = parents.find(t);
            if (it != parents.end()) pending.insert(pending.end(), it->second.begin(), it->second.end());
        }
        return found;
    }
};

TypesWritten written_types(const testing::PddlTexts& texts) {
    TypesWritten found;
    for (const std::string* text : {&texts.domain, &texts.problem}) {
        const auto forms = testing::read_pddl_forms(*text);
        if (forms.empty()) continue;
        for (const PddlForm& section : forms.front().items) {
            if (section.headed(":types")) {
                testing::for_each_typed_name(section, [&](const std::string& type, const std::string& base) {
                    found.parents[type].insert(base);
                });
            } else if (section.headed(":objects") || section.headed(":constants")) {
                testing::for_each_typed_name(section, [&](const std::string& object, const std::string& type) {
                    found.listed[object].push_back(type);
                });
            }
        }
    }
    return found;
}

// Every instance of `problem` is, to a reader that follows every parent, of
// its type's ancestors that `problem` declares (the type itself, when it is
// written); it is listed under no type twice and under no type that another
// type it is listed under reaches; and no type is declared "- object".
void expect_objects_keep_their_types(const model::ProblemInstanceImpl& problem, const testing::PddlTexts& texts) {
    const TypesWritten written = written_types(texts);
    for (const auto& [type, parents] : written.parents)
        EXPECT_EQ(parents.count("object"), 0u) << type << " in\n" << texts.domain;
    for (const auto& [name, instance] : problem.instance_map) {
        const auto& listed = written.listed.at(name);
        std::set<std::string> of;
        for (const std::string& type : listed) {
            for (const std::string& other : listed) {
                if (&other != &type) {
                    EXPECT_EQ(written.reached(other).count(type), 0u)
                        << name << " is listed under " << type << " and " << other << " in\n" << texts.problem;
                }
            }
            const auto reached = written.reached(type);
            of.insert(reached.begin(), reached.end());
        }
        const auto type = instance->type();
        for (const auto& [type_name, declared] : problem.user_types) {
            if (type_name == "object" || !type->is_derived_from(declared, true)) continue;
            EXPECT_EQ(of.count(type_name), 1u) << name << " is no " << type_name << " in\n"
                                               << texts.domain << texts.problem;
        }
        if (written.parents.count(type->name()) != 0) {
            EXPECT_EQ(of.count(type->name()), 1u) << name << " in\n" << texts.domain << texts.problem;
        }
    }
}

const char* const kTwoTypesDomain =
    "(define (domain d) (:requirements :typing :durative-actions)\n"
    " (:types t1 t2 - object)\n"
    " (:predicates (free ?x - object) (d1 ?x - t1) (d2 ?x - t2))\n"
    " (:durative-action g1 :parameters (?x - t1) :duration (= ?duration 1)\n"
    "  :condition (at start (free ?x)) :effect (at end (d1 ?x)))\n"
    " (:durative-action g2 :parameters (?x - t2) :duration (= ?duration 2)\n"
    "  :condition (at start (free ?x)) :effect (at end (d2 ?x))))\n";

TEST(PddlWriterObjectTypes, AnObjectOfSeveralTypesIsListedUnderEach) {
    struct Case {
        const char* name;
        std::string domain;
        std::string problem;
        std::vector<std::string> written;  // pieces of the domain and problem texts
        // Whether the problem read back is the problem written, types and
        // all (a type only objects had is made again under another name).
        bool same_types;
    };
    const Case cases[] = {
        {"an object listed with two types", kTwoTypesDomain,
         "(define (problem p) (:domain d) (:objects a - t1 a - t2) (:init (free a)) (:goal (and (d1 a) (d2 a))))\n",
         {"(:types t1 t2)", "        a - t1 a - t2)"}, true},
        {"beside objects of one type", kTwoTypesDomain,
         "(define (problem p) (:domain d) (:objects b - t1 a - t1 a - t2 c - t2)\n"
         " (:init (free a) (free b) (free c)) (:goal (and (d1 a) (d2 a) (d1 b) (d2 c))))\n",
         {"        a - t1 a - t2\n        b - t1\n        c - t2)"}, true},
        {"three types",
         "(define (domain d) (:requirements :typing :durative-actions)\n"
         " (:types t1 t2 t3 - object)\n"
         " (:predicates (free ?x - object) (d1 ?x - t1) (d3 ?x - t3))\n"
         " (:durative-action g1 :parameters (?x - t1) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (d1 ?x)))\n"
         " (:durative-action g3 :parameters (?x - t3) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (d3 ?x))))\n",
         "(define (problem p) (:domain d) (:objects a - t1 a - t2 a - t3) (:init (free a))\n"
         " (:goal (and (d1 a) (d3 a))))\n",
         {"a - t1 a - t2 a - t3"}, true},
        {"types that share a parent",
         "(define (domain d) (:requirements :typing :durative-actions)\n"
         " (:types t1 t2 - base base - object)\n"
         " (:predicates (free ?x - base) (d1 ?x - t1) (d2 ?x - t2))\n"
         " (:durative-action g1 :parameters (?x - t1) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (d1 ?x)))\n"
         " (:durative-action g2 :parameters (?x - t2) :duration (= ?duration 2)\n"
         "  :condition (at start (free ?x)) :effect (at end (d2 ?x))))\n",
         "(define (problem p) (:domain d) (:objects a - t1 a - t2) (:init (free a)) (:goal (and (d1 a) (d2 a))))\n",
         {"        a - t1 a - t2)"}, true},
        {"an object the actions name, a constant of the domain",
         "(define (domain d) (:requirements :typing :durative-actions)\n"
         " (:types t1 t2 - object) (:constants a - t1 a - t2)\n"
         " (:predicates (free ?x - object) (d1 ?x - t1) (d2 ?x - t2))\n"
         " (:durative-action g1 :parameters () :duration (= ?duration 1)\n"
         "  :condition (at start (free a)) :effect (at end (d1 a)))\n"
         " (:durative-action g2 :parameters (?x - t2) :duration (= ?duration 2)\n"
         "  :condition (at start (free ?x)) :effect (at end (d2 ?x))))\n",
         "(define (problem p) (:domain d) (:init (free a)) (:goal (and (d1 a) (d2 a))))\n",
         {"    (:constants\n        a - t1 a - t2)"}, true},
        {"a type declared with two parents, under the object's types",
         "(define (domain d) (:requirements :typing :durative-actions)\n"
         " (:types t1 - p t1 - q t2 p q - object)\n"
         " (:predicates (free ?x - object) (dp ?x - p) (dq ?x - q) (d2 ?x - t2))\n"
         " (:durative-action gp :parameters (?x - p) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (dp ?x)))\n"
         " (:durative-action gq :parameters (?x - q) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (dq ?x)))\n"
         " (:durative-action g2 :parameters (?x - t2) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (d2 ?x))))\n",
         "(define (problem p) (:domain d) (:objects a - t1 a - t2) (:init (free a))\n"
         " (:goal (and (dp a) (dq a) (d2 a))))\n",
         {"        a - t1 a - t2)"}, true},
        {"a member of an (either ...) group",
         "(define (domain d) (:requirements :typing :durative-actions)\n"
         " (:types truck car - vehicle)\n"
         " (:predicates (free ?x - vehicle) (done ?x - (either truck car)))\n"
         " (:durative-action g :parameters (?x - (either truck car)) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (done ?x))))\n",
         "(define (problem p) (:domain d) (:objects a - truck b - car) (:init (free a) (free b))\n"
         " (:goal (and (done a) (done b))))\n",
         {"(:types car - either_car_truck car - vehicle either_car_truck - vehicle truck - either_car_truck truck - "
          "vehicle vehicle)",
          "        a - truck\n        b - car)"},
         true},
        // bike's parents are both groups, and one group lies below the
        // other.
        {"a member of two (either ...) groups, one below the other",
         "(define (domain d) (:requirements :typing :durative-actions)\n"
         " (:types truck - vehicle bike)\n"
         " (:predicates (free ?x - (either vehicle bike)) (done ?x - (either truck bike)))\n"
         " (:durative-action g :parameters (?x - (either truck bike)) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (done ?x))))\n",
         "(define (problem p) (:domain d) (:objects a - truck b - bike) (:init (free a) (free b))\n"
         " (:goal (and (done a) (done b))))\n",
         {"bike - either_bike_truck bike - either_bike_vehicle either_bike_truck - either_bike_vehicle",
          "truck - either_bike_truck truck - vehicle", "        a - truck\n        b - bike)"},
         true},
        // truck lies in two groups that neither holds the other: it is
        // declared below both, and t1 listed once, under truck.
        {"a member of two (either ...) groups side by side",
         "(define (domain two-groups) (:requirements :typing :durative-actions)\n"
         " (:types truck plane place)\n"
         " (:predicates (ready ?v - (either truck plane)) (moved ?v - (either truck plane))\n"
         "  (clear ?v - (either truck place)) (seen ?v - (either truck place)))\n"
         " (:durative-action go :parameters (?v - (either truck plane)) :duration (= ?duration 2)\n"
         "  :condition (at start (ready ?v)) :effect (at end (moved ?v)))\n"
         " (:durative-action look :parameters (?v - (either truck place)) :duration (= ?duration 1)\n"
         "  :condition (at start (clear ?v)) :effect (at end (seen ?v))))\n",
         "(define (problem two-groups-1) (:domain two-groups) (:objects t1 - truck a1 - plane)\n"
         " (:init (ready t1) (ready a1) (clear t1)) (:goal (and (seen t1) (moved t1) (moved a1))))\n",
         {"truck - either_place_truck truck - either_plane_truck", "        a1 - plane\n        t1 - truck)"},
         true},
        // A type declared "- object" and named in a group has the group as
        // its one parent.
        {"a type of the object type in an (either ...) group",
         "(define (domain d) (:requirements :typing :durative-actions)\n"
         " (:types aircraft person city - object)\n"
         " (:predicates (at_ ?x - (either person aircraft) ?c - city) (done ?p - person))\n"
         " (:durative-action g :parameters (?p - person ?c - city) :duration (= ?duration 1)\n"
         "  :condition (at start (at_ ?p ?c)) :effect (at end (done ?p))))\n",
         "(define (problem p) (:domain d) (:objects person1 - person plane1 - aircraft c1 - city)\n"
         " (:init (at_ person1 c1) (at_ plane1 c1)) (:goal (and (done person1))))\n",
         {"(:types aircraft - either_aircraft_person person - either_aircraft_person city either_aircraft_person)",
          "        person1 - person\n        plane1 - aircraft)"},
         true},
        // A group of a type and its subtype is the wider type: the object
        // is listed under its own type only, and the hierarchy is written
        // as the input declares it.
        {"a group of a type and its subtype",
         "(define (domain d) (:requirements :typing :durative-actions)\n"
         " (:types car - truck truck - vehicle vehicle - object)\n"
         " (:predicates (free ?x - (either vehicle truck)) (done ?x - (either vehicle truck)))\n"
         " (:durative-action g :parameters (?x - (either vehicle truck)) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (done ?x))))\n",
         "(define (problem p) (:domain d) (:objects a - truck) (:init (free a)) (:goal (done a)))\n",
         {"(:types car - truck truck - vehicle vehicle)", "(:objects\n        a - truck)"}, true},
        // kiln0 is a kiln8 and a kiln20, and kiln8 a member of a group: it
        // is listed under kiln8 and kiln20, not under the group above kiln8.
        {"an object of two types, one of them in a group",
         "(define (domain tl) (:requirements :typing :durative-actions)\n"
         " (:types kiln8 kiln20 - kiln kiln - object piece - object)\n"
         " (:predicates (free ?x - object) (d8 ?x - kiln8) (d20 ?x - kiln20) (dk ?x - kiln)\n"
         "  (dp ?x - (either kiln8 piece)))\n"
         " (:durative-action g8 :parameters (?x - kiln8) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (d8 ?x)))\n"
         " (:durative-action g20 :parameters (?x - kiln20) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (d20 ?x)))\n"
         " (:durative-action gk :parameters (?x - kiln) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (dk ?x)))\n"
         " (:durative-action gp :parameters (?x - (either kiln8 piece)) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (dp ?x))))\n",
         "(define (problem p) (:domain tl) (:objects kiln0 - kiln8 kiln0 - kiln20 p1 - piece)\n"
         " (:init (free kiln0) (free p1))\n (:goal (and (d8 kiln0) (d20 kiln0) (dk kiln0) (dp kiln0) (dp p1))))\n",
         {"        kiln0 - kiln20 kiln0 - kiln8\n        p1 - piece)"}, false},
        // A domain that declares object as a type: its types are written
        // without "- object", and its objects of the object type as such.
        {"object declared as a type",
         "(define (domain d) (:requirements :typing :durative-actions)\n"
         " (:types room robot object)\n"
         " (:predicates (at_ ?o - object ?x - room) (at-robby ?r - robot ?x - room))\n"
         " (:durative-action move :parameters (?r - robot ?x ?y - room) :duration (= ?duration 1)\n"
         "  :condition (and (at start (at-robby ?r ?x)))\n"
         "  :effect (and (at start (not (at-robby ?r ?x))) (at end (at-robby ?r ?y)))))\n",
         "(define (problem p) (:domain d) (:objects r1 r2 - room ball1 - object rob - robot)\n"
         " (:init (at_ ball1 r1) (at-robby rob r1))\n (:goal (at-robby rob r2)))\n",
         {"(:types robot room)", "        ball1 - object\n"}, true},
        // Untyped PDDL is of the object type, which a types section
        // declares to other readers.
        {"an untyped domain",
         "(define (domain d) (:requirements :durative-actions)\n"
         " (:predicates (free ?x) (done ?x))\n"
         " (:durative-action g :parameters (?x) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (done ?x))))\n",
         "(define (problem p) (:domain d) (:objects a b) (:init (free a)) (:goal (and (done a))))\n",
         {"    (:types)\n", "(done ?_param_x - object)", "        a - object\n        b - object)"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        auto problem = testing::read_pddl_texts(env, c.domain, c.problem);
        const testing::PddlTexts written = testing::written_pddl(problem);
        const std::string texts = written.domain + written.problem;
        for (const std::string& piece : c.written)
            EXPECT_NE(texts.find(piece), std::string::npos) << piece << " in\n" << texts;
        expect_objects_keep_their_types(*problem, written);
        if (c.same_types) testing::expect_writes_with_the_same_answer(problem, c.name);
        testing::expect_written_plan_valid_for_input(problem, c.name);
    }
}

// A type with several parents, declared so by the input, is declared once
// per parent, and its objects are listed under it alone, whether a
// parameter has it or only objects do.
TEST(PddlWriterObjectTypes, ATypeWithSeveralParentsDeclaredByTheInputIsDeclared) {
    const std::string types =
        "type A; type B; type C < A < B;\ninstance C c1;\n"
        "fluent boolean pa(A x) := false;\nfluent boolean pb(B x) := false;\n"
        "action ga(A x) { duration := 1; [end] pa(x) := true; };\n"
        "action gb(B x) { duration := 1; [end] pb(x) := true; };\n";
    struct Case {
        const char* name;
        std::string problem;
        const char* objects;
    };
    const Case cases[] = {
        {"a parameter has it",
         types + "instance A a1;\nfluent boolean pc(C x) := false;\n"
                 "action gc(C x) { duration := 1; [start] pa(x) and pb(x);\n  [end] pc(x) := true; };\n"
                 "goal [end] pc(c1) and pa(a1);\n",
         "        a1 - A\n        c1 - C)"},
        {"only objects have it", types + "goal [end] pa(c1) and pb(c1);\n", "(:objects\n        c1 - C)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        auto problem = testing::parse_anml(env, c.problem);
        const testing::PddlTexts written = testing::written_pddl(problem);
        EXPECT_NE(written.domain.find("(:types C - A C - B A B)"), std::string::npos) << written.domain;
        EXPECT_NE(written.problem.find(c.objects), std::string::npos) << written.problem;
        expect_objects_keep_their_types(*problem, written);
        testing::expect_writes_with_the_same_answer(problem, c.name);
        testing::expect_written_plan_valid_for_input(problem, c.name);
    }
}

}  // namespace
}  // namespace ruvel
