#include "compilers/temporal_uncertainty_compiler.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/log.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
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

// The expression with every combination of the map's fluents replaced by
// their mapped fluents (the expression itself included).
std::unordered_set<Node*> expand_condition(Environment& env, Node* expression,
                                           std::unordered_map<Node*, Node*>& map) {
    std::unordered_set<Node*> result{expression};
    for (const auto& entry : map) {
        ExpressionSubstituter substituter(env, {}, {entry}, false);
        std::vector<Node*> added;
        for (Node* e : result) added.push_back(substituter(e));
        result.insert(added.begin(), added.end());
    }
    return result;
}

// The in-assignment an expression is or holds as the body of a temporal
// expression; null for any other expression.
Node* duration_in_assignment(ExpressionFactory& ef, Node* e) {
    if (ef.is_in_assign(e)) return e;
    if (ef.is_temporal_expression(e) && ef.is_in_assign(e->child(1))) return e->child(1);
    return nullptr;
}

// The assignment, increase or decrease an expression is or holds as the
// body of a temporal expression, when its target is a fluent reference; null
// for any other expression (a duration assignment included).
Node* fluent_effect(ExpressionFactory& ef, Node* e) {
    Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
    if (!ef.is_assign(body) && !ef.is_increase(body) && !ef.is_decrease(body)) return nullptr;
    return ef.is_fluent_reference(body->child(0)) ? body : nullptr;
}

// `effect` (in `statement`, which it is or is the body of) with its target's
// fluent replaced by `fluent`; the arguments and the value stay.
Node* with_target(ExpressionFactory& ef, Node* statement, Node* effect, const std::shared_ptr<FluentImpl>& fluent) {
    Node* target = effect->child(0);
    std::vector<Node*> arguments(target->begin(), target->end());
    Node* moved = ef.make_like(effect, {ef.make_fluent_reference(fluent, arguments), effect->child(1)});
    return statement == effect ? moved : ef.make_temporal_expression(statement->child(0), moved);
}

std::string text(Node* e) {
    std::ostringstream out;
    out << print_expression(e);
    return out.str();
}

// The time of an effect statement: its interval, null for an untimed one.
Node* effect_time(ExpressionFactory& ef, Node* statement) {
    return ef.is_temporal_expression(statement) ? statement->child(0) : nullptr;
}

// The statements of a strictly uncertain action with each write of a sigma
// reference dropped that meets an earlier write of it at the same time,
// where the statements of the action they stand for (`origin`) happen at
// different times: the action's shortest duration puts both writes of the
// fluent at one instant, so the action never runs (a start condition that
// never holds, and a warning naming both statements). Two statements of the
// action that write one fluent at one time are its own double effect and
// stay as they are.
std::vector<Node*> without_sigma_double_writes(Environment& env, const ActionImpl& action,
                                               const TemporalUncertaintyCompiler::FluentSet& sigma_fluents,
                                               const std::unordered_map<Node*, Node*>& origin,
                                               const std::vector<Node*>& expressions) {
    ExpressionFactory& ef = env.expression_factory;
    std::map<std::pair<Node*, Node*>, Node*> first_write;
    std::vector<Node*> kept;
    bool never_runs = false;
    for (Node* statement : expressions) {
        Node* effect = fluent_effect(ef, statement);
        if (effect == nullptr || sigma_fluents.count(ef.get_fluent_from_reference(effect->child(0))) == 0) {
            kept.push_back(statement);
            continue;
        }
        auto [first, inserted] =
            first_write.emplace(std::make_pair(effect->child(0), effect_time(ef, statement)), statement);
        Node* earlier = origin.at(first->second);
        Node* own = origin.at(statement);
        if (inserted || effect_time(ef, earlier) == effect_time(ef, own)) {
            kept.push_back(statement);
            continue;
        }
        env.warnings.warn("Action " + action.name() + " never runs: at its shortest duration " + text(earlier) +
                          " and " + text(own) + " happen at the same time");
        never_runs = true;
    }
    if (never_runs)
        kept.push_back(ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()),
                                                   ef.make_boolean_constant(false)));
    return kept;
}

