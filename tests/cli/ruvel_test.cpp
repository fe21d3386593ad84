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
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("ruvel: no action given\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Positionals:"), std::string::npos);
}

TEST(RuvelFrontEnd, UnsupportedActionsAreRefusedByName) {
    for (const char* action : {"code-generate", "trace-to-plan", "repl"}) {
        Outcome r = run_ruvel(std::string(action) + " p.anml");
        EXPECT_EQ(r.status, 2) << action;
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

// A directory opens like a file but has no text: every reader of every
// action refuses it instead of reading an empty or partial problem, and the
// message is one whole line.
TEST(RuvelFrontEnd, ADirectoryGivenAsInputIsRefusedByEveryReader) {
    const fs::path dir = fs::temp_directory_path() / ("ruvel_cli_dir_" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder");
    const std::string folder = (dir / "folder").string();
    const std::string domain = (dir / "domain.pddl").string();
    const std::string problem = (dir / "problem.pddl").string();
    const std::string plan = (dir / "p.plan").string();
    std::ofstream(domain) << "(define (domain d) (:predicates (p)))\n";
    std::ofstream(problem) << "(define (problem q) (:domain d) (:init) (:goal (p)))\n";
    std::ofstream(plan) << "0: light_match(m1) [8]\n";
    const std::string anml = std::string(RUVEL_SOURCE_DIR) + "/examples/rover.anml";
    const std::string match = std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml";
    for (const std::string& args :
         {"transform " + folder, "transform --pddl " + folder + " " + problem, "transform -P " + domain + " " + folder,
          "transform -t bounder -b " + folder + " " + anml, "solve " + folder, "solve -P " + folder + " " + folder,
          "solve -P " + domain + " " + folder, "convert-to --target pddl " + folder,
          "convert-to --target smv " + folder, "validate --plan " + plan + " " + folder,
          "validate --plan " + folder + " " + match}) {
        Outcome r = run_ruvel(args);
        EXPECT_EQ(r.status, 2) << args;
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

// A command line the parser refuses (an option or action not declared, a
// value outside the allowed ones, a value of the wrong type) is neither a
// plan nor "no plan": status 2, whatever the action.
TEST(RuvelFrontEnd, BadOptionsGiveTheParserMessageAndFail) {
    for (const char* args : {"--no-such-option", "solve --algorithm foo p.anml", "-w heavy solve", "frobnicate",
                             "solve -B nosuch p.anml", "validate -H many --plan p p.anml"}) {
        Outcome r = run_ruvel(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("Run with --help for more information."), std::string::npos)
            << args << ": " << r.err;
    }
}

// One rule for every action: 0 done, 1 answered no (no plan, an invalid
// plan), 2 could not answer. Each case is a path that used to give 1 for a
// failure, so that "no plan" and "could not read the problem" looked alike.
TEST(RuvelFrontEnd, ExitStatusTellsNoFromCouldNotAnswer) {
    const fs::path dir = fs::temp_directory_path() / ("ruvel_cli_status_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto file = [&](const std::string& name, const std::string& text) {
        std::ofstream((dir / name).string()) << text;
        return (dir / name).string();
    };
    const std::string example = std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml";
    const std::string domain = file("d.pddl",
                                    "(define (domain d) (:requirements :durative-actions :numeric-fluents)\n"
                                    " (:functions (fuel))\n"
                                    " (:durative-action go :parameters () :duration (= ?duration 1)\n"
                                    "  :condition (and) :effect (at end (decrease (fuel) 1))))\n");
    const std::string problem = file("p.pddl", "(define (problem p) (:domain d) (:init (= (fuel) 3)) (:goal (and)))\n");
    struct Case {
        std::string args;
        int status;
        std::string err;  // the start of standard error
    };
    const Case cases[] = {
        {"solve " + file("none.anml", "fluent boolean p := false;\ngoal [end] p;\n"), 1, "ruvel: solve: no plan found"},
        {"solve -a smt-incr " + example, 2, "ruvel: solve: algorithm 'smt-incr' is not available yet"},
        {"solve " + file("bad.anml", "fluent boolean p :=;\n"), 2, "ruvel: ParserError: "},
        {"solve " + (dir / "missing.anml").string(), 2, "ruvel: File '"},
        {"solve --pddl " + domain + " " + problem, 2,
         "ruvel: ParserError: " + domain + ": Numeric effect (decrease f e) is not supported; write it as (= f (- f e)) at line 4"},
        {"validate --plan " + file("bad.plan", "0: light_match(m1) [8]\n") + " " + example, 1,
         "ruvel: validate: the plan is not valid: "},
        // An argument of another type: the plan does not fit the problem.
        {"validate --plan " + file("f.plan", "0: light_match(f1) [8]\n") + " " + example, 2,
         "ruvel: ParserError: " + (dir / "f.plan").string() +
             ": The step does not fit the problem: the argument f1 is not a value of the type Match "
             "of parameter m at line 1\n"},
        {"validate --plan " + file("syntax.plan", "0: light_match(m1\n") + " " + example, 2, "ruvel: ParserError: "},
    };
    for (const Case& c : cases) {
        Outcome r = run_ruvel(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    fs::remove_all(dir);
}

// A domain without a problem, a problem without a domain and empty files
// are no problem to solve: the reader refuses them.
TEST(RuvelFrontEnd, PddlInputWithoutADomainOrAProblemIsRefused) {
    const fs::path dir = fs::temp_directory_path() / ("ruvel_cli_pddl_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto file = [&](const std::string& name, const std::string& text) {
        std::ofstream((dir / name).string()) << text;
        return (dir / name).string();
    };
    const std::string domain = file("d.pddl", "(define (domain d) (:predicates (p))\n"
                                              " (:durative-action a :parameters () :duration (= ?duration 1)\n"
                                              "  :condition (and) :effect (at end (p))))\n");
    const std::string problem = file("p.pddl", "(define (problem q) (:domain d) (:init) (:goal (p)))\n");
    const std::string empty = file("empty.pddl", "");
    const std::string comment = file("comment.pddl", "; nothing here\n");
    const std::string no_domain = "ruvel: ParserError: The PDDL input has no domain definition\n";
    const std::string no_problem = "ruvel: ParserError: The PDDL input has no problem definition\n";
    struct Case {
        std::string files;
        std::string err;
    };
    const Case cases[] = {
        {domain + " " + empty, no_problem}, {domain + " " + comment, no_problem}, {empty + " " + problem, no_domain},
        {problem + " " + problem, no_domain}, {domain + " " + domain, no_problem}, {empty + " " + empty, no_domain},
    };
    for (const Case& c : cases) {
        for (const char* action : {"solve -P ", "transform -P ", "convert-to --target pddl -P "}) {
            Outcome r = run_ruvel(action + c.files);
            EXPECT_EQ(r.status, 2) << action << c.files;
            EXPECT_EQ(r.err, c.err) << action << c.files;
            EXPECT_EQ(r.out, "") << action << c.files;
        }
    }
    // Both halves, in either order, still make a problem.
    EXPECT_EQ(run_ruvel("solve -P " + domain + " " + problem).status, 0);
    EXPECT_EQ(run_ruvel("solve -P " + problem + " " + domain).status, 0);
    fs::remove_all(dir);
}

// Output that cannot be written is a failure of the action: status 2 with a
// message, never 0 with the text lost.
TEST(RuvelFrontEnd, StandardOutputThatCannotBeWrittenFailsTheAction) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const fs::path dir = fs::temp_directory_path() / ("ruvel_cli_full_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string plan = (dir / "p.plan").string();
    std::ofstream(plan) << "0: light_match(m1) [8]\n1/100: mend_fuse(f2) [5]\n801/100: light_match(m2) [8]\n"
                           "401/50: mend_fuse(f1) [5]\n";
    const std::string match = std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml";
    for (const std::string& args :
         {"solve " + match, "transform " + match, "convert-to --target pddl " + match,
          "convert-to --target smv " + match, "validate --plan " + plan + " " + match, std::string("-v"), std::string("--help")}) {
        Outcome written = run_ruvel(args);
        ASSERT_EQ(written.status, 0) << args << "\n" << written.err;
        Outcome r = run_ruvel(args, "/dev/full");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.err, "ruvel: Unable to write the standard output\n") << args;
    }
    fs::remove_all(dir);
}

// Numbers the parser converts but no component can mean are refused before
// any action runs, naming the option and the value; the ends of each range
// are accepted.
TEST(RuvelFrontEnd, OptionValuesOutsideTheirRangeAreRefused) {
    const std::string match = std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml";
    struct Case {
        std::string options;
        std::string err;
    };
    const Case refused[] = {
        {"-l 99", "ruvel: option --logging-level (-l) takes 0..5, not 99\n"},
        {"-l -3", "ruvel: option --logging-level (-l) takes 0..5, not -3\n"},
        {"--logging-level 6", "ruvel: option --logging-level (-l) takes 0..5, not 6\n"},
        {"-j -4", "ruvel: option --ftp-diamond (-j) takes -1 or more, not -4\n"},
        {"-o -2", "ruvel: option --smt-optimization-rounds (-o) takes 0 or more, not -2\n"},
        {"-H -1", "ruvel: option --smt-max-horizon (-H) takes 0 or more, not -1\n"},
        {"--subgoals-reward 4", "ruvel: option --subgoals-reward takes 0..3, not 4\n"},
        {"-w 1.5", "ruvel: option --weight (-w) takes a value between 0 and 1, not 1.5\n"},
        {"-w -0.1", "ruvel: option --weight (-w) takes a value between 0 and 1, not -0.1\n"},
        {"-w nan", "ruvel: option --weight (-w) takes a value between 0 and 1, not nan\n"},
        // The value as written, not the number it was converted to.
        {"-w 1.0000001", "ruvel: option --weight (-w) takes a value between 0 and 1, not 1.0000001\n"},
        {"--weight=1e400", "ruvel: option --weight (-w) takes a value between 0 and 1, not 1e400\n"},
        {"-l 99999999999999999999", "ruvel: option --logging-level (-l) takes 0..5, not 99999999999999999999\n"},
        {"-l-99999999999999999999", "ruvel: option --logging-level (-l) takes 0..5, not -99999999999999999999\n"},
        // A value past the largest one the option holds is said to be too large.
        {"-j 99999999999999999999",
         "ruvel: option --ftp-diamond (-j) takes -1..9223372036854775807, not 99999999999999999999: the value is too "
         "large\n"},
        {"-H 99999999999999999999",
         "ruvel: option --smt-max-horizon (-H) takes 0..9223372036854775807, not 99999999999999999999: the value is "
         "too large\n"},
        {"-o 9223372036854775808",
         "ruvel: option --smt-optimization-rounds (-o) takes 0..9223372036854775807, not 9223372036854775808: the "
         "value is too large\n"},
        {"-H -99999999999999999999", "ruvel: option --smt-max-horizon (-H) takes 0 or more, not -99999999999999999999\n"},
        {"--logging-level=007", "ruvel: option --logging-level (-l) takes 0..5, not 007\n"},
        {"-j -0004", "ruvel: option --ftp-diamond (-j) takes -1 or more, not -0004\n"},
    };
    for (const Case& c : refused) {
        Outcome r = run_ruvel(c.options + " solve " + match);
        EXPECT_EQ(r.status, 2) << c.options;
        EXPECT_EQ(r.err, c.err) << c.options;
        EXPECT_EQ(r.out, "") << c.options;
    }
    // The ends of each range, with an action that reads the option (-H 0
    // leaves the SMT planner no horizon: no plan, status 1).
    const std::pair<const char*, int> accepted[] = {
        {"-l 0 transform", 0},        {"-l 5 transform", 0},        {"-j -1 solve", 0}, {"-j 0 solve", 0},
        {"-O -o 0 -H 0 solve -a smt", 1}, {"-w 0 solve", 0},           {"-w 1 solve", 0},
    };
    for (const auto& [options, status] : accepted) {
        Outcome r = run_ruvel(std::string(options) + " " + match);
        EXPECT_EQ(r.status, status) << options << "\n" << r.err;
    }
}

// Every message of the front end is one line or more, each ended by a line
// feed, also where it carries the text of an error.
TEST(RuvelFrontEnd, EveryMessageEndsWithALineFeed) {
    const fs::path dir = fs::temp_directory_path() / ("ruvel_cli_lines_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string folder = dir.string();
    const std::string match = std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml";
    for (const std::string& args :
         {"solve -P " + folder + " " + folder, "solve -P " + folder + "/missing " + folder, "solve " + folder,
          "solve " + folder + "/missing.anml", std::string("solve"), "solve -a ctp " + match, "transform -t bounder " + match,
          "validate " + match, "convert-to " + match, "-l 9 solve " + match}) {
        Outcome r = run_ruvel(args);
        EXPECT_EQ(r.status, 2) << args;
        ASSERT_FALSE(r.err.empty()) << args;
        EXPECT_EQ(r.err.back(), '\n') << args << ": " << r.err;
        EXPECT_EQ(r.err.find("\n\n"), std::string::npos) << args << ": " << r.err;
    }
    fs::remove_all(dir);
}

}  // namespace
