// The ordering constraints each successor adds to its temporal network, and
// the pruning of states whose effects on one fluent cannot be told apart in
// time. t(b) >= t(a) + c is written add_le(a, b, -c).
//
// Happenings of different owners (action occurrences, or the problem's timed
// effects) where one writes a fluent the other reads or writes are kept at
// least epsilon apart, as PDDL 2.1 requires: no two such happenings at one
// instant. Happenings that touch nothing of each other may share an instant.
// One step's own happenings are as far apart as its duration puts them: the
// duration limits of an opening keep those that interfere in their order
// (own_order_limits), however short the step. The problem's own timed events
// stand at the times it gives them, however close: they are fixed in the
// network and their chains hold them in the order of their times, so nothing
// keeps them apart from each other.
// A condition's happenings are its instant, or the ends of its interval that
// the interval holds: an open end reads nothing at its instant (the
// condition holds from just after its start, after that instant's effects,
// up to just before its end), so a write there may meet it. An action's
// start also reads its duration constraints. The problem's own timed
// conditions and goals are no happenings of a step: a write of what one
// reads comes at its instant or after it, or at least 10^-5 before it, so
// that `validate`, reading times to 5 decimals, reads the write before it.
#include <algorithm>
#include <set>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/environment.h"
#include "model/plan_epsilon.h"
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

// The least time from an effect to a later condition of another owner that
// reads what it touches: epsilon before a step's condition, 10^-5 before a
// condition of the problem, which is no happening.
template <typename T>
T gap_before_condition(const Event* condition, const T& eps) {
    static const T resolution = static_cast<T>(validation_resolution());
    return condition->action_ptr() == nullptr ? resolution : eps;
}

}  // namespace

bool FtpPlanner::interfere_across_owners(Event* a, Event* b, model::ExpressionFreeVars& fv) {
    return (a->is_effect() || b->is_effect()) && is_happening(a) && is_happening(b) && acts_at_instant(a) &&
           acts_at_instant(b) && intersect(get_fluents(a, fv), get_fluents(b, fv));
}

bool FtpPlanner::condition_waits_for_effect(Event* condition, Event* effect, model::ExpressionFreeVars& fv) {
    // A condition read at its instant sees the state before that instant's
    // effects: one that reads what the effect touches comes strictly after
    // it. An open end reads nothing at its instant: an opening holds from
    // after the instant's effects, and a closing was checked against every
    // effect applied while it was in force; either may share the instant.
    return acts_at_instant(condition) && intersect(get_fluents(condition, fv), get_fluents(effect, fv));
}

template <typename T>
void FtpPlanner::follow_support_of_conditions_in_force(SearchState<T>* state, EventInstance n,
                                                       model::ExpressionFreeVars& fv) {
    // A condition in force that reads a fluent n writes was found true after
    // n with the values its other fluents had then: a disjunction may hold
    // thanks to one fluent before n and thanks to another after it. n comes
    // no earlier than the newest effect on each of those fluents, as in the
    // order of the path; n's own fluents are ordered already.
    const std::set<Node*>& written = get_fluents(n.first, fv);
    thread_local std::set<Node*> support;
    support.clear();
    for (Event* d : state->active_conditions) {
        const std::set<Node*>& read = get_fluents(d, fv);
        if (!intersect(read, written)) continue;
        for (Node* fluent : read)
            if (written.count(fluent) == 0) support.insert(fluent);
    }
    for (const StatePath* p = state->path.get(); p != nullptr && !support.empty(); p = p->parent_ptr()) {
        const EventInstance& e = p->event_instance();
        if (!e.first->is_effect()) continue;
        bool supports = false;
        for (Node* fluent : get_fluents(e.first, fv)) supports = support.erase(fluent) != 0 || supports;
        if (supports) state->tn->add_le(interpreter, e, n, T(0));
    }
}