const char* const kUnknownAction = "Found an action that is unknown to the temporal uncertainty compiler!";
const char* const kPlanKindMessage = "Unknown plan kind to be converted by the temporal uncertainty compiler";

}  // namespace

TemporalUncertaintyCompiler::TemporalUncertaintyCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem), fluent_names_(problem.get()) {}

TemporalUncertaintyCompiler::~TemporalUncertaintyCompiler() = default;

const std::string& TemporalUncertaintyCompiler::get_fluent_fresh_name(const std::shared_ptr<FluentImpl>& fluent,
                                                                      bool sigma) {
    return fluent_names_.plain_or_numbered(sigma ? fluent->name() + "_sigma" : fluent->name(), fluent_counter_);
}

void TemporalUncertaintyCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;

    RUVEL_LOG(DEBUG) << "Temporal uncertainty compiler started!";

    CheckContainsWalker contains_end(env, ExpressionKind::End);
    CheckContainsWalker contains_assign(env, ExpressionKind::Assign);
    CheckContainsWalker contains_in_assign(env, ExpressionKind::InAssign);
    ExpressionFreeVars free_vars(env);
    auto is_end_assignment = [&](Node* e) {
        return ef.is_temporal_expression(e) && contains_end(e->child(0)) && contains_assign(e->child(1));
    };

    std::vector<std::shared_ptr<FluentImpl>> fluents;
    std::unordered_map<Node*, Node*> sigma_heads;

    RUVEL_LOG(DEBUG) << "--> Create the sigma fluents";
    for (const auto& [_, action] : problem.actions) {
        if (!action->is_temporally_uncertain(true)) continue;
        for (Node* e : action->expressions) {
            if (!is_end_assignment(e)) continue;
            Node* target = e->child(1)->child(0);
            if (!ef.is_fluent_reference(target))
                throw InternalError("Found an an assignemnt with no fluent on the LHS");
            auto fluent = ef.get_fluent_from_reference(target);
            if (fluent_to_sigma_.count(fluent) != 0) continue;
            auto parameters = copy_parameters(fluent->parameters());
            auto sigma = mf.make_fluent(get_fluent_fresh_name(fluent, true), fluent->type(), {}, parameters);
            fluents.push_back(sigma);
            sigma_fluents_.insert(sigma);
            fluent_to_sigma_[fluent] = sigma;
            sigma_heads[ef.make_fluent_reference(fluent, {})] = ef.make_fluent_reference(sigma, {});
        }
    }

    RUVEL_LOG(DEBUG) << "--> Re-introduce the top-level instances, fluents and constants";
    for (const auto& [_, f] : problem.fluents) fluents.push_back(f);
    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);

    require_flat_problem(problem, "The compile away uncertainty phase can be only applied to flattened models!");
    RUVEL_LOG(DEBUG) << "--> Re-introduce the user types";
    auto user_types = problem_user_types(problem);

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    auto cost_metric = split_action_cost_metric(problem, metrics, "Multiple MINIMIZE_ACTION_COST metrics");
    std::shared_ptr<MinimizeActionCost> new_costs;
    if (cost_metric) new_costs = std::make_shared<MinimizeActionCost>();

    // The expression with each fluent that has a sigma fluent replaced, in
    // every combination.
    auto expand = [&](Node* original, Node* rewritten) {
        std::unordered_map<Node*, Node*> map;
        for (Node* reference : free_vars(original)) {
            auto it = fluent_to_sigma_.find(ef.get_fluent_from_reference(reference));
            if (it == fluent_to_sigma_.end()) continue;
            map[ef.make_fluent_reference(it->first, {})] = ef.make_fluent_reference(it->second, {});
        }
        return expand_condition(env, rewritten, map);
    };
    // An effect reads each fluent once, in the state of its instant: its
    // value and the arguments of its target read the fluents themselves,
    // never their sigma fluents (reading both would write the target twice).
    // A fluent read that has a sigma fluent must agree with it there, so
    // that what is written does not depend on which duration an uncertain
    // action takes; `agree` false leaves that condition out (at the plan's
    // start every sigma fluent equals its fluent). The target is written on
    // its fluent and, when it has one, on its sigma fluent too.
    auto effect_statements = [&](Node* statement, Node* effect, bool agree) {
        std::vector<Node*> out{statement};
        Node* target = effect->child(0);
        auto target_sigma = fluent_to_sigma_.find(ef.get_fluent_from_reference(target));
        if (target_sigma != fluent_to_sigma_.end())
            out.push_back(with_target(ef, statement, effect, target_sigma->second));
        if (!agree) return out;
        std::unordered_set<Node*> read = free_vars(effect->child(1));
        for (Node* argument : *target) {
            auto in_argument = free_vars(argument);
            read.insert(in_argument.begin(), in_argument.end());
        }
        std::vector<Node*> references(read.begin(), read.end());
        std::sort(references.begin(), references.end(), [](Node* a, Node* b) { return a->id < b->id; });
        for (Node* reference : references) {
            auto sigma = fluent_to_sigma_.find(ef.get_fluent_from_reference(reference));
            if (sigma == fluent_to_sigma_.end()) continue;
            std::vector<Node*> arguments(reference->begin(), reference->end());
            Node* agreement = ef.make_equals(reference, ef.make_fluent_reference(sigma->second, arguments));
            out.push_back(statement == effect ? agreement
                                              : ef.make_temporal_expression(statement->child(0), agreement));
        }
        return out;
    };
    // The statements standing for `original` (`rewritten` is it on the new
    // parameters): an effect as above; any other statement with its variants,
    // except that a labelled contains statement stays one statement under its
    // label, its window around the conjunction of the variants of its body (a
    // repeated label would be defined twice).
    auto statements_for = [&](Node* original, Node* rewritten, bool agree) {
        if (Node* effect = fluent_effect(ef, rewritten)) return effect_statements(rewritten, effect, agree);
        const bool labelled = ef.is_temporal_expression(rewritten) && ef.is_contains(rewritten->child(0)) &&
                              !ef.get_label_from_contains(rewritten->child(0)).empty();
        if (!labelled) {
            auto variants = expand(original, rewritten);
            return std::vector<Node*>(variants.begin(), variants.end());
        }
        auto variants = expand(original->child(1), rewritten->child(1));
        std::vector<Node*> body(variants.begin(), variants.end());
        std::sort(body.begin(), body.end(), [](Node* a, Node* b) { return a->id < b->id; });
        Node* joined = body.size() == 1 ? body.front() : ef.make_and(body);
        return std::vector<Node*>{ef.make_temporal_expression(rewritten->child(0), joined)};
    };

    // An action whose duration interval [low, high] holds no duration of
    // zero or more can never run: the start condition low <= high and
    // high >= 0, none when it always holds, false (with a warning naming the
    // action) when it never does.
    ExpressionSimplifier simplify(env);
    auto runnable = [&](const std::string& name, Node* low, Node* high) -> Node* {
        Node* zero = ef.make_integer_constant(integer(0));
        Node* condition = simplify(ef.make_and({ef.make_le(low, high), ef.make_ge(high, zero)}));
        if (ef.is_boolean_constant(condition)) {
            if (ef.get_boolean_constant(condition)) return nullptr;
            env.warnings.warn("Action " + name + " never runs: its duration interval [" + text(low) + ", " +
                              text(high) + "] holds no duration of zero or more");
        }
        return ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()), condition);
    };

    RUVEL_LOG(DEBUG) << "--> Re-introduce the actions compiling away the temporal uncertainty";
    std::vector<std::shared_ptr<ActionImpl>> actions;
    Node* duration = ef.make_duration_anchor();
    for (const auto& [_, action] : problem.actions) {
        if (!action->simulated_effects().empty())
            throw InternalError("Temporal uncertainty compiler cannot be applied to problem with simulated effects");
        auto [parameters, parameter_map] = fresh_parameters(ef, action->parameters());
        ExpressionSubstituter params(env, parameter_map, {}, false);
        ExpressionSubstituter to_sigma(env, {}, sigma_heads, false);
        const bool uncertain = action->is_temporally_uncertain(true);

        // The interval of an in-assignment standing alone or as the body of a
        // temporal expression, on the new parameters; one nested anywhere else
        // cannot be read.
        auto duration_interval = [&](Node* e) {
            Node* in_assign = duration_in_assignment(ef, e);
            if (in_assign == nullptr)
                throw InternalError("Found a duration in-assignment nested inside another expression: ")
                    << print_expression(e);
            return params(in_assign->child(1));
        };
        Node* lower = nullptr;
        Node* upper = nullptr;
        if (uncertain) {
            for (Node* e : action->expressions) {
                if (!contains_in_assign(e)) continue;
                Node* interval = duration_interval(e);
                lower = interval->child(0);
                upper = interval->child(interval->arity > 1 ? 1 : 0);
            }
            // A duration below zero cannot occur: the earliest end is the
            // start at the soonest. A lower bound read from the state is
            // known only when the action starts, and a time must be a number
            // after the start: the earliest end is taken as the start then,
            // the worst case.
            lower = simplify(lower);
            auto low = numeric_constant(ef, lower);
            if (!low || *low < rational(0)) lower = ef.make_integer_constant(integer(0));
            auto high = numeric_constant(ef, simplify(upper));
            if (low && high && *low <= *high) constant_bounds_[action] = {std::max(*low, rational(0)), *high};
        }
        // The start plus a number, in the form the planners read times: the
        // start itself for 0.
        auto after_start = [&](Node* offset) {
            return ef.is_zero(offset) ? ef.make_start_anchor() : ef.make_plus(ef.make_start_anchor(), offset);
        };
        std::unique_ptr<ExpressionSubstituter> to_earliest_end;
        Node* earliest_end = nullptr;
        if (uncertain) {
            earliest_end = after_start(lower);
            to_earliest_end = std::make_unique<ExpressionSubstituter>(
                env, std::unordered_map<Node*, Node*>{{ef.make_end_anchor(), earliest_end}},
                std::unordered_map<Node*, Node*>{}, false);
        }
        // A time of the action as it falls when the action ends earliest:
        // the end anchor becomes start + l, and end - k becomes start + (l - k)
        // when k is a number.
        auto at_earliest_end = [&](Node* time) {
            if (ef.is_minus(time) && time->arity == 2 && ef.is_end_anchor(time->child(0))) {
                Node* offset = simplify(ef.make_minus(lower, time->child(1)));
                if (is_numeric_constant(ef, offset)) return after_start(offset);
            }
            return (*to_earliest_end)(time);
        };
        auto interval_at_earliest_end = [&](Node* interval) {
            std::vector<Node*> times;
            for (Node* time : *interval) times.push_back(at_earliest_end(time));
            return ef.make_like(interval, times);
        };

        // The sigma fluents of what this action assigns at its end. Its own
        // conditions are read before its end effects, whichever duration
        // occurs, so a variant of one of them over such a sigma fluent is
        // required only up to the earliest end, before the action's own
        // sigma assignment there; from then on the action itself fixes the
        // sigma fluent's value until its end.
        std::unordered_set<const FluentImpl*> own_sigmas;
        if (uncertain) {
            for (Node* e : action->expressions) {
                if (is_end_assignment(e))
                    own_sigmas.insert(fluent_to_sigma_.at(ef.get_fluent_from_reference(e->child(1)->child(0))).get());
            }
        }
        auto reads_own_sigma = [&](Node* condition) {
            for (Node* reference : free_vars(condition))
                if (own_sigmas.count(ef.get_fluent_from_reference(reference).get()) != 0) return true;
            return false;
        };
        auto up_to_earliest_end = [&](Node* statement) -> Node* {
            if (own_sigmas.empty() || !ef.is_temporal_expression(statement)) return statement;
            Node* interval = statement->child(0);
            Node* body = statement->child(1);
            if (ef.is_assign(body) || ef.is_increase(body) || ef.is_decrease(body)) return statement;
            if (ef.is_contains(interval) || !contains_end(interval) || !reads_own_sigma(body)) return statement;
            Node* earliest = interval_at_earliest_end(interval);
            // Up to the earliest end the interval may hold one instant, or
            // none ([start + 1, end - 1] ending at start + 1 is [start + 1,
            // start]): a condition at that instant, or no statement.
            if (!ef.is_point_interval(earliest)) {
                auto from_start = [&](Node* time) -> std::optional<rational> {
                    if (ef.is_start_anchor(time)) return rational(0);
                    if (ef.is_plus(time) && time->arity == 2 && ef.is_start_anchor(time->child(0)))
                        return numeric_constant(ef, time->child(1));
                    return std::nullopt;
                };
                auto low = from_start(earliest->child(0));
                auto high = from_start(earliest->child(1));
                if (low && high && *high < *low) return nullptr;
                if (low && high && *high == *low && ef.is_closed_interval(earliest))
                    earliest = ef.make_point_interval(earliest->child(0));
            }
            return ef.make_temporal_expression(earliest, body);
        };

        std::vector<Node*> expressions;
        // Each statement made for an effect -> the statement of the action it
        // stands for.
        std::unordered_map<Node*, Node*> origin;
        for (Node* e : action->expressions) {
            if (contains_in_assign(e)) {
                Node* interval = duration_interval(e);
                Node* low = interval->child(0);
                Node* high = interval->child(interval->arity > 1 ? 1 : 0);
                if (uncertain) {
                    expressions.push_back(ef.make_assign(duration, upper));
                } else if (low == high) {
                    expressions.push_back(ef.make_assign(duration, low));
                }
                if (Node* guard = runnable(action->name(), low, high)) expressions.push_back(guard);
            } else if (uncertain && is_end_assignment(e)) {
                // The sigma fluent takes the value at the effect's earliest
                // time and keeps it up to its latest (end - k: from
                // start + (l - k) to end - k).
                Node* interval = e->child(0);
                Node* body = e->child(1);
                Node* earliest = interval_at_earliest_end(interval);
                expressions.push_back(params(to_sigma(ef.make_temporal_expression(earliest, body))));
                origin[expressions.back()] = e;
                expressions.push_back(params(e));
                const bool point = ef.is_point_interval(interval);
                Node* from = point ? earliest->child(0) : earliest_end;
                Node* to = point ? interval->child(0) : ef.make_end_anchor();
                Node* kept = ef.make_equals(to_sigma(body->child(0)), body->child(1));
                expressions.push_back(
                    ef.make_temporal_expression(ef.make_left_open_interval(params(from), params(to)), params(kept)));
            } else {
                for (Node* statement : statements_for(e, params(e), true)) {
                    Node* kept = up_to_earliest_end(statement);
                    if (kept == nullptr) continue;
                    expressions.push_back(kept);
                    origin.emplace(expressions.back(), e);
                }
            }
        }
        if (uncertain) expressions = without_sigma_double_writes(env, *action, sigma_fluents_, origin, expressions);

        auto made = mf.make_action(action->name(), {}, action->is_process(), parameters, expressions, {});
        actions.push_back(made);
        old_to_new_action_[action] = made;
        new_to_old_action_[made] = {action, uncertain};
        if (cost_metric) {
            new_costs->costs[made] = params(action_cost(*cost_metric, action));
        }
    }
    if (new_costs) metrics.push_back(new_costs);

    RUVEL_LOG(DEBUG) << "--> Re-introduce all the expressions";
    std::vector<Node*> statements;
    // At the plan's start no uncertain action has reached its earliest end:
    // an initial value or an effect there reads fluents that equal their
    // sigma fluents.
    auto at_plan_start = [&](Node* e) {
        if (!ef.is_temporal_expression(e)) return true;
        Node* interval = e->child(0);
        return ef.is_point_interval(interval) &&
               (ef.is_start_anchor(interval->child(0)) || ef.is_zero(interval->child(0)));
    };
    for (Node* e : problem.expressions) {
        for (Node* statement : statements_for(e, e, !at_plan_start(e))) statements.push_back(statement);
    }
    auto label_orderings = problem_label_orderings(problem);

    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, statements,
                                              label_orderings, metrics);
    RUVEL_LOG(DEBUG) << "Temporal uncertainty compiling completed!";
}

