#include "model/planner.h"

#include <utility>

namespace ruvel {

Planner::Planner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem_)
    : EnvObject(env), problem(std::move(problem_)) {}

Planner::~Planner() {
    for (auto& t : transformers) t.reset();
    transformers.clear();
    transformers.shrink_to_fit();
    problem.reset();
}

}  // namespace ruvel
