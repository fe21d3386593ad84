/*
 * Estimates the remaining cost of a state as the number of landmarks, taken from the goal and from
 * action conditions, that still have to be made true. initialize() works backwards from the goal:
 * for a landmark false at the start, a relaxed exploration finds the actions that first achieve
 * it, and their conditions supply further landmarks and orderings. index_orderings() then flattens
 * the outcome into info_, which the evaluation of a state walks. Evaluation depends on the path: a
 * state's reached landmarks are stored and its successors start from them, so initialize() comes
 * first and parents are evaluated before their successors.
 */
#include "heuristics/landmark_heuristic.h"

#include <algorithm>
#include <deque>

#include "core/expression_factory.h"
#include "core/interruption.h"
#include "heuristics/fact_layers.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"

namespace ruvel {

HLandmarks::HLandmarks(Environment& env, const FluentIndex& fluent_index, const Dnf& goal_dnf,
                       const std::vector<ClassicalAction>& actions)
    : Heuristic(env), fluent_index_(fluent_index), goal_dnf_(goal_dnf), actions_(copy_actions(actions)) {
    // FactLayers keeps a reference to actions_ and numbers actions by their index there, so the
    // vector must outlive facts_ and keep its order. When some condition or effect cannot be
    // compiled, facts_ stays null and achievers() evaluates expressions instead.
    facts_ = std::make_unique<FactLayers>(env, actions_, FactLayers::SelfAssignment::CurrentValues);
    if (!facts_->compiled()) facts_.reset();
}

// Defined here, where fact_layers.h is included, so that FactLayers is a complete type when the
// object owned by facts_ is deleted.
HLandmarks::~HLandmarks() = default;

// Each indexed fluent gets an entry, even one whose value is unset: it maps to null, which truth()
// and achievers() test for.
HLandmarks::FluentValues HLandmarks::fluents_value(const SearchState& state) const {
    FluentValues values;
    values.reserve(fluent_index_.size());
    for (const auto& [reference, position] : fluent_index_) values.emplace(reference, state.value(position));
    return values;
}

// Two possible values of a boolean expression can only be true and false, so the size settles it
// without a lookup. An empty set gives false, as {false} does.
bool HLandmarks::can_be_true(AllValuesEvaluator& evaluator, Node* expression) const {
    const ValueSet& values = evaluator(expression);
    return values.size() >= 2 || values.count(env_.expression_factory.make_boolean_constant(true));
}

// Atoms are tested independently, which is the relaxation: if f may be true or false, the disjunct
// (f and not f) passes. An empty disjunct passes; a DNF without disjuncts does not.
bool HLandmarks::can_be_true(AllValuesEvaluator& evaluator, const Dnf& dnf) const {
    for (const auto& disjunct : dnf) {
        if (std::all_of(disjunct.begin(), disjunct.end(), [&](Node* atom) { return can_be_true(evaluator, atom); }))
            return true;
    }
    return false;
}

// Exploration only adds values, so an unchanged total means an unchanged map; achievers() detects
// its fixpoint this way. A fluent with an empty set counts 0.
std::size_t HLandmarks::get_num_assignments(const PossibleValues& values) const {
    std::size_t count = 0;
    for (const auto& [_, set] : values) count += set.size();
    return count;
}

// Groups atoms by their position in the disjuncts, one landmark per position: (a and b) or (a and
// c) gives the columns {a} and {b, c}, hence the landmarks a and (b or c). The order of atoms
// within a disjunct therefore matters. An empty DNF gives no landmarks.
std::vector<Node*> HLandmarks::landmarks_from_dnf(const Dnf& dnf) const {
    model::ExpressionFactory& ef = env_.expression_factory;
    std::vector<std::unordered_set<Node*>> columns;
    for (const auto& disjunct : dnf) {
        std::size_t i = 0;
        for (Node* atom : disjunct) {
            if (i < columns.size())
                columns[i].insert(atom);
            else
                columns.push_back({atom});
            ++i;
        }
    }
    std::vector<Node*> result;
    for (const auto& column : columns) {
        if (column.size() == 1)
            result.push_back(*column.begin());
        else
            result.push_back(ef.make_or(std::vector<Node*>(column.begin(), column.end())));
    }
    return result;
}

// Besides returning copies of the actions, this adds orderings for the landmark to orderings_, as
// each call of achievers() does.
std::vector<ClassicalAction> HLandmarks::first_achievers(Node* landmark, const FluentValues& initial_values) {
    std::vector<ClassicalAction> result;
    for (std::size_t a : achievers(landmark, initial_values)) result.push_back(actions_[a]);
    return result;
}

// An action that adds two disjuncts of an `or` landmark is listed twice. Its conditions then
// appear twice in initialize(), which changes nothing because the columns of landmarks_from_dnf()
// are sets.
void HLandmarks::collect_achievers(Node* landmark, const std::vector<std::size_t>& applicable,
                                   std::vector<std::size_t>& result) {
    model::ExpressionFactory& ef = env_.expression_factory;
    for (std::size_t a : applicable) {
        const auto& added = actions_[a].predicates_added(true);
        if (!ef.is_or(landmark)) {
            if (added.count(landmark)) result.push_back(a);
            continue;
        }
        for (Node* disjunct : *landmark) {
            if (added.count(disjunct)) result.push_back(a);
        }
    }
}

// Each return of false comes before `result` or orderings_ is touched, so achievers() can start
// again with expression evaluation. The landmarks already in the set need tests too, because the
// orderings are read from this same exploration.
bool HLandmarks::compiled_achievers(Node* landmark, const FluentValues& values, std::vector<std::size_t>& result) {
    if (!facts_) return false;
    Id target = facts_->add_test(landmark);
    if (target == FactLayers::kNone) return false;
    std::vector<Id> others;
    for (Node* other : landmarks_) {
        others.push_back(facts_->add_test(other));
        if (others.back() == FactLayers::kNone) return false;
    }
    // Without any value the evaluation reports the first fluent it reads.
    if (!facts_->start(values) || facts_->count() == 0) return false;
    std::size_t previous = facts_->count();
    while (true) {
        if (facts_->holds(target)) {
            std::vector<std::size_t> applicable;
            for (std::size_t a = 0; a < actions_.size(); ++a) {
                // Keeps the actions whose facts are already in the current layer. At layer 2 these
                // are the actions applicable since layer 0 or 1; one applicable since 2 has not
                // been applied yet and cannot have made the target true. kNever fails the
                // comparison as well.
                if (facts_->layer() > 0 && facts_->applicable_since(a) < facts_->layer()) applicable.push_back(a);
            }
            collect_achievers(landmark, applicable, result);
            break;
        }
        // A layer reads every action that a new fact may make applicable.
        stop_if_interrupted();
        facts_->next_layer();
        // No new fact means that further layers would add none either: the target stays out of
        // reach and `result` stays empty.
        if (facts_->count() == previous) break;
        previous = facts_->count();
    }
    // `others` was filled in the order of landmarks_, so one iterator keeps step with the set. The
    // facts are still those of the layer where the loop stopped.
    auto other = others.begin();
    for (Node* node : landmarks_) {
        if (!facts_->holds(*other++)) orderings_.insert({landmark, node});
    }
    return true;
}

// Returns indexes into actions_. The result is empty both when the landmark can already be true on
// the initial values and when it never can.
std::vector<std::size_t> HLandmarks::achievers(Node* landmark, const FluentValues& initial_values) {
    std::vector<std::size_t> result;
    if (compiled_achievers(landmark, initial_values, result)) return result;
    model::ExpressionFactory& ef = env_.expression_factory;
    Node* true_node = ef.make_boolean_constant(true);
    PossibleValues values;
    // An unset value is no possible value: what reads the fluent cannot be
    // true until an action gives it one.
    for (const auto& [reference, value] : initial_values) {
        ValueSet& possible = values[reference];
        if (value != nullptr) possible.insert(value);
    }
    std::size_t previous = get_num_assignments(values);
    std::vector<std::size_t> applicable;
    InterruptionPoll poll;
    while (!values.empty()) {
        // Effects are gathered apart from `values`, so that all actions of a round see the same
        // values and rounds correspond to layers.
        PossibleValues next;
        {
            // Each round gets a fresh evaluator, destroyed before its results are merged into the
            // map it was built from.
            AllValuesEvaluator evaluator(env_, values);
            if (can_be_true(evaluator, landmark)) {
                collect_achievers(landmark, applicable, result);
                break;
            }
            // Cleared only after the landmark has been tested: at the break above, the list still
            // holds the actions of the previous round, whose effects made the landmark possible.
            applicable.clear();
            for (std::size_t a = 0; a < actions_.size(); ++a) {
                poll();
                ClassicalAction& action = actions_[a];
                if (!can_be_true(evaluator, action.condition())) continue;
                applicable.push_back(a);
                for (const auto& [_, effect] : action.effects()) {
                    ValueSet produced = evaluator(effect->value);
                    prune_impossible_values(ef, produced, effect->fluent->type());
                    add_possible_values(ef, next[ef.make_fluent_reference(effect->fluent, effect->arguments)], produced);
                }
                for (const auto& simulated : action.simulated_effects()) {
                    for (Node* reference : simulated->fluents) add_any_value(ef, action, reference, next[reference]);
                }
            }
        }
        for (auto& [reference, produced] : next) add_possible_values(ef, values[reference], produced);
        std::size_t count = get_num_assignments(values);
        if (count == previous) break;
        previous = count;
    }
    // Every landmark that cannot be true by the time this one first can be
    // (or ever, when it never can) is ordered after it.
    AllValuesEvaluator evaluator(env_, values);
    for (Node* other : landmarks_) {
        if (!evaluator(other).count(true_node)) orderings_.insert({landmark, other});
    }
    return result;
}

void HLandmarks::initialize(const FluentValues& initial_values) {
    model::ExpressionFactory& ef = env_.expression_factory;
    ExpressionEvaluatorFromMap evaluator(env_, initial_values);
    // The disjunctive landmarks of the set by each of their disjuncts, so that
    // a candidate meets the landmarks it overlaps without a walk of the set.
    std::unordered_map<Node*, std::set<Node*>> disjunctions_with;
    // Changes to landmarks_ go through these two lambdas, which keep disjunctions_with in step;
    // the overlap and replacement checks below rely on it.
    auto insert = [&](Node* landmark) {
        landmarks_.insert(landmark);
        if (ef.is_or(landmark)) {
            for (Node* child : *landmark) disjunctions_with[child].insert(landmark);
        }
    };
    auto erase = [&](Node* landmark) {
        landmarks_.erase(landmark);
        if (ef.is_or(landmark)) {
            for (Node* child : *landmark) disjunctions_with[child].erase(landmark);
        }
    };
    std::deque<Node*> queue;
    for (Node* goal : landmarks_from_dnf(goal_dnf_)) {
        goal_landmarks_.push_back(goal);
        queue.push_back(goal);
        insert(goal);
    }
    while (!queue.empty()) {
        Node* landmark = queue.front();
        queue.pop_front();
        // Finding a landmark's achievers reads every action, layer by layer.
        stop_if_interrupted();
        // Landmarks that hold initially, or cannot be decided, are not expanded.
        if (!is_false(evaluator, landmark)) continue;
        Dnf conditions;
        // The conditions of all first achievers are joined into one DNF, since any one of these
        // actions may be the one used: achievers needing p and q respectively give the candidate
        // (p or q).
        for (std::size_t a : achievers(landmark, initial_values)) {
            const auto& dnf = actions_[a].dnf_condition();
            conditions.insert(conditions.end(), dnf.begin(), dnf.end());
        }
        for (Node* candidate : landmarks_from_dnf(conditions)) {
            // Unlike goal landmarks, which enter the set whatever their initial truth, conditions
            // become landmarks only if false at the start.
            if (!is_false(evaluator, candidate)) continue;
            bool is_new = !landmarks_.count(candidate);
            if (landmarks_.empty()) {
                queue.push_back(candidate);
                insert(candidate);
                orderings_.insert({candidate, landmark});
                continue;
            }
            if (ef.is_or(candidate)) {
                // A disjunction is not added beside a landmark it overlaps
                // with: one of its disjuncts, or a disjunction sharing one.
                bool overlaps = std::any_of(candidate->begin(), candidate->end(), [&](Node* child) {
                    auto it = disjunctions_with.find(child);
                    return landmarks_.count(child) || (it != disjunctions_with.end() && !it->second.empty());
                });
                // A disjunction already in the set overlaps with itself, so it is skipped here too
                // and gains no further ordering.
                if (overlaps) continue;
            } else if (auto it = disjunctions_with.find(candidate); it != disjunctions_with.end()) {
                // A fact landmark replaces the disjunctions that contain it, in
                // the set's order.
                std::vector<Node*> replaced(it->second.begin(), it->second.end());
                // Walks a copy, because erase() removes elements from the set it was taken from.
                // The queue is not purged, so a replaced landmark may still be expanded later and
                // appear in orderings.
                for (Node* old : replaced) {
                    erase(old);
                    for (Node* other : landmarks_) {
                        orderings_.erase({other, old});
                        orderings_.erase({old, other});
                    }
                }
            }
            // A known candidate is not queued again, which bounds the search, but it still
            // receives the ordering below.
            if (is_new) {
                queue.push_back(candidate);
                insert(candidate);
            }
            orderings_.insert({candidate, landmark});
        }
    }
    // info_ is a snapshot, so it is built after the last change to landmarks_ and orderings_.
    index_orderings();
}

void HLandmarks::index_orderings() {
    info_.clear();
    std::unordered_map<Node*, std::size_t> position;
    std::unordered_set<Node*> from_goal(goal_landmarks_.begin(), goal_landmarks_.end());
    model::ExpressionFactory& ef = env_.expression_factory;
    // Reads f as (f, true), not f as (f, false) and f == object as (f, object), so that truth()
    // can compare nodes instead of evaluating.
    auto literal = [&](Node* atom, std::vector<std::pair<Node*, Node*>>& literals) {
        if (ef.is_fluent_reference(atom)) {
            literals.push_back({atom, ef.make_boolean_constant(true)});
        } else if (ef.is_not(atom) && ef.is_fluent_reference(atom->child(0))) {
            literals.push_back({atom->child(0), ef.make_boolean_constant(false)});
        } else if (ef.is_equals(atom) && ef.is_fluent_reference(atom->child(0)) &&
                   ef.is_instance_reference(atom->child(1))) {
            literals.push_back({atom->child(0), atom->child(1)});
        } else {
            return false;
        }
        return true;
    };
    for (Node* landmark : landmarks_) {
        position.emplace(landmark, info_.size());
        info_.push_back({landmark, {}, {}, from_goal.count(landmark) > 0, {}});
        auto& literals = info_.back().literals;
        bool compiled = ef.is_or(landmark) && landmark->arity > 0
                            ? std::all_of(landmark->begin(), landmark->end(), [&](Node* c) { return literal(c, literals); })
                            : literal(landmark, literals);
        // One unsupported disjunct rejects the whole landmark; the pairs collected before it are
        // dropped, as an empty list sends truth() to the evaluator.
        if (!compiled) literals.clear();
    }
    // An ordering may name a landmark that was replaced and has no entry in info_. It gets kNone,
    // and evaluation then looks its node up in a set instead of an array.
    auto other = [&](Node* landmark) -> Other {
        auto it = position.find(landmark);
        return {landmark, it == position.end() ? FactLayers::kNone : static_cast<Id>(it->second)};
    };
    for (const auto& [first, second] : orderings_) {
        if (auto it = position.find(second); it != position.end()) info_[it->second].before.push_back(other(first));
        if (auto it = position.find(first); it != position.end()) info_[it->second].after.push_back(other(second));
    }
}

// The literals are alternatives, so one match makes the landmark true. A single unusable value
// abandons the comparison even after a match: for (f or g) with f true and g unset, the evaluator
// decides.
HLandmarks::Truth HLandmarks::truth(const LandmarkInfo& info, const FluentValues& values,
                                    ExpressionEvaluatorFromMap& evaluator) const {
    model::ExpressionFactory& ef = env_.expression_factory;
    bool compared = !info.literals.empty();
    bool any = false;
    for (const auto& [reference, wanted] : info.literals) {
        auto it = values.find(reference);
        // Unknown or unset values, and values of an unexpected kind, are
        // left to the evaluator, which folds or reports them.
        Node* value = it == values.end() ? nullptr : it->second;
        if (value == nullptr ||
            (ef.is_boolean_constant(wanted) ? !ef.is_boolean_constant(value) : !ef.is_instance_reference(value))) {
            compared = false;
            break;
        }
        any = any || value == wanted;
    }
    if (compared) return any ? Truth::True : Truth::False;
    if (is_false(evaluator, info.landmark)) return Truth::False;
    // is_false() has already absorbed UndefinedValue for this landmark, so evaluating it again
    // does not raise it.
    if (evaluator(info.landmark) == ef.make_boolean_constant(true)) return Truth::True;
    // Other neither makes a landmark reached nor makes a reached one needed again.
    return Truth::Other;
}

bool HLandmarks::is_false(ExpressionEvaluatorFromMap& evaluator, Node* landmark) const {
    try {
        return evaluator(landmark) == env_.expression_factory.make_boolean_constant(false);
    } catch (const UndefinedValue&) {
        return true;  // it reads a fluent that has no value
    }
}

// Uses truths_, reached_ and in_parent_ as buffers kept between calls, so evaluations on one
// object must not overlap. The result is a count from 0 up; -1 is not returned.
double HLandmarks::operator()(const SearchState& state) {
    FluentValues values = fluents_value(state);
    ExpressionEvaluatorFromMap evaluator(env_, values);
    const std::size_t n = info_.size();
    truths_.resize(n);
    for (std::size_t i = 0; i < n; ++i) truths_[i] = truth(info_[i], values, evaluator);

    std::set<Node*> reached;
    reached_.assign(n, 0);
    if (is_initial_state(state)) {
        for (std::size_t i = 0; i < n; ++i) {
            // A landmark with a predecessor is not reached in the initial state, even if it is
            // true there.
            if (!info_[i].before.empty() || truths_[i] != Truth::True) continue;
            reached_[i] = 1;
            reached.emplace_hint(reached.end(), info_[i].landmark);
        }
    } else {
        const std::set<Node*>& parent = parent_reached(state);
        // Both the parent's set and the infos are in pointer order: one merge
        // marks the landmarks the parent reached.
        in_parent_.assign(n, 0);
        auto it = parent.begin();
        for (std::size_t i = 0; i < n && it != parent.end(); ++i) {
            while (it != parent.end() && std::less<Node*>()(*it, info_[i].landmark)) ++it;
            if (it != parent.end() && *it == info_[i].landmark) in_parent_[i] = 1;
        }
        auto in_parent = [&](const Other& x) { return x.second != FactLayers::kNone ? in_parent_[x.second] != 0 : parent.count(x.first) > 0; };
        // Starts from a copy of the parent's set, so a landmark once reached stays reached along
        // the path, even when it becomes false again.
        reached = parent;
        for (std::size_t i = 0; i < n; ++i) {
            reached_[i] = in_parent_[i];
            // Against the parent's set: of two ordered landmarks only the first
            // can be newly reached in one state.
            const auto& before = info_[i].before;
            if (reached_[i] || truths_[i] != Truth::True || !std::all_of(before.begin(), before.end(), in_parent)) continue;
            reached_[i] = 1;
            reached.insert(info_[i].landmark);
        }
    }
    // Stored for the successors of this state, which read it through parent_reached().
    set_reached(state, reached);

    auto is_reached = [&](const Other& x) { return x.second != FactLayers::kNone ? reached_[x.second] != 0 : reached.count(x.first) > 0; };
    // With a reached and true, goal landmark b reached but false now, and c unreached, the count
    // is 0 + 1 + 1 = 2.
    std::size_t required = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& info = info_[i];
        if (!reached_[i]) {
            ++required;
            continue;
        }
        // A reached landmark that is false now is needed again when a landmark
        // ordered after it is still unreached, or when the goal needs it.
        if (truths_[i] != Truth::False) continue;
        bool needed = info.from_goal || !std::all_of(info.after.begin(), info.after.end(), is_reached);
        if (needed) ++required;
    }
    return static_cast<double>(required);
}

}  // namespace ruvel
