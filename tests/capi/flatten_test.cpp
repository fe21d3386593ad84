// Flattening through the C interface: user types with members become plain
// types and lifted top-level symbols; the input problem is unchanged.
#include <string>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// ANML source for the parse below. The names Robot, pos, step and r1 come back inside the expected
// strings, as in _Robot_pos(r1), so renaming one here means changing those strings too. The goal
// fits a single step: pos starts at 0 and the step's end effect adds 1.
const std::string kRobots =
    "type Robot with {\n"
    "    fluent integer[0, 10] pos;\n"
    "    action step() {\n"
    "        duration := 2;\n"
    "        [end] pos :+= 1;\n"
    "    };\n"
    "};\n"
    "instance Robot r1;\n"
    "[start] r1.pos := 0;\n"
    "goal [end] r1.pos == 1;\n";

class FlattenTest : public CapiTest {
protected:
    TempDir dir;
};

TEST_F(FlattenTest, FlatProblemHasLiftedMembersAndTheInputStaysScoped) {
    ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("robots.anml", kRobots).c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // Taken before flattening, so that the later comparison would reveal a change made to p in
    // place.
    const std::string before = take_text(ruvel_problem_get_anml(p));

    ruvel_problem flat = keep(ruvel_problem_flatten(p));
    ASSERT_FALSE(ruvel_problem_is_error(flat)) << last_error();
    const std::string text = take_text(ruvel_problem_get_anml(flat));
    // Matches the writer's spacing, "integer [0, 10]", not the "integer[0, 10]" of the source
    // text.
    EXPECT_NE(text.find("fluent integer [0, 10] _Robot_pos(_Robot object);"), std::string::npos) << text;
    EXPECT_NE(text.find("action _Robot_step(_Robot object)"), std::string::npos) << text;
    EXPECT_NE(text.find("[end] (_Robot_pos(r1) == 1);"), std::string::npos) << text;
    EXPECT_EQ(take_text(ruvel_problem_get_anml(p)), before);

    ruvel_problem again = keep(ruvel_problem_flatten(p));
    EXPECT_FALSE(ruvel_problem_is_error(again)) << last_error();
    // Nothing here destroys flat in between, so differing reprs mean a separate result.
    EXPECT_NE(again.repr, flat.repr);
}

TEST_F(FlattenTest, BadHandleGivesTheErrorHandle) {
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_flatten(ruvel_problem{nullptr})));
    EXPECT_EQ(last_error(), kDeref);
}

}  // namespace
}  // namespace capi_test
