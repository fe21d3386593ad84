/*
 * Lets relaxed-planning heuristics score temporal states by adding a boolean value for the stages
 * of each action to the state's own fluent values. StageValues fixes the stage positions once and
 * then turns a state's counts of pending events into values. HAdd and HFF write these behind the
 * fluent values of one reused state, HLandmarks writes them into a table keyed by reference, and
 * HMax reads the counts itself and adds to sets of possible values. The states passed in must be
 * temporal ones, because the downcasts to SearchState are unchecked.
 */
#include "planners/tp/temporal_heuristics.h"

#include <algorithm>
#include <unordered_set>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/environment.h"
#include "planners/tp/ftp/ftp_search_state.h"
#include "planners/tp/tp_state.h"

namespace ruvel::tp {

namespace {

// Continues the numbering of the index: with 10 fluents and 4 stage references the stages get
// positions 10 to 13. This agrees with a StageValues only if that was built with first_position
// equal to index.size().
FluentIndex with_stage_positions(const FluentIndex& index, const StageValues& stages) {
    FluentIndex extended = index;
    for (std::size_t i = 0; i < stages.references().size(); ++i)
        extended.emplace(stages.references()[i], index.size() + i);
    return extended;
}

// The path of a forward planner's state, whose times are doubles or, where
// the problem's times outgrow them, exact.
const std::shared_ptr<ftp::StatePath>& forward_path(const ruvel::SearchState& state) {
    const auto& temporal = static_cast<const SearchState&>(state);
    // The path type is the same for both time types, so callers need not know which one the search
    // runs with.
    if (auto* s = dynamic_cast<const ftp::SearchState<double>*>(&temporal)) return s->path;
    if (auto* s = dynamic_cast<const ftp::SearchState<rational>*>(&temporal)) return s->path;
    throw InternalError("The landmark heuristic reads states of the forward planner only");
}

}  // namespace

// Works in two passes, since a position is known only after all references are collected and
// sorted. The second pass then stores, for each action, the position of stage k at index k - 1.
StageValues::StageValues(const StageMap& stages, std::size_t first_position) : first_position_(first_position) {
    InterruptionPoll poll;
    for (const auto& [action, fluents] : stages) {
        poll();
        for (const auto& [k, reference] : fluents) references_.push_back(reference);
    }
    // Node order keeps the positions independent of addresses.
    std::sort(references_.begin(), references_.end(), [](Node* a, Node* b) { return a->id < b->id; });
    std::unordered_map<Node*, std::size_t> position;
    for (std::size_t i = 0; i < references_.size(); ++i) {
        poll();
        position.emplace(references_[i], first_position + i);
    }
    for (const auto& [action, fluents] : stages) {
        poll();
        Stages& s = by_action_[action.get()];
        s.positions.assign(fluents.size(), 0);
        for (const auto& [k, reference] : fluents) {
            // Distinct stage numbers within 1..n fill every slot, so none of the zeros assigned
            // above survives as a false position.
            if (k < 1 || k > fluents.size())
                throw InternalError("Stage ") << k << " of action " << action->name() << " is outside its "
                                              << fluents.size() << " stages";
            s.positions[k - 1] = position.at(reference);
        }
    }
    for (const auto& [action, s] : by_action_) {
        poll();
        // An action with an empty stage table has no resting stage to switch on, and front() on
        // its empty vector would be undefined.
        if (!s.positions.empty()) rest_positions_.push_back(s.positions.front() - first_position_);
    }
}

// Starts from the picture of all actions idle, corrects it for the running ones, and only then
// calls f, in position order.
template <typename F>
void StageValues::for_each(const SearchState& state, F&& f) const {
    // Positions relative to the first stage fluent, with their values.
    thread_local std::vector<char> values;
    values.assign(references_.size(), 0);
    for (std::size_t p : rest_positions_) values[p] = 1;
    thread_local std::vector<std::pair<const model::ActionImpl*, std::size_t>> running;
    state.pending_per_action(running);
    for (const auto& [action, pending] : running) {
        auto it = by_action_.find(action);
        if (it == by_action_.end())
            throw InternalError("A running action has no stages in the relaxation: ") << action->name();
        const std::size_t n = it->second.positions.size();
        // Keeps n - pending a valid index: with 3 stages, pending 1 gives index 2, while pending 0
        // would index past the end and pending 4 would wrap around.
        if (pending == 0 || pending > n)
            throw InternalError("Action ") << action->name() << " has " << pending << " pending events for " << n
                                           << " stages";
        values[it->second.positions[n - pending] - first_position_] = 1;
        values[it->second.positions.front() - first_position_] = 0;
    }
    for (std::size_t i = 0; i < references_.size(); ++i) f(references_[i], first_position_ + i, values[i] != 0);
}

// The base is constructed before the members, so the extended index comes from a temporary
// StageValues. It is built from the same arguments as stages_, which makes the positions of both
// agree. extended_ takes its size from stages_ and therefore has to be declared after it.
HAdd::HAdd(Environment& env, const StageMap& stages, const FluentIndex& fluent_index, const Dnf& goal_dnf,
           const std::vector<ClassicalAction>& actions)
    : ruvel::HAdd(env, with_stage_positions(fluent_index, StageValues(stages, fluent_index.size())), goal_dnf,
                  actions),
      stage_map_(stages),
      stages_(stages, fluent_index.size()),
      fluents_(fluent_index.size()),
      extended_(fluent_index.size() + stages_.references().size(), 1) {}

HAdd::~HAdd() = default;

// Overwrites extended_ in full on each call, so nothing of the previously scored state remains.
// The argument must be the temporal state itself, never the returned one, which carries no pending
// events.
const ruvel::SearchState& HAdd::with_stages(const ruvel::SearchState& state) {
    const auto& values = state.assignments();
    for (std::size_t i = 0; i < fluents_; ++i) extended_.set_value_at(i, values[i]);
    model::ExpressionFactory& f = env_.expression_factory;
    Node* true_node = f.make_boolean_constant(true);
    Node* false_node = f.make_boolean_constant(false);
    stages_.for_each(static_cast<const SearchState&>(state), [&](Node*, std::size_t position, bool value) {
        extended_.set_value_at(position, value ? true_node : false_node);
    });
    return extended_;
}

double HAdd::operator()(const ruvel::SearchState& state) { return additive(state, false); }

// The parent gets the same layout as the states scored after it, so positions mean the same to the
// base in both.
void HAdd::prepare(const ruvel::SearchState& parent) { ruvel::HAdd::prepare(with_stages(parent)); }

double HAdd::additive(const ruvel::SearchState& state, bool record) {
    return ruvel::HAdd::operator()(with_stages(state), record);
}

// Stage fluents are recognised by fluent, not by reference node. The fluents of also_needed_ are
// appended without a check for duplicates, so one that is also a subgoal of the base can appear
// twice.
std::vector<std::shared_ptr<model::FluentImpl>> HAdd::subgoals(model::ExpressionFreeVars& free_vars) {
    model::ExpressionFactory& f = env_.expression_factory;
    std::unordered_set<model::FluentImpl*> stage_fluents;
    InterruptionPoll poll;
    for (Node* r : stages_.references()) {
        poll();
        stage_fluents.insert(f.get_fluent_from_reference(r).get());
    }
    std::vector<std::shared_ptr<model::FluentImpl>> result;
    for (auto& fluent : ruvel::HAdd::subgoals(free_vars)) {
        poll();
        if (stage_fluents.count(fluent.get()) == 0) result.push_back(std::move(fluent));
    }
    for (Node* condition : also_needed_) {
        poll();
        // The free variables of a condition can include nodes other than fluent references, which
        // have no fluent to look up.
        for (Node* reference : free_vars(condition))
            if (f.is_fluent_reference(reference)) result.push_back(f.get_fluent_from_reference(reference));
    }
    return result;
}

double HFF::operator()(const ruvel::SearchState& state) { return relaxed_plan_cost(with_stages(state)); }

// The base keeps the plain fluent index, because the stage fluents enter through
// initial_assignments by reference and need no position.
HMax::HMax(Environment& env, const StageMap& stages, const FluentIndex& fluent_index, const std::vector<Node*>& goals,
           const std::vector<ClassicalAction>& actions)
    : ruvel::HMax(env, fluent_index, goals, actions), stage_map_(stages), stages_(stages, fluent_index.size()) {}

HMax::~HMax() = default;

// Values are only inserted, never removed, so the result stays optimistic. For an action with 3
// stages and 1 pending event, stage 3 can be both false and true, while stage 1 keeps its true.
PossibleValues HMax::initial_assignments(const ruvel::SearchState& state) {
    PossibleValues values = ruvel::HMax::initial_assignments(state);
    model::ExpressionFactory& f = env_.expression_factory;
    // Every action may still be at rest; a running one is also at its stage.
    for (const auto& [action, fluents] : stage_map_)
        for (const auto& [k, reference] : fluents) values[reference].insert(f.make_boolean_constant(k == 1));
    for (const auto& [action, pending] : static_cast<const SearchState&>(state).todo_sizes()) {
        // Entries without an action have no stages to set.
        if (!action) continue;
        auto it = stage_map_.find(action);
        if (it == stage_map_.end())
            throw InternalError("A running action has no stages in the relaxation: ") << action->name();
        const std::size_t n = it->second.size();
        // The lookup comes before the range check, but its result is read only after both tests
        // pass. A count of 0 asks for stage n + 1, which the table lacks, so it is refused as
        // well.
        auto stage = it->second.find(n - pending + 1);
        if (pending > n || stage == it->second.end())
            throw InternalError("Action ") << action->name() << " has " << pending << " pending events for " << n
                                           << " stages";
        values[stage->second].insert(f.make_boolean_constant(true));
    }
    return values;
}

HLandmarks::HLandmarks(Environment& env, const StageMap& stages, const FluentIndex& fluent_index,
                       const Dnf& goal_dnf, const std::vector<ClassicalAction>& actions,
                       std::unique_ptr<SearchState> initial)
    : ruvel::HLandmarks(env, fluent_index, goal_dnf, actions),
      stage_map_(stages),
      stages_(stages, fluent_index.size()) {
    // This has to run in the body, once stages_ exists, as fluents_value reads it. The pointer
    // must not be null. The values are collected in a table of their own, so the state can be
    // freed before the landmarks are computed.
    FluentValues values = fluents_value(*initial);
    initial.reset();
    initialize(values);
}

HLandmarks::~HLandmarks() = default;

HLandmarks::FluentValues HLandmarks::fluents_value(const ruvel::SearchState& state) const {
    FluentValues values = ruvel::HLandmarks::fluents_value(state);
    model::ExpressionFactory& f = env_.expression_factory;
    // The table is keyed by reference, so the position is ignored.
    stages_.for_each(static_cast<const SearchState&>(state), [&](Node* reference, std::size_t, bool value) {
        values[reference] = f.make_boolean_constant(value);
    });
    return values;
}

// A state without a path has no step behind it, which is how the start of the search is told
// apart.
bool HLandmarks::is_initial_state(const ruvel::SearchState& state) const {
    return !forward_path(state);
}

const std::set<Node*>& HLandmarks::parent_reached(const ruvel::SearchState& state) const {
    static const std::set<Node*> none;
    const auto& path = forward_path(state);
    // Starts at the parent, so an entry of the state itself is not returned. The reference handed
    // out points into reached_, whose elements stay in place when the map grows.
    for (auto p = path ? path->parent() : nullptr; p; p = p->parent()) {
        auto it = reached_.find(p);
        if (it != reached_.end()) return it->second;
    }
    return none;
}

void HLandmarks::set_reached(const ruvel::SearchState& state, std::set<Node*>& landmarks) {
    // Stores a copy and replaces an earlier entry for the same path. The shared pointer used as
    // key keeps the path alive, so its address cannot be reused by another path while the entry
    // exists.
    reached_[forward_path(state)] = landmarks;
}

}  // namespace ruvel::tp
