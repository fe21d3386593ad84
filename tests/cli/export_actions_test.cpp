// The `validate` and `convert-to` actions of the front end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "cli/cli_runner.h"
#include "competition_problems.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Outcome;
using cli_test::run_ruvel;
using cli_test::slurp;

using cli_test::kMatchAndFuse;
using cli_test::kSource;

// The satellite competition problem (instance 1), or empty paths.
struct Pair {
    std::string domain;
    std::string problem;
};
// The caller tests only `domain` for emptiness; that is enough because the two paths are filled
// together or left empty together.
Pair satellite() {
    const fs::path root = ruvel::testing::benchmarks_dir();
    // Without a benchmarks folder the empty braces give a Pair of two empty strings, which the
    // PDDL test takes as its sign to skip.
    if (root.empty()) return {};
    const fs::path folder = root / "pddl/ipc2002-satellite-time-simple-automatic";
    return {(folder / "domain.pddl").string(), (folder / "instance-1.pddl").string()};
}

// Gives each test a fresh folder that exists before its body starts and is removed with its
// contents when the fixture is destroyed. A path from `file` or `path` is therefore of use within
// that one test.
class ExportActionsTest : public ::testing::Test {
protected:
    ExportActionsTest() {
        std::random_device seed;
        // create_directory returns false when the folder is already there, so a taken name leads
        // to another draw and two test processes at once do not share a folder. An error of the
        // system, such as a temporary folder that cannot be written, throws and so ends the loop.
        do dir = fs::temp_directory_path() / ("ruvel_cli_export_" + std::to_string(seed()));
        while (!fs::create_directory(dir));
    }
    ~ExportActionsTest() override { fs::remove_all(dir); }

    // The stream is a temporary, so it is flushed and closed at the end of its statement and the
    // program started next reads the whole text. Writing to a name used before replaces the old
    // content.
    std::string file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    // Builds the name without creating anything, so it serves both for files the program is to
    // write and for files that must be missing.
    std::string path(const std::string& name) { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(ExportActionsTest, ValidateAnswersWithItsExitStatus) {
    // Each repair lies within the burning time of one match: the first match burns from 0 to 8 and
    // the first repair runs from 0.01 to 5.01; the second match burns from 8.01 to 16.01 and the
    // second repair runs from 8.02 to 13.02.
    const std::string valid =
        "0: light_match(m1) [8]\n0.01: mend_fuse(f1) [5]\n8.01: light_match(m2) [8]\n8.02: mend_fuse(f2) [5]\n";
    Outcome ok = run_ruvel("validate --plan " + file("good.plan", valid) + " " + kMatchAndFuse);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "The plan is valid\n");
    EXPECT_EQ(ok.err, "");

    // There is no second match here: the repair of f2 runs from 5.02 to 10.02, but the light of m1
    // ends at 8, inside it.
    Outcome bad = run_ruvel("validate --plan " +
                            file("bad.plan", "0: light_match(m1) [8]\n0.01: mend_fuse(f1) [5]\n5.02: mend_fuse(f2) [5]\n") +
                            " " + kMatchAndFuse);
    // Status 1 means that the plan was read and judged not valid; input that cannot be used gives
    // 2, as the tests below check.
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    // The message gives times as exact fractions: the start 5.02 is 502/100, reduced to 251/50.
    EXPECT_EQ(bad.err,
              "ruvel: validate: the plan is not valid: Durative Condition [all] light of step mend_fuse(f2) at time "
              "251/50 is violated at time 8\n");
}

// A plan printed with a smaller plan-epsilon is validated with that epsilon:
// without it, its happenings 0.001 apart are refused as too close.
TEST_F(ExportActionsTest, ValidateChecksWithThePlanEpsilonSolveWasGiven) {
    // The standard output of solve is stored as it stands and becomes the plan file, so the
    // printed form must be one that validate reads.
    Outcome solved = run_ruvel("-R solve -e 0.001 " + kMatchAndFuse);
    ASSERT_EQ(solved.status, 0) << solved.err;
    const std::string plan = file("tight.plan", solved.out);
    // Makes sure the plan really has times in thousandths. If it had none, the strict run below
    // could accept it and the test would say nothing about the epsilon.
    ASSERT_NE(solved.out.find("/1000"), std::string::npos) << solved.out;

    Outcome ok = run_ruvel("validate -e 0.001 --plan " + plan + " " + kMatchAndFuse);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "The plan is valid\n");
    // With no -e the default of 1/100 holds, so the same file that was just accepted is now an
    // invalid plan, status 1.
    Outcome strict = run_ruvel("validate --plan " + plan + " " + kMatchAndFuse);
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("interfering happenings of different steps lie at least plan-epsilon (1/100) apart!"),
              std::string::npos)
        << strict.err;
    // An epsilon of 0 is refused as an option value, hence status 2 and not the 1 of a plan that
    // fails its check.
    Outcome bad = run_ruvel("validate -e 0 --plan " + plan + " " + kMatchAndFuse);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
}

