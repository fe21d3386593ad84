// The front end's transform action over a PDDL domain and problem, and the
// line numbers of errors in the joined files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/pddl_transform.h"
#include "compilers/transformer_factory.h"
#include "core/errors.h"
#include "model/environment.h"
#include "parsers/pddl_scanner.h"
#include "parsers/pddl_test_support.h"
#include "parsers/pddlbisonparser.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

const std::string kDomain =
    "(define (domain d) (:types t)\n"
    " (:predicates (p ?x - t) (done))\n"
    " (:durative-action go :parameters (?x - t) :duration (= ?duration 2)\n"
    "  :condition (at start (p ?x)) :effect (at end (done))))";
// `done` is absent from `:init`, which is why the ANML text is expected to set it to false at the
// start, while `p(a)` is set to true.
const std::string kProblem = "(define (problem x) (:domain d) (:objects a - t)\n (:init (p a)) (:goal (done)))\n";

class PddlTransform : public ::testing::Test {
protected:
    // The process id in the directory's name keeps test processes that run at the same time out of
    // each other's files.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ruvel_pddl_transform_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        env.configuration.set_value("pddl", true);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes in binary mode, so line feeds reach the file as given. The temporary stream closes at
    // the end of its statement, so the text is on disk before the path is returned. A second call
    // with the same name replaces the file.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Empties both streams first, so a test that runs several times compares the text of its last
    // run alone. Settings in `env` stay from one run to the next, and an exception from
    // `transform_pddl` passes through to the caller.
    int run(const std::vector<std::string>& files) {
        out.str("");
        err.str("");
        return transform_pddl(env, files, out, err);
    }

    Environment env;
    fs::path dir;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(PddlTransform, WritesTheProblemAsAnml) {
    EXPECT_TRUE(pddl_input_requested(env));
    EXPECT_EQ(run({write("domain.pddl", kDomain), write("problem.pddl", kProblem)}), 0);
    // The expected text comes from a second environment, so nothing the transform left in `env`
    // can help the two texts agree.
    Environment other;
    std::ostringstream expected;
    expected << testing::parse_pddl(other, kDomain + "\n" + kProblem);
    EXPECT_EQ(out.str(), expected.str());
    // Both sides of the comparison above go through the same printer, so a change in the printer
    // would alter them alike. These fragments pin the ANML text itself.
    for (const char* text : {"action action_go(t _param_x) {", "[start] (p(a) := true);", "[start] (done := false);",
                             "[end] done;"}) {
        EXPECT_NE(out.str().find(text), std::string::npos) << text << "\n" << out.str();
    }
    EXPECT_EQ(err.str(), "");
}

TEST_F(PddlTransform, WritesToTheOutputFile) {
    const std::string output = (dir / "out.anml").string();
    env.configuration.set_value("output", output);
    EXPECT_EQ(run({write("domain.pddl", kDomain), write("problem.pddl", kProblem)}), 0);
    EXPECT_EQ(out.str(), "");
    std::ifstream written(output);
    std::stringstream content;
    content << written.rdbuf();
    EXPECT_NE(content.str().find("action action_go"), std::string::npos);
}

TEST_F(PddlTransform, RefusesBadCommandLinesAndMissingFiles) {
    const std::string domain = write("domain.pddl", kDomain);
    EXPECT_EQ(run({domain}), 2);
    EXPECT_EQ(err.str(), "ruvel: transform: expected a PDDL domain and a problem file, got 1 files\n");
    const std::string missing = (dir / "missing.pddl").string();
    EXPECT_EQ(run({domain, missing}), 2);
    EXPECT_EQ(err.str(), "ruvel: InvalidParameterError: Input file '" + missing + "' does not exist!\n");
    // Set after the first two runs, which are to fail for their files alone. The first name is one
    // that the next test applies with success, so the message has to pick out the second. The
    // domain given twice satisfies the checks for two existing files.
    env.configuration.set_value("transformer", std::vector<std::string>{"full-grounder", "no-such-compiler"});
    EXPECT_EQ(run({domain, domain}), 2);
    EXPECT_EQ(err.str(), "ruvel: transform: transformer 'no-such-compiler' is not available yet\n");
}

TEST_F(PddlTransform, AppliesTheNamedTransformers) {
    env.configuration.set_value("transformer", std::vector<std::string>{"full-grounder"});
    EXPECT_EQ(run({write("domain.pddl", kDomain), write("problem.pddl", kProblem)}), 0);
    Environment other;
    std::ostringstream expected;
    expected << model::apply_transformers(other, {"full-grounder"}, testing::parse_pddl(other, kDomain + "\n" + kProblem));
    EXPECT_EQ(out.str(), expected.str());
    // Grounding puts objects in place of parameters, so the `_param_x` that the untransformed
    // output shows must be gone.
    EXPECT_EQ(out.str().find("_param_x"), std::string::npos) << out.str();
    EXPECT_EQ(err.str(), "");
}

TEST_F(PddlTransform, ACommentOnTheDomainsLastLineEndsWithTheDomain) {
    // Without a line feed after the comment, the problem's first line would
    // be part of it.
    const std::string domain = write("domain.pddl", kDomain + "\n; the end of the domain");
    EXPECT_EQ(run({domain, write("problem.pddl", kProblem)}), 0);
    // The instance comes from `:objects`, which stands on the problem's first line, the one a
    // running comment would swallow.
    EXPECT_NE(out.str().find("instance t a;"), std::string::npos) << out.str();
}

TEST_F(PddlTransform, ErrorsInTheProblemNameItAndCountItsOwnLines) {
    // However the domain ends (no line feed, a line feed, a comment), the
    // problem's second line is its line 2.
    const std::string problem = write("problem.pddl", "(define (problem x)\n (:init (p a) (:goal (done)))\n");
    const std::string expected = "ParserError: " + problem + ": syntax error at line 2";
    for (const std::string& domain : {write("domain.pddl", kDomain), write("domain2.pddl", kDomain + "\n"),
                                      write("domain3.pddl", kDomain + " ; comment")}) {
        // The syntax error leaves `run` as an exception instead of a status, so its text is taken
        // from the lambda and has no "ruvel: " in front.
        EXPECT_EQ(testing::error_text([&] { run({domain, problem}); }), expected) << domain;
    }
}

TEST(PddlTrace, ShowsTheParsersSteps) {
    Environment env;
    ::testing::internal::CaptureStderr();
    // The flag is a global of the parser. It goes back to 0 before the checks, so the parses of
    // later tests in this process write no trace.
    ruvel_pddl_parser_debug = 1;
    testing::read_pddl(env, "(define (domain d))");
    ruvel_pddl_parser_debug = 0;
    const std::string trace = ::testing::internal::GetCapturedStderr();
    for (const char* line : {"Starting parse", "Entering state 0", "Shifting token TK_DEFINE", "Stack now 0"}) {
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    }
}

}  // namespace
}  // namespace ruvel
