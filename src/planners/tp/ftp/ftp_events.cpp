// Splitting the compiled problem into the planner's events, once per planner.
// Every time is read as (anchored at the start, offset); events are laid on a
// time line of rational keys, conditions before effects at one key, and
// expressions that share an interval are merged into one event.
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compilers/interval_groups.h"
#include "core/errors.h"
#include "core/numeric_constant.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/named_reference.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"
#include "model/duration_limits.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel::tp::ftp {

using model::IntervalGroups;

namespace {

std::string text_of(Node* n) {
    std::ostringstream out;
    out << print_expression(n);
    return out.str();
}

// The events of one key of a time line: conditions first, then effects,
// then the openings of conditions over intervals open on the left, which
// hold from just after the instant, after its effects.
struct Slot {
    std::vector<Event*> conditions;
    std::vector<Event*> effects;
    std::vector<Event*> after_effects;
};
using TimeLine = std::map<rational, Slot>;

std::vector<Event*> concatenate(const TimeLine& line) {
    std::vector<Event*> events;
    for (const auto& [key, slot] : line) {
        events.insert(events.end(), slot.conditions.begin(), slot.conditions.end());
        events.insert(events.end(), slot.effects.begin(), slot.effects.end());
        events.insert(events.end(), slot.after_effects.begin(), slot.after_effects.end());
    }
    return events;
}

bool is_open_on_the_left(model::ExpressionFactory& f, Node* interval) {
    return f.is_open_interval(interval) || f.is_left_open_interval(interval);
}

bool is_open_on_the_right(model::ExpressionFactory& f, Node* interval) {
    return f.is_open_interval(interval) || f.is_right_open_interval(interval);
}

// Where an interval condition's event goes in its slot: the opening of one
// open on the left after the instant's effects, every other before them.
std::vector<Event*>& place_of(Slot& slot, const Event* e, bool open_on_the_left) {
    return e->is_start_durative() && open_on_the_left ? slot.after_effects : slot.conditions;
}

// The simulated effects of an action at one timing point as one effect: each
// computes its values in the state before that instant, as the validator
// reads them, and all are written together.
std::shared_ptr<model::SimulatedEffectImpl> at_once(
    const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& effects) {
    if (effects.size() == 1) return effects.front();
    auto all = std::make_shared<model::SimulatedEffectImpl>();
    all->timing = effects.front()->timing;
    for (const auto& e : effects) all->fluents.insert(all->fluents.end(), e->fluents.begin(), e->fluents.end());
    all->function = [effects](const ruvel::SearchState* state, const FluentIndex& index,
                              const std::vector<Node*>& arguments) {
        std::vector<Node*> values;
        for (const auto& e : effects) {
            std::vector<Node*> part = e->function(state, index, arguments);
            if (part.size() != e->fluents.size())
                throw InternalError("A simulated effect returned ")
                    << part.size() << " values for " << e->fluents.size() << " fluents";
            values.insert(values.end(), part.begin(), part.end());
        }
        return values;
    };
    return all;
}

}  // namespace

Event* FtpPlanner::make_event(EventKind kind, Node* expression, ActionPtr action,
                              std::shared_ptr<model::SimulatedEffectImpl> simulated_effect, unsigned long pos,
                              bool is_start_durative, Event* start_time_point) {
    owned_events_.push_back(std::make_unique<Event>(kind, expression, std::move(action), simulated_effect, pos,
                                                    is_start_durative, start_time_point));
    Event* e = owned_events_.back().get();
    // The instant the successor generation reads: the simulated effect's
    // timing point, the upper end of a closing condition's interval, else the
    // lower end (or the point) of the event's interval.
    model::ExpressionFactory& f = env_.expression_factory;
    EventTime t;
    if (kind == EventKind::SIMULATED_EFFECT) {
        t.time = simulated_effect->timing->child(0);
    } else if (expression != nullptr && f.is_temporal_expression(expression)) {
        Node* interval = expression->child(0);
        const bool durative = kind == EventKind::CONDITION && !f.is_point_interval(interval);
        const bool closing = durative && !is_start_durative;
        t.time = interval->child(closing ? 1 : 0);
        t.open = is_open_on_the_left(f, interval);
        t.open_end = durative && (closing ? is_open_on_the_right(f, interval) : t.open);
    }
    if (t.time != nullptr) {
        auto [anchored, offset] = timing(f, t.time);
        t.start_anchored = anchored;
        t.offset = offset;
        t.offset_value = static_cast<double>(offset);
        t.at_start = anchored && offset == rational(0);
    }
    event_times_.emplace(e, std::move(t));
    return e;
}

