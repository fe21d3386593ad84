// The simulator's state vector.
#include <map>

#include "core/errors.h"
#include "heuristics/all_values_evaluator.h"
#include "model/environment.h"
#include "planners/tp/ftp/rl_simulator.h"
#include "planners/tp/temporal_heuristics.h"

namespace ruvel::tp::ftp {

std::vector<float> RLSimulator::get_state_as_float_vec(const SearchState<double>* state) {
    if (state == nullptr) throw InvalidParameterError("The simulator was given an empty state");
    std::vector<float> v;
    v.reserve(get_state_size());
    const std::size_t n = action_list_.size();
    if (use_fluents_) {
        for (std::size_t i = 0; i < state->size(); ++i) {
            Node* value = state->value(i);
            if (value == nullptr) {
                // A fluent without a value yet (one only an effect gives a
                // value) is told apart from every scaled value.
                v.push_back(-1.0f);
                continue;
            }
            const Range& range = fluent_ranges_.at(i);
            v.push_back(scaled(number(value), range.first, range.second));
        }
    }
    if (use_actions_) {
        // Entry 0 counts the pending events of the problem's own timed
        // events (both chains when there are two), entry i + 1 those of
        // action i.
        const std::size_t at = v.size();
        v.resize(at + n + 1, 0.0f);
        for (const EventGroup& group : state->todo_groups) {
            if (group.empty()) continue;
            const model::ActionImpl* owner = group.front().first->action_ptr();
            const std::size_t slot = owner == nullptr ? 0 : action_position(owner) + 1;
            if (slot <= n) v[at + slot] += static_cast<float>(group.size());
        }
    }
    if (use_is_applicable_) {
        for (const ActionPtr& action : action_list_) v.push_back(FtpPlanner::is_applicable(state, action) ? 1.0f : 0.0f);
    }
    if (use_was_applied_) {
        const std::size_t at = v.size();
        v.resize(at + n, 0.0f);
        for (const StatePath* p = state->path.get(); p != nullptr; p = p->parent_ptr()) {
            const std::size_t i = action_position(p->event_instance().first->action_ptr());
            if (i < n) v[at + i] = 1.0f;
        }
    }
    if (use_will_be_applicable_) {
        PossibleValues values = reachability_->assignments(*state);
        AllValuesEvaluator evaluator(env_, values);
        for (const ActionPtr& action : action_list_) {
            v.push_back(reachability_->can_be_true(evaluator, action_conditions_.at(action.get())) ? 1.0f : 0.0f);
        }
    }
    if (use_constants_) v.insert(v.end(), constant_vector_.begin(), constant_vector_.end());
    if (use_goals_) v.insert(v.end(), goal_vector_.begin(), goal_vector_.end());
    if (use_tn_) {
        std::vector<float> tn = tn_representation(state);
        v.insert(v.end(), tn.begin(), tn.end());
    }
    if (use_makespan_) {
        const auto& tn = *state->tn;
        if (!tn.consistent) throw TemporalNetworkIsUnsat("");
        // A network without time points gives 0.
        double latest = 0;
        bool first = true;
        for (const auto& [id, label] : tn.labels) {
            if (first || label > latest) latest = label;
            first = false;
        }
        v.push_back(static_cast<float>(latest));
    }
    if (use_heuristic_) v.push_back(static_cast<float>(heuristic_value(state)));
    return v;
}

std::vector<float> RLSimulator::tn_representation(const SearchState<double>* state) const {
    std::vector<float> out(tn_slot_count_, 0.0f);
    const auto& tn = *state->tn;
    if (!tn.consistent) throw TemporalNetworkIsUnsat("");
    std::map<double, std::vector<const EventInstance*>> table;
    for (const auto& [id, label] : tn.labels) {
        const EventInstance* key = interpreter.key_of(id);
        if (key == nullptr)
            throw InternalError("The planner has no event for time point ") << id << " of the temporal network";
        table[label].push_back(key);
    }
    // The time of the last event applied; a point the network does not hold
    // is read as time 0 without adding it, so that reading a state leaves
    // its network and the interpreter as they were.
    double reference = -1;
    if (state->path) {
        reference = 0;
        auto id = interpreter.ids.find(state->path->event_instance());
        if (id != interpreter.ids.end()) {
            auto label = tn.labels.find(id->second);
            if (label != tn.labels.end()) reference = label->second;
        }
    }
    // Only what happened before the reference time counts, measured from the
    // last moment at which no action was open.
    std::unordered_map<const Event*, double> times;
    long open = 0;
    double base = 0;
    for (const auto& [t, keys] : table) {
        if (t == reference) break;
        long starts = 0;
        long ends = 0;
        for (const EventInstance* key : keys) {
            const Event* e = key->first;
            const EventKind kind = e->kind();
            if (e->action_ptr() != nullptr &&
                (kind == EventKind::START_ACTION || kind == EventKind::CONDITION || kind == EventKind::EFFECT)) {
                times[e] = t;
            }
            if (kind == EventKind::START_ACTION) ++starts;
            if (kind == EventKind::END_ACTION) ++ends;
        }
        open -= ends;
        if (open == 0) base = t;
        open += starts;
    }
    const double threshold = -static_cast<double>(1e-7f);
    for (const auto& [e, t] : times) {
        auto slots = tn_slots_.find(e->action_ptr());
        // Events beyond the action's slots (simulated effects of their own)
        // have no entry.
        if (slots == tn_slots_.end() || e->pos() >= slots->second.second) continue;
        const std::size_t slot = slots->second.first + e->pos();
        out[slot] = t - base < threshold ? 0.0f : static_cast<float>(t) - static_cast<float>(base) + 1.0f;
    }
    return out;
}

}  // namespace ruvel::tp::ftp
