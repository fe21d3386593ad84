// Successor generation: applying one pending event occurrence, opening one
// action, opening a set of compatible actions. A successor is always a new
// state; null means it does not exist.
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/free_vars.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/time_anchors.h"
#include "planners/tp/ftp/duration_limits.h"
#include "planners/tp/ftp/ftp_planner.h"
#include "planners/tp/ftp/network_value.h"

namespace ruvel::tp::ftp {

bool FtpPlanner::start_conditions_hold(const tp::SearchState& s, const ActionPtr& action) {
    const std::vector<Node*>& bodies = start_conditions_.at(action);
    if (bodies.empty()) return true;
    if (shared_evaluator_ && shared_state_ == &s) {
        for (Node* body : bodies)
            if (!check(env_, *shared_evaluator_, body)) return false;
        return true;
    }
    ExpressionEvaluator evaluator(env_, fluent_index, s);
    for (Node* body : bodies)
        if (!check(env_, evaluator, body)) return false;
    return true;
}

bool FtpPlanner::is_applicable(const SearchState<double>* s, ActionPtr action) {
    return start_conditions_hold(*s, action);
}

void FtpPlanner::set_limits(Opening& o, const Bound<rational>& lower, const Bound<rational>& upper,
                            bool empty) const {
    o.min = lower.strict ? lower.value + epsilon : lower.value;
    o.min_value = static_cast<double>(o.min);
    o.has_max = empty || upper.value != rational(-1);
    if (o.has_max) {
        o.max = empty ? o.min - rational(1) : upper.strict ? upper.value - epsilon : upper.value;
        o.max_value = static_cast<double>(o.max);
    }
}

const FtpPlanner::Opening& FtpPlanner::opening(const ActionPtr& action) {
    auto it = openings_.find(action.get());
    if (it != openings_.end()) return it->second;
    Opening o;
    std::tie(o.start, o.end) = action_start_end.at(action);
    o.events = &action_events.at(action);
    for (Event* ev : *o.events) o.times.push_back(&event_time(ev));
    auto bounds = duration_bounds.find(action);
    if (bounds != duration_bounds.end()) {
        o.static_limits = true;
        o.never = without_duration_.count(action.get()) != 0;
        set_limits(o, bounds->second.first, bounds->second.second, o.never);
    } else {
        // Constraints that read no fluent give the same bounds in every state.
        model::ExpressionFreeVars fv(env_);
        model::ExpressionFactory& f = env_.expression_factory;
        const auto& constraints = duration_constraints.at(action);
        bool constant = true;
        for (Node* c : constraints)
            for (Node* n : fv(c)) constant = constant && !f.is_fluent_reference(n);
        if (constant) {
            DurationLimits limits;
            model::ExpressionSimplifier simplifier(env_);
            for (Node* c : constraints) limits.add(f, simplifier(c));
            o.static_limits = true;
            o.never = limits.empty();
            set_limits(o, limits.lower, limits.upper, o.never);
        }
    }
    return openings_.emplace(action.get(), std::move(o)).first->second;
}

template <typename T>
EventInstance FtpPlanner::add_action(SearchState<T>* s, ActionPtr action) {
    const Opening& o = opening(action);
    const std::size_t c = s->next_index;
    s->next_index = c + 2;
    const EventInstance start(o.start, c);
    const EventInstance end(o.end, c + 1);
    auto& tn = *s->tn;

    // The plan ends at least 1 + epsilon after every action. Ids are taken in
    // the order the constraints name the points, so a new point gets the same
    // id as when each constraint looked its keys up itself.
    const unsigned end_id = interpreter.get_id(end);
    tn.add_le(end_id, interpreter.get_id(EventInstance(end_plan_event, 0)),
              -network_value<T>(end_gap_, end_gap_value_));
    const unsigned start_id = interpreter.get_id(start);

    const Opening* limits = &o;
    Opening dynamic;
    if (!o.static_limits) {
        // State-dependent durations read the values of the opening state.
        DurationLimits read;
        ExpressionEvaluator evaluator(env_, fluent_index, *s);
        for (Node* constraint : duration_constraints.at(action))
            read.add(env_.expression_factory, evaluator(constraint));
        set_limits(dynamic, read.lower, read.upper, read.empty());
        limits = &dynamic;
    }
    tn.add_le(start_id, end_id, -network_value<T>(limits->min, limits->min_value));
    if (limits->has_max) tn.add_le(end_id, start_id, network_value<T>(limits->max, limits->max_value));

    EventGroup group;
    for (std::size_t k = 0; k < o.events->size(); ++k) {
        Event* ev = (*o.events)[k];
        const EventTime& t = *o.times[k];
        const bool open = ev->kind() != EventKind::SIMULATED_EFFECT && t.open;
        if (!open && t.at_start && ev->is_start_durative()) {
            // In force from the opening on, which tests it.
            s->active_conditions.insert(ev);
            continue;
        }
        const EventInstance instance(ev, s->next_index++);
        group.push_back(instance);
        const T o = network_value<T>(t.offset, t.offset_value);
        if (t.start_anchored) {
            const unsigned id = interpreter.get_id(instance);
            tn.add_le(start_id, id, -o);
            tn.add_le(id, start_id, o);
        } else {
            const unsigned id = interpreter.get_id(instance);
            tn.add_le(id, end_id, -o);
            tn.add_le(end_id, id, o);
        }
    }
    // An action without pending events gets no chain: an empty one would
    // never be consumed.
    if (!group.empty()) s->todo_groups.push_back(std::move(group));
    return start;
}

template <typename T>
SearchState<T>* FtpPlanner::check_and_apply(SearchState<T>* n, Event* ev) {
    std::unique_ptr<SearchState<T>> owned(n);
    auto holds = [&](Event* e) { return check(env_, *n, e->expression()->child(1), fluent_index); };
    auto conditions_in_force_hold = [&] {
        for (Event* d : n->active_conditions)
            if (!holds(d)) return false;
        return true;
    };
    model::ExpressionFactory& f = env_.expression_factory;

    switch (ev->kind()) {
        case EventKind::CONDITION: {
            if (!ev->is_durative_condition(f)) {
                if (!holds(ev)) return nullptr;
                break;
            }
            auto opened = n->active_conditions.find(ev->start_time_point());
            if (ev->start_time_point() != nullptr && opened != n->active_conditions.end()) {
                if (!holds(ev)) return nullptr;
                n->active_conditions.erase(opened);
            } else {
                if (!ev->is_left_open_condition(f) && !holds(ev)) return nullptr;
                n->active_conditions.insert(ev);
            }
            break;
        }
        case EventKind::EFFECT:
        case EventKind::SIMULATED_EFFECT: {
            if (!conditions_in_force_hold()) return nullptr;
            auto se = ev->simulated_effect();
            // Simulated values are computed in the state before the event and
            // written after its assignments, so they win on a shared fluent.
            std::vector<Node*> simulated;
            if (se) {
                simulated = se->function(n, fluent_index, {});
                if (simulated.size() != se->fluents.size())
                    throw InternalError("A simulated effect returned ")
                        << simulated.size() << " values for " << se->fluents.size() << " fluents";
            }
            if (ev->kind() == EventKind::EFFECT && !apply(env_, *n, ev->expression()->child(1), fluent_index))
                return nullptr;
            for (std::size_t i = 0; i < simulated.size(); ++i) {
                Node* r = se->fluents[i];
                if (!check_bounds(env_, f.get_fluent_from_reference(r), simulated[i])) return nullptr;
                n->override_value(fluent_index, r, simulated[i]);
            }
            if (!conditions_in_force_hold()) return nullptr;
            break;
        }
        default:
            throw InternalError("Found an event that is never pending: ") << *ev;
    }
    return owned.release();
}

template <typename T>
SearchState<T>* FtpPlanner::apply_event(SearchState<T>* s, EventInstance instance, model::ExpressionFreeVars& fv,
                                        bool evaluate) {
    SearchState<T>* n = check_and_apply(new SearchState<T>(*s, instance.first), instance.first);
    if (n == nullptr) return nullptr;
    std::unique_ptr<SearchState<T>> owned(n);
    add_temporal_constraints(n, instance, fv);
    if (!n->tn->consistent) return nullptr;
    n->add_to_path(instance);
    n->set_g(s->g() + 1);
    if (evaluate && !set_heuristics(owned)) return nullptr;
    return owned.release();
}

template <typename T>
EventInstance FtpPlanner::simultaneous_successor(SearchState<T>* n, Event* applied) const {
    // Only the first chain of the same owner is looked at.
    for (const EventGroup& group : n->todo_groups) {
        if (group.empty() || group.front().first->action_ptr() != applied->action_ptr()) continue;
        if (event_time(group.front().first).time == event_time(applied).time) return group.front();
        break;
    }
    return EventInstance(nullptr, 0);
}

template <typename T>
SearchState<T>* FtpPlanner::get_new_state(SearchState<T>* s, EventInstance instance, model::ExpressionFreeVars& fv,
                                          bool evaluate) {
    SearchState<T>* n = apply_event(s, instance, fv, evaluate);
    // With "simultaneity", the events of one owner at one instant are applied
    // in one successor, one after the other.
    while (n != nullptr && env_.configuration.get_boolean_value("simultaneity")) {
        const EventInstance next = simultaneous_successor(n, instance.first);
        if (next.first == nullptr) break;
        std::unique_ptr<SearchState<T>> previous(n);
        n = apply_event(previous.get(), next, fv, evaluate);
        instance = next;
    }
    return n;
}

template <typename T>
SearchState<T>* FtpPlanner::get_new_state(SearchState<T>* s, ActionPtr action, model::ExpressionFreeVars& fv,
                                          bool evaluate) {
    // An action is not opened again while an occurrence has pending events.
    for (const EventGroup& group : s->todo_groups) {
        for (const EventInstance& i : group) {
            if (i.first->action_ptr() == nullptr) continue;
            if (i.first->action_ptr() == action.get()) return nullptr;
            break;
        }
    }
    if (opening(action).never || !start_conditions_hold(*s, action)) return nullptr;

    auto n = std::make_unique<SearchState<T>>(*s);
    const std::size_t groups_before = n->todo_groups.size();
    const EventInstance start = add_action(n.get(), action);
    add_temporal_constraints_in_action_opening(n.get(), start, fv);
    if (!n->tn->consistent) return nullptr;
    if (!env_.configuration.get_boolean_value("simultaneity") && to_prune_for_temporal_reason(n.get(), fv))
        return nullptr;
    n->add_to_path(start);
    n->set_g(s->g() + 1);
    if (evaluate && !set_heuristics(n)) return nullptr;
    if (env_.configuration.get_boolean_value("simultaneity") && n->todo_groups.size() > groups_before) {
        const EventInstance first = n->todo_groups.back().front();
        Node* time = event_time(first.first).time;
        if (time != nullptr && env_.expression_factory.is_start_anchor(time))
            return get_new_state(n.get(), first, fv, evaluate);
    }
    return n.release();
}

SearchState<double>* FtpPlanner::get_new_state(SearchState<double>* s, const ActionSet& set,
                                               model::ExpressionFreeVars& fv, bool evaluate) {
    // Intermediate states are scored only at the last step of each phase.
    std::unique_ptr<SearchState<double>> current;
    auto step = [&](SearchState<double>* next) {
        current.reset(next);
        return next != nullptr;
    };
    std::size_t left = set.size();
    for (const ActionPtr& a : set) {
        --left;
        SearchState<double>* from = current ? current.get() : s;
        if (!step(get_new_state(from, a, fv, evaluate && left == 0))) return nullptr;
    }
    std::vector<EventInstance> effects_at_start;
    for (const EventGroup& group : current->todo_groups) {
        Event* e = group.front().first;
        if (e->kind() == EventKind::EFFECT && event_time(e).at_start) effects_at_start.push_back(group.front());
    }
    left = effects_at_start.size();
    for (const EventInstance& p : effects_at_start) {
        --left;
        if (!step(get_new_state(current.get(), p, fv, evaluate && left == 0))) return nullptr;
    }
    return current.release();
}

template EventInstance FtpPlanner::add_action(SearchState<double>*, ActionPtr);
template EventInstance FtpPlanner::add_action(SearchState<rational>*, ActionPtr);
template SearchState<double>* FtpPlanner::check_and_apply(SearchState<double>*, Event*);
template SearchState<rational>* FtpPlanner::check_and_apply(SearchState<rational>*, Event*);
template SearchState<double>* FtpPlanner::get_new_state(SearchState<double>*, EventInstance,
                                                        model::ExpressionFreeVars&, bool);
template SearchState<rational>* FtpPlanner::get_new_state(SearchState<rational>*, EventInstance,
                                                          model::ExpressionFreeVars&, bool);
template SearchState<double>* FtpPlanner::get_new_state(SearchState<double>*, ActionPtr, model::ExpressionFreeVars&,
                                                        bool);
template SearchState<rational>* FtpPlanner::get_new_state(SearchState<rational>*, ActionPtr,
                                                          model::ExpressionFreeVars&, bool);

}  // namespace ruvel::tp::ftp
