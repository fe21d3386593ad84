/*
 * Reads and writes fluent values of a search state in two ways. The general way builds an
 * evaluator over the state: check evaluates a condition, while apply evaluates whole effects and
 * then writes. The quick way does the lookups once, in the constructors of CompiledCondition and
 * CompiledEffect, and afterwards touches value positions only. Both ways compare nodes by pointer,
 * so they rely on the factory giving equal expressions one node. Whatever the quick way cannot
 * settle is reported to the caller, who then uses the general one.
 */
#include "planners/tp/tp_state.h"

#include <unordered_set>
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
    // The bounds come before the target is built, so on false `target` still holds whatever the
    // caller had in it.
    if (!check_bounds(env, effect->fluent, value)) return false;
    std::vector<Node*> args;
    if (effect->fluent->arity() > 0) {
        Node* reference = assignment->child(0);
        args.reserve(reference->arity);
        for (Node* a : *reference) args.push_back(evaluator(a));
    }
    // The reference is rebuilt with evaluated arguments: for level(pos(r)) := 3 with pos(r) = l2
    // in the state, the target is level(l2), the form under which a state's value is stored.
    target = f.make_fluent_reference(effect->fluent, args);
    return true;
}

}  // namespace

bool check(Environment& env, const SearchState& state, Node* condition, const FluentIndex& index) {
    ExpressionEvaluator evaluator(env, index, state);
    return check(env, evaluator, condition);
}

bool check(Environment& env, ExpressionEvaluator& evaluator, Node* condition) {
    Node* result;
    try {
        result = evaluator(condition);
    } catch (const UndefinedValue&) {
        return false;  // it reads an unset fluent or divides by zero
    }
    model::ExpressionFactory& f = env.expression_factory;
    // A condition that evaluates to a number or an instance is an error in the model, so it raises
    // instead of counting as false.
    if (!f.is_boolean_constant(result))
        throw InternalError("A boolean constant was expected: ") << print_expression(result);
    return f.get_boolean_constant(result);
}

bool apply(Environment& env, SearchState& state, Node* effect, const FluentIndex& index) {
    model::ExpressionFactory& f = env.expression_factory;
    ExpressionEvaluator evaluator(env, index, state);
    Node* target = nullptr;
    Node* value = nullptr;
    // Keyed by target so that a later assignment to one target replaces an
    // earlier one; the order of the writes does not matter.
    std::unordered_map<Node*, Node*> writes;
    try {
        if (!f.is_and(effect)) {
            if (!evaluate_assignment(env, evaluator, effect, target, value)) return false;
            // No map is needed for a single assignment, since its target and value are both
            // evaluated by now.
            state.override_value(index, target, value);
            return true;
        }
        for (Node* conjunct : *effect) {
            if (!evaluate_assignment(env, evaluator, conjunct, target, value)) return false;
            writes[target] = value;
        }
    } catch (const UndefinedValue&) {
        return false;  // a value or a target's argument without one (an unset fluent, a divisor of 0)
    }
    // The writes wait until the last conjunct is evaluated, so a failure above leaves the state as
    // it was. It also lets x := y and y := x swap: from x = 1, y = 2 the state becomes x = 2, y =
    // 1.
    for (const auto& [t, v] : writes) state.override_value(index, t, v);
    return true;
}

bool writes_one_target_twice(Environment& env, const SearchState& state, Node* effect, const FluentIndex& index) {
    model::ExpressionFactory& f = env.expression_factory;
    if (!f.is_and(effect)) return false;
    ExpressionEvaluator evaluator(env, index, state);
    std::unordered_set<Node*> targets;
    try {
        for (Node* assignment : *effect) {
            Node* target = assignment->child(0);
            std::vector<Node*> arguments;
            // Comparing evaluated arguments finds targets that only coincide in this state:
            // level(pos(r)) and level(l2) are one target when pos(r) = l2.
            for (Node* a : *target) arguments.push_back(evaluator(a));
            // The insertion fails on a target seen before. The answer is given at once, so an
            // argument without a value further on in the conjunction no longer matters.
            if (!targets.insert(f.make_fluent_reference(f.get_fluent_from_reference(target), arguments)).second)
                return true;
        }
    } catch (const UndefinedValue&) {
        return false;
    }
    return false;
}

bool check_bounds(Environment& env, std::shared_ptr<model::FluentImpl> fluent, Node* value) {
    auto type = fluent->type();
    if (!type->is_integer() && !type->is_rational()) return true;
    model::ExpressionFactory& f = env.expression_factory;
    // Anything but a number is refused with the factory's own message.
    if (!f.is_integer_constant(value)) f.get_rational_constant(value);
    return check_domain(f, value, type);
}

