// `ruvel` on PDDL files: an error in the text names its file and the line
// there (a file left unclosed, whichever comes next), objects listed twice
// are one object, the plans of problems whose names the reader gives apart are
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

// A syntax error, or a name declared again, is named in its file at its
// line there, whichever order the files come in.
TEST_F(PddlReadingTest, AnErrorNamesItsFileAndItsLineThere) {
    const std::string domain = file("domain.pddl", kReadingDomain);
    const std::string twice = file("twice.pddl",
                                   "(define (domain d)\n(:requirements :strips :durative-actions)\n(:predicates (g)\n"
                                   "  (g))\n(:durative-action a :parameters () :duration (= ?duration 1) :condition (and)"
                                   " :effect (at end (g))))\n");
    const std::string problem = file("problem.pddl", "(define (problem pr) (:domain d)\n (:init (= (f) +2))\n (:goal (s)))\n");
    const std::string plain = file("plain.pddl", "(define (problem q)\n(:domain d)\n(:init)\n(:goal (g)))\n");
    struct Case {
        std::string domain;
        std::string problem;
        std::string error;
    };
    const Case cases[] = {
        {domain, problem, "ParserError: " + problem + ": syntax error at line 2"},
        {twice, plain, "RedefinitionError: " + twice + ": Name 'g' already defined in this scope at line 4"},
    };
    for (const Case& c : cases) {
        for (const std::string& files : {c.domain + " " + c.problem, c.problem + " " + c.domain}) {
            const auto r = run_ruvel("solve --pddl " + files);
            EXPECT_EQ(r.status, 2) << files;
            EXPECT_EQ(r.err, "ruvel: " + c.error + "\n") << files;
        }
    }
}

// A time where PDDL has none, a goal's, an effect over the action or a
// timed literal's written as a word, is refused naming the file, the line
// and, for an effect, the action, whichever order the files come in.
TEST_F(PddlReadingTest, ATimeWherePddlHasNoneIsNamedWithItsFileAndLine) {
    const std::string head =
        "(define (domain deliver)\n"
        "  (:requirements :typing :durative-actions)\n"
        "  (:types truck place)\n"
        "  (:predicates (at_ ?v - truck ?p - place) (free ?v - truck))\n"
        "  (:durative-action drive\n"
        "    :parameters (?v - truck ?a ?b - place)\n"
        "    :duration (= ?duration 2)\n"
        "    :condition (and (at start (at_ ?v ?a)) (over all (free ?v)))\n";
    const std::string domain = file("domain.pddl", head + "    :effect (and (at start (not (at_ ?v ?a)))\n"
                                                          "                 (at end (at_ ?v ?b)))))\n");
    const std::string over_all = file("over-all.pddl", head + "    :effect (and (at start (not (at_ ?v ?a)))\n"
                                                            "                 (over all (at_ ?v ?b)))))\n");
    auto problem = [&](const std::string& name, const std::string& init, const std::string& goal) {
        return file(name, "(define (problem p1)\n  (:domain deliver)\n  (:objects t1 - truck home shop - place)\n"
                          "  (:init (at_ t1 home) (free t1)\n    " + init + ")\n  (:goal " + goal + "))\n");
    };
    const std::string plain = problem("problem.pddl", "", "(at_ t1 shop)");
    const std::string goal_at_end = problem("goal.pddl", "", "(at end (at_ t1 shop))");
    const std::string at_start = problem("at-start.pddl", "(at start (free t1))", "(at_ t1 shop)");
    const std::string at_word = problem("at-word.pddl", "(at five (free t1))", "(at_ t1 shop)");
    struct Case {
        std::string domain;
        std::string problem;
        std::string error;
    };
    const Case cases[] = {
        {domain, goal_at_end,
         goal_at_end + ": A goal has no time in PDDL 2.1, it holds at the end of the plan: write (at_ t1 shop) for "
                       "(at end (at_ t1 shop)) at line 6"},
        {over_all, plain,
         over_all + ": The effect (over all (at_ ?v ?b)) of the action drive: an effect is at start or at end at "
                    "line 10"},
        {domain, at_start, at_start + ": The time of a timed literal is not a number: start at line 5"},
        {domain, at_word, at_word + ": The time of a timed literal is not a number: five at line 5"},
    };
    for (const Case& c : cases) {
        for (const std::string& files : {c.domain + " " + c.problem, c.problem + " " + c.domain}) {
            const auto r = run_ruvel("solve --pddl " + files);
            EXPECT_EQ(r.status, 2) << files;
            EXPECT_EQ(r.err, "ruvel: ParserError: " + c.error + "\n") << files;
        }
    }
    EXPECT_EQ(run_ruvel("solve --pddl " + domain + " " + plain).status, 0);
}

// A file that ends inside its definition is named, at its last line, by
// every action that reads PDDL, whichever order the files come in.
TEST_F(PddlReadingTest, AFileLeftUnclosedIsNamedInEitherOrder) {
    const std::string domain = file("domain.pddl",
                                    "(define (domain d)\n(:requirements :strips :durative-actions)\n(:predicates (g))\n"
                                    "(:durative-action a :parameters () :duration (= ?duration 1) :condition (and)"
                                    " :effect (at end (g))");
    const std::string problem = file("problem.pddl", "(define (problem q)\n(:domain d)\n(:init)\n(:goal (g)))\n");
    const std::string plan = file("plan", "0: action_a() [1]\n");
    for (const std::string& files : {domain + " " + problem, problem + " " + domain}) {
        for (const std::string& action :
             {std::string("solve --pddl "), "validate --plan " + plan + " --pddl ",
              std::string("convert-to --target pddl --pddl ")}) {
            const auto r = run_ruvel(action + files);
            EXPECT_EQ(r.status, 2) << action << files;
            EXPECT_EQ(r.err, "ruvel: ParserError: " + domain + ": the file ends inside (define at line 4\n")
                << action << files;
        }
    }
}

