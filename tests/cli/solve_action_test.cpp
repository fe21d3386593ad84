// The `solve` action of the front end.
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

const std::string kMatchAndFuse = std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml";

class SolveActionTest : public ::testing::Test {
protected:
    SolveActionTest() {
        std::random_device seed;
        do dir = fs::temp_directory_path() / ("ruvel_cli_solve_" + std::to_string(seed()));
        while (!fs::create_directory(dir));
    }
    ~SolveActionTest() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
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
    Outcome check = run_ruvel("validate --plan " + plan + " " + kMatchAndFuse);
    EXPECT_EQ(check.status, 0) << check.err;

    // Exact times with -R, and the search's records with -l 3.
    r = run_ruvel("solve -R -l 3 " + kMatchAndFuse);
    EXPECT_EQ(r.status, 0) << r.err;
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
    EXPECT_EQ(r.out, "0: action_switch() [3]\n");
}

TEST_F(SolveActionTest, TellsNoPlanFromARefusedProblem) {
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

    r = run_ruvel("solve -a smt " + kMatchAndFuse);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ruvel: solve: algorithm 'smt' is not available yet\n");
}

}  // namespace
