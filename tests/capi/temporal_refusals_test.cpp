// The temporal transformations refuse, through the C interface, what they
// cannot compile with its meaning: an action of uncertain duration that
// cannot run for every duration it may take (as the planners refuse it, also
// when it is cut at its inner points or written as PDDL), and
// a time from the end of a duration that is not fixed, named by its
// statement and action.
#include <string>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

class TemporalRefusalsTest : public CapiTest {
protected:
    ruvel_problem read(const std::string& text) {
        ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("problem.anml", text).c_str()));
        EXPECT_FALSE(ruvel_problem_is_error(p)) << last_error();
        return p;
    }
    TempDir dir;
};

TEST_F(TemporalRefusalsTest, UncertaintyCompilerRefusesWhatThePlannersRefuse) {
    ruvel_problem p = read(
        "fluent boolean p := false;\n"
        "action a() { duration :in [1, 4]; [end - 3] p := true; };\n"
        "goal [end] p;\n");
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_temporal_uncertainty_compiler(p)));
    EXPECT_EQ(last_error(),
              "InternalError: Action a cannot run for every duration it may take: at duration 1, [(end - 3)] (p := "
              "true) falls before its start");
}

// The intermediate effects compiler, alone or under the PDDL writer, reads an
// uncertain duration as the planners do: an inner point after the end of the
// shortest run is refused with their message, not cut into a segment bounded
// below zero.
TEST_F(TemporalRefusalsTest, IntermediateEffectsCompilerRefusesWhatThePlannersRefuse) {
    ruvel_problem p = read(
        "fluent boolean p := false;\n"
        "fluent boolean g := false;\n"
        "action a() { duration :in [1, 4]; [start + 2] p := true; [end] g := true; };\n"
        "goal [end] g and p;\n");
    const std::string refusal =
        "InternalError: Action a cannot run for every duration it may take: at duration 1, [(start + 2)] (p := "
        "true) falls after its end";
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_intermediate_effects_compiler(p)));
    EXPECT_EQ(last_error(), refusal);
    EXPECT_EQ(ruvel_problem_get_pddl(p), nullptr);
    EXPECT_EQ(last_error(), refusal);
}

TEST_F(TemporalRefusalsTest, IntermediateEffectsCompilerNamesTheStatementFromTheEnd) {
    ruvel_problem p = read(
        "fluent boolean p := false;\n"
        "action a() { duration >= 2; duration <= 4; [end - 1] p := true; };\n"
        "goal [end] p;\n");
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_problem_intermediate_effects_compiler(p)));
    EXPECT_EQ(last_error(),
              "InternalError: The value of the point interval of an intermediate effect must be a constant! (in the "
              "statement [(end - 1)] (p := true) of the action a)");
}

}  // namespace
}  // namespace capi_test
