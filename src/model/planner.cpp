/*
 * Sets up the problem a planner works on and releases what the planner holds in a fixed order.
 */
#include "model/planner.h"

#include <utility>

#include "model/closed_world.h"
#include "model/initial_values.h"

namespace ruvel {

Planner::Planner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem_, model::ClosedWorld closed_world)
    : EnvObject(env), problem(model::taken_as(problem_, closed_world)) {
    if (problem) model::refuse_double_initialization(*problem);
}

Planner::~Planner() {
    // clear() alone promises no order of destruction, hence the reset one by one.
    for (auto& t : transformers) t.reset();
    transformers.clear();
    transformers.shrink_to_fit();
    problem.reset();
}

}  // namespace ruvel
