// The `solve` action of the front end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "cli/cli_runner.h"
#include "export/export_test_support.h"
#include "parsers/anml_test_support.h"
#include "planners/plan_replay.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Outcome;
using cli_test::run_ruvel;

using cli_test::kMatchAndFuse;
// Runs the `solve` action of the `ruvel` executable with several planners and checks status, plan
// text and messages. Problems are written into a folder of the test's own, and their paths go on
// the command line. Where the exact plan is not fixed, the printed text is saved and given back to
// `validate`, and in some tests also to replay_error(), which checks it inside the test process.
// Status 0 means a plan was printed, 1 that there is none, 2 that the problem or the algorithm was
// refused.
const std::string kRobots = std::string(RUVEL_SOURCE_DIR) + "/examples/robots.anml";

class SolveActionTest : public ::testing::Test {
protected:
    SolveActionTest() {
        std::random_device seed;
        // The number only makes a clash unlikely; it is create_directory returning false for an
        // existing folder that forces another draw. Without the loop two runs could share a
        // folder, and the first to finish would delete the other's files.
        do dir = fs::temp_directory_path() / ("ruvel_cli_solve_" + std::to_string(seed()));
        while (!fs::create_directory(dir));
    }
    ~SolveActionTest() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        // An existing file of the same name is overwritten, which lets the loops below reuse
        // plan.txt for each option set. The stream is a temporary, so it is flushed and closed
        // before the path is returned.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }

    fs::path dir;
};

