// Very deep expressions and user-type nestings made through the C interface
// print through every text function; recursive printing overflows the call
// stack at these depths under the sanitizers.
#include <fstream>
#include <sstream>
#include <string>

#include "capi_fixture.h"
#include "temp_dir.h"
#include "long_text.h"

namespace capi_test {
namespace {

using ruvel::testing::same_long_text;

// Builds very deep structures in plain loops and puts together the expected text beside them, then
// compares the two in full. One test nests expressions and prints them alone, inside a problem and
// into a file; the other nests user types and also checks that a cycle is refused. The cleanup of
// the fixture belongs to the second test, because it has to release the whole chain of types.
class DeepInputTest : public CapiTest {
protected:
    // A file that cannot be opened gives an empty string, which then fails the comparison.
    std::string read_file(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(DeepInputTest, DeepExpressionsPrintThroughEveryTextFunction) {
    const int depth = 80000;
    ruvel_expr e = ruvel_expr_make_true(env);
    std::string open;
    // Grows from the inside out: after two rounds the expression is (not (not true)). At full
    // depth the text has 80000 * 5 + 4 + 80000 = 480004 characters.
    for (int i = 0; i < depth; ++i) {
        e = ruvel_expr_make_not(env, e);
        open += "(not ";
    }
    const std::string text = open + "true" + std::string(depth, ')');
    EXPECT_TRUE(same_long_text(take_text(ruvel_expr_get_anml(e)), text));

    ruvel_expr goal = ruvel_expr_make_temporal_expression(env, ruvel_expr_make_point_interval(env, ruvel_expr_make_end_anchor(env)), e);
    ruvel_problem p = keep(ruvel_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, &goal, 1));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    const std::string problem_text = take_text(ruvel_problem_get_anml(p));
    EXPECT_NE(problem_text.find(text + ";"), std::string::npos);

    TempDir dir;
    const std::string path = dir.file("deep.anml");
    ASSERT_EQ(ruvel_dump_anml(p, path.c_str()), 0) << last_error();
    // The dumped file is the printed text followed by one more newline.
    EXPECT_TRUE(same_long_text(read_file(path), problem_text + "\n"));
}

TEST_F(DeepInputTest, DeeplyNestedUserTypesPrintAndRelease) {
    const int depth = 20000;
    std::string opening, closing;
    ruvel_type outer = user_type("T0");
    ruvel_type owner = outer;
    // Each round hangs a new type inside the previous one and opens a block for the outer of the
    // two. T0 to T19999 are thus printed with a body, and T20000 as a plain declaration in the
    // middle.
    for (int i = 1; i <= depth; ++i) {
        const std::string name = "T" + std::to_string(i);
        ruvel_type nested = user_type(name.c_str());
        ASSERT_EQ(ruvel_user_type_add_user_type(owner, nested), 0) << last_error();
        opening += "type T" + std::to_string(i - 1) + " with {\n";
        closing += "};\n";
        owner = nested;
    }
    // Only T0 is passed in; the other types are reached through it.
    ruvel_problem p =
        keep(ruvel_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, &outer, 1, nullptr, 0));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    EXPECT_TRUE(same_long_text(take_text(ruvel_problem_get_anml(p)),
                               opening + "type T" + std::to_string(depth) + ";\n" + closing + "\n"));
    // The innermost type cannot take the outermost: that would close a cycle.
    EXPECT_EQ(ruvel_user_type_add_user_type(owner, outer), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: User type 'T0' cannot be declared inside 'T" +
                                std::to_string(depth) + "', which it contains");
}

}  // namespace
}  // namespace capi_test
