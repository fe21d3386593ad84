// `ruvel` on PDDL whose types come as PDDL writes them: an (either ...) group
// is the union of its members' values (a member below another adds nothing,
// the object type among them makes the group the object type), for a
// parameter, an object and a constant alike; and a type whose name another
// kind keeps is the parent it is written as. Each domain is solved, its plan
// validated, and its written pair solved again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::run_ruvel;

class PddlEitherTypesTest : public FilesTest {
protected:
    // Solves the pair, validates the plan, writes the pair as PDDL and
    // solves the written pair; the printed problem names no type by a name
    // no text can write. The plan printed.
    std::string plans_validates_and_writes(const std::string& domain_text, const std::string& problem_text) {
        const std::string domain = file("domain.pddl", domain_text);
        const std::string problem = file("problem.pddl", problem_text);
        const auto solved = run_ruvel("solve -R --pddl " + domain + " " + problem);
        EXPECT_EQ(solved.status, 0) << solved.err;
        EXPECT_EQ(solved.err.find('#'), std::string::npos) << solved.err;
        const auto validated =
            run_ruvel("validate --plan " + file("plan", solved.out) + " --pddl " + domain + " " + problem);
        EXPECT_EQ(validated.status, 0) << solved.out << validated.out << validated.err;
        const auto printed = run_ruvel("transform --pddl " + domain + " " + problem);
        EXPECT_EQ(printed.status, 0) << printed.err;
        EXPECT_EQ(printed.out.find('#'), std::string::npos) << printed.out;
        const std::string written_domain = path("written-domain.pddl");
        const std::string written_problem = path("written-problem.pddl");
        const auto written = run_ruvel("convert-to --target pddl --output-domain " + written_domain +
                                       " --output-problem " + written_problem + " --pddl " + domain + " " + problem);
        EXPECT_EQ(written.status, 0) << written.err;
        const auto again = run_ruvel("solve -R --pddl " + written_domain + " " + written_problem);
        EXPECT_EQ(again.status, 0) << again.err;
        return solved.out;
    }
};

// A domain whose action g takes ?x of `group`, reads (free ?x) over `free`
// and makes (done ?x) over `group` true.
std::string either_domain(const std::string& types, const std::string& free, const std::string& group,
                          const std::string& constants = "") {
    return "(define (domain d) (:requirements :typing :durative-actions)\n (:types " + types + ")\n" +
           (constants.empty() ? "" : " (:constants " + constants + ")\n") + " (:predicates (free ?x - " + free +
           ") (done ?x - " + group + "))\n (:durative-action g :parameters (?x - " + group +
           ") :duration (= ?duration 1)\n  :condition (at start (free ?x)) :effect (at end (done ?x))))\n";
}

std::string goal_problem(const std::string& objects, const std::vector<std::string>& names) {
    std::string init;
    std::string goal;
    for (const std::string& name : names) {
        init += " (free " + name + ")";
        goal += " (done " + name + ")";
    }
    return "(define (problem p) (:domain d) (:objects " + objects + ")\n (:init" + init + ")\n (:goal (and" + goal +
           ")))\n";
}

