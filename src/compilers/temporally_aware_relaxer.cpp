#include "compilers/temporally_aware_relaxer.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "compilers/interval_groups.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "core/numbers.h"
#include "core/to_nnf.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// What happens at one instant of an action, relative to its start.
struct TimePoint {
    std::vector<Node*> conditions;
    // At the start's instant, the conditions timed from the end (`[end - 2]
    // r` or the end of `[start, end - 2] r` at nominal duration 2): each a
    // part of its own after the opening, as the search keeps them pending
    // after the start.
    std::vector<Node*> from_end;
    std::vector<Node*> effects;
    // The open lower ends (`(start + 1, end] p`): reached just after the
    // instant's effects, before any later instant however close.
    std::vector<Node*> after_effects;
};

}  // namespace

TemporallyAwareRelaxer::TemporallyAwareRelaxer(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : LimitedTransformer(problem, {.map_back_plan = "Map back not implemented!",
                                   .map_back_action = "Map back not implemented!",
                                   .map_forward_action = "Map forward not implemented!"}),
      part_names(problem.get()) {}

TemporallyAwareRelaxer::~TemporallyAwareRelaxer() = default;

const std::string& TemporallyAwareRelaxer::get_action_fresh_name(std::shared_ptr<ActionImpl> action) {
    return part_names.numbered(action->name(), name_counter);
}

void TemporallyAwareRelaxer::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    require_flat_problem(problem, FlatPhase::TemporalRelaxation);

    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;

    ToNNF nnf(env);
    ExpressionSimplifier simplifier(env);
    CheckContainsWalker contains_duration(env, ExpressionKind::Duration);

    auto fluents = problem_fluents(problem);
    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);
    auto user_types = problem_user_types(problem);

    Node* start_point = ef.make_point_interval(ef.make_start_anchor());
    Node* end_point = ef.make_point_interval(ef.make_end_anchor());
    Node* true_node = ef.make_boolean_constant(true);
    Node* false_node = ef.make_boolean_constant(false);
    auto at_start = [&](Node* x) { return ef.make_temporal_expression(start_point, x); };
    auto at_end = [&](Node* x) { return ef.make_temporal_expression(end_point, x); };
    std::shared_ptr<BooleanTypeBase> boolean = mf.make_boolean_type();

    std::vector<std::shared_ptr<ActionImpl>> actions;
    InterruptionPoll poll;
    for (const auto& entry : problem.actions) {
        poll();
        // A named variable, not a structured binding: the lambdas below capture it.
        const std::shared_ptr<ActionImpl>& action = entry.second;
        Bound<rational> lower{rational(0), false};
        Bound<rational> upper{rational(-1), false};
        std::vector<Node*> duration_constraints;
        // Grouped as the forward planner groups its events, whose order the
        // parts keep.
        IntervalGroups effects_by_interval;
        IntervalGroups conditions_by_interval;
        // Effects whose value reads the duration: (interval, assignment).
        std::vector<std::pair<Node*, Node*>> reading_duration;

        for (Node* e : action->expressions) {
            if (!ef.is_temporal_expression(e)) {
                // An untimed condition holds, and an untimed assignment
                // happens, at the action's start.
                if (contains_duration(e))
                    duration_constraints.push_back(e);
                else if (ef.is_assign(e))
                    effects_by_interval.add(start_point, e);
                else
                    conditions_by_interval.add(start_point, e);
                continue;
            }
            Node* interval = e->child(0);
            Node* body = e->child(1);
            if (ef.is_assign(body)) {
                if (!ef.is_point_interval(interval)) continue;
                // An assignment to a fluent is an effect, whatever its value
                // reads.
                if (ef.is_duration_anchor(body->child(0)))
                    duration_constraints.push_back(body);
                else if (contains_duration(body))
                    reading_duration.emplace_back(interval, body);
                else
                    effects_by_interval.add(interval, body);
            } else if (contains_duration(body)) {
                duration_constraints.push_back(body);
            } else {
                conditions_by_interval.add(interval, body);
            }
        }

        // The nominal duration at which the action's time points are laid out.
        std::vector<std::pair<bool, rational>> timings;
        for (const auto& [interval, _] : effects_by_interval.groups())
            timings.push_back(timing(ef, interval->child(0)));
        for (const auto& [interval, _] : reading_duration) timings.push_back(timing(ef, interval->child(0)));
        for (const auto& effect : action->simulated_effects()) timings.push_back(timing(ef, effect->timing->child(0)));
        for (const auto& [interval, _] : conditions_by_interval.groups()) {
            timings.push_back(timing(ef, interval->child(0)));
            if (!ef.is_point_interval(interval)) timings.push_back(timing(ef, interval->child(1)));
        }
        rational latest_start(0), latest_end(0);
        for (const auto& [start_based, offset] : timings) {
            rational& latest = start_based ? latest_start : latest_end;
            if (offset > latest) latest = offset;
        }
        // Constraints that read the state give no bound here.
        std::vector<Node*> read_from_state;
        for (Node* c : duration_constraints) update_duration_bound(ef, c, lower, upper, &read_from_state);
        const bool fixed = read_from_state.empty() && upper.value == lower.value && !lower.strict && !upper.strict;
        rational nominal(1);
        if (fixed) {
            // Every time point at its true time, as the search places them.
            nominal = lower.value;
        } else if (latest_start > rational(0) && latest_end > rational(0)) {
            nominal = upper.value != rational(-1) ? (lower.value + upper.value) / rational(2)
                                                  : lower.value + rational(1);
        } else if (latest_start > rational(0)) {
            nominal = latest_start + rational(1);
        } else if (latest_end > rational(0)) {
            nominal = latest_end + rational(1);
        }
        auto relative = [&](const std::pair<bool, rational>& t) {
            return t.first ? t.second : nominal - t.second;
        };

        // An effect reads a fixed duration as its value; the forward planner
        // refuses any other, and the relaxation reads the nominal one.
        ExpressionSubstituter with_duration(env, {{ef.make_duration_anchor(), ef.make_rational_constant(nominal)}},
                                            {}, false);
        for (const auto& [interval, body] : reading_duration)
            effects_by_interval.add(interval, simplifier(with_duration(body)));

        // The fluents the simulated effects of each timing point write, in
        // order of first appearance, which the relaxation keeps: the effect
        // event at that interval carries them, or one of their own follows
        // the instant's effects, as the search makes its events.
        std::vector<Node*> simulated_timings;
        std::unordered_map<Node*, std::vector<Node*>> simulated_fluents;
        for (const auto& effect : action->simulated_effects()) {
            auto [it, fresh] = simulated_fluents.try_emplace(effect->timing);
            if (fresh) simulated_timings.push_back(effect->timing);
            it->second.insert(it->second.end(), effect->fluents.begin(), effect->fluents.end());
        }
        // The assignments of `own` (null for none), then each fluent of
        // `fluents` written by none of them keeping its value.
        auto with_kept = [&](Node* interval, Node* own, const std::vector<Node*>& fluents) {
            std::vector<Node*> body;
            if (own != nullptr && ef.is_and(own))
                body.assign(own->begin(), own->end());
            else if (own != nullptr)
                body.push_back(own);
            std::unordered_set<Node*> written;
            for (Node* x : body) written.insert(x->child(0));
            for (Node* f : fluents)
                if (written.insert(f).second) body.push_back(ef.make_assign(f, f));
            return ef.make_temporal_expression(interval, ef.make_and(body));
        };
        std::map<rational, TimePoint> table;
        for (const auto& [_, effect] : effects_by_interval.merged(ef)) {
            Node* interval = effect->child(0);
            Node* carrying = effect;
            if (auto it = simulated_fluents.find(interval); it != simulated_fluents.end()) {
                carrying = with_kept(interval, effect->child(1), it->second);
                simulated_fluents.erase(it);
            }
            table[relative(timing(ef, interval->child(0)))].effects.push_back(carrying);
        }
        for (Node* interval : simulated_timings) {
            auto it = simulated_fluents.find(interval);
            if (it == simulated_fluents.end()) continue;
            table[relative(timing(ef, interval->child(0)))].effects.push_back(with_kept(interval, nullptr, it->second));
        }
        for (const auto& merged : conditions_by_interval.merged(ef)) {
            // A named variable, not a structured binding: the lambda below
            // captures it.
            Node* condition = merged.second;
            Node* interval = condition->child(0);
            // The row of a condition read at `t`, at `time` on the line.
            auto place = [&](const std::pair<bool, rational>& t, const rational& time) {
                TimePoint& row = table[time];
                (time == rational(0) && !t.first ? row.from_end : row.conditions).push_back(condition);
            };
            auto low = timing(ef, interval->child(0));
            if (ef.is_point_interval(interval)) {
                place(low, relative(low));
                continue;
            }
            if (ef.is_open_interval(interval) || ef.is_left_open_interval(interval))
                table[relative(low)].after_effects.push_back(condition);
            else
                place(low, relative(low));
            auto high = timing(ef, interval->child(1));
            place(high, relative(high));
        }

        const bool opening = table[rational(0)].conditions.empty();
        std::size_t k = opening ? 1 : 0;
        for (const auto& [time, row] : table) {
            if (!row.conditions.empty()) k += time == rational(0) ? 1 : row.conditions.size();
            k += row.from_end.size() + row.effects.size() + row.after_effects.size();
        }

        auto& chain = new_fluent[action];
        for (std::size_t i = 1; i <= k; ++i) {
            auto fluent = mf.make_fluent(part_names.plain_or_numbered("_f_" + std::to_string(i) + "_" + action->name(),
                                                                      name_counter),
                                         boolean, {}, {});
            chain[i] = ef.make_fluent_reference(fluent, {});
            fluents.push_back(fluent);
        }
        auto& parts = new_action[action];

        // Part i moves the chain to index i + 1 (back to 1 after the last
        // part) and clears every other chain fluent.
        std::size_t i = 1;
        auto add_part = [&](Node* condition, std::vector<Node*> effects) {
            for (std::size_t j = 1; j <= k; ++j) {
                effects.push_back(j == i ? at_end(ef.make_assign(chain.at(i % k + 1), true_node))
                                         : at_end(ef.make_assign(chain.at(j % k + 1), false_node)));
            }
            std::vector<Node*> part_expressions{at_start(condition)};
            part_expressions.insert(part_expressions.end(), effects.begin(), effects.end());
            auto part = mf.make_action(get_action_fresh_name(action), {}, action->is_process(), {},
                                       part_expressions, {});
            actions.push_back(part);
            parts.push_back(part);
            ++i;
        };

        if (opening) add_part(chain.at(i), {});
        for (const auto& [time, row] : table) {
            if (!row.conditions.empty()) {
                if (time == rational(0)) {
                    std::vector<Node*> operands{chain.at(i)};
                    for (Node* c : row.conditions) operands.push_back(c->child(1));
                    add_part(simplifier(nnf(ef.make_and(operands))), {});
                } else {
                    for (Node* c : row.conditions)
                        add_part(simplifier(nnf(ef.make_and(chain.at(i), c->child(1)))), {});
                }
            }
            for (Node* c : row.from_end) add_part(simplifier(nnf(ef.make_and(chain.at(i), c->child(1)))), {});
            for (Node* effect : row.effects) {
                Node* body = effect->child(1);
                std::vector<Node*> effects;
                if (ef.is_and(body)) {
                    for (Node* x : *body) effects.push_back(at_end(x));
                } else {
                    effects.push_back(at_end(body));
                }
                add_part(chain.at(i), effects);
            }
            for (Node* c : row.after_effects) add_part(simplifier(nnf(ef.make_and(chain.at(i), c->child(1)))), {});
        }
    }

    // Assignments the problem makes at a later time become actions of their own.
    std::vector<Node*> kept;
    std::uint64_t timed_effects = 0;
    for (Node* e : problem.expressions) {
        poll();
        if (ef.is_temporal_expression(e) && ef.is_assign(e->child(1)) && ef.is_point_interval(e->child(0))) {
            Node* time = e->child(0)->child(0);
            if (!ef.is_start_anchor(time) && !ef.is_zero(time)) {
                std::string name;
                do {
                    name = "_action_til_" + std::to_string(timed_effects++);
                } while (part_names.is_taken(name));
                actions.push_back(mf.make_action(part_names.take(name), {}, false, {}, {at_end(e->child(1))}, {}));
                continue;
            }
        }
        kept.push_back(e);
    }

    auto label_orderings = problem_label_orderings(problem);
    result_problem =
        mf.make_problem_instance(actions, fluents, constants, instances, user_types, kept, label_orderings, {});
}

}  // namespace ruvel::model
