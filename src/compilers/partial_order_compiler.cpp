#include "compilers/partial_order_compiler.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compilers/empty_conditions_compiler.h"
#include "compilers/problem_parts.h"
#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_printer.h"
#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// An uncertain duration (`duration :in [2, 3]`) read as the bounds of its
// interval (`duration >= 2 and duration <= 3`); any other constraint as it is.
Node* as_bounds(ExpressionFactory& ef, Node* constraint) {
    if (!ef.is_in_assign(constraint)) return constraint;
    Node* duration = constraint->child(0);
    Node* interval = constraint->child(1);
    Node* low = interval->child(0);
    Node* high = interval->child(interval->arity > 1 ? 1 : 0);
    const bool point = ef.is_point_interval(interval);
    const bool keeps_low = point || ef.is_closed_interval(interval) || ef.is_right_open_interval(interval);
    const bool keeps_high = point || ef.is_closed_interval(interval) || ef.is_left_open_interval(interval);
    return ef.make_and(keeps_low ? ef.make_ge(duration, low) : ef.make_gt(duration, low),
                       keeps_high ? ef.make_le(duration, high) : ef.make_lt(duration, high));
}

// The refusal of an action whose duration constraint `statement` gives no
// number to split it by (`constraint`, its part that does not): names the
// action and the statement, and, where a transformer makes the bound a
// number (a constant of a parameter), which to apply first.
[[noreturn]] void refuse_unread_duration(ExpressionFactory& ef, const ActionImpl& action, Node* statement,
                                         Node* constraint) {
    InternalError error("The partial-order-compiler splits an action by its duration, and the statement ");
    error << print_expression(statement) << " of the action " << action.name() << " gives no number for it";
    if (constraint->arity != 2) throw error;
    Node* bound = constraint->child(1);
    Node* fluent = nullptr;
    Node* parameter = nullptr;
    for_each_distinct_node(bound, [&](Node* n) {
        if (fluent == nullptr && ef.is_fluent_reference(n)) fluent = n;
        if (parameter == nullptr && ef.is_parameter_reference(n)) parameter = n;
        return NodeVisit::Descend;
    });
    if (fluent != nullptr) {
        error << ": " << print_expression(bound) << " is read from the state";
    } else if (parameter != nullptr) {
        error << ": " << print_expression(bound) << " reads the parameter " << print_expression(parameter)
              << "; ground the actions first (the action-grounder transformer)";
    }
    throw error;
}

}  // namespace

PartialOrderCompiler::PartialOrderCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : ActionVariantTransformer(problem) {}

PartialOrderCompiler::~PartialOrderCompiler() = default;

void PartialOrderCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    require_flat_problem(problem, FlatPhase::PartialOrder);

    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;

    auto fluents = problem_fluents(problem);
    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);
    auto user_types = problem_user_types(problem);
    auto expressions = problem_expressions(problem);
    auto label_orderings = problem_label_orderings(problem);

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    auto cost_metric = split_action_cost_metric(problem, metrics, "Multiple MINIMIZE_ACTION_COST metrics");
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> new_costs;

    ExpressionSimplifier simplifier(env);
    CheckContainsWalker contains_start(env, ExpressionKind::Start);
    CheckContainsWalker contains_end(env, ExpressionKind::End);
    CheckContainsWalker contains_duration(env, ExpressionKind::Duration);

    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    Node* duration = ef.make_duration_anchor();
    Node* zero = ef.make_rational_constant(rational(0));
    std::vector<std::shared_ptr<ActionImpl>> actions;

    // The value of a time expression once simplified; anything but a numeric
    // constant raises InvalidParameterError.
    auto value_of = [&](Node* e) { return numeric_value(ef, simplifier(e)); };
    auto non_empty = [](const Bound<rational>& lo, const Bound<rational>& hi) {
        return lo.value < hi.value || hi.value == rational(-1) ||
               (lo.value == hi.value && !lo.strict && !hi.strict);
    };

    auto keep_unchanged = [&](const std::shared_ptr<ActionImpl>& action) {
        actions.push_back(action);
        source_action[action] = action;
        variants[action].emplace_back(action, ef.make_boolean_constant(true));
        if (cost_metric) {
            auto it = cost_metric->costs.find(action);
            if (it != cost_metric->costs.end()) new_costs.emplace(action, it->second);
        }
    };

    // A constraint on the duration: a statement (timed or not) that reads the
    // duration and writes no fluent. A statement that writes a fluent from the
    // duration ([end] amount := duration) is an effect, which every variant
    // keeps.
    auto is_duration_constraint = [&](Node* e) {
        Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
        const bool writes = (ef.is_assign(body) || ef.is_increase(body) || ef.is_decrease(body)) &&
                            !ef.is_duration_anchor(body->child(0));
        return !writes && contains_duration(body);
    };

    // A variant of `action` whose duration constraints are replaced by
    // `constraint` and selected by `selector`; every other statement stays.
    auto make_variant = [&](const std::shared_ptr<ActionImpl>& action, Node* selector, Node* constraint) {
        // Variants split an action by its duration, which the plan chooses;
        // an uncertain duration is not the plan's choice.
        if (action->is_temporally_uncertain(true))
            throw InternalError("The partial order compiler cannot split action '")
                << action->name() << "' by its duration, which is uncertain; compile the uncertainty away first";
        auto [parameters, map] = fresh_parameters(ef, action->parameters());
        ExpressionSubstituter substituter(env, map, {}, false);
        std::vector<Node*> variant_expressions;
        for (Node* e : action->expressions) {
            if (!is_duration_constraint(e)) variant_expressions.push_back(substituter(e));
        }
        variant_expressions.push_back(constraint);
        auto made = mf.make_action(get_action_fresh_name(action), {}, action->is_process(), parameters,
                                   variant_expressions, action->simulated_effects());
        actions.push_back(made);
        source_action[made] = action;
        variants[action].emplace_back(made, selector);
        if (cost_metric) new_costs.emplace(made, substituter(action_cost(*cost_metric, action)));
    };

    // Whether two assignments or simulated effects of `action` write one
    // fluent at the same instant when it lasts `k`.
    auto writes_conflict = [&](const std::shared_ptr<ActionImpl>& action, const rational& k) {
        ExpressionSubstituter at_k(env, {{start, zero}, {end, ef.make_rational_constant(k)}}, {}, false);
        std::set<std::pair<rational, Node*>> writes;
        for (Node* e : action->expressions) {
            if (!ef.is_temporal_expression(e) || !ef.is_assign(e->child(1))) continue;
            if (ef.is_duration_anchor(e->child(1)->child(0))) continue;
            const rational t = value_of(at_k(e->child(0)->child(0)));
            if (!writes.emplace(t, e->child(1)->child(0)).second) return true;
        }
        for (const auto& effect : action->simulated_effects()) {
            const rational t = value_of(at_k(effect->timing->child(0)));
            for (Node* fluent : effect->fluents) {
                if (!writes.emplace(t, fluent).second) return true;
            }
        }
        return false;
    };

    InterruptionPoll poll;
    for (const auto& entry : problem.actions) {
        poll();
        // A named variable, not a structured binding: the lambdas below capture it.
        const std::shared_ptr<ActionImpl>& action = entry.second;
        variants[action] = {};
        std::map<rational, Node*> start_offsets;
        std::vector<Node*> end_points;
        // Each constraint read as bounds, with its statement as written.
        std::vector<std::pair<Node*, Node*>> duration_constraints;
        bool start_flag = false, end_flag = false;
        Bound<rational> lower{rational(0), false};
        Bound<rational> upper{rational(-1), false};

        ExpressionSubstituter at_zero(env, {{start, zero}, {end, zero}}, {}, false);
        // Files one time expression; false when it names neither anchor.
        auto add_time_point = [&](Node* t, Node* owner) {
            if (contains_start(t)) {
                const rational c = value_of(at_zero(t));
                if (c != rational(0)) start_flag = true;
                start_offsets[c] = owner;
                return true;
            }
            if (contains_end(t)) {
                end_points.push_back(t);
                if (!ef.is_zero(simplifier(at_zero(t)))) end_flag = true;
                return true;
            }
            return false;
        };

        for (Node* e : action->expressions) {
            Node* s = simplifier(e);
            if (is_duration_constraint(e))
                duration_constraints.emplace_back(as_bounds(ef, ef.is_temporal_expression(s) ? s->child(1) : s), e);
            if (!ef.is_temporal_expression(s)) continue;
            Node* interval = s->child(0);
            // A contains condition's points are those of its window.
            if (ef.is_contains(interval)) interval = interval->child(0);
            if (ef.is_point_interval(interval)) {
                add_time_point(interval->child(0), s);
            } else {
                for (Node* end_of_interval : *interval) add_time_point(end_of_interval, s);
            }
        }
        for (const auto& effect : action->simulated_effects()) {
            Node* x = effect->timing->child(0);
            const auto [start_based, offset] = timing(ef, x);
            if (offset <= rational(0)) continue;
            if (start_based) {
                start_offsets[offset] = effect->timing;
                start_flag = true;
            } else {
                end_points.push_back(x);
                end_flag = true;
            }
        }

        // The durations the constraints allow, narrowed to those that keep
        // every statement within the run: below the least one the action
        // never runs, whatever order its time points take there. Without
        // points away from both anchors, only a constraint read from the
        // state is left unread: the action then keeps its form.
        std::vector<Node*> unreadable;
        Node* unread_statement = nullptr;
        for (const auto& [c, statement] : duration_constraints) {
            const std::size_t known = unreadable.size();
            try {
                update_duration_bound(ef, c, lower, upper, &unreadable);
            } catch (InternalError& error) {
                error << " (in the statement " << print_expression(statement) << " of the action " << action->name()
                      << ")";
                throw;
            }
            if (unread_statement == nullptr && unreadable.size() != known) unread_statement = statement;
        }
        if (!unreadable.empty()) {
            if (start_flag && end_flag) refuse_unread_duration(ef, *action, unread_statement, unreadable.front());
            keep_unchanged(action);
            continue;
        }
        const bool fixed_by_constraints =
            upper.value == lower.value && !lower.strict && !upper.strict && upper.value != rational(-1);
        const rational least = ActionRun(env, *action).least_duration();
        if (least > lower.value) lower = {least, false};
        const rational L = lower.value, U = upper.value;
        const bool bounded = U != rational(-1);
        // No duration left: the planner finds that the action never runs.
        if (bounded && (L > U || (L == U && (lower.strict || upper.strict)))) {
            keep_unchanged(action);
            continue;
        }

        // The distance from d up to the next duration at which an end-based
        // point meets a start-based one (with `or_equal`, also the points
        // that meet at d itself); none when no point meets further up.
        auto next_meeting = [&](const rational& d, bool or_equal) -> std::optional<rational> {
            ExpressionSubstituter at_d(env, {{end, ef.make_rational_constant(d)}}, {}, false);
            std::optional<rational> gap;
            for (Node* p : end_points) {
                const rational v = value_of(at_d(p));
                auto it = or_equal ? start_offsets.lower_bound(v) : start_offsets.upper_bound(v);
                if (it != start_offsets.end() && (!gap || it->first - v < *gap)) gap = it->first - v;
            }
            return gap;
        };
        const std::optional<rational> at_lower = next_meeting(L, true);
        const bool meets_at_lower = at_lower && *at_lower == rational(0);
        // Points at the anchors themselves meet points away from the other
        // anchor at the least duration only (start and end - c at duration
        // c): a split there, at a duration above 0, keeps a condition at
        // end - c read before the start's effects when they coincide.
        if (!(start_flag && end_flag) && !(meets_at_lower && L > rational(0))) {
            keep_unchanged(action);
            continue;
        }
        // One duration only: the time points keep one order. Where points
        // meet there and the constraints allow more, the variant at it tells
        // the planner its duration.
        if (bounded && L == U) {
            if (fixed_by_constraints || !meets_at_lower || writes_conflict(action, L)) {
                keep_unchanged(action);
            } else {
                Node* only = ef.make_equals(duration, ef.make_rational_constant(L));
                make_variant(action, only, only);
            }
            continue;
        }

        // The variant at a meeting duration, unless two writes coincide there.
        auto variant_at = [&](const rational& k) {
            if (writes_conflict(action, k)) return;
            Node* selector = ef.make_equals(duration, ef.make_rational_constant(k));
            Bound<rational> lo = lower, hi = upper;
            update_duration_bound(ef, selector, lo, hi);
            if (!non_empty(lo, hi)) return;
            make_variant(action, selector, update_duration_expression(ef, lo, hi));
        };

        rational d = L;
        bool split = false;
        while (!bounded || d <= U) {
            // Without an upper bound a range that no meeting ends is the
            // last: it reaches every longer duration.
            std::optional<rational> found = next_meeting(d, false);
            if (bounded && found && *found >= U) found.reset();
            const rational gap = found ? *found : U;
            bool attempted_at_lower = false;
            if (d == L) {
                if (meets_at_lower) {
                    attempted_at_lower = true;
                    if (!writes_conflict(action, L) && !lower.strict) {
                        Node* at_lower_node = ef.make_equals(duration, ef.make_rational_constant(L));
                        make_variant(action, at_lower_node, at_lower_node);
                    }
                } else if (!found) {
                    break;
                }
            }
            const bool after_lower = attempted_at_lower || d > L;
            Node* above_d = ef.make_gt(duration, ef.make_rational_constant(d));
            if (!bounded && !found) {
                // The last range, open above.
                Bound<rational> lo = lower, hi = upper;
                update_duration_bound(ef, above_d, lo, hi);
                make_variant(action, above_d, update_duration_expression(ef, lo, hi));
                split = true;
                break;
            }

            const rational k = d + gap;
            Node* below_k = ef.make_lt(duration, ef.make_rational_constant(k));
            Node* range = after_lower ? ef.make_and(above_d, below_k) : below_k;
            Bound<rational> lo = lower, hi = upper;
            update_duration_bound(ef, range, lo, hi);
            if (non_empty(lo, hi)) make_variant(action, range, update_duration_expression(ef, lo, hi));

            variant_at(k);
            d = k;
            split = true;
        }
        if (!split) keep_unchanged(action);
    }

    if (cost_metric) add_action_cost_metric(metrics, new_costs);

    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions,
                                              label_orderings, metrics);
}

}  // namespace ruvel::model
