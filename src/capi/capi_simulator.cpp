// The simulator calls of the C interface: each converts its handles, makes
// one call on the simulator and converts the result.
#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "capi/capi_frame.h"
#include "capi/capi_lent_views.h"
#include "core/errors.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/step_call.h"
#include "model/time_triggered_plan.h"
#include "planners/tp/ftp/rl_simulator.h"
#include "planners/common/compiler_steps.h"

using namespace ruvel;
using namespace ruvel::capi;
using tp::ftp::RLSimulator;

namespace {

// A count as the int the interface returns.
int count(std::size_t n) { return static_cast<int>(n); }

// An int setting widened with its sign, so that -1 is the largest value.
std::size_t widened(int value) { return static_cast<std::size_t>(static_cast<long>(value)); }

using StatePtr = std::shared_ptr<tp::ftp::SearchState<double>>;

// Which simulator made each state handed out: a state of one simulator given
// to another is refused, since the other reads it through its own indexes.
// Entries are keyed by the state's address and hold weak references to both,
// compared by ownership, so that a state or simulator made later at a freed
// address is never taken for the old one. Expired entries are swept when the
// table has doubled since the last sweep.
class StateOwners {
public:
    void record(const StatePtr& state, const std::shared_ptr<RLSimulator>& simulator) {
        if (!state) return;
        std::lock_guard<std::mutex> lock(mutex_);
        entries_[state.get()] = Entry{state, simulator};
        if (entries_.size() >= sweep_at_) sweep();
    }

    void check(const StatePtr& state, const std::shared_ptr<RLSimulator>& simulator) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(state.get());
        if (it != entries_.end() && same_owner(it->second.state, state) && same_owner(it->second.simulator, simulator))
            return;
        throw InvalidParameterError("The state was not made by this simulator");
    }

    std::shared_ptr<RLSimulator> maker(const tp::ftp::SearchState<double>& state) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(&state);
        if (it == entries_.end() || it->second.state.lock().get() != &state) return nullptr;
        return it->second.simulator.lock();
    }

private:
    struct Entry {
        std::weak_ptr<tp::ftp::SearchState<double>> state;
        std::weak_ptr<RLSimulator> simulator;
    };

    template <typename A, typename B>
    static bool same_owner(const A& a, const B& b) {
        return !a.owner_before(b) && !b.owner_before(a);
    }

    void sweep() {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.state.expired() || it->second.simulator.expired()) {
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        sweep_at_ = std::max<std::size_t>(64, 2 * entries_.size());
    }

    std::mutex mutex_;
    std::unordered_map<const void*, Entry> entries_;
    std::size_t sweep_at_ = 64;
};

StateOwners& state_owners() {
    static StateOwners owners;
    return owners;
}

// The state of a handle, refused unless `simulator` made it.
StatePtr state_of(ruvel_state handle, const std::shared_ptr<RLSimulator>& simulator) {
    StatePtr state = TO_CXX_PTR(handle);
    state_owners().check(state, simulator);
    return state;
}

// A new handle on a state `simulator` made.
ruvel_state state_handle(StatePtr state, const std::shared_ptr<RLSimulator>& simulator) {
    state_owners().record(state, simulator);
    return make_handle<ruvel_state>(std::move(state));
}

// The caller's action and arguments that the simulator's action `compiled`
// opens, written as a plan writes its steps: "drive(base, hill)", "r1.go()".
// An action the planner added itself keeps its own name.
std::string step_call(const RLSimulator& simulator, const std::shared_ptr<model::ActionImpl>& compiled) {
    auto step = planning::caller_step(simulator, compiled);
    if (!step) return compiled->name();
    std::ostringstream text;
    print_call(text, *step);
    return text.str();
}

}  // namespace

namespace ruvel::capi {

std::shared_ptr<RLSimulator> simulator_of_state(const tp::ftp::SearchState<double>& state) {
    return state_owners().maker(state);
}

}  // namespace ruvel::capi

extern "C" {

ruvel_expr ruvel_state_get_value(ruvel_classical_state state, ruvel_interpretation interpretation, ruvel_expr fluent) {
    return guarded(ruvel_expr{nullptr}, [&] {
        Node* reference = TO_CXX_PTR(fluent);
        // Only the views of a callback that is running are read, and only
        // with a fluent of the environment whose state they show.
        const Environment& env = check_on_loan(state.repr);
        check_on_loan(interpretation.repr);
        check_environment(env, reference, "fluent", "state");
        const auto* s = static_cast<const SearchState*>(state.repr);
        const auto* index = static_cast<const FluentIndex*>(interpretation.repr);
        return expression_handle(env, s->value(*index, reference));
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
    return guarded(ruvel_state{nullptr}, [&] {
        auto sim = TO_CXX_PTR(simulator);
        return state_handle(sim->initial_state(), sim);
    });
}

ruvel_state ruvel_do_step(ruvel_simulator simulator, ruvel_state state, unsigned int index, int heuristics) {
    return guarded(ruvel_state{nullptr}, [&] {
        auto sim = TO_CXX_PTR(simulator);
        auto s = state_of(state, sim);
        // Indexes name the actions, then the state's pending event groups.
        check_index(index, sim->action_list().size() + s->todo_groups.size());
        auto next = sim->step(s, index, heuristics == 1);
        if (!next) return ruvel_state{nullptr};
        return state_handle(std::move(next), sim);
    });
}

int ruvel_simulator_action_count(ruvel_simulator simulator) {
    return guarded(-1, [&] { return count(TO_CXX_PTR(simulator)->action_list().size()); });
}

char* ruvel_simulator_action_name(ruvel_simulator simulator, unsigned int index) {
    return guarded(static_cast<char*>(nullptr), [&] {
        auto sim = TO_CXX_PTR(simulator);
        const auto& actions = sim->action_list();
        check_index(index, actions.size());
        return copy_to_c(step_call(*sim, actions[index]));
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
        const std::vector<float> values = sim->get_state_as_float_vec(state_of(state, sim));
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
        return sim->done(state_of(state, sim)) ? 1 : 0;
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
        auto after = state_of(new_state, sim);
        auto before = state_of(old_state, sim);
        return sim->reward(before, after);
    });
}

double ruvel_get_heuristic_value(ruvel_simulator simulator, ruvel_state state) {
    return guarded(-1.0, [&] {
        auto sim = TO_CXX_PTR(simulator);
        return sim->heuristic_value(state_of(state, sim));
    });
}

int ruvel_simulation_is_action_applicable(ruvel_simulator simulator, ruvel_state state, unsigned int index) {
    return guarded(-1, [&] {
        auto sim = TO_CXX_PTR(simulator);
        return sim->is_applicable(state_of(state, sim), index) ? 1 : 0;
    });
}

int ruvel_simulation_is_action_never_applicable(ruvel_simulator simulator, unsigned int index) {
    return guarded(-1, [&] { return TO_CXX_PTR(simulator)->is_never_applicable(index) ? 1 : 0; });
}

int ruvel_simulation_is_action_running(ruvel_simulator simulator, ruvel_state state, unsigned int index) {
    return guarded(-1, [&] {
        auto sim = TO_CXX_PTR(simulator);
        return sim->is_running(state_of(state, sim), index) ? 1 : 0;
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
