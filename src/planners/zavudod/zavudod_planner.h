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
#include <map>
#include <set>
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
#include "planners/common/compiler_steps.h"
#include "planners/zavudod/search_state.h"
#include "planners/zavudod/timed_action.h"
#include "planners/zavudod/novelty_table.h"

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
    // Compiles the problem, collects goals and landmarks, indexes the
    // fluents with an initial value, builds the classical actions and the
    // heuristic: the custom function when one is given, else the one the
    // option "zavudod-heuristic" names. Width 0 turns novelty pruning off.
    // Every refusal is an InternalError raised here (see the .cpp). A
    // planner that runs this one on the problem it compiled (`outer`, as
    // iterated width does) maps its actions on to the caller's, for the
    // names in refusals and warnings.
    ZAvudodPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem, std::size_t width,
                   CustomHeuristicFunction custom_heuristic, const Planner* outer = nullptr);
    ~ZAvudodPlanner() override;

    std::string name() const override { return "ZAvudod"; }
    // The partial-order plan mapped back to the caller's problem, or an
    // empty pointer when the search space holds no goal state.
    std::shared_ptr<Plan> solve() override;

    // The state of the problem's initial values, with its landmarks and goal
    // count; with a width its tuples are registered (unless the option
    // "iw-disable-tuple-computation-in-initial-states" is set).
    std::unique_ptr<SearchState> initial_state();
    // Whether every goal holds in the state and its path reached every
    // landmark.
    bool check(const SearchState& state);
    // Whether every condition of the action holds in the state the evaluator
    // reads; an argument outside its parameter's domain makes it false.
    bool is_applicable(ClassicalAction& action, ExpressionEvaluator& evaluator);
    // The successor of `parent` (which the evaluator reads) under the action
    // run alone (see TimedAction), or null when the run fails: a condition
    // or an invariant breaks at one of its instants, an integer fluent leaves
    // its bounds, the duration is negative, or, with a width, the successor
    // is not novel.
    std::unique_ptr<SearchState> apply(ClassicalAction& action, SearchState* parent, ExpressionEvaluator& evaluator);
    // Registers the tuples of k (position, value) pairs of the state: all of
    // them when `value` is null, else those that hold (position, value).
    // True when at least one was not registered before. With a value,
    // `position` must be one that some action writes.
    //
    // A position no action writes keeps its initial value in every state, so
    // a tuple is new exactly when its pairs at written positions were never
    // seen together. The table therefore holds only those parts (of k pairs
    // or fewer, as many as the unwritten positions can complete to k); the
    // answers are those of registering every full tuple, at a cost that
    // follows the number of written positions.
    bool add_all_tuple_combinations(SearchState* state, std::size_t k, std::size_t position, Node* value);
    // The partial-order plan of the path from the root to `goal`, over the
    // compiled problem.
    std::shared_ptr<POTPlan> build_plan(SearchState& goal);
    // Of the last solve() (0 before the first): the states it explored
    // (took into the closed set), the successors it generated (duplicates
    // included) and the most states alive at once.
    std::size_t explored_states() const { return explored_; }
    std::size_t generated_states() const { return generated_; }
    std::size_t peak_live_states() const { return peak_live_; }
    // Whether the last solve() met every state reachable from the initial
    // one: novelty pruned only duplicates and goal serialisation dropped no
    // open state. "No plan" from such a search holds at every width.
    bool searched_everything() const { return exhaustive_; }

    // The end goals, each in negation normal form and simplified, in
    // statement order.
    std::vector<Node*> goals;
    // The bodies of the problem's contains statements over the whole plan,
    // each of which must hold at some point of a plan; a landmark is named by
    // its position here.
    std::vector<Node*> landmarks;
    // The problem's conditions at its start, which the initial state must
    // satisfy, and those over the whole plan, which every state must.
    std::vector<Node*> initial_conditions;
    std::vector<Node*> invariants;
    // The classical actions the search applies, in action-name order.
    std::vector<ClassicalAction> actions;
    // Ground fluent reference -> position in a state: first every reference
    // given an initial value, then the other ground references the
    // statements read or write, unset in the initial state.
    FluentIndex interpretation;
    // Empty for blind search.
    std::shared_ptr<Heuristic> heuristic;
    // The tuples seen so far, for novelty pruning.
    NoveltyTable tuples;
    std::size_t width;

