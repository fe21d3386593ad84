#include "compilers/intermediate_effects_compiler.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/free_vars.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/log.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/partial_order_temporal_plan.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

using NodeMap = std::unordered_map<Node*, Node*>;
using Parameters = std::vector<std::shared_ptr<ParameterImpl>>;

const char* const kIntermediateEffectsUnknownAction = "Found an action that is unknown to the intermediate effects compiler!";

// duration := v, standing alone or as the body of a temporal expression; its
// value v, or null.
Node* duration_value(ExpressionFactory& ef, Node* e) {
    Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
    if (ef.is_assign(body) && ef.is_duration_anchor(body->child(0))) return body->child(1);
    return nullptr;
}

bool is_bare_anchor(ExpressionFactory& ef, Node* n) { return ef.is_start_anchor(n) || ef.is_end_anchor(n); }

// A sub-action under construction: its name, fresh parameters, the map from
// the input action's parameter references to its own and its expressions.
struct Part {
    std::string name;
    Parameters parameters;
    NodeMap parameter_map;
    std::vector<Node*> expressions;
};

}  // namespace

IntermediateEffectsCompiler::IntermediateEffectsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                                         rational epsilon)
    : LimitedTransformer(problem, {}), epsilon_(std::move(epsilon)), names_(problem.get()) {}

IntermediateEffectsCompiler::~IntermediateEffectsCompiler() = default;

const std::string& IntermediateEffectsCompiler::get_fluent_fresh_name(const std::shared_ptr<FluentImpl>& fluent,
                                                                      const char* tag) {
    return names_.plain_or_numbered(tag != nullptr ? std::string("f_") + tag : fluent->name(), fluent_counter_);
}

const std::string& IntermediateEffectsCompiler::get_action_fresh_name(const std::shared_ptr<ActionImpl>& action,
                                                                      const char* tag) {
    return names_.plain_or_numbered(tag != nullptr ? action->name() + "_" + tag : action->name(), action_counter_);
}

void IntermediateEffectsCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    require_flat_problem(problem, FlatPhase::IntermediateEffects);
    RUVEL_LOG(DEBUG) << "Intermediate effects compiler started!";

    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;
    ExpressionSimplifier simplifier(env);


    RUVEL_LOG(DEBUG) << "--> Re-introduce the top-level types, instances, fluents and constants";
    auto fluents = problem_fluents(problem);
    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);
    auto user_types = problem_user_types(problem);

    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    Node* duration = ef.make_duration_anchor();
    Node* true_node = ef.make_boolean_constant(true);
    Node* false_node = ef.make_boolean_constant(false);
    auto boolean = mf.make_boolean_type();
    auto at = [&](Node* time, Node* body) { return ef.make_temporal_expression(ef.make_point_interval(time), body); };
    auto interval_over = [&](bool open_left, bool open_right) {
        return open_left ? (open_right ? ef.make_open_interval(start, end) : ef.make_left_open_interval(start, end))
                         : (open_right ? ef.make_right_open_interval(start, end) : ef.make_closed_interval(start, end));
    };
    auto over = [&](bool open_left, bool open_right, Node* body) {
        return ef.make_temporal_expression(interval_over(open_left, open_right), body);
    };
    auto open_left = [&](Node* interval) { return ef.is_open_interval(interval) || ef.is_left_open_interval(interval); };
    auto open_right = [&](Node* interval) {
        return ef.is_open_interval(interval) || ef.is_right_open_interval(interval);
    };
    auto fresh_part = [&](const std::shared_ptr<ActionImpl>& action, const std::string& name) {
        auto fresh = fresh_parameters(ef, action->parameters());
        return Part{name, std::move(fresh.parameters), std::move(fresh.map), {}};
    };
    // `e` rewritten onto the part's parameters, with `extra` replacing
    // subexpressions as they stand in `e`.
    auto for_part = [&](const Part& part, Node* e, const NodeMap& extra = {}) {
        NodeMap map = part.parameter_map;
        for (const auto& [from, to] : extra) map[from] = to;
        ExpressionSubstituter substituter(env, map, {}, !extra.empty());
        return substituter(e);
    };
    auto make_part = [&](const std::shared_ptr<ActionImpl>& action, const Part& part) {
        return mf.make_action(part.name, {}, action->is_process(), part.parameters, part.expressions, {});
    };

    CheckContainsWalker reads_duration(env, ExpressionKind::Duration);
    CheckContainsWalker reads_fluent(env, ExpressionKind::FluentReference);
    CheckContainsWalker has_assign(env, ExpressionKind::Assign);
    CheckContainsWalker has_increase(env, ExpressionKind::Increase);
    CheckContainsWalker has_decrease(env, ExpressionKind::Decrease);
    // Whether a statement's body writes: an assignment, an increase or a
    // decrease, also within a quantifier (forall(Obj v) { p(v) := true; }).
    auto writes = [&](Node* body) { return has_assign(body) || has_increase(body) || has_decrease(body); };
    auto body_of = [&](Node* x) { return ef.is_temporal_expression(x) ? x->child(1) : x; };
    // A constraint on the duration: its assignment, or a statement, timed or
    // not, that reads the duration and writes nothing. The segments get
    // durations of their own in its place.
    auto is_constraint = [&](Node* x) {
        return duration_value(ef, x) != nullptr || (!writes(body_of(x)) && reads_duration(body_of(x)));
    };
    auto refusal = [&](const ActionImpl& action, Node* statement, const char* reason) {
        return InternalError("The intermediate effects compiler cannot cut action ")
               << action.name() << " at its inner time points: " << reason << ": " << print_expression(statement);
    };
    // A constraint on an action's duration as the same constraint on the
    // duration of its segment that starts `offset` after it: the bounds of
    // duration <op> c, duration :in [l, u] and conjunctions of them less the
    // offset, so that the planners read them as bounds; in any other form
    // duration becomes duration + offset.
    auto shifted_constraint = [&](Node* constraint, const rational& offset) {
        Node* by = ef.make_rational_constant(offset);
        NodeMap bounds;
        bool readable = true;
        auto is_bound_of = [&](Node* side, Node* other) {
            return ef.is_duration_anchor(side) && !reads_duration(other);
        };
        std::vector<Node*> pending{constraint};
        while (!pending.empty() && readable) {
            Node* n = pending.back();
            pending.pop_back();
            if (ef.is_and(n)) {
                for (Node* c : *n) pending.push_back(c);
            } else if (ef.is_in_assign(n) && ef.is_duration_anchor(n->child(0)) && !reads_duration(n->child(1))) {
                for (Node* b : *n->child(1)) bounds[b] = simplifier(ef.make_minus(b, by));
            } else if ((ef.is_equals(n) || ef.is_lt(n) || ef.is_le(n) || ef.is_gt(n) || ef.is_ge(n)) &&
                       (is_bound_of(n->child(0), n->child(1)) || is_bound_of(n->child(1), n->child(0)))) {
                Node* b = ef.is_duration_anchor(n->child(0)) ? n->child(1) : n->child(0);
                bounds[b] = simplifier(ef.make_minus(b, by));
            } else {
                readable = false;
            }
        }
        if (!readable) bounds = {{duration, ef.make_plus(duration, by)}};
        ExpressionSubstituter substituter(env, bounds, {}, true);
        return readable ? substituter(constraint) : simplifier(substituter(constraint));
    };

    // The metrics pass to the output: the cost of an action goes to its
    // re-made action or to the first segment of its chain, whose clips and
    // later segments cost nothing, and a final value is read as it is. A
    // makespan metric would measure the chain, which clips hold apart and
    // stretch: a problem with one is refused when an action is cut.
    std::vector<std::shared_ptr<PlanQualityMetric>> other_metrics;
    auto cost_metric = split_action_cost_metric(problem, other_metrics, "Multiple MINIMIZE_ACTION_COST metrics");
    const bool makespan = std::any_of(problem.metrics.begin(), problem.metrics.end(),
                                      [](const auto& m) { return m->kind == MINIMIZE_MAKESPAN; });
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> costs;

    RUVEL_LOG(DEBUG) << "--> Re-introduce the actions compiling away the intermediate effects";
    std::vector<std::shared_ptr<ActionImpl>> actions;
    std::vector<std::shared_ptr<FluentImpl>> chain_fluent_list;
    std::vector<Node*> initial_values;
    DomainCache domains;
    for (const auto& entry : problem.actions) {
        // A named variable, not a structured binding: the lambdas below capture it.
        const std::shared_ptr<ActionImpl>& action = entry.second;
        if (!action->simulated_effects().empty())
            throw InternalError("ICE compiler cannot be applied to problem with simulated effects");
        // An action of uncertain duration is read as the planners read it:
        // one whose shortest run leaves a statement outside is refused with
        // their message ("Action a cannot run for every duration it may
        // take: ..."), and one that never runs is left out with their
        // warning. Its last segment would otherwise be bounded below zero.
        if (action->is_temporally_uncertain(true)) {
            std::string reason = never_runs_reason(env, *action);
            if (!reason.empty()) {
                env.warnings.warn("Action " + action->name() + " never runs: " + reason);
                continue;
            }
        }

        NodeMap offsets{{start, ef.make_rational_constant(rational(0))}};
        Node* duration_assigned = nullptr;
        bool two_durations = false;
        for (Node* e : action->expressions) {
            Node* v = duration_value(ef, e);
            if (v == nullptr || v == duration_assigned) continue;
            two_durations = duration_assigned != nullptr;
            if (two_durations) break;
            duration_assigned = v;
            offsets[end] = v;
        }
        if (two_durations) {
            // Two constant durations that differ: no run meets both, so the
            // action is left out as the planners leave it out.
            bool differ = false;
            std::optional<rational> first;
            for (Node* e : action->expressions) {
                Node* v = duration_value(ef, e);
                if (v == nullptr) continue;
                auto value = numeric_constant(ef, simplifier(v));
                if (!value) {
                    std::ostringstream place;
                    place << "the action " << action->name()
                          << " sets its duration twice, to values read from the state: " << print_expression(e);
                    throw error_with_place<InternalError>(
                        "Found two different duration assignments for the same action!", place.str());
                }
                differ = differ || (first && *first != *value);
                if (!first) first = value;
            }
            if (differ) {
                env.warnings.warn("Action " + action->name() +
                                  " never runs: no duration meets its duration constraints");
                continue;
            }
            duration_assigned = ef.make_rational_constant(*first);
            offsets[end] = duration_assigned;
        }
        ExpressionSubstituter to_offsets(env, offsets, {}, false);
        auto constant_value = [&](Node* time) { return numeric_constant(ef, simplifier(to_offsets(time))); };
        std::optional<rational> action_duration;
        if (duration_assigned != nullptr) action_duration = constant_value(end);

        // Time point -> the intermediate expressions found there.
        std::map<rational, std::unordered_set<Node*>> points;
        // The first point outside the action, which would make a segment of
        // negative duration.
        Node* outside = nullptr;
        // A time that is no constant (a time from the end of an action whose
        // duration is not fixed) is refused naming the statement and action.
        auto add_point = [&](Node* time, Node* x, const char* message) {
            auto v = constant_value(time);
            if (!v)
                throw InternalError(message) << " (in the statement " << print_expression(x) << " of the action "
                                             << action->name() << ")";
            if (*v < rational(0) || (action_duration && *v > *action_duration)) {
                if (outside == nullptr) outside = time;
                return;
            }
            points[*v].insert(x);
        };
        // Scope order, so that the errors do not depend on hashing. The ends
        // of a contains condition's window are its time points.
        for (Node* x : action->expressions) {
            if (!ef.is_temporal_expression(x) || is_constraint(x)) continue;
            Node* interval = ef.is_contains(x->child(0)) ? x->child(0)->child(0) : x->child(0);
            if (writes(x->child(1))) {
                if (!is_bare_anchor(ef, interval->child(0)))
                    add_point(interval->child(0), x,
                              "The value of the point interval of an intermediate effect must be a constant!");
                continue;
            }
            for (Node* bound : *interval) {
                if (!is_bare_anchor(ef, bound))
                    add_point(bound, x, "The value of the bounds interval of an intermediate condition must be a constant!");
            }
        }

        if (outside != nullptr) {
            // No run of the action holds the statement: the action never
            // runs, and is left out as the planners leave it out.
            std::string reason = never_runs_reason(env, *action);
            if (reason.empty())
                throw InternalError("Found an intermediate time point outside the interval of action ")
                    << action->name() << ": " << print_expression(outside);
            env.warnings.warn("Action " + action->name() + " never runs: " + reason);
            continue;
        }

        if (points.empty()) {
            Part whole = fresh_part(action, action->name());
            for (Node* e : action->expressions) whole.expressions.push_back(for_part(whole, e));
            auto made = make_part(action, whole);
            actions.push_back(made);
            action_origin_[made] = action;
            if (cost_metric) costs[made] = for_part(whole, action_cost(*cost_metric, action));
            continue;
        }
        if (makespan) {
            Node* first = nullptr;
            for (Node* x : action->expressions) {
                for (const auto& [_, at_point] : points)
                    if (first == nullptr && at_point.count(x) != 0) first = x;
            }
            throw InternalError("The intermediate effects compiler does not support metrics")
                << " (the action " << action->name() << " has the intermediate statement " << print_expression(first)
                << "): the output would lose the makespan metric";
        }

        // Chain fluents over parameters whose values cannot be listed (an
        // unbounded number, a set) get no initial values: no planner grounds
        // such an action.
        const auto parameter_types = listable_types(action->parameters());

        std::vector<rational> times{rational(0)};
        for (const auto& [t, _] : points) times.push_back(t);
        const std::size_t k = points.size();

        // Every statement lands, with its meaning, in the segments it covers,
        // or the action is refused naming it. The action reads a duration
        // from the state at its start, which no later segment can do.
        for (Node* x : action->expressions) {
            if (is_constraint(x) && reads_fluent(body_of(x)))
                throw refusal(*action, x, "its duration reads the state, which a later segment would read later");
        }
        // The time of an end of an interval; none for the action's end when
        // its duration is not fixed.
        auto bound_value = [&](Node* bound) -> std::optional<rational> {
            if (ef.is_start_anchor(bound)) return rational(0);
            if (ef.is_end_anchor(bound)) return action_duration;
            return constant_value(bound);
        };
        // The statements as the segments take them, each beside the statement
        // it stands for: an interval that holds one instant becomes a
        // condition at that instant, and one that holds none is left out, as
        // its condition reads nothing. A contains condition goes to the one
        // segment its window covers (by index, 0 for segment 0).
        std::vector<std::pair<Node*, Node*>> statements;
        std::unordered_map<Node*, std::size_t> contains_segment;
        for (Node* x : action->expressions) {
            Node* interval = ef.is_temporal_expression(x) && !is_constraint(x) ? x->child(0) : nullptr;
            if (interval != nullptr && ef.is_contains(interval)) {
                Node* window = interval->child(0);
                std::optional<std::size_t> covered;
                if (window->arity == 2 && !ef.is_end_anchor(window->child(0))) {
                    const auto low = bound_value(window->child(0));
                    Node* high = window->child(1);
                    for (std::size_t j = 0; j <= k && !covered; ++j) {
                        if (times[j] != low) continue;
                        if (j == k ? ef.is_end_anchor(high) : !ef.is_end_anchor(high) && bound_value(high) == times[j + 1])
                            covered = j;
                    }
                }
                if (!covered)
                    throw refusal(*action, x, "the window of a contains condition is not the stretch between two of its time points");
                contains_segment[x] = *covered;
                statements.emplace_back(x, x);
                continue;
            }
            if (interval == nullptr || ef.is_point_interval(interval) || interval->arity < 2) {
                statements.emplace_back(x, x);
                continue;
            }
            Node* lower = interval->child(0);
            Node* upper = interval->child(1);
            const bool open = open_left(interval) || open_right(interval);
            const auto vl = bound_value(lower);
            const auto vu = bound_value(upper);
            if (!vl) {
                // From the end of an action whose duration is not fixed.
                if (!ef.is_end_anchor(upper))
                    throw refusal(*action, x, "its interval starts at its end, which is not fixed, and ends elsewhere");
                if (!open) statements.emplace_back(x, at(end, x->child(1)));
            } else if (vu && (*vl > *vu || (*vl == *vu && open))) {
                continue;
            } else if (vu && *vl == *vu) {
                statements.emplace_back(x, at(lower, x->child(1)));
            } else {
                statements.emplace_back(x, x);
            }
        }
        // A statement that reads the whole action's duration reads, in its
        // segment, the fixed duration or, in the last segment, the time
        // before it and that segment's own duration.
        auto place = [&](Part& part, bool last, Node* statement, Node* placed) {
            if (reads_duration(placed)) {
                Node* whole = nullptr;
                if (action_duration) whole = ef.make_rational_constant(*action_duration);
                else if (last) whole = ef.make_plus(duration, ef.make_rational_constant(times[k]));
                else throw refusal(*action, statement, "a segment before its last reads its duration, which is not fixed");
                ExpressionSubstituter with_whole(env, {{duration, whole}}, {}, false);
                placed = with_whole(placed);
            }
            part.expressions.push_back(placed);
        };

        Part current = fresh_part(action, get_action_fresh_name(action, "s"));

        for (std::size_t i = 1; i <= k; ++i) {
            const rational& previous = times[i - 1];
            const rational& point = times[i];
            Part clip = fresh_part(action, get_action_fresh_name(action, "c"));
            Part next = fresh_part(action, get_action_fresh_name(action, "e"));

            std::vector<std::shared_ptr<FluentImpl>> chain;
            for (const char* tag : {"s", "c", "e"}) {
                Parameters parameters = copy_parameters(action->parameters());
                auto fluent = mf.make_fluent(get_fluent_fresh_name(nullptr, tag), boolean, {}, parameters);
                chain.push_back(fluent);
                chain_fluent_list.push_back(fluent);
                chain_fluents_.insert(fluent);
            }
            auto chain_ref = [&](std::size_t which, const Part& part) {
                std::vector<Node*> args;
                for (const auto& p : part.parameters) args.push_back(ef.make_parameter_reference(p));
                return ef.make_fluent_reference(chain[which], args);
            };
            Node* fs_s = chain_ref(0, current);
            Node* fs_c = chain_ref(0, clip);
            Node* fc_s = chain_ref(1, current);
            Node* fc_c = chain_ref(1, clip);
            Node* fc_n = chain_ref(1, next);
            Node* fe_s = chain_ref(2, current);
            Node* fe_c = chain_ref(2, clip);
            Node* fe_n = chain_ref(2, next);
            // Every chain fluent starts false for every tuple of the action's
            // parameter values, so that no segment can start before its clip.
            if (parameter_types) {
                for (const auto& fluent : chain) {
                    for_each_value_tuple(env, problem.instance_map, domains, *parameter_types,
                                         [&](const std::vector<Node*>& values) {
                                             initial_values.push_back(at(
                                                 start, ef.make_assign(ef.make_fluent_reference(fluent, values),
                                                                       false_node)));
                                         });
                }
            }

            // The segment ends within its clip, before the next one starts
            // (f_e, which the next one's start sets, is still false): the
            // next segment cannot start early, which would end the chain
            // before the whole action ends.
            current.expressions.push_back(at(end, ef.make_assign(fs_s, true_node)));
            current.expressions.push_back(at(end, fc_s));
            current.expressions.push_back(at(end, ef.make_not(fe_s)));

            // Within its clip, a segment's end and the next one's start lie
            // epsilon apart for planners that keep interfering happenings
            // apart (the end reads f_e, which the start writes): epsilon after
            // the clip's start, that apart, and epsilon before its end. What
            // the input checks and writes at the point ([start + 2] n >= 1 and
            // [start + 2] n := n - 1) is then checked before it is written.
            clip.expressions = {ef.make_assign(duration, ef.make_rational_constant(epsilon_ * rational(3))),
                                at(start, ef.make_assign(fc_c, true_node)),
                                at(end, ef.make_assign(fs_c, false_node)),
                                at(end, ef.make_assign(fc_c, false_node)),
                                at(end, ef.make_assign(fe_c, false_node)),
                                ef.make_temporal_expression(ef.make_open_interval(start, end), fc_c),
                                at(end, ef.make_and(fs_c, fe_c))};
            auto made_clip = make_part(action, clip);
            actions.push_back(made_clip);
            action_aliases_[made_clip] = action;
            if (cost_metric) costs[made_clip] = ef.make_integer_constant(0);

            next.expressions.push_back(at(start, ef.make_assign(fe_n, true_node)));
            next.expressions.push_back(at(start, fc_n));

            Node* segment = i == 1 ? ef.make_rational_constant(point)
                                   : simplifier(ef.make_minus(ef.make_rational_constant(point),
                                                              ef.make_rational_constant(previous)));
            // Without a duration assignment the points still lie at fixed
            // offsets from the start, so each segment before the last has
            // its stretch as duration.
            if (duration_assigned == nullptr) current.expressions.push_back(ef.make_assign(duration, segment));
            for (const auto& [x, y] : statements) {
                if (Node* whole = duration_value(ef, x)) {
                    current.expressions.push_back(ef.make_assign(duration, segment));
                    if (i == k) {
                        Node* rest = simplifier(ef.make_minus(whole, ef.make_rational_constant(point)));
                        next.expressions.push_back(ef.make_assign(duration, rest));
                    }
                    continue;
                }
                if (is_constraint(x)) {
                    // Other constraints on the duration bind the last segment.
                    if (i == k) next.expressions.push_back(for_part(next, shifted_constraint(body_of(x), point)));
                    continue;
                }
                if (!ef.is_temporal_expression(y)) {
                    // A statement without a time holds, or happens, at the start.
                    if (i == 1) place(current, false, x, for_part(current, y));
                    continue;
                }
                Node* interval = y->child(0);
                Node* body = y->child(1);
                if (ef.is_contains(interval)) {
                    // Over the whole of the one segment its window covers.
                    Node* window = interval->child(0);
                    Node* placed = ef.make_temporal_expression(
                        ef.make_contains(interval_over(open_left(window), open_right(window)),
                                         interval->arity > 1 ? interval->child(1) : nullptr,
                                         ef.get_label_from_contains(interval)),
                        body);
                    const std::size_t covered = contains_segment.at(x);
                    if (covered == i - 1) place(current, false, x, for_part(current, placed));
                    if (i == k && covered == k) place(next, true, x, for_part(next, placed));
                    continue;
                }
                Node* lower = interval->child(0);
                if (ef.is_point_interval(interval) || interval->arity == 1) {
                    if (ef.is_start_anchor(lower)) {
                        if (i == 1) place(current, false, x, for_part(current, y));
                    } else if (ef.is_end_anchor(lower)) {
                        if (i == k) place(next, true, x, for_part(next, y));
                    } else if (writes(body)) {
                        // Effects inside the action happen once, at the start of the segment after their point.
                        if (points.at(point).count(x) != 0) place(next, i == k, x, for_part(next, at(start, body)));
                    } else if (constant_value(lower) == point) {
                        place(current, false, x, for_part(current, at(end, body)));
                        place(next, i == k, x, for_part(next, at(start, body)));
                    }
                    continue;
                }
                Node* upper = interval->child(1);
                const bool left = open_left(interval);
                const bool right = open_right(interval);
                if (ef.is_start_anchor(lower) && ef.is_end_anchor(upper)) {
                    place(current, false, x, for_part(current, y));
                    if (i == k) place(next, true, x, for_part(next, y));
                } else if (ef.is_start_anchor(lower) && !is_bare_anchor(ef, upper)) {
                    const rational vu = *constant_value(upper);
                    if (i == 1) {
                        if (vu == point) place(current, false, x, for_part(current, y, {{upper, end}}));
                        else if (vu > point) place(current, false, x, for_part(current, over(left, false, body)));
                    } else if (vu > point) {
                        place(current, false, x, for_part(current, over(false, false, body)));
                    } else if (vu == point) {
                        place(current, false, x, for_part(current, over(false, right, body)));
                    }
                } else if (!is_bare_anchor(ef, lower) && ef.is_end_anchor(upper)) {
                    const rational vl = *constant_value(lower);
                    if (i < k) {
                        if (vl < point) place(next, false, x, for_part(next, over(false, false, body)));
                        else if (vl == point) place(next, false, x, for_part(next, over(left, false, body)));
                    } else if (vl == point) {
                        ExpressionSubstituter to_start(env, {{lower, start}}, {}, true);
                        place(next, true, x, for_part(next, to_start(y)));
                    } else if (vl < point) {
                        place(next, true, x, for_part(next, over(false, right, body)));
                    }
                } else if (!is_bare_anchor(ef, lower) && !is_bare_anchor(ef, upper)) {
                    const rational vl = *constant_value(lower);
                    const rational vu = *constant_value(upper);
                    if (vl == previous && vu == point) {
                        place(current, false, x, for_part(current, y, {{lower, start}, {upper, end}}));
                    } else if (vl < previous && vu > point) {
                        place(current, false, x, for_part(current, over(false, false, body)));
                    } else if (vl < previous && vu == point) {
                        place(current, false, x, for_part(current, over(false, right, body)));
                    } else if (vl == previous && vu > point) {
                        place(current, false, x, for_part(current, over(left, false, body)));
                    }
                }
            }

            auto made = make_part(action, current);
            actions.push_back(made);
            if (i == 1) action_origin_[made] = action;
            else action_aliases_[made] = action;
            if (cost_metric)
                costs[made] = i == 1 ? for_part(current, action_cost(*cost_metric, action)) : ef.make_integer_constant(0);
            current = std::move(next);
        }
        auto last = make_part(action, current);
        actions.push_back(last);
        action_aliases_[last] = action;
        last_segments_[last] = times[k];
        if (cost_metric) costs[last] = ef.make_integer_constant(0);
    }

    RUVEL_LOG(DEBUG) << "--> Re-introduce all the expressions";
    std::vector<Node*> expressions = initial_values;
    expressions.insert(expressions.end(), problem.expressions.begin(), problem.expressions.end());
    auto label_orderings = problem_label_orderings(problem);
    fluents.insert(fluents.end(), chain_fluent_list.begin(), chain_fluent_list.end());
    auto metrics = rebuild_metrics(problem, costs, [](Node* e) { return e; });
    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions,
                                              label_orderings, metrics);
    RUVEL_LOG(DEBUG) << "Intermediate effects compiling completed!";
}

