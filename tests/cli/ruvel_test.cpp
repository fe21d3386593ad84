// Runs the built `ruvel` executable and checks its exit status and output.
#include <gtest/gtest.h>

#include <unistd.h>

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

// A directory opens like a file but has no text: every reader refuses it
// instead of reading an empty or partial problem.
TEST(RuvelFrontEnd, ADirectoryGivenAsInputIsRefusedByEveryReader) {
    const fs::path dir = fs::temp_directory_path() / ("ruvel_cli_dir_" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder");
    const std::string folder = (dir / "folder").string();
    const std::string domain = (dir / "domain.pddl").string();
    const std::string problem = (dir / "problem.pddl").string();
    std::ofstream(domain) << "(define (domain d) (:predicates (p)))\n";
    std::ofstream(problem) << "(define (problem q) (:domain d) (:init) (:goal (p)))\n";
    const std::string anml = std::string(RUVEL_SOURCE_DIR) + "/examples/rover.anml";
    for (const std::string& args :
         {"transform " + folder, "transform --pddl " + folder + " " + problem, "transform -P " + domain + " " + folder,
          "transform -t bounder -b " + folder + " " + anml}) {
        Outcome r = run_ruvel(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, "ruvel: InvalidParameterError: File '" + folder + "' cannot be read!\n") << args;
        EXPECT_EQ(r.out, "") << args;
    }
    fs::remove_all(dir);
}

// A logging level on the command line sends the log records to standard
// error; the problem text stays alone on standard output.
TEST(RuvelFrontEnd, ALoggingLevelWritesRecordsToStandardError) {
    const std::string robots = std::string(RUVEL_SOURCE_DIR) + "/examples/robots.anml";
    Outcome quiet = run_ruvel("transform -t flattener " + robots);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    for (const char* level : {"-l 4", "--logging-level 5"}) {
        Outcome r = run_ruvel(std::string(level) + " transform -t flattener " + robots);
        EXPECT_EQ(r.status, 0) << level;
        EXPECT_EQ(r.out, quiet.out) << level;
        EXPECT_NE(r.err.find(" DEBUG: Flattener started!\n"), std::string::npos) << level << ": " << r.err;
    }
    Outcome info = run_ruvel("-l 3 transform -t flattener " + robots);
    EXPECT_EQ(info.err.find("DEBUG"), std::string::npos) << info.err;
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

}  // namespace
