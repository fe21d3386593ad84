// Runs the built `ruvel` executable and checks its exit status and output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;

using cli_test::Outcome;
using cli_test::run_ruvel;

TEST(RuvelFrontEnd, VersionPrintsTheVersionLine) {
    for (const char* args : {"-v", "--version", "-v solve p.anml"}) {
        Outcome r = run_ruvel(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, "Ruvel v0.0.1\n") << args;
        EXPECT_EQ(r.err, "") << args;
    }
}

TEST(RuvelFrontEnd, HelpIsPrintedAndExitsZero) {
    Outcome r = run_ruvel("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("solve options:"), std::string::npos);
    EXPECT_NE(r.out.find("-a,--algorithm"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST(RuvelFrontEnd, NoActionPrintsHelpToStandardErrorAndFails) {
    Outcome r = run_ruvel("");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("ruvel: no action given\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Positionals:"), std::string::npos);
}

TEST(RuvelFrontEnd, UnsupportedActionsAreRefusedByName) {
    for (const char* action : {"code-generate", "trace-to-plan", "repl"}) {
        Outcome r = run_ruvel(std::string(action) + " p.anml");
        EXPECT_EQ(r.status, 1) << action;
        EXPECT_EQ(r.err, std::string("ruvel: action '") + action + "' is not supported\n");
        EXPECT_EQ(r.out, "") << action;
    }
}

// Actions gain their behaviour one by one; until then they are refused by
// name. Either way a missing input file must not give success.
TEST(RuvelFrontEnd, OfferedActionsFailOnAMissingInputOrSayTheyAreNotAvailable) {
    for (const char* action : {"solve", "transform", "convert-to", "validate"}) {
        Outcome r = run_ruvel(std::string(action) + " /nonexistent/missing.anml");
        EXPECT_NE(r.status, 0) << action;
        EXPECT_NE(r.err, "") << action;
        if (r.err.find("is not available yet") != std::string::npos) {
            EXPECT_EQ(r.status, 1) << action;
            EXPECT_EQ(r.err, std::string("ruvel: action '") + action + "' is not available yet\n");
        }
    }
}

TEST(RuvelFrontEnd, BadOptionsGiveTheParserMessageAndFail) {
    for (const char* args : {"--no-such-option", "solve --algorithm foo p.anml", "-w heavy solve",
                             "frobnicate"}) {
        Outcome r = run_ruvel(args);
        EXPECT_NE(r.status, 0) << args;
        EXPECT_NE(r.status, 1) << args;
        EXPECT_NE(r.err.find("Run with --help for more information."), std::string::npos)
            << args << ": " << r.err;
    }
}

// Writes `text` into a file of the system's temporary folder and returns its
// path; the file goes when the test program ends.
std::string scratch_file(const std::string& name, const std::string& text) {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("ruvel_cli_files_" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("ruvel_cli_files_" + std::to_string(::getpid()))); });
        return d;
    }();
    std::ofstream(dir / name) << text;
    return (dir / name).string();
}

std::string example(const char* name) { return std::string(RUVEL_SOURCE_DIR) + "/examples/" + name; }

TEST(RuvelSolve, PrintsThePlanOfAnExample) {
    Outcome r = run_ruvel("solve " + example("match_and_fuse.anml"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("light_match(m1)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mend_fuse(f2) [5]"), std::string::npos) << r.out;

    // Exact times with -R, and the search's records with -l 3.
    r = run_ruvel("solve -R -l 3 " + example("match_and_fuse.anml"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1/100: "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(" INFO: Start FTP\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" INFO: Final depth: "), std::string::npos) << r.err;
}

TEST(RuvelSolve, ReadsPddl) {
    const std::string domain = scratch_file("domain.pddl",
                                            "(define (domain lamp) (:requirements :durative-actions)\n"
                                            " (:predicates (on))\n"
                                            " (:durative-action switch :parameters () :duration (= ?duration 3)\n"
                                            "  :condition (at start (not (on))) :effect (at end (on))))\n");
    const std::string problem = scratch_file("problem.pddl",
                                             "(define (problem p) (:domain lamp) (:init) (:goal (on)))\n");
    Outcome r = run_ruvel("solve --pddl " + domain + " " + problem);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0: action_switch() [3]\n");
}

TEST(RuvelSolve, TellsNoPlanFromARefusedProblem) {
    Outcome r = run_ruvel("solve " + scratch_file("none.anml", "fluent boolean p := false;\ngoal [end] p;\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ruvel: solve: no plan found\n");

    r = run_ruvel("solve " + scratch_file("process.anml",
                                          "fluent boolean p := false;\nprocess grow() { [start] p := true; };\n"
                                          "goal [end] p;\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ruvel: InternalError: Processes are not supported!\n");

    r = run_ruvel("solve -a smt " + example("match_and_fuse.anml"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ruvel: solve: algorithm 'smt' is not available yet\n");
}

}  // namespace