TEST_F(ExportActionsTest, ValidateReadsPddlProblems) {
    Pair sat = satellite();
    // The skip returns from the test, so it has to come before the empty paths are put into a
    // command line.
    if (sat.domain.empty()) GTEST_SKIP() << ruvel::testing::no_benchmarks_reason();
    // All steps but the last one needed, the image of Star5. From the calibration on, each step
    // starts 0.01 after the one before it ends: the last turn runs from 34.06 to 39.06, so the
    // missing image can start at 39.07.
    const std::string head =
        "0: action_switch_on(instrument0, satellite0) [2]\n"
        "0: action_turn_to(satellite0, GroundStation2, Phenomenon6) [5]\n"
        "5.01: action_calibrate(satellite0, instrument0, GroundStation2) [5]\n"
        "10.02: action_turn_to(satellite0, Phenomenon6, GroundStation2) [5]\n"
        "15.03: action_take_image(satellite0, Phenomenon6, instrument0, thermograph0) [7]\n"
        "22.04: action_turn_to(satellite0, Phenomenon4, Phenomenon6) [5]\n"
        "27.05: action_take_image(satellite0, Phenomenon4, instrument0, thermograph0) [7]\n"
        "34.06: action_turn_to(satellite0, Star5, Phenomenon4) [5]\n";
    const std::string pddl = " --pddl " + sat.domain + " " + sat.problem;
    Outcome ok = run_ruvel("validate --plan " +
                           file("sat.plan", head + "39.07: action_take_image(satellite0, Star5, instrument0, thermograph0) [7]\n") +
                           pddl);
    EXPECT_EQ(ok.status, 0) << ok.err;
    // The same plan with one change, 6 in place of 7 as the last duration, so the message can come
    // from nothing else. The start 39.07 is printed as 3907/100.
    Outcome wrong_duration = run_ruvel(
        "validate --plan " +
        file("sat2.plan", head + "39.07: action_take_image(satellite0, Star5, instrument0, thermograph0) [6]\n") + pddl);
    EXPECT_EQ(wrong_duration.status, 1);
    EXPECT_EQ(wrong_duration.err,
              "ruvel: validate: the plan is not valid: The duration 6 of step action_take_image(satellite0, Star5, "
              "instrument0, thermograph0) at time 3907/100 is not the action's duration 7!\n");
    // Without the image step the plan ends at 34.06 + 5 = 39.06. The goal is reported as violated
    // at 2003/50 = 40.06, which is one time unit after that end.
    Outcome missed_goal = run_ruvel("validate --plan " + file("sat3.plan", head) + pddl);
    EXPECT_EQ(missed_goal.status, 1);
    EXPECT_EQ(missed_goal.err,
              "ruvel: validate: the plan is not valid: Condition [end] have_image(Star5, thermograph0) of the "
              "problem is violated at time 2003/50!\n");
}

