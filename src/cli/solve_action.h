// The `solve` action of the front end: reads the problem of the input files,
// runs the planner named by the option "algorithm" and prints the plan.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace ruvel {
class Environment;
class Plan;
namespace model {
class ProblemInstanceImpl;
}
}  // namespace ruvel

namespace ruvel::cli {

// Runs one planner on a problem with the environment's options; null when it
// finds no plan. Errors of the planner (a refused problem) propagate.
using PlannerRun = std::shared_ptr<Plan> (*)(Environment& env,
                                             const std::shared_ptr<model::ProblemInstanceImpl>& problem);

// A value of the option "algorithm" and the planner it runs.
struct SolveAlgorithm {
    const char* name;
    PlannerRun run;
};

// The algorithms `solve` can run, in no particular order.
const std::vector<SolveAlgorithm>& solve_algorithms();

// Reads the problem (ANML, or PDDL with the option "pddl"), runs the planner
// and writes the plan text to `out`; returns the exit status (exit_status.h).
// A search without a plan is reported on `err` with status 1; problems with
// the command line or the files, an algorithm without a planner and a problem
// the planner refuses (or any error while planning) with status 2. Errors in
// the problem text propagate as exceptions.
int solve(Environment& env, const std::vector<std::string>& input_files, std::ostream& out, std::ostream& err);

}  // namespace ruvel::cli
