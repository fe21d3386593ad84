#include "compilers/temporal_uncertainty_compiler.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "compilers/uncertain_actions.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/expression_printer.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/log.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/constant.h"
#include "model/duration_limits.h"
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

using uncertainty::duration_in_assignment;
using uncertainty::Emitted;
using uncertainty::fluent_effect;
using uncertainty::FluentMap;
using uncertainty::Fluents;
using uncertainty::LockSpan;
using uncertainty::Rewriter;
using uncertainty::Role;
using uncertainty::text;
using uncertainty::uncertain_interval;
using uncertainty::UncertainAction;
using uncertainty::UncertainActions;
using uncertainty::UncertainWriter;

namespace {

const char* const kUncertaintyUnknownAction = "Found an action that is unknown to the temporal uncertainty compiler!";
const char* const kUncertaintyPlanKindMessage = "Unknown plan kind to be converted by the temporal uncertainty compiler";

// The checks a simulated effect makes at its instant, since its function may
// read any fluent: each ground reference with a sigma fluent agrees with it,
// and none is hidden. InternalError, naming both, for a simulated effect timed
// from the end of an uncertain action and for one that writes a fluent an
// uncertain action writes or holds from its end.
std::vector<std::pair<Node*, Role>> simulated_effect_reads(const ProblemInstanceImpl& problem,
                                                           const std::map<const ActionImpl*, UncertainAction>& uncertain,
                                                           const FluentMap& sigma, const FluentMap& lock,
                                                           const FluentMap& hide) {
    Environment& env = problem.env();
    ExpressionFactory& ef = env.expression_factory;
    CheckContainsWalker contains_end(env, ExpressionKind::End);
    auto named = [&](const ActionImpl& action, const SimulatedEffectImpl& effect) {
        std::ostringstream text;
        text << "the simulated effect of action " << action.name() << " on ";
        for (std::size_t i = 0; i < effect.fluents.size(); ++i)
            text << (i ? ", " : "") << print_expression(effect.fluents[i]);
        text << " at " << print_expression(effect.timing);
        return text.str();
    };
    // The first uncertain action by name that writes (or, for a lock,
    // holds) `fluent` from its end.
    auto holder = [&](const FluentImpl* fluent) -> std::string {
        for (const auto& [name, action] : problem.actions) {
            auto it = uncertain.find(action.get());
            if (it == uncertain.end()) continue;
            if (it->second.written.count(fluent) != 0) return name;
            for (const auto& l : it->second.locks)
                if (ef.get_fluent_from_reference(l.reference).get() == fluent) return name;
        }
        return "?";
    };
    bool any = false;
    for (const auto& [_, action] : problem.actions) {
        for (const auto& effect : action->simulated_effects()) {
            any = true;
            // Timed from the end of an uncertain action, the effect happens
            // at a time its duration decides.
            if (uncertain.count(action.get()) != 0 && contains_end(effect->timing))
                throw InternalError("Action ")
                    << action->name() << " cannot be checked for every duration it may take: "
                    << named(*action, *effect) << " happens at a time its duration decides";
            for (Node* r : effect->fluents) {
                auto fluent = ef.get_fluent_from_reference(r);
                if (sigma.count(fluent) == 0 && lock.count(fluent) == 0) continue;
                const std::string other = holder(fluent.get());
                InternalError error("Action ");
                error << other << " of uncertain duration and " << named(*action, *effect);
                if (sigma.count(fluent) != 0)
                    error << " both write " << fluent->name();
                else
                    error << " meet on " << fluent->name() << ", which an end effect of " << other << " reads";
                throw error << ": the planners cannot check the simulated effect for every duration " << other
                            << " may take";
            }
        }
    }
    std::vector<std::pair<Node*, Role>> checks;
    if (!any) return checks;
    DomainCache domains;
    // Every ground reference of each fluent of `map`, in the order of the
    // fluents' names: `make` gives the check on the reference and its copy.
    auto each_reference = [&](const FluentMap& map, Role role,
                              const std::function<Node*(Node*, Node*)>& make) {
        std::map<std::string, std::pair<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>> by_name;
        for (const auto& [fluent, copy] : map) by_name.emplace(fluent->name(), std::make_pair(fluent, copy));
        for (const auto& entry : by_name) {
            // Named variables, not structured bindings: the lambda below
            // captures them.
            const std::shared_ptr<FluentImpl>& fluent = entry.second.first;
            const std::shared_ptr<FluentImpl>& copy = entry.second.second;
            auto types = listable_types(fluent->parameters());
            if (!types)
                throw InternalError("The values of ")
                    << entry.first << " cannot be listed: a simulated effect cannot be checked against the actions"
                    << " of uncertain duration that write it from their end";
            for_each_value_tuple(env, problem.instance_map, domains, *types, [&](const std::vector<Node*>& values) {
                checks.emplace_back(
                    make(ef.make_fluent_reference(fluent, values), ef.make_fluent_reference(copy, values)), role);
            });
        }
    };
    each_reference(sigma, Role::Agreement,
                   [&](Node* reference, Node* copy) { return ef.make_equals(reference, copy); });
    each_reference(hide, Role::Hidden, [&](Node*, Node* hidden) { return ef.make_not(hidden); });
    return checks;
}

}  // namespace

