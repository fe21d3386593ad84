#include "planners/zavudod/compiler_steps.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/problem_parts.h"
#include "core/expression_factory.h"
#include "export/compiler_chain.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/planner.h"
#include "model/problem_instance.h"

namespace ruvel::zavudod {

void apply_compiler(Planner& planner, std::shared_ptr<model::BasicTransformer> compiler) {
    planner.problem = ruvel::apply_compiler(std::move(compiler), &planner.transformers);
}

namespace {

// A problem with the members and label orderings of `problem` and the given
// statements and metrics.
std::shared_ptr<model::ProblemInstanceImpl> rebuilt(const model::ProblemInstanceImpl& problem,
                                                    const std::vector<Node*>& expressions,
                                                    const std::vector<std::shared_ptr<model::PlanQualityMetric>>& metrics) {
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    for (const auto& [_, action] : problem.actions) actions.push_back(action);
    return problem.env().model_factory->make_problem_instance(
        actions, model::problem_fluents(problem), model::problem_constants(problem), model::problem_instances(problem),
        model::problem_user_types(problem), expressions, model::problem_label_orderings(problem), metrics);
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> without_metrics(const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    if (problem->metrics.empty()) return problem;
    return rebuilt(*problem, model::problem_expressions(*problem), {});
}

std::shared_ptr<model::ProblemInstanceImpl> with_untimed_conditions_at_start(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    model::ExpressionFactory& f = problem->env().expression_factory;
    auto untimed = [&f](Node* x) {
        return !f.is_temporal_expression(x) && !f.is_assign(x) && !f.is_increase(x) && !f.is_decrease(x);
    };
    if (std::none_of(problem->expressions.begin(), problem->expressions.end(), untimed)) return problem;
    Node* at_start = f.make_point_interval(f.make_start_anchor());
    std::vector<Node*> expressions;
    for (Node* x : problem->expressions) expressions.push_back(untimed(x) ? f.make_temporal_expression(at_start, x) : x);
    return rebuilt(*problem, expressions, problem->metrics);
}

std::shared_ptr<Plan> map_back_through_chain(const Planner& planner, std::shared_ptr<Plan> plan) {
    for (auto it = planner.transformers.rbegin(); it != planner.transformers.rend(); ++it) {
        plan = (*it)->map_back(std::move(plan));
    }
    return plan;
}

}  // namespace ruvel::zavudod
