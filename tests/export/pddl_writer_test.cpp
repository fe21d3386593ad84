// The PDDL 2.1 writer: the layout of domain and problem, what it compiles
// and refuses, and problems that read back with the PDDL reader into the
// same problem.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/expression_printer.h"
#include "export/export_test_support.h"
#include "export/pddl21.h"
#include "export/pddl_writer_support.h"
#include "export/tt_validation.h"
#include "model/action.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"
#include "parsers/anml_test_support.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;
using testing::error_text;
using testing::parse_anml;

using testing::expect_reads_back;
using testing::expect_writes_with_the_same_answer;

using Texts = testing::PddlTexts;

// The texts written, which must read back (testing::printed_and_read_back).
Texts write(const std::shared_ptr<model::ProblemInstanceImpl>& problem, const std::string& domain_name = "pddldomain") {
    return testing::written_pddl(problem, domain_name);
}

std::string printed(Node* n) { return testing::normalised_text(n); }

class PddlWriterTest : public ::testing::Test {
protected:
    std::shared_ptr<model::ProblemInstanceImpl> anml(const std::string& text) { return parse_anml(env, text); }
    Environment env;
};

TEST_F(PddlWriterTest, WritesTheDomainAndProblemLayout) {
    auto problem = anml(
        "type t; instance t o;\n"
        "fluent boolean p(t x);\n"
        "action a(t x) { duration := 5; [start] p(x); [end] p(x) := false; };\n"
        "[start] p(o) := true;\n"
        "goal [end] not p(o);\n");
    Texts texts = write(problem, "mydomain");
    EXPECT_EQ(texts.domain,
              "(define (domain mydomain)\n"
              "    (:requirements :equality :strips :typing :durative-actions :negative-preconditions)\n"
              "    (:types t)\n"
              "    (:predicates\n"
              "        (p ?x - t))\n"
              "    (:functions)\n"
              "\n"
              "    (:durative-action a\n"
              "        :parameters (?x - t)\n"
              "        :duration (= ?duration 5)\n"
              "        :condition (and\n"
              "            (at start (p ?x))\n"
              "        )\n"
              "        :effect (and\n"
              "            (at end (not (p ?x)))\n"
              "        )\n"
              "    )\n"
              ")\n");
    // The problem names the domain by its name, as a reader asks.
    EXPECT_EQ(texts.problem,
              "(define (problem pddlproblem)\n"
              "    (:domain mydomain)\n"
              "    (:objects\n"
              "        o - t)\n"
              "\n"
              "    (:init\n"
              "        (p o)\n"
              "    )\n"
              "\n"
              "    (:goal\n"
              "        (and\n"
              "            (not (p o)))\n"
              "    )\n"
              ")\n");
}

// Supertypes and numeric fluents are written so that the text means the same
// problem: each subtype names its supertype, and functions bring the
// requirement that allows them.
TEST_F(PddlWriterTest, WritesSupertypesAndTheFluentsRequirement) {
    auto problem = anml(
        "type Place; type Vehicle; type Truck < Vehicle;\n"
        "instance Truck t1; instance Place home;\n"
        "fluent float fuel;\n"
        "fluent boolean parked;\n"
        "action refuel() { duration := 2; [start] parked; [end] fuel := 10; };\n"
        "[start] fuel := 2.5;\n"
        "[start] parked := true;\n"
        "goal [end] fuel >= 10;\n");
    Texts texts = write(problem);
    EXPECT_NE(texts.domain.find("(:requirements :equality :strips :typing :durative-actions :negative-preconditions "
                                ":fluents)\n"),
              std::string::npos)
        << texts.domain;
    EXPECT_NE(texts.domain.find("    (:types Truck - Vehicle Place Vehicle)\n"), std::string::npos) << texts.domain;
    EXPECT_NE(texts.domain.find("    (:functions\n        (fuel))\n"), std::string::npos) << texts.domain;
    EXPECT_NE(texts.problem.find("        (= (fuel) 2.5)\n"), std::string::npos) << texts.problem;
    expect_reads_back(problem, "supertypes");

    Environment fresh;
    auto again = testing::read_pddl_texts(fresh, texts.domain, texts.problem);
    EXPECT_TRUE(again->user_types.at("Truck")->is_derived_from(again->user_types.at("Vehicle"), false));
    // A type without a parent is an object in PDDL.
    EXPECT_EQ(again->user_types.at("Place")->base_types(),
              (std::unordered_set<std::shared_ptr<model::TypeBase>>{fresh.model_factory->make_object_type()}));

    // Without numeric fluents there is no such requirement.
    EXPECT_NE(write(anml("fluent boolean p := true;\n")).domain.find(":negative-preconditions)\n"), std::string::npos);
}

