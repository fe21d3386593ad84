// Both search planners on the example problems and on small competition
// problems (the larger ones are measured by the benchmark).
#include "export/tt_validation.h"
#include "model/time_triggered_plan.h"
#include "planners/iw/iw_planner.h"
#include "planners/plan_replay.h"
#include "planners/planner_fixture.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::testing {
namespace {

// Schedules the partial-order plan and replays it through the problem:
// empty when it is valid, else what went wrong. A step scheduled before a
// step it must follow shows as a failed condition or a wrong final state.
std::string schedule_fault(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                           const std::shared_ptr<Plan>& plan) {
    auto scheduled = std::make_shared<TimeTriggeredPlan>(plan);
    return replay_plan(env, problem, scheduled).error;
}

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
    // match_and_fuse needs two actions to overlap, which a search over
    // instantaneous actions cannot express.
    const std::vector<Case> cases = {
        {"robots", "plan of 3 steps"},
        {"rover", "plan of 6 steps"},
        {"match_and_fuse", "no plan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        for (bool width : {false, true}) {
            SCOPED_TRACE(width ? "iterated width" : "simple planner");
            Environment env;
            auto problem = read_anml_file(env, example(c.file));
            std::shared_ptr<Plan> plan;
            EXPECT_EQ(outcome([&] {
                          plan = width ? iw::IWPlanner(env, problem).solve()
                                       : zavudod::ZAvudodPlanner(env, problem, 0, {}).solve();
                          return plan;
                      }),
                      c.outcome);
            if (!plan) continue;
            std::string reason;
            EXPECT_TRUE(TTValidator(env, problem).check_validity(std::make_shared<TimeTriggeredPlan>(plan), &reason))
                << reason;
            EXPECT_EQ(schedule_fault(env, problem, plan), "");
        }
    }
}

TEST(PlannerExamples, SimplePlannersOnSatellite) {
    const auto root = testing::benchmarks_dir();
    if (root.empty()) GTEST_SKIP() << testing::no_benchmarks_reason();
    const std::string dir = (root / "pddl" / "ipc2002-satellite-time-simple-automatic").string() + "/";
    for (const char* instance : {"instance-1.pddl", "instance-2.pddl"}) {
        SCOPED_TRACE(instance);
        Environment env;
        auto problem = read_pddl_files(env, dir + "domain.pddl", dir + instance);
        TTValidator validator(env, problem);
        for (auto plan : {zavudod::ZAvudodPlanner(env, problem, 0, {}).solve(), iw::IWPlanner(env, problem).solve()}) {
            ASSERT_NE(plan, nullptr);
            EXPECT_GT(plan->size(), 0u);
            // The precedences let the schedule overlap steps and keep it valid.
            std::string reason;
            EXPECT_TRUE(validator.check_validity(std::make_shared<TimeTriggeredPlan>(plan), &reason)) << reason;
            EXPECT_EQ(schedule_fault(env, problem, plan), "");
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