template <typename T>
void FtpPlanner::add_temporal_constraints(SearchState<T>* state, EventInstance n, model::ExpressionFreeVars& fv) {
    auto& tn = *state->tn;
    const T eps = tn.epsilon;
    const T zero = T(0);
    Event* ev = n.first;
    const bool n_effect = ev->is_effect();

    if (env_.configuration.get_boolean_value("ftp-deordering")) {
        // Only what interferes through a common fluent is ordered; each chain
        // is ordered against its first such occurrence, which the rest of the
        // chain follows. An open end that may share n's instant orders
        // nothing after it by epsilon, so the scan goes on past it: the
        // effects of its instant (the end's write of the fluent that the open
        // interval reads) must still come epsilon after n. Pending
        // occurrences of n's own owner are n's own action (one occurrence of
        // an action at a time) or, for a timed event, the problem's, which
        // follow n by their times alone.
        const std::set<Node*>& fn = get_fluents(ev, fv);
        if (n_effect) follow_support_of_conditions_in_force(state, n, fv);
        for (const EventGroup& group : state->todo_groups) {
            for (const EventInstance& p : group) {
                Event* pe = p.first;
                const bool own = pe->action_ptr() == ev->action_ptr();
                if (n_effect) {
                    if (!intersect(fn, get_fluents(pe, fv))) continue;
                    const bool condition = pe->kind() == EventKind::CONDITION;
                    const bool strict = !condition || condition_waits_for_effect(pe, ev, fv);
                    const T gap = condition ? gap_before_condition(pe, eps) : eps;
                    tn.add_le(interpreter, n, p, strict && !own ? -gap : zero);
                    if (strict) break;
                    continue;
                }
                if (!pe->is_effect() || !intersect(fn, get_fluents(pe, fv))) continue;
                tn.add_le(interpreter, n, p, !own && is_happening(ev) && acts_at_instant(ev) ? -eps : zero);
                break;
            }
        }
        return;
    }

    // Ids in the order the constraints name the points (see add_action).
    unsigned n_id = 0;
    if (state->path) {
        const unsigned last = interpreter.get_id(state->path->event_instance());
        n_id = interpreter.get_id(n);
        tn.add_le(last, n_id, zero);
    } else {
        n_id = interpreter.get_id(n);
    }
    thread_local std::vector<std::pair<unsigned, T>> targets;
    targets.clear();
    for (const EventGroup& group : state->todo_groups) {
        for (const EventInstance& p : orderable_part(group)) {
            T c = zero;
            Event* pe = p.first;
            const bool own = pe->action_ptr() == ev->action_ptr();
            if (own) {
                // A later happening of n's own step: the step's duration limits
                // put it after n where the two interfere (own_order_limits).
                // Or a later timed event of the problem: its time puts it there.
            } else if (n_effect) {
                if (pe->kind() == EventKind::CONDITION) {
                    if (condition_waits_for_effect(pe, ev, fv)) c = gap_before_condition(pe, eps);
                } else if (pe->is_effect() && intersect(get_fluents(ev, fv), get_fluents(pe, fv))) {
                    c = eps;
                }
            } else if (pe->is_effect() && interfere_across_owners(ev, pe, fv)) {
                // Another owner's effect on what n read comes strictly later.
                c = eps;
            }
            targets.emplace_back(interpreter.get_id(p), -c);
        }
    }
    add_orderings(tn, n_id, targets);
}

