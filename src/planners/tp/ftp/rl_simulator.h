// The reinforcement-learning simulator: a forward temporal planner whose
// search space serves as an environment for a learner. It turns a state into
// a fixed-length vector of floats, steps through a discrete space of indexes
// (index i < n opens or advances action i of the action list, index n + j
// applies pending group j), rewards transitions, ends episodes, gathers
// training samples from searches and plan replays, and can search with a
// network trained on its vectors as heuristic.
//
// The state vector is an interface of its own: hosts slice it with the part
// lengths reported here, so the order of the parts and their encodings are
// fixed (see get_state_as_float_vec). Everything that does not depend on the
// state (goal and constant vectors, ranges, slot offsets, action conditions)
// is computed once by the constructor.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/lru_cache.h"
#include "planners/tp/ftp/ftp_planner.h"
#include "planners/tp/ftp/training_memory.h"

namespace ruvel {
class TimeTriggeredPlan;
}

namespace ruvel::tp {
class HMax;
}

namespace ruvel::tp::ftp {

using StatePtr = std::shared_ptr<SearchState<double>>;
using StepKey = std::pair<StatePtr, std::size_t>;

// Keys are compared by state identity, so the hash reads the state's address.
struct StepKeyHash {
    std::size_t operator()(const StepKey& key) const noexcept;
};

// A value of the range [lower, upper] mapped onto [0, 1], in single
// precision; a range of one value gives 0 rather than a division by zero.
float scaled(float x, float lower, float upper);

class RLSimulator : public FtpPlanner {
public:
    // Builds the planner part (compiler chain, events, fluent index) and the
    // simulator's indexes. Each switch puts its part into the state vector.
    // InvalidParameterError for a fluent the fluents or goals part cannot
    // scale (a numeric type without both bounds, or a type with no range).
    RLSimulator(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                std::size_t max_plan_size, bool use_fluents, bool use_actions, bool use_is_applicable,
                bool use_was_applied, bool use_will_be_applicable, bool use_constants, bool use_goals, bool use_tn,
                bool use_heuristic, bool use_makespan, std::size_t cache_size);
    ~RLSimulator() override;

    // --- Part lengths of the state vector (0 for a part switched off) ---
    // One entry per position of a state's values.
    std::size_t fluents_number() const;
    std::size_t actions_number() const;
    std::size_t is_applicable_number() const;
    std::size_t was_applied_number() const;
    std::size_t will_be_applicable_number() const;
    std::size_t constants_number() const;
    // The goal vector's length: one entry per fluent position.
    std::size_t goals_number() const;
    std::size_t tn_vec_size() const;
    std::size_t get_state_size() const;

    // --- Lookups by name ---
    // The position of a ground fluent, by its printed reference; InternalError
    // "Found an unknown fluent: " when the goals part is off or the name is
    // unknown.
    std::size_t get_goal_index(const std::string& name) const;
    // The position in the constants part of a ground constant, by its printed
    // reference; InternalError "Found an unknown constant: ".
    std::size_t get_constant_index(const std::string& name) const;
    // The rational constant numbering an instance reference.
    Node* instance(Node* reference) const;
    std::size_t max_plan_size() const { return max_plan_size_; }

    // --- State vector ---
    // The parts, in order: fluents, actions, is-applicable, was-applied,
    // will-be-applicable, constants, goals, temporal network, makespan,
    // heuristic. Never changes the state.
    std::vector<float> get_state_as_float_vec(const SearchState<double>* state);
    std::vector<float> get_state_as_float_vec(const StatePtr& state) { return get_state_as_float_vec(state.get()); }
    // The temporal-network part alone, whether or not it is switched on.
    std::vector<float> tn_representation(const SearchState<double>* state) const;

    // --- Heuristic set-up: the planner's heuristics, then the learned one
    // when "ftp-heuristic" names "rlvalue" or "rldistance" and "rlftp-model"
    // names a model file ---
    void initialize_heuristic() override;

