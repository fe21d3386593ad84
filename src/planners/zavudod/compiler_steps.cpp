#include "planners/zavudod/compiler_steps.h"

#include <utility>

#include "compilers/basic_transformer.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "model/environment.h"
#include "model/planner.h"
#include "model/problem_instance.h"
#include "model/user_type.h"

namespace ruvel::zavudod {

bool needs_flattening(const model::TypeScope& scope) {
    for (const auto& [_, type] : scope.user_types) {
        if (!type->user_types.empty() || !type->fluents.empty() || !type->actions.empty()) return true;
    }
    return false;
}

void apply_compiler(Planner& planner, std::shared_ptr<model::BasicTransformer> compiler) {
    planner.problem = compiler->get_result_problem();
    planner.transformers.push_back(std::move(compiler));
}

std::shared_ptr<model::ProblemInstanceImpl> without_metrics(const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    if (problem->metrics.empty()) return problem;
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    for (const auto& [_, action] : problem->actions) actions.push_back(action);
    return problem->env().model_factory->make_problem_instance(
        actions, model::problem_fluents(*problem), model::problem_constants(*problem),
        model::problem_instances(*problem), model::problem_user_types(*problem), model::problem_expressions(*problem),
        model::problem_label_orderings(*problem), {});
}

void refuse_continuous_change_and_processes(const model::ProblemInstanceImpl& problem) {
    if (problem.has_continuous_change()) throw InternalError("Continuous change is not supported!");
    if (problem.has_processes()) throw InternalError("Processes are not supported!");
}

std::shared_ptr<Plan> map_back_through_chain(const Planner& planner, std::shared_ptr<Plan> plan) {
    for (auto it = planner.transformers.rbegin(); it != planner.transformers.rend(); ++it) {
        plan = (*it)->map_back(std::move(plan));
    }
    return plan;
}

}  // namespace ruvel::zavudod