void FtpPlanner::build_global_events() {
    model::ExpressionFactory& f = env_.expression_factory;
    start_plan_event = make_event(EventKind::START_PLAN, nullptr, nullptr, nullptr, 0, false, nullptr);
    end_plan_event = make_event(EventKind::END_PLAN, nullptr, nullptr, nullptr, 0, false, nullptr);

    // Only fluents that something reads or writes get a position: a static
    // fact no action mentions would only make every state longer.
    model::ExpressionFreeVars fv(env_);
    std::unordered_set<Node*> mentioned;
    // Fluents read on an argument that is no value (f(w)): any of their
    // references may be read.
    std::unordered_set<const model::FluentImpl*> read_anywhere;
    auto is_value = [&](Node* a) { return f.is_constant(a) || f.is_instance_reference(a); };
    auto mention = [&](Node* x) {
        for (Node* n : fv(x)) {
            if (!f.is_fluent_reference(n)) continue;
            mentioned.insert(n);
            if (!std::all_of(n->begin(), n->end(), is_value)) read_anywhere.insert(f.get_fluent_from_reference(n).get());
        }
    };
    InterruptionPoll poll;
    for (const auto& [_, action] : problem->actions) {
        poll();
        for (Node* x : action->expressions) mention(x);
        for (const auto& se : action->simulated_effects()) mentioned.insert(se->fluents.begin(), se->fluents.end());
    }

    model::ExpressionSimplifier simplifier(env_);
    std::map<std::string, Node*> initialised;
    IntervalGroups effects;
    IntervalGroups conditions;
    for (Node* x : problem->expressions) {
        poll();
        auto effect = get_effect(f, x, nullptr);
        if (effect) {
            if (f.is_start_anchor(effect->time) || f.is_zero(simplifier(effect->time))) {
                std::vector<Node*> args;
                if (effect->fluent->arity() > 0) args = effect->arguments;
                Node* r = f.make_fluent_reference(effect->fluent, args);
                initialised.emplace(text_of(r), r);
                mention(effect->value);
            } else {
                effects.add(x->child(0), x->child(1));
                mention(x);
            }
            continue;
        }
        if (!f.is_temporal_expression(x))
            throw InternalError("Found a problem statement without a time: ") << print_expression(x);
        conditions.add(x->child(0), x->child(1));
        mention(x);
    }
    // A simulated effect's function is handed the whole state and may read
    // any fluent, also one no statement mentions: with one, every fluent
    // with a value gets a position.
    const bool simulated = std::any_of(problem->actions.begin(), problem->actions.end(),
                                       [](const auto& entry) { return !entry.second->simulated_effects().empty(); });
    for (const auto& [text, r] : initialised) {
        poll();
        if (simulated || mentioned.count(r) != 0 || read_anywhere.count(f.get_fluent_from_reference(r).get()) != 0)
            fluent_index.emplace(r, fluent_index.size());
    }

    TimeLine start_line;
    TimeLine end_line;
    auto slot = [&](bool start_anchored, const rational& offset) -> Slot& {
        return start_anchored ? start_line[offset] : end_line[-offset];
    };
    unsigned long counter = 0;
    for (const auto& [text, x] : effects.merged(f)) {
        poll();
        // Two of the problem's writes of one fluent at one instant are a
        // double effect that every plan meets, also where one names it
        // through a constant (h(c) with c := l1 beside h(l1)). A target whose
        // argument reads a fluent (h(sel)) is known only in the state.
        std::unordered_set<Node*> targets;
        bool targets_read_fluents = false;
        Node* body = x->child(1);
        if (f.is_and(body)) {
            for (Node* assignment : *body) {
                Node* target = simplifier(assignment->child(0));
                if (!std::all_of(target->begin(), target->end(), is_value))
                    targets_read_fluents = true;
                else if (!targets.insert(target).second)
                    double_timed_effect_ = true;
            }
        }
        Event* e = make_event(EventKind::EFFECT, x, nullptr, nullptr, counter++, false, nullptr);
        if (targets_read_fluents) timed_effects_on_state_targets_.insert(e);
        const EventTime& t = event_time(e);
        slot(t.start_anchored, t.offset).effects.push_back(e);
    }
    for (const auto& [text, x] : conditions.merged(f)) {
        poll();
        // A condition of the problem that simplifies to false (a goal with a
        // conjunct false) holds in no plan.
        Node* body = simplifier(x->child(1));
        if (f.is_boolean_constant(body) && !f.get_boolean_constant(body)) condition_never_holds_ = true;
        Node* interval = x->child(0);
        if (f.is_point_interval(interval)) {
            Event* e = make_event(EventKind::CONDITION, x, nullptr, nullptr, counter++, false, nullptr);
            const EventTime& t = event_time(e);
            slot(t.start_anchored, t.offset).conditions.push_back(e);
            continue;
        }
        Event* opening = make_event(EventKind::CONDITION, x, nullptr, nullptr, counter, true, nullptr);
        Event* closing = make_event(EventKind::CONDITION, x, nullptr, nullptr, counter + 1, false, opening);
        counter += 2;
        const EventTime& to = event_time(opening);
        place_of(slot(to.start_anchored, to.offset), opening, to.open).push_back(opening);
        const EventTime& tc = event_time(closing);
        slot(tc.start_anchored, tc.offset).conditions.push_back(closing);
    }
    start_global_events = concatenate(start_line);
    end_global_events = concatenate(end_line);
}

