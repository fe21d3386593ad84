// `ruvel` on ANML files: an error in the text names its file, as the PDDL
// reader names its files, so that `validate` tells the problem's file from
// the plan's; a PDDL file given without --pddl is told how to be given.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::run_ruvel;

class AnmlReadingTest : public FilesTest {};

const char* const kProblem =
    "fluent boolean p := false;\n"
    "action a() { duration := 1; [end] p := true; };\n"
    "goal [end] p;\n";

const char* const kPddlHint = " (a PDDL file? give the domain and the problem with --pddl)";

TEST_F(AnmlReadingTest, AnErrorOfTheTextNamesTheFile) {
    const std::string problem = file("problem.anml", kProblem);
    const std::string plan = file("plan.txt", "0: a() [1]\n");
    const std::string domain = file("domain.pddl", "(define (domain d)\n (:predicates (p)))\n");
    const std::string commented =
        file("commented.pddl", "; a domain\n;; of one predicate\n\n  ( DEFINE (domain d)\n (:predicates (p)))\n");
    const std::string unclosed = file("unclosed.anml", "fluent boolean p;\n\nfluent boolean q");
    const std::string twice = file("twice.anml", "fluent boolean p;\nfluent boolean p;\n");
    const std::string binary = file("binary", std::string("\x7f" "ELF\x02", 5));
    struct Case {
        std::string command;
        std::string error;
    };
    const Case cases[] = {
        {"solve " + unclosed, "ParserError: " + unclosed + ": syntax error at line 3"},
        {"convert-to --target pddl " + twice,
         "RedefinitionError: " + twice + ": Name 'p' already defined in this scope at line 2"},
        {"solve " + binary, "ParserError: " + binary + ": Unknown character '\\x7f' at line1"},
        // The plan and the problem swapped: the plan's text, read as ANML,
        // is the one named.
        {"validate --plan " + problem + " " + plan, "ParserError: " + plan + ": syntax error at line 1"},
        // A PDDL file, comments and blanks before its (define in any case.
        {"solve " + domain, "ParserError: " + domain + ": syntax error at line 1" + kPddlHint},
        {"transform " + commented, "ParserError: " + commented + ": syntax error at line 1" + kPddlHint},
    };
    for (const Case& c : cases) {
        const auto r = run_ruvel(c.command);
        EXPECT_EQ(r.status, 2) << c.command;
        EXPECT_EQ(r.err, "ruvel: " + c.error + "\n") << c.command;
    }
    // The problem itself reads.
    EXPECT_EQ(run_ruvel("validate --plan " + plan + " " + problem).status, 0);
}

}  // namespace