CompiledCondition::CompiledCondition(Environment& env, Node* condition, const FluentIndex& index)
    : factory_(&env.expression_factory) {
    model::ExpressionFactory& f = env.expression_factory;
    Node* true_node = f.make_boolean_constant(true);
    Node* false_node = f.make_boolean_constant(false);
    // A reference missing from the index has no position, which sends the whole condition to the
    // evaluator.
    auto position = [&](Node* reference) -> std::optional<std::size_t> {
        if (!f.is_fluent_reference(reference)) return std::nullopt;
        auto it = index.find(reference);
        if (it == index.end()) return std::nullopt;
        return it->second;
    };
    // Numbers are left out, so f == 3 is not compiled.
    auto literal_constant = [&](Node* c) { return f.is_boolean_constant(c) || f.is_instance_reference(c); };
    // f == c or c == f: the position and the constant.
    auto equality = [&](Node* x) -> std::optional<std::pair<std::size_t, Node*>> {
        if (!f.is_equals(x)) return std::nullopt;
        for (int side = 0; side < 2; ++side) {
            auto p = position(x->child(side));
            Node* c = x->child(1 - side);
            if (p && literal_constant(c)) return std::make_pair(*p, c);
        }
        return std::nullopt;
    };
    // Nested conjunctions are flattened with a stack. The literals may come out in another order
    // than written, which is harmless because holds goes through them all before it answers true
    // or false.
    std::vector<Node*> stack{condition};
    while (!stack.empty()) {
        Node* x = stack.back();
        stack.pop_back();
        if (f.is_and(x)) {
            for (Node* c : *x) stack.push_back(c);
        } else if (x == true_node) {
        } else if (x == false_node) {
            // The walk goes on after a false conjunct, because the other literals must still be
            // known: with f unset, `false and f` is for check to decide.
            contains_false_ = true;
        } else if (auto p = position(x)) {
            // A bare fluent is stored as f == true; should its value not be Boolean, holds finds
            // another kind and gives no answer.
            literals_.push_back({*p, true_node, true});
        } else if (auto e = equality(x)) {
            literals_.push_back({e->first, e->second, true});
        } else if (f.is_not(x) && position(x->child(0))) {
            literals_.push_back({*position(x->child(0)), false_node, true});
        } else if (f.is_not(x) && equality(x->child(0))) {
            auto ne = equality(x->child(0));
            literals_.push_back({ne->first, ne->second, false});
        } else {
            // Literals gathered so far stay behind, but compiled_ is still false and holds tests
            // it before reading them.
            return;
        }
    }
    compiled_ = true;
}

std::optional<bool> CompiledCondition::holds(const ruvel::SearchState& state) const {
    if (!compiled_) return std::nullopt;
    const std::vector<Node*>& values = state.assignments();
    // A result of false does not end the loop, since a later literal may be unset or of another
    // kind and then the answer must be nothing.
    bool result = !contains_false_;
    for (const Literal& literal : literals_) {
        Node* value = values[literal.position];
        if (value == literal.value) {
            result = result && literal.equal;
            continue;
        }
        // Another value of the constant's kind makes the literal false; an
        // unset value or one of another kind is for the evaluator.
        const bool same_kind = factory_->is_boolean_constant(literal.value)
                                   ? value != nullptr && factory_->is_boolean_constant(value)
                                   : value != nullptr && factory_->is_instance_reference(value);
        if (!same_kind) return std::nullopt;
        // The value differs from the constant here: for not (f == l1) with f = l2 `equal` is false
        // and the result is kept, while f == l1 turns it false.
        result = result && !literal.equal;
    }
    return result;
}

CompiledEffect::CompiledEffect(Environment& env, Node* effect, const FluentIndex& index) {
    model::ExpressionFactory& f = env.expression_factory;
    std::vector<Node*> assignments;
    if (f.is_and(effect))
        assignments.assign(effect->begin(), effect->end());
    else
        assignments.push_back(effect);
    // Position -> index of its entry in writes_.
    std::unordered_map<std::size_t, std::size_t> slot;
    for (Node* a : assignments) {
        if (!f.is_assign(a) || !f.is_fluent_reference(a->child(0))) return;
        auto it = index.find(a->child(0));
        Node* value = a->child(1);
        if (it == index.end()) return;
        if (!f.is_boolean_constant(value) && !f.is_instance_reference(value) && !f.is_integer_constant(value)) return;
        try {
            // Constants do not depend on the state, so one bound test serves every later call. A
            // broken bound does not stop the loop, as a later assignment may still make the effect
            // unfit for compiling.
            if (!check_bounds(env, f.get_fluent_from_reference(a->child(0)), value)) breaks_bounds_ = true;
        } catch (const std::exception&) {
            return;  // apply raises the error
        }
        // A position seen before keeps its entry and only its value changes: position 5 set to l1
        // and then to l2 leaves the single write (5, l2).
        auto [at, fresh] = slot.emplace(it->second, writes_.size());
        if (fresh)
            writes_.emplace_back(it->second, value);
        else
            writes_[at->second].second = value;
    }
    compiled_ = true;
}

// Call this only when compiled() is true: a constructor that gave up early may have left just the
// first few writes in writes_.
bool CompiledEffect::apply_to(SearchState& state) const {
    if (breaks_bounds_) return false;
    for (const auto& [position, value] : writes_) state.set_value_at(position, value);
    return true;
}

}  // namespace ruvel::tp
