// Both search planners on the example problems and on small competition
// problems (the larger ones are measured by the benchmark).
#include "planners/iw/iw_planner.h"
#include "planners/planner_fixture.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::testing {
namespace {

// "plan of N steps", "no plan" or the error text.
std::string outcome(const std::function<std::shared_ptr<Plan>()>& solve) {
    std::string result;
    std::string error = error_text([&] {
        auto plan = solve();
        result = plan ? "plan of " + std::to_string(plan->size()) + " steps" : "no plan";
    });
    return error == "no error" ? result : error;
}

std::string example(const std::string& name) { return std::string(RUVEL_SOURCE_DIR) + "/examples/" + name + ".anml"; }

TEST(PlannerExamples, SimplePlannersOnTheExamples) {
    struct Case {
        const char* file;
        std::string outcome;
    };
    // rover leaves road(base, base) without a value, which its drive
    // actions read; match_and_fuse needs two actions to overlap.
    const std::vector<Case> cases = {
        {"robots", "plan of 3 steps"},
        {"rover", "InvalidParameterError: Missing value for fluent function: road(base, base)"},
        {"match_and_fuse", "no plan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        {
            Environment env;
            auto problem = read_anml_file(env, example(c.file));
            EXPECT_EQ(outcome([&] { return zavudod::ZAvudodPlanner(env, problem, 0, {}).solve(); }), c.outcome);
        }
        {
            Environment env;
            auto problem = read_anml_file(env, example(c.file));
            EXPECT_EQ(outcome([&] { return iw::IWPlanner(env, problem).solve(); }), c.outcome);
        }
    }
}

TEST(PlannerExamples, SimplePlannersOnSatellite) {
    const std::string dir = "/work/shared/benchmarks/pddl/ipc2002-satellite-time-simple-automatic/";
    if (!std::ifstream(dir + "domain.pddl")) GTEST_SKIP() << "benchmarks not available";
    for (const char* instance : {"instance-1.pddl", "instance-2.pddl"}) {
        SCOPED_TRACE(instance);
        Environment env;
        auto problem = read_pddl_files(env, dir + "domain.pddl", dir + instance);
        auto plan = zavudod::ZAvudodPlanner(env, problem, 0, {}).solve();
        ASSERT_NE(plan, nullptr);
        EXPECT_GT(plan->size(), 0u);
        auto iw_plan = iw::IWPlanner(env, problem).solve();
        ASSERT_NE(iw_plan, nullptr);
        EXPECT_GT(iw_plan->size(), 0u);
    }
}

}  // namespace
}  // namespace ruvel::testing
