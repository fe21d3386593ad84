// The runs of the simple temporal planner and of iterated width for the
// `solve` action: each returns the partial-order plan, or its time-triggered
// schedule when the option "time-triggered" (-T) is set.
#pragma once

#include <memory>

namespace ruvel {
class Environment;
class Plan;
namespace model {
class ProblemInstanceImpl;
}
}  // namespace ruvel

namespace ruvel::cli {

std::shared_ptr<Plan> run_zavudod(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem);
std::shared_ptr<Plan> run_iw(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem);

}  // namespace ruvel::cli
