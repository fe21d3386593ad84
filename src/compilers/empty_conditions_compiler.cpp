#include "compilers/empty_conditions_compiler.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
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
#include "model/named_reference.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"
#include "model/user_type.h"

namespace ruvel {

Node* update_duration_expression(model::ExpressionFactory& factory, Bound<rational>& lower, Bound<rational>& upper) {
    Node* duration = factory.make_duration_anchor();
    Node* low = factory.make_rational_constant(lower.value);
    std::vector<Node*> parts;
    if (lower.value == upper.value) {
        if (lower.strict) {
            parts.push_back(factory.make_gt(duration, low));
        } else if (!upper.strict) {
            return factory.make_equals(duration, low);
        } else {
            parts.push_back(factory.make_ge(duration, low));
        }
    } else {
        parts.push_back(lower.strict ? factory.make_gt(duration, low) : factory.make_ge(duration, low));
    }
    if (upper.value > rational(0)) {
        Node* high = factory.make_rational_constant(upper.value);
        parts.push_back(upper.strict ? factory.make_lt(duration, high) : factory.make_le(duration, high));
    }
    return factory.make_and(parts);
}

}  // namespace ruvel

namespace ruvel::model {

namespace {

// start + c with c a numeric constant.
bool is_start_offset(ExpressionFactory& ef, Node* n) {
    return ef.is_plus(n) && n->arity == 2 && ef.is_start_anchor(n->child(0)) && is_numeric_constant(ef, n->child(1));
}

// end - c with c a numeric constant.
bool is_end_offset(ExpressionFactory& ef, Node* n) {
    return ef.is_minus(n) && n->arity == 2 && ef.is_end_anchor(n->child(0)) && is_numeric_constant(ef, n->child(1));
}

// A duration constraint as the bounds reader takes it: an assignment, or an
// in-assignment whose interval has one value, as the equality of the duration
// and its value; anything else as it is.
Node* duration_equality(ExpressionFactory& ef, Node* constraint) {
    if (ef.is_assign(constraint)) return ef.make_equals(constraint->child(0), constraint->child(1));
    if (!ef.is_in_assign(constraint)) return constraint;
    Node* interval = constraint->child(1);
    if (interval->arity == 1 || interval->child(0) == interval->child(1))
        return ef.make_equals(constraint->child(0), interval->child(0));
    return constraint;
}

// Names the condition and its action.
InternalError bad_condition_shape(const ActionImpl& action, Node* condition) {
    return InternalError("") << "Durative conditions must have the form: "
                             << "[start + c1, start + c2], [start + c1, end - c2] or "
                             << "[end - c1, end - c2] with c1>=0 and c2>=0: " << print_expression(condition)
                             << " (in action " << action.name() << ")";
}

}  // namespace

EmptyConditionsCompiler::EmptyConditionsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : ActionVariantTransformer(problem) {}

EmptyConditionsCompiler::~EmptyConditionsCompiler() = default;

void EmptyConditionsCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    require_flat_problem(problem, "empty-conditions-compiler");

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
    auto cost_metric = split_action_cost_metric(problem, metrics, "Multiple MINIMIZE_ACTION_COST metric");
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> new_costs;

    ExpressionSimplifier simplifier(env);
    CheckContainsWalker contains_duration(env, ExpressionKind::Duration);
    CheckContainsWalker contains_or(env, ExpressionKind::Or);
    bool changed = false;

    Node* duration = ef.make_duration_anchor();
    Node* true_node = ef.make_boolean_constant(true);
    std::vector<std::shared_ptr<ActionImpl>> actions;

