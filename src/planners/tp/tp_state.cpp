#include "planners/tp/tp_state.h"

#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"

namespace ruvel::tp {

namespace {

// The ground target and the new value of one assignment, both evaluated in
// the state before the happening; false when the value breaks a bound.
bool evaluate_assignment(Environment& env, ExpressionEvaluator& evaluator, Node* assignment, Node*& target,
                         Node*& value) {
    model::ExpressionFactory& f = env.expression_factory;
    auto effect = get_effect(f, assignment, nullptr);
    if (!effect) throw InternalError("Found an unknown effect kind: ") << print_expression(assignment);
    value = evaluator(effect->value);
    if (!check_bounds(env, effect->fluent, value)) return false;
    std::vector<Node*> args;
    if (effect->fluent->arity() > 0) {
        Node* reference = assignment->child(0);
        args.reserve(reference->arity);
        for (Node* a : *reference) args.push_back(evaluator(a));
    }
    target = f.make_fluent_reference(effect->fluent, args);
    return true;
}

}  // namespace

bool check(Environment& env, const SearchState& state, Node* condition, const FluentIndex& index) {
    ExpressionEvaluator evaluator(env, index, state);
    return check(env, evaluator, condition);
}

bool check(Environment& env, ExpressionEvaluator& evaluator, Node* condition) {
    Node* result = evaluator(condition);
    model::ExpressionFactory& f = env.expression_factory;
    if (!f.is_boolean_constant(result))
        throw InternalError("A boolean constant was expected: ") << print_expression(result);
    return f.get_boolean_constant(result);
}

bool apply(Environment& env, SearchState& state, Node* effect, const FluentIndex& index) {
    model::ExpressionFactory& f = env.expression_factory;
    ExpressionEvaluator evaluator(env, index, state);
    Node* target = nullptr;
    Node* value = nullptr;
    if (!f.is_and(effect)) {
        if (!evaluate_assignment(env, evaluator, effect, target, value)) return false;
        state.override_value(index, target, value);
        return true;
    }
    // Keyed by target so that a later assignment to one target replaces an
    // earlier one; the order of the writes does not matter.
    std::unordered_map<Node*, Node*> writes;
    for (Node* conjunct : *effect) {
        if (!evaluate_assignment(env, evaluator, conjunct, target, value)) return false;
        writes[target] = value;
    }
    for (const auto& [t, v] : writes) state.override_value(index, t, v);
    return true;
}

bool check_bounds(Environment& env, std::shared_ptr<model::FluentImpl> fluent, Node* value) {
    auto type = fluent->type();
    if (!type->is_integer() && !type->is_rational()) return true;
    model::ExpressionFactory& f = env.expression_factory;
    // Anything but a number is refused with the factory's own message.
    if (!f.is_integer_constant(value)) f.get_rational_constant(value);
    return check_domain(f, value, type);
}

}  // namespace ruvel::tp
