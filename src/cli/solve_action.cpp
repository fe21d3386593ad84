#include "cli/solve_action.h"

#include <exception>
#include <iostream>
#include <ostream>

#include "cli/problem_input.h"
#include "cli/simple_planner_runs.h"
#include "core/log.h"
#include "model/environment.h"
#include "model/plan.h"
#include "model/problem_instance.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel::cli {

namespace {

std::shared_ptr<Plan> run_ftp(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    tp::ftp::FtpPlanner planner(env, problem, nullptr);
    return planner.solve();
}

}  // namespace

const std::vector<SolveAlgorithm>& solve_algorithms() {
    static const std::vector<SolveAlgorithm> table = {
        {"ftp", run_ftp},
        {"zavudod", run_zavudod},
        {"iw", run_iw},
    };
    return table;
}

int solve(Environment& env, const std::vector<std::string>& input_files, std::ostream& out, std::ostream& err) {
    // With "logging-level" given, the planner's records go to standard error.
    const long level = env.configuration.get_integer_value("logging-level");
    if (level > 0) {
        Log::stream_ = &std::cerr;
        Log::reporting_level_ = static_cast<int>(level > 5 ? 5 : level);
    }
    const std::string& algorithm = env.configuration.get_string_value("algorithm");
    PlannerRun run = nullptr;
    for (const SolveAlgorithm& a : solve_algorithms())
        if (algorithm == a.name) run = a.run;
    if (run == nullptr) {
        err << "ruvel: solve: algorithm '" << algorithm << "' is not available yet\n";
        return 1;
    }
    auto problem = read_input_problem(env, "solve", input_files, err);
    if (!problem) return 1;

    std::shared_ptr<Plan> plan;
    try {
        plan = run(env, problem);
    } catch (const std::exception& e) {
        err << "ruvel: " << e.what() << "\n";
        return 2;
    }
    if (!plan) {
        err << "ruvel: solve: no plan found\n";
        return 1;
    }
    plan->print(out);
    out.flush();
    return 0;
}

}  // namespace ruvel::cli
