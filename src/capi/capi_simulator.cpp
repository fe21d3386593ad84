// The simulator calls of the C interface: each converts its handles, makes
// one call on the simulator and converts the result.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "capi/capi_frame.h"
#include "capi/capi_lent_views.h"
#include "core/errors.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "planners/tp/ftp/rl_simulator.h"

using namespace ruvel;
using namespace ruvel::capi;
using tp::ftp::RLSimulator;

namespace {

// A count as the int the interface returns.
int count(std::size_t n) { return static_cast<int>(n); }

// An int setting widened with its sign, so that -1 is the largest value.
std::size_t widened(int value) { return static_cast<std::size_t>(static_cast<long>(value)); }

}  // namespace

extern "C" {

ruvel_expr ruvel_state_get_value(ruvel_classical_state state, ruvel_interpretation interpretation, ruvel_expr fluent) {
    return guarded(ruvel_expr{nullptr}, [&] {
        Node* reference = TO_CXX_PTR(fluent);
        // Only the views of a callback that is running are read.
        check_on_loan(state.repr);
        check_on_loan(interpretation.repr);
        const auto* s = static_cast<const SearchState*>(state.repr);
        const auto* index = static_cast<const FluentIndex*>(interpretation.repr);
        return ruvel_expr{s->value(*index, reference)};
    });
}

ruvel_simulator ruvel_new_simulator(ruvel_env env, ruvel_problem problem, int max_plan_size, int use_fluents,
                                    int use_actions, int use_is_applicable, int use_was_applied,
                                    int use_will_be_applicable, int use_constants, int use_goals, int use_tn,
                                    int use_heuristic, int use_makespan, int cache_size) {
    return guarded(ruvel_simulator{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        Environment* e = TO_CXX_PTR(env);
        check_environment(*e, p, "problem");
        auto simulator = std::make_shared<RLSimulator>(
            *e, p, widened(max_plan_size), use_fluents == 1, use_actions == 1, use_is_applicable == 1,
            use_was_applied == 1, use_will_be_applicable == 1, use_constants == 1, use_goals == 1, use_tn == 1,
            use_heuristic == 1, use_makespan == 1, widened(cache_size));
        return make_handle<ruvel_simulator>(std::move(simulator));
    });
}

ruvel_state ruvel_get_initial_state(ruvel_simulator simulator) {
    return guarded(ruvel_state{nullptr},
                   [&] { return make_handle<ruvel_state>(TO_CXX_PTR(simulator)->initial_state()); });
}

ruvel_state ruvel_do_step(ruvel_simulator simulator, ruvel_state state, unsigned int index, int heuristics) {
    return guarded(ruvel_state{nullptr}, [&] {
        auto sim = TO_CXX_PTR(simulator);
        auto s = TO_CXX_PTR(state);
        // Indexes name the actions, then the state's pending event groups.
        check_index(index, sim->action_list().size() + s->todo_groups.size());
        auto next = sim->step(s, index, heuristics == 1);
        if (!next) return ruvel_state{nullptr};
        return make_handle<ruvel_state>(std::move(next));
    });
}

int ruvel_simulator_get_goal_index(ruvel_simulator simulator, const char* name) {
    return guarded(-1, [&] {
        auto sim = TO_CXX_PTR(simulator);
        return count(sim->get_goal_index(to_string(name)));
    });
}

int ruvel_simulator_get_constant_index(ruvel_simulator simulator, const char* name) {
    return guarded(-1, [&] {
        auto sim = TO_CXX_PTR(simulator);
        return count(sim->get_constant_index(to_string(name)));
    });
}

int ruvel_get_fluent_number(ruvel_simulator simulator) {
    return guarded(-1, [&] { return count(TO_CXX_PTR(simulator)->fluents_number()); });
}

int ruvel_get_action_number(ruvel_simulator simulator) {
    return guarded(-1, [&] { return count(TO_CXX_PTR(simulator)->actions_number()); });
}

int ruvel_get_is_applicable_number(ruvel_simulator simulator) {
    return guarded(-1, [&] { return count(TO_CXX_PTR(simulator)->is_applicable_number()); });
}

int ruvel_get_was_applied_number(ruvel_simulator simulator) {
    return guarded(-1, [&] { return count(TO_CXX_PTR(simulator)->was_applied_number()); });
}

int ruvel_get_will_be_applicable_number(ruvel_simulator simulator) {
    return guarded(-1, [&] { return count(TO_CXX_PTR(simulator)->will_be_applicable_number()); });
}

int ruvel_get_constant_number(ruvel_simulator simulator) {
    return guarded(-1, [&] { return count(TO_CXX_PTR(simulator)->constants_number()); });
}

int ruvel_get_goal_number(ruvel_simulator simulator) {
    return guarded(-1, [&] { return count(TO_CXX_PTR(simulator)->goals_number()); });
}

int ruvel_get_tn_vec_size(ruvel_simulator simulator) {
    return guarded(-1, [&] { return count(TO_CXX_PTR(simulator)->tn_vec_size()); });
}

int ruvel_get_state_size(ruvel_simulator simulator) {
    return guarded(-1, [&] { return count(TO_CXX_PTR(simulator)->get_state_size()); });
}

float* ruvel_get_state_values(ruvel_simulator simulator, ruvel_state state, size_t) {
    return guarded(static_cast<float*>(nullptr), [&] {
        auto sim = TO_CXX_PTR(simulator);
        const std::vector<float> values = sim->get_state_as_float_vec(TO_CXX_PTR(state));
        // An empty vector still gives an array, so that NULL means failure.
        auto* array = new float[values.size()];
        std::copy(values.begin(), values.end(), array);
        return array;
    });
}

void ruvel_state_values_destroy(float* values) { delete[] values; }

int ruvel_simulation_done(ruvel_simulator simulator, ruvel_state state) {
    return guarded(-1, [&] {
        auto sim = TO_CXX_PTR(simulator);
        return sim->done(TO_CXX_PTR(state)) ? 1 : 0;
    });
}

int ruvel_state_goal_eval(ruvel_state state) {
    return guarded(-1, [&] {
        auto s = TO_CXX_PTR(state);
        return s->todo_groups.empty() && s->active_conditions.empty() ? 1 : 0;
    });
}

double ruvel_simulation_reward(ruvel_simulator simulator, ruvel_state old_state, ruvel_state new_state) {
    return guarded(-1.0, [&] {
        auto sim = TO_CXX_PTR(simulator);
        auto after = TO_CXX_PTR(new_state);
        auto before = TO_CXX_PTR(old_state);
        return sim->reward(before, after);
    });
}

double ruvel_get_heuristic_value(ruvel_simulator simulator, ruvel_state state) {
    return guarded(-1.0, [&] {
        auto sim = TO_CXX_PTR(simulator);
        return sim->heuristic_value(TO_CXX_PTR(state));
    });
}

int ruvel_simulation_is_action_applicable(ruvel_simulator simulator, ruvel_state state, unsigned int index) {
    return guarded(-1, [&] {
        auto sim = TO_CXX_PTR(simulator);
        return sim->is_applicable(TO_CXX_PTR(state), index) ? 1 : 0;
    });
}

int ruvel_simulation_is_action_never_applicable(ruvel_simulator simulator, unsigned int index) {
    return guarded(-1, [&] { return TO_CXX_PTR(simulator)->is_never_applicable(index) ? 1 : 0; });
}

int ruvel_simulation_is_action_running(ruvel_simulator simulator, ruvel_state state, unsigned int index) {
    return guarded(-1, [&] {
        auto sim = TO_CXX_PTR(simulator);
        return sim->is_running(TO_CXX_PTR(state), index) ? 1 : 0;
    });
}

int ruvel_simulator_reset(ruvel_simulator simulator) {
    return guarded(-1, [&] {
        TO_CXX_PTR(simulator)->reset();
        return 0;
    });
}

char* ruvel_simulator_get_memory_from_a_ftp_run(ruvel_simulator simulator, size_t max_pops, size_t max_goals) {
    return guarded(static_cast<char*>(nullptr), [&] {
        return copy_to_c(TO_CXX_PTR(simulator)->dump_memory_from_a_ftp_run(max_pops, max_goals));
    });
}

}  // extern "C"
