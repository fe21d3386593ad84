// The SMT planner call: the planner is built for the call in the problem's
// own environment and dies with it; the plan lives on through its handle.
#include <memory>

#include "capi/capi_frame.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "planners/smt/smt_planner.h"

using namespace ruvel;
using namespace ruvel::capi;

extern "C" {

ruvel_ttplan ruvel_do_smt_planning(ruvel_problem problem, long max_horizon) {
    return guarded(ruvel_ttplan{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        Environment& env = p->env();
        env.configuration.set_value("smt-max-horizon", max_horizon);
        smt::SmtPlanner planner(env, p);
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
        if (!plan) return ruvel_ttplan{nullptr};
        return make_handle<ruvel_ttplan>(std::move(plan));
    });
}

}  // extern "C"
