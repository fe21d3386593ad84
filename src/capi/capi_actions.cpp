// Actions and simulated effects.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "capi/capi_frame.h"
#include "capi/capi_iterators.h"
#include "capi/capi_lent_views.h"
#include "capi/capi_names.h"
#include "capi/capi_statements.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/interruption.h"
#include "core/lock_or_throw.h"
#include "core/node.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/user_type.h"

using namespace ruvel;
using namespace ruvel::capi;
using model::ExpressionFactory;
using model::ExpressionKind;
using model::expression_kind;
using model::FluentPayload;
using model::IntervalPayload;

namespace {

using FluentIndex = std::unordered_map<Node*, std::size_t>;

// What a result of a simulated effect is checked against: the reference of
// the fluent it is written to and the fluent's type.
struct EffectTarget {
    Node* reference;
    std::weak_ptr<model::TypeBase> type;
};

// The targets of an effect: each fluent expression must be a fluent
// reference, and all of them of one environment.
std::vector<EffectTarget> effect_targets(const std::vector<Node*>& fluents, Environment*& env) {
    std::vector<EffectTarget> targets;
    targets.reserve(fluents.size());
    for (std::size_t i = 0; i < fluents.size(); ++i) {
        Node* reference = fluents[i];
        if (expression_kind(reference) != ExpressionKind::FluentReference) {
            throw InvalidParameterError("The fluent ")
                << i << " of a simulated effect is not a fluent reference: " << shown_expression(reference);
        }
        auto fluent = lock_or_throw(static_cast<const FluentPayload*>(reference->payload)->fluent);
        Environment& owner = lock_or_throw(fluent->factory)->env();
        if (env != nullptr && env != &owner) {
            throw InvalidParameterError("The fluents of a simulated effect belong to different environments: ")
                << shown_expression(reference);
        }
        env = &owner;
        targets.push_back(EffectTarget{reference, fluent->type()});
    }
    return targets;
}

// Whether `v` lies within the bounds the numeric type has.
template <typename NumericType, typename Number>
bool within(const model::TypeBase& type, const Number& v) {
    const auto& t = static_cast<const NumericType&>(type);
    return (!t.has_lower_bound() || !(v < t.lower_bound())) && (!t.has_upper_bound() || !(t.upper_bound() < v));
}

// Whether `value` is a constant of `type` within its range, made in `env`.
// Constants are interned per environment, so a constant of another
// environment is not the node the same value gives in `env`.
bool is_value_of(Environment& env, const std::shared_ptr<model::TypeBase>& type_ptr, Node* value) {
    const model::TypeBase& type = *type_ptr;
    ExpressionFactory& ef = env.expression_factory;
    switch (expression_kind(value)) {
        case ExpressionKind::True:
        case ExpressionKind::False:
            return type.is_boolean() && value == ef.make_boolean_constant(ef.get_boolean_constant(value));
        case ExpressionKind::IntegerConstant: {
            const integer& v = ef.get_integer_constant(value);
            if (value != ef.make_integer_constant(v)) return false;
            if (type.is_integer()) return within<model::IntegerTypeBase>(type, v);
            return type.is_rational() && within<model::RationalTypeBase>(type, rational(v));
        }
        case ExpressionKind::RationalConstant: {
            const rational& q = ef.get_rational_constant(value);
            return type.is_rational() && value == ef.make_rational_constant(q) &&
                   within<model::RationalTypeBase>(type, q);
        }
        case ExpressionKind::InstanceReference: {
            if (!type.is_user_defined()) return false;
            auto instance = ef.get_instance_from_reference(value);
            if (lock_or_throw(instance->factory).get() != env.model_factory.get()) return false;
            auto instance_type = instance->type();
            return instance_type.get() == &type || instance_type->is_derived_from(type_ptr, true);
        }
        default: return false;
    }
}

// Refuses a result that is not a constant of its fluent's type and range,
// naming the effect by its timing and the fluent.
void check_results(Environment& env, Node* timing, const std::vector<EffectTarget>& targets,
                   const std::vector<Node*>& results) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
        Node* value = results[i];
        // A type that no longer lives cannot be checked against.
        auto type = targets[i].type.lock();
        if (!type) continue;
        if (value != nullptr && is_value_of(env, type, value)) continue;
        auto error = InvalidParameterError("The simulated effect at ");
        error << shown_expression(timing) << " returned ";
        if (value == nullptr) {
            error << "no expression";
        } else {
            error << shown_expression(value);
        }
        throw error << " for fluent " << shown_expression(targets[i].reference) << ", which is not a value of its type "
                    << type->reference_name() << " in this environment";
    }
}