TEST_F(SolveActionTest, PrintsThePlanOfAnExample) {
    Outcome r = run_ruvel("solve " + kMatchAndFuse);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("light_match(m1)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mend_fuse(f2) [5]"), std::string::npos) << r.out;

    // The printed plan is valid for the problem.
    const std::string plan = write("plan.txt", r.out);
    // The output goes to `validate` unchanged, so this also checks that the plan format `solve`
    // prints is one the plan reader accepts.
    Outcome check = run_ruvel("validate --plan " + plan + " " + kMatchAndFuse);
    EXPECT_EQ(check.status, 0) << check.err;

    // Exact times with -R, and the search's records with -l 3.
    r = run_ruvel("solve -R -l 3 " + kMatchAndFuse);
    EXPECT_EQ(r.status, 0) << r.err;
    // With -R times are printed as fractions: a start at 0.01 reads 1/100.
    EXPECT_NE(r.out.find("1/100: "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(" INFO: Start FTP\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" INFO: Final depth: "), std::string::npos) << r.err;
}

TEST_F(SolveActionTest, ReadsPddl) {
    const std::string domain = write("domain.pddl",
                                     "(define (domain lamp) (:requirements :durative-actions)\n"
                                     " (:predicates (on))\n"
                                     " (:durative-action switch :parameters () :duration (= ?duration 3)\n"
                                     "  :condition (at start (not (on))) :effect (at end (on))))\n");
    const std::string problem = write("problem.pddl", "(define (problem p) (:domain lamp) (:init) (:goal (on)))\n");
    Outcome r = run_ruvel("solve --pddl " + domain + " " + problem);
    EXPECT_EQ(r.status, 0) << r.err;
    // The PDDL action `switch` is printed as action_switch. The empty :init leaves `on` false, so
    // the start condition holds at once and the step can begin at 0.
    EXPECT_EQ(r.out, "0: action_switch() [3]\n");
}

TEST_F(SolveActionTest, TellsNoPlanFromARefusedProblem) {
    // With no action and no timed change nothing can make p true. The problem itself is well
    // formed, so the answer is "no plan" and not a refusal.
    Outcome r = run_ruvel("solve " + write("none.anml", "fluent boolean p := false;\ngoal [end] p;\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ruvel: solve: no plan found\n");

    r = run_ruvel("solve " + write("process.anml",
                                   "fluent boolean p := false;\nprocess grow() { [start] p := true; };\n"
                                   "goal [end] p;\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ruvel: InternalError: Processes are not supported!\n");

    // The option parser accepts the name ctp, so the message comes from `solve` itself, and the
    // problem used here is one the default planner solves.
    r = run_ruvel("solve -a ctp " + kMatchAndFuse);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ruvel: solve: algorithm 'ctp' is not available yet\n");
}

// Initial values given twice: the same value is one value for every
// planner; a value that reads a fluent beside another value is refused by
// every one alike.
TEST_F(SolveActionTest, InitialValuesGivenTwice) {
    const std::string alike = write("alike.anml",
                                    "fluent boolean p;\n[start] p := false;\n[start] p := false;\n"
                                    "action a() { duration := 1; [end] p := true; };\ngoal [end] p;\n");
    // The goal is already true, so a planner that let the second value pass would have nothing
    // left to solve and would not end with status 2.
    const std::string reads = write("reads.anml", "fluent boolean a;\n[start] a := false;\n[start] a := a;\ngoal true;\n");
    // Each entry follows `-a`, so it starts with the algorithm and may carry options of its own:
    // "smt -H 5" becomes `solve -R -a smt -H 5`, which tries the horizons 2, 3 and 4.
    for (const char* planner : {"ftp", "ftp -d", "zavudod -T", "iw -T", "smt -H 5"}) {
        const std::string args = std::string("solve -R -a ") + planner + " ";
        Outcome r = run_ruvel(args + alike);
        EXPECT_EQ(r.status, 0) << planner << "\n" << r.err;
        EXPECT_EQ(r.err, "") << planner;
        r = run_ruvel(args + reads);
        EXPECT_EQ(r.status, 2) << planner;
        EXPECT_EQ(r.out, "") << planner;
        EXPECT_EQ(r.err, "ruvel: InvalidParameterError: Found a double-initialization of fluent: a\n") << planner;
    }
}

// The replay of the tests, which also keeps interfering happenings of
// different steps "plan-epsilon" apart; empty when the plan passes.
std::string replay_error(const std::string& problem_path, const std::string& plan_text) {
    std::ifstream in(problem_path);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a string.
    const std::string problem_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The problem, the plan read from the text and the replay all use this one environment, so it
    // is created first and outlives them.
    ruvel::Environment env;
    auto problem = ruvel::testing::parse_anml(env, problem_text);
    return ruvel::testing::replay_plan(env, problem, ruvel::testing::read_plan(env, problem, plan_text)).error;
}

TEST_F(SolveActionTest, SmtPlannerFindsAValidPlanWithinItsHorizon) {
    for (const char* options : {"-a smt -R", "-a smt -R -O"}) {
        SCOPED_TRACE(options);
        Outcome r = run_ruvel(std::string("solve ") + options + " " + kMatchAndFuse);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("mend_fuse(f2)"), std::string::npos) << r.out;
        Outcome check = run_ruvel("validate --plan " + write("plan.txt", r.out) + " " + kMatchAndFuse);
        EXPECT_EQ(check.status, 0) << check.err;
        // Needed beside `validate`: the replay also rejects a plan whose interfering happenings
        // lie closer together than the epsilon.
        EXPECT_EQ(replay_error(kMatchAndFuse, r.out), "") << r.out;
    }
    // Horizons are tried from 2 while below -H: 3 leaves no room for the
    // four steps.
    Outcome r = run_ruvel("solve -a smt -H 3 " + kMatchAndFuse);
    // Only horizon 2 is tried here. Status 1 therefore means no plan within the bound, not that
    // the problem has none: the loop above solves the same file.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ruvel: solve: no plan found\n");
}

// Timed facts on one fluent closer than "plan-epsilon" stand at their times:
// the forward planner plans around them with every option set, and a plan
// `validate` accepts. Facts so close that plans, read to 5 decimals, put
// them at one instant are refused, naming both, with status 2.
TEST_F(SolveActionTest, TimedFactsCloserThanEpsilon) {
    const std::string facts = "fluent boolean h := false;\nfluent boolean g := false;\n[0.5] h := true;\n";
    const std::string rest = "action a1() { duration := 1; [end] g := true; };\ngoal [end] g;\n";
    // The two facts are 0.505 - 0.5 = 0.005 apart, half of the 0.01 that separates dependent steps
    // in the plans of these tests. The action does not touch h, so the facts need not keep it from
    // reaching the goal.
    const std::string close = write("close.anml", facts + "[0.505] h := false;\n" + rest);
    for (const char* options : {"", "-d", "-r", "-k", "-B hmax", "-d -s -k -B hff -w 0.8"}) {
        SCOPED_TRACE(options);
        Outcome r = run_ruvel(std::string("solve -R ") + options + " " + close);
        EXPECT_EQ(r.status, 0) << r.err;
        // Only the action and its duration are compared; the start time may differ between the
        // option sets, and the two checks below judge it.
        EXPECT_NE(r.out.find("a1() [1]\n"), std::string::npos) << r.out;
        Outcome check = run_ruvel("validate --plan " + write("plan.txt", r.out) + " " + close);
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_EQ(replay_error(close, r.out), "") << r.out;
    }
    // Read to 5 decimals, 0.500001 becomes 0.50000, the same instant as 0.5, while 0.505 above
    // stays distinct. The message gives the times as exact fractions, hence 500001/1000000.
    Outcome r = run_ruvel("solve " + write("closer.anml", facts + "[0.500001] h := false;\n" + rest));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "ruvel: InvalidParameterError: The problem's timed statements [1/2] (h := true) and [500001/1000000] (h "
              ":= false) touch h at times that plans, read to 5 decimals, cannot tell apart: both fall at 1/2\n");
}

// One step: the partial-order and the time-triggered text are both fixed.
TEST_F(SolveActionTest, SimplePlannersPrintThePartialOrderPlanOrItsSchedule) {
    const std::string lamp = write("lamp.anml",
                                   "fluent boolean on := false;\n"
                                   "action switch() { duration := 3; [start] on := true; };\n"
                                   "goal [end] on;\n");
    for (const char* algorithm : {"zavudod", "iw"}) {
        SCOPED_TRACE(algorithm);
        Outcome r = run_ruvel(std::string("solve -a ") + algorithm + " " + lamp);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // A single step has nothing to be ordered against, so no line follows "Subject to:".
        EXPECT_EQ(r.out, "Steps to execute:\n 1) switch() with duration 3\nSubject to:\n");

        // -T asks for the schedule instead of the partial order: start time, step and duration in
        // brackets.
        r = run_ruvel(std::string("solve -T -a ") + algorithm + " " + lamp);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0: switch() [3]\n");
    }
}

TEST_F(SolveActionTest, SimplePlannersScheduleAnExampleAlongItsPrecedences) {
    Outcome r = run_ruvel("solve -a zavudod " + kRobots);
    EXPECT_EQ(r.status, 0) << r.err;
    // The step's number is left out of the match, since the order in which the robots are listed
    // is not fixed here.
    EXPECT_NE(r.out.find(") r1.step() with duration 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(") r2.step() with duration 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Subject to:\n"), std::string::npos) << r.out;

    // The three steps write one flattened fluent, so they run one after the
    // other, separated by the plan epsilon.
    r = run_ruvel("solve -a iw -T -l 3 " + kRobots);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0: r"), std::string::npos) << r.out;
    // The start follows from the step before it: 0 + 2 + 0.01 = 2.01, and the third at 2.01 + 2 +
    // 0.01 = 4.02.
    EXPECT_NE(r.out.find("2.01: r"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("4.02: r"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(" INFO: Start IW(1)\n"), std::string::npos) << r.err;
}

TEST_F(SolveActionTest, SimplePlannersReportNoPlanAndRefusals) {
    const std::string none = write("none.anml", "fluent boolean p := false;\ngoal [end] p;\n");
    for (const char* algorithm : {"zavudod", "iw"}) {
        SCOPED_TRACE(algorithm);
        Outcome r = run_ruvel(std::string("solve -a ") + algorithm + " " + none);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ruvel: solve: no plan found\n");
    }
    // Time alone would make p true at 5, so this problem is not one without a plan; status 2 keeps
    // the planner's refusal apart from the status 1 checked above.
    const std::string til = write("til.anml", "fluent boolean p := false;\n[5] p := true;\ngoal [end] p;\n");
    Outcome r = run_ruvel("solve -a zavudod " + til);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ruvel: InternalError: Search planner does not support TILs!\n");
}

}  // namespace
