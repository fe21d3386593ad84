#include "export/pddl_statements.h"

#include <unordered_map>
#include <vector>

#include "compilers/problem_parts.h"
#include "core/expression_factory.h"
#include "core/expression_substituter.h"
#include "export/pddl_durations.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"

namespace ruvel {

std::shared_ptr<model::ProblemInstanceImpl> with_rewritten_statements(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const StatementRewrite& rewrite) {
    Environment& env = problem->env();
    model::ExpressionFactory& f = env.expression_factory;
    const std::shared_ptr<model::MinimizeActionCost> cost_metric = action_cost_metric(*problem);
    bool changed = false;
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    std::unordered_map<std::shared_ptr<model::ActionImpl>, Node*> costs;
    for (const auto& [name, action] : problem->actions) {
        std::vector<Node*> rewritten;
        bool action_changed = false;
        for (Node* x : action->expressions) {
            rewritten.push_back(rewrite(x, action));
            action_changed = action_changed || rewritten.back() != x;
        }
        if (!action_changed) {
            actions.push_back(action);
            if (cost_metric) costs[action] = model::action_cost(*cost_metric, action);
            continue;
        }
        changed = true;
        auto fresh = model::fresh_parameters(f, action->parameters());
        model::ExpressionSubstituter substitute(env, fresh.map, {}, false);
        std::vector<Node*> expressions;
        for (Node* x : rewritten) expressions.push_back(substitute(x));
        actions.push_back(env.model_factory->make_action(name, action->path(), action->is_process(), fresh.parameters,
                                                         expressions, action->simulated_effects()));
        if (cost_metric) costs[actions.back()] = substitute(model::action_cost(*cost_metric, action));
    }
    std::vector<Node*> expressions;
    for (Node* x : problem->expressions) {
        expressions.push_back(rewrite(x, nullptr));
        changed = changed || expressions.back() != x;
    }
    if (!changed) return problem;
    return env.model_factory->make_problem_instance(
        actions, model::problem_fluents(*problem), model::problem_constants(*problem),
        model::problem_instances(*problem), model::problem_user_types(*problem), expressions,
        model::problem_label_orderings(*problem),
        model::rebuild_metrics(*problem, costs, [](Node* e) { return e; }));
}

}  // namespace ruvel