    // The least duration that keeps the statements of the action in hand
    // within its run.
    rational least(0);
    // Records a new action standing for `action`, selected by `condition`.
    auto record = [&](const std::shared_ptr<ActionImpl>& action, const std::shared_ptr<ActionImpl>& made,
                      Node* condition, ExpressionSubstituter& substituter) {
        actions.push_back(made);
        source_action[made] = action;
        variants[action].emplace_back(made, condition);
        if (cost_metric) new_costs.emplace(made, substituter(action_cost(*cost_metric, action)));
    };
    // A variant over the durations that `constraint` allows, with the
    // expressions `carried`; nothing when that range is empty. An unbounded
    // range counts as non-empty only for the last range of an action.
    auto make_variant = [&](const std::shared_ptr<ActionImpl>& action, Node* constraint,
                            const std::vector<Node*>& carried, bool unbounded_allowed) {
        FreshParameters rebuilt = fresh_parameters(ef, action->parameters());
        ExpressionSubstituter substituter(env, rebuilt.map, {}, false);
        std::vector<Node*> variant_expressions;
        for (Node* e : carried) variant_expressions.push_back(substituter(e));
        Node* condition = substituter(constraint);
        Bound<rational> lower{rational(0), false};
        Bound<rational> upper{rational(-1), false};
        // A duration read from the state bounds nothing here: the variant
        // keeps it as a constraint.
        update_duration_bound(ef, condition, lower, upper, &variant_expressions);
        if (least > lower.value) lower = {least, false};
        const bool non_empty = lower.value < upper.value ||
                               (lower.value == upper.value && !lower.strict && !upper.strict) ||
                               (unbounded_allowed && upper.value == rational(-1));
        if (!non_empty) return false;
        variant_expressions.push_back(update_duration_expression(ef, lower, upper));
        auto made = mf.make_action(get_action_fresh_name(action), {}, action->is_process(), rebuilt.parameters,
                                   variant_expressions, action->simulated_effects());
        record(action, made, condition, substituter);
        return true;
    };

