// The temporal transformations refuse, through the C interface, what they
// cannot compile with its meaning: an action of uncertain duration that
// cannot run for every duration it may take (as the planners refuse it), and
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