void FtpPlanner::build_action_events() {
    model::ExpressionFactory& f = env_.expression_factory;
    const rational zero(0);
    // An untimed statement of an action holds, or happens, at its start.
    Node* at_start = f.make_point_interval(f.make_start_anchor());
    InterruptionPoll poll;
    for (const auto& [name, action] : problem->actions) {
        poll();
        model::CheckContainsWalker has_duration(env_, model::ExpressionKind::Duration);
        std::vector<Node*> constraints;
        IntervalGroups effects;
        IntervalGroups conditions;
        // Effects whose value reads the duration: (interval, assignment).
        std::vector<std::pair<Node*, Node*>> reading_duration;
        for (Node* x : action->expressions) {
            Node* interval = f.is_temporal_expression(x) ? x->child(0) : at_start;
            Node* body = f.is_temporal_expression(x) ? x->child(1) : x;
            // An assignment to a fluent is an effect, whatever its value reads.
            const bool effect = f.is_assign(body) && !f.is_duration_anchor(body->child(0));
            if (effect && has_duration(body))
                reading_duration.emplace_back(interval, body);
            else if (has_duration(body))
                constraints.push_back(body);
            else if (effect)
                effects.add(interval, body);
            else
                conditions.add(interval, body);
        }
        if (!reading_duration.empty()) {
            Node* duration = model::fixed_duration(env_, constraints);
            if (duration == nullptr)
                throw InvalidParameterError("An effect reads the duration of an action whose duration is not fixed: ")
                    << print_expression(reading_duration.front().second);
            model::ExpressionSubstituter with_duration(env_, {{f.make_duration_anchor(), duration}}, {}, false);
            for (const auto& [interval, body] : reading_duration) effects.add(interval, with_duration(body));
        }
        // Timing point -> the simulated effects there, in list order, then
        // as one effect.
        std::unordered_map<Node*, std::vector<std::shared_ptr<model::SimulatedEffectImpl>>> by_timing;
        std::vector<Node*> timings;
        for (const auto& se : action->simulated_effects()) {
            auto& at = by_timing[se->timing];
            if (at.empty()) timings.push_back(se->timing);
            at.push_back(se);
        }
        std::unordered_map<Node*, std::shared_ptr<model::SimulatedEffectImpl>> simulated;
        for (const auto& [timing, effects] : by_timing) simulated.emplace(timing, at_once(effects));

        rational latest_start = zero;
        rational latest_end = zero;
        auto note = [&](Node* time) {
            auto [anchored, offset] = timing(f, time);
            rational& latest = anchored ? latest_start : latest_end;
            if (offset > latest) latest = offset;
        };
        for (const auto& [interval, bodies] : effects.groups()) note(interval->child(0));
        for (const auto& se : action->simulated_effects()) note(se->timing->child(0));
        for (const auto& [interval, bodies] : conditions.groups()) {
            note(interval->child(0));
            if (!f.is_point_interval(interval)) note(interval->child(1));
        }

        // The nominal duration only places end-anchored events on the line.
        rational nominal;
        if (latest_start > zero && latest_end > zero) {
            model::DurationLimits limits;
            for (Node* c : constraints) limits.add(f, c);
            const Bound<rational>& lower = limits.lower;
            const Bound<rational>& upper = limits.upper;
            duration_bounds.emplace(action, std::make_pair(lower, upper));
            if (limits.empty()) without_duration_.insert(action.get());
            nominal = upper.value == rational(-1) || limits.empty() ? lower.value + rational(1)
                                                                    : (lower.value + upper.value) / rational(2);
        } else {
            duration_constraints.emplace(action, constraints);
            nominal = latest_start > zero ? latest_start + rational(1)
                                          : (latest_end > zero ? latest_end + rational(1) : rational(1));
        }
        // A fixed duration places every event at its true time, so that an
        // event at end - d is read with the start's: its conditions before
        // the start's effects.
        if (Node* fixed = model::fixed_duration(env_, constraints); fixed != nullptr) nominal = model::numeric_value(f, fixed);

        // Conditions that hold from the start, closed on the left: tested when
        // the action opens.
        std::vector<Node*> at_start;
        for (const auto& [interval, bodies] : conditions.groups()) {
            if (is_open_on_the_left(f, interval)) continue;
            auto [anchored, offset] = timing(f, interval->child(0));
            if (anchored && offset == zero) at_start.push_back(f.make_and(bodies));
        }
        Node* start_expression = nullptr;
        if (!at_start.empty())
            start_expression =
                f.make_temporal_expression(f.make_point_interval(f.make_start_anchor()), f.make_and(at_start));
        // The same test in the order the action's expressions were created.
        std::vector<Node*>& start_bodies = start_conditions_[action];
        for (Node* x : action->expressions) {
            if (!f.is_temporal_expression(x)) {
                if (!has_duration(x) && !f.is_assign(x)) start_bodies.push_back(x);
                continue;
            }
            if (f.is_assign(x->child(1))) continue;
            Node* interval = x->child(0);
            if (is_open_on_the_left(f, interval) || !f.is_start_anchor(interval->child(0))) continue;
            start_bodies.push_back(x->child(1));
        }

        Event* start = make_event(EventKind::START_ACTION, start_expression, action, nullptr, 0, false, nullptr);
        Event* end = make_event(EventKind::END_ACTION, nullptr, action, nullptr, 0, false, nullptr);
        action_start_end.emplace(action, std::make_pair(start, end));

        TimeLine line;
        auto slot = [&](bool anchored, const rational& offset) -> Slot& {
            return line[anchored ? offset : nominal - offset];
        };
        unsigned long counter = 1;
        // An effect event carries the simulated effects of its instant.
        std::set<Node*> carried;
        for (const auto& [text, x] : effects.merged(f)) {
            Node* interval = x->child(0);
            std::shared_ptr<model::SimulatedEffectImpl> se;
            auto it = simulated.find(interval);
            if (it != simulated.end()) {
                se = it->second;
                carried.insert(interval);
            }
            Event* e = make_event(EventKind::EFFECT, x, action, se, counter++, false, nullptr);
            const EventTime& t = event_time(e);
            slot(t.start_anchored, t.offset).effects.push_back(e);
        }
        for (const auto& [text, x] : conditions.merged(f)) {
            Node* interval = x->child(0);
            if (f.is_point_interval(interval)) {
                auto [anchored, offset] = timing(f, interval->child(0));
                if (anchored && offset == zero) continue;  // part of the start event
                Event* e = make_event(EventKind::CONDITION, x, action, nullptr, counter++, false, nullptr);
                slot(anchored, offset).conditions.push_back(e);
                continue;
            }
            Event* opening = make_event(EventKind::CONDITION, x, action, nullptr, counter, true, nullptr);
            Event* closing = make_event(EventKind::CONDITION, x, action, nullptr, counter + 1, false, opening);
            counter += 2;
            const EventTime& to = event_time(opening);
            place_of(slot(to.start_anchored, to.offset), opening, to.open).push_back(opening);
            const EventTime& tc = event_time(closing);
            slot(tc.start_anchored, tc.offset).conditions.push_back(closing);
        }
        // Simulated effects not carried by an effect event get an event of
        // their own per timing point.
        for (Node* timing : timings) {
            if (carried.count(timing) != 0) continue;
            Event* e = make_event(EventKind::SIMULATED_EFFECT, nullptr, action, simulated.at(timing), counter++, false,
                                  nullptr);
            const EventTime& t = event_time(e);
            slot(t.start_anchored, t.offset).effects.push_back(e);
        }
        action_events.emplace(action, concatenate(line));
    }
}

