// The ordering constraints each successor adds to its temporal network, and
// the pruning of states whose effects on one fluent cannot be told apart in
// time. t(b) >= t(a) + c is written add_le(a, b, -c).
#include <algorithm>
#include <set>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/environment.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel::tp::ftp {

namespace {

bool intersect(const std::set<Node*>& a, const std::set<Node*>& b) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j) return true;
        if (std::less<Node*>()(*i, *j))
            ++i;
        else
            ++j;
    }
    return false;
}

bool is_opening_closed_on_the_left(model::ExpressionFactory& f, const Event* e) {
    Node* interval = e->expression()->child(0);
    return !f.is_open_interval(interval) && !f.is_left_open_interval(interval);
}

}  // namespace

template <typename T>
void FtpPlanner::add_temporal_constraints(SearchState<T>* state, EventInstance n, model::ExpressionFreeVars& fv) {
    auto& tn = *state->tn;
    const T eps = tn.epsilon;
    const T zero = T(0);
    Event* ev = n.first;
    const bool n_effect = ev->is_effect();

    if (env_.configuration.get_boolean_value("ftp-deordering")) {
        // Only what interferes through a common fluent is ordered; each chain
        // is ordered against its first such occurrence.
        const std::set<Node*>& fn = get_fluents(ev, fv);
        for (const EventGroup& group : state->todo_groups) {
            for (const EventInstance& p : group) {
                if (n_effect) {
                    if (!intersect(fn, get_fluents(p.first, fv))) continue;
                    tn.add_le(interpreter, n, p, -eps);
                    break;
                }
                if (!p.first->is_effect() || !intersect(fn, get_fluents(p.first, fv))) continue;
                tn.add_le(interpreter, n, p, zero);
                break;
            }
        }
        return;
    }

    if (state->path) tn.add_le(interpreter, state->path->event_instance(), n, zero);
    model::ExpressionFactory& f = env_.expression_factory;
    for (const EventGroup& group : state->todo_groups) {
        for (const EventInstance& p : group) {
            T c = zero;
            if (n_effect) {
                Event* pe = p.first;
                if (pe->kind() == EventKind::CONDITION) {
                    // A point condition, a closing, or an opening closed on the
                    // left must see the effect strictly before.
                    if (!pe->is_start_durative() || is_opening_closed_on_the_left(f, pe)) c = eps;
                } else if (pe->is_effect() && intersect(get_fluents(ev, fv), get_fluents(pe, fv))) {
                    c = eps;
                }
            }
            tn.add_le(interpreter, n, p, -c);
        }
    }
}

template <typename T>
void FtpPlanner::add_temporal_constraints_in_action_opening(SearchState<T>* state, EventInstance s,
                                                            model::ExpressionFreeVars& fv) {
    auto& tn = *state->tn;
    const T eps = tn.epsilon;
    const T zero = T(0);
    tn.add_le(interpreter, EventInstance(start_plan_event, 0), s, zero);

    if (!env_.configuration.get_boolean_value("ftp-deordering")) {
        // The start follows every applied occurrence, by epsilon when it is an
        // effect. Without deordering the path is a chain (each occurrence was
        // put no earlier than the one before it), so following the newest
        // occurrence and the newest effect implies following all of them.
        for (const StatePath* p = state->path.get(); p != nullptr; p = p->parent_ptr()) {
            const EventInstance& e = p->event_instance();
            const bool effect = e.first->is_effect();
            if (p == state->path.get() || effect) tn.add_le(interpreter, e, s, effect ? -eps : zero);
            if (effect) break;
        }
        for (const EventGroup& group : state->todo_groups)
            for (const EventInstance& p : group) tn.add_le(interpreter, s, p, zero);
        return;
    }

    // The start follows, per fluent it reads, the newest effect on it.
    const std::set<Node*>& start_fluents = get_fluents(s.first, fv);
    for (Node* fluent : start_fluents) {
        for (const StatePath* p = state->path.get(); p != nullptr; p = p->parent_ptr()) {
            const EventInstance& e = p->event_instance();
            if (!e.first->is_effect() || get_fluents(e.first, fv).count(fluent) == 0) continue;
            tn.add_le(interpreter, e, s, -eps);
            break;
        }
    }
    // Each occurrence of the new chain follows the newest effect on each of its
    // fluents; an effect also follows every earlier non-effect that reads it.
    // A non-effect passes over the path's non-effects to find that effect: with
    // deordering they need not lie after it, so stopping at them would let a
    // condition of the new action be scheduled before the effect it saw.
    // The new action's chain is the last one, unless the action has no
    // pending event and so no chain.
    const bool has_chain = !state->todo_groups.empty() &&
                           state->todo_groups.back().front().first->action_ptr() == s.first->action_ptr();
    if (has_chain) {
        for (const EventInstance& q : state->todo_groups.back()) {
            const bool q_effect = q.first->is_effect();
            for (Node* fluent : get_fluents(q.first, fv)) {
                bool found = false;
                for (const StatePath* p = state->path.get(); p != nullptr; p = p->parent_ptr()) {
                    const EventInstance& e = p->event_instance();
                    const bool e_effect = e.first->is_effect();
                    const bool touches = get_fluents(e.first, fv).count(fluent) != 0;
                    if (!found) {
                        if (e_effect) {
                            if (touches) {
                                tn.add_le(interpreter, e, q, -eps);
                                found = true;
                            }
                        } else if (q_effect && touches) {
                            tn.add_le(interpreter, e, q, zero);
                        }
                    } else {
                        if (!q_effect) break;
                        if (!e_effect && touches) tn.add_le(interpreter, e, q, zero);
                    }
                }
            }
        }
    }
    for (const EventGroup& group : state->todo_groups) {
        for (const EventInstance& p : group) {
            if (!p.first->is_effect() || !intersect(start_fluents, get_fluents(p.first, fv))) continue;
            tn.add_le(interpreter, s, p, zero);
            break;
        }
    }
}

