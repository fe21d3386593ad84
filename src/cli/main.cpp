// The `ruvel` command-line front end: parses the command line into a fresh
// environment's options and runs the action it names. Exit statuses follow
// exit_status.h: a bad command line and any error that reaches here give 2.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/actions.h"
#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/option_ranges.h"
#include "core/log.h"
#include "model/environment.h"

int main(int argc, char** argv) {
    ruvel::Environment env;
    ruvel::Configuration& config = env.configuration;
    std::vector<std::string> input_files;

    const int parsed = config.parse_from_command_line(argc, argv, input_files);
    if (parsed == 1) {
        // The help text was asked for and printed.
        return ruvel::cli::output_written(std::cout, std::cerr) ? ruvel::cli::kExitSuccess
                                                                 : ruvel::cli::kExitFailure;
    }
    if (parsed != 0) {
        return ruvel::cli::kExitFailure;  // the parser has reported the problem
    }
    if (!ruvel::cli::option_values_in_range(config, std::cerr)) return ruvel::cli::kExitFailure;

    if (config.get_boolean_value("version")) {
        std::cout << ruvel::ruvel_version_string() << "\n";
        return ruvel::cli::output_written(std::cout, std::cerr) ? ruvel::cli::kExitSuccess
                                                                 : ruvel::cli::kExitFailure;
    }

    // A logging level given on the command line sends the records to
    // standard error; without one nothing is logged.
    if (const long level = config.get_integer_value("logging-level"); level > 0) ruvel::log_to_standard_error(level);

    const std::string& function = config.get_string_value("function");
    if (function.empty()) {
        std::cerr << "ruvel: no action given\n" << config.help_text();
        return ruvel::cli::kExitFailure;
    }

    int status = ruvel::cli::kExitFailure;
    try {
        status = ruvel::cli::run_action(function, env, input_files, std::cerr);
    } catch (const std::exception& e) {
        if (config.get_boolean_value("debug")) {
            throw;  // debug mode lets the exception reach the top level
        }
        ruvel::cli::report(std::cerr, e.what());
        return ruvel::cli::kExitFailure;
    }
    // Whatever an action wrote must have reached standard output; a failure
    // the action reported already keeps its status and message.
    if (status != ruvel::cli::kExitFailure && !ruvel::cli::output_written(std::cout, std::cerr))
        return ruvel::cli::kExitFailure;
    return status;
}