Node* TemporalUncertaintyCompiler::filter_post_condition(Node* post_condition) const {
    Environment& env = input_problem->env();
    ExpressionFactory& ef = env.expression_factory;
    // A conjunct leaves when it reads a sigma fluent anywhere, whatever its
    // shape (planners state conditions as well as values there).
    ExpressionFreeVars free_vars(env);
    return keep_post_condition_conjuncts(ef, post_condition, [&](Node* conjunct) {
        for (Node* reference : free_vars(conjunct)) {
            if (sigma_fluents_.count(ef.get_fluent_from_reference(reference)) != 0) return false;
        }
        return true;
    });
}

std::shared_ptr<Plan> TemporalUncertaintyCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = new_to_old_action_.find(step.content.action);
            if (it == new_to_old_action_.end()) throw InternalError(kUnknownAction);
            const auto& [action, uncertain] = it->second;
            PlanStepContent image{action, step.content.parameters, filter_post_condition(step.content.post_condition),
                                  nullptr};
            // A step of a strictly uncertain action keeps the duration the
            // plan gives it, the longest of the interval, which the plan was
            // made for: the plan then reads back and validates as it is.
            if (uncertain) return StepOutcome::image(std::move(image), step.duration);
            return StepOutcome::image(std::move(image), step.duration.value_or(rational(0)));
        },
        kPlanKindMessage);
}