template <typename T>
bool FtpPlanner::to_prune_for_temporal_reason(SearchState<T>* state, model::ExpressionFreeVars& fv) {
    const auto& tn = *state->tn;
    if (!tn.consistent) throw TemporalNetworkIsUnsat("");
    // Points by their earliest time (in id order at one time). Only pairs of
    // effects at one time can be pruned, and most times hold one point, so
    // the events of a point are looked up only where times coincide.
    thread_local std::vector<std::pair<T, unsigned>> points;
    points.clear();
    for (const auto& [id, label] : tn.labels) points.emplace_back(label, id);
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const T eps = tn.epsilon;
    std::vector<EventInstance> effects;
    for (std::size_t first = 0; first < points.size();) {
        std::size_t last = first + 1;
        while (last < points.size() && !(points[first].first < points[last].first)) ++last;
        if (last - first < 2) {
            first = last;
            continue;
        }
        effects.clear();
        for (std::size_t k = first; k < last; ++k) {
            auto key = interpreter.keys.find(points[k].second);
            if (key == interpreter.keys.end()) throw InternalError("");
            if (key->second.first->is_effect()) effects.push_back(key->second);
        }
        for (std::size_t i = 0; i < effects.size(); ++i) {
            for (std::size_t j = i + 1; j < effects.size(); ++j) {
                const EventInstance& a = effects[i];
                const EventInstance& b = effects[j];
                if (!intersect(get_fluents(a.first, fv), get_fluents(b.first, fv))) continue;
                typename SearchState<T>::Network after(tn);
                after.add_le(interpreter, b, a, -eps);
                if (after.consistent) continue;
                typename SearchState<T>::Network before(tn);
                before.add_le(interpreter, a, b, -eps);
                if (before.consistent) continue;
                return true;
            }
        }
        first = last;
    }
    return false;
}

template void FtpPlanner::add_temporal_constraints(SearchState<double>*, EventInstance, model::ExpressionFreeVars&);
template void FtpPlanner::add_temporal_constraints(SearchState<rational>*, EventInstance,
                                                   model::ExpressionFreeVars&);
template void FtpPlanner::add_temporal_constraints_in_action_opening(SearchState<double>*, EventInstance,
                                                                     model::ExpressionFreeVars&);
template void FtpPlanner::add_temporal_constraints_in_action_opening(SearchState<rational>*, EventInstance,
                                                                     model::ExpressionFreeVars&);
template bool FtpPlanner::to_prune_for_temporal_reason(SearchState<double>*, model::ExpressionFreeVars&);
template bool FtpPlanner::to_prune_for_temporal_reason(SearchState<rational>*, model::ExpressionFreeVars&);

}  // namespace ruvel::tp::ftp