    InterruptionPoll poll;
    for (const auto& [_, action] : problem.actions) {
        poll();
        variants[action] = {};
        std::vector<Node*> common;
        std::vector<Node*> duration_constraints;
        std::map<rational, std::vector<Node*>> thresholds;

        for (Node* e : action->expressions) {
            // Folded, keeping what the statement reads (`[start] p or true`
            // reads p).
            Node* s = fold_keeping_reads(ef, simplifier, e);
            if (!ef.is_temporal_expression(s)) {
                // An effect without a time happens at the start, whatever its
                // value reads (amount := duration): every variant keeps it.
                const bool writes = (ef.is_assign(s) || ef.is_increase(s) || ef.is_decrease(s)) &&
                                    !ef.is_duration_anchor(s->child(0));
                if (contains_duration(s) && !writes) {
                    if (contains_or(s)) throw InternalError("Duration disjunctions not supported!");
                    duration_constraints.push_back(duration_equality(ef, s));
                } else {
                    common.push_back(s);
                }
                continue;
            }
            Node* interval = s->child(0);
            // A contains window that holds no instant is never met, at any
            // duration: it is no condition that holds for lack of instants,
            // and needs no split. The planners keep the action to the
            // durations at which the window holds one.
            if (ef.is_point_interval(interval) || ef.is_assign(s->child(1)) || ef.is_contains(interval)) {
                common.push_back(s);
                continue;
            }
            if (interval->arity != 2) throw bad_condition_shape(*action, e);
            Node* low = interval->child(0);
            Node* high = interval->child(1);
            if (ef.is_start_anchor(low)) low = ef.make_plus(low, ef.make_integer_constant(integer(0)));
            if (ef.is_end_anchor(high)) high = ef.make_minus(high, ef.make_integer_constant(integer(0)));
            // An interval of no length that keeps its start ([a, a], [a, a))
            // is read at that instant; one that leaves its start out holds
            // none.
            const bool open = ef.is_open_interval(interval) || ef.is_left_open_interval(interval);
            if (is_start_offset(ef, low) && is_start_offset(ef, high)) {
                const rational c1 = numeric_value(ef, low->child(1)), c2 = numeric_value(ef, high->child(1));
                if (open ? c2 > c1 : c2 >= c1) {
                    common.push_back(s);
                } else {
                    changed = true;
                }
            } else if (is_start_offset(ef, low) && is_end_offset(ef, high)) {
                thresholds[numeric_value(ef, low->child(1)) + numeric_value(ef, high->child(1))].push_back(s);
            } else if (is_end_offset(ef, low) && is_end_offset(ef, high)) {
                const rational c1 = numeric_value(ef, low->child(1)), c2 = numeric_value(ef, high->child(1));
                if (open ? c1 > c2 : c1 >= c2) {
                    common.push_back(s);
                } else {
                    changed = true;
                }
            } else {
                throw bad_condition_shape(*action, e);
            }
        }

        // Variants split an action by its duration, which the plan chooses;
        // an uncertain duration is not the plan's choice.
        if (!thresholds.empty() && action->is_temporally_uncertain(true)) {
            throw InternalError("The empty conditions compiler cannot split action '")
                << action->name() << "' by its duration, which is uncertain; compile the uncertainty away first";
        }
        // A variant without a condition keeps the run long enough for the
        // condition's ends: [start + 1, end] holds no instant below 1, and
        // falls outside every run that short.
        least = ActionRun(env, *action).least_duration();
        Node* all_constraints = ef.make_and(duration_constraints);

        if (thresholds.empty()) {
            FreshParameters rebuilt = fresh_parameters(ef, action->parameters());
            ExpressionSubstituter substituter(env, rebuilt.map, {}, false);
            std::vector<Node*> copy_expressions;
            for (Node* e : common) copy_expressions.push_back(substituter(e));
            // Each constraint stays a statement of its own: a conjunction of
            // them would hold an uncertain duration (duration :in [2, 3]),
            // which is a statement and no operand, and would not read back.
            for (Node* c : duration_constraints) copy_expressions.push_back(substituter(c));
            auto made = mf.make_action(get_action_fresh_name(action), {}, action->is_process(), rebuilt.parameters,
                                       copy_expressions, action->simulated_effects());
            record(action, made, true_node, substituter);
        } else {
            Node* previous = nullptr;
            std::vector<Node*> collected;
            auto carried = [&](const std::vector<Node*>& extra) {
                std::vector<Node*> list = common;
                list.insert(list.end(), collected.begin(), collected.end());
                list.insert(list.end(), extra.begin(), extra.end());
                return list;
            };
            auto bounded = [&](Node* limit) {
                return previous ? ef.make_and(std::vector<Node*>{all_constraints, previous, limit})
                                : ef.make_and(all_constraints, limit);
            };
            for (const auto& [k, conditions] : thresholds) {
                Node* value = ef.make_rational_constant(k);
                std::vector<Node*> closed, open;
                for (Node* c : conditions) {
                    Node* interval = c->child(0);
                    const bool is_open = ef.is_open_interval(interval) || ef.is_left_open_interval(interval);
                    (is_open ? open : closed).push_back(c);
                }
                if (closed.empty()) {
                    if (make_variant(action, bounded(ef.make_le(duration, value)), carried({}), false))
                        changed = true;
                    collected.insert(collected.end(), open.begin(), open.end());
                    previous = ef.make_gt(duration, value);
                } else if (open.empty()) {
                    if (make_variant(action, bounded(ef.make_lt(duration, value)), carried({}), false))
                        changed = true;
                    collected.insert(collected.end(), closed.begin(), closed.end());
                    previous = ef.make_ge(duration, value);
                } else {
                    if (make_variant(action, bounded(ef.make_lt(duration, value)), carried({}), false))
                        changed = true;
                    if (make_variant(action, ef.make_and(all_constraints, ef.make_equals(duration, value)),
                                     carried(closed), false))
                        changed = true;
                    collected.insert(collected.end(), closed.begin(), closed.end());
                    collected.insert(collected.end(), open.begin(), open.end());
                    previous = ef.make_gt(duration, value);
                }
            }
            make_variant(action, ef.make_and(all_constraints, previous), carried({}), true);
        }
        if (variants[action].size() >= 2) changed = true;
    }

    if (!changed) {
        source_action.clear();
        actions.clear();
        variants.clear();
        for (const auto& [_, action] : problem.actions) {
            poll();
            actions.push_back(action);
            source_action[action] = action;
            variants[action] = {{action, true_node}};
        }
        new_costs = cost_metric ? cost_metric->costs : std::unordered_map<std::shared_ptr<ActionImpl>, Node*>{};
    }

    if (cost_metric) add_action_cost_metric(metrics, new_costs);

    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions,
                                              label_orderings, metrics);
}

}  // namespace ruvel::model
