// The first state of a search: the initial values, and the problem's timed
// events fixed at their absolute times in the network, waiting in one chain
// anchored at the plan's start and one anchored at its end.
#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/expression_factory.h"
#include "core/interruption.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/initial_values.h"
#include "model/problem_instance.h"
#include "planners/tp/ftp/ftp_planner.h"
#include "planners/tp/ftp/network_value.h"

namespace ruvel::tp::ftp {

template <typename T>
SearchState<T>* FtpPlanner::initial_state() {
    if (double_timed_effect_ || condition_never_holds_) return nullptr;
    model::ExpressionFactory& f = env_.expression_factory;
    auto s = std::make_unique<SearchState<T>>(fluent_index.size(), std::max<std::size_t>(1, heuristics.size()),
                                              epsilon);
    {
        ExpressionEvaluator evaluator(env_, fluent_index, *s);
        InterruptionPoll poll;
        for (Node* x : problem->expressions) {
            poll();
            auto effect = get_effect(f, x, nullptr);
            if (!effect) continue;
            if (!f.is_start_anchor(effect->time) && !f.is_zero(evaluator(effect->time))) continue;
            std::vector<Node*> args;
            if (effect->fluent->arity() > 0) args = effect->arguments;
            Node* r = f.make_fluent_reference(effect->fluent, args);
            // An initial value that reads a fluent without a value cannot be
            // given, even to a fact nothing mentions: no plan can start.
            Node* value;
            try {
                value = evaluator(effect->value);
            } catch (const UndefinedValue&) {
                return nullptr;
            }
            auto position = fluent_index.find(r);
            if (position == fluent_index.end()) continue;  // a fact nothing mentions
            // The same value given again is no second initialisation (the
            // planner's constructor refused different ones).
            if (Node* given = s->value(position->second); given != nullptr && model::same_initial_value(f, given, value))
                continue;
            s->set_value(fluent_index, r, value);
        }
    }

    auto& tn = *s->tn;
    const EventInstance plan_start(start_plan_event, 0);
    const EventInstance plan_end(end_plan_event, 0);
    // The plan ends after the problem's timed events, a timed effect as long
    // after as after an action's end, so that the goals read it. The events
    // are fixed, so the one that ends latest that way bounds the plan's end
    // for all of them.
    auto end_after = [&](const Event* ev) { return event_time(ev).offset + (ev->is_effect() ? end_gap_ : rational(0)); };
    // A condition read at time 0 is tested now; every other event waits, one
    // over an interval open at 0 among them: it holds only after the effects
    // of that instant.
    auto waits = [&](const Event* ev) {
        const EventTime& t = event_time(ev);
        return !(t.offset == rational(0) && ev->kind() == EventKind::CONDITION &&
                 (!ev->is_durative_condition(f) || ev->is_start_durative()) && !t.open_end);
    };
    const Event* last = nullptr;
    for (const Event* ev : start_global_events)
        if (waits(ev) && (last == nullptr || end_after(last) < end_after(ev))) last = ev;

    EventGroup start_group;
    for (Event* ev : start_global_events) {
        const EventTime& t = event_time(ev);
        if (!waits(ev)) {
            if (!check(env_, *s, ev->expression()->child(1), fluent_index)) return nullptr;
            if (ev->is_durative_condition(f)) s->active_conditions.insert(ev);
            continue;
        }
        const EventInstance instance(ev, s->next_index++);
        start_group.push_back(instance);
        const T o = network_value<T>(t.offset, t.offset_value);
        tn.add_le(interpreter, plan_start, instance, -o);
        tn.add_le(interpreter, instance, plan_start, o);
        // Named in the same order whichever event bounds the end.
        const unsigned end_id = interpreter.get_id(plan_end);
        if (ev == last) {
            const T gap = ev->is_effect() ? network_value<T>(end_gap_, end_gap_value_) : T(0);
            tn.add_le(interpreter.get_id(instance), end_id, -gap);
        }
    }
    if (!start_group.empty()) s->todo_groups.push_back(std::move(start_group));

    EventGroup end_group;
    for (Event* ev : end_global_events) {
        const EventTime& t = event_time(ev);
        const EventInstance instance(ev, s->next_index++);
        end_group.push_back(instance);
        const T o = network_value<T>(t.offset, t.offset_value);
        tn.add_le(interpreter, instance, plan_end, -o);
        tn.add_le(interpreter, plan_end, instance, o);
    }
    if (!end_group.empty()) s->todo_groups.push_back(std::move(end_group));
    return s.release();
}

std::span<const EventInstance> FtpPlanner::orderable_part(const EventGroup& group) const {
    const Event* front = group.front().first;
    if (front->action_ptr() != nullptr || !(front->kind() == EventKind::CONDITION || front->is_effect()))
        return group;
    // The chain lies in the order of time: ascending offsets from the start,
    // descending ones before the end.
    const EventTime& f = event_time(front);
    std::size_t k = 1;
    for (; k < group.size(); ++k) {
        const EventTime& t = event_time(group[k].first);
        const rational gap = f.start_anchored ? t.offset - f.offset : f.offset - t.offset;
        if (gap >= epsilon) break;
    }
    return std::span<const EventInstance>(group.data(), k);
}

const FtpPlanner::FixedPoint& FtpPlanner::find_fixed_point(unsigned id) const {
    if (id >= fixed_points_.size()) fixed_points_.resize(interpreter.keys.size());
    FixedPoint& p = fixed_points_.at(id);
    if (p.anchor != FixedPoint::Anchor::UNKNOWN) return p;
    const Event* e = interpreter.keys[id].first;
    if (e->action_ptr() != nullptr || !(e->kind() == EventKind::CONDITION || e->is_effect())) {
        p.anchor = FixedPoint::Anchor::NONE;
        return p;
    }
    const EventTime& t = event_time(e);
    p.anchor = t.start_anchored ? FixedPoint::Anchor::PLAN_START : FixedPoint::Anchor::PLAN_END;
    p.position = t.start_anchored ? t.offset_value : -t.offset_value;
    p.exact_position = t.start_anchored ? t.offset : -t.offset;
    return p;
}

template <typename T>
void FtpPlanner::add_orderings(TemporalNetwork<EventInstance, T>& tn, unsigned source,
                               const std::vector<std::pair<unsigned, T>>& targets) const {
    // Every point follows the plan's start, so a source with a positive
    // earliest time lies there through a chain of constraints from the start.
    // A target fixed after the start that the constraint t(target) >=
    // t(source) - bound would move later moves the start with it, and the
    // source and the target again: a cycle no schedule meets.
    auto source_label = tn.labels.find(source);
    if (tn.consistent && source_label != tn.labels.end() && source_label->second > tn.tolerance) {
        for (const auto& [target, bound] : targets) {
            if (fixed_point(target).anchor != FixedPoint::Anchor::PLAN_START) continue;
            auto target_label = tn.labels.find(target);
            if (target_label == tn.labels.end()) continue;
            T raised = source_label->second;
            raised -= bound;
            if ((raised - target_label->second) > tn.tolerance) {
                tn.consistent = false;
                return;
            }
        }
    }
    tn.add_le_from(source, targets);
}

template void FtpPlanner::add_orderings(TemporalNetwork<EventInstance, double>&, unsigned,
                                        const std::vector<std::pair<unsigned, double>>&) const;
template void FtpPlanner::add_orderings(TemporalNetwork<EventInstance, rational>&, unsigned,
                                        const std::vector<std::pair<unsigned, rational>>&) const;
template SearchState<double>* FtpPlanner::initial_state();
template SearchState<rational>* FtpPlanner::initial_state();

}  // namespace ruvel::tp::ftp