TEST_F(ExportActionsTest, ValidateReportsMissingInput) {
    struct Case {
        std::string args;
        // The complete standard error, compared for equality, so an additional line would fail the
        // case too.
        std::string err;
    };
    // The file x.plan is not created by the test, yet its cases complain of the number of problem
    // files or of the missing ANML file: those checks come before the plan is opened. The folder
    // given as a plan does exist, so it is refused as unreadable and not as missing.
    const Case cases[] = {
        {"validate " + kMatchAndFuse, "ruvel: validate: no plan given (--plan PLAN)\n"},
        {"validate --plan " + path("none.plan") + " " + kMatchAndFuse,
         "ruvel: File '" + path("none.plan") + "' does not exist!\n"},
        {"validate --plan " + dir.string() + " " + kMatchAndFuse,
         "ruvel: InvalidParameterError: File '" + dir.string() + "' cannot be read!\n"},
        {"validate --plan x.plan", "ruvel: validate: expected one ANML file, got 0\n"},
        {"validate --plan x.plan --pddl " + kMatchAndFuse, "ruvel: validate: expected a PDDL domain and a problem file, got 1 files\n"},
        {"validate --plan x.plan " + path("missing.anml"), "ruvel: File '" + path("missing.anml") + "' does not exist!\n"},
    };
    for (const Case& c : cases) {
        Outcome r = run_ruvel(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
    // A plan naming an action the problem does not have is an error.
    // The error names the plan's file, since the problem's is read too.
    const std::string unknown_plan = file("u.plan", "0: fly() [1]\n");
    Outcome unknown = run_ruvel("validate --plan " + unknown_plan + " " + kMatchAndFuse);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "ruvel: ParserError: " + unknown_plan + ": Action not found: fly at line 1\n");
    const std::string syntax_plan = file("s.plan", "0: light_match(m1) [8]\n1: fly( [1]\n");
    Outcome syntax = run_ruvel("validate --plan " + syntax_plan + " " + kMatchAndFuse);
    EXPECT_EQ(syntax.status, 2);
    EXPECT_EQ(syntax.err,
              "ruvel: ParserError: " + syntax_plan + ": The arguments of 'fly' are not closed by ')' at line 2\n");
}

TEST_F(ExportActionsTest, ConvertToPddlWritesFilesThatReadBack) {
    std::string domain = path("domain.pddl");
    std::string problem = path("problem.pddl");
    Outcome r = run_ruvel("convert-to --target pddl --output-domain " + domain + " --output-problem " + problem + " " +
                          kMatchAndFuse);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match at the very start alone, so comparing its result with 0 is a
    // test for a prefix. The rest of the text is covered by reading it back below.
    EXPECT_EQ(slurp(domain).rfind("(define (domain pddldomain)\n", 0), 0u);
    EXPECT_EQ(slurp(problem).rfind("(define (problem pddlproblem)\n    (:domain pddldomain)\n", 0), 0u);
    // Reading PDDL puts `action_` before the name of an action and `_param_` before that of a
    // parameter, so mend_fuse(f) comes back as action_mend_fuse(_param_f).
    Outcome again = run_ruvel("transform --pddl " + domain + " " + problem);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("action action_mend_fuse(Fuse _param_f)"), std::string::npos) << again.out;

    // Without output files both texts go to standard output.
    Outcome printed = run_ruvel("convert-to --target pddl " + kMatchAndFuse);
    EXPECT_EQ(printed.status, 0);
    // The domain comes first and the problem follows directly, with no separator, so the output
    // equals the two files joined in that order.
    EXPECT_EQ(printed.out, slurp(domain) + slurp(problem));

    // PDDL input works the same way.
    Outcome from_pddl = run_ruvel("convert-to --target pddl --pddl " + domain + " " + problem);
    EXPECT_EQ(from_pddl.status, 0) << from_pddl.err;
    // The prefix gained on reading is part of the name by now, so the writer puts it into the new
    // PDDL text.
    EXPECT_NE(from_pddl.out.find("(:durative-action action_mend_fuse"), std::string::npos);
}

// An inner point that the shortest run of an uncertain duration leaves after
// its end: the planners, the intermediate effects compiler and the PDDL
// writer refuse it alike, and nothing is written.
TEST_F(ExportActionsTest, AnInnerPointAfterTheShortestRunIsRefusedAlike) {
    // The point start + 2 lies within the action for durations from 2 to 4, but the interval also
    // allows 1, where it would fall one unit after the end. That shortest run is what the refusal
    // names.
    const std::string problem = file("ie.anml",
                                     "fluent boolean p := false;\nfluent boolean g := false;\n"
                                     "action a() { duration :in [1, 4]; [start + 2] p := true; [end] g := true; };\n"
                                     "goal [end] g and p;\n");
    // The list holds plain character arrays; taking each as a std::string is what lets the command
    // be joined with + in the loop.
    for (const std::string action :
         {"solve -R", "transform -t intermediate-effects-compiler", "convert-to --target pddl"}) {
        Outcome r = run_ruvel(action + " " + problem);
        EXPECT_EQ(r.status, 2) << action;
        EXPECT_EQ(r.out, "") << action;
        EXPECT_EQ(r.err,
                  "ruvel: InternalError: Action a cannot run for every duration it may take: at duration 1, "
                  "[(start + 2)] (p := true) falls after its end\n")
            << action;
    }
}

