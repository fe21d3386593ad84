#include "planners/zavudod/compiler_steps.h"

#include <utility>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/problem_parts.h"
#include "export/compiler_chain.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/planner.h"
#include "model/problem_instance.h"

namespace ruvel::zavudod {

void apply_compiler(Planner& planner, std::shared_ptr<model::BasicTransformer> compiler) {
    planner.problem = ruvel::apply_compiler(std::move(compiler), &planner.transformers);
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

std::shared_ptr<Plan> map_back_through_chain(const Planner& planner, std::shared_ptr<Plan> plan) {
    for (auto it = planner.transformers.rbegin(); it != planner.transformers.rend(); ++it) {
        plan = (*it)->map_back(std::move(plan));
    }
    return plan;
}

}  // namespace ruvel::zavudod