void FtpPlanner::index_written_fluents() {
    model::ExpressionFactory& f = env_.expression_factory;
    std::map<std::string, Node*> written;
    auto note = [&](Node* r) {
        if (fluent_index.count(r) != 0) return;
        for (Node* a : *r)
            if (!f.is_constant(a) && !f.is_instance_reference(a)) return;
        written.emplace(text_of(r), r);
    };
    InterruptionPoll poll;
    for (const auto& event : owned_events_) {
        poll();
        if (event->kind() == EventKind::EFFECT) {
            Node* body = event->expression()->child(1);
            if (f.is_and(body)) {
                for (Node* assignment : *body) note(assignment->child(0));
            } else {
                note(body->child(0));
            }
        }
        if (auto se = event->simulated_effect())
            for (Node* r : se->fluents) note(r);
    }
    for (const auto& [text, r] : written) {
        poll();
        fluent_index.emplace(r, fluent_index.size());
    }
    // Then those only read: they never have a value, and the heuristics read
    // them as such.
    model::ExpressionFreeVars fv(env_);
    std::map<std::string, Node*> read;
    for (const auto& event : owned_events_) {
        poll();
        if (event->expression() == nullptr) continue;
        for (Node* r : fv(event->expression())) {
            if (!f.is_fluent_reference(r) || fluent_index.count(r) != 0) continue;
            if (std::all_of(r->begin(), r->end(), [&](Node* a) { return f.is_constant(a) || f.is_instance_reference(a); }))
                read.emplace(text_of(r), r);
        }
    }
    for (const auto& [text, r] : read) {
        poll();
        fluent_index.emplace(r, fluent_index.size());
    }
}

