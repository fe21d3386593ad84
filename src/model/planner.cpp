#include "model/planner.h"

#include "model/closed_world.h"

#include <utility>

#include "model/initial_values.h"

namespace ruvel {

Planner::Planner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem_)
    : EnvObject(env), problem(problem_ ? model::with_closed_world_written_out(problem_) : problem_) {
    if (problem) model::refuse_double_initialization(*problem);
}

Planner::~Planner() {
    for (auto& t : transformers) t.reset();
    transformers.clear();
    transformers.shrink_to_fit();
    problem.reset();
}

}  // namespace ruvel
