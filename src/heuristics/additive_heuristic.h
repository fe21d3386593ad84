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
// Besides its value, the heuristic serves action pruning: an evaluation with
// recording on collects the actions met with a finite condition cost
// (reachable()), and useful_actions() gives the actions that can affect a
// fluent named in the goal, directly or through what other useful actions
// read: their conditions, their effects' values and targets' arguments, their
// duration constraints, and (for a simulated effect, whose function may look
// at any value) every fluent.
#pragma once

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
    // The costs from the seeded ones in order of increasing cost.
    void propagate_in_order(bool record);
    // The costs from the seeded ones in passes, recording the supporters.
    void propagate_in_passes(bool record);

    // The costs of initial_predicates_cost, written into the dense table.
    void seed_from_state(const SearchState& state, ExpressionEvaluator& evaluator);
    // The costs of a table, written into the dense table.
    void seed_from_table(const CostTable& table);
    Id atom_id(Node* atom);
    Id find_atom(Node* atom) const;
    // The cheapest disjunct of action a (or of the goal, a == kNone) under the
    // current costs, as in cost().
    std::pair<std::size_t, double> dnf_cost(Id a) const;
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
