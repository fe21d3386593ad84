// `solve` with the simple temporal planner and iterated width.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Outcome;
using cli_test::run_ruvel;

// Runs the `ruvel` executable with the algorithms zavudod and iw and checks its exit status, its
// output and its messages. Each test gets a fresh folder from the fixture; write() puts a problem
// there and returns the path that goes on the command line. The checks rest on three statuses: 0
// with a plan, 1 when there is none, 2 for a refused problem.
const std::string kRobots = std::string(RUVEL_SOURCE_DIR) + "/examples/robots.anml";

class SimplePlannersSolveTest : public ::testing::Test {
protected:
    SimplePlannersSolveTest() {
        std::random_device seed;
        // create_directory returns false when the name is already taken, so the loop draws another
        // number until the folder is this test's own and the destructor can delete it whole.
        do dir = fs::temp_directory_path() / ("ruvel_cli_zavudod_" + std::to_string(seed()));
        while (!fs::create_directory(dir));
    }
    ~SimplePlannersSolveTest() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the executable opens the path.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }

    fs::path dir;
};

// One step: the partial-order and the time-triggered text are both fixed.
TEST_F(SimplePlannersSolveTest, PrintsThePartialOrderPlanOrItsSchedule) {
    const std::string lamp = write("lamp.anml",
                                   "fluent boolean on := false;\n"
                                   "action switch() { duration := 3; [start] on := true; };\n"
                                   "goal [end] on;\n");
    for (const char* algorithm : {"zavudod", "iw"}) {
        SCOPED_TRACE(algorithm);
        Outcome r = run_ruvel(std::string("solve -a ") + algorithm + " " + lamp);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "Steps to execute:\n 1) switch() with duration 3\nSubject to:\n");

        r = run_ruvel(std::string("solve -T -a ") + algorithm + " " + lamp);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0: switch() [3]\n");
    }
}

TEST_F(SimplePlannersSolveTest, SchedulesAnExampleAlongItsPrecedences) {
    Outcome r = run_ruvel("solve -a zavudod " + kRobots);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(") r1.step() with duration 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(") r2.step() with duration 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Subject to:\n"), std::string::npos) << r.out;

    // The three steps write one flattened fluent, so they run one after the
    // other, separated by the plan epsilon.
    r = run_ruvel("solve -a iw -T -l 3 " + kRobots);
    EXPECT_EQ(r.status, 0) << r.err;
    // Each step lasts 2 and the next starts 0.01 later: 0 + 2 + 0.01 = 2.01, then 2.01 + 2 + 0.01
    // = 4.02. The match stops at `r`, which leaves the order of the robots open.
    EXPECT_NE(r.out.find("0: r"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2.01: r"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("4.02: r"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(" INFO: Start IW(1)\n"), std::string::npos) << r.err;
}

TEST_F(SimplePlannersSolveTest, ReportsNoPlanAndRefusals) {
    const std::string none = write("none.anml", "fluent boolean p := false;\ngoal [end] p;\n");
    for (const char* algorithm : {"zavudod", "iw"}) {
        SCOPED_TRACE(algorithm);
        Outcome r = run_ruvel(std::string("solve -a ") + algorithm + " " + none);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ruvel: solve: no plan found\n");
    }
    // The assignment at 5 would reach the goal without an action; zavudod refuses it with status 2
    // instead of answering 1.
    const std::string til = write("til.anml", "fluent boolean p := false;\n[5] p := true;\ngoal [end] p;\n");
    Outcome r = run_ruvel("solve -a zavudod " + til);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ruvel: InternalError: Search planner does not support TILs!\n");
}

}  // namespace