private:
    // The planner whose compiled problem this one plans for, if any.
    const Planner* outer_ = nullptr;
    // The statements before time 0 that compile() folded into the problem's
    // start, for refusals that name them.
    planning::RewrittenStatements folded_;
    // The algorithm the caller asked for, as refusals name it: iterated
    // width is the only planner that runs this one on its compiled problem.
    const char* algorithm() const { return outer_ != nullptr ? "iw" : "zavudod"; }
    // InternalError naming the caller's first contains condition of the
    // caller's action that `action` stands for, as the caller wrote it,
    // when `action` holds one: the search sees no time inside an action's
    // run.
    void refuse_contains(const std::shared_ptr<model::ActionImpl>& action) const;
    void compile(bool custom_heuristic);
    // Sorts the problem's conditions into goals, landmarks, initial
    // conditions and invariants; InternalError for one at any other time.
    void collect_goals_and_landmarks();
    void index_fluents();
    // Calls `visit` with each initial value of the problem, in statement
    // order, and the ground reference it assigns, its arguments read by
    // `evaluate` (a simplifier while setting up, an evaluator on the state
    // being built). InvalidParameterError for an effect at the plan's end,
    // InternalError for one at any other time but 0.
    void for_each_initial_value(model::ExpressionSimplifier& evaluate,
                                const std::function<void(Node*, const Effect&)>& visit);
    void choose_heuristic(const std::string& name, CustomHeuristicFunction custom_heuristic);
    // Builds the classical actions and lays them out on their instants;
    // drops those that can never run, with a warning for those that no
    // duration fits, and refuses those without a duration.
    void time_actions();
    // Marks the positions the actions may write (see written_).
    void find_written_positions();
    // What a run of an action from a parent gives, before the successor is
    // made.
    struct Outcome {
        // The successor, when a read between the run's instants needed it
        // built; its landmarks, goal count and links are not set yet.
        std::unique_ptr<SearchState> built;
        // The positions the run writes with their final values, in the order
        // of their first writes.
        std::vector<std::pair<std::size_t, Node*>> changes;
        // The positions the effects and simulated effects wrote, in order
        // and with repetitions: the novelty test looks only at tuples holding
        // one of them.
        std::vector<std::size_t> modified;

        void clear();
        // Records a write of `value` at `position`.
        void change(std::size_t position, Node* value);
    };
    // A state seen as another one with some positions changed.
    struct StateView {
        const SearchState& base;
        const std::vector<std::pair<std::size_t, Node*>>* changes;

        Node* value(std::size_t position) const {
            if (changes) {
                for (const auto& [p, v] : *changes) {
                    if (p == position) return v;
                }
            }
            return base.value(position);
        }
    };

    // Runs the action from `parent` (see apply) into `outcome`; false when
    // the run fails. With `first_checked` the conditions read in the
    // starting state are known to hold.
    bool run(TimedAction& action, SearchState* parent, ExpressionEvaluator& evaluator, bool first_checked,
             Outcome& outcome);
    // run() for actions[i], whose conditions in the starting state are read
    // from first_tests_.
    bool run_own(std::size_t i, SearchState* parent, ExpressionEvaluator& evaluator, Outcome& outcome);
    // The successor an outcome describes, with its links, goal count,
    // landmarks and key hash.
    std::unique_ptr<SearchState> make_successor(Outcome& outcome, SearchState* parent, const TimedAction& action);
    // The search's hash of a state (SSHasher over the written positions),
    // and that of the parent's successor with the given changes, which
    // must not reach a landmark.
    std::uint64_t key_hash(const SearchState& state) const;
    std::uint64_t successor_hash(const SearchState& parent,
                                 const std::vector<std::pair<std::size_t, Node*>>& changes) const;
    // Fills first_tests_ once the list of actions is final.
    void gather_first_tests();
    // Compiles the goals and landmarks into goal_tests_ and landmark_tests_.
    void compile_progress_tests();
    // Records in the state the landmarks and the number of goals that hold
    // in it; with `landmarks_only`, the landmarks alone (a state inside a
    // step's run, which meets a contains condition as well).
    void record_progress(SearchState& state, bool landmarks_only = false);
    // Whether the initial values could be given and the initial conditions
    // and the invariants hold in the state.
    bool starts_well(const SearchState& state);
    bool invariants_hold(const SearchState& state);
    // The position of a ground reference; InternalError "Found an unexpected
    // fluent: " when the index lacks it.
    std::size_t position_of(Node* reference) const;
    // Registers the tuples of k pairs of the state (at written positions, as
    // add_all_tuple_combinations): all of them when `named` is empty, else
    // for each named (position, value) pair in turn those that hold it and
    // none of the pairs named before it (those were registered with the
    // earlier pair). True when one was new.
    bool register_tuples(const StateView& state, std::size_t k,
                         const std::vector<std::pair<std::size_t, Node*>>& named);
    // Whether the successor makes a tuple of `width` pairs holding one of the
    // pairs at the modified positions true for the first time.
    bool novel(const StateView& successor, const std::vector<std::size_t>& modified);
    // Keeps the actions that the heuristic's relaxed exploration reaches from
    // the initial state and that can contribute to the goal.
    void prune_actions(HAdd& heuristic);
    // Keeps the actions (and their timelines) for which `keep` holds.
    void keep_actions(const std::function<bool(const ClassicalAction&, TimedAction&)>& keep);
    // The goal as a formula in disjunctive normal form.
    std::vector<std::unordered_set<Node*>> goal_dnf();

    // Per position: whether an effect of some action (before any pruning of
    // the action list) may write it.
    std::vector<char> written_;
    // The positions marked in written_, ascending.
    std::vector<std::size_t> written_positions_;
    // Per position, whether its fluent is a number, whose values an effect
    // may compute without end.
    std::vector<char> numeric_;
    // Set by initial_state when an initial value reads a fluent without a
    // value: that value is left unset, and no plan can start.
    bool initial_value_unset_ = false;
    std::unique_ptr<TimelineContext> timeline_context_;
    // Per element of `actions`, its run.
    std::vector<TimedAction> timed_;
    std::vector<ConditionTest> invariant_tests_;
    // The conditions of the fixed runs of all actions, read in the state a
    // step starts from: those of timed_[i] in the range first_ranges_[i],
    // which is (kReadFromState, kReadFromState) for a duration read from the
    // state.
    static constexpr std::size_t kReadFromState = static_cast<std::size_t>(-1);
    std::vector<ConditionTest> first_tests_;
    std::vector<std::pair<std::size_t, std::size_t>> first_ranges_;
    // Per goal and per landmark, the tests of its conjuncts.
    std::vector<std::vector<ConditionTest>> goal_tests_;
    std::vector<std::vector<ConditionTest>> landmark_tests_;
    // The writes of one instant, kept between runs.
    std::vector<std::pair<std::size_t, Node*>> writes_;
    // Each set of reached landmarks met so far -> its number.
    std::map<std::set<std::size_t>, std::size_t> landmark_sets_;
    std::size_t explored_ = 0;
    std::size_t generated_ = 0;
    std::size_t peak_live_ = 0;
    bool exhaustive_ = false;
};

}  // namespace ruvel::zavudod
