// The relaxed exploration of the max and landmark heuristics, compiled for
// problems whose conditions, goals and landmarks are conjunctions (landmarks
// also disjunctions) of ground literals (f, not f, f == object) and whose
// effects assign constants. Such an exploration needs no expression
// evaluation: a possible-value map becomes a set of (fluent, value) facts
// with dense ids, an action becomes applicable when the last of its condition
// facts appears, and every layer only applies the actions that became
// applicable in the layer before (the others add nothing new). The answers
// are those of the evaluation over possible-value maps as long as every
// fluent read has a non-empty set of values (booleans for the fluents of
// boolean literals); start() refuses any other map, and the heuristics then
// evaluate expressions instead.
#pragma once

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "heuristics/all_values_evaluator.h"
#include "heuristics/classical_action.h"
#include "heuristics/id_lists.h"
#include "model/search_state.h"

namespace ruvel {

// Adds to `values` every value of the fluent reference's type, which a
// simulated effect of the action (or the relaxation's stand-in for one, an
// effect that assigns a fluent its own reference) may give it: its values
// are known only when it is applied. A number whose values cannot be listed
// may take any number. The action's other effects take no part.
void add_any_value(model::ExpressionFactory& factory, ClassicalAction& action, Node* fluent, ValueSet& values);

class FactLayers {
public:
    // How an effect that assigns a fluent its own reference (the
    // relaxation's stand-in for a simulated effect) is read: as every value
    // of the fluent's type (the layer count of the max heuristic), or as
    // the fluent's current values, which adds nothing (the first-achiever
    // exploration). The latter also keeps an effect's arguments as written,
    // where the former drops arguments outside their parameter's type.
    enum class SelfAssignment { AnyValue, CurrentValues };

    static constexpr Id kNone = std::numeric_limits<Id>::max();
    static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

    // Compiles the actions' conditions and effects; compiled() tells whether
    // all of them could be.
    FactLayers(Environment& env, std::vector<ClassicalAction>& actions, SelfAssignment rule);

    bool compiled() const { return compiled_; }
    // Compiles a test: a conjunction of literals (or one literal) holds when
    // all its facts hold, an `or` of literals when one of them does; kNone for
    // any other form. Compiling an expression twice gives the same test.
    Id add_test(Node* expression);

    // Starts an exploration from a possible-value map; false when the map
    // lacks values for a fluent that a compiled test, condition or effect
    // reads (then only the evaluation of expressions gives the right answer,
    // or error).
    bool start(const PossibleValues& values);
    // The same from one value per fluent: entry (key, position) gives the key
    // the state's value at the position (an unset value gives it none). Keys
    // come from find_key; kNone stands for a fluent nothing compiled reads or
    // sets, whose value only counts.
    bool start(const std::vector<std::pair<Id, std::size_t>>& keys, const SearchState& state);
    // The same from a map of one value per fluent; unset (null) values give
    // their fluent no entry.
    bool start(const std::unordered_map<Node*, Node*>& values);
    Id find_key(Node* reference) const;
    // Applies every action applicable now; their facts hold from the next layer on.
    void next_layer();

    std::size_t layer() const { return layer_; }
    // The number of (fluent, value) pairs now.
    std::size_t count() const { return count_; }
    bool holds(Id test) const;
    // The layer from which the action is applicable, kNever when it is not yet.
    std::size_t applicable_since(Id action) const { return applicable_since_[action]; }

private:
    struct Test {
        std::vector<Id> facts;
        bool disjunction;
        bool never;
    };

    Id key_id(Node* key);
    Id fact_id(Node* key, Node* value);
    Id find_fact(Id key, Node* value) const;
    // Compiles a literal, marking its fluent as read: false for another form;
    // otherwise its fact, or kNone for a boolean constant, which sets
    // `always` or `never`.
    bool compile_literal(Node* atom, Id& fact, bool& always, bool& never);
    bool compile_conjunction(Node* expression, std::vector<Id>& facts, bool& never);
    bool compile_effects(ClassicalAction& action, std::vector<Id>& facts);
    bool present(Id fact) const { return fact < present_epoch_.size() && present_epoch_[fact] == epoch_; }
    // The parts of start(): a new epoch, one known key's values, the check
    // that every read key has values and the applicable actions.
    void begin();
    bool mark(Id key, Node* value);
    bool finish();
    void ensure_fact_tables();

    Environment& env_;
    std::vector<ClassicalAction>& actions_;
    SelfAssignment rule_;
    bool compiled_ = true;

    std::unordered_map<Node*, Id> key_ids_;
    std::vector<Node*> keys_;
    // Per key: whether a compiled expression reads it, and whether it must
    // hold booleans only (it appears in a literal f or not f).
    std::vector<char> read_;
    std::vector<char> boolean_;
    // Per key, its facts as (value, fact) pairs.
    std::vector<std::vector<std::pair<Node*, Id>>> key_facts_;
    std::vector<Node*> fact_keys_;

    // Per action: its condition facts, whether its condition never holds,
    // and the facts its effects add.
    IdLists conditions_;
    std::vector<char> condition_never_;
    IdLists effects_;
    // Per fact, the actions whose condition needs it.
    IdLists needed_by_;
    std::vector<Test> tests_;
    std::unordered_map<Node*, Id> test_ids_;

    // The exploration.
    std::uint64_t epoch_ = 0;
    std::vector<std::uint64_t> present_epoch_;
    std::vector<std::uint64_t> key_epoch_;
    std::vector<Id> unsatisfied_;
    std::vector<std::size_t> applicable_since_;
    std::vector<Id> frontier_;
    std::vector<Id> next_frontier_;
    std::vector<Id> added_;
    std::size_t layer_ = 0;
    std::size_t count_ = 0;
};

}  // namespace ruvel
