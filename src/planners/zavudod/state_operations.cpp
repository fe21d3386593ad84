// The state operations of the simple temporal planner: the initial state,
// the goal test, applicability and successors.
#include <functional>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/problem_instance.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::zavudod {

namespace {

bool is_true(const model::ExpressionFactory& ef, Node* value) {
    return value != nullptr && ef.is_boolean_constant(value) && ef.get_boolean_constant(value);
}

// Records in the state the landmarks and the number of goals that hold in it.
void record_progress(Environment& env, const FluentIndex& index, const std::vector<Node*>& landmarks,
                     const std::vector<Node*>& goals, SearchState& state) {
    model::ExpressionFactory& ef = env.expression_factory;
    ExpressionEvaluator evaluator(env, index, state);
    for (std::size_t i = 0; i < landmarks.size(); ++i) {
        if (is_true(ef, evaluator(landmarks[i]))) state.set_landmark_achieved(i);
    }
    std::size_t achieved = 0;
    for (Node* goal : goals) {
        if (is_true(ef, evaluator(goal))) ++achieved;
    }
    state.set_achieved_goals(achieved);
}

}  // namespace

std::unique_ptr<SearchState> ZAvudodPlanner::initial_state() {
    auto state = std::make_unique<SearchState>(interpretation.size());
    {
        ExpressionEvaluator evaluator(env(), interpretation, *state);
        for_each_initial_value(evaluator, [&](Node* reference, const Effect& effect) {
            state->set_value(interpretation, reference, evaluator(effect.value));
        });
    }
    record_progress(env(), interpretation, landmarks, goals, *state);
    state->set_g(0);
    if (width != 0 && !env().configuration.get_boolean_value("iw-disable-tuple-computation-in-initial-states"))
        add_all_tuple_combinations(state.get(), width, 0, nullptr);
    return state;
}

bool ZAvudodPlanner::check(const SearchState& state) {
    model::ExpressionFactory& ef = env().expression_factory;
    ExpressionEvaluator evaluator(env(), interpretation, state);
    for (Node* goal : goals) {
        Node* value = evaluator(goal);
        if (!ef.is_boolean_constant(value))
            throw InternalError("Unreachable code, a condition evaluates to ") << print_expression(value);
        if (!ef.get_boolean_constant(value)) return false;
    }
    return true;
}

bool ZAvudodPlanner::is_applicable(ClassicalAction& action, ExpressionEvaluator& evaluator) {
    model::ExpressionFactory& ef = env().expression_factory;
    try {
        for (Node* condition : action.conditions()) {
            if (!ef.get_boolean_constant(evaluator(condition))) return false;
        }
    } catch (const OutOfBoundsValue&) {
        return false;  // an argument outside its parameter's domain
    }
    return true;
}

std::unique_ptr<SearchState> ZAvudodPlanner::apply(ClassicalAction& action, SearchState* parent,
                                                   ExpressionEvaluator& evaluator) {
    // The search's own actions have compiled tests; any other action is
    // evaluated.
    const std::less<const ClassicalAction*> before;
    const bool own = !before(&action, actions.data()) && before(&action, actions.data() + actions.size()) &&
                     condition_tests_.size() == actions.size();
    const bool applicable = own ? conditions_hold(static_cast<std::size_t>(&action - actions.data()), *parent, evaluator)
                                : is_applicable(action, evaluator);
    if (!applicable) return nullptr;
    model::ExpressionFactory& ef = env().expression_factory;
    auto successor = std::make_unique<SearchState>(*parent);
    // The positions the effects wrote, in order and with repetitions: the
    // novelty test looks only at tuples holding one of them.
    std::vector<std::size_t> modified;
    try {
        for (const auto& [reference, effect] : action.effects()) {
            Node* value = evaluator(effect->value);
            if (!ef.is_fluent_reference(reference)) throw InternalError("Found an effect over an unknown fluent");
            auto fluent = ef.get_fluent_from_reference(reference);
            if (fluent->type()->is_integer() && !check_domain(ef, value, fluent->type())) return nullptr;
            std::vector<Node*> arguments;
            arguments.reserve(reference->arity);
            for (Node* a : *reference) arguments.push_back(evaluator(a));
            Node* ground = ef.make_fluent_reference(fluent, arguments);
            auto position = interpretation.find(ground);
            if (position == interpretation.end())
                throw InternalError("Found an unexpected fluent: ") << print_expression(ground);
            modified.push_back(position->second);
            successor->override_value(interpretation, ground, value);
        }
    } catch (const OutOfBoundsValue&) {
        return nullptr;
    }
    for (const auto& simulated : action.simulated_effects()) {
        std::vector<Node*> values = simulated->function(parent, interpretation, {});
        for (std::size_t i = 0; i < simulated->fluents.size(); ++i)
            successor->override_value(interpretation, simulated->fluents[i], values.at(i));
    }
    successor->set_last_action(action.action());
    successor->set_parent(parent);
    successor->set_g(parent->g() + 1.0);
    record_progress(env(), interpretation, landmarks, goals, *successor);

    if (width != 0) {
        bool novel = false;
        for (std::size_t p : modified) {
            if (add_all_tuple_combinations(successor.get(), width, p, successor->value(p))) novel = true;
        }
        if (!novel) return nullptr;
    }
    return successor;
}

}  // namespace ruvel::zavudod
