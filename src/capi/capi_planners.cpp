// The planner calls of the C interface: each builds its planner for the call,
// solves and hands the plan out as a new handle.
#include <memory>

#include "capi/capi_frame.h"
#include "capi/capi_lent_views.h"
#include "core/errors.h"
#include "core/interruption.h"
#include "model/environment.h"
#include "model/partial_order_temporal_plan.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "planners/iw/iw_planner.h"
#include "planners/tp/ftp/ftp_planner.h"
#include "planners/zavudod/zavudod_planner.h"

using namespace ruvel;
using namespace ruvel::capi;

namespace {

// A host callback with its user data, as the planners' heuristic function
// over states of the environment `env`. The host's interruption check is
// asked after each call, so that a host whose callback met a request to stop
// (Ctrl-C in Python) ends the search at once.
struct HeuristicCallback {
    ruvel_heuristic_callback callback;
    void* user_data;
    const Environment* env;

    double operator()(const SearchState* state, const FluentIndex& index) const {
        ViewLoan loan(*env, {state, &index});
        const double value = callback(ruvel_classical_state{const_cast<SearchState*>(state)},
                                      ruvel_interpretation{const_cast<FluentIndex*>(&index)}, user_data);
        stop_if_interrupted();
        return value;
    }
};

// `callback`: the host's heuristic, or null for none.
ruvel_ttplan ftp_plan(ruvel_problem problem, ruvel_heuristic_callback callback, void* user_data) {
    auto p = TO_CXX_PTR(problem);
    tp::CustomHeuristic heuristic;
    if (callback != nullptr) heuristic = HeuristicCallback{callback, user_data, &p->env()};
    tp::ftp::FtpPlanner planner(p->env(), p, std::move(heuristic));
    auto plan = planner.solve();
    if (!plan) return ruvel_ttplan{nullptr};
    auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
    if (!tt) throw InternalError("The forward planner returned a plan that is not time-triggered");
    return make_handle<ruvel_ttplan>(std::move(tt));
}

ruvel_potplan potplan_handle(std::shared_ptr<Plan> plan) {
    if (!plan) return ruvel_potplan{nullptr};
    auto pot = std::dynamic_pointer_cast<POTPlan>(plan);
    if (!pot) throw InternalError("The planner returned a plan that is not a partial-order plan");
    return make_handle<ruvel_potplan>(std::move(pot));
}

// The simple temporal planner without width pruning; `callback` as above.
ruvel_potplan zavudod_plan(ruvel_problem problem, ruvel_heuristic_callback callback, void* user_data) {
    auto p = TO_CXX_PTR(problem);
    CustomHeuristicFunction heuristic;
    if (callback != nullptr) heuristic = HeuristicCallback{callback, user_data, &p->env()};
    zavudod::ZAvudodPlanner planner(p->env(), p, 0, std::move(heuristic));
    return potplan_handle(planner.solve());
}

}  // namespace

extern "C" {

ruvel_ttplan ruvel_do_ftp_planning(ruvel_problem problem) {
    return guarded(ruvel_ttplan{nullptr}, [&] { return ftp_plan(problem, nullptr, nullptr); });
}

ruvel_ttplan ruvel_do_ftp_planning_with_custom_heuristic(ruvel_problem problem, ruvel_heuristic_callback callback,
                                                         void* user_data) {
    return guarded(ruvel_ttplan{nullptr}, [&] {
        if (callback == nullptr) throw InvalidParameterError("A heuristic callback is required");
        return ftp_plan(problem, callback, user_data);
    });
}

ruvel_potplan ruvel_do_zavudod_planning(ruvel_problem problem) {
    return guarded(ruvel_potplan{nullptr}, [&] { return zavudod_plan(problem, nullptr, nullptr); });
}

ruvel_potplan ruvel_do_zavudod_planning_with_custom_heuristic(ruvel_problem problem, ruvel_heuristic_callback callback,
                                                              void* user_data) {
    return guarded(ruvel_potplan{nullptr}, [&] {
        if (callback == nullptr) throw InvalidParameterError("A heuristic callback is required");
        return zavudod_plan(problem, callback, user_data);
    });
}

ruvel_potplan ruvel_do_iw_planning(ruvel_problem problem) {
    return guarded(ruvel_potplan{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        iw::IWPlanner planner(p->env(), p);
        return potplan_handle(planner.solve());
    });
}

}  // extern "C"