const std::vector<Node*>& FtpPlanner::references_of(const model::FluentImpl* fluent) {
    if (!references_by_fluent_) {
        // Every reference an event names with values for arguments, and
        // every reference with a position, by fluent; then per fluent the
        // key that the references open on it share.
        model::ExpressionFactory& f = env_.expression_factory;
        model::ExpressionSimplifier simplify(env_);
        std::unordered_map<const model::FluentImpl*, std::set<Node*>> named;
        InterruptionPoll poll;
        for (const auto& event : owned_events_) {
            poll();
            for (const model::StatementTouch& t : model::statement_touches(f, simplify, event->expression())) {
                if (!t.named.open) named[f.get_fluent_from_reference(t.named.node).get()].insert(t.named.node);
            }
            if (auto se = event->simulated_effect())
                for (Node* r : se->fluents) named[f.get_fluent_from_reference(r).get()].insert(r);
        }
        for (const auto& [reference, position] : fluent_index)
            named[f.get_fluent_from_reference(reference).get()].insert(reference);
        references_by_fluent_.emplace();
        for (auto& [key, references] : named) {
            poll();
            (*references_by_fluent_)[key].assign(references.begin(), references.end());
        }
    }
    auto it = references_by_fluent_->find(fluent);
    if (it != references_by_fluent_->end()) return it->second;
    static const std::vector<Node*> none;
    return none;
}

const std::set<Node*>& FtpPlanner::get_fluents(Event* e, model::ExpressionFreeVars& fv) {
    auto it = event_fluents.find(e);
    if (it != event_fluents.end()) return it->second;
    model::ExpressionFactory& f = env_.expression_factory;
    // Each reference as the fluent it names once constants are read (h(c)
    // with c := l1 is h(l1)); one whose arguments read fluents may name
    // any reference of its fluent, and takes them all, with a key of the
    // whole fluent that such references share.
    model::ExpressionSimplifier simplify(env_);
    std::set<Node*> fluents;
    auto add_named = [&](const model::NamedReference& n) {
        if (!n.open) {
            fluents.insert(n.node);
            return;
        }
        auto fluent = f.get_fluent_from_reference(n.node);
        fluents.insert(f.make_fluent_reference(fluent, {}));
        const std::vector<Node*>& all = references_of(fluent.get());
        fluents.insert(all.begin(), all.end());
    };
    auto add = [&](Node* reference) { add_named(model::named_reference(f, simplify, reference)); };
    // What the event's statement touches, as validate reads it: also as
    // any reference of a fluent its caller's action names through a fluent
    // argument.
    auto through = named_through_fluents_.find(e->action_ptr());
    for (const model::StatementTouch& t : model::statement_touches(f, simplify, e->expression())) {
        model::NamedReference n = t.named;
        if (through != named_through_fluents_.end() &&
            through->second->count(f.get_fluent_from_reference(n.node).get()) != 0)
            n.open = true;
        add_named(n);
    }
    if (e->simulated_effect())
        for (Node* r : e->simulated_effect()->fluents) add(r);
    // A simulated effect's function is handed the whole state and may read
    // any fluent: its event touches them all, so that it is ordered after
    // the effects it reads and apart from other steps' effects.
    if (e->simulated_effect())
        for (const auto& [reference, position] : fluent_index) fluents.insert(reference);
    if (e->kind() == EventKind::START_ACTION) {
        // A duration read from the state is read when the action starts.
        auto constraints = duration_constraints.find(e->action());
        if (constraints != duration_constraints.end())
            for (Node* c : constraints->second)
                for (Node* n : fv(c))
                    if (f.is_fluent_reference(n)) add(n);
    }
    return event_fluents.emplace(e, std::move(fluents)).first->second;
}

}  // namespace ruvel::tp::ftp
