// `ruvel` on PDDL files: an error in the text names its file and the line
// there, the plans of problems whose names the reader gives apart are
// printed and read back by `validate` under those names, and empty
// conjunctions and disjunctions are printed and written so that they read
// back.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::run_ruvel;

class PddlReadingTest : public FilesTest {};

const char* const kReadingDomain =
    "(define (domain d)\n"
    " (:requirements :durative-actions :fluents)\n"
    " (:predicates (s))\n"
    " (:functions (f))\n"
    " (:durative-action go\n"
    "  :parameters ()\n"
    "  :duration (= ?duration 2)\n"
    "  :condition (at start (> (f) -1))\n"
    "  :effect (at end (s))))\n";

TEST_F(PddlReadingTest, AnErrorNamesItsFileAndItsLineThere) {
    const std::string domain = file("domain.pddl", kReadingDomain);
    const std::string problem = file("problem.pddl", "(define (problem pr) (:domain d)\n (:init (= (f) +2))\n (:goal (s)))\n");
    for (const std::string& files : {domain + " " + problem, problem + " " + domain}) {
        const auto r = run_ruvel("solve --pddl " + files);
        EXPECT_EQ(r.status, 2) << files;
        EXPECT_EQ(r.err, "ruvel: ParserError: " + problem + ": syntax error at line 2\n") << files;
    }
}

TEST_F(PddlReadingTest, PlansNameTheNamesTheReaderGives) {
    const std::string domain =
        file("domain.pddl",
             "(define (domain d6) (:requirements :strips :typing :durative-actions) (:types place)\n"
             " (:predicates (loc ?x - place) (g ?x - place) (loc_1))\n"
             " (:durative-action go :parameters (?x - place) :duration (= ?duration 1)\n"
             "  :condition (at start (loc ?x)) :effect (and (at end (g ?x)) (at end (loc_1)))))\n");
    const std::string problem = file("problem.pddl",
                                     "(define (problem p6) (:domain d6) (:objects loc-1 loc_1 - place)\n"
                                     " (:init (loc loc-1) (loc loc_1)) (:goal (and (g loc-1) (loc_1))))\n");
    const auto solved = run_ruvel("-R solve --pddl " + domain + " " + problem);
    EXPECT_EQ(solved.status, 0) << solved.err;
    EXPECT_EQ(solved.out, "0: action_go(loc_1_2) [1]\n");
    const auto valid = run_ruvel("validate --plan " + file("plan", solved.out) + " --pddl " + domain + " " + problem);
    EXPECT_EQ(valid.status, 0) << valid.err;
    const auto dashed = run_ruvel("validate --plan " + file("dashed", "0: action_go(loc-1) [1]\n") + " --pddl " +
                                  domain + " " + problem);
    EXPECT_EQ(dashed.status, 2);
    EXPECT_EQ(dashed.err,
              "ruvel: ParserError: The object name 'loc-1' has a '-'; the plan names it 'loc_1_2' at line 1\n");
}

// PDDL's empty (and) holds and its empty (or) does not: transform prints
// them as true and false, and the PDDL writer settles them as the constants
// they are, so that both texts read back with the plans of the input.
TEST_F(PddlReadingTest, EmptyConjunctionsAndDisjunctionsAreWrittenSoThatTheyReadBack) {
    const std::string domain = file(
        "domain.pddl",
        "(define (domain d)\n"
        " (:requirements :strips :durative-actions :disjunctive-preconditions :conditional-effects)\n"
        " (:predicates (p) (q) (done))\n"
        " (:durative-action go :parameters () :duration (= ?duration 1)\n"
        "  :condition (and (at start (and)) (at start (p)))\n"
        "  :effect (and (at end (done)) (when (and) (at end (q))))))\n");
    const std::string problem =
        file("problem.pddl", "(define (problem pr) (:domain d) (:init (p)) (:goal (and (done) (q) (or (or) (p)))))\n");
    const std::string plan = "0: action_go() [1]\n";
    const auto solved = run_ruvel("-R solve --pddl " + domain + " " + problem);
    EXPECT_EQ(solved.status, 0) << solved.err;
    EXPECT_EQ(solved.out, plan);

    const std::string anml = path("printed.anml");
    const auto printed = run_ruvel("transform --pddl " + domain + " " + problem + " --output " + anml);
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string text = cli_test::slurp(anml);
    for (const char* empty : {" ()", "(()"}) EXPECT_EQ(text.find(empty), std::string::npos) << text;
    for (const char* part : {"[start] true;", "(q := (true or q))", "(p or false)"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    const auto reread = run_ruvel("-R solve " + anml);
    EXPECT_EQ(reread.status, 0) << reread.err << text;
    EXPECT_EQ(reread.out, plan) << text;

    const std::string written_domain = path("written-domain.pddl");
    const std::string written_problem = path("written-problem.pddl");
    const auto written = run_ruvel("convert-to --target pddl --output-domain " + written_domain +
                                   " --output-problem " + written_problem + " --pddl " + domain + " " + problem);
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string texts = cli_test::slurp(written_domain) + cli_test::slurp(written_problem);
    EXPECT_EQ(texts.find("(and)"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("(or)"), std::string::npos) << texts;
    const auto rewritten = run_ruvel("-R solve --pddl " + written_domain + " " + written_problem);
    EXPECT_EQ(rewritten.status, 0) << rewritten.err << texts;
    // The reader names the written action action_action_go.
    EXPECT_EQ(rewritten.out, "0: action_action_go() [1]\n") << texts;
}

}  // namespace
