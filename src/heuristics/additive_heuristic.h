// The additive relaxed-planning heuristic: atom costs are propagated through
// the classical actions with delete effects ignored, an action costing its own
// cost plus the summed cost of its cheapest condition disjunct; the value is
// the cost of the cheapest goal disjunct, -1 when none is reachable.
//
// The value alone is computed in order of increasing cost (each disjunct is
// summed once, when its last atom's cost is final, and the evaluation stops
// once every goal atom's cost is final), which gives the costs the passes
// below give. The FF value, which needs the passes' supporters, and the
// problems where the passes would not reach the least costs (a disjunct
// atom that is no condition atom of its action) or must raise an action's
// error keep the passes.
//
// Propagation runs in passes. A pass re-evaluates only the actions whose
// condition atoms changed cost in the previous pass (and the actions without
// condition atoms), reading the costs as they were when the pass began; an
// atom's supporter is the first action that gave it its final cost, and a
// later pass replaces it only with a strictly cheaper one. Atoms, actions and
// the supporters live in flat vectors indexed by dense ids; the node-keyed
// tables of the interface (initial_predicates_cost, cost) are converted at the
// edges.
//
// Where the ordered propagation serves, a state is evaluated from the costs
// of an earlier state, the base, when their values differ in a few atoms:
// the atoms whose cost may rise (those supported, through the base's best
// actions, by a seed the state no longer has) are derived again, and the
// costs lowered by the state's new seeds are propagated in order of cost;
// the rest of the table is the base's. prepare(parent) moves the base to the
// state whose successors a search scores next; they differ from it in a few
// values, so each evaluation touches a small part of the atoms. The costs
// are the least ones, as the full evaluation finds them, hence the value is
// the same. A state too far from the base is evaluated in full and becomes
// the base.
//
// Besides its value, the heuristic serves action pruning: an evaluation with
// recording on collects the actions met with a finite condition cost
// (reachable()), and useful_actions() gives the actions that can affect a
// fluent named in the goal, directly or through what other useful actions
// read: their conditions, their effects' values and targets' arguments, their
// duration constraints, and (for a simulated effect, whose function may look
// at any value) every fluent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/pair_hash.h"
#include "heuristics/classical_action.h"
#include "heuristics/heuristic.h"
#include "heuristics/id_lists.h"

namespace ruvel {

class ExpressionEvaluator;

namespace model {
class ActionImpl;
class ExpressionFreeVars;
class FluentImpl;
}  // namespace model

class HAdd : public Heuristic {
public:
    using Dnf = std::vector<std::unordered_set<Node*>>;
    // Atom -> cost; an atom without an entry is unreachable.
    using CostTable = std::unordered_map<Node*, double>;
    using ActionSet = std::unordered_set<std::shared_ptr<model::ActionImpl>>;

    // Copies the index, the goal and the actions. Raises the errors of the
    // actions' added atoms only when an evaluation first processes the action.
    HAdd(Environment& env, const FluentIndex& fluent_index, const Dnf& goal_dnf,
         const std::vector<ClassicalAction>& actions);
    ~HAdd() override;

    double operator()(const SearchState& state) override { return (*this)(state, false); }
    // Makes `parent` the base of the evaluations that follow.
    void prepare(const SearchState& parent) override;
    // The additive value; with `record` the reachable set grows by the actions
    // this evaluation met with a finite condition cost.
    double operator()(const SearchState& state, bool record);

    // The cheapest disjunct of a DNF under a cost table: its index and cost
    // (the first of equal ones); (0, 0) for an empty DNF and (0, -1) when
    // every disjunct has an unreachable atom.
    static std::pair<std::size_t, double> cost(const CostTable& costs, const Dnf& dnf);

    ActionSet& reachable() { return reachable_; }
    // Source action -> the actions made from it, such as the parts of a
    // temporal relaxation, which lose their source's duration and simulated
    // effects.
    using MadeFrom =
        std::unordered_map<std::shared_ptr<model::ActionImpl>, std::vector<std::shared_ptr<model::ActionImpl>>>;
    // The actions relevant to the goal. An action listed in `made_from` also
    // reads whatever its source reads outside its conditions.
    ActionSet useful_actions(const MadeFrom& made_from = {});

