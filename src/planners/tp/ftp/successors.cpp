// Successor generation: applying one pending event occurrence, opening one
// action, opening a set of compatible actions. A successor is always a new
// state; null means it does not exist.
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/free_vars.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/time_anchors.h"
#include "model/duration_limits.h"
#include "planners/tp/ftp/ftp_planner.h"
#include "planners/tp/ftp/network_value.h"

namespace ruvel::tp::ftp {

// Compiles each condition the first time it is asked for and keeps the result by node, so later
// states pay only the lookup. Where the compiled form gives no answer, the condition goes to the
// general evaluator instead.
bool FtpPlanner::holds(const tp::SearchState& s, Node* condition) {
    auto it = compiled_conditions_.find(condition);
    if (it == compiled_conditions_.end())
        it = compiled_conditions_.emplace(condition, CompiledCondition(env_, condition, fluent_index)).first;
    // The test is on whether an answer is present, not on its value: a known false must return
    // here rather than fall through to the slower evaluation.
    if (auto known = it->second.holds(s)) return *known;
    // The shared evaluator is bound to the one state at shared_state_, so it is used only when s
    // is that same object, compared by address. An equal copy of the state, such as a successor
    // under construction, gets an evaluation of its own.
    if (&s != shared_state_) return check(env_, s, condition, fluent_index);
    if (!shared_evaluator_) shared_evaluator_ = std::make_unique<ExpressionEvaluator>(env_, fluent_index, s);
    return check(env_, *shared_evaluator_, condition);
}

// False means the effect cannot be applied, and callers then give up the successor. As in holds,
// the compiled form is cached by node, with the general application as the way out for effects
// that have none.
bool FtpPlanner::apply_effect(tp::SearchState& s, Node* effect) {
    auto it = compiled_effects_.find(effect);
    if (it == compiled_effects_.end())
        it = compiled_effects_.emplace(effect, CompiledEffect(env_, effect, fluent_index)).first;
    return it->second.compiled() ? it->second.apply_to(s) : apply(env_, s, effect, fluent_index);
}

// These are the conditions that must be true in the state the action is opened from. add_action
// puts such conditions in force without testing them, so this has to run before it, on the state
// as it is before the opening.
bool FtpPlanner::start_conditions_hold(const tp::SearchState& s, const ActionPtr& action) {
    const std::vector<Node*>& bodies = start_conditions_.at(action);
    if (bodies.empty()) return true;
    for (Node* body : bodies)
        if (!holds(s, body)) return false;
    return true;
}

bool FtpPlanner::is_applicable(const SearchState<double>* s, ActionPtr action) {
    return start_conditions_hold(*s, action);
}

namespace {

// The tighter of two lower bounds on a duration, and of two upper ones (an
// upper value of -1 is none).
Bound<rational> tighter_lower(const Bound<rational>& a, const Bound<rational>& b) {
    // The larger lower bound is the tighter. At equal values one strict bound makes the result
    // strict: at least 3 together with above 3 leaves above 3.
    if (a.value != b.value) return a.value > b.value ? a : b;
    return {a.value, a.strict || b.strict};
}

// The tests for -1 must come before the comparison: taken as a number, -1 would be smaller than a
// real bound of 5 and win as the tighter one, which would lose the limit.
Bound<rational> tighter_upper(const Bound<rational>& a, const Bound<rational>& b) {
    if (b.value == rational(-1)) return a;
    if (a.value == rational(-1)) return b;
    if (a.value != b.value) return a.value < b.value ? a : b;
    return {a.value, a.strict || b.strict};
}

}  // namespace

void FtpPlanner::own_order_limits(Opening& o) {
    // The events come in their order on the action's line, conditions
    // before effects at one instant. An effect and a later event that
    // touches one of its fluents (an effect, or a condition that reads at
    // its instant) must not share an instant: a condition reads the state
    // before the instant's effects, and two writes meet. Events timed from
    // one anchor lie apart by their offsets whatever the duration; an effect
    // at start + a before an event at end - b needs a duration above a + b,
    // and one at end - b before an event at start + a a duration below it.
    model::ExpressionFreeVars fv(env_);
    // Pairs are visited with x before y in list order, so each pair is judged once. Needs o.events
    // and o.times filled, index by index.
    for (std::size_t i = 0; i < o.events->size(); ++i) {
        Event* x = (*o.events)[i];
        // A condition that comes first may share its instant with a later effect, as it reads the
        // state before that effect. Only an effect in first place asks for a gap.
        if (!x->is_effect()) continue;
        const EventTime& tx = *o.times[i];
        for (std::size_t j = i + 1; j < o.events->size(); ++j) {
            Event* y = (*o.events)[j];
            const EventTime& ty = *o.times[j];
            if (ty.start_anchored == tx.start_anchored) continue;
            bool interferes = false;
            if (y->is_effect()) {
                const std::set<Node*>& written = get_fluents(y, fv);
                for (Node* fluent : get_fluents(x, fv)) interferes = interferes || written.count(fluent) != 0;
            } else {
                interferes = condition_waits_for_effect(y, x, fv);
            }
            if (!interferes) continue;
            // Offsets from the end count backwards, so the two events meet when the duration
            // equals the sum of the offsets. An effect at start + 2 before an event at end - 1
            // meets it at duration 3 and needs more than 3; an effect at end - 1 before an event
            // at start + 4 needs less than 5. The bound is strict since the meeting itself is
            // excluded.
            const Bound<rational> meeting{tx.offset + ty.offset, true};
            if (tx.start_anchored)
                o.order_lower = tighter_lower(o.order_lower, meeting);
            else
                o.order_upper = tighter_upper(o.order_upper, meeting);
        }
    }
}

// Narrows the given bounds by what the action's own statements demand, then writes the result into
// o as exact numbers and as doubles. Returns whether no duration is left. o.order_lower and
// o.order_upper must be set beforehand.
bool FtpPlanner::set_limits(Opening& o, const model::ActionRun& run, Bound<rational> lower,
                            Bound<rational> upper, bool empty) const {
    // Every statement of the action lies within its run, no two of its
    // writes meet on one instant, and its happenings that interfere keep
    // their order.
    if (run.least_duration() > lower.value) lower = {run.least_duration(), false};
    lower = tighter_lower(lower, o.order_lower);
    upper = tighter_upper(upper, o.order_upper);
    if (upper.value != rational(-1)) {
        // A range of one point survives only if both bounds include it and the run has no obstacle
        // at exactly that duration. For example, above 4 and at most 4 is empty, while 4 to 4
        // stands if nothing obstructs a duration of 4.
        empty = empty || upper.value < lower.value ||
                (upper.value == lower.value && (lower.strict || upper.strict || !run.obstacle(upper.value).empty()));
    }
    empty = empty || run.never_runs();
    // A strict bound is kept epsilon away from, unless the other bound lies
    // closer: then the duration is the other bound, or the middle of the two
    // when both are strict.
    o.min = lower.strict ? lower.value + epsilon : lower.value;
    // An empty range is given a maximum even where no upper bound exists, because the
    // contradiction with the minimum is what carries the emptiness into the network.
    o.has_max = empty || upper.value != rational(-1);
    if (o.has_max) {
        // For an empty range the maximum lies one below the minimum, say 4 and 3. No end time
        // meets both constraints, so the network of a state that opens the action becomes
        // inconsistent.
        o.max = empty ? o.min - rational(1) : upper.strict ? upper.value - epsilon : upper.value;
        if (!empty && o.max < o.min) {
            // With an epsilon of 1/100, above 5 and at most 5.004 first gives 5.01 and 5.004, and
            // the duration becomes 5.004. At least 5 and below 5.004 gives 5. Above 5 and below
            // 5.01 gives the middle, 5.005. In each case minimum and maximum then coincide.
            o.min = !upper.strict   ? upper.value
                    : !lower.strict ? lower.value
                                    : (lower.value + upper.value) / rational(2);
            o.max = o.min;
        }
        o.max_value = static_cast<double>(o.max);
    }
    o.min_value = static_cast<double>(o.min);
    return empty;
}

// Works out once per action what every opening of it needs: its events with their times, its run,
// its duration limits where these do not depend on the state, and whether it can be opened at all.
// The entry is stored only when complete, so later calls are a lookup.
const FtpPlanner::Opening& FtpPlanner::opening(const ActionPtr& action) {
    auto it = openings_.find(action.get());
    if (it != openings_.end()) return it->second;
    Opening o;
    std::tie(o.start, o.end) = action_start_end.at(action);
    o.events = &action_events.at(action);
    for (Event* ev : *o.events) {
        o.times.push_back(&event_time(ev));
        o.event_at_end = o.event_at_end || (!o.times.back()->start_anchored && o.times.back()->offset == rational(0));
    }
    o.run = std::make_shared<const model::ActionRun>(env_, *action);
    // Must follow the loop that fills the times and precede the calls of set_limits, which read
    // the order limits it leaves in o.
    own_order_limits(o);
    auto bounds = duration_bounds.find(action);
    // The limits come from one of three sources: bounds worked out beforehand, constraints that
    // read no fluent, or, if neither applies, the opening state. In the last case static_limits is
    // not set here and add_action evaluates the constraints at each opening.
    if (bounds != duration_bounds.end()) {
        o.static_limits = true;
        const bool empty = without_duration_.count(action.get()) != 0;
        o.lower = bounds->second.first;
        o.upper = bounds->second.second;
        o.never = set_limits(o, *o.run, bounds->second.first, bounds->second.second, empty);
        // An obstacle is looked for only when the range was not already marked empty on the way
        // in; otherwise the run is not what rules the action out.
        if (o.never && !empty) o.never_reason = o.run->obstacle_throughout(bounds->second.first, bounds->second.second);
    } else {
        // Constraints that read no fluent give the same bounds in every state.
        model::ExpressionFreeVars fv(env_);
        model::ExpressionFactory& f = env_.expression_factory;
        const auto& constraints = duration_constraints.at(action);
        bool constant = true;
        for (Node* c : constraints)
            for (Node* n : fv(c)) constant = constant && !f.is_fluent_reference(n);
        // A single fluent reference in a single constraint is enough to leave the limits to the
        // opening state, since the bounds are combined and one changing bound can change the
        // result.
        if (constant) {
            model::DurationLimits limits;
            model::ExpressionSimplifier simplifier(env_);
            for (Node* c : constraints) limits.add(f, simplifier(c));
            o.static_limits = true;
            o.lower = limits.lower;
            o.upper = limits.upper;
            o.never = set_limits(o, *o.run, limits.lower, limits.upper, limits.empty());
            if (o.never && !limits.empty()) o.never_reason = o.run->obstacle_throughout(limits.lower, limits.upper);
        }
    }
    for (Event* ev : *o.events) {
        // Stops as soon as the action is ruled out, so that a reason found above, or for an
        // earlier event, is not overwritten by the empty answer of a later one.
        if (o.never) break;
        o.never_reason = simulated_double_write(ev);
        o.never = !o.never_reason.empty();
    }
    return openings_.emplace(action.get(), std::move(o)).first->second;
}

// Returns a message naming the fluent written twice, or an empty string if there is none; opening
// takes a non-empty string as the sign that the action can never be opened. Fluents are compared
// as nodes, without evaluating their arguments in a state.
std::string FtpPlanner::simulated_double_write(Event* ev) const {
    auto se = ev->simulated_effect();
    if (!se) return "";
    model::ExpressionFactory& f = env_.expression_factory;
    std::set<Node*> simulated;
    for (Node* r : se->fluents) {
        // insert reports whether the fluent is new, so the second mention of the same fluent is
        // the one that ends up in the message. The set built here also serves the comparison with
        // the assignments below.
        if (simulated.insert(r).second) continue;
        std::ostringstream out;
        out << "two simulated effects on " << print_expression(r) << " happen at the same time";
        return out.str();
    }
    if (ev->kind() != EventKind::EFFECT) return "";
    Node* interval = ev->expression()->child(0);
    Node* body = ev->expression()->child(1);
    // The body is either a conjunction of assignments or a lone assignment; both are brought into
    // one list so that a single loop serves them.
    for (Node* assignment : f.is_and(body) ? std::vector<Node*>(body->begin(), body->end()) : std::vector<Node*>{body}) {
        Node* target = assignment->child(0);
        if (simulated.count(target) == 0) continue;
        std::ostringstream out;
        out << print_expression(f.make_temporal_expression(interval, assignment)) << " and a simulated effect on "
            << print_expression(target) << " happen at the same time";
        return out.str();
    }
    return "";
}

// Adds an occurrence of the action to s: its start and end in the network, its duration, its
// conditions in force and its chain of pending events. It tests nothing itself, so callers run
// can_open first and look at the network's consistency afterwards. The start it returns is what
// the opening's ordering constraints are built on.
template <typename T>
EventInstance FtpPlanner::add_action(SearchState<T>* s, ActionPtr action) {
    const Opening& o = opening(action);
    const std::size_t c = s->next_index;
    // Start and end take two indices in a row and the pending events those after them. From a
    // next_index of 7, the start gets 7, the end 8 and the first pending event 9. Events put in
    // force at once take none.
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
        model::DurationLimits read;
        ExpressionEvaluator evaluator(env_, fluent_index, *s);
        // A duration read from a fluent that has no value allows none.
        bool readable = true;
        try {
            for (Node* constraint : duration_constraints.at(action))
                read.add(env_.expression_factory, evaluator(constraint));
        } catch (const UndefinedValue&) {
            readable = false;
        }
        // set_limits reads the order limits from the object it fills, so the fresh one needs them
        // copied; without this a state-dependent duration could let an effect meet a later event
        // it interferes with.
        dynamic.order_lower = o.order_lower;
        dynamic.order_upper = o.order_upper;
        // The returned flag can be dropped here: an empty or unreadable range puts the maximum
        // below the minimum, and the two constraints that follow make the network inconsistent,
        // which open_in_place turns into a failed opening.
        set_limits(dynamic, *o.run, read.lower, read.upper, !readable || read.empty());
        limits = &dynamic;
    }
    // add_le(a, b, w) demands t(a) - t(b) <= w, so a least duration enters negated with start and
    // end swapped. For a duration from 3 to 5 the arcs say start - end <= -3 and end - start <= 5.
    tn.add_le(start_id, end_id, -network_value<T>(limits->min, limits->min_value));
    if (limits->has_max) tn.add_le(end_id, start_id, network_value<T>(limits->max, limits->max_value));

