/*
 * Estimates how far a state is from the goal by giving each condition atom a cost: a conjunction
 * sums its atoms, a disjunction takes its cheapest member, and -1 means unreachable. The
 * constructor turns atoms into dense ids and flattens conditions into row tables. An evaluation
 * then seeds costs from the state, propagates them through the actions' added atoms, and prices
 * the goal rows. Evaluations share scratch arrays whose entries count only when stamped with the
 * current epoch or pass, so two evaluations on one object must not overlap. A separate backward
 * search from the goal's fluents selects the actions that can matter.
 */
#include "heuristics/additive_heuristic.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <deque>
#include <typeinfo>

#include "core/expression_factory.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "heuristics/ff_heuristic.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"

namespace ruvel {

// Atoms receive ids while conditions, added atoms and the goal are read. From the resize of the
// listing onward the constructor only looks ids up, because the per-atom tables built after that
// point are sized by the final atom count.
HAdd::HAdd(Environment& env, const FluentIndex& fluent_index, const Dnf& goal_dnf,
           const std::vector<ClassicalAction>& actions)
    : Heuristic(env), goal_dnf_(goal_dnf), fluent_index_(fluent_index), actions_(copy_actions(actions)) {
    model::ExpressionFactory& ef = env.expression_factory;
    true_atom_ = atom_id(ef.make_boolean_constant(true));

    std::vector<std::vector<Id>> listing;
    // Ids are handed out during the same loop, so the listing grows whenever an atom beyond its
    // current end turns up.
    auto list_under = [&](Node* atom, Id action) {
        Id id = atom_id(atom);
        if (listing.size() <= id) listing.resize(id + 1);
        listing[id].push_back(action);
    };
    added_error_.resize(actions_.size());
    InterruptionPoll poll;
    for (Id a = 0; a < actions_.size(); ++a) {
        poll();
        ClassicalAction& action = actions_[a];
        // An action without condition atoms is filed under its condition node itself. When that
        // node is the constant true, it shares the id of true_atom_, which propagate_in_passes
        // collects in every pass.
        if (action.predicates_conditions().empty()) list_under(action.condition(), a);
        for (Node* atom : action.predicates_conditions()) list_under(atom, a);
        // Disjuncts of all actions sit in consecutive rows, and this records where each action's
        // rows begin. With 2, 0 and 1 disjuncts the starts are 0, 2, 2 and the closing entry is 3,
        // so action a owns the rows from first_disjunct_[a] up to but excluding first_disjunct_[a
        // + 1], and equal neighbours mean no disjunct.
        first_disjunct_.push_back(static_cast<Id>(disjunct_atoms_.size()));
        for (const auto& disjunct : action.dnf_condition()) {
            for (Node* atom : disjunct) disjunct_atoms_.push(atom_id(atom));
            disjunct_atoms_.close_row();
        }
        // A failure here is stored for this action instead of ending construction;
        // propagate_in_passes rethrows it if the action is ever collected. The row is closed in
        // either case, which keeps row numbers in added_ equal to action numbers.
        try {
            for (Node* atom : action.predicates_added(false)) added_.push(atom_id(atom));
        } catch (...) {
            added_error_[a] = std::current_exception();
        }
        added_.close_row();
    }
    // Goal rows follow the last action row. The same number serves as the end marker for the last
    // action, so nothing may be pushed between the two.
    goal_first_disjunct_ = static_cast<Id>(disjunct_atoms_.size());
    first_disjunct_.push_back(goal_first_disjunct_);
    for (const auto& disjunct : goal_dnf_) {
        for (Node* atom : disjunct) {
            poll();
            disjunct_atoms_.push(atom_id(atom));
        }
        disjunct_atoms_.close_row();
    }
    // Atoms that only the goal or an added list mentions may have ids past the end of the listing.
    // Padding gives them empty rows, so condition_index_ can be asked about any atom id.
    listing.resize(atoms_.size());
    for (const auto& actions_of_atom : listing) {
        poll();
        for (Id a : actions_of_atom) condition_index_.push(a);
        condition_index_.close_row();
    }

    model::ExpressionFreeVars free_vars(env);
    // The set keeps an atom shared by several conditions from being evaluated more than once per
    // state; the vector preserves the order of first appearance.
    std::unordered_set<Node*> seen;
    auto note_non_literal = [&](Node* atom) {
        if (!is_literal(atom, free_vars) && seen.insert(atom).second) non_literal_atoms_.push_back(atom);
    };
    for (const auto& action : actions_) {
        poll();
        for (Node* atom : action.predicates_conditions()) note_non_literal(atom);
    }
    for (const auto& disjunct : goal_dnf_) {
        for (Node* atom : disjunct) {
            poll();
            note_non_literal(atom);
        }
    }
    for (Node* atom : non_literal_atoms_) non_literal_ids_.push_back(find_atom(atom));
    // Ids of the fluent and of its negation are resolved once here, so that seeding a state needs
    // no expression building for Boolean values. kNone marks a form that no condition, goal or
    // added list mentions.
    for (const auto& [reference, position] : fluent_index_) {
        poll();
        Node* negation = ef.make_not(reference);
        indexed_fluents_.push_back({reference, negation, position, find_atom(reference), find_atom(negation)});
    }
    // Atoms of the form fluent == object are keyed by the fluent's position and the object.
    // Seeding can then go straight from a state value to the atom that it makes true.
    std::unordered_map<Node*, std::size_t> positions(fluent_index_.begin(), fluent_index_.end());
    for (Id atom = 0; atom < atoms_.size(); ++atom) {
        poll();
        Node* a = atoms_[atom];
        if (!ef.is_equals(a) || !ef.is_instance_reference(a->child(1))) continue;
        if (auto it = positions.find(a->child(0)); it != positions.end()) {
            equality_atoms_.emplace(std::make_pair(it->second, a->child(1)), atom);
        }
    }

    // The ordered propagation reaches the passes' costs when every atom a
    // disjunct of an action reads also makes the passes re-evaluate it.
    ordered_ = true;
    for (Id a = 0; a < actions_.size() && ordered_; ++a) {
        poll();
        // The ordered propagation has no place where a stored error is rethrown, so a single
        // failed action sends evaluations through the passes.
        if (added_error_[a]) ordered_ = false;
        // Without condition atoms the passes evaluate the action at once, and
        // then it must have no disjunct; with them, only when one of them
        // changes, and then each disjunct must read some of them and no other.
        const auto& triggers = actions_[a].predicates_conditions();
        const auto& dnf = actions_[a].dnf_condition();
        if (triggers.empty() != dnf.empty()) ordered_ = false;
        const std::unordered_set<Node*> listed(triggers.begin(), triggers.end());
        // With condition atoms p and q, the disjuncts {p} and {q} qualify. A disjunct {p, r} does
        // not: a change of r alone would not make the passes look at the action again, while the
        // ordered propagation would react to it.
        for (const auto& disjunct : dnf) {
            if (disjunct.empty()) ordered_ = false;
            for (Node* atom : disjunct)
                if (listed.count(atom) == 0) ordered_ = false;
        }
    }
    if (ordered_) {
        std::vector<std::vector<Id>> rows(atoms_.size());
        // Goal rows keep kNone as their owner, since they belong to no action and are never fired.
        row_owner_.assign(disjunct_atoms_.size(), kNone);
        row_size_.assign(disjunct_atoms_.size(), 0);
        for (Id a = 0; a < actions_.size(); ++a) {
            poll();
            // An action without rows would never see a row complete, so it is kept aside and fired
            // at the start of the propagation.
            if (first_disjunct_[a] == first_disjunct_[a + 1]) unconditioned_.push_back(a);
            for (Id d = first_disjunct_[a]; d < first_disjunct_[a + 1]; ++d) row_owner_[d] = a;
        }
        goal_atom_.assign(atoms_.size(), 0);
        for (Id d = 0; d < disjunct_atoms_.size(); ++d) {
            poll();
            // An atom that occurs twice in a disjunct counts twice in the size and is also listed
            // twice under that atom. The countdown therefore still reaches zero, and the sum
            // agrees with dnf_cost, which adds the atom twice as well.
            row_size_[d] = static_cast<Id>(disjunct_atoms_.row(d).size());
            for (Id atom : disjunct_atoms_.row(d)) {
                // The goal's rows are summed once, at the end.
                if (d < goal_first_disjunct_) rows[atom].push_back(d);
                // Distinct atoms are counted, not occurrences: a goal of {p, q} or {q, r} yields
                // 3. The early stop in propagate_in_order depends on this, because an atom becomes
                // final once.
                if (d >= goal_first_disjunct_ && !goal_atom_[atom]) {
                    goal_atom_[atom] = 1;
                    ++goal_atoms_;
                }
            }
        }
        for (const auto& listed : rows) {
            poll();
            for (Id d : listed) rows_of_atom_.push(d);
            rows_of_atom_.close_row();
        }
        final_epoch_.assign(atoms_.size(), 0);

        // Inverts added_, so that the actions adding a given atom can be found from the atom, in
        // action order.
        std::vector<std::vector<Id>> adding(atoms_.size());
        for (Id a = 0; a < actions_.size(); ++a) {
            poll();
            for (Id atom : added_.row(a)) adding[atom].push_back(a);
        }
        for (const auto& actions_of_atom : adding) {
            poll();
            for (Id a : actions_of_atom) achievers_.push(a);
            achievers_.close_row();
        }
    }

    // Evaluations seed only from the fluents some atom reads.
    std::unordered_set<std::size_t> compared;
    // A fluent that appears in no Boolean atom may still be compared with an object, so its
    // position has to be kept too.
    for (const auto& [key, _] : equality_atoms_) compared.insert(key.first);
    for (const auto& fluent : indexed_fluents_) {
        if (fluent.positive_atom != kNone || fluent.negative_atom != kNone || compared.count(fluent.position))
            seeded_fluents_.push_back(fluent);
    }

    costs_.assign(atoms_.size(), kUnreachable);
    new_costs_.assign(atoms_.size(), kUnreachable);
    new_cost_pass_.assign(atoms_.size(), 0);
    supporter_action_.assign(atoms_.size(), kNone);
    supporter_disjunct_.assign(atoms_.size(), 0);
    supporter_epoch_.assign(atoms_.size(), 0);
    expanded_epoch_.assign(atoms_.size(), 0);
    action_pass_.assign(actions_.size(), 0);
    plan_epoch_.assign(actions_.size(), 0);
}

HAdd::~HAdd() = default;

// The current size is offered as the id and takes effect only if the atom is new. Ids therefore
// stay dense, and atoms_[id] leads back to the node.
Id HAdd::atom_id(Node* atom) {
    auto [it, inserted] = atom_ids_.emplace(atom, static_cast<Id>(atoms_.size()));
    if (inserted) atoms_.push_back(atom);
    return it->second;
}

// Unlike atom_id, this never adds an atom; an unknown one yields kNone, which callers must test
// before using it as an index.
Id HAdd::find_atom(Node* atom) const {
    auto it = atom_ids_.find(atom);
    return it == atom_ids_.end() ? kNone : it->second;
}

// Literals are the atoms whose truth follows from one stored fluent value: f, not f, or f ==
// object. Anything else, including an atom with two or more free references, goes through the
// expression evaluator.
bool HAdd::is_literal(Node* atom, model::ExpressionFreeVars& free_vars) const {
    model::ExpressionFactory& ef = env_.expression_factory;
    if (free_vars(atom).size() >= 2) return false;
    if (ef.is_fluent_reference(atom)) return true;
    if (ef.is_not(atom)) return ef.is_fluent_reference(atom->child(0));
    if (!ef.is_equals(atom)) return false;
    // Only f == object is read from a state; object == f is evaluated.
    return ef.is_fluent_reference(atom->child(0)) && ef.is_instance_reference(atom->child(1));
}

// Returns the index and sum of the cheapest disjunct, {0, 0.0} for an empty condition and {0,
// -1.0} when no disjunct is reachable. With p = 1, q = 2 and r = 2, the condition {p, q} or {r}
// gives {1, 2.0}. Ties keep the earlier disjunct.
std::pair<std::size_t, double> HAdd::cost(const CostTable& costs, const Dnf& dnf) {
    if (dnf.empty()) return {0, 0.0};
    std::pair<std::size_t, double> best{0, -1.0};
    // The starting value -1 is below any real sum, so a flag rather than a comparison has to admit
    // the first reachable disjunct.
    bool found = false;
    for (std::size_t i = 0; i < dnf.size(); ++i) {
        double sum = 0.0;
        bool reachable = true;
        for (Node* atom : dnf[i]) {
            auto it = costs.find(atom);
            if (it == costs.end()) {
                reachable = false;
                break;
            }
            sum += it->second;
        }
        if (reachable && (!found || sum < best.second)) {
            best = {i, sum};
            found = true;
        }
    }
    return best;
}

// Same rule as cost(), but over row tables, with kNone as the action meaning the goal. The
// returned index is relative to the owner's first row: if the rows start at 4 and row 6 is
// cheapest, the result is 2, and a caller adds the start back to find the row.
std::pair<std::size_t, double> HAdd::dnf_cost(Id a, const std::vector<double>& costs) const {
    Id first = a == kNone ? goal_first_disjunct_ : first_disjunct_[a];
    Id last = a == kNone ? static_cast<Id>(disjunct_atoms_.size()) : first_disjunct_[a + 1];
    if (first == last) return {0, 0.0};
    std::pair<std::size_t, double> best{0, -1.0};
    bool found = false;
    for (Id d = first; d < last; ++d) {
        double sum = 0.0;
        bool reachable = true;
        for (Id atom : disjunct_atoms_.row(d)) {
            if (costs[atom] == kUnreachable) {
                reachable = false;
                break;
            }
            sum += costs[atom];
        }
        if (reachable && (!found || sum < best.second)) {
            best = {d - first, sum};
            found = true;
        }
    }
    return best;
}

// Only what holds in the state gets a literal entry; a literal missing from the table counts as
// unreachable at the start. Non-literal atoms do get an entry, costing 0 or 1.
HAdd::CostTable HAdd::initial_predicates_cost(const SearchState& state, ExpressionEvaluator& evaluator) {
    model::ExpressionFactory& ef = env_.expression_factory;
    Node* true_node = ef.make_boolean_constant(true);
    Node* false_node = ef.make_boolean_constant(false);
    CostTable costs;
    costs.reserve(indexed_fluents_.size() + non_literal_atoms_.size());
    for (const auto& fluent : indexed_fluents_) {
        Node* value = state.value(fluent.position);
        if (value == true_node)
            costs[fluent.reference] = 0.0;
        else if (value == false_node)
            costs[fluent.negation] = 0.0;
        else if (value != nullptr && ef.is_instance_reference(value))
            costs[ef.make_equals(fluent.reference, value)] = 0.0;
    }
    for (Node* atom : non_literal_atoms_) costs[atom] = seed_cost(evaluator, atom);
    return costs;
}

// The comparison is on the exact dynamic type, so a class derived further, even from HFF, answers
// false and has its own initial_predicates_cost called.
bool HAdd::seeds_from_state() const {
    return typeid(*this) == typeid(HAdd) || typeid(*this) == typeid(HFF);
}

void HAdd::seed_from_table(const CostTable& table) {
    for (const auto& [atom, value] : table) {
        Id id = find_atom(atom);
        if (id == kNone) continue;  // no condition, goal or action mentions it
        // Every known atom takes its table value, but only those at 0 or 1 are put on changed_ and
        // so trigger actions in the first round.
        costs_[id] = value;
        if (value == 0.0 || value == 1.0) changed_.push_back(id);
    }
}

// Yields the same starting costs as the default table without building it. The evaluator is
// dereferenced only inside the loop over non-literal atoms, so a null pointer is acceptable
// exactly when that list is empty.
void HAdd::seed_from_state(const SearchState& state, ExpressionEvaluator* evaluator) {
    model::ExpressionFactory& ef = env_.expression_factory;
    Node* true_node = ef.make_boolean_constant(true);
    Node* false_node = ef.make_boolean_constant(false);
    auto seed = [&](Id atom, double value) {
        if (atom == kNone) return;
        costs_[atom] = value;
        changed_.push_back(atom);
    };
    for (const auto& fluent : seeded_fluents_) {
        Node* value = state.value(fluent.position);
        if (value == true_node) {
            seed(fluent.positive_atom, 0.0);
        } else if (value == false_node) {
            seed(fluent.negative_atom, 0.0);
        } else if (value != nullptr && ef.is_instance_reference(value)) {
            // The pair lookup replaces making an equality node. A missing key means that no known
            // atom compares this fluent with this object, and nothing is seeded.
            auto it = equality_atoms_.find({fluent.position, value});
            if (it != equality_atoms_.end()) seed(it->second, 0.0);
        }
    }
    for (std::size_t i = 0; i < non_literal_atoms_.size(); ++i) {
        seed(non_literal_ids_[i], seed_cost(*evaluator, non_literal_atoms_[i]));
    }
}

// A non-literal atom that is false or undefined costs 1 instead of being unreachable. Conditions
// using it can thus still be satisfied, at a small price, without an action that adds it.
double HAdd::seed_cost(ExpressionEvaluator& evaluator, Node* atom) const {
    try {
        return env_.expression_factory.get_boolean_constant(evaluator(atom)) ? 0.0 : 1.0;
    } catch (const UndefinedValue&) {
        return 1.0;
    }
}

double HAdd::operator()(const SearchState& state, bool record) { return evaluate(state, record, false); }

// Chooses among three routes. Plain value requests with ordered tables go through the base
// evaluation; recording uses the ordered propagation from scratch; supporter requests, unordered
// tables and subclasses with their own seeding use the passes. Supporters need the passes because
// propagate_in_order does not fill supporter_action_ or supporter_disjunct_.
double HAdd::evaluate(const SearchState& state, bool record, bool supporters) {
    if (goal_dnf_.empty()) return 0.0;
    std::optional<ExpressionEvaluator> evaluator;
    if (needs_evaluator()) evaluator.emplace(env_, fluent_index_, state);
    ExpressionEvaluator* e = evaluator ? &*evaluator : nullptr;
    if (ordered_ && !record && !supporters && seeds_from_state()) {
        if (base_ready_) {
            // NaN signals that the base gave no answer and the state must be evaluated afresh. It
            // cannot be confused with -1, which is a valid result for an unreachable goal.
            const double value = evaluate_from_base(state, e, false);
            if (!std::isnan(value)) return value;
        }
        return evaluate_as_base(state, e);
    }
    // Advancing the epoch makes finality, supporter and plan marks of earlier evaluations stale
    // without clearing their arrays. Costs carry no such stamp and have to be refilled.
    ++epoch_;
    std::fill(costs_.begin(), costs_.end(), kUnreachable);
    changed_.clear();
    // A subclass may seed otherwise: its table goes through the virtual hook.
    const bool from_state = seeds_from_state();
    if (from_state)
        seed_from_state(state, e);
    else
        seed_from_table(initial_predicates_cost(state, *e));

    if (ordered_ && from_state && !supporters)
        propagate_in_order<false>(record);
    else
        propagate_in_passes(record);

    // The chosen goal disjunct is remembered for relaxed_plan_cost. For an unreachable goal it is
    // 0, which is meaningless unless the value is checked first.
    auto [best, value] = dnf_cost(kNone, costs_);
    best_goal_disjunct_ = best;
    return value;
}

template <bool kBase>
void HAdd::propagate_in_order(bool record) {
    // Every cost is a whole number (seeds cost 0 or 1, every action 1), so
    // the atoms wait in one bucket per cost.
    std::size_t used = 0;
    // An atom is finalised in ascending order of cost, and a row fires once its last atom is
    // final. With p = 0 and q = 1, an action needing both fires in bucket 1 with sum 1 and offers
    // its added atoms at 2. The kBase variant also stores action costs and supporters, and it does
    // not stop early.
    auto push = [&](double cost, Id atom) { push_bucket(cost, atom, used); };
    auto fire = [&](Id a, double condition_cost) {
        if (record) reachable_.insert(actions_[a].action());
        const double value = actions_[a].cost() + condition_cost;
        if constexpr (kBase) base_action_costs_[a] = std::min(base_action_costs_[a], value);
        for (Id atom : added_.row(a)) {
            // Equal costs are skipped, so the first action to offer the lowest cost stays the
            // supporter. An improved atom is pushed again while its older, dearer entry remains in
            // its bucket.
            if (costs_[atom] <= value) continue;
            costs_[atom] = value;
            if constexpr (kBase) supporter_[atom] = a;
            push(value, atom);
        }
    };
    for (Id atom : changed_) push(costs_[atom], atom);
    remaining_.assign(row_size_.begin(), row_size_.end());
    row_sum_.assign(row_size_.size(), 0.0);
    // These have no atoms to wait for, and firing them before the loop puts what they add into the
    // buckets in time to be visited.
    for (Id a : unconditioned_) fire(a, 0.0);

    // Once all distinct goal atoms are final, no later firing can alter the goal's sum. If one of
    // them is unreachable the count stays above zero and the loop runs through all used buckets.
    std::size_t goals_left = goal_atoms_;
    bool done = false;
    for (std::size_t bucket = 0; bucket < used && !done; ++bucket) {
        // Firing only adds to later buckets: this one does not grow.
        for (std::size_t k = 0; k < buckets_[bucket].size(); ++k) {
            const Id atom = buckets_[bucket][k];
            // Drops outdated and repeated entries. An atom pushed at 5 and later lowered to 3 is
            // finalised in bucket 3 and ignored in bucket 5. Without this test a row would be
            // counted down twice for one atom.
            if (final_epoch_[atom] == epoch_ || costs_[atom] != static_cast<double>(bucket)) continue;
            final_epoch_[atom] = epoch_;
            // Without recording only the goal's costs are asked for.
            if (!kBase && goal_atom_[atom] && --goals_left == 0 && !record) {
                done = true;
                break;
            }
            // Sums of whole numbers are exact in any order: each row adds its
            // atoms' costs as they become final.
            for (Id d : rows_of_atom_.row(atom)) {
                // Each disjunct of an action fires on its own. The cheapest completes first, so a
                // dearer one firing later changes no cost.
                row_sum_[d] += costs_[atom];
                if (--remaining_[d] == 0) fire(row_owner_[d], row_sum_[d]);
            }
        }
    }
    // An early stop leaves entries in later buckets, and they would leak into the next evaluation
    // if not cleared.
    for (std::size_t bucket = 0; bucket < used; ++bucket) buckets_[bucket].clear();
}

// Works in rounds: actions touched by the last round's changes are priced from costs_, and
// improvements wait in new_costs_ until the round ends. With p = 0, one action from p to q and
// another from q to r, the rounds set q = 1, then r = 2, and a third finds nothing and stops.
void HAdd::propagate_in_passes(bool record) {
    while (true) {
        ++pass_;
        collected_.clear();
        auto collect = [&](Id atom) {
            for (Id a : condition_index_.row(atom)) {
                // An action listed under several changed atoms is collected once per pass.
                if (action_pass_[a] == pass_) continue;
                action_pass_[a] = pass_;
                collected_.push_back(a);
            }
        };
        // Actions filed under the constant true have no changing atom to trigger them, so they are
        // collected unconditionally. After the first pass their offers are no better than the
        // known costs.
        collect(true_atom_);
        for (Id atom : changed_) collect(atom);
        // Of several actions giving an atom the same cost in one pass, the
        // first in the action list becomes its supporter. A large share of
        // the actions is put in order by a scan of the marks, a small one by
        // sorting.
        if (collected_.size() * 16 > actions_.size()) {
            // With 1000 actions the scan is used from 63 collected ones upward, as 63 * 16 = 1008;
            // 62 are sorted.
            collected_.clear();
            for (Id a = 0; a < actions_.size(); ++a) {
                if (action_pass_[a] == pass_) collected_.push_back(a);
            }
        } else {
            std::sort(collected_.begin(), collected_.end());
        }
        changed_.clear();
        for (Id a : collected_) {
            if (added_error_[a]) std::rethrow_exception(added_error_[a]);
            auto [disjunct, condition_cost] = dnf_cost(a, costs_);
            if (condition_cost == -1.0) continue;
            if (record) reachable_.insert(actions_[a].action());
            double value = actions_[a].cost() + condition_cost;
            for (Id atom : added_.row(a)) {
                // An offer must beat the best one made earlier in this pass, or else the committed
                // cost. Reading new_costs_ without the pass mark would pick up a value left by an
                // older pass.
                double known = new_cost_pass_[atom] == pass_ ? new_costs_[atom] : costs_[atom];
                if (known <= value) continue;
                new_costs_[atom] = value;
                new_cost_pass_[atom] = pass_;
                supporter_action_[atom] = a;
                supporter_disjunct_[atom] = static_cast<Id>(disjunct);
                supporter_epoch_[atom] = epoch_;
                // An atom improved twice in one pass is listed twice. That does no damage, since
                // the commit writes the same value and collect skips actions already marked.
                changed_.push_back(atom);
            }
        }
        // Committing only now keeps every condition in the pass priced from the same costs,
        // whatever the order of the actions.
        for (Id atom : changed_) costs_[atom] = new_costs_[atom];
        if (changed_.empty()) break;
    }
}

// Follows supporters back from the chosen goal disjunct and adds up each action's cost once. If
// one action of cost 1 adds both goal atoms p and q, evaluate gives 2 but this gives 1. An empty
// goal returns early with 0, before best_goal_disjunct_ is used.
double HAdd::relaxed_plan_cost(const SearchState& state) {
    double h = evaluate(state, false, true);
    if (h == 0.0 || h == -1.0) return h;
    stack_.clear();
    for (Id atom : disjunct_atoms_.row(goal_first_disjunct_ + best_goal_disjunct_)) stack_.push_back(atom);
    double total = 0.0;
    while (!stack_.empty()) {
        Id atom = stack_.back();
        stack_.pop_back();
        // An atom is expanded once: its supporter's conditions are already on
        // the way.
        if (expanded_epoch_[atom] == epoch_) continue;
        expanded_epoch_[atom] = epoch_;
        // A non-literal atom seeded at 1 also ends here, because an offer of at least 1 never
        // improves on it; it adds nothing to the total.
        if (supporter_epoch_[atom] != epoch_) continue;  // true in the state
        Id a = supporter_action_[atom];
        if (plan_epoch_[a] != epoch_) {
            plan_epoch_[a] = epoch_;
            total += actions_[a].cost();
        }
        // Without this test an action that has no disjunct would read the row belonging to the
        // next action or to the goal.
        if (first_disjunct_[a] == first_disjunct_[a + 1]) continue;
        for (Id condition : disjunct_atoms_.row(first_disjunct_[a] + supporter_disjunct_[atom])) {
            stack_.push_back(condition);
        }
    }
    return total;
}

// Returns fluents rather than their individual references, and repeats are kept; useful_actions
// filters them out as it processes its queue.
std::vector<std::shared_ptr<model::FluentImpl>> HAdd::subgoals(model::ExpressionFreeVars& free_vars) {
    model::ExpressionFactory& ef = env_.expression_factory;
    std::vector<std::shared_ptr<model::FluentImpl>> result;
    InterruptionPoll poll;
    for (const auto& disjunct : goal_dnf_) {
        for (Node* atom : disjunct) {
            poll();
            for (Node* reference : free_vars(atom)) result.push_back(ef.get_fluent_from_reference(reference));
        }
    }
    return result;
}

namespace {

// What an action reads outside its conditions: the fluents its effects'
// values and targets' arguments read, those its duration constraints read,
// and, with a simulated effect, whatever its function looks at in the state.
struct ReadsOutsideConditions {
    std::vector<Node*> references;
    bool whole_state = false;
};

ReadsOutsideConditions reads_outside_conditions(model::ExpressionFactory& ef, model::ExpressionFreeVars& free_vars,
                                                model::CheckContainsWalker& reads_duration,
                                                const model::ActionImpl& action) {
    ReadsOutsideConditions reads;
    auto add = [&](Node* x) {
        for (Node* reference : free_vars(x)) reads.references.push_back(reference);
    };
    for (Node* e : action.expressions) {
        Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
        // Tested before the effect forms, so an expression mentioning the duration is taken whole,
        // including any target it has.
        if (reads_duration(e)) {
            add(e);
        } else if (ef.is_assign(body) || ef.is_increase(body) || ef.is_decrease(body)) {
            // The target's own fluent is written, so only its arguments count as read: assigning h
            // to f(g) notes g and h but not f.
            Node* target = body->child(0);
            if (ef.is_fluent_reference(target))
                for (Node* argument : *target) add(argument);
            add(body->child(1));
        }
    }
    reads.whole_state = !action.simulated_effects().empty();
    return reads;
}

}  // namespace

// Works backward at the level of whole fluents. If the goal reads p, action a affects p and needs
// q, and b affects q, the result is a and b, while an action affecting only an unrelated r is left
// out. The result may be larger than what any plan uses.
HAdd::ActionSet HAdd::useful_actions(const MadeFrom& made_from) {
    model::ExpressionFactory& ef = env_.expression_factory;
    model::ExpressionFreeVars free_vars(env_);
    model::CheckContainsWalker reads_duration(env_, model::ExpressionKind::Duration);
    using FluentPtr = std::shared_ptr<model::FluentImpl>;

    // The actions affecting each fluent, in action order.
    std::unordered_map<FluentPtr, std::vector<Id>> affecting;
    InterruptionPoll poll;
    for (Id a = 0; a < actions_.size(); ++a) {
        poll();
        // Collecting into a set first lists the action once per fluent, even if several of its
        // effects touch different references of that fluent.
        std::unordered_set<FluentPtr> affected;
        for (const auto& [reference, _] : actions_[a].effects()) affected.insert(ef.get_fluent_from_reference(reference));
        for (const auto& simulated : actions_[a].simulated_effects()) {
            for (Node* reference : simulated->fluents) affected.insert(ef.get_fluent_from_reference(reference));
        }
        for (const auto& fluent : affected) affecting[fluent].push_back(a);
    }

    // Leads from a derived action to the one it was made from. If an action appears under two
    // sources, emplace keeps the first encountered.
    std::unordered_map<const model::ActionImpl*, const model::ActionImpl*> source_of;
    for (const auto& [source, made] : made_from) {
        poll();
        for (const auto& action : made) source_of.emplace(action.get(), source.get());
    }

    auto goals = subgoals(free_vars);
    std::deque<FluentPtr> queue(goals.begin(), goals.end());
    std::unordered_set<FluentPtr> processed;
    // Starts without the goal fluents, so one of them can enter the queue a second time; the
    // processed set discards the repeat.
    std::unordered_set<FluentPtr> queued;
    auto need = [&](Node* reference) {
        FluentPtr needed = ef.get_fluent_from_reference(reference);
        if (queued.insert(needed).second) queue.push_back(std::move(needed));
    };
    // Each action (and each source) is read once.
    std::unordered_set<const model::ActionImpl*> read;
    bool whole_state = false;
    auto need_reads = [&](const model::ActionImpl& action) {
        if (!read.insert(&action).second) return;
        const auto reads = reads_outside_conditions(ef, free_vars, reads_duration, action);
        for (Node* reference : reads.references) need(reference);
        // A simulated effect may look at any fluent, so all fluents that some action affects
        // become needed. Others can be left out, as they would lead to no action, and the flag
        // makes this happen once.
        if (reads.whole_state && !whole_state) {
            whole_state = true;
            for (const auto& [fluent, _] : affecting)
                if (queued.insert(fluent).second) queue.push_back(fluent);
        }
    };
    ActionSet result;
    while (!queue.empty()) {
        FluentPtr fluent = queue.front();
        queue.pop_front();
        if (!processed.insert(fluent).second) continue;
        auto it = affecting.find(fluent);
        if (it == affecting.end()) continue;
        for (Id a : it->second) {
            poll();
            const ClassicalAction& action = actions_[a];
            // An action affecting several needed fluents is reached several times, but its
            // conditions have to be followed only the first time.
            if (result.count(action.action())) continue;
            for (const auto& disjunct : action.dnf_condition())
                for (Node* atom : disjunct)
                    for (Node* reference : free_vars(atom)) need(reference);
            need_reads(*action.action());
            // What the source action reads is needed as well as what the derived one reads.
            // Derived actions sharing a source do not repeat the work, because need_reads
            // remembers each action it has seen.
            if (auto source = source_of.find(action.action().get()); source != source_of.end())
                need_reads(*source->second);
            result.insert(action.action());
        }
    }
    return result;
}

// The template body lives here and nothing above calls the true variant, so a use from another
// source file links only through this instantiation. The false variant is instantiated by its call
// in evaluate.
template void HAdd::propagate_in_order<true>(bool);

}  // namespace ruvel