    // The fluents named in the goal, goal disjunct by disjunct, with repetitions.
    virtual std::vector<std::shared_ptr<model::FluentImpl>> subgoals(model::ExpressionFreeVars& free_vars);
    // The costs an evaluation starts from: 0 for every literal true in the
    // state (f, not f, f == instance); 0 or 1 for every other condition or
    // goal atom, as it holds in the state or not. The other literals start
    // unreachable.
    virtual CostTable initial_predicates_cost(const SearchState& state, ExpressionEvaluator& evaluator);

protected:
    // Whether the evaluations may seed the costs from the state directly: the
    // object's own initial_predicates_cost is this class's. A subclass that
    // only extends the state it evaluates (and not the cost table) may answer
    // true as well.
    virtual bool seeds_from_state() const;

    // The FF value: the additive value when it is 0 or -1, else the summed
    // cost of the distinct actions of the relaxed plan extracted backwards
    // from the cheapest goal disjunct over the supporters of that evaluation.
    double relaxed_plan_cost(const SearchState& state);

    const FluentIndex& fluent_index() const { return fluent_index_; }
    const Dnf& goal_dnf() const { return goal_dnf_; }
    const std::vector<ClassicalAction>& actions() const { return actions_; }

private:
    static constexpr double kUnreachable = std::numeric_limits<double>::infinity();
    static constexpr Id kNone = std::numeric_limits<Id>::max();

    // One evaluation; `supporters` asks for the passes, which record them.
    double evaluate(const SearchState& state, bool record, bool supporters);
    // The costs from the seeded ones in order of increasing cost. For a base
    // (prepare) every cost is made final, and the actions' costs and the
    // atoms' supporting actions are kept.
    template <bool kBase>
    void propagate_in_order(bool record);
    // The value of a state evaluated in full, which becomes the base.
    double evaluate_as_base(const SearchState& state, ExpressionEvaluator* evaluator);
    // The value of a state from the base; see the header comment. Not a
    // number when the state's seeds differ from the base's in too many atoms.
    // With `adopt` the state becomes the base; otherwise the base is left as
    // it was.
    double evaluate_from_base(const SearchState& state, ExpressionEvaluator* evaluator, bool adopt);
    // The atom a seeded fluent's value makes cost 0, kNone when none.
    Id seed_atom(std::size_t seeded, Node* value) const;
    // The costs from the seeded ones in passes, recording the supporters.
    void propagate_in_passes(bool record);

    // Whether the seeding reads the state through an evaluator (for atoms
    // that are no literals, or for the virtual hook); making one costs
    // allocations, so the evaluations make one only then.
    bool needs_evaluator() const { return !non_literal_atoms_.empty() || !seeds_from_state(); }
    // The costs of initial_predicates_cost, written into the dense table; the
    // evaluator is used for the atoms that are no literals.
    void seed_from_state(const SearchState& state, ExpressionEvaluator* evaluator);
    // The costs of a table, written into the dense table.
    void seed_from_table(const CostTable& table);
    // The seed cost of an atom that is no literal: 0 when it holds in the
    // evaluator's state, 1 when it does not or reads a fluent without a
    // value there.
    double seed_cost(ExpressionEvaluator& evaluator, Node* atom) const;
    Id atom_id(Node* atom);
    Id find_atom(Node* atom) const;
    // The cheapest disjunct of action a (or of the goal, a == kNone) under
    // `costs`, as in cost().
    std::pair<std::size_t, double> dnf_cost(Id a, const std::vector<double>& costs) const;
    bool is_literal(Node* atom, model::ExpressionFreeVars& free_vars) const;

    Dnf goal_dnf_;
    std::size_t best_goal_disjunct_ = 0;
    FluentIndex fluent_index_;
    std::vector<ClassicalAction> actions_;
    ActionSet reachable_;

