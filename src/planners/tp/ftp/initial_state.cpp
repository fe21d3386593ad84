// The first state of a search: the initial values, and the problem's timed
// events fixed at their absolute times in the network, waiting in one chain
// anchored at the plan's start and one anchored at its end.
#include <algorithm>
#include <memory>

#include "core/expression_factory.h"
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
    if (double_timed_effect_) return nullptr;
    model::ExpressionFactory& f = env_.expression_factory;
    auto s = std::make_unique<SearchState<T>>(fluent_index.size(), std::max<std::size_t>(1, heuristics.size()),
                                              epsilon);
    {
        ExpressionEvaluator evaluator(env_, fluent_index, *s);
        for (Node* x : problem->expressions) {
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
            } catch (const FluentWithoutValue&) {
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
    EventGroup start_group;
    for (Event* ev : start_global_events) {
        const EventTime& t = event_time(ev);
        const bool durative = ev->is_durative_condition(f);
        // A condition read at time 0 is tested now; one over an interval open
        // at 0 holds only after the effects of that instant and waits for
        // them.
        if (t.offset == rational(0) && ev->kind() == EventKind::CONDITION && (!durative || ev->is_start_durative()) &&
            !t.open_end) {
            if (!check(env_, *s, ev->expression()->child(1), fluent_index)) return nullptr;
            if (durative) s->active_conditions.insert(ev);
            continue;
        }
        const EventInstance instance(ev, s->next_index++);
        start_group.push_back(instance);
        const T o = network_value<T>(t.offset, t.offset_value);
        tn.add_le(interpreter, plan_start, instance, -o);
        tn.add_le(interpreter, instance, plan_start, o);
        // The plan ends after the problem's timed events, a timed effect as
        // long after as after an action's end, so that the goals read it.
        const T gap = ev->is_effect() ? network_value<T>(end_gap_, end_gap_value_) : T(0);
        tn.add_le(interpreter, instance, plan_end, -gap);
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

template SearchState<double>* FtpPlanner::initial_state();
template SearchState<rational>* FtpPlanner::initial_state();

}  // namespace ruvel::tp::ftp
