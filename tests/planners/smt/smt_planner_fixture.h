// Shared by the SMT planner tests: reading ANML texts, running the planner,
// plan texts and captured log records.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "parsers/anml_test_support.h"
#include "planners/compiled_replay.h"
#include "planners/smt/captured_log.h"
#include "planners/smt/smt_planner.h"

namespace ruvel::smt::testing {

class SmtPlannerTest : public ::testing::Test {
protected:
    Environment env;

    SmtPlannerTest() { env.configuration.set_value("rational-precision", true); }

    std::shared_ptr<model::ProblemInstanceImpl> parse(const std::string& text) {
        return ruvel::testing::parse_anml(env, text);
    }

    // Solves and checks the plan with the plan validator and the independent
    // replay; null when there is no plan.
    std::shared_ptr<TimeTriggeredPlan> solve(const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
        SmtPlanner planner(env, problem);
        auto plan = planner.solve();
        if (!plan) return nullptr;
        auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
        EXPECT_NE(tt, nullptr) << "the plan is not time-triggered";
        if (tt) expect_valid(problem, tt);
        return tt;
    }

    void expect_valid(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                      const std::shared_ptr<TimeTriggeredPlan>& plan) {
        std::string reason;
        EXPECT_TRUE(TTValidator(env, problem).check_validity(plan, &reason)) << reason << "\n" << plan_text(*plan);
        auto replay = ruvel::testing::replay_compiled(env, problem, plan);
        EXPECT_TRUE(replay.ok()) << replay.error << "\n" << plan_text(*plan);
    }

    // The plan text, exact numbers.
    static std::string plan_text(const Plan& plan) {
        std::ostringstream out;
        plan.print(out);
        return out.str();
    }
};

// The largest end time of the plan's steps.
inline rational makespan(const TimeTriggeredPlan& plan) {
    rational end = 0;
    for (const auto& [start, steps] : plan.steps()) {
        for (const auto& step : steps) {
            if (start + step->duration() > end) end = start + step->duration();
        }
    }
    return end;
}

}  // namespace ruvel::smt::testing
