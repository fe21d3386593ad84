/*
 * Rebuilds a problem around changed statements while keeping the rest of it. RebuiltActions
 * gathers the actions one by one, each either kept or remade, together with their costs, and then
 * makes the new problem from them; with_rewritten_statements drives it with a caller's rewrite
 * function.
 */
#include "export/pddl_statements.h"

#include "compilers/problem_parts.h"
#include "core/expression_factory.h"
#include "core/expression_substituter.h"
#include "export/pddl_durations.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"

namespace ruvel {

RebuiltActions::RebuiltActions(const std::shared_ptr<model::ProblemInstanceImpl>& problem)
    : problem_(problem), cost_metric_(action_cost_metric(*problem)) {}

RebuiltActions::~RebuiltActions() = default;

void RebuiltActions::keep(const std::shared_ptr<model::ActionImpl>& action) {
    actions_.push_back(action);
    // Costs are keyed by the action that goes into the new problem, so that the metric can be
    // rebuilt for it.
    if (cost_metric_) costs_[action] = model::action_cost(*cost_metric_, action);
}

void RebuiltActions::remake(const std::shared_ptr<model::ActionImpl>& action, const std::vector<Node*>& expressions) {
    Environment& env = problem_->env();
    // The new action gets parameters of its own, so each statement, and the cost below, must be
    // moved onto them or it would still refer to those of the old action.
    auto fresh = model::fresh_parameters(env.expression_factory, action->parameters());
    model::ExpressionSubstituter substitute(env, fresh.map, {}, false);
    std::vector<Node*> moved;
    for (Node* x : expressions) moved.push_back(substitute(x));
    actions_.push_back(env.model_factory->make_action(action->name(), action->path(), action->is_process(),
                                                      fresh.parameters, moved, action->simulated_effects()));
    if (cost_metric_) costs_[actions_.back()] = substitute(model::action_cost(*cost_metric_, action));
}

std::shared_ptr<model::ProblemInstanceImpl> RebuiltActions::problem(
    const std::vector<std::shared_ptr<model::FluentImpl>>& fluents, const std::vector<Node*>& expressions) const {
    const model::ProblemInstanceImpl& p = *problem_;
    // Only actions, fluents and expressions can differ from the original; the metrics keep their
    // expressions but take the gathered costs.
    return p.env().model_factory->make_problem_instance(
        actions_, fluents, model::problem_constants(p), model::problem_instances(p), model::problem_user_types(p),
        expressions, model::problem_label_orderings(p), model::rebuild_metrics(p, costs_, [](Node* e) { return e; }));
}

std::shared_ptr<model::ProblemInstanceImpl> with_rewritten_statements(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const StatementRewrite& rewrite) {
    RebuiltActions actions(problem);
    bool changed = false;
    for (const auto& [_, action] : problem->actions) {
        std::vector<Node*> rewritten;
        bool action_changed = false;
        for (Node* x : action->expressions) {
            rewritten.push_back(rewrite(x, action));
            // Change is told by node address, so a rewrite must return its argument itself to
            // leave a statement alone.
            action_changed = action_changed || rewritten.back() != x;
        }
        if (action_changed)
            actions.remake(action, rewritten);
        else
            actions.keep(action);
        changed = changed || action_changed;
    }
    std::vector<Node*> expressions;
    for (Node* x : problem->expressions) {
        // The null action tells the rewrite that the statement belongs to the problem.
        expressions.push_back(rewrite(x, nullptr));
        changed = changed || expressions.back() != x;
    }
    // With no change the gathered actions are dropped and the caller gets the same pointer back.
    return changed ? actions.problem(model::problem_fluents(*problem), expressions) : problem;
}

}  // namespace ruvel