// A lower bound of an uncertain duration read from a parameter is read per
// step: every planner, the uncertainty compiler and validate take the
// action, whose runs are never shorter than the parameter's least value; so
// is one read through a constant with arguments, a member of a constant
// object, or a fluent nothing writes, the value it keeps.
TEST_F(ExportActionsTest, AnUncertainLowerBoundReadFromAParameterIsTakenByEveryConsumer) {
    // Makes p true at the end of `on`, at time 1 in each plan below, so that a `watch` starting at
    // 1 or 1.01 finds it true one unit after its start.
    const std::string head =
        "fluent boolean p := false;\nfluent boolean g := false;\n"
        "action on() { duration := 1; [end] p := true; };\n";
    // Both members hold the paths of files already written, not their text.
    struct Case {
        std::string problem;
        std::string plan;
    };
    // In each case the shortest run is 2, so start + 1 stays inside it. For the first, watch(2) at
    // 1 may take 2 to 4 and is run for 4, with p read at 2. In the `contains` case the window from
    // start + 1 to end - 1 shrinks to one point at duration 2 and is 2 to 3 for the listed run of
    // 3.
    const Case cases[] = {
        {file("point.anml", head +
                                "action watch(integer[2, 3] n) { duration :in [n, 4]; [start + 1] p; [end] g := true; };\n"
                                "goal [end] g;\n"),
         file("point.plan", "0: on() [1]\n1: watch(2) [4]\n")},
        {file("contains.anml", head +
                                   "action watch(integer[2, 2] n) { duration :in [n, 3]; [start + 1, end - 1] contains p; "
                                   "[end] g := true; };\ngoal [end] g;\n"),
         file("contains.plan", "0: on() [1]\n1: watch(2) [3]\n")},
        {file("argument.anml", "type L;\ninstance L l1, l2;\nconstant integer lo(L x);\nlo(l1) := 2;\nlo(l2) := 3;\n" +
                                   head + "action watch(L x) { duration :in [lo(x), 4]; [start + 1] p; [end] g := true; };\n"
                                   "goal [end] g;\n"),
         file("argument.plan", "0: on() [1]\n1.01: watch(l1) [2]\n")},
        {file("member.anml", "type R with { constant integer w; };\ninstance R r1, r2;\nr1.w := 2;\nr2.w := 3;\n"
                                 "constant R rr := r1;\n" + head +
                                 "action watch() { duration :in [rr.w, 4]; [start + 1] p; [end] g := true; };\n"
                                 "goal [end] g;\n"),
         file("member.plan", "0: on() [1]\n1.01: watch() [2]\n")},
        {file("fluent.anml", "fluent integer lo := 2;\n" + head +
                                 "action watch() { duration :in [lo, 4]; [start + 1] p; [end] g := true; };\n"
                                 "goal [end] g;\n"),
         file("fluent.plan", "0: on() [1]\n1.01: watch() [2]\n")},
    };
    for (const Case& c : cases) {
        // The five problems go through the same checks, so the path is added to a failure to tell
        // which one it was.
        SCOPED_TRACE(c.problem);
        Outcome valid = run_ruvel("validate --plan " + c.plan + " " + c.problem);
        EXPECT_EQ(valid.status, 0) << valid.err;
        for (const std::string solve : {"-R solve", "-R solve -a zavudod -T", "-R solve -a smt -H 10",
                                        "-R solve -a smt -H 10 -O -o 2"}) {
            Outcome r = run_ruvel(solve + " " + c.problem);
            // Stops the test at once, since the output of a failed solve is no plan to validate.
            ASSERT_EQ(r.status, 0) << solve << ": " << r.err;
            // A planner's own answer must pass the validator as well, not just the plan written by
            // hand. The file solved.plan is overwritten on each round.
            Outcome checked = run_ruvel("validate --plan " + file("solved.plan", r.out) + " " + c.problem);
            EXPECT_EQ(checked.status, 0) << solve << ": " << r.out << checked.err;
        }
        Outcome compiled = run_ruvel("transform -t temporal-uncertainty-compiler " + c.problem);
        EXPECT_EQ(compiled.status, 0) << compiled.err;
    }
}

