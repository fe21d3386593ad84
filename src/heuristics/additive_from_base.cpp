// The additive value of a state found from the costs of a base state, an
// earlier state with nearly the same values, instead of from scratch.
//
// The base's costs are the least fixed point of its seeds. A state's seeds
// differ from them in a few atoms: seeds it lost (their costs, and the costs
// of every atom whose supporting action read them through the row that gave
// that action its cost, may rise) and seeds it gained (their costs fall, and
// with them what they lead to). The atoms that may rise are derived again
// from their own seed and from the actions that add them, counting every
// cost that may rise as unknown; then the costs are propagated from every
// atom that changed, in order of cost, re-reading an action's row whenever
// one of its atoms becomes final. Atoms that neither rise nor are reached
// keep the base's cost, which they can still get. The result is the least
// fixed point of the state's seeds, as the full evaluation computes it, and
// every cost is a whole number, so the sums are exact in any order.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/expression_factory.h"
#include "heuristics/additive_heuristic.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"

namespace ruvel {

namespace {
// Beyond this many differing seeds a state is evaluated in full instead.
constexpr std::size_t kMostChangedSeeds = 32;
}  // namespace

double HAdd::evaluate_as_base(const SearchState& state, ExpressionEvaluator* evaluator) {
    ++epoch_;
    std::fill(costs_.begin(), costs_.end(), kUnreachable);
    changed_.clear();
    seed_from_state(state, evaluator);
    base_seed_.assign(atoms_.size(), kUnreachable);
    for (Id atom : changed_) base_seed_[atom] = costs_[atom];
    base_values_.resize(seeded_fluents_.size());
    for (std::size_t k = 0; k < seeded_fluents_.size(); ++k) base_values_[k] = state.value(seeded_fluents_[k].position);

    base_action_costs_.assign(actions_.size(), kUnreachable);
    supporter_.assign(atoms_.size(), kNone);
    propagate_in_order<true>(false);
    base_costs_ = costs_;
    if (!base_ready_) {
        seed_stamp_.assign(atoms_.size(), 0);
        seed_value_.assign(atoms_.size(), kUnreachable);
        affected_atom_.assign(atoms_.size(), 0);
        affected_action_.assign(actions_.size(), 0);
        base_ready_ = true;
    }
    auto [best, value] = dnf_cost(kNone, costs_);
    best_goal_disjunct_ = best;
    return value;
}

void HAdd::prepare(const SearchState& parent) {
    if (!ordered_ || !seeds_from_state() || goal_dnf_.empty()) return;
    std::optional<ExpressionEvaluator> evaluator;
    if (needs_evaluator()) evaluator.emplace(env_, fluent_index_, parent);
    ExpressionEvaluator* e = evaluator ? &*evaluator : nullptr;
    if (base_ready_ && !std::isnan(evaluate_from_base(parent, e, true))) return;
    evaluate_as_base(parent, e);
}

Id HAdd::seed_atom(std::size_t seeded, Node* value) const {
    const IndexedFluent& fluent = seeded_fluents_[seeded];
    model::ExpressionFactory& ef = env_.expression_factory;
    if (value == nullptr) return kNone;
    if (ef.is_boolean_constant(value)) return ef.get_boolean_constant(value) ? fluent.positive_atom : fluent.negative_atom;
    if (!ef.is_instance_reference(value)) return kNone;
    auto it = equality_atoms_.find({fluent.position, value});
    return it == equality_atoms_.end() ? kNone : it->second;
}

double HAdd::evaluate_from_base(const SearchState& state, ExpressionEvaluator* evaluator, bool adopt) {
    ++epoch_;
    std::vector<double>& costs = base_costs_;
    std::vector<double>& action_costs = base_action_costs_;

    // The seeds that differ from the base's.
    lost_.clear();
    gained_.clear();
    changed_values_.clear();
    auto stamp = [&](Id atom, double value) {
        seed_stamp_[atom] = epoch_;
        seed_value_[atom] = value;
    };
    for (std::size_t k = 0; k < seeded_fluents_.size(); ++k) {
        Node* value = state.value(seeded_fluents_[k].position);
        if (value == base_values_[k]) continue;
        if (lost_.size() + gained_.size() >= kMostChangedSeeds) return std::numeric_limits<double>::quiet_NaN();
        changed_values_.push_back(k);
        const Id before = seed_atom(k, base_values_[k]);
        const Id now = seed_atom(k, value);
        if (before == now) continue;
        if (before != kNone) {
            stamp(before, kUnreachable);
            lost_.push_back(before);
        }
        if (now != kNone) {
            stamp(now, 0.0);
            gained_.push_back(now);
        }
    }
    for (std::size_t i = 0; i < non_literal_atoms_.size(); ++i) {
        const Id atom = non_literal_ids_[i];
        if (atom == kNone) continue;
        const double value = seed_cost(*evaluator, non_literal_atoms_[i]);
        if (value == base_seed_[atom]) continue;
        stamp(atom, value);
        (value > base_seed_[atom] ? lost_ : gained_).push_back(atom);
    }
    auto seed_of = [&](Id atom) { return seed_stamp_[atom] == epoch_ ? seed_value_[atom] : base_seed_[atom]; };
    auto row_sum = [&](Id d) {
        double sum = 0.0;
        for (Id atom : disjunct_atoms_.row(d)) {
            if (costs[atom] == kUnreachable) return kUnreachable;
            sum += costs[atom];
        }
        return sum;
    };

    // The atoms whose cost may rise: the lost seeds, and what an action adds
    // as its supporter when a row giving that action its cost reads one of
    // them.
    affected_atoms_.clear();
    affected_actions_.clear();
    auto affect = [&](Id atom) {
        affected_atom_[atom] = epoch_;
        affected_atoms_.push_back(atom);
    };
    for (Id atom : lost_) affect(atom);
    for (std::size_t next = 0; next < affected_atoms_.size(); ++next) {
        for (Id d : rows_of_atom_.row(affected_atoms_[next])) {
            const Id a = row_owner_[d];
            if (affected_action_[a] == epoch_ || action_costs[a] == kUnreachable) continue;
            if (actions_[a].cost() + row_sum(d) != action_costs[a]) continue;
            affected_action_[a] = epoch_;
            affected_actions_.push_back(a);
            for (Id atom : added_.row(a))
                if (supporter_[atom] == a && affected_atom_[atom] != epoch_) affect(atom);
        }
    }

    atom_undo_.clear();
    action_undo_.clear();
    std::size_t used = 0;
    auto push = [&](double cost, Id atom) { push_bucket(cost, atom, used); };
    // Adopting the state as the base keeps its costs and their supporters;
    // otherwise every change is undone at the end.
    auto set_cost = [&](Id atom, double cost, Id supporter) {
        if (adopt)
            supporter_[atom] = supporter;
        else
            atom_undo_.emplace_back(atom, costs[atom]);
        costs[atom] = cost;
    };
    auto set_action_cost = [&](Id a, double cost) {
        if (!adopt) action_undo_.emplace_back(a, action_costs[a]);
        action_costs[a] = cost;
    };

    // Affected actions from their rows that read no affected atom; affected
    // atoms from their seed and every action adding them.
    for (Id a : affected_actions_) {
        double best = kUnreachable;
        for (Id d = first_disjunct_[a]; d < first_disjunct_[a + 1]; ++d) {
            bool clean = true;
            for (Id atom : disjunct_atoms_.row(d)) clean = clean && affected_atom_[atom] != epoch_;
            if (clean) best = std::min(best, actions_[a].cost() + row_sum(d));
        }
        set_action_cost(a, best);
    }
    for (Id atom : affected_atoms_) {
        double cost = seed_of(atom);
        Id supporter = kNone;
        for (Id a : achievers_.row(atom)) {
            if (action_costs[a] >= cost) continue;
            cost = action_costs[a];
            supporter = a;
        }
        set_cost(atom, cost, supporter);
        if (cost != kUnreachable) push(cost, atom);
    }
    for (Id atom : gained_) {
        const double seed = seed_of(atom);
        if (affected_atom_[atom] == epoch_ || seed >= costs[atom]) continue;
        set_cost(atom, seed, kNone);
        push(seed, atom);
    }

    // Propagation in order of cost from every atom that changed. Firing adds
    // only to later buckets: an action costs 1 more than any atom it reads.
    for (std::size_t bucket = 0; bucket < used; ++bucket) {
        for (std::size_t k = 0; k < buckets_[bucket].size(); ++k) {
            const Id atom = buckets_[bucket][k];
            if (final_epoch_[atom] == epoch_ || costs[atom] != static_cast<double>(bucket)) continue;
            final_epoch_[atom] = epoch_;
            for (Id d : rows_of_atom_.row(atom)) {
                const Id a = row_owner_[d];
                const double value = actions_[a].cost() + row_sum(d);
                if (value >= action_costs[a]) continue;
                set_action_cost(a, value);
                for (Id added : added_.row(a)) {
                    if (costs[added] <= value) continue;
                    set_cost(added, value, a);
                    push(value, added);
                }
            }
        }
    }
    for (std::size_t bucket = 0; bucket < used; ++bucket) buckets_[bucket].clear();

    auto [best, value] = dnf_cost(kNone, costs);
    best_goal_disjunct_ = best;

    if (adopt) {
        for (Id atom : lost_) base_seed_[atom] = seed_value_[atom];
        for (Id atom : gained_) base_seed_[atom] = seed_value_[atom];
        for (std::size_t k : changed_values_) base_values_[k] = state.value(seeded_fluents_[k].position);
    } else {
        for (auto u = atom_undo_.rbegin(); u != atom_undo_.rend(); ++u) costs[u->first] = u->second;
        for (auto u = action_undo_.rbegin(); u != action_undo_.rend(); ++u) action_costs[u->first] = u->second;
    }
    return value;
}

}  // namespace ruvel