Node* IntermediateEffectsCompiler::filter_post_condition(Node* post_condition) const {
    ExpressionFactory& ef = input_problem->env().expression_factory;
    return drop_post_condition_fluents(ef, post_condition, [&](Node* reference) {
        return chain_fluents_.count(ef.get_fluent_from_reference(reference)) != 0;
    });
}

std::shared_ptr<Plan> IntermediateEffectsCompiler::map_back(std::shared_ptr<Plan> plan) const {
    ExpressionFactory& ef = input_problem->env().expression_factory;
    ExpressionSimplifier simplifier(input_problem->env());
    // The whole action's duration, when it has a duration assignment.
    auto duration_of = [&](const std::shared_ptr<ActionImpl>& action) -> std::optional<rational> {
        Node* assigned = nullptr;
        for (Node* e : action->expressions) {
            if (Node* v = duration_value(ef, e)) assigned = v;
        }
        if (assigned == nullptr) return std::nullopt;
        Node* v = simplifier(assigned);
        if (auto number = numeric_constant(ef, v)) return number;
        throw InternalError("Found a duration assignment forbidden: ") << print_expression(v);
    };
    // An action cut without a duration assignment lasts, in a time-triggered
    // plan, the stretch before its last segment and that segment's duration
    // (its clips may hold the segments apart, by epsilon at most): the
    // durations of its segment-0 steps in the order map_plan visits them,
    // each matched with the first later last segment of the same arguments.
    std::vector<std::optional<rational>> run_durations;
    if (auto timed = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) {
        std::map<std::pair<const ActionImpl*, std::vector<Node*>>, std::deque<std::size_t>> open;
        for (const auto& entry : timed->steps()) {
            for (const auto& step : entry.second) {
                auto origin = action_origin_.find(step->action());
                if (origin != action_origin_.end()) {
                    run_durations.emplace_back();
                    open[{origin->second.get(), step->parameters()}].push_back(run_durations.size() - 1);
                    continue;
                }
                auto last = last_segments_.find(step->action());
                if (last == last_segments_.end()) continue;
                auto waiting = open.find({action_aliases_.at(step->action()).get(), step->parameters()});
                if (waiting == open.end() || waiting->second.empty()) continue;
                run_durations[waiting->second.front()] = last->second + step->duration();
                waiting->second.pop_front();
            }
        }
    }
    std::size_t origin_steps = 0;
    // Segment 0 and re-made actions stand for the whole action; clips and
    // later segments fold into the step of their whole action.
    return map_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = action_origin_.find(step.content.action);
            if (it == action_origin_.end()) {
                auto alias = action_aliases_.find(step.content.action);
                if (alias == action_aliases_.end()) throw InternalError(kIntermediateEffectsUnknownAction);
                return StepOutcome::folded(alias->second);
            }
            const auto& whole = it->second;
            auto duration = duration_of(whole);
            const std::size_t index = origin_steps++;
            if (!duration && index < run_durations.size()) duration = run_durations[index];
            // A time-triggered step always has a duration.
            if (!duration && !step.partial_order) duration = rational(0);
            return StepOutcome::image(
                {whole, step.content.parameters, filter_post_condition(step.content.post_condition), nullptr},
                duration, whole);
        },
        "Unknown plan kind to be converted by intermediate effects compiler");
}

}  // namespace ruvel::model
