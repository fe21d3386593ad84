// The max heuristic over multi-valued fluents. Starting from the values of a
// state, it grows layer by layer the set of values every ground fluent could
// take, applying every classical action whose condition could hold; the value
// is the number of layers after which every goal could be true (each goal on
// its own), or -1 when the values stop growing first.
//
// All actions of a layer are judged against the values reached before it, so
// a chain of n dependent actions to the goal gives n. Problems of ground
// literals and constant effects are explored over compiled facts (see
// FactLayers); the others by evaluating expressions over the value sets.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "heuristics/all_values_evaluator.h"
#include "heuristics/classical_action.h"
#include "heuristics/fact_layers.h"
#include "heuristics/heuristic.h"

namespace ruvel {

class HMax : public Heuristic {
public:
    // Copies the fluent index, the goals and the actions.
    HMax(Environment& env, const FluentIndex& fluent_index, const std::vector<Node*>& goals,
         const std::vector<ClassicalAction>& actions);
    ~HMax() override;

    // 0 when the goal list is empty or every goal can already be true; -1 for a
    // state without values.
    double operator()(const SearchState& state) override;

    // The possible values an evaluation starts from: each indexed fluent's
    // value in the state. An unset value gives the fluent no entry, so reading
    // it raises the evaluator's missing-value error.
    virtual PossibleValues initial_assignments(const SearchState& state);
    // The values reached when every goal can first be true or the values stop
    // growing, without counting layers; actions of one pass see the values
    // added earlier in it.
    PossibleValues assignments(const SearchState& state);

    // An expression can be true when its set of possible values holds true or
    // two members; a list when each of its expressions can (an empty one can).
    bool can_be_true(AllValuesEvaluator& evaluator, Node* expression) const;
    bool can_be_true(AllValuesEvaluator& evaluator, const std::vector<Node*>& expressions) const;

    const std::vector<Node*>& goals() const { return goals_; }
    const FluentIndex& interpretation() const { return fluent_index_; }
    // The number of (fluent, value) pairs of a map.
    std::size_t get_num_assignments(const PossibleValues& values) const;

private:
    // The layer count by evaluation of expressions, from `current` with the
    // count `previous` to compare against.
    double evaluated_layers(PossibleValues& current, std::size_t previous);
    // Adds the values the action's effects can produce under the evaluator.
    // In the layer count, an effect assigning a fluent its own reference (the
    // relaxation's stand-in for a simulated effect) takes every value of the
    // fluent's type instead of its current ones.
    void add_values(ClassicalAction& action, AllValuesEvaluator& evaluator, PossibleValues& into, bool layered);

    FluentIndex fluent_index_;
    std::vector<Node*> goals_;
    std::vector<ClassicalAction> actions_;
    // The compiled exploration, when every action and goal compiles.
    std::unique_ptr<FactLayers> facts_;
    std::vector<Id> goal_tests_;
    // The fluent index as (fact key, position), for seeding from a state
    // directly when initial_assignments is this class's.
    std::vector<std::pair<Id, std::size_t>> indexed_keys_;
};

}  // namespace ruvel
