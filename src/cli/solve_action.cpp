/*
 * Runs one planner on the input problem and prints its plan. solve looks up the option "algorithm"
 * in the table of solve_algorithms, reads the problem, calls the matching run function and turns
 * the outcome into an exit status. The run functions share one signature so that the table can
 * hold them. Those for zavudod and iw pass their plan through in_asked_form, while those for ftp
 * and smt return it as the planner gave it.
 */
#include "cli/solve_action.h"

#include <exception>
#include <ostream>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/problem_input.h"
#include "model/environment.h"
#include "model/plan.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "planners/iw/iw_planner.h"
#include "planners/smt/smt_planner.h"
#include "planners/tp/ftp/ftp_planner.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::cli {

namespace {

std::shared_ptr<Plan> run_ftp(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    tp::ftp::FtpPlanner planner(env, problem, nullptr);
    return planner.solve();
}

// A partial-order plan as found, or scheduled on a temporal network (with
// the epsilon of "plan-epsilon") when the option "time-triggered" (-T) asks
// for a time-triggered plan.
std::shared_ptr<Plan> in_asked_form(Environment& env, std::shared_ptr<Plan> plan) {
    // Null has to stay null: wrapped in a TimeTriggeredPlan it would no longer look like "no plan"
    // to solve, which tests the pointer.
    if (!plan || !env.configuration.get_boolean_value("time-triggered")) return plan;
    return std::make_shared<TimeTriggeredPlan>(plan);
}

std::shared_ptr<Plan> run_zavudod(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    zavudod::ZAvudodPlanner planner(env, problem, 0, nullptr);
    return in_asked_form(env, planner.solve());
}

std::shared_ptr<Plan> run_iw(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    iw::IWPlanner planner(env, problem);
    return in_asked_form(env, planner.solve());
}

// The SMT planner reads its horizon bound ("smt-max-horizon", -H) and
// "smt-optimal" (-O) itself.
std::shared_ptr<Plan> run_smt(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    SmtPlanner planner(env, problem);
    return planner.solve();
}

}  // namespace

const std::vector<SolveAlgorithm>& solve_algorithms() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new planner needs an entry here to be found by solve.
    static const std::vector<SolveAlgorithm> table = {
        {"ftp", run_ftp},
        {"zavudod", run_zavudod},
        {"iw", run_iw},
        {"smt", run_smt},
    };
    return table;
}

int solve(Environment& env, const std::vector<std::string>& input_files, std::ostream& out, std::ostream& err) {
    const std::string& algorithm = env.configuration.get_string_value("algorithm");
    PlannerRun run = nullptr;
    for (const SolveAlgorithm& a : solve_algorithms())
        if (algorithm == a.name) run = a.run;
    // Checked before any file is read, so an unknown algorithm is reported even when the input
    // files are wrong too.
    if (run == nullptr) {
        report(err, "solve: algorithm '" + algorithm + "' is not available yet");
        return kExitFailure;
    }
    // Stands outside the try block below: errors in the problem text propagate with or without
    // "debug".
    auto problem = read_input_problem(env, "solve", input_files, err);
    if (!problem) return kExitFailure;

    std::shared_ptr<Plan> plan;
    if (env.configuration.get_boolean_value("debug")) {
        plan = run(env, problem);  // debug mode lets the planner's error through
    } else {
        // Without "debug", an exception from the planner becomes a message and kExitFailure, which
        // keeps it distinct from a search that ends without a plan.
        try {
            plan = run(env, problem);
        } catch (const std::exception& e) {
            report(err, e.what());
            return kExitFailure;
        }
    }
    if (!plan) {
        report(err, "solve: no plan found");
        return kExitAnsweredNo;
    }
    plan->print(out);
    // A plan that was found but could not be written still counts as a failure.
    return output_written(out, err) ? kExitSuccess : kExitFailure;
}

}  // namespace ruvel::cli
