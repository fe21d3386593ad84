// Large but valid ANML input: deeply nested expressions and user types read,
// resolve, type-check and print back. Every stage walks such input with its
// own stack; these depths overflow the call stack of a recursive stage under
// the sanitizers.
#include <gtest/gtest.h>

#include <string>

#include "anml_test_support.h"
#include "long_text.h"

namespace ruvel {
namespace {

using testing::printed_problem;
using testing::same_long_text;

std::string repeat(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(AnmlDeepInput, LongConjunctionsAndSumsPrintBack) {
    const int n = 30000;
    const std::string goal = "fluent boolean p;\ngoal " + repeat("p and ", n - 1) + "p;\n";
    EXPECT_TRUE(same_long_text(printed_problem(goal), "fluent boolean p;\n\n\n" + repeat("(p and ", n - 1) + "p" +
                                                  std::string(n - 1, ')') + ";\n"));

    const std::string sum =
        "fluent integer x;\naction a() { [start] x := " + repeat("x + ", n - 1) + "x; };\n";
    EXPECT_TRUE(same_long_text(printed_problem(sum), "fluent integer x;\n\naction a() {\n[start] (x := " +
                                                 std::string(n - 1, '(') + "x" + repeat(" + x)", n - 1) +
                                                 ");\n};\n\n"));
}

TEST(AnmlDeepInput, DeeplyNestedUserTypesPrintBack) {
    const int depth = 10000;
    std::string source, expected;
    for (int i = 0; i < depth; ++i) {
        source += "type T" + std::to_string(i) + " with {\n";
        expected += "type T" + std::to_string(i) + " with {\n";
    }
    source += "fluent boolean deepest;\n" + repeat("};\n", depth);
    expected += "fluent boolean deepest;\n" + repeat("};\n", depth) + "\n";
    EXPECT_TRUE(same_long_text(printed_problem(source), expected));
}

}  // namespace
}  // namespace ruvel
