#include "model/planner.h"

#include <utility>

#include "model/initial_values.h"

namespace ruvel {

Planner::Planner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem_)
    : EnvObject(env), problem(std::move(problem_)) {
    if (problem) model::refuse_double_initialization(*problem);
}

Planner::~Planner() {
    for (auto& t : transformers) t.reset();
    transformers.clear();
    transformers.shrink_to_fit();
    problem.reset();
}

}  // namespace ruvel