    // --- Episodes ---
    // Runs the heuristic set-up and returns the first state; empty when the
    // initial situation violates a condition. Its heuristics are not
    // evaluated.
    StatePtr initial_state();
    // The successor by index, cached by (state identity, index); empty when
    // it does not exist. With `evaluate` the successor's heuristics are
    // computed and a dead end gives no state. std::out_of_range for an index
    // past the pending groups.
    StatePtr step(const StatePtr& state, std::size_t index, bool evaluate);
    // A goal state, or one whose g has reached the maximum plan size.
    bool done(const StatePtr& state) const;
    bool is_running(const StatePtr& state, std::size_t index) const;
    bool is_applicable(const StatePtr& state, std::size_t index);
    // Whether some expression of the action is the constant false.
    bool is_never_applicable(std::size_t index) const;
    // The state's first f value.
    double heuristic_value(const SearchState<double>* state) const { return state->f(0); }
    double heuristic_value(const StatePtr& state) const { return heuristic_value(state.get()); }
    // 1 for a transition into a goal state; otherwise 1e-5 times the share of
    // goal conjuncts the option "subgoals-reward" counts for it.
    double reward(const StatePtr& old_state, const StatePtr& new_state);
    // Forgets which goal conjuncts were rewarded.
    void reset() { rewarded_goals_.clear(); }
    // The state reached by a time-triggered plan of the caller's problem,
    // owned by the caller; the plan is mapped forward through the compiler
    // chain first (whose compilers may refuse).
    SearchState<double>* goal_state(const std::shared_ptr<TimeTriggeredPlan>& plan);
    // The same for a plan that already names the compiled problem's actions.
    // InvalidParameterError when an effect of the plan cannot be applied.
    SearchState<double>* replay_compiled_plan(const TimeTriggeredPlan& plan);

    // --- Training memory ---
    // Replays each state's path from the initial state and records, before
    // each event, every move offered there. Takes ownership of the states.
    // InternalError when a replay cannot continue.
    TrainingMemory get_memory(std::vector<SearchState<double>*> states);
    // A search that records samples: those of every goal parent and its
    // ancestors go to goal_memory, every stored sample to other_memory.
    void get_memory_from_a_ftp_run(std::size_t max_pops, std::size_t max_goals, TrainingMemory& goal_memory,
                                   TrainingMemory& other_memory);
    // The memory of the replay of the SMT planner's plan for the given
    // problem within the horizon; empty without a plan.
    TrainingMemory get_memory_from_a_smt_run(long horizon);
    static void dump_memory(std::ostream& out, const TrainingMemory& memory) { ftp::dump_memory(out, memory); }
    // The goal memory's text, "|", the other memory's text.
    std::string dump_memory_from_a_ftp_run(std::size_t max_pops, std::size_t max_goals);
    std::string dump_memory_from_a_smt_run(long horizon);

    // --- Read access for the heuristics and the tests ---
    const std::vector<ActionPtr>& action_list() const { return action_list_; }
    const std::vector<Node*>& goal_conjuncts() const { return goal_conjuncts_; }

private:
    using Range = std::pair<float, float>;

    void build_network_slots();
    void build_fluent_ranges();
    void build_reachability_heuristic();
    void build_goal_vector();
    void build_constant_vector();

    // A value node as a float: Booleans 1 or 0, numbers their value, an
    // instance its number. InternalError for anything else.
    float number(Node* value) const;
    // The position of action `a` in the action list, or the list's length.
    std::size_t action_position(const model::ActionImpl* a) const;
    // The pending group of action i, or null.
    const EventGroup* running_group(const SearchState<double>& state, std::size_t i) const;
    bool is_goal(const SearchState<double>& state) const;
    // One sample of get_memory: the moves of `cur`, keeping the one that
    // applies `e` (or none).
    MemorySample replay_moves(SearchState<double>* cur, Event* e, std::unique_ptr<SearchState<double>>& next,
                              model::ExpressionFreeVars& fv);

    std::shared_ptr<model::ProblemInstanceImpl> given_problem_;
    std::vector<ActionPtr> action_list_;
    std::unordered_map<const model::ActionImpl*, std::size_t> action_positions_;
    std::vector<Node*> goal_conjuncts_;
    std::vector<float> goal_vector_;
    std::vector<float> constant_vector_;
    std::unordered_map<std::size_t, Range> fluent_ranges_;
    std::unordered_map<Node*, Node*> instance_numbers_;
    std::unordered_set<Node*> rewarded_goals_;
    std::size_t max_plan_size_;
    bool use_fluents_;
    bool use_actions_;
    bool use_is_applicable_;
    bool use_was_applied_;
    bool use_will_be_applicable_;
    bool use_constants_;
    bool use_goals_;
    bool use_tn_;
    bool use_heuristic_;
    bool use_makespan_;
    // Per action, its first slot in the temporal-network part and its number
    // of slots.
    std::unordered_map<const model::ActionImpl*, std::pair<std::size_t, std::size_t>> tn_slots_;
    std::size_t tn_slot_count_ = 0;
    std::unordered_map<const model::ActionImpl*, Node*> action_conditions_;
    std::shared_ptr<tp::HMax> reachability_;
    std::unordered_map<std::string, std::size_t> constant_index_;
    std::unordered_map<std::string, std::size_t> goal_index_;
    LRUCache<StepKey, StatePtr, StepKeyHash> step_cache_;
};

}  // namespace ruvel::tp::ftp
