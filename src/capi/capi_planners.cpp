// The planner calls of the C interface: each builds its planner for the call,
// solves and hands the plan out as a new handle.
#include <memory>

#include "capi/capi_frame.h"
#include "core/errors.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "planners/tp/ftp/ftp_planner.h"

using namespace ruvel;
using namespace ruvel::capi;

namespace {

// A host callback with its user data, as the planners' heuristic function.
struct FtpHeuristicCallback {
    ruvel_heuristic_callback callback;
    void* user_data;

    double operator()(const SearchState* state, const FluentIndex& index) const {
        return callback(ruvel_classical_state{const_cast<SearchState*>(state)},
                        ruvel_interpretation{const_cast<FluentIndex*>(&index)}, user_data);
    }
};

ruvel_ttplan ftp_plan(ruvel_problem problem, tp::CustomHeuristic heuristic) {
    auto p = TO_CXX_PTR(problem);
    tp::ftp::FtpPlanner planner(p->env(), p, std::move(heuristic));
    auto plan = planner.solve();
    if (!plan) return ruvel_ttplan{nullptr};
    auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
    if (!tt) throw InternalError("The forward planner returned a plan that is not time-triggered");
    return make_handle<ruvel_ttplan>(std::move(tt));
}

}  // namespace

extern "C" {

ruvel_ttplan ruvel_do_ftp_planning(ruvel_problem problem) {
    return guarded(ruvel_ttplan{nullptr}, [&] { return ftp_plan(problem, nullptr); });
}

ruvel_ttplan ruvel_do_ftp_planning_with_custom_heuristic(ruvel_problem problem, ruvel_heuristic_callback callback,
                                                         void* user_data) {
    return guarded(ruvel_ttplan{nullptr}, [&] {
        if (callback == nullptr) throw InvalidParameterError("A heuristic callback is required");
        return ftp_plan(problem, FtpHeuristicCallback{callback, user_data});
    });
}

}  // extern "C"
