/*
 * Brings each action's duration constraints down to one constant assignment where they allow a
 * single value, and leaves out actions that can never run. settle_pddl_durations passes over the
 * actions once and tells a RebuiltActions to keep or remake each; an action for which it calls
 * neither is left out. is_constant_duration recognises a constraint that already has the final
 * form, so that such an action is not remade. action_cost_metric is a separate lookup in the
 * problem's metrics.
 */
#include "export/pddl_durations.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/free_vars.h"
#include "export/pddl_statements.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/duration_limits.h"
#include "model/environment.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"

namespace ruvel {

// Holds for `:=` and `==` alike, but only with the duration on the left and a number on the right:
// a sum on the right gives false.
bool is_constant_duration(model::ExpressionFactory& f, Node* x) {
    return (f.is_assign(x) || f.is_equals(x)) && f.is_duration_anchor(x->child(0)) &&
           (f.is_integer_constant(x->child(1)) || f.is_rational_constant(x->child(1)));
}

// Null when the problem has no such metric; the last one wins when there are several.
std::shared_ptr<model::MinimizeActionCost> action_cost_metric(const model::ProblemInstanceImpl& problem) {
    std::shared_ptr<model::MinimizeActionCost> cost_metric;
    for (const auto& metric : problem.metrics) {
        if (metric->kind == model::MINIMIZE_ACTION_COST)
            cost_metric = std::static_pointer_cast<model::MinimizeActionCost>(metric);
    }
    return cost_metric;
}

// Returns `problem` itself when no action is remade or left out. Throws for an action, other than
// a process, without a duration constraint.
std::shared_ptr<model::ProblemInstanceImpl> settle_pddl_durations(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    Environment& env = problem->env();
    model::ExpressionFactory& f = env.expression_factory;
    model::CheckContainsWalker reads_duration(env, model::ExpressionKind::Duration);

    RebuiltActions actions(problem);
    bool changed = false;
    for (const auto& [name, action] : problem->actions) {
        // Statements without a time that read the duration and set no fluent.
        std::vector<Node*> constraints;
        bool uncertain = false;
        for (Node* x : action->expressions) {
            if (f.is_temporal_expression(x) || !reads_duration(x)) continue;
            if (f.is_assign(x) && !f.is_duration_anchor(x->child(0))) continue;
            // One membership constraint is enough to skip the limits below, and the action is then
            // kept as it stands.
            uncertain = uncertain || f.is_in_assign(x);
            constraints.push_back(x);
        }
        // A process has no duration: the writer refuses processes.
        if (constraints.empty() && !action->is_process())
            throw InvalidParameterError("The action ")
                << name << " has no duration constraint, and a PDDL durative action needs one";

        std::optional<model::DurationLimits> limits;
        if (!uncertain && !constraints.empty()) {
            try {
                limits = model::constant_duration_limits(env, constraints);
            } catch (const InternalError&) {
                // A constraint of another form: left for the writer.
            }
        }
        if (limits && limits->empty()) {
            env.warnings.warn("Action " + name + " never runs: no duration meets its duration constraints");
            changed = true;
            continue;
        }
        // A statement that falls outside every run, or two writes of one
        // fluent at one instant (`[end] n := 1; [end] n := 2;`): the
        // planners leave the action out, and so does the writer.
        if (limits) {
            std::string reason = model::never_runs_reason(env, *action);
            if (!reason.empty()) {
                env.warnings.warn("Action " + name + " never runs: " + reason);
                changed = true;
                continue;
            }
        }
        // Without limits nothing is fixed. With `duration >= 3` and `duration <= 3` the one value
        // is 3, and both give way to `duration := 3`.
        Node* fixed = limits ? model::fixed_duration(env, constraints) : nullptr;
        if (fixed == nullptr || (constraints.size() == 1 && is_constant_duration(f, constraints.front()))) {
            actions.keep(action);
            continue;
        }
        // The one duration the constraints allow, stated once.
        std::vector<Node*> expressions{f.make_assign(f.make_duration_anchor(), fixed)};
        for (Node* x : action->expressions) {
            // Compares nodes by pointer, so just the statements collected above drop out and the
            // others keep their order.
            if (std::find(constraints.begin(), constraints.end(), x) == constraints.end()) expressions.push_back(x);
        }
        actions.remake(action, expressions);
        changed = true;
    }
    if (!changed) return problem;
    return actions.problem(model::problem_fluents(*problem), model::problem_expressions(*problem));
}

}  // namespace ruvel
