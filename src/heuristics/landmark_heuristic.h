// The landmark-count heuristic. At set-up it extracts landmarks, facts or
// disjunctions of facts taken as necessary on every way to the goal, by
// backward chaining from the goal through the first achievers of each
// landmark in a relaxed forward exploration from the initial values, together
// with orderings (a is reached before b). For a state it tracks which
// landmarks the path to the state has reached; the value is the number of
// landmarks not yet reached plus those reached but needed again. It is never
// -1.
//
// Where a planner keeps the reached landmarks of a state, how a state's
// parent is found and how its fluent values are read is the subclasses'
// choice: they build the base, then call initialize() with the fluent values
// of the initial state.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "heuristics/all_values_evaluator.h"
#include "heuristics/classical_action.h"
#include "heuristics/fact_layers.h"
#include "heuristics/heuristic.h"

namespace ruvel {

class ExpressionEvaluatorFromMap;

class HLandmarks : public Heuristic {
public:
    using Dnf = std::vector<std::unordered_set<Node*>>;
    // Ground fluent reference -> its value (null when unset).
    using FluentValues = std::unordered_map<Node*, Node*>;
    using Ordering = std::pair<Node*, Node*>;

    // Copies the inputs; no landmark exists before initialize().
    HLandmarks(Environment& env, const FluentIndex& fluent_index, const Dnf& goal_dnf,
               const std::vector<ClassicalAction>& actions);
    ~HLandmarks() override;

    // Extracts the landmarks and orderings from the initial fluent values.
    void initialize(const FluentValues& initial_values);

    double operator()(const SearchState& state) override;

    // Each indexed fluent's value in the state.
    virtual FluentValues fluents_value(const SearchState& state) const;
    // Whether the state is the root of the search.
    virtual bool is_initial_state(const SearchState& state) const = 0;
    // The landmarks recorded for the state's parent (asked only for
    // non-initial states, after the parent was evaluated).
    virtual const std::set<Node*>& parent_reached(const SearchState& state) const = 0;
    // Records the landmarks reached at the state.
    virtual void set_reached(const SearchState& state, std::set<Node*>& landmarks) = 0;

    // The actions applicable in the layer before the landmark first can be
    // true in a relaxed exploration from the initial values, that add it (or
    // one of its disjuncts: once per disjunct added); orders before the
    // landmark every landmark that cannot be true by then.
    std::vector<ClassicalAction> first_achievers(Node* landmark, const FluentValues& initial_values);
    // One landmark per position i of the disjuncts: the i-th atom of the only
    // disjunct, or the disjunction of the i-th atoms of all disjuncts that
    // have one.
    std::vector<Node*> landmarks_from_dnf(const Dnf& dnf) const;
    // An expression can be true when its set of possible values holds true or
    // two members; a DNF when every atom of some disjunct can (never when
    // empty).
    bool can_be_true(AllValuesEvaluator& evaluator, Node* expression) const;
    bool can_be_true(AllValuesEvaluator& evaluator, const Dnf& dnf) const;
    std::size_t get_num_assignments(const PossibleValues& values) const;

    const std::set<Node*>& landmarks() const { return landmarks_; }
    const std::set<Ordering>& orderings() const { return orderings_; }
    const std::vector<Node*>& goal_landmarks() const { return goal_landmarks_; }

protected:
    const FluentIndex& fluent_index() const { return fluent_index_; }

private:
    // first_achievers by action position.
    std::vector<std::size_t> achievers(Node* landmark, const FluentValues& initial_values);
    // The same over compiled facts; false (and nothing done) when the
    // landmarks or the values do not allow it.
    bool compiled_achievers(Node* landmark, const FluentValues& values, std::vector<std::size_t>& result);
    // The actions applicable before the landmark first can be true that add
    // it, once per disjunct they add.
    void collect_achievers(Node* landmark, const std::vector<std::size_t>& applicable, std::vector<std::size_t>& result);
    // The tables operator() reads, built once initialize() is done.
    void index_orderings();

    FluentIndex fluent_index_;
    Dnf goal_dnf_;
    std::vector<ClassicalAction> actions_;
    std::set<Node*> landmarks_;
    std::set<Ordering> orderings_;
    std::vector<Node*> goal_landmarks_;
    // The compiled first-achiever exploration, when every action compiles.
    std::unique_ptr<FactLayers> facts_;

    // Per landmark of the set: the landmarks ordered before and after it,
    // whether it came from the goal, and, for a literal or a disjunction of
    // literals (f, not f, f == object), the (fluent, value) pairs that make
    // it true, so that a state's values are compared instead of evaluated.
    // The other side of an ordering: the landmark and its position among the
    // infos, kNone for a landmark no longer in the set.
    using Other = std::pair<Node*, Id>;
    struct LandmarkInfo {
        Node* landmark;
        std::vector<Other> before;
        std::vector<Other> after;
        bool from_goal;
        std::vector<std::pair<Node*, Node*>> literals;
    };
    enum class Truth { False, True, Other };
    Truth truth(const LandmarkInfo& info, const FluentValues& values, ExpressionEvaluatorFromMap& evaluator) const;
    // Whether the landmark is false in the evaluator's values, as one that
    // reads a fluent without a value is.
    bool is_false(ExpressionEvaluatorFromMap& evaluator, Node* landmark) const;
    // The infos in the order of the landmark set (pointer order), and per
    // evaluation each landmark's truth and whether the parent and the state
    // reached it.
    std::vector<LandmarkInfo> info_;
    std::vector<Truth> truths_;
    std::vector<char> in_parent_;
    std::vector<char> reached_;
};

}  // namespace ruvel
