#include "cli/simple_planner_runs.h"

#include "model/environment.h"
#include "model/time_triggered_plan.h"
#include "planners/iw/iw_planner.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::cli {

namespace {

// The plan as found, or scheduled on a temporal network (with the epsilon of
// "plan-epsilon") when a time-triggered plan is asked for; no plan stays none.
std::shared_ptr<Plan> in_asked_form(Environment& env, std::shared_ptr<Plan> plan) {
    if (!plan || !env.configuration.get_boolean_value("time-triggered")) return plan;
    return std::make_shared<TimeTriggeredPlan>(plan);
}

}  // namespace

std::shared_ptr<Plan> run_zavudod(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    std::shared_ptr<Plan> plan;
    {
        zavudod::ZAvudodPlanner planner(env, problem, 0, nullptr);
        plan = planner.solve();
    }
    return in_asked_form(env, plan);
}

std::shared_ptr<Plan> run_iw(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    std::shared_ptr<Plan> plan;
    {
        iw::IWPlanner planner(env, problem);
        plan = planner.solve();
    }
    return in_asked_form(env, plan);
}

}  // namespace ruvel::cli