TEST_F(PddlEitherTypesTest, AGroupIsTheUnionOfItsMembers) {
    struct Case {
        const char* name;
        std::string domain;
        std::string problem;
    };
    const Case cases[] = {
        {"a type and its subtype", either_domain("truck - vehicle vehicle - object", "vehicle", "(either vehicle truck)"),
         goal_problem("a - truck v - vehicle", {"a", "v"})},
        {"a type and a subtype two below", either_domain("t2 - t1 t1 - t0 t0 - object", "t0", "(either t0 t2)"),
         goal_problem("a - t2 b - t1", {"a", "b"})},
        {"one type", either_domain("truck - vehicle vehicle - object", "truck", "(either truck)"),
         goal_problem("a - truck", {"a"})},
        {"a type and object", either_domain("truck - vehicle vehicle - object", "object", "(either truck object)"),
         goal_problem("a - truck c - object", {"a", "c"})},
        {"unrelated types under a shared parent", either_domain("truck bike - vehicle", "vehicle", "(either truck bike)"),
         goal_problem("a - truck b - bike", {"a", "b"})},
        // A constant or an object of a group: a value of every group that
        // holds all its members, whichever group is read first.
        {"a constant of a group within the parameter's group",
         either_domain("truck - vehicle vehicle bike - object", "object", "(either vehicle bike)",
                       "depot - (either truck bike) k - vehicle"),
         goal_problem("a - truck b - bike", {"a", "b", "depot", "k"})},
        {"an object of a group within the parameter's group",
         either_domain("truck - vehicle vehicle bike - object", "object", "(either vehicle bike)"),
         goal_problem("a - truck b - bike depot - (either truck bike)", {"a", "b", "depot"})},
        // The predicate keeps movable_object; the type, written as a parent,
        // is movable_object_type.
        {"a type beside a predicate of its name with _",
         "(define (domain d) (:requirements :typing :durative-actions)\n"
         " (:types crate - movable-object movable-object - object)\n"
         " (:predicates (free ?x - crate) (done ?x - crate) (movable_object))\n"
         " (:durative-action g :parameters (?x - crate) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (done ?x))))\n",
         goal_problem("o - crate", {"o"})},
        {"a type declared after a predicate of its name",
         "(define (domain d) (:requirements :typing :durative-actions)\n"
         " (:predicates (t1) (free ?x - t2) (done ?x - t2))\n"
         " (:types t2 - t1 t1)\n"
         " (:durative-action g :parameters (?x - t2) :duration (= ?duration 1)\n"
         "  :condition (at start (free ?x)) :effect (at end (done ?x))))\n",
         goal_problem("o - t2", {"o"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plan = plans_validates_and_writes(c.domain, c.problem);
        EXPECT_NE(plan.find("action_g("), std::string::npos) << plan;
    }
}

// A domain whose actions go and look take ?x of the groups `go` and `look`,
// read (free ?x) and make (done ?x) true; `predicates` and `functions`
// declare more.
std::string two_group_domain(const std::string& types, const std::string& go, const std::string& look,
                             const std::string& predicates = "", const std::string& functions = "") {
    auto action = [](const std::string& name, const std::string& group) {
        return " (:durative-action " + name + " :parameters (?x - " + group +
               ") :duration (= ?duration 1)\n  :condition (at start (free ?x)) :effect (at end (done ?x)))\n";
    };
    return "(define (domain d) (:requirements :typing :durative-actions)\n (:types " + types +
           ")\n (:predicates (free ?x - object) (done ?x - object)" + predicates + ")\n" +
           (functions.empty() ? "" : " (:functions " + functions + ")\n") + action("go", go) + action("look", look) +
           ")\n";
}

// A group is the set of its members: groups of other members are types of
// their own, even where their members' names joined read alike; groups of
// the same members, in any order or case, are one type; and the name of a
// group's type gives way to every name the text writes.
TEST_F(PddlEitherTypesTest, AGroupIsTheSetOfItsMembers) {
    struct Case {
        const char* name;
        std::string domain;
        std::string problem;
    };
    const Case cases[] = {
        {"members whose names joined read alike",
         two_group_domain("a-b c a b-c - object", "(either b-c a)", "(either c a-b)"),
         goal_problem("o1 - a o2 - b-c o3 - a-b o4 - c", {"o1", "o2", "o3", "o4"})},
        {"the same with _", two_group_domain("a_b c a b_c - object", "(either b_c a)", "(either c a_b)"),
         goal_problem("o1 - a o2 - b_c o3 - a_b o4 - c", {"o1", "o2", "o3", "o4"})},
        {"members that differ in - and _", two_group_domain("a-b a_b c - object", "(either c a_b)", "(either c a-b)"),
         goal_problem("o1 - a_b o2 - a-b o3 - c", {"o1", "o2", "o3"})},
        {"the same members in another order and case",
         two_group_domain("truck bike - object", "(either truck bike)", "(either BIKE truck truck)"),
         goal_problem("t1 - truck b1 - bike", {"t1", "b1"})},
        {"names the group's type would take",
         two_group_domain("truck bike - object", "(either truck bike)", "truck",
                          " (either_bike_truck)", "(either_truck_bike)"),
         "(define (problem p) (:domain d)\n (:objects t1 - truck b1 - bike either-bike-truck - truck)\n"
         " (:init (= (either_truck_bike) 1) (free t1) (free b1) (free either-bike-truck))\n"
         " (:goal (and (done t1) (done b1) (done either-bike-truck))))\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plans_validates_and_writes(c.domain, c.problem);
    }
    // A predicate's group and an action's group of the same members.
    const std::string plan = plans_validates_and_writes(
        "(define (domain d) (:requirements :typing :durative-actions) (:types truck bike)\n"
        " (:predicates (free ?x - object) (done ?x - (either bike truck)))\n"
        " (:durative-action go :parameters (?x - (either truck bike)) :duration (= ?duration 1)\n"
        "  :condition (at start (free ?x)) :effect (at end (done ?x))))\n",
        goal_problem("t1 - truck b1 - bike", {"t1", "b1"}));
    EXPECT_NE(plan.find("action_go(t1)"), std::string::npos) << plan;
}

// A group of no member is refused where it is written, by every command,
// whichever file comes first.
TEST_F(PddlEitherTypesTest, AGroupOfNoMemberIsRefusedWithItsLine) {
    // A domain whose predicate seen and action g take ?x of `seen` and `g`.
    auto domain_of = [](const std::string& seen, const std::string& g) {
        return "(define (domain d) (:requirements :typing :durative-actions)\n (:types thing)\n"
               " (:predicates (done ?x - thing)\n (seen ?x - " + seen + "))\n"
               " (:durative-action g\n :parameters (?x - " + g + ") :duration (= ?duration 1)\n"
               "  :condition (and) :effect (at end (done ?x))))\n";
    };
    struct Case {
        const char* name;
        std::string domain;
        std::string problem;
        // Whether the group is in the domain, and its line there.
        bool in_domain;
        int line;
    };
    const Case cases[] = {
        {"a predicate's variable", domain_of("(either)", "thing"), goal_problem("a - thing", {}), true, 4},
        {"an action's variable", domain_of("thing", "(either)"), goal_problem("a - thing", {}), true, 6},
        {"an object", domain_of("thing", "thing"), goal_problem("a - thing b - (either)", {}), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string domain = file("domain.pddl", c.domain);
        const std::string problem = file("problem.pddl", c.problem);
        const std::string refusal = "ruvel: ParserError: " + (c.in_domain ? domain : problem) +
                                    ": The group (either) names no type: a group is the union of one or more types "
                                    "at line " + std::to_string(c.line) + "\n";
        for (const std::string& command :
             {"solve --pddl " + domain + " " + problem, "solve --pddl " + problem + " " + domain,
              "transform --pddl " + domain + " " + problem,
              "validate --plan " + file("plan", "0: g(a) [1]\n") + " --pddl " + domain + " " + problem}) {
            const auto r = run_ruvel(command);
            EXPECT_EQ(r.status, 2) << command;
            EXPECT_EQ(r.err, refusal) << command;
        }
    }
}

// A type's parent is one type: a group there is refused, with its line.
TEST_F(PddlEitherTypesTest, AGroupWhereATypeHasOneParentIsRefusedWithItsLine) {
    const std::string domain =
        file("domain.pddl", "(define (domain d) (:requirements :typing)\n (:types truck bike\n car - (either truck bike))\n"
                            " (:predicates (p ?x - car)))\n");
    const std::string problem = file("problem.pddl", goal_problem("a - car", {}));
    const auto r = run_ruvel("solve --pddl " + domain + " " + problem);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ruvel: ParserError: " + domain +
                         ": A type's parent is one type, not an (either ...) group at line 3\n");
}

}  // namespace
