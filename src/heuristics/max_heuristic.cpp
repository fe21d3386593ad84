/*
 * Grows sets of possible fluent values from a state, pass by pass, until the goals could hold or
 * nothing new appears. The constructor tries to compile the actions and goals into facts_. A call
 * to operator() explores those facts when they accept the state's values, and otherwise falls back
 * on evaluated_layers, which counts the same kind of layers by evaluating expressions. Growth is
 * judged by the number of (fluent, value) pairs, so a pass that leaves it unchanged ends the
 * search. assignments shares the seeding and add_values but returns the value sets and does not
 * use facts_.
 */
#include "heuristics/max_heuristic.h"

#include <typeinfo>

#include "core/expression_factory.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/parameter.h"

namespace ruvel {

// Compilation is all or nothing: facts_ is set by the last statement, once the actions and every
// goal have compiled. An early return leaves it null, and goal_tests_, which may already hold some
// goals, is then not read.
HMax::HMax(Environment& env, const FluentIndex& fluent_index, const std::vector<Node*>& goals,
           const std::vector<ClassicalAction>& actions)
    : Heuristic(env), fluent_index_(fluent_index), goals_(goals), actions_(copy_actions(actions)) {
    auto facts = std::make_unique<FactLayers>(env, actions_, FactLayers::SelfAssignment::AnyValue);
    if (!facts->compiled()) return;
    for (Node* goal : goals_) {
        Id test = facts->add_test(goal);
        if (test == FactLayers::kNone) return;
        goal_tests_.push_back(test);
    }
    for (const auto& [reference, position] : fluent_index_) indexed_keys_.push_back({facts->find_key(reference), position});
    facts_ = std::move(facts);
}

HMax::~HMax() = default;

PossibleValues HMax::initial_assignments(const SearchState& state) {
    PossibleValues values;
    // An unset fluent has no possible value yet: what reads it cannot be
    // true until an action gives it one.
    for (const auto& [reference, position] : fluent_index_) {
        // Indexing creates the entry before the value is looked at, so an unset fluent stays in
        // the map with an empty set and adds 0 to get_num_assignments.
        ValueSet& possible = values[reference];
        if (Node* value = state.value(position)) possible.insert(value);
    }
    return values;
}

// A boolean expression has just two values, so a set of two must include true. A lone member has
// to be the true constant itself, and an empty set fails.
bool HMax::can_be_true(AllValuesEvaluator& evaluator, Node* expression) const {
    const ValueSet& values = evaluator(expression);
    return values.size() >= 2 || values.count(env_.expression_factory.make_boolean_constant(true));
}

// Each expression is judged alone, so p and not p both pass once p may be either true or false.
bool HMax::can_be_true(AllValuesEvaluator& evaluator, const std::vector<Node*>& expressions) const {
    for (Node* e : expressions) {
        if (!can_be_true(evaluator, e)) return false;
    }
    return true;
}

std::size_t HMax::get_num_assignments(const PossibleValues& values) const {
    std::size_t count = 0;
    for (const auto& [_, set] : values) count += set.size();
    return count;
}

// The caller must have found the action's condition possible, as it is not tested here. `into` is
// a separate map in evaluated_layers, but in assignments it is the very map the evaluator was
// built on.
void HMax::add_values(ClassicalAction& action, AllValuesEvaluator& evaluator, PossibleValues& into, bool layered) {
    model::ExpressionFactory& ef = env_.expression_factory;
    for (const auto& [_, effect] : action.effects()) {
        const auto& fluent = effect->fluent;
        if (layered) {
            Node* reference = ef.make_fluent_reference(fluent, effect->arguments);
            if (effect->value == reference) {
                add_any_value(ef, action, reference, into[reference]);
                continue;
            }
        }
        // A local copy, because pruning removes members the fluent's type does not allow.
        ValueSet values = evaluator(effect->value);
        prune_impossible_values(ef, values, fluent->type());
        if (!fluent->has_parameters()) {
            add_possible_values(ef, into[ef.make_fluent_reference(fluent, {})], values);
            continue;
        }
        std::vector<ValueSet> arguments;
        for (std::size_t i = 0; i < effect->arguments.size(); ++i) {
            arguments.push_back(evaluator(effect->arguments[i]));
            prune_impossible_values(ef, arguments.back(), fluent->parameters().at(i)->type());
        }
        // Every ground reference takes the whole value set, whichever argument values it came
        // from, so the link between an argument and its value is lost and the result can only be
        // too generous.
        for (Node* reference : evaluator.ground_references(fluent, arguments)) add_possible_values(ef, into[reference], values);
    }
    for (const auto& simulated : action.simulated_effects()) {
        // The effect's function is not run, since there is no single state to give it. Each fluent
        // it assigns may take any value instead.
        for (Node* reference : simulated->fluents) add_any_value(ef, action, reference, into[reference]);
    }
}

double HMax::operator()(const SearchState& state) {
    if (goals_.empty()) return 0.0;
    if (state.assignments().empty()) return -1.0;
    // A subclass may seed otherwise: its map goes through the virtual hook.
    bool own_seed = typeid(*this) == typeid(HMax);
    // Seeding by indexed_keys_ reads the state directly and bypasses initial_assignments, so only
    // an exact HMax may use it. In the other cases the map is built and offered to the compiled
    // facts, and evaluated if they cannot take it.
    if (!facts_ || !own_seed || !facts_->start(indexed_keys_, state)) {
        PossibleValues current = initial_assignments(state);
        if (!facts_ || !facts_->start(current)) return evaluated_layers(current, get_num_assignments(current));
    }
    // Layers are counted until the assignments stop growing; unset fluents
    // count for none.
    std::size_t previous = facts_->count();
    double layers = 0.0;
    while (true) {
        bool goals_possible = true;
        for (Id test : goal_tests_) {
            if (!facts_->holds(test)) {
                goals_possible = false;
                break;
            }
        }
        if (goals_possible) return layers;
        facts_->next_layer();
        layers += 1.0;
        if (facts_->count() == previous) return -1.0;
        previous = facts_->count();
    }
}

double HMax::evaluated_layers(PossibleValues& current, std::size_t previous) {
    double layers = 0.0;
    // Each layer evaluates every action's condition over sets of values.
    InterruptionPoll poll(64);
    while (true) {
        // Effects gather in `next` while the evaluator still reads `current`, so no action can
        // enable another within a layer. If p allows q and q allows r, then q arrives in layer 1
        // and r in layer 2, whatever the order of actions_.
        PossibleValues next;
        {
            AllValuesEvaluator evaluator(env_, current);
            if (can_be_true(evaluator, goals_)) return layers;
            for (auto& action : actions_) {
                poll();
                if (can_be_true(evaluator, action.condition())) add_values(action, evaluator, next, true);
            }
        }
        for (auto& [reference, values] : next) add_possible_values(env_.expression_factory, current[reference], values);
        std::size_t count = get_num_assignments(current);
        layers += 1.0;
        if (count == previous) return -1.0;
        previous = count;
    }
}

// Goals are tested only between passes and values are added in place, so the result may hold more
// than the goals needed.
PossibleValues HMax::assignments(const SearchState& state) {
    PossibleValues current = initial_assignments(state);
    if (state.assignments().empty()) return current;
    InterruptionPoll poll(64);
    while (true) {
        AllValuesEvaluator evaluator(env_, current);
        if (can_be_true(evaluator, goals_)) return current;
        std::size_t before = get_num_assignments(current);
        for (auto& action : actions_) {
            poll();
            if (can_be_true(evaluator, action.condition())) add_values(action, evaluator, current, false);
        }
        if (get_num_assignments(current) == before) return current;
    }
}

}  // namespace ruvel
