// Runs the built `ruvel` executable and checks its exit status and output.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_runner.h"

namespace {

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

}  // namespace
