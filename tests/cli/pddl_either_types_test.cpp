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

class PddlEitherTypesTest : public FilesTest {};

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
        const std::string domain = file("domain.pddl", c.domain);
        const std::string problem = file("problem.pddl", c.problem);
        const auto solved = run_ruvel("solve -R --pddl " + domain + " " + problem);
        ASSERT_EQ(solved.status, 0) << solved.err;
        EXPECT_NE(solved.out.find("action_g("), std::string::npos) << solved.out;
        EXPECT_EQ(solved.err.find('#'), std::string::npos) << solved.err;
        const std::string plan = file("plan", solved.out);
        const auto validated = run_ruvel("validate --plan " + plan + " --pddl " + domain + " " + problem);
        EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
        const std::string written_domain = (dir / "written-domain.pddl").string();
        const std::string written_problem = (dir / "written-problem.pddl").string();
        const auto written = run_ruvel("convert-to --target pddl --output-domain " + written_domain +
                                       " --output-problem " + written_problem + " --pddl " + domain + " " + problem);
        ASSERT_EQ(written.status, 0) << written.err;
        const auto again = run_ruvel("solve -R --pddl " + written_domain + " " + written_problem);
        EXPECT_EQ(again.status, 0) << again.err;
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