TemporalUncertaintyCompiler::TemporalUncertaintyCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                                         bool guard_windows)
    : BasicTransformer(problem), guard_windows_(guard_windows), fluent_names_(problem.get()) {}

TemporalUncertaintyCompiler::~TemporalUncertaintyCompiler() = default;

const std::string& TemporalUncertaintyCompiler::get_fluent_fresh_name(const std::shared_ptr<FluentImpl>& fluent,
                                                                      bool sigma) {
    return fluent_names_.plain_or_numbered(sigma ? fluent->name() + "_sigma" : fluent->name(), fluent_counter_);
}

const TemporalUncertaintyCompiler::Origin* TemporalUncertaintyCompiler::origin(const ActionImpl* action,
                                                                               Node* statement) const {
    auto in_action = origins_.find(action);
    if (in_action == origins_.end()) return nullptr;
    auto it = in_action->second.find(statement);
    return it == in_action->second.end() ? nullptr : &it->second;
}

void TemporalUncertaintyCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;

    RUVEL_LOG(DEBUG) << "Temporal uncertainty compiler started!";

    CheckContainsWalker contains_end(env, ExpressionKind::End);
    CheckContainsWalker contains_in_assign(env, ExpressionKind::InAssign);
    ExpressionSimplifier simplify(env);
    // An effect timed from the end: a sigma fluent's writer when its action
    // is strictly uncertain.
    auto is_end_effect = [&](Node* e) {
        if (!ef.is_temporal_expression(e) || !contains_end(e->child(0))) return false;
        Node* body = e->child(1);
        if (!ef.is_assign(body) && !ef.is_increase(body) && !ef.is_decrease(body)) return false;
        if (!ef.is_fluent_reference(body->child(0)))
            throw InternalError("Found an an assignemnt with no fluent on the LHS");
        return true;
    };

    std::vector<std::shared_ptr<FluentImpl>> fluents;
    // A boolean or a copy of `fluent` with fresh parameters of the same
    // names and types, named after it.
    auto copy_fluent = [&](const std::shared_ptr<FluentImpl>& fluent, const std::string& name,
                           std::shared_ptr<TypeBase> type) {
        auto copy = mf.make_fluent(name, std::move(type), {}, copy_parameters(fluent->parameters()));
        fluents.push_back(copy);
        return copy;
    };

    RUVEL_LOG(DEBUG) << "--> Create the sigma fluents";
    for (const auto& [_, action] : problem.actions) {
        if (!action->is_temporally_uncertain(true)) continue;
        for (Node* e : action->expressions) {
            if (!is_end_effect(e)) continue;
            auto fluent = ef.get_fluent_from_reference(e->child(1)->child(0));
            if (fluent_to_sigma_.count(fluent) != 0) continue;
            auto sigma = copy_fluent(fluent, get_fluent_fresh_name(fluent, true), fluent->type());
            sigma_fluents_.insert(sigma);
            fluent_to_sigma_[fluent] = sigma;
        }
    }

    RUVEL_LOG(DEBUG) << "--> Re-introduce the top-level instances, fluents and constants";
    for (const auto& [_, f] : problem.fluents) fluents.push_back(f);
    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);

    require_flat_problem(problem, "temporal-uncertainty-compiler");
    RUVEL_LOG(DEBUG) << "--> Re-introduce the user types";
    auto user_types = problem_user_types(problem);

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    auto cost_metric = split_action_cost_metric(problem, metrics, "Multiple MINIMIZE_ACTION_COST metrics");
    std::shared_ptr<MinimizeActionCost> new_costs;
    if (cost_metric) new_costs = std::make_shared<MinimizeActionCost>();

    // At the plan's start no uncertain action has reached its earliest end:
    // an initial value or an effect there reads fluents that equal their
    // sigma fluents, and nothing is locked.
    auto at_plan_start = [&](Node* e) {
        if (!ef.is_temporal_expression(e)) return true;
        Node* interval = e->child(0);
        return ef.is_point_interval(interval) &&
               (ef.is_start_anchor(interval->child(0)) || ef.is_zero(interval->child(0)));
    };
    // The fluents some effect writes during a plan: only those can change
    // under an end effect that reads them.
    Fluents mutable_fluents;
    for (const auto& [_, action] : problem.actions)
        for (Node* e : action->expressions)
            if (Node* effect = fluent_effect(ef, e)) mutable_fluents.insert(ef.get_fluent_from_reference(effect->child(0)).get());
    for (Node* e : problem.expressions)
        if (Node* effect = fluent_effect(ef, e); effect != nullptr && !at_plan_start(e))
            mutable_fluents.insert(ef.get_fluent_from_reference(effect->child(0)).get());
    for (const auto& [_, action] : problem.actions)
        for (const auto& simulated : action->simulated_effects())
            for (Node* r : simulated->fluents) mutable_fluents.insert(ef.get_fluent_from_reference(r).get());

    Rewriter rewriter(env, fluent_to_sigma_, fluent_to_lock_, fluent_to_hide_);
    UncertainActions tools(env, simplify, rewriter);
    std::map<const ActionImpl*, UncertainAction> uncertain;
    auto boolean = mf.make_boolean_type();
    // A lock or hide fluent of the fluent of `reference`, made once.
    auto guard_fluent = [&](Node* reference, const char* suffix, FluentMap& map) {
        auto fluent = ef.get_fluent_from_reference(reference);
        if (map.count(fluent) != 0) return;
        map[fluent] =
            copy_fluent(fluent, fluent_names_.plain_or_numbered(fluent->name() + suffix, fluent_counter_), boolean);
    };
    for (const auto& [_, action] : problem.actions) {
        if (!action->is_temporally_uncertain(true)) continue;
        // Raises "Action a cannot run for every duration it may take: ..."
        // where the planners do; the other reasons for an action never to
        // run are the compiler's own to handle below.
        if (refuse_partial_runs_) never_runs_reason(env, *action, {}, &problem);
        UncertainAction& a =
            uncertain
                .emplace(action.get(), tools.read(*action, uncertain_interval(ef, contains_in_assign, *action),
                                                  mutable_fluents, problem))
                .first->second;
        // A fluent whose arguments cannot be listed gets no lock or hide
        // fluent, which could not be given a value for each of them: its
        // windows go unguarded.
        auto unguarded = [&](const LockSpan& l) {
            return !guard_windows_ || !listable_types(ef.get_fluent_from_reference(l.reference)->parameters());
        };
        a.locks.erase(std::remove_if(a.locks.begin(), a.locks.end(), unguarded), a.locks.end());
        a.hidden.erase(std::remove_if(a.hidden.begin(), a.hidden.end(), unguarded), a.hidden.end());
        if (a.hidden.empty()) a.hides.clear();
        for (const LockSpan& l : a.locks) guard_fluent(l.reference, "_lock", fluent_to_lock_);
        for (const LockSpan& h : a.hidden) guard_fluent(h.reference, "_hide", fluent_to_hide_);
    }

    // An action whose duration interval [low, high] holds no duration of
    // zero or more can never run: the start condition low <= high and
    // high >= 0, none when it always holds, false (with a warning naming the
    // action) when it never does.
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
    Node* never = ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()),
                                              ef.make_boolean_constant(false));

    const auto simulated_reads =
        simulated_effect_reads(problem, uncertain, fluent_to_sigma_, fluent_to_lock_, fluent_to_hide_);

    RUVEL_LOG(DEBUG) << "--> Re-introduce the actions compiling away the temporal uncertainty";
    std::vector<std::shared_ptr<ActionImpl>> actions;
    Node* duration = ef.make_duration_anchor();
    for (const auto& [_, action] : problem.actions) {
        auto [parameters, parameter_map] = fresh_parameters(ef, action->parameters());
        ExpressionSubstituter params(env, parameter_map, {}, false);
        auto found = uncertain.find(action.get());
        const UncertainAction* a = found == uncertain.end() ? nullptr : &found->second;
        std::optional<UncertainWriter> writer;
        if (a != nullptr) {
            writer.emplace(env, *action, *a, tools, rewriter, simplify, params);
            bounds_[action] = {uncertain_interval(ef, contains_in_assign, *action)->child(0), a->upper};
        }

        Emitted out;
        try {
            for (Node* e : action->expressions) {
                if (contains_in_assign(e)) {
                    Node* interval = params(duration_in_assignment(ef, e)->child(1));
                    Node* low = interval->child(0);
                    Node* high = interval->child(interval->arity > 1 ? 1 : 0);
                    if (a != nullptr) {
                        out.add(ef.make_assign(duration, params(a->upper)), {Role::Statement, e});
                    } else if (low == high) {
                        out.add(ef.make_assign(duration, low), {Role::Statement, e});
                    }
                    if (Node* guard = runnable(action->name(), low, high)) out.add(guard, {Role::Statement, e});
                } else if (writer) {
                    writer->write(e, out);
                } else if (Node* effect = fluent_effect(ef, params(e))) {
                    rewriter.effect(e, params(e), effect, true, out);
                } else if (ef.is_temporal_expression(e)) {
                    rewriter.condition(e, params(e->child(0)), params(e->child(1)), Role::Statement, out);
                } else {
                    rewriter.condition(e, nullptr, params(e), Role::Statement, out);
                }
            }
            if (writer) {
                writer->write_locks(out);
                std::string reason = writer->meeting(out);
                if (!reason.empty()) {
                    env.warnings.warn(reason);
                    out.add(never, {Role::Statement, never});
                }
            }
        } catch (const InternalError& error) {
            // One of the statements of an uncertain action cannot be checked
            // for every duration it may take.
            if (refuse_unchecked_ || !writer) throw;
            unchecked_.emplace(action, error);
            out = Emitted();
            out.add(ef.make_assign(duration, params(a->upper)), {Role::Statement, never});
            out.add(never, {Role::Statement, never});
        }

        // A simulated effect may read any fluent: where an uncertain action
        // may have written one from its end in one world and not yet in the
        // other, the two worlds differ and so could its values. At its
        // instant every fluent with a sigma fluent agrees with it, and no
        // reference holds a value neither world shows.
        std::vector<std::shared_ptr<SimulatedEffectImpl>> simulated;
        for (const auto& effect : action->simulated_effects()) {
            auto copy = std::make_shared<SimulatedEffectImpl>(*effect);
            for (Node*& r : copy->fluents) r = params(r);
            simulated.push_back(std::move(copy));
            for (const auto& [check, role] : simulated_reads) {
                Node* at = ef.make_temporal_expression(effect->timing, check);
                Origin origin{role, check};
                origin.simulated = effect.get();
                if (out.origins.count(at) == 0) out.add(at, origin);
            }
        }
        auto made =
            mf.make_action(action->name(), {}, action->is_process(), parameters, out.statements, std::move(simulated));
        actions.push_back(made);
        old_to_new_action_[action] = made;
        new_to_old_action_[made] = {action, a != nullptr};
        origins_[made.get()] = std::move(out.origins);
        if (cost_metric) {
            new_costs->costs[made] = params(action_cost(*cost_metric, action));
        }
    }
    if (new_costs) metrics.push_back(new_costs);

    RUVEL_LOG(DEBUG) << "--> Re-introduce all the expressions";
    Emitted statements;
    for (Node* e : problem.expressions) {
        if (Node* effect = fluent_effect(ef, e)) {
            rewriter.effect(e, e, effect, !at_plan_start(e), statements);
        } else if (ef.is_temporal_expression(e)) {
            rewriter.condition(e, e->child(0), e->child(1), Role::Statement, statements);
        } else {
            rewriter.condition(e, nullptr, e, Role::Statement, statements);
        }
    }
    // Nothing is locked or hidden at the start: every lock and hide fluent
    // starts false for every tuple of arguments.
    DomainCache domains;
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    for (const FluentMap* map : {&fluent_to_lock_, &fluent_to_hide_}) {
        std::map<std::string, std::shared_ptr<FluentImpl>> by_name;
        for (const auto& [_, guard] : *map) by_name.emplace(guard->name(), guard);
        for (const auto& entry : by_name) {
            // A named variable, not a structured binding: the lambda below
            // captures it.
            const std::shared_ptr<FluentImpl>& guard = entry.second;
            auto types = listable_types(guard->parameters());
            for_each_value_tuple(env, problem.instance_map, domains, *types, [&](const std::vector<Node*>& values) {
                Node* initial = ef.make_temporal_expression(
                    start, ef.make_assign(ef.make_fluent_reference(guard, values), ef.make_boolean_constant(false)));
                statements.add(initial, {Role::Statement, initial});
            });
        }
    }
    origins_[nullptr] = std::move(statements.origins);
    auto label_orderings = problem_label_orderings(problem);

    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, statements.statements,
                                              label_orderings, metrics);
    RUVEL_LOG(DEBUG) << "Temporal uncertainty compiling completed!";
}

