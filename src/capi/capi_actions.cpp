// Actions and simulated effects.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "capi/capi_frame.h"
#include "capi/capi_iterators.h"
#include "capi/capi_lent_views.h"
#include "core/errors.h"
#include "core/node.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/parameter.h"

using namespace ruvel;
using namespace ruvel::capi;

namespace {

using FluentIndex = std::unordered_map<Node*, std::size_t>;

// The library side of a simulated effect: lends the state, the fluent index,
// a copy of the arguments and an empty result list to the host's callback,
// and refuses a result list whose length is not the number of fluents.
model::SimulatedEffectImpl::Function wrap_callback(ruvel_simulated_effect_callback callback, void* user_data,
                                                   std::size_t fluent_count) {
    return [callback, user_data, fluent_count](const SearchState* state, const FluentIndex& index,
                                               const std::vector<Node*>& arguments) {
        // The host receives a copy, so that appending to it changes nothing here.
        std::vector<Node*> argument_copy = arguments;
        std::vector<Node*> results;
        ViewLoan loan{state, &index, &argument_copy, &results};
        callback(ruvel_classical_state{const_cast<SearchState*>(state)},
                 ruvel_interpretation{const_cast<FluentIndex*>(&index)}, ruvel_vector_expr{&argument_copy},
                 ruvel_vector_expr{&results}, user_data);
        if (results.size() != fluent_count) {
            throw InvalidParameterError("The simulated effect callback returned ")
                << results.size() << " values for " << fluent_count << " fluents";
        }
        return results;
    };
}

}  // namespace

extern "C" {

ruvel_action ruvel_action_new(ruvel_env env, const char* name, const char** path, int path_length,
                              ruvel_param* params, int params_count, ruvel_expr* expressions,
                              int expressions_count, ruvel_simulated_effect* effects, int effects_count) {
    return guarded(ruvel_action{nullptr}, [&] {
        std::vector<std::string> path_names = to_strings(path, path_length);
        auto parameters = to_cxx_array(params, params_count);
        std::vector<Node*> nodes = to_cxx_array(expressions, expressions_count);
        auto simulated_effects = to_cxx_array(effects, effects_count);
        Environment* e = TO_CXX_PTR(env);
        std::string action_name = to_string(name);
        check_environment(*e, parameters, "parameter");
        check_environment(*e, nodes, "expression");
        check_environment(*e, simulated_effects, "simulated effect");
        auto action = e->model_factory->make_action(action_name, path_names, false, parameters, nodes,
                                                    simulated_effects);
        return make_handle<ruvel_action>(std::move(action));
    });
}

const char* ruvel_action_get_name(ruvel_action action) {
    return guarded(static_cast<const char*>(nullptr), [&] { return TO_CXX_PTR(action)->name().c_str(); });
}

int ruvel_action_is_temporally_uncertain(ruvel_action action) {
    return guarded(-1, [&] { return TO_CXX_PTR(action)->is_temporally_uncertain(false) ? 1 : 0; });
}

ruvel_expr_iter ruvel_action_get_expressions(ruvel_action action) {
    return guarded(ruvel_expr_iter{nullptr}, [&] {
        auto a = TO_CXX_PTR(action);
        return make_iterator<ruvel_expr_iter, Node*>(a, a->expressions);
    });
}

ruvel_param_iter ruvel_action_get_parameters(ruvel_action action) {
    return guarded(ruvel_param_iter{nullptr}, [&] {
        auto a = TO_CXX_PTR(action);
        return make_iterator<ruvel_param_iter, std::shared_ptr<model::ParameterImpl>>(a, a->parameters());
    });
}

ruvel_simulated_effect ruvel_simulated_effect_new(ruvel_expr timing, ruvel_expr* fluents, int fluents_count,
                                                  ruvel_simulated_effect_callback callback, void* user_data) {
    return guarded(ruvel_simulated_effect{nullptr}, [&] {
        std::vector<Node*> fluent_nodes = to_cxx_array(fluents, fluents_count);
        Node* time = TO_CXX_PTR(timing);
        if (callback == nullptr) throw InvalidParameterError("A null callback was passed for a simulated effect");
        auto effect = std::make_shared<model::SimulatedEffectImpl>();
        effect->timing = time;
        effect->fluents = fluent_nodes;
        effect->function = wrap_callback(callback, user_data, fluent_nodes.size());
        return make_handle<ruvel_simulated_effect>(std::move(effect));
    });
}

}  // extern "C"
