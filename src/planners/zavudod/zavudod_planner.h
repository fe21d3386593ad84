// The simple temporal planner. It compiles the caller's problem into a flat,
// ground problem whose actions it sees as instantaneous classical actions,
// runs a best-first search over complete valuations of the ground fluents
// (weighted A* with a heuristic, uniform cost without), and turns the path
// to the first goal state into a partial-order plan over the caller's
// problem. Durations matter only for the plan: the search ignores them, so
// problems that need actions to overlap have no plan here.
//
// Two options change the search. Goal serialisation restarts the search
// from any expanded state that satisfies more goals than its parent,
// dropping every other open state. A non-zero width prunes every successor
// that makes no tuple of `width` (position, value) pairs true for the first
// time (novelty pruning); iterated width runs the planner with growing
// widths.
//
// One planner serves one request: build, solve once, destroy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/node.h"
#include "heuristics/classical_action.h"
#include "heuristics/heuristic.h"
#include "model/planner.h"
#include "planners/zavudod/search_state.h"
#include "planners/zavudod/trie.h"

namespace ruvel {
class ExpressionEvaluator;
class HAdd;
class POTPlan;
struct Effect;
namespace model {
class ExpressionSimplifier;
}
}  // namespace ruvel

namespace ruvel::zavudod {

class ZAvudodPlanner : public Planner {
public:
    // Hash of a (position, value) pair of a novelty tuple.
    struct TuplePairHash {
        std::uint64_t operator()(const std::pair<std::size_t, Node*>& pair) const {
            return hash_combine(pair.first, reinterpret_cast<std::uintptr_t>(pair.second));
        }
    };
    using TupleTrie = Trie<std::pair<std::size_t, Node*>, TuplePairHash>;

    // Compiles the problem, collects goals and landmarks, indexes the
    // fluents with an initial value, builds the classical actions and the
    // heuristic: the custom function when one is given, else the one the
    // option "zavudod-heuristic" names. Width 0 turns novelty pruning off.
    // Every refusal is an InternalError raised here (see the .cpp).
    ZAvudodPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem, std::size_t width,
                   CustomHeuristicFunction custom_heuristic);
    ~ZAvudodPlanner() override;

    std::string name() const override { return "ZAvudod"; }
    // The partial-order plan mapped back to the caller's problem, or an
    // empty pointer when the search space holds no goal state.
    std::shared_ptr<Plan> solve() override;

    // The state of the problem's initial values, with its landmarks and goal
    // count; with a width its tuples are registered (unless the option
    // "iw-disable-tuple-computation-in-initial-states" is set).
    std::unique_ptr<SearchState> initial_state();
    // Whether every goal holds in the state.
    bool check(const SearchState& state);
    // Whether every condition of the action holds in the state the evaluator
    // reads; an argument outside its parameter's domain makes it false.
    bool is_applicable(ClassicalAction& action, ExpressionEvaluator& evaluator);
    // The successor of `parent` (which the evaluator reads) under the action,
    // or null when the action is not applicable, an integer fluent leaves its
    // bounds, or, with a width, the successor is not novel.
    std::unique_ptr<SearchState> apply(ClassicalAction& action, SearchState* parent, ExpressionEvaluator& evaluator);
    // Registers the tuples of k (position, value) pairs of the state: all of
    // them when `value` is null, else those that hold (position, value).
    // True when at least one was not registered before. With a value,
    // `position` must be one that some action writes.
    //
    // A position no action writes keeps its initial value in every state, so
    // a tuple is new exactly when its pairs at written positions were never
    // seen together. The trie therefore holds only those parts (of k pairs or
    // fewer, as many as the unwritten positions can complete to k); the
    // answers are those of registering every full tuple, at a cost that
    // follows the number of written positions.
    bool add_all_tuple_combinations(SearchState* state, std::size_t k, std::size_t position, Node* value);
    // The partial-order plan of the path from the root to `goal`, over the
    // compiled problem.
    std::shared_ptr<POTPlan> build_plan(SearchState& goal);
    // The number of states the last solve() explored (took into the closed
    // set); 0 before the first.
    std::size_t explored_states() const { return explored_; }

    // The end goals, each in negation normal form and simplified, in
    // statement order.
    std::vector<Node*> goals;
    // The bodies of the problem's contains statements; a landmark is named by
    // its position here.
    std::vector<Node*> landmarks;
    // The classical actions the search applies, in action-name order.
    std::vector<ClassicalAction> actions;
    // Ground fluent reference -> position in a state, for every reference
    // given an initial value.
    FluentIndex interpretation;
    // Empty for blind search.
    std::shared_ptr<Heuristic> heuristic;
    std::shared_ptr<TupleTrie> tuples;
    std::size_t width;

private:
    // A condition of a classical action as the search tests it: a literal
    // over a ground reference (f, not f, f == object) compares the value at
    // `position` with `expected`; any other condition is evaluated.
    struct ConditionTest {
        static constexpr std::size_t kEvaluated = static_cast<std::size_t>(-1);
        std::size_t position;
        Node* expected;
        Node* condition;
    };

    void compile(bool custom_heuristic);
    void collect_goals_and_landmarks();
    void index_fluents();
    // Calls `visit` with each initial value of the problem, in statement
    // order, and the ground reference it assigns, its arguments read by
    // `evaluate` (a simplifier while setting up, an evaluator on the state
    // being built). InternalError for a value at a time other than 0.
    void for_each_initial_value(model::ExpressionSimplifier& evaluate,
                                const std::function<void(Node*, const Effect&)>& visit);
    void choose_heuristic(const std::string& name, CustomHeuristicFunction custom_heuristic);
    // Marks the positions the actions may write (see written_).
    void find_written_positions();
    void compile_condition_tests();
    // is_applicable for actions[i], reading literals from the state directly.
    bool conditions_hold(std::size_t i, const SearchState& state, ExpressionEvaluator& evaluator);
    // Registers, for every set of `count` written positions among
    // `candidates`, the pairs they hold in the state together with
    // (position, value) when a value is given; true when one was new.
    bool register_parts(const SearchState& state, const std::vector<std::size_t>& candidates, std::size_t count,
                        std::size_t position, Node* value);
    // Keeps the actions that the heuristic's relaxed exploration reaches from
    // the initial state and that can contribute to the goal.
    void prune_actions(HAdd& heuristic);
    // The goal as a formula in disjunctive normal form.
    std::vector<std::unordered_set<Node*>> goal_dnf();

    // Per position: whether an effect of some action (before any pruning of
    // the action list) may write it.
    std::vector<char> written_;
    // The positions marked in written_, ascending.
    std::vector<std::size_t> written_positions_;
    // Per element of `actions`, its conditions in order; built once the list
    // is final.
    std::vector<std::vector<ConditionTest>> condition_tests_;
    std::size_t explored_ = 0;
};

}  // namespace ruvel::zavudod
