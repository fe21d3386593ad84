// The example problems: each reads, prints, and reads back to the same text;
// and a generated problem of 100,000 statements reads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "anml_test_support.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/metrics.h"
#include "model/user_type.h"

namespace ruvel {
namespace {

std::string example_path(const std::string& name) { return std::string(RUVEL_SOURCE_DIR) + "/examples/" + name; }

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using testing::printed_problem;

TEST(AnmlExamples, ReadPrintAndReadBackToTheSameText) {
    for (const std::string name : {"rover.anml", "match_and_fuse.anml", "robots.anml"}) {
        const std::string source = read_file(example_path(name));
        ASSERT_FALSE(source.empty()) << name;
        const std::string once = printed_problem(source);
        const std::string twice = printed_problem(once);
        EXPECT_EQ(once, twice) << name;
    }
}

// Forms the printer writes that the grammar reads back: half-open [all) and
// (all], a parenthesised uncertain duration, float ranges with an integer or
// a fraction as bound.
TEST(AnmlExamples, PrintedIntervalsDurationsAndRangesReadBack) {
    const std::string source =
        "fluent boolean p;\n"
        "fluent float [0, 10.5] f;\n"
        "action a() {\n"
        "  duration :in [1, 3];\n"
        "  [start, end) p;\n"
        "  (start, end] p;\n"
        "  [end] f :+= 2;\n"
        "};\n";
    const std::string once = printed_problem(source);
    for (const char* form : {"float [0, 21/2]", "[all) p;", "(all] p;", "(duration :in [1, 3]);"})
        EXPECT_NE(once.find(form), std::string::npos) << form << "\n" << once;
    EXPECT_EQ(printed_problem(once), once);
}

// Rationals print as decimals (and as a division of a decimal when the
// expansion does not end), which read back to the same values: a clip of
// 0.02 stays 0.02, not the integer division 1/50.
TEST(AnmlExamples, PrintedRationalsReadBackToTheSameValues) {
    const std::string source =
        "fluent float [0, 10] x := 0.5;\n"
        "constant float c := 0.02;\n"
        "action a() {\n"
        "  duration := 2.5;\n"
        "  [end] x := -0.5 * x - 1.5 * c;\n"
        "  [end] x :+= (1.0 / 3);\n"
        "};\n"
        "[219.04] x := 0.25;\n";
    const std::string once = printed_problem(source);
    for (const char* form : {"c := 0.02;", "(duration := 2.5);", "(x := ((-0.5 * x) - (1.5 * c)));",
                             "(x :+= (1.0 / 3));", "[219.04] (x := 0.25);", "[start] (x := 0.5);"})
        EXPECT_NE(once.find(form), std::string::npos) << form << "\n" << once;
    EXPECT_EQ(printed_problem(once), once);
}

TEST(AnmlExamples, RobotsChargeEveryActionIncludingTheTypesOwn) {
    Environment env;
    auto p = testing::parse_anml(env, read_file(example_path("robots.anml")));
    ASSERT_EQ(p->metrics.size(), 1u);
    auto costs = std::static_pointer_cast<model::MinimizeActionCost>(p->metrics[0]);
    ASSERT_EQ(costs->costs.size(), 2u);
    std::ostringstream step, wait;
    step << print_expression(costs->costs.at(p->user_types.at("Robot")->actions.at("step")));
    wait << print_expression(costs->costs.at(p->actions.at("wait")));
    EXPECT_EQ(step.str(), "2");
    EXPECT_EQ(wait.str(), "1");
}

TEST(AnmlExamples, GeneratedProblemWithManyStatementsReads) {
    std::string text = "fluent integer x;\nfluent boolean done;\n[start] done := false;\n";
    for (int i = 0; i < 100000; ++i) text += "[" + std::to_string(i + 1) + "] x := " + std::to_string(i) + ";\n";
    text += "goal [end] done;\n";
    Environment env;
    auto p = testing::parse_anml(env, text);
    EXPECT_EQ(p->expressions.size(), 100002u);
}

}  // namespace
}  // namespace ruvel