Node* TemporalUncertaintyCompiler::filter_post_condition(Node* post_condition) const {
    Environment& env = input_problem->env();
    ExpressionFactory& ef = env.expression_factory;
    // A conjunct leaves when it reads a fluent the compiler made anywhere,
    // whatever its shape (planners state conditions as well as values there).
    ExpressionFreeVars free_vars(env);
    auto made = [&](const std::shared_ptr<FluentImpl>& fluent) {
        if (sigma_fluents_.count(fluent) != 0) return true;
        for (const FluentMap* map : {&fluent_to_lock_, &fluent_to_hide_})
            for (const auto& [_, guard] : *map)
                if (guard == fluent) return true;
        return false;
    };
    return keep_post_condition_conjuncts(ef, post_condition, [&](Node* conjunct) {
        for (Node* reference : free_vars(conjunct)) {
            if (made(ef.get_fluent_from_reference(reference))) return false;
        }
        return true;
    });
}

std::shared_ptr<Plan> TemporalUncertaintyCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = new_to_old_action_.find(step.content.action);
            if (it == new_to_old_action_.end()) throw InternalError(kUncertaintyUnknownAction);
            const auto& [action, uncertain] = it->second;
            PlanStepContent image{action, step.content.parameters, filter_post_condition(step.content.post_condition),
                                  nullptr};
            // A step of a strictly uncertain action keeps the duration the
            // plan gives it, the longest of the interval, which the plan was
            // made for: the plan then reads back and validates as it is.
            if (uncertain) return StepOutcome::image(std::move(image), step.duration);
            return StepOutcome::image(std::move(image), step.duration.value_or(rational(0)));
        },
        kUncertaintyPlanKindMessage);
}

