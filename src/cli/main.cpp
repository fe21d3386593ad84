// The `ruvel` command-line front end: parses the command line into a fresh
// environment's options and runs the action it names. Exit statuses follow
// exit_status.h: a bad command line and any error that reaches here give 2.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/actions.h"
#include "cli/exit_status.h"
#include "core/log.h"
#include "model/environment.h"

int main(int argc, char** argv) {
    ruvel::Environment env;
    ruvel::Configuration& config = env.configuration;
    std::vector<std::string> input_files;

    const int parsed = config.parse_from_command_line(argc, argv, input_files);
    if (parsed == 1) {
        return ruvel::cli::kExitSuccess;  // the help text was asked for and printed
    }
    if (parsed != 0) {
        return ruvel::cli::kExitFailure;  // the parser has reported the problem
    }

    if (config.get_boolean_value("version")) {
        std::cout << ruvel::ruvel_version_string() << "\n";
        return ruvel::cli::kExitSuccess;
    }

    // A logging level given on the command line sends the records to
    // standard error; without one nothing is logged.
    if (const long level = config.get_integer_value("logging-level"); level > 0) ruvel::log_to_standard_error(level);

    const std::string& function = config.get_string_value("function");
    if (function.empty()) {
        std::cerr << "ruvel: no action given\n" << config.help_text();
        return ruvel::cli::kExitFailure;
    }

    try {
        return ruvel::cli::run_action(function, env, input_files, std::cerr);
    } catch (const std::exception& e) {
        if (config.get_boolean_value("debug")) {
            throw;  // debug mode lets the exception reach the top level
        }
        std::cerr << "ruvel: " << e.what() << "\n";
        return ruvel::cli::kExitFailure;
    }
}