    // Dense atoms: every condition, goal and added atom.
    std::unordered_map<Node*, Id> atom_ids_;
    std::vector<Node*> atoms_;
    Id true_atom_;
    // Per atom, the actions listing it among their condition atoms.
    IdLists condition_index_;
    // Per action, its disjuncts (rows of disjunct_atoms_) and its added atoms.
    std::vector<Id> first_disjunct_;
    IdLists disjunct_atoms_;
    IdLists added_;
    // An action whose added atoms could not be computed raises the error when
    // an evaluation first processes it.
    std::vector<std::exception_ptr> added_error_;
    // The goal's disjuncts are the rows from goal_first_disjunct_ on.
    Id goal_first_disjunct_;
    // The condition and goal atoms that are no literals, in their order.
    std::vector<Node*> non_literal_atoms_;
    // The fluent index with the negation of each reference and the ids of
    // both literals (kNone for a literal no action or goal mentions).
    struct IndexedFluent {
        Node* reference;
        Node* negation;
        std::size_t position;
        Id positive_atom;
        Id negative_atom;
    };
    std::vector<IndexedFluent> indexed_fluents_;
    // Those of them whose value some atom reads.
    std::vector<IndexedFluent> seeded_fluents_;
    // (state position, instance) -> the id of the atom reference == instance.
    std::unordered_map<std::pair<std::size_t, Node*>, Id> equality_atoms_;
    std::vector<Id> non_literal_ids_;

    // The ordered propagation: whether it may serve, per atom the disjunct
    // rows listing it, per row its action (kNone for a goal row) and size,
    // which atoms the goal names and how many.
    bool ordered_ = false;
    IdLists rows_of_atom_;
    std::vector<Id> row_owner_;
    std::vector<Id> row_size_;
    std::vector<char> goal_atom_;
    std::size_t goal_atoms_ = 0;
    // Actions without disjuncts: their condition costs nothing.
    std::vector<Id> unconditioned_;
    std::vector<Id> remaining_;
    std::vector<double> row_sum_;
    std::vector<std::uint64_t> final_epoch_;
    // Atoms waiting for their cost to be final, by cost.
    std::vector<std::vector<Id>> buckets_;
    // Puts the atom in the bucket of its (whole) cost; `used` counts the
    // buckets that may hold atoms.
    void push_bucket(double cost, Id atom, std::size_t& used) {
        const auto bucket = static_cast<std::size_t>(cost);
        if (bucket >= buckets_.size()) buckets_.resize(bucket + 1);
        buckets_[bucket].push_back(atom);
        used = std::max(used, bucket + 1);
    }

    // The base of the evaluations: its value per seeded fluent,
    // its seed cost per atom (unreachable for an atom it does not seed), per
    // atom its cost and supporting action (kNone for a seed), per action its
    // cost. base_costs_ and base_action_costs_ hold the base again after
    // every evaluation, which changes them in place and undoes its changes.
    bool base_ready_ = false;
    std::vector<Node*> base_values_;
    std::vector<double> base_seed_;
    std::vector<double> base_costs_;
    std::vector<double> base_action_costs_;
    std::vector<Id> supporter_;
    // Per atom, the actions that add it.
    IdLists achievers_;
    // Per evaluation from the base: seeds that changed (stamped), atoms and
    // actions whose base cost may rise, the undo logs.
    std::vector<std::uint64_t> seed_stamp_;
    std::vector<double> seed_value_;
    std::vector<std::uint64_t> affected_atom_;
    std::vector<std::uint64_t> affected_action_;
    std::vector<Id> lost_;
    std::vector<Id> gained_;
    std::vector<std::size_t> changed_values_;
    std::vector<Id> affected_atoms_;
    std::vector<Id> affected_actions_;
    std::vector<std::pair<Id, double>> atom_undo_;
    std::vector<std::pair<Id, double>> action_undo_;

    // Working memory of the evaluations.
    std::vector<double> costs_;
    std::vector<double> new_costs_;
    std::vector<std::uint64_t> new_cost_pass_;
    std::vector<std::uint64_t> action_pass_;
    std::uint64_t pass_ = 0;
    // The supporters of the latest evaluation: valid when the atom's epoch is
    // the current one, so each evaluation starts from an empty table.
    std::vector<Id> supporter_action_;
    std::vector<Id> supporter_disjunct_;
    std::vector<std::uint64_t> supporter_epoch_;
    std::uint64_t epoch_ = 0;
    std::vector<Id> changed_;
    std::vector<Id> collected_;
    std::vector<Id> stack_;
    std::vector<std::uint64_t> expanded_epoch_;
    std::vector<std::uint64_t> plan_epoch_;
};

}  // namespace ruvel