BasicTransformer::ActionTuple TemporalUncertaintyCompiler::map_back(std::shared_ptr<InstanceImpl>,
                                                                    std::shared_ptr<ActionImpl> action,
                                                                    std::vector<Node*> params) const {
    auto it = new_to_old_action_.find(action);
    if (it == new_to_old_action_.end()) throw InternalError(kUncertaintyUnknownAction);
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

std::optional<std::pair<rational, rational>> TemporalUncertaintyCompiler::step_bounds(
    const std::shared_ptr<ActionImpl>& action, const std::vector<Node*>& arguments) const {
    auto found = bounds_.find(action);
    if (found == bounds_.end()) return std::nullopt;
    Environment& env = action->env();
    ExpressionFactory& ef = env.expression_factory;
    std::unordered_map<Node*, Node*> values;
    for (std::size_t i = 0; i < action->parameters().size() && i < arguments.size(); ++i)
        values[ef.make_parameter_reference(action->parameters()[i])] = arguments[i];
    ExpressionSubstituter bind(env, values, {}, false);
    auto low = uncertain_bound_value(env, bind(found->second.first), input_problem.get());
    auto high = uncertain_bound_value(env, bind(found->second.second), input_problem.get());
    if (!low || !high || *low > *high || *high < rational(0)) return std::nullopt;
    return std::make_pair(std::max(*low, rational(0)), *high);
}

std::shared_ptr<TimeTriggeredPlan> TemporalUncertaintyCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_time_triggered_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = old_to_new_action_.find(step.content.action);
            if (it == old_to_new_action_.end()) throw InternalError("Found an action that is unknown to the compiler!");
            if (auto left_out = unchecked_.find(step.content.action); left_out != unchecked_.end())
                throw left_out->second;
            PlanStepContent image{it->second, step.content.parameters, nullptr, nullptr};
            // The new action runs for the longest duration of the interval,
            // and a plan for it works whichever duration occurs: a step that
            // states none, or one in the interval its arguments give (bounds
            // that are numbers, the lower one raised to 0), is checked as
            // that. Any other duration is kept, and breaks the fixed duration.
            if (auto bounds = step_bounds(step.content.action, step.content.parameters)) {
                const auto& [low, high] = *bounds;
                if (!step.duration || (low <= *step.duration && *step.duration <= high))
                    return StepOutcome::image(std::move(image), high);
            }
            return StepOutcome::image(std::move(image), step.duration);
        },
        kUncertaintyPlanKindMessage);
}

}  // namespace ruvel::model