TEST_F(PddlWriterTest, SectionsWithoutEntries) {
    // No user types: no types line; no objects: no objects section; only
    // false initial values: an empty init section; no goal: no goal section.
    Texts texts = write(anml("fluent boolean p := false;\nfluent boolean q := false;\n"));
    EXPECT_EQ(texts.domain.find("(:types"), std::string::npos);
    EXPECT_NE(texts.domain.find("    (:predicates\n        (p)\n        (q))\n    (:functions)\n"), std::string::npos)
        << texts.domain;
    EXPECT_EQ(texts.problem,
              "(define (problem pddlproblem)\n"
              "    (:domain pddldomain)\n"
              "\n"
              "    (:init\n"
              "    )\n"
              ")\n");
    // No fluent at all.
    EXPECT_NE(write(anml("type t;\n")).domain.find("    (:predicates)\n    (:functions)\n)\n"), std::string::npos);
}

// PDDL 2.1 requires both blocks of a durative action: an action without
// conditions or without effects gets the empty conjunction, and the text
// reads back.
TEST_F(PddlWriterTest, ActionsWithoutConditionsOrEffectsKeepBothBlocks) {
    auto problem = anml(
        "fluent boolean p := false;\n"
        "action switch_on() { duration := 1; [end] p := true; };\n"
        "action idle() { duration := 2; };\n"
        "goal [end] p;\n");
    Texts texts = write(problem);
    EXPECT_NE(texts.domain.find("    (:durative-action switch_on\n"
                                "        :parameters ()\n"
                                "        :duration (= ?duration 1)\n"
                                "        :condition (and )\n"
                                "        :effect (and\n"
                                "            (at end (p))\n"
                                "        )\n"
                                "    )\n"),
              std::string::npos)
        << texts.domain;
    EXPECT_NE(texts.domain.find("    (:durative-action idle\n"
                                "        :parameters ()\n"
                                "        :duration (= ?duration 2)\n"
                                "        :condition (and )\n"
                                "        :effect (and )\n"
                                "    )\n"),
              std::string::npos)
        << texts.domain;
    expect_reads_back(problem, "empty blocks");
}

// A domain may name only its own constants: the objects the actions name
// are declared there, once, and the problem declares the others. The texts
// read back into the same problem, on which plans check as on the original.
TEST_F(PddlWriterTest, ObjectsTheActionsNameAreDomainConstants) {
    auto problem = anml(
        "type Obj; instance Obj o1, o2;\n"
        "fluent boolean p(Obj o);\n"
        "fluent boolean q := false;\n"
        "[start] { p(o1) := true; p(o2) := false; };\n"
        "action a() { duration := 1; [start] p(o1); [end] q := true; };\n"
        "goal [end] q;\n");
    Texts texts = write(problem);
    EXPECT_NE(texts.domain.find("    (:types Obj)\n"
                                "    (:constants\n"
                                "        o1 - Obj)\n"
                                "    (:predicates\n"),
              std::string::npos)
        << texts.domain;
    EXPECT_NE(texts.problem.find("    (:objects\n"
                                 "        o2 - Obj)\n"),
              std::string::npos)
        << texts.problem;
    EXPECT_EQ(texts.problem.find("o1 - Obj"), std::string::npos) << texts.problem;
    expect_reads_back(problem, "constants");

    Environment fresh;
    auto again = testing::read_pddl_texts(fresh, texts.domain, texts.problem);
    struct Case {
        const char* plan;
        bool valid;
    };
    for (const Case& c : {Case{"0: action_a() [1]\n", true}, Case{"", false}, Case{"0: action_a() [2]\n", false}}) {
        EXPECT_EQ(TTValidator(fresh, again).check_validity(testing::read_plan(fresh, again, c.plan)), c.valid)
            << c.plan;
    }

    // Every object named by an action: no objects section in the problem.
    Texts all = write(anml(
        "type Obj; instance Obj o1;\n"
        "fluent boolean p(Obj o);\n"
        "[start] p(o1) := false;\n"
        "action a() { duration := 1; [end] p(o1) := true; };\n"
        "goal [end] p(o1);\n"));
    EXPECT_NE(all.domain.find("    (:constants\n        o1 - Obj)\n"), std::string::npos) << all.domain;
    EXPECT_EQ(all.problem.find("(:objects"), std::string::npos) << all.problem;
}