BasicTransformer::ActionTuple TemporalUncertaintyCompiler::map_back(std::shared_ptr<InstanceImpl>,
                                                                    std::shared_ptr<ActionImpl> action,
                                                                    std::vector<Node*> params) const {
    auto it = new_to_old_action_.find(action);
    if (it == new_to_old_action_.end()) throw InternalError(kUnknownAction);
    return {nullptr, it->second.first, params};
}

std::vector<BasicTransformer::ActionImage> TemporalUncertaintyCompiler::map_forward(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl> action, std::vector<Node*> params) const {
    std::shared_ptr<ActionImpl> image;
    for (const auto& [made, origin] : new_to_old_action_) {
        if (origin.first == action) {
            image = made;
            break;
        }
    }
    return {ActionImage{nullptr, image, params, nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> TemporalUncertaintyCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_time_triggered_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = old_to_new_action_.find(step.content.action);
            if (it == old_to_new_action_.end()) throw InternalError("Found an action that is unknown to the compiler!");
            PlanStepContent image{it->second, step.content.parameters, nullptr, nullptr};
            // The new action runs for the longest duration of the interval,
            // and a plan for it works whichever duration occurs: a step that
            // states none, or one in the interval, is checked as that. Any
            // other duration is kept, and breaks the fixed duration.
            auto bounds = constant_bounds_.find(step.content.action);
            if (bounds != constant_bounds_.end()) {
                const auto& [low, high] = bounds->second;
                if (!step.duration || (low <= *step.duration && *step.duration <= high))
                    return StepOutcome::image(std::move(image), high);
            }
            return StepOutcome::image(std::move(image), step.duration);
        },
        kPlanKindMessage);
}

}  // namespace ruvel::model