// A time that reads a fluent is refused by every command, naming it and
// its statement, with the status of a refused problem.
TEST_F(ExportActionsTest, ATimeReadFromAFluentIsRefusedByEveryCommand) {
    // No action writes k, so its value stays 1, and still it may not stand in a time. A duration
    // bound is treated differently: the test above has one read from such a fluent and accepted.
    const std::string problem = file("timed.anml",
                                     "fluent integer k := 1;\nfluent float f := 0;\nfluent boolean g := false;\n"
                                     "action a() { duration := 2; [start + k] f := 3; };\n"
                                     "action b() { duration := 1; [start] f == 3; [end] g := true; };\ngoal [end] g;\n");
    // With k read as 1, f would become 3 at time 1, before b reads it at 1.01. The plan's times
    // thus give validate no other ground to refuse.
    const std::string plan = file("timed.plan", "0: a() [2]\n1.01: b() [1]\n");
    const std::string refused =
        "InvalidParameterError: A time must be start, end, a constant, start + c or end - c, found: (start + k), "
        "which reads the fluent k, known only in a state (in the statement [(start + k)] (f := 3) of the action a)\n";
    const std::string commands[] = {"solve", "solve -a zavudod -T", "solve -a iw -T", "solve -a smt -H 8",
                                    "validate --plan " + plan, "convert-to --target pddl",
                                    "convert-to --target smv --output-model " + path("timed.smv")};
    for (const std::string& command : commands) {
        Outcome r = run_ruvel(command + " " + problem);
        EXPECT_EQ(r.status, 2) << command;
        // Searches for the message instead of comparing the whole output, so a command may put
        // text of its own around it.
        EXPECT_NE(r.err.find(refused), std::string::npos) << command << ": " << r.err;
        EXPECT_EQ(r.out, "") << command;
    }
}

TEST_F(ExportActionsTest, ConvertToSmvWritesTheModel) {
    std::string model = path("model.smv");
    Outcome r = run_ruvel("convert-to --target smv --output-model " + model + " " + kMatchAndFuse);
    EXPECT_EQ(r.status, 0) << r.err;
    // A prefix test again: the model must open with these lines, whatever follows.
    EXPECT_EQ(slurp(model).rfind("MODULE main\nVAR\n  t__ : real;\n", 0), 0u);
    Outcome printed = run_ruvel("convert-to --target smv " + kMatchAndFuse);
    // The model goes to standard output when no file is named, and must be the same text byte for
    // byte.
    EXPECT_EQ(printed.out, slurp(model));
}

