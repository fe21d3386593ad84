/*
 * Rewrites the problem held by a planner and carries plans for the rewritten problem back to the
 * caller's. apply_compiler replaces planner.problem and passes the planner's list of transformers
 * along; map_back_through_chain later walks that list from its end. The steps that drop or change
 * statements, metrics or actions build a new problem through one helper, and return the same
 * pointer when there is nothing to change. The refusal of self-interfering effects and the
 * dropping of ground actions both read the transformers, so they belong after the compilers have
 * been applied.
 */
#include "planners/zavudod/compiler_steps.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/problem_parts.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/free_vars.h"
#include "export/compiler_chain.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/time_triggered_plan.h"
#include "model/planner.h"
#include "model/problem_instance.h"

namespace ruvel::zavudod {

void apply_compiler(Planner& planner, std::shared_ptr<model::BasicTransformer> compiler) {
    planner.problem = ruvel::apply_compiler(std::move(compiler), &planner.transformers);
}

namespace {

// A problem with the members and label orderings of `problem`, the given
// statements and metrics, and its actions or those `kept`.
std::shared_ptr<model::ProblemInstanceImpl> rebuilt(const model::ProblemInstanceImpl& problem,
                                                    const std::vector<Node*>& expressions,
                                                    const std::vector<std::shared_ptr<model::PlanQualityMetric>>& metrics,
                                                    const std::vector<std::shared_ptr<model::ActionImpl>>* kept = nullptr) {
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    // A null `kept` means all actions, whereas an empty vector means a problem with none.
    if (kept != nullptr)
        actions = *kept;
    else
        for (const auto& [_, action] : problem.actions) actions.push_back(action);
    // Parts not given by the caller are read from the source problem one by one. A new kind of
    // member has to be passed on here too, or each step that rebuilds would lose it.
    return problem.env().model_factory->make_problem_instance(
        actions, model::problem_fluents(problem), model::problem_constants(problem), model::problem_instances(problem),
        model::problem_user_types(problem), expressions, model::problem_label_orderings(problem), metrics);
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> without_metrics(const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    // Returning the same pointer spares a rebuild and keeps the identity of the problem.
    if (problem->metrics.empty()) return problem;
    return rebuilt(*problem, model::problem_expressions(*problem), {});
}

std::shared_ptr<model::ProblemInstanceImpl> with_untimed_conditions_at_start(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    model::ExpressionFactory& f = problem->env().expression_factory;
    // Assignments, increases and decreases are left alone although they carry no time: they change
    // values and are not conditions.
    auto untimed = [&f](Node* x) {
        return !f.is_temporal_expression(x) && !f.is_assign(x) && !f.is_increase(x) && !f.is_decrease(x);
    };
    if (std::none_of(problem->expressions.begin(), problem->expressions.end(), untimed)) return problem;
    // One interval node is shared by all wrapped statements; a bare condition x becomes [start] x,
    // and the order of the statements stays the same.
    Node* at_start = f.make_point_interval(f.make_start_anchor());
    std::vector<Node*> expressions;
    for (Node* x : problem->expressions) expressions.push_back(untimed(x) ? f.make_temporal_expression(at_start, x) : x);
    return rebuilt(*problem, expressions, problem->metrics);
}

void refuse_self_interfering_uncertain_actions(const Planner& planner) {
    // The compiler's map from a fluent to its sigma, turned round, so that a written sigma leads
    // to the user's fluent.
    std::unordered_map<const model::FluentImpl*, std::shared_ptr<model::FluentImpl>> user_fluent;
    for (const auto& compiler : planner.transformers) {
        if (auto uncertainty = std::dynamic_pointer_cast<model::TemporalUncertaintyCompiler>(compiler)) {
            for (const auto& [fluent, sigma] : uncertainty->get_fluent_to_sigma()) user_fluent[sigma.get()] = fluent;
        }
    }
    // No sigma means that no uncertainty compiler contributed one, and there is nothing to refuse.
    if (user_fluent.empty()) return;
    Environment& env = planner.problem->env();
    model::ExpressionFactory& ef = env.expression_factory;
    model::CheckContainsWalker contains_end(env, model::ExpressionKind::End);
    // The time and target of an effect statement; the target is null for
    // any other statement.
    auto effect_of = [&](Node* e) -> std::pair<Node*, Node*> {
        const bool timed = ef.is_temporal_expression(e);
        Node* body = timed ? e->child(1) : e;
        if (!ef.is_assign(body) && !ef.is_increase(body) && !ef.is_decrease(body)) return {nullptr, nullptr};
        if (!ef.is_fluent_reference(body->child(0))) return {nullptr, nullptr};
        // For a timed effect this is the first child of its interval; an effect without a time
        // counts as one at the start, so both forms can be compared.
        return {timed ? e->child(0)->child(0) : ef.make_start_anchor(), body->child(0)};
    };
    for (const auto& [_, action] : planner.problem->actions) {
        // Each sigma reference written -> the time of its first write.
        std::unordered_map<Node*, Node*> written;
        for (Node* e : action->expressions) {
            auto [time, target] = effect_of(e);
            if (target == nullptr) continue;
            auto user = user_fluent.find(ef.get_fluent_from_reference(target).get());
            if (user == user_fluent.end()) continue;
            auto [first, inserted] = written.emplace(target, time);
            // One reference may be written repeatedly at one time, but not at two. Two writes at
            // the start pass; one at the start and one at the end go on to the error. Times are
            // compared as nodes.
            if (inserted || first->second == time) continue;
            // The user's end effect on the same reference stands in the
            // action beside its copies.
            Node* user_target =
                ef.make_fluent_reference(user->second, std::vector<Node*>(target->begin(), target->end()));
            // The message names this effect on the sigma unless the search below finds the user's
            // own effect at the end, which is easier to recognise.
            Node* named = e;
            for (Node* statement : action->expressions) {
                auto [at, written_target] = effect_of(statement);
                if (written_target == user_target && contains_end(at)) {
                    named = statement;
                    break;
                }
            }
            throw InternalError("Actions with complex self-interfering")
                << " effects are not supported: in action " << action->name() << " effect "
                << print_expression(named);
        }
    }
}

namespace {

// The problem without the actions that `never_runs` names a reason for,
// each reason warned of; the problem itself when there is none.
std::shared_ptr<model::ProblemInstanceImpl> without_actions(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem,
    const std::function<std::string(const std::shared_ptr<model::ActionImpl>&)>& never_runs) {
    std::vector<std::shared_ptr<model::ActionImpl>> kept;
    for (const auto& [_, action] : problem->actions) {
        std::string warning = never_runs(action);
        // An empty string stands for an action that can run. The callbacks rely on this when they
        // return an empty reason.
        if (warning.empty())
            kept.push_back(action);
        else
            problem->env().warnings.warn(warning);
    }
    // Equal sizes mean that nothing was dropped, so the problem need not be rebuilt.
    if (kept.size() == problem->actions.size()) return problem;
    return rebuilt(*problem, model::problem_expressions(*problem), problem->metrics, &kept);
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> without_actions_that_never_run(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    return without_actions(problem, [&](const std::shared_ptr<model::ActionImpl>& action) {
        // The reason is looked for without arguments, so it concerns the action as declared.
        std::string reason = model::never_runs_reason(problem->env(), *action);
        return reason.empty() ? reason : "Action " + action->name() + " never runs: " + reason;
    });
}

void drop_ground_actions_that_never_run(Planner& planner) {
    Environment& env = planner.problem->env();
    // The new problem is assigned only after every action has been judged, so the callback runs
    // while planner.problem is still the old one.
    planner.problem = without_actions(planner.problem, [&](const std::shared_ptr<model::ActionImpl>& ground) {
        std::string reason = model::never_runs_reason(env, *ground);
        if (reason.empty()) return reason;
        // The caller's action and arguments, whose own statements the reason
        // names: a plan of the one step maps back through every compiler.
        std::shared_ptr<TimeTriggeredPlan> mapped;
        // The trial step below is given no arguments, which fits only an action without
        // parameters. Others are reported under their own name.
        if (ground->parameters().empty()) {
            auto plan = std::make_shared<TimeTriggeredPlan>(env);
            plan->add_step(
                std::make_shared<TimeTriggeredStep>(rational(0), ground, std::vector<Node*>{}, nullptr, nullptr));
            // The cast gives null when the plan that comes back is not time-triggered, and the
            // warning then falls back on the ground action.
            mapped = std::dynamic_pointer_cast<TimeTriggeredPlan>(map_back_through_chain(planner, plan));
        }
        std::ostringstream warning;
        warning << "Action ";
        // With no step or several steps left there is no single action of the caller to name.
        if (mapped && mapped->size() == 1) {
            // Steps are grouped by time, so the only step is the front of the first group.
            const TimeTriggeredStep& step = *mapped->steps().begin()->second.front();
            const auto& arguments = step.parameters();
            // The caller's action runs: what its compiled form breaks is
            // left to the compiler that made it (an empty uncertain duration
            // interval, warned of there).
            reason = model::never_runs_reason(env, *step.action(), arguments);
            // An empty result keeps the ground action and gives no warning, even though the
            // compiled form had a reason.
            if (reason.empty()) return reason;
            if (step.instance()) warning << step.instance()->name() << ".";
            warning << step.action()->name() << "(";
            // Together with the lines around it this gives, for instance, "Action r1.move(l1, l2)
            // never runs: " followed by the reason.
            for (std::size_t i = 0; i < arguments.size(); ++i)
                warning << (i == 0 ? "" : ", ") << print_expression(arguments[i]);
            warning << ")";
        } else {
            warning << ground->name();
        }
        warning << " never runs: " << reason;
        return warning.str();
    });
}

std::shared_ptr<Plan> map_back_through_chain(const Planner& planner, std::shared_ptr<Plan> plan) {
    // The compiler applied last is undone first: after A and then B, B maps the plan into A's
    // output and A maps it into the caller's problem. With no transformers the plan is returned
    // unchanged.
    for (auto it = planner.transformers.rbegin(); it != planner.transformers.rend(); ++it) {
        plan = (*it)->map_back(std::move(plan));
    }
    return plan;
}

}  // namespace ruvel::zavudod