// The library side of a simulated effect: lends the state, the fluent index,
// a copy of the arguments and an empty result list to the host's callback,
// and refuses a result list whose length is not the number of fluents or a
// value that its fluent cannot take.
model::SimulatedEffectImpl::Function wrap_callback(ruvel_simulated_effect_callback callback, void* user_data,
                                                   Environment& env, Node* timing, std::vector<EffectTarget> targets) {
    return [callback, user_data, env = &env, timing, targets = std::move(targets)](
               const SearchState* state, const FluentIndex& index, const std::vector<Node*>& arguments) {
        // The host receives a copy, so that appending to it changes nothing here.
        std::vector<Node*> argument_copy = arguments;
        std::vector<Node*> results;
        ViewLoan loan(*env, {state, &index, &argument_copy, &results});
        callback(ruvel_classical_state{const_cast<SearchState*>(state)},
                 ruvel_interpretation{const_cast<FluentIndex*>(&index)}, ruvel_vector_expr{&argument_copy},
                 ruvel_vector_expr{&results}, user_data);
        // Asked before the results are checked: a callback stopped by a
        // request to stop (Ctrl-C in Python) leaves them incomplete.
        stop_if_interrupted();
        if (results.size() != targets.size()) {
            throw InvalidParameterError("The simulated effect callback returned ")
                << results.size() << " values for " << targets.size() << " fluents";
        }
        check_results(*env, timing, targets, results);
        return results;
    };
}

}  // namespace

extern "C" {

ruvel_action ruvel_action_new(ruvel_env env, const char* name, const char** path, int path_length,
                              ruvel_param* params, int params_count, ruvel_expr* expressions,
                              int expressions_count, ruvel_simulated_effect* effects, int effects_count) {
    return guarded(ruvel_action{nullptr}, [&] {
        std::vector<std::string> path_names = checked_path(path, path_length, "action");
        auto parameters = to_cxx_array(params, params_count);
        std::vector<Node*> nodes = to_cxx_array(expressions, expressions_count);
        auto simulated_effects = to_cxx_array(effects, effects_count);
        Environment* e = TO_CXX_PTR(env);
        std::string action_name = checked_name(name, "action");
        check_environment(*e, parameters, "parameter");
        check_environment(*e, nodes, "expression");
        check_environment(*e, simulated_effects, "simulated effect");
        check_action_statements(*e, nodes);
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
        // The planners read the timing as one time point.
        if (expression_kind(time) != ExpressionKind::Interval || time->arity != 1 ||
            !static_cast<const IntervalPayload*>(time->payload)->left_closed ||
            !static_cast<const IntervalPayload*>(time->payload)->right_closed) {
            throw InvalidParameterError("The timing of a simulated effect is not a point interval: ")
                << shown_expression(time);
        }
        Environment* env = nullptr;
        std::vector<EffectTarget> targets = effect_targets(fluent_nodes, env);
        if (env != nullptr) check_environment(*env, time, "timing", "fluents");
        // Without fluents, the effect belongs to the environment of its timing.
        if (env == nullptr) env = &call_environment();
        auto effect = std::make_shared<model::SimulatedEffectImpl>();
        effect->timing = time;
        effect->fluents = fluent_nodes;
        effect->function = wrap_callback(callback, user_data, *env, time, std::move(targets));
        return make_handle<ruvel_simulated_effect>(std::move(effect));
    });
}

}  // extern "C"