// The condition block of an action is one flat conjunction: a condition over
// an interval with a closed end is written as its parts, not as a
// conjunction nested in the block's own.
TEST_F(PddlWriterTest, ConditionsFormOneFlatConjunction) {
    auto problem = anml(
        "fluent boolean p := true;\n"
        "fluent boolean q := true;\n"
        "fluent boolean r := true;\n"
        "fluent boolean s := true;\n"
        "fluent boolean done := false;\n"
        "action a() { duration := 1; [all] p; (start, end] q; [start, end) r; (start, end) s; [end] done := true; };\n"
        "goal [end] done;\n");
    Texts texts = write(problem);
    const auto head = texts.domain.find("        :condition (and\n");
    const auto tail = texts.domain.find("        )\n", head);
    ASSERT_NE(head, std::string::npos) << texts.domain;
    ASSERT_NE(tail, std::string::npos) << texts.domain;
    std::vector<std::string> lines;
    std::istringstream block(texts.domain.substr(head, tail - head));
    std::string line;
    std::getline(block, line);
    while (std::getline(block, line)) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"            (at end (p))", "            (at end (q))",
                                               "            (at start (p))", "            (at start (r))",
                                               "            (over all (p))", "            (over all (q))",
                                               "            (over all (r))", "            (over all (s))"}));
    expect_reads_back(problem, "flat conditions");
}

TEST_F(PddlWriterTest, CompilesWhatPddlCannotStateDirectly) {
    // A user type that owns a fluent is flattened, and so is one that owns
    // constants only: PDDL names no member through its object (`s1.c`).
    Texts flat = write(anml(
        "type R with { fluent boolean ready; };\n"
        "instance R r1;\n"
        "[start] r1.ready := true;\n"
        "goal [end] r1.ready;\n"));
    EXPECT_NE(flat.domain.find("ready"), std::string::npos) << flat.domain;
    EXPECT_EQ(flat.domain.find("(:types R)"), std::string::npos) << flat.domain;
    Texts constants_only = write(anml("type S with { constant integer c; };\ninstance S s1;\ns1.c := 1;\n"
                                      "fluent boolean p := false;\n"
                                      "action a() { duration := 1; [start] s1.c > 0; [end] p := true; };\n"
                                      "goal [end] p;\n"));
    EXPECT_NE(constants_only.domain.find("(:types _S)"), std::string::npos) << constants_only.domain;
    EXPECT_EQ(constants_only.domain.find("s1"), std::string::npos) << constants_only.domain;

    // Intermediate effects are split with the epsilon of "plan-epsilon".
    const std::string intermediate =
        "fluent boolean p := false;\n"
        "action a() { duration := 5; [start + 1] p := true; };\n";
    std::string with_default = write(anml(intermediate)).domain;
    EXPECT_NE(with_default.find("(= ?duration 0.03)"), std::string::npos) << with_default;
    env.configuration.set_value("plan-epsilon", std::string("0.5"));
    std::string with_half = write(anml(intermediate)).domain;
    EXPECT_NE(with_half.find("(= ?duration 1.5)"), std::string::npos) << with_half;
    // Under a metric the compiler refuses them; the message names the first.
    EXPECT_EQ(error_text([&] { write(anml(intermediate + "::(\"metric\", \"minimize-makespan\");\n")); }),
              "InternalError: The intermediate effects compiler does not support metrics (the action a has the "
              "intermediate statement [(start + 1)] (p := true))");
}

