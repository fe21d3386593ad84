#include "heuristics/classical_action.h"

#include <deque>
#include <utility>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "core/to_nnf.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/named_reference.h"
#include "model/parameter.h"
#include "model/problem_instance.h"

namespace ruvel {

namespace {

using model::TypeBase;

// Every value of a finite type, in the order of domain_item; one pass over
// the instances for a user type (derived types included) instead of one per
// value.
std::vector<Node*> finite_domain_values(Environment& env, const model::ProblemInstanceImpl::InstanceMap& instances,
                                        const std::shared_ptr<TypeBase>& type) {
    const model::FiniteDomain domain(env, instances, type);
    std::vector<Node*> values;
    values.reserve(domain.size());
    for (std::uint64_t i = 0; i < domain.size(); ++i) values.push_back(domain.item(i));
    return values;
}

}  // namespace

ClassicalAction::ClassicalAction(std::shared_ptr<model::ProblemInstanceImpl> problem,
                                 std::shared_ptr<model::ActionImpl> action, const std::string& algorithm)
    : problem_(std::move(problem)), action_(std::move(action)) {
    if (action_->has_parameters()) throw InternalError("The ftp-based planner assumes a grounded model");
    Environment& env = action_->env();
    model::ExpressionFactory& ef = env.expression_factory;
    model::CheckContainsWalker reads_duration(env, model::ExpressionKind::Duration);
    std::unordered_set<std::shared_ptr<model::FluentImpl>> effected;

    for (Node* e : action_->expressions) {
        if (reads_duration(e)) {
            // The duration constraint of a durative action is no condition.
            if (ef.is_temporal_expression(e)) {
                throw InternalError("Duration anchor cannot be used in temporal") << " expression: "
                                                                                   << print_expression(e);
            }
            continue;
        }
        if (auto effect = get_effect(ef, e, nullptr)) {
            effected.insert(effect->fluent);
            add_effect(effect, e);
        } else {
            add_condition(ef.is_temporal_expression(e) ? e->child(1) : e);
        }
    }
    for (const auto& simulated : action_->simulated_effects()) {
        for (Node* fluent : simulated->fluents) {
            if (effected.count(ef.get_fluent_from_reference(fluent))) {
                throw InternalError("Actions with multiple normal and simulated effects on the same")
                    << " fluent are not supported in the " << algorithm << " algorithm: in action " << action_->name();
            }
        }
    }
    if (conditions_.empty()) {
        condition_ = ef.make_boolean_constant(true);
    } else {
        condition_ = conditions_.size() == 1 ? conditions_.front() : ef.make_and(conditions_);
        dnf_ = model::ToDNF(env)(model::ToNNF(env)(condition_));
    }
}

void ClassicalAction::add_effect(const std::shared_ptr<Effect>& effect, Node* expression) {
    model::ExpressionFactory& ef = action_->env().expression_factory;
    Node* key = ef.make_fluent_reference(effect->fluent, effect->arguments);
    auto [it, inserted] = effects_.emplace(key, effect);
    if (inserted) return;
    Node* stored = it->second->time;
    Node* time = effect->time;
    if (stored == time) {
        throw InternalError("Found two contradicting effects of the same action at the same time: in action ")
            << action_->name();
    }
    if (ef.is_start_anchor(stored) && ef.is_end_anchor(time)) {
        it->second = effect;
    } else if (!(ef.is_end_anchor(stored) && ef.is_start_anchor(time))) {
        throw InternalError("Actions with complex self-interfering")
            << " effects are not supported: in action " << action_->name() << " effect "
            << print_expression(expression);
    }
}

void ClassicalAction::add_condition(Node* condition) {
    model::ExpressionFactory& ef = action_->env().expression_factory;
    // Folded first, so that a part its value does not depend on (p in p or
    // true, p == p) asks for no atom: such a p may never have a value.
    condition = model::ExpressionSimplifier(action_->env())(condition);
    if (condition == ef.make_boolean_constant(true)) return;
    conditions_.push_back(condition);
    auto is_junction = [&ef](Node* n) { return ef.is_and(n) || ef.is_or(n); };
    // An atom object == f is listed as f == object, the atom of the
    // disjunctive form (ToDNF) and the one an effect on f adds, so that the
    // heuristics find its condition when f changes.
    auto atom = [&ef](Node* n) {
        if (ef.is_equals(n) && ef.is_instance_reference(n->child(0)) && ef.is_fluent_reference(n->child(1)))
            return ef.make_equals(n->child(1), n->child(0));
        return n;
    };
    std::deque<Node*> queue{condition};
    while (!queue.empty()) {
        Node* n = queue.front();
        queue.pop_front();
        if (!is_junction(n)) {
            predicates_conditions_.push_back(atom(n));
            continue;
        }
        for (Node* child : *n) {
            if (is_junction(child))
                queue.push_back(child);
            else
                predicates_conditions_.push_back(atom(child));
        }
    }
}

const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& ClassicalAction::simulated_effects() const {
    return action_->simulated_effects();
}

const std::unordered_set<Node*>& ClassicalAction::predicates_added(bool numeric) {
    if (!added_.empty()) return added_;
    for (const auto& [reference, effect] : effects_) add_atoms(reference, effect->value, numeric);
    // A simulated effect computes its values only when applied: its fluent
    // stands for any value of its type.
    for (const auto& simulated : action_->simulated_effects()) {
        for (Node* fluent : simulated->fluents) add_atoms(fluent, fluent, numeric);
    }
    return added_;
}

std::vector<Node*> ClassicalAction::any_value_of(Node* reference) const {
    Environment& env = action_->env();
    model::ExpressionFactory& ef = env.expression_factory;
    auto type = ef.get_fluent_from_reference(reference)->type();
    if (type->is_boolean()) return {ef.make_boolean_constant(true), ef.make_boolean_constant(false)};
    return finite_domain_values(env, problem_->instance_map, type);
}

void ClassicalAction::add_atoms(Node* reference, Node* value, bool numeric) {
    Environment& env = action_->env();
    model::ExpressionFactory& ef = env.expression_factory;
    const auto& instances = problem_->instance_map;
    auto fluent = ef.get_fluent_from_reference(reference);

    // The values each argument may denote: its value when it is one or
    // names constants (slot(k) with constant k := 2 is slot(2)), else every
    // value of its type, or of the fluent's parameter where the argument's
    // type lists none (an unbounded integer).
    auto is_value = [&ef](Node* n) { return ef.is_constant(n) || ef.is_instance_reference(n); };
    model::ExpressionSimplifier simplify(env);
    Node* named = model::named_reference(ef, simplify, reference).node;
    std::vector<std::shared_ptr<TypeBase>> domains;
    std::uint64_t count = 1;
    for (std::size_t i = 0; i < named->arity; ++i) {
        Node* argument = named->child(i);
        if (is_value(argument)) {
            domains.push_back(nullptr);
            continue;
        }
        auto type = env.type_checker(argument);
        if (!type->is_finite_domain()) type = fluent->parameters()[i]->type();
        domains.push_back(type);
        count *= model::domain_size(instances, type);
    }
    if (count == 0) return;
    std::vector<std::vector<Node*>> choices;
    for (std::size_t i = 0; i < named->arity; ++i) {
        if (domains[i] == nullptr)
            choices.push_back({named->child(i)});
        else
            choices.push_back(finite_domain_values(env, instances, domains[i]));
    }

    auto type = fluent->type();
    std::vector<Node*> values;  // the values of an equality atom
    if (!type->is_boolean() && (type->is_user_defined() || numeric)) {
        if (is_value(value)) {
            values.push_back(value);
        } else {
            auto value_type = env.type_checker(value);
            // A simulated effect's stand-in on a number whose values cannot
            // be listed may give it any number, which no atom states:
            // add_any_value gives the relaxations that value.
            if (value == reference && !value_type->is_finite_domain()) return;
            if (!value_type->is_finite_domain()) {
                throw InternalError("") << value_type << " is not a finite domain type: "
                                        << "heuristic value can not be computed!";
            }
            values = finite_domain_values(env, instances, value_type);
        }
    } else if (!type->is_boolean()) {
        return;
    }

    std::vector<Node*> arguments(choices.size());
    for (std::uint64_t k = 0; k < count; ++k) {
        // The first argument is the least significant digit of k.
        std::uint64_t rest = k;
        for (std::size_t i = 0; i < choices.size(); ++i) {
            arguments[i] = choices[i][rest % choices[i].size()];
            rest /= choices[i].size();
        }
        Node* r = ef.make_fluent_reference(fluent, arguments);
        if (!type->is_boolean()) {
            for (Node* v : values) added_.insert(ef.make_equals(r, v));
        } else if (ef.is_boolean_constant(value)) {
            added_.insert(ef.get_boolean_constant(value) ? r : ef.make_not(r));
        } else {
            added_.insert(r);
            added_.insert(ef.make_not(r));
        }
    }
}

std::vector<ClassicalAction> copy_actions(const std::vector<ClassicalAction>& actions) {
    std::vector<ClassicalAction> copy;
    copy.reserve(actions.size());
    InterruptionPoll poll;
    for (const ClassicalAction& action : actions) {
        poll();
        copy.push_back(action);
    }
    return copy;
}

}  // namespace ruvel