    EventGroup group;
    for (std::size_t k = 0; k < o.events->size(); ++k) {
        Event* ev = (*o.events)[k];
        const EventTime& t = *o.times[k];
        // A statement open at its start is not yet in force at the opening instant, so even there
        // it keeps a pending event and joins the chain like the others.
        const bool open = ev->kind() != EventKind::SIMULATED_EFFECT && t.open;
        if (!open && t.at_start && ev->is_start_durative()) {
            // In force from the opening on, which tests it.
            s->active_conditions.insert(ev);
            continue;
        }
        const EventInstance instance(ev, s->next_index++);
        group.push_back(instance);
        const T o = network_value<T>(t.offset, t.offset_value);
        // Two opposite arcs fix the event exactly. At offset 2 from the start they say start -
        // event <= -2 and event - start <= 2, hence event = start + 2. From the end, the same
        // offset gives event = end - 2, so the event moves with the duration.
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

// Takes ownership of n: on success the same pointer comes back, on failure the state is deleted
// and the caller's pointer must not be used again.
template <typename T>
SearchState<T>* FtpPlanner::check_and_apply(SearchState<T>* n, Event* ev) {
    std::unique_ptr<SearchState<T>> owned(n);
    return check_and_apply_in_place(*n, ev) ? owned.release() : nullptr;
}

// Applies the event to the values and conditions of n, leaving the network and the path to
// apply_one. On false, n may be half changed, for instance with effects written that a condition
// in force then rejects, so it has to be discarded.
template <typename T>
bool FtpPlanner::check_and_apply_in_place(SearchState<T>& n, Event* ev) {
    auto holds = [&](Event* e) { return this->holds(n, e->expression()->child(1)); };
    // Reads n at the time of the call, so the same check before and after an effect sees the old
    // and the new values.
    auto conditions_in_force_hold = [&] {
        for (Event* d : n.active_conditions)
            if (!holds(d)) return false;
        return true;
    };
    model::ExpressionFactory& f = env_.expression_factory;

    switch (ev->kind()) {
        case EventKind::CONDITION: {
            if (!ev->is_durative_condition(f)) return holds(ev);
            // The closing event of a durative condition is known by its opening event being in
            // force. It is tested once more and then taken out of force; an event whose start is
            // not in force is treated as an opening.
            auto opened = n.active_conditions.find(ev->start_time_point());
            if (ev->start_time_point() != nullptr && opened != n.active_conditions.end()) {
                if (!holds(ev)) return false;
                n.active_conditions.erase(opened);
            } else {
                // A left-open condition need not hold at the instant it opens, so it goes into
                // force untested. The next effect tests it, as it does all conditions in force.
                if (!ev->is_left_open_condition(f) && !holds(ev)) return false;
                n.active_conditions.insert(ev);
            }
            return true;
        }
        case EventKind::EFFECT:
        case EventKind::SIMULATED_EFFECT: {
            // The state that lasted until this effect must satisfy the conditions in force. This
            // also catches a left-open condition that was put in force without a test.
            if (!conditions_in_force_hold()) return false;
            auto se = ev->simulated_effect();
            // Simulated values are computed in the state before the event and
            // written after its assignments, so they win on a shared fluent.
            std::vector<Node*> simulated;
            if (se) {
                try {
                    simulated = se->function(&n, fluent_index, {});
                } catch (const UndefinedValue&) {
                    return false;  // it reads an unset fluent or divides by zero
                }
                // A wrong number of values is an error in the simulated function and not a
                // property of the state, so it is raised instead of pruning the successor. The
                // loop below relies on the sizes being equal.
                if (simulated.size() != se->fluents.size())
                    throw InternalError("A simulated effect returned ")
                        << simulated.size() << " values for " << se->fluents.size() << " fluents";
            }
            // Which fluent these effects write depends on the state, so two assignments can turn
            // out to have one target. That is decided in n before any assignment changes the
            // values the targets are read from.
            if (ev->kind() == EventKind::EFFECT && timed_effects_on_state_targets_.count(ev) != 0 &&
                writes_one_target_twice(env_, n, ev->expression()->child(1), fluent_index))
                return false;
            if (ev->kind() == EventKind::EFFECT && !apply_effect(n, ev->expression()->child(1))) return false;
            for (std::size_t i = 0; i < simulated.size(); ++i) {
                Node* r = se->fluents[i];
                if (!check_bounds(env_, f.get_fluent_from_reference(r), simulated[i])) return false;
                n.override_value(fluent_index, r, simulated[i]);
            }
            return conditions_in_force_hold();
        }
        default:
            throw InternalError("Found an event that is never pending: ") << *ev;
    }
}

// Applies one pending occurrence in full: out of its chain, into the values, the network and the
// path, with the cost raised by one. Scoring comes last so that it sees the finished state. A
// false return leaves n partly updated.
template <typename T>
bool FtpPlanner::apply_one(SearchState<T>& n, EventInstance instance, model::ExpressionFreeVars& fv, bool evaluate) {
    n.drop_applied(instance.first);
    if (!check_and_apply_in_place(n, instance.first)) return false;
    add_temporal_constraints(&n, instance, fv);
    if (!n.tn->consistent) return false;
    n.add_to_path(instance);
    n.set_g(n.g() + 1);
    return !evaluate || score(n);
}

// Finds the pending event that shares owner and time with the one just applied, or an instance
// with a null event if there is none. It expects the applied event to be gone from its chain
// already, so that the chain's front is the next one.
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

// With evaluate set, every state between two simultaneous events is scored too, and one that fails
// its score ends the whole step. The time compared against is that of the event applied last.
template <typename T>
bool FtpPlanner::apply_in_place(SearchState<T>& n, EventInstance instance, model::ExpressionFreeVars& fv,
                                bool evaluate) {
    if (!apply_one(n, instance, fv, evaluate)) return false;
    // With "simultaneity", the events of one owner at one instant are applied
    // in one successor, one after the other.
    while (env_.configuration.get_boolean_value("simultaneity")) {
        const EventInstance next = simultaneous_successor(&n, instance.first);
        if (next.first == nullptr) break;
        if (!apply_one(n, next, fv, evaluate)) return false;
        instance = next;
    }
    return true;
}

// Tests cheapest first, without changing s: pending chains, then the cached verdict on the action,
// then the start conditions. open_in_place relies on this having succeeded.
template <typename T>
bool FtpPlanner::can_open(const SearchState<T>& s, const ActionPtr& action) {
    // An action is not opened again while an occurrence has pending events,
    // nor while one of another variant of its ground action has.
    const model::ActionImpl* run = run_of(action.get());
    for (const EventGroup& group : s.todo_groups) {
        // The first event with an owner decides for its whole chain, since add_action builds a
        // chain from the events of one action. A chain without an owner does not block an opening.
        for (const EventInstance& i : group) {
            if (i.first->action_ptr() == nullptr) continue;
            if (run_of(i.first->action_ptr()) == run) return false;
            break;
        }
    }
    if (opening(action).never) return false;
    return start_conditions_hold(s, action);
}

// Requires can_open to have held for this state. An impossible duration or ordering shows up as an
// inconsistent network and is given up before the path and the cost are touched.
template <typename T>
bool FtpPlanner::open_in_place(SearchState<T>& n, const ActionPtr& action, model::ExpressionFreeVars& fv,
                               bool evaluate) {
    // An action whose events all went into force at once adds no chain. The count taken here tells
    // whether the last chain below belongs to this opening or to an earlier step.
    const std::size_t groups_before = n.todo_groups.size();
    const EventInstance start = add_action(&n, action);
    add_temporal_constraints_in_action_opening(&n, start, fv);
    if (!n.tn->consistent) return false;
    if (!env_.configuration.get_boolean_value("simultaneity") && to_prune_for_temporal_reason(&n, fv)) return false;
    n.add_to_path(start);
    n.set_g(n.g() + 1);
    if (evaluate && !score(n)) return false;
    if (env_.configuration.get_boolean_value("simultaneity") && n.todo_groups.size() > groups_before) {
        const EventInstance first = n.todo_groups.back().front();
        Node* time = event_time(first.first).time;
        if (time != nullptr && env_.expression_factory.is_start_anchor(time))
            return apply_in_place(n, first, fv, evaluate);
    }
    return true;
}

// Works in two phases: all actions are opened, then the effects at the start that head a chain are
// applied. The set must not be empty. first_admitted says that the caller has already tested the
// first action.
template <typename T>
bool FtpPlanner::open_set_in_place(SearchState<T>& n, const ActionSet& set, model::ExpressionFreeVars& fv,
                                   bool evaluate, bool first_admitted) {
    // Intermediate states are scored only at the last step of each phase.
    std::size_t left = set.size();
    for (const ActionPtr& a : set) {
        --left;
        // left has been lowered already, so in a set of three the first action sees 2 + 1 == 3.
        // Later actions are tested again because the openings before them have changed n.
        const bool admitted = first_admitted && left + 1 == set.size();
        if (!admitted && !can_open(n, a)) return false;
        if (!open_in_place(n, a, fv, evaluate && left == 0)) return false;
    }
    std::vector<EventInstance> effects_at_start;
    for (const EventGroup& group : n.todo_groups) {
        Event* e = group.front().first;
        if (e->kind() == EventKind::EFFECT && event_time(e).at_start) effects_at_start.push_back(group.front());
    }
    left = effects_at_start.size();
    for (const EventInstance& p : effects_at_start) {
        --left;
        if (!apply_in_place(n, p, fv, evaluate && left == 0)) return false;
    }
    return true;
}

// Leaves s untouched by working on a copy, which is freed if the step fails. The caller owns the
// state returned.
template <typename T>
SearchState<T>* FtpPlanner::get_new_state(SearchState<T>* s, EventInstance instance, model::ExpressionFreeVars& fv,
                                          bool evaluate) {
    auto n = std::make_unique<SearchState<T>>(*s);
    return apply_in_place(*n, instance, fv, evaluate) ? n.release() : nullptr;
}

template <typename T>
SearchState<T>* FtpPlanner::get_new_state(SearchState<T>* s, ActionPtr action, model::ExpressionFreeVars& fv,
                                          bool evaluate) {
    // The cheap tests first, on s: no copy for an action that cannot open.
    if (!can_open(*s, action)) return nullptr;
    auto n = std::make_unique<SearchState<T>>(*s);
    return open_in_place(*n, action, fv, evaluate) ? n.release() : nullptr;
}

template <typename T>
SearchState<T>* FtpPlanner::get_new_state(SearchState<T>* s, const ActionSet& set, model::ExpressionFreeVars& fv,
                                          bool evaluate) {
    if (!can_open(*s, *set.begin())) return nullptr;
    auto n = std::make_unique<SearchState<T>>(*s);
    return open_set_in_place(*n, set, fv, evaluate, true) ? n.release() : nullptr;
}

// Builds the successor without scoring it, whereas score_successor runs the same steps with
// scoring but keeps no state of its own. The tests on s come before the copy, so a rejected
// opening costs no allocation.
template <typename T>
SearchState<T>* FtpPlanner::make_successor(SearchState<T>* s, const SearchStep& step, model::ExpressionFreeVars& fv,
                                           std::size_t spare_points) {
    if (step.kind == SearchStep::Kind::ACTION && !can_open(*s, *step.action)) return nullptr;
    if (step.kind == SearchStep::Kind::ACTION_SET && !can_open(*s, *step.set->begin())) return nullptr;
    auto n = std::make_unique<SearchState<T>>(*s, spare_points);
    bool made = false;
    switch (step.kind) {
        case SearchStep::Kind::EVENT:
            made = apply_in_place(*n, step.event, fv, false);
            break;
        case SearchStep::Kind::ACTION:
            made = open_in_place(*n, *step.action, fv, false);
            break;
        case SearchStep::Kind::ACTION_SET:
            made = open_set_in_place(*n, *step.set, fv, false, true);
            break;
    }
    return made ? n.release() : nullptr;
}

namespace {
// Rolls a network's trial back on every exit.
template <typename T>
class TrialScope {
public:
    TrialScope(TemporalNetwork<EventInstance, T>& tn, typename TemporalNetwork<EventInstance, T>::Trial& trial)
        : tn_(tn) {
        tn_.begin_trial(trial);
    }
    ~TrialScope() { tn_.rollback(); }
    // A copy would roll the same trial back a second time when destroyed.
    TrialScope(const TrialScope&) = delete;
    TrialScope& operator=(const TrialScope&) = delete;

private:
    TemporalNetwork<EventInstance, T>& tn_;
};
}  // namespace

// Runs the step for its score alone and returns whether the successor exists. The outcome is left
// in scratch, which the caller can reuse from one step to the next.
template <typename T>
bool FtpPlanner::score_successor(SearchState<T>& s, const SearchStep& step, SearchState<T>& scratch,
                                 model::ExpressionFreeVars& fv, typename SearchState<T>::Network::Trial& trial) {
    // An opening's cheap tests read s, through the evaluator shared by all
    // openings of s.
    if (step.kind == SearchStep::Kind::ACTION && !can_open(s, *step.action)) return false;
    if (step.kind == SearchStep::Kind::ACTION_SET && !can_open(s, *step.set->begin())) return false;
    // scratch works directly on the network of s, which saves copying it. The trial must therefore
    // begin before the step adds its first constraint.
    scratch.assign_sharing_network(s);
    // The destructor runs after the returned call has finished, so scoring still sees the step's
    // constraints and s gets its network back on success, failure or exception. Afterwards the
    // network that scratch shares no longer holds this step.
    TrialScope<T> undo(*s.tn, trial);
    switch (step.kind) {
        case SearchStep::Kind::EVENT:
            return apply_in_place(scratch, step.event, fv, true);
        case SearchStep::Kind::ACTION:
            return open_in_place(scratch, *step.action, fv, true);
        case SearchStep::Kind::ACTION_SET:
            return open_set_in_place(scratch, *step.set, fv, true, true);
    }
    return false;
}

// The template bodies live in this source file, so code elsewhere can link only to the forms
// instantiated here. Using another number type for the network would need its own set of these
// lines.
template bool FtpPlanner::open_set_in_place(SearchState<double>&, const ActionSet&, model::ExpressionFreeVars&, bool,
                                            bool);
template bool FtpPlanner::open_set_in_place(SearchState<rational>&, const ActionSet&, model::ExpressionFreeVars&,
                                            bool, bool);
template SearchState<double>* FtpPlanner::get_new_state(SearchState<double>*, const ActionSet&,
                                                        model::ExpressionFreeVars&, bool);
template SearchState<rational>* FtpPlanner::get_new_state(SearchState<rational>*, const ActionSet&,
                                                          model::ExpressionFreeVars&, bool);
template SearchState<double>* FtpPlanner::make_successor(SearchState<double>*, const SearchStep&,
                                                         model::ExpressionFreeVars&, std::size_t);
template SearchState<rational>* FtpPlanner::make_successor(SearchState<rational>*, const SearchStep&,
                                                           model::ExpressionFreeVars&, std::size_t);
template bool FtpPlanner::score_successor(SearchState<double>&, const SearchStep&, SearchState<double>&,
                                          model::ExpressionFreeVars&, SearchState<double>::Network::Trial&);
template bool FtpPlanner::score_successor(SearchState<rational>&, const SearchStep&, SearchState<rational>&,
                                          model::ExpressionFreeVars&, SearchState<rational>::Network::Trial&);
template bool FtpPlanner::apply_in_place(SearchState<rational>&, EventInstance, model::ExpressionFreeVars&, bool);
template bool FtpPlanner::open_in_place(SearchState<rational>&, const ActionPtr&, model::ExpressionFreeVars&, bool);
template bool FtpPlanner::can_open(const SearchState<rational>&, const ActionPtr&);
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