// An object listed twice, with one type or with two (as the machine shop
// problems list a kiln of two kinds), is one object; a predicate named
// by the word assign is refused where it is declared.
TEST_F(PddlReadingTest, ObjectsListedTwiceAndPredicatesNamedByWords) {
    const std::string domain = file("domain.pddl",
                                    "(define (domain d)\n (:requirements :strips :typing :durative-actions)\n"
                                    " (:types kiln8 kiln20 - object)\n"
                                    " (:predicates (fired ?k - kiln8) (ready ?k - kiln8))\n"
                                    " (:durative-action fire :parameters (?k - kiln8) :duration (= ?duration 2)\n"
                                    "  :condition (and (at start (ready ?k))) :effect (and (at end (fired ?k)))))\n");
    for (const char* second : {"kiln0 - kiln8", "kiln0 - kiln20"}) {
        const std::string problem =
            file("problem.pddl", std::string("(define (problem p) (:domain d)\n (:objects kiln0 - kiln8 ") + second +
                                     ")\n (:init (ready kiln0))\n (:goal (and (fired kiln0))))\n");
        const auto r = run_ruvel("-R solve --pddl " + domain + " " + problem);
        EXPECT_EQ(r.status, 0) << second << r.err;
        EXPECT_EQ(r.out, "0: action_fire(kiln0) [2]\n") << second;
    }
    const std::string assign =
        file("assign.pddl",
             "(define (domain d)\n (:requirements :strips :typing :durative-actions)\n (:types loc)\n"
             " (:predicates (p ?x - loc) (assign ?x - loc ?y - loc)))\n");
    const std::string problem =
        file("problem.pddl", "(define (problem p) (:domain d)\n (:objects a b - loc)\n (:init (assign a b))\n"
                             " (:goal (p a)))\n");
    for (const std::string& files : {assign + " " + problem, problem + " " + assign}) {
        const auto r = run_ruvel("solve --pddl " + files);
        EXPECT_EQ(r.status, 2) << files;
        EXPECT_EQ(r.err, "ruvel: ParserError: " + assign +
                             ": The name 'assign' is a word of PDDL and cannot name a predicate (rename it, e.g. to "
                             "'assign_') at line 4\n")
            << files;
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
    const std::string dashed_plan = file("dashed", "0: action_go(loc-1) [1]\n");
    const auto dashed = run_ruvel("validate --plan " + dashed_plan + " --pddl " + domain + " " + problem);
    EXPECT_EQ(dashed.status, 2);
    EXPECT_EQ(dashed.err, "ruvel: ParserError: " + dashed_plan +
                              ": The object name 'loc-1' has a '-'; the plan names it 'loc_1_2' at line 1\n");
}

// Variables that differ in - and _ are two variables, of an action and of a
// predicate: the plan is found, checked, printed and written under names of
// their own, and messages name them as written.
TEST_F(PddlReadingTest, VariablesThatDifferInDashAndUnderscoreStayApart) {
    const std::string domain_text =
        "(define (domain d) (:requirements :typing :durative-actions) (:types loc)\n"
        " (:predicates (link ?a-b ?a_b - loc) (at_ ?l - loc))\n"
        " (:durative-action move\n"
        "  :parameters (?from-loc ?from_loc - loc)\n"
        "  :duration (= ?duration 1)\n"
        "  :condition (and (at start (at_ ?from-loc)) (at start (link ?from-loc ?from_loc)))\n"
        "  :effect (and (at start (not (at_ ?from-loc))) (at end (at_ ?from_loc)))))\n";
    const std::string domain = file("domain.pddl", domain_text);
    const std::string problem =
        file("problem.pddl", "(define (problem p) (:domain d) (:objects l1 l2 - loc)\n"
                             " (:init (at_ l1) (link l1 l2)) (:goal (at_ l2)))\n");
    for (const std::string& files : {domain + " " + problem, problem + " " + domain}) {
        const auto solved = run_ruvel("-R solve --pddl " + files);
        EXPECT_EQ(solved.status, 0) << solved.err;
        EXPECT_EQ(solved.out, "0: action_move(l1, l2) [1]\n");
    }
    const auto valid = run_ruvel("validate --plan " + file("plan", "0: action_move(l1, l2) [1]\n") + " --pddl " +
                                 domain + " " + problem);
    EXPECT_EQ(valid.status, 0) << valid.err;
    const std::string written_domain = path("written-domain.pddl");
    const std::string written_problem = path("written-problem.pddl");
    const auto written = run_ruvel("convert-to --target pddl --output-domain " + written_domain + " --output-problem " +
                                   written_problem + " --pddl " + domain + " " + problem);
    ASSERT_EQ(written.status, 0) << written.err;
    // Read again, the action is named as the PDDL reader names one.
    const auto again = run_ruvel("-R solve --pddl " + written_domain + " " + written_problem);
    EXPECT_EQ(again.out, "0: action_action_move(l1, l2) [1]\n") << again.err;

    const std::string slip = file("slip.pddl", domain_text.substr(0, domain_text.rfind("(at end (at_ ?from_loc))")) +
                                                   "(at end (at_ ?from-loc ?from_loc)))))\n");
    const auto refused = run_ruvel("solve --pddl " + slip + " " + problem);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "ruvel: TypeCheckingError: Found a fluent reference having wrong number of parameters: "
                           "at_(?from-loc, ?from_loc) gives 2 where at_ takes 1 of the action move, in " +
                               slip + " at line 7\n");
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
