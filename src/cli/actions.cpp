/*
 * Maps the action named on the command line to its handler and runs it. run_action looks the name
 * up in the table from actions(), turns away actions that cannot run, checks the given options and
 * only then calls the handler. The handlers defined here add the standard streams to the functions
 * that do the work, and transform also picks the PDDL or the ANML path.
 */
#include "cli/actions.h"

#include <iostream>
#include <ostream>

#include "cli/anml_transform.h"
#include "cli/exit_status.h"
#include "cli/export_actions.h"
#include "cli/messages.h"
#include "cli/option_readers.h"
#include "cli/pddl_transform.h"
#include "cli/problem_input.h"
#include "cli/solve_action.h"
#include "model/environment.h"

namespace ruvel::cli {

namespace {

// The problem is read from the input files and, with the bounder, from the
// bounding problem; the output must replace none of them.
int transform(Environment& env, const std::vector<std::string>& input_files) {
    const Configuration& config = env.configuration;
    const std::string& output = config.get_string_value("output");
    // A copy, because the bounding problem counts as an input for the overwrite check only; the
    // transformations get the original list.
    std::vector<std::string> inputs = input_files;
    if (const std::string& bounding = config.get_string_value("bounding-problem"); !bounding.empty())
        inputs.push_back(bounding);
    // Tested before any problem is read or written. Without an output name there is no file to
    // protect, so the check is skipped.
    if (!output.empty() && !outputs_spare_inputs("transform", {output}, inputs, std::cerr)) return kExitFailure;
    if (pddl_input_requested(env)) return transform_pddl(env, input_files, std::cout, std::cerr);
    return transform_anml(env, input_files, std::cout, std::cerr);
}

int solve_problem(Environment& env, const std::vector<std::string>& input_files) {
    return solve(env, input_files, std::cout, std::cerr);
}

}  // namespace

const std::vector<Action>& actions() {
    static const std::vector<Action> table = {
        {"code-generate", false, nullptr},
        {"convert-to", true, convert_to},
        {"solve", true, solve_problem},
        {"transform", true, transform},
        {"validate", true, validate},
        {"trace-to-plan", false, nullptr},
        {"repl", false, nullptr},
    };
    return table;
}

int run_action(const std::string& name, Environment& env,
               const std::vector<std::string>& input_files, std::ostream& err) {
    for (const Action& action : actions()) {
        if (name != action.name) {
            continue;
        }
        // Has to come before the handler test: unsupported actions have a null handler too and
        // would otherwise be reported as not available yet.
        if (!action.supported) {
            report(err, "action '" + name + "' is not supported");
            return kExitFailure;
        }
        if (action.handler == nullptr) {
            report(err, "action '" + name + "' is not available yet");
            return kExitFailure;
        }
        // The second check runs only if the first passes, so a single kind of complaint is
        // reported at a time.
        if (!given_options_read(env.configuration, err) || !given_outputs_named(env.configuration, err))
            return kExitFailure;
        // Signals a bad epsilon by throwing, not by a return value, so the handler is not reached.
        check_given_epsilon(env.configuration);
        return action.handler(env, input_files);
    }
    report(err, "unknown action '" + name + "'");
    return kExitFailure;
}

}  // namespace ruvel::cli