// Both output files hold known text beforehand, so a refusal that came after a file had been
// opened for writing would show as lost or changed content.
TEST_F(ExportActionsTest, ConvertToRefusalsLeaveFilesAlone) {
    std::string domain = file("domain.pddl", "old domain");
    std::string problem = file("problem.pddl", "old problem");
    // Refused by every planner: the writers refuse it with their message.
    const std::string twice = file("twice.anml",
                                   "type L;\ninstance L a, b;\nfluent boolean r(L x);\nfluent boolean g := false;\n"
                                   "[start] forall(L v) { r(v) := true; };\n[start] r(b) := false;\n"
                                   "action go() { duration := 1; [start] r(b); [end] g := true; };\ngoal [end] g;\n");
    // The quotient is kept as the exact number 1/3, which no finite decimal equals; the writer
    // refuses it rather than rounding.
    const std::string third = file("third.anml", "fluent float x := 1.0 / 3;\n");
    struct Case {
        std::string args;
        std::string err;
    };
    // The SMV cases also write to `domain`, so one pair of checks serves both targets. In `twice`
    // the forall already sets r(b), and the next statement sets it again. In the last case the
    // domain path can be written and the problem's folder is missing: the domain must stay
    // untouched although it is named first.
    const Case cases[] = {
        {"convert-to --output-domain " + domain + " --output-problem " + problem + " " + kSource + "/examples/rover.anml",
         "ruvel: convert-to: no target given (--target pddl or smv)\n"},
        {"convert-to --target uppaal " + kMatchAndFuse, "ruvel: convert-to: target 'uppaal' is not available\n"},
        {"convert-to --target pddl --output-domain " + domain + " " + kMatchAndFuse,
         "ruvel: convert-to: --output-domain and --output-problem must be given together\n"},
        {"convert-to --target pddl --output-domain " + domain + " --output-problem " + problem + " " + kSource +
             "/examples/rover.anml",
         "ruvel: InternalError: The type of a fluent has to be boolean or rational only!\n"},
        {"convert-to --target smv --output-model " + domain + " " + kSource + "/examples/rover.anml",
         "ruvel: InternalError: The SMV model has no form for a decrease effect: (energy :-= 10)\n"},
        {"convert-to --target pddl --output-domain " + domain + " --output-problem " + problem + " " + twice,
         "ruvel: InvalidParameterError: Found a double-initialization of fluent: r(b)\n"},
        {"convert-to --target smv --output-model " + domain + " " + twice,
         "ruvel: InvalidParameterError: Found a double-initialization of fluent: r(b)\n"},
        {"convert-to --target pddl --output-domain " + domain + " --output-problem " + problem + " " + third,
         "ruvel: InvalidParameterError: The initial value [start] (x := (1.0 / 3)) cannot be written in PDDL: PDDL "
         "writes a number in decimal, and 1/3 has no exact decimal form\n"},
        {"convert-to --target pddl --output-domain " + domain + " --output-problem " + path("no/dir/p.pddl") + " " +
             kMatchAndFuse,
         "ruvel: Unable to open file '" + path("no/dir/p.pddl") +
             "' for writing! No such file or directory: there is no folder '" + path("no") + "'\n"},
    };
    for (const Case& c : cases) {
        Outcome r = run_ruvel(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(slurp(domain), "old domain") << c.args;
        EXPECT_EQ(slurp(problem), "old problem") << c.args;
    }
}

// The domain and problem paths naming one file are refused before anything
// is read or written, however they are spelled; relative paths are read
// from the test's folder.
TEST_F(ExportActionsTest, ConvertToPddlRefusesOneFileForBothTexts) {
    const std::string kept = file("both.pddl", "kept");
    // Two names for one existing file. Their paths differ even when made absolute and normal, so
    // they can be matched only by asking the file system whether they are the same file.
    fs::create_hard_link(kept, dir / "hard.pddl");
    // Has to exist for the spelling sub/../x.pddl to lead anywhere.
    fs::create_directory(dir / "sub");
    // In the first three pairs x.pddl does not exist yet, so the clash has to be found from the
    // paths; in the last both names exist and the clash lies in the file itself.
    const std::pair<std::string, std::string> cases[] = {
        {"x.pddl", "./x.pddl"},
        {"x.pddl", "sub/../x.pddl"},
        {path("x.pddl"), "x.pddl"},
        {"both.pddl", "hard.pddl"},
    };
    // The working folder belongs to the whole process and is inherited by the program started from
    // it. It is put back after the loop so that later tests do not run in a folder that the
    // fixture has removed; the checks in the loop are EXPECT, which do not leave the test early.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    for (const auto& [domain, problem] : cases) {
        Outcome r = run_ruvel("convert-to --target pddl --output-domain " + domain + " --output-problem " + problem +
                              " " + kMatchAndFuse);
        EXPECT_EQ(r.status, 2) << domain << " " << problem;
        // The path is given as it was typed for the domain, not in a resolved form.
        EXPECT_EQ(r.err, "ruvel: convert-to: The PDDL domain and problem cannot be written to one file: '" + domain +
                             "'\n");
        EXPECT_EQ(r.out, "");
    }
    fs::current_path(before);
    EXPECT_FALSE(fs::exists(dir / "x.pddl"));
    // Checks the content through the full path, so it does not matter that the working folder has
    // been changed back.
    EXPECT_EQ(slurp(kept), "kept");
}

}  // namespace
