// The PDDL writer reads a time written as a chain from `start` or `end` as
// the time it folds to: at the start or the end it is written there, outside
// the run the action is left out with the planners' never-runs warning, as
// an action whose contains window holds no instant is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/pddl_writer_support.h"
#include "model/environment.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

// `once` reaches the goal; `a` has the statement of a case.
std::string chain_writer_problem(const std::string& a) {
    return "fluent boolean p := false;\nfluent boolean g := false;\n"
           "action once() { duration := 1; [end] g := true; };\n"
           "action a() { " +
           a + " };\ngoal [end] g;\n";
}

TEST(PddlWriterTimeChains, AChainOutsideTheRunLeavesTheActionOutWithTheWarning) {
    struct Case {
        const char* action;
        const char* warning;
    };
    const Case cases[] = {
        {"duration := 2; [start + 1 - 2] p := true;",
         "Action a never runs: [(start - 1)] (p := true) falls before its start"},
        {"duration := 2; [start + 7/5/8 - 3] p := true;",
         "Action a never runs: [(start - 3)] (p := true) falls before its start"},
        {"duration := 2; [end - 2 - 1] p := true;",
         "Action a never runs: [(end - 3)] (p := true) falls before its start"},
        {"duration := 2; [start + 1 + 1 + 1] p;", "Action a never runs: [(start + 3)] p falls after its end"},
        {"duration := 1; [start + 1, end - 1] contains p;",
         "Action a never runs: the window of [(start + 1), (end - 1)] contains p holds no instant"},
        {"duration := -2; [end] p := true;", "Action a never runs: no duration meets its duration constraints"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Environment env;
        auto problem = testing::parse_anml(env, chain_writer_problem(c.action));
        const testing::PddlTexts texts = testing::written_pddl(problem);
        EXPECT_EQ(texts.domain.find("(:durative-action a\n"), std::string::npos) << texts.domain;
        EXPECT_NE(texts.domain.find("(:durative-action once\n"), std::string::npos) << texts.domain;
        EXPECT_EQ(env.warnings.warnings(), std::vector<std::string>{c.warning});
    }
}

// A chain that folds to an anchor is written at it and reads back with the
// same answer.
TEST(PddlWriterTimeChains, AChainThatFoldsToAnAnchorIsWrittenAtIt) {
    Environment env;
    auto problem = testing::parse_anml(
        env, "fluent boolean p := false;\nfluent boolean g := true;\n"
             "action a() { duration := 2; [end - 1/2 - 1/2] p := true; [start + 2 - 2] g := false; "
             "[end - 1 + 1] g := true; };\ngoal [end] g and p;\n");
    const testing::PddlTexts texts = testing::written_pddl(problem);
    EXPECT_NE(texts.domain.find("(at end (p))"), std::string::npos) << texts.domain;
    EXPECT_NE(texts.domain.find("(at start (not (g)))"), std::string::npos) << texts.domain;
    EXPECT_NE(texts.domain.find("(at end (g))"), std::string::npos) << texts.domain;
    EXPECT_TRUE(env.warnings.warnings().empty());
    testing::expect_writes_with_the_same_answer(problem, "chains folding to the anchors");
}

}  // namespace
}  // namespace ruvel