TEST_F(PddlWriterTest, RefusesWhatItCannotWrite) {
    // Refused while printing, after some of the text is written.
    struct Case {
        const char* anml;
        bool domain;  // the error comes from the domain (else the problem)
        const char* error;
        const char* written;  // the text written before the error
    };
    const Case cases[] = {
        {"fluent integer n := 0;\n", true,
         "InternalError: The type of a fluent has to be boolean or rational only!",
         "(define (domain pddldomain)\n"
         "    (:requirements :equality :strips :typing :durative-actions :negative-preconditions)\n"
         "    (:predicates"},
        {"fluent boolean p := true;\n[5] p := false;\n", false, "InternalError: Not-start assigns are forbidden!",
         nullptr},
        {"fluent boolean p := true;\n[start] p;\n", false, "InternalError: Not-end goals are forbidden!", nullptr},
    };
    for (const Case& c : cases) {
        PddlPrinter printer(anml(c.anml), "pddldomain", "pddlproblem");
        std::ostringstream out;
        EXPECT_EQ(error_text([&] {
                      if (c.domain)
                          printer.print_domain(out);
                      else
                          printer.print_problem(out);
                  }),
                  c.error)
            << c.anml;
        if (c.written) {
            EXPECT_EQ(out.str(), c.written) << c.anml;
        }
    }
    // Statements PDDL cannot state are refused before anything is written,
    // naming the action as the input names it and the cause.
    const std::string timeless = ": the statement has no time, and PDDL gives every condition and effect one";
    const std::string one_duration = ", and the writer gives a durative action one constant duration, (= ?duration c)";
    const std::pair<std::string, std::string> refused[] = {
        {"fluent float d := 1;\naction a() { duration := d; };\n",
         "InternalError: Found a forbidden expression' (duration := d)' in the action a: its duration is computed from "
         "fluents" + one_duration},
        {"action a() { duration >= 0.5; };\n",
         "InternalError: Found a forbidden expression' (duration >= 1/2)' in the action a: its duration constraints "
         "allow more than one duration" + one_duration},
        {"action a(boolean v) { duration >= 0.5; duration <= 2; };\n",
         "InternalError: Found a forbidden expression' (duration >= 1/2)' in the action a(true): its duration "
         "constraints allow more than one duration" + one_duration},
        {"fluent boolean p := true;\naction a() { duration := 1; p; };\n",
         "InternalError: Found a forbidden expression' p' in the action a" + timeless},
        {"fluent boolean p := true;\np;\n",
         "InternalError: Found a forbidden expression' p' among the problem's statements" + timeless},
        // A kind PDDL has no word for.
        {"fluent boolean p := true;\n[0, 10] contains p;\n",
         "InternalError: The problem contains an expression operator kind that is forbidden! (a contains condition "
         "in the statement [0, 10] contains p of the problem)"},
        {"fluent boolean p := false;\naction a(boolean v) { duration :in [1, 3]; [end] p := v; };\n",
         "InternalError: The problem contains an expression operator kind that is forbidden! (an uncertain duration "
         "in the statement (duration :in [1, 3]) of the action a(true))"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(error_text([&] { PddlPrinter printer(anml(c.first), "pddldomain", "pddlproblem"); }), c.second)
            << c.first;
    EXPECT_EQ(error_text([&] { PddlPrinter printer(anml("fluent boolean p;\nprocess b() { [start] p := true; };\n"),
                                                   "pddldomain", "pddlproblem"); }),
              "InternalError: Processes are not supported!");
}

// PDDL makes a predicate without an initial value false, where a reference
// without one is unusable until set: the writer refuses a problem that reads
// such a reference otherwise than as a plain condition, and writes one that
// reads it only so (both readings then fail the condition alike).
TEST_F(PddlWriterTest, RefusesNegatedReadsOfFluentsWithoutValues) {
    const std::string decls = "type Obj; instance Obj o1, o2;\nfluent boolean p(Obj x);\nfluent boolean q;\n"
                              "fluent boolean r := false;\n[start] p(o1) := false;\n";
    struct Case {
        const char* name;
        const char* statements;
        const char* error;  // null: written and read back
    };
    const Case cases[] = {
        {"negated condition", "action a() { duration := 1; [start] not q; [end] r := true; };\n",
         "InvalidParameterError: The fluent reference q has no initial value, which PDDL would make false, and "
         "[start] (not q) reads it"},
        {"negated over a parameter, one tuple unset",
         "action a(Obj x) { duration := 1; [start] not p(x); [end] r := true; };\n",
         "InvalidParameterError: The fluent reference p(o2) has no initial value, which PDDL would make false, and "
         "[start] (not p(x)) reads it"},
        {"disjunction in a goal", "goal [end] q or r;\n",
         "InvalidParameterError: The fluent reference q has no initial value, which PDDL would make false, and "
         "[end] (q or r) reads it"},
        // q is a plain conjunct too, met before the disjunction.
        {"plain conjunct read in a disjunction too", "goal [end] (q or r) and q;\n",
         "InvalidParameterError: The fluent reference q has no initial value, which PDDL would make false, and "
         "[end] ((q or r) and q) reads it"},
        {"value of an effect", "action a() { duration := 1; [end] r := q; };\n",
         "InvalidParameterError: The fluent reference q has no initial value, which PDDL would make false, and "
         "[end] (r := q) reads it"},
        {"plain conjuncts", "action a(Obj x) { duration := 1; [start] q and p(x); [end] r := true; };\ngoal [end] q;\n",
         nullptr},
        {"negated where every reference has a value",
         "[start] p(o2) := true;\naction a(Obj x) { duration := 1; [start] not p(x); [end] q := true; };\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto problem = anml(decls + c.statements);
        if (c.error != nullptr) {
            EXPECT_EQ(error_text([&] { PddlPrinter printer(problem, "pddldomain", "pddlproblem"); }), c.error);
        } else {
            EXPECT_NO_THROW(write(problem, "pddldomain"));
        }
    }
}

// A PDDL durative action has exactly one duration: an action without any
// is refused, one whose constraints allow none is left out as the planners
// leave it out, and constraints that allow one duration are written as it.
TEST_F(PddlWriterTest, EveryActionGetsOneDurationOrIsLeftOut) {
    const std::string decls = "fluent boolean p := false;\nfluent boolean q := false;\n"
                              "action b() { duration := 1; [end] q := true; };\ngoal [end] q;\n";
    struct Case {
        const char* name;
        const char* action;
        const char* error;     // null: written
        const char* duration;  // the action's one duration line; null: left out
    };
    const char* const no_duration =
        "InvalidParameterError: The action a has no duration constraint, and a PDDL durative action needs one";
    const Case cases[] = {
        {"no duration constraint", "action a() { [end] p := true; };", no_duration, nullptr},
        {"no duration constraint, with an intermediate effect", "action a() { [start + 1] p := true; };", no_duration,
         nullptr},
        {"two durations that differ", "action a() { duration := 1; duration := 2; [end] p := true; };", nullptr,
         nullptr},
        {"bounds that cross", "action a() { duration >= 3; duration <= 2; [start + 1] p := true; };", nullptr,
         nullptr},
        {"one duration stated twice", "action a() { duration := 2; duration == 2; [end] p := true; };", nullptr,
         ":duration (= ?duration 2)"},
        {"bounds that meet", "action a() { duration >= 2; duration <= 2; [end] p := true; };", nullptr,
         ":duration (= ?duration 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment local;
        auto problem = parse_anml(local, decls + c.action + "\n");
        if (c.error != nullptr) {
            EXPECT_EQ(error_text([&] { PddlPrinter printer(problem, "pddldomain", "pddlproblem"); }), c.error);
            continue;
        }
        const std::string domain = write(problem).domain;
        const auto at = domain.find("(:durative-action a\n");
        if (c.duration == nullptr) {
            EXPECT_EQ(at, std::string::npos) << domain;
            EXPECT_EQ(local.warnings.warnings(),
                      std::vector<std::string>{"Action a never runs: no duration meets its duration constraints"});
        } else {
            ASSERT_NE(at, std::string::npos) << domain;
            const std::string action = domain.substr(at, domain.find("\n    )\n", at) - at);
            EXPECT_EQ(action.find(":duration"), action.rfind(":duration")) << action;
            EXPECT_NE(action.find(c.duration), std::string::npos) << action;
        }
        expect_writes_with_the_same_answer(problem, c.name);
    }
}

// Quantified statements are written as their instances: initial values as
// facts, conditions and goals as conjuncts.
TEST_F(PddlWriterTest, QuantifiedStatementsAreWrittenAsTheirInstances) {
    auto problem = anml(
        "type Obj; instance Obj o1, o2;\n"
        "fluent boolean p(Obj x);\n"
        "fluent boolean q(Obj x);\n"
        "[start] forall(Obj v) { p(v) := true; q(v) := false; };\n"
        "action a(Obj x) { duration := 1; [start] forall(Obj w) { p(w); }; [end] q(x) := true; };\n"
        "goal [end] forall(Obj v) { q(v); };\n");
    Texts texts = write(problem);
    for (const char* fact : {"        (p o1)\n", "        (p o2)\n"})
        EXPECT_NE(texts.problem.find(fact), std::string::npos) << texts.problem;
    for (const char* goal : {"            (q o1)", "            (q o2)"})
        EXPECT_NE(texts.problem.find(goal), std::string::npos) << texts.problem;
    for (const char* condition : {"            (at start (p o1))\n", "            (at start (p o2))\n"})
        EXPECT_NE(texts.domain.find(condition), std::string::npos) << texts.domain;
    expect_writes_with_the_same_answer(problem, "foralls");
}

// Disjunctions, implications, exclusive ors and equivalences are written in
// forms PDDL 2.1 has, under the requirement :disjunctive-preconditions that
// allows them, and read back as they were written.
TEST_F(PddlWriterTest, DisjunctiveConditionsDeclareTheirRequirement) {
    const std::string decls =
        "type Obj; instance Obj o1, o2;\n"
        "fluent boolean p := true;\nfluent boolean q := false;\nfluent boolean g := false;\n";
    struct Case {
        const char* name;
        const char* statements;
        const char* written;  // a piece of the texts written
        // Read back into the same statements (the reader reads the operands
        // of a nested conjunction or disjunction in reverse order).
        bool same_statements;
    };
    const Case cases[] = {
        {"implication in a condition", "action a() { duration := 1; [start] q implies p; [end] g := true; };\n"
                                       "goal [end] g;\n",
         "(at start (imply (q) (p)))", true},
        {"disjunction in a goal", "action a() { duration := 1; [end] g := true; };\ngoal [end] q or g;\n", "(or", false},
        {"implication in a goal", "action a() { duration := 1; [end] g := true; };\ngoal [end] p implies g;\n",
         "(imply (p) (g))", true},
        {"exclusive or", "action a() { duration := 1; [start] p xor q; [end] g := true; };\ngoal [end] g;\n",
         "(not (and", false},
        // Two sets compared, one element at a time: PDDL compares terms only,
        // so each equivalence is written as its two implications.
        {"equivalence", "fluent set(Obj) s := {o1};\nfluent set(Obj) t := {o1};\n"
                        "action a() { duration := 1; [start] s == t; [end] g := true; };\ngoal [end] g;\n",
         "(and (imply (s o1) (t o1)) (imply (t o1) (s o1)))", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment local;
        auto problem = parse_anml(local, decls + c.statements);
        Texts texts = write(problem);
        EXPECT_NE(texts.domain.find("(:requirements :equality :strips :typing :durative-actions "
                                    ":negative-preconditions :disjunctive-preconditions)"),
                  std::string::npos)
            << texts.domain;
        EXPECT_NE((texts.domain + texts.problem).find(c.written), std::string::npos) << texts.domain << texts.problem;
        if (c.same_statements) expect_reads_back(problem, c.name);
        Environment fresh;
        auto again = testing::read_pddl_texts(fresh, texts.domain, texts.problem);
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(tp::ftp::FtpPlanner(fresh, again, nullptr).solve());
        ASSERT_TRUE(plan);
        EXPECT_TRUE(TTValidator(fresh, again).check_validity(plan));
    }
}

// The reader reads the implication of PDDL as it reads the others.
TEST(PddlReader, ReadsImplications) {
    const std::string domain =
        "(define (domain d)\n"
        "  (:requirements :strips :durative-actions :disjunctive-preconditions)\n"
        "  (:predicates (p) (q) (g))\n"
        "  (:durative-action a :parameters () :duration (= ?duration 1)\n"
        "    :condition (and (at start (imply (p) (q))))\n"
        "    :effect (and (at end (g)))))\n";
    Environment env;
    auto problem = testing::read_pddl_texts(env, domain,
                                            "(define (problem x) (:domain d) (:init (p)) (:goal (and (g))))\n");
    const auto& action = problem->actions.begin()->second;
    std::vector<std::string> texts;
    for (Node* x : action->expressions) texts.push_back(printed(x));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[start] (p implies q)"), texts.end())
        << ::testing::PrintToString(texts);
    // With p and without q, the implication fails and a never runs.
    EXPECT_FALSE(tp::ftp::FtpPlanner(env, problem, nullptr).solve());
}

// Conditions that grounding made constant: PDDL has no constant formula. A
// condition that holds is dropped; an action with one that never holds
// never runs and is left out with a warning; a goal that holds is dropped.
TEST_F(PddlWriterTest, ConditionsMadeConstantAreSettled) {
    auto problem = anml(
        "type Obj; instance Obj o1, o2;\n"
        "constant set(Obj) spare := {o2};\n"
        "fluent boolean g(Obj x);\n"
        "[start] g(o1) := false; [start] g(o2) := false;\n"
        "action go(Obj x) { duration := 1; [start] x in spare; [end] g(x) := true; };\n"
        "goal [end] g(o2) and o2 in spare;\n");
    Texts texts = write(problem);
    // The warning names the input's action; the ground actions are numbered.
    EXPECT_EQ(env.warnings.warnings(),
              std::vector<std::string>{"Action go(o1) never runs: its condition [start] false never holds"});
    EXPECT_EQ(texts.domain.find("go_0"), std::string::npos) << texts.domain;
    EXPECT_NE(texts.domain.find("    (:durative-action go_1\n"
                                "        :parameters ()\n"
                                "        :duration (= ?duration 1)\n"
                                "        :condition (and )\n"),
              std::string::npos)
        << texts.domain;
    EXPECT_NE(texts.problem.find("        (and\n            (g o2))\n"), std::string::npos) << texts.problem;
    expect_writes_with_the_same_answer(problem, "constant conditions");

}

// The problem names the writer's domain, so that a reader, which refuses a
// problem of another domain, reads the pair back whatever the name.
TEST_F(PddlWriterTest, TheProblemNamesTheDomainWritten) {
    for (const std::string name : {"pddldomain", "Logistics", "d2"}) {
        Texts texts = write(anml("fluent boolean p := false;\naction a() { duration := 1; [end] p := true; };\n"
                                 "goal [end] p;\n"),
                            name);
        EXPECT_NE(texts.problem.find("    (:domain " + name + ")\n"), std::string::npos) << texts.problem;
        Environment fresh;
        EXPECT_NO_THROW(testing::read_pddl_texts(fresh, texts.domain, texts.problem)) << name;
    }
}

// PDDL readers fold case: names of one kind that differ only in case, and
// words of the language in capitals, are refused when the writer is made,
// before anything is written.
TEST_F(PddlWriterTest, RefusesNamesAReaderFoldsTogether) {
    const std::string tail = "' cannot both be written in PDDL: PDDL does not tell upper from lower case, so they "
                             "would be one name";
    struct Case {
        std::string anml;
        std::string error;
    };
    const Case cases[] = {
        {"fluent boolean p := false;\nfluent boolean P := false;\n",
         "InvalidParameterError: The fluent names 'P' and 'p" + tail},
        {"type t;\ntype T;\n", "InvalidParameterError: The user type names 'T' and 't" + tail},
        {"type T;\ninstance T o;\nfluent boolean p(T x);\n"
         "action go(T b, T B) { duration := 1; [end] p(b) := true; };\n",
         "InvalidParameterError: The parameter names 'B' and 'b" + tail},
        {"fluent boolean OR := false;\n",
         "InvalidParameterError: The fluent name 'OR' cannot be written in PDDL: a name is a letter or '_' followed "
         "by letters, digits and '_', and not a word of the language"},
        {"type T;\ninstance T o;\nfluent boolean p := false;\n"
         "action go(T Duration) { duration := 1; [end] p := true; };\n",
         "InvalidParameterError: The parameter name 'Duration' cannot be written in PDDL: a name is a letter or '_' "
         "followed by letters, digits and '_', and not a word of the language"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_text([&] { PddlPrinter printer(anml(c.anml), "pddldomain", "pddlproblem"); }), c.error)
            << c.anml;
}

TEST_F(PddlWriterTest, TheExampleReadsBack) {
    std::ifstream in(std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml");
    std::ostringstream text;
    text << in.rdbuf();
    auto problem = anml(text.str());
    expect_reads_back(problem, "match_and_fuse");
    // The other examples hold integer and object-valued fluents, which PDDL
    // 2.1 predicates and functions cannot carry.
    for (const char* name : {"rover.anml", "robots.anml"}) {
        std::ifstream file(std::string(RUVEL_SOURCE_DIR) + "/examples/" + name);
        std::ostringstream s;
        s << file.rdbuf();
        EXPECT_EQ(error_text([&] { write(anml(s.str())); }),
                  "InternalError: The type of a fluent has to be boolean or rational only!")
            << name;
    }
}

// Competition problems read by the PDDL reader, written, read again; depots
// and driverlog carry type hierarchies. (The peg-solitaire problems read back
// too, but reading their closed world of some 36,000 facts twice takes
// seconds under the sanitizers; the other adapted problems compute durations
// from functions, which the writer refuses.)
class PddlWriterBenchmarks : public ::testing::TestWithParam<const char*> {};

TEST_P(PddlWriterBenchmarks, ReadsBackAsTheSameProblem) {
    fs::path root = testing::benchmarks_dir();
    if (root.empty()) GTEST_SKIP() << testing::no_benchmarks_reason();
    Environment env;
    fs::path folder = root / GetParam();
    expect_reads_back(
        testing::read_pddl_files(env, (folder / "domain.pddl").string(), (folder / "instance-1.pddl").string()),
        GetParam());
}

INSTANTIATE_TEST_SUITE_P(Instance1, PddlWriterBenchmarks,
                         ::testing::Values("pddl/ipc2002-satellite-time-simple-automatic",
                                           "pddl/ipc2011-crew-planning-temporal-satisficing",
                                           "pddl/ipc2011-match-cellar-temporal-satisficing",
                                           "pddl-adapted/ipc2002-depots-time-simple-automatic",
                                           "pddl-adapted/ipc2002-driverlog-time-simple-automatic",
                                           "pddl-adapted/ipc2018-cushing-temporal-satisficing"));

// Durations computed from functions are refused: the writer states constant
// durations only.
TEST(PddlWriterRefusals, DurationsFromFunctions) {
    fs::path root = testing::benchmarks_dir();
    if (root.empty()) GTEST_SKIP() << testing::no_benchmarks_reason();
    Environment env;
    fs::path folder = root / "pddl-adapted/ipc2002-satellite-time-automatic";
    auto problem =
        testing::read_pddl_files(env, (folder / "domain.pddl").string(), (folder / "instance-1.pddl").string());
    EXPECT_EQ(error_text([&] { write(problem); }).rfind("InternalError: Found a forbidden expression' (duration == ", 0),
              0u);
}

}  // namespace
}  // namespace ruvel
