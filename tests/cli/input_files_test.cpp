// Input files as a new user meets them: a file that exists but does not
// open is refused with the system's cause, not as missing, by every reader;
// a problem file saved with a byte-order mark is read past it; an ANML file
// without a statement is answered with a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using cli_test::FilesTest;
using cli_test::kMatchAndFuse;
using cli_test::Outcome;
using cli_test::run_ruvel;
using cli_test::slurp;

const char* const kPddlDomain =
    "(define (domain rtam)\n"
    " (:requirements :strips :typing :durative-actions)\n"
    " (:types place)\n"
    " (:predicates (at_ ?p - place) (road ?a ?b - place))\n"
    " (:durative-action go\n"
    "  :parameters (?from ?to - place)\n"
    "  :duration (= ?duration 2)\n"
    "  :condition (and (at start (at_ ?from)) (at start (road ?from ?to)))\n"
    "  :effect (and (at start (not (at_ ?from))) (at end (at_ ?to)))))\n";
const char* const kPddlProblem =
    "(define (problem trip) (:domain rtam)\n"
    " (:objects home shop - place)\n"
    " (:init (at_ home) (road home shop))\n"
    " (:goal (at_ shop)))\n";
const char* const kPlanText = "0: light_match(m1) [8]\n";
const char* const kByteOrderMark = "\xEF\xBB\xBF";

class InputFiles : public FilesTest {
protected:
    InputFiles() {
        file("domain.pddl", kPddlDomain);
        file("problem.pddl", kPddlProblem);
        file("plan.txt", kPlanText);
        file("readable.anml", slurp(kMatchAndFuse));
    }

    // Every action's reading of `bad` as each kind of input it takes.
    std::vector<std::string> readings_of(const std::string& bad) const {
        const std::string anml = path("readable.anml");
        return {"solve " + bad,
                "transform " + bad,
                "convert-to --target pddl " + bad,
                "convert-to --target smv " + bad,
                "validate --plan " + path("plan.txt") + " " + bad,
                "validate --plan " + bad + " " + anml,
                "transform -t bounder -b " + bad + " " + anml,
                "solve --pddl " + bad + " " + path("problem.pddl"),
                "solve --pddl " + path("domain.pddl") + " " + bad};
    }
};

// A loop of links names a file that no one can open; a dangling link and a
// missing file name nothing.
TEST_F(InputFiles, AFileThatDoesNotOpenIsRefusedWithItsCause) {
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    fs::create_symlink("gone.anml", dir / "dangling.anml");
    const std::string loop = path("loop-a");
    for (const std::string& args : readings_of(loop)) {
        Outcome r = run_ruvel(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.err, "ruvel: InvalidParameterError: File '" + loop +
                             "' cannot be read: Too many levels of symbolic links\n")
            << args;
        EXPECT_EQ(r.out, "") << args;
    }
    for (const std::string& missing : {path("dangling.anml"), path("none.anml"), path("readable.anml/x")}) {
        Outcome r = run_ruvel("solve " + missing);
        EXPECT_EQ(r.status, 2) << missing;
        EXPECT_EQ(r.err, "ruvel: File '" + missing + "' does not exist!\n");
        r = run_ruvel("solve --pddl " + missing + " " + path("problem.pddl"));
        EXPECT_EQ(r.err, "ruvel: InvalidParameterError: Input file '" + missing + "' does not exist!\n");
    }
}

// A file its user may not read, and one in a folder its user may not enter.
TEST_F(InputFiles, AFileItsUserMayNotReadIsRefusedWithItsCause) {
    const auto runner = cli_test::ordinary_user_runner();
    if (!runner) GTEST_SKIP() << "runs as root without setpriv";
    fs::permissions(dir, fs::perms(0755));
    const std::string locked = file("locked.pddl", kPddlDomain);
    fs::permissions(locked, fs::perms::none);
    fs::create_directory(dir / "closed");
    const std::string inside = file("closed/problem.anml", slurp(kMatchAndFuse));
    fs::permissions(dir / "closed", fs::perms::none);
    std::vector<std::string> readings = readings_of(locked);
    readings.push_back("solve " + inside);
    for (const std::string& args : readings) {
        const std::string& refused = args.find(inside) != std::string::npos ? inside : locked;
        Outcome r = run_ruvel(args, "", *runner);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.err, "ruvel: InvalidParameterError: File '" + refused + "' cannot be read: Permission denied\n")
            << args;
        EXPECT_EQ(r.out, "") << args;
    }
    fs::permissions(dir / "closed", fs::perms(0755));
}

// The mark is read past at the start of an ANML file and of either PDDL
// file, whichever comes first; an ANML reading of a PDDL file so saved
// keeps the hint. The plan reader still names it.
TEST_F(InputFiles, AProblemFileWithAByteOrderMarkIsReadPastIt) {
    const std::string problem = file("problem-bom.anml", kByteOrderMark + slurp(kMatchAndFuse));
    const std::string domain = file("domain-bom.pddl", kByteOrderMark + std::string(kPddlDomain));
    const std::string pddl_problem = file("problem-bom.pddl", kByteOrderMark + std::string(kPddlProblem));
    const Outcome plain = run_ruvel("solve " + path("readable.anml"));
    ASSERT_EQ(plain.status, 0) << plain.err;
    Outcome r = run_ruvel("solve " + problem);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
    for (const auto& [first, second] : {std::pair{domain, pddl_problem}, std::pair{pddl_problem, domain},
                                        std::pair{domain, path("problem.pddl")}}) {
        r = run_ruvel("solve --pddl " + first + " " + second);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0: action_go(home, shop) [2]\n");
    }
    r = run_ruvel("solve " + domain);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ruvel: ParserError: " + domain +
                         ": syntax error at line 1 (a PDDL file? give the domain and the problem with --pddl)\n");
    // Part of a mark is a character the reader does not know.
    const std::string part = file("part.anml", "\xEF\xBBtype T;\n");
    r = run_ruvel("solve " + part);
    EXPECT_EQ(r.err, "ruvel: ParserError: " + part + ": Unknown character '\\xef' at line1\n");
    const std::string plan = file("plan-bom.txt", kByteOrderMark + std::string(kPlanText));
    r = run_ruvel("validate --plan " + plan + " " + problem);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ruvel: ParserError: " + plan +
                         ": The line begins with a byte-order mark (the bytes EF BB BF): a plan is plain text "
                         "without one at line 1\n");
}

// An empty problem is answered (its plan has no step) with a warning that
// tells it from nothing done; a text with a statement gets none.
TEST_F(InputFiles, AnAnmlFileWithoutStatementsIsAnsweredWithAWarning) {
    struct Case {
        std::string path;
        bool warned;
    };
    const Case cases[] = {
        {file("empty.anml", ""), true},
        {"/dev/null", true},
        {file("comments.anml", "// nothing yet\n\n// and here\n"), true},
        {file("mark.anml", kByteOrderMark), true},
        {file("type.anml", "type T;\n"), false},
    };
    for (const Case& c : cases) {
        for (const std::string action : {"solve ", "transform "}) {
            Outcome r = run_ruvel(action + c.path);
            EXPECT_EQ(r.status, 0) << action << c.path << ": " << r.err;
            EXPECT_EQ(r.err, c.warned ? "ruvel: warning: " + c.path +
                                            " holds no statement: it is read as an empty problem, whose plan has "
                                            "no step\n"
                                      : "")
                << action << c.path;
        }
    }
}

}  // namespace
