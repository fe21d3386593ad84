#include "compilers/basic_transformer.h"

#include "model/closed_world.h"
#include "model/problem_instance.h"

namespace ruvel::model {

BasicTransformer::BasicTransformer(const std::shared_ptr<ProblemInstanceImpl>& problem, ClosedWorld closed_world)
    : input_problem(taken_as(problem, closed_world)) {}

// Members go in reverse order of declaration: the input problem first, then
// the result problem.
BasicTransformer::~BasicTransformer() = default;

std::shared_ptr<ProblemInstanceImpl> BasicTransformer::get_result_problem() {
    if (!result_problem) do_computation();
    return result_problem;
}

}  // namespace ruvel::model