template <typename T>
void FtpPlanner::add_temporal_constraints_in_action_opening(SearchState<T>* state, EventInstance s,
                                                            model::ExpressionFreeVars& fv) {
    auto& tn = *state->tn;
    const T eps = tn.epsilon;
    const T zero = T(0);
    const unsigned plan_start = interpreter.get_id(EventInstance(start_plan_event, 0));
    const unsigned s_id = interpreter.get_id(s);
    tn.add_le(plan_start, s_id, zero);

    // One occurrence of a ground action runs at a time, whichever of its
    // variants: the start follows the end of the newest earlier occurrence.
    // Without deordering an event at that occurrence's end is on the path and
    // the start follows it already, and the occurrence's newest effect by
    // epsilon (below).
    const bool deordering = env_.configuration.get_boolean_value("ftp-deordering");
    const model::ActionImpl* run = run_of(s.first->action_ptr());
    if (deordering || run != s.first->action_ptr() || !opening(s.first->action()).event_at_end) {
        for (const StatePath* p = state->path.get(); p != nullptr; p = p->parent_ptr()) {
            const EventInstance& e = p->event_instance();
            if (e.first->kind() != EventKind::START_ACTION || run_of(e.first->action_ptr()) != run) continue;
            if (deordering || !opening(e.first->action()).event_at_end) {
                const EventInstance previous_end(action_start_end.at(e.first->action()).second, e.second + 1);
                tn.add_le(interpreter, previous_end, s, -eps);
            }
            break;
        }
    }

    // The new action's chain is the last one, unless the action has no
    // pending event and so no chain.
    const EventGroup* chain = !state->todo_groups.empty() &&
                                      state->todo_groups.back().front().first->action_ptr() == s.first->action_ptr()
                                  ? &state->todo_groups.back()
                                  : nullptr;

    if (!deordering) {
        // The start follows every applied occurrence. Without deordering the
        // path is a chain (each occurrence was put no earlier than the one
        // before it), so following the newest occurrence follows all of them,
        // and following one by epsilon puts all older ones epsilon before.
        // The start follows by epsilon the newest effect that touches what it
        // reads, or that an earlier occurrence of its ground action made;
        // each occurrence of the new chain follows by epsilon the newest
        // newer occurrence it interferes with. Whatever else the walk passes
        // may share the start's instant.
        thread_local std::vector<char> settled;
        settled.assign(chain == nullptr ? 0 : chain->size(), 0);
        for (const StatePath* p = state->path.get(); p != nullptr; p = p->parent_ptr()) {
            const EventInstance& e = p->event_instance();
            const bool apart = e.first->is_effect() && (run_of(e.first->action_ptr()) == run ||
                                                        interfere_across_owners(e.first, s.first, fv));
            if (p == state->path.get() || apart) tn.add_le(interpreter.get_id(e), s_id, apart ? -eps : zero);
            if (apart) break;
            if (chain == nullptr) continue;
            for (std::size_t k = 0; k < chain->size(); ++k) {
                const EventInstance& q = (*chain)[k];
                if (settled[k] == 0 && interfere_across_owners(e.first, q.first, fv)) {
                    tn.add_le(interpreter, e, q, -eps);
                    settled[k] = 1;
                }
            }
        }
        // Everything pending follows the start; another owner's effect on
        // what the start read, by epsilon.
        thread_local std::vector<std::pair<unsigned, T>> targets;
        targets.clear();
        for (const EventGroup& group : state->todo_groups) {
            const bool own = &group == chain;
            for (const EventInstance& p : orderable_part(group)) {
                const bool after = !own && p.first->is_effect() && interfere_across_owners(s.first, p.first, fv);
                targets.emplace_back(interpreter.get_id(p), after ? -eps : zero);
            }
        }
        add_orderings(tn, s_id, targets);
        return;
    }

    // The start comes no later than the next pending timed event of the
    // problem: the search applies the problem's timed events in their order
    // of time against the openings, as without deordering. Otherwise an
    // action that touches nothing the timed events touch could be opened
    // again and again before them, and a search with no plan would not end.
    for (const EventGroup& group : state->todo_groups) {
        Event* front = group.front().first;
        if (front->action_ptr() == nullptr && event_time(front).start_anchored)
            tn.add_le(interpreter, s, group.front(), zero);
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
    // fluents (by epsilon, unless it is an open end, which may share the
    // effect's instant); an effect also follows every earlier non-effect that
    // reads it (by epsilon: they are another owner's happenings, unless the
    // problem's timed conditions or open ends). A non-effect passes over the
    // path's non-effects to find that effect: with deordering they need not
    // lie after it, so stopping at them would let a condition of the new
    // action be scheduled before the effect it saw.
    if (chain != nullptr) {
        for (const EventInstance& q : *chain) {
            const bool q_effect = q.first->is_effect();
            for (Node* fluent : get_fluents(q.first, fv)) {
                bool found = false;
                for (const StatePath* p = state->path.get(); p != nullptr; p = p->parent_ptr()) {
                    const EventInstance& e = p->event_instance();
                    const bool e_effect = e.first->is_effect();
                    const bool touches = get_fluents(e.first, fv).count(fluent) != 0;
                    const T read_gap = is_happening(e.first) && acts_at_instant(e.first) ? eps : zero;
                    if (!found) {
                        if (e_effect) {
                            if (touches) {
                                tn.add_le(interpreter, e, q, acts_at_instant(q.first) ? -eps : zero);
                                found = true;
                            }
                        } else if (q_effect && touches) {
                            tn.add_le(interpreter, e, q, -read_gap);
                        }
                    } else {
                        if (!q_effect) break;
                        if (!e_effect && touches) tn.add_le(interpreter, e, q, -read_gap);
                    }
                }
            }
        }
    }
    // Pending effects on what the start read come after it; another owner's
    // by epsilon.
    for (const EventGroup& group : state->todo_groups) {
        for (const EventInstance& p : group) {
            if (!p.first->is_effect() || !intersect(start_fluents, get_fluents(p.first, fv))) continue;
            tn.add_le(interpreter, s, p, &group == chain ? zero : -eps);
            break;
        }
    }
}

template <typename T>
bool FtpPlanner::to_prune_for_temporal_reason(SearchState<T>* state, model::ExpressionFreeVars& fv) {
    const auto& tn = *state->tn;
    if (!tn.consistent) throw TemporalNetworkIsUnsat("");
    // Effect points by their earliest time, in id order at one time. Only
    // pairs of effects at one time can be pruned, so the other points are
    // left out before sorting.
    thread_local std::vector<std::pair<T, unsigned>> points;
    points.clear();
    for (const auto& [id, label] : tn.labels) {
        const EventInstance* key = interpreter.key_of(id);
        if (key == nullptr)
            throw InternalError("The planner has no event for time point ") << id << " of the temporal network";
        if (key->first->is_effect()) points.emplace_back(label, id);
    }
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const Bound<T> separated{-tn.epsilon, false};
    for (std::size_t first = 0; first < points.size();) {
        std::size_t last = first + 1;
        while (last < points.size() && !(points[first].first < points[last].first)) ++last;
        for (std::size_t i = first; i < last; ++i) {
            for (std::size_t j = i + 1; j < last; ++j) {
                const unsigned a = points[i].second;
                const unsigned b = points[j].second;
                Event* ea = interpreter.keys[a].first;
                Event* eb = interpreter.keys[b].first;
                // Two of the problem's timed effects at different times stand
                // there, however close: earliest times too close for a
                // double to tell apart do not put them at one instant.
                if (ea->action_ptr() == nullptr && eb->action_ptr() == nullptr) {
                    const EventTime& ta = event_time(ea);
                    const EventTime& tb = event_time(eb);
                    if (ta.start_anchored != tb.start_anchored || ta.offset != tb.offset) continue;
                }
                if (!intersect(get_fluents(ea, fv), get_fluents(eb, fv))) continue;
                // Either order, tried on the network itself and undone.
                if (tn.would_stay_consistent(b, a, separated)) continue;
                if (tn.would_stay_consistent(a, b, separated)) continue;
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
