// The `ruvel` command-line front end: parses the command line into a fresh
// environment's options and runs the action it names. Exit statuses follow
// exit_status.h: a bad command line and any error that reaches here give 2.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/actions.h"
#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/option_ranges.h"
#include "cli/option_readers.h"
#include "core/log.h"
#include "model/environment.h"

namespace {

// The environment's warnings are shown at every logging level but 0: without
// -l (the records themselves stay off) and at -l 1 to 5 (where from level 2
// they are logged as well, when they arise).
bool warnings_shown(const ruvel::Configuration& config) {
    return config.get_integer_value("logging-level") != 0 || config.command_line_texts("logging-level").empty();
}

// With -D an error is not caught: the process ends by abort where it was
// thrown, leaving that stack to a debugger or a core file. Its message is
// written first, as without -D.
[[noreturn]] void report_and_abort() {
    if (std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ruvel::cli::report(std::cerr, e.what());
        } catch (...) {
            ruvel::cli::report(std::cerr, "an error that is no exception of the library");
        }
    }
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    ruvel::Environment env;
    ruvel::Configuration& config = env.configuration;
    std::vector<std::string> input_files;

    ruvel::cli::prepare_help(config);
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
    auto run = [&] {
        status = ruvel::cli::run_action(function, env, input_files, std::cerr);
        // Whatever an action wrote must have reached standard output; a
        // failure the action reported already keeps its status and message.
        if (status != ruvel::cli::kExitFailure && !ruvel::cli::output_written(std::cout, std::cerr))
            status = ruvel::cli::kExitFailure;
    };
    if (config.get_boolean_value("debug")) {
        // Debug mode lets the exception reach the top level.
        std::set_terminate(report_and_abort);
        run();
    } else {
        try {
            run();
        } catch (const std::exception& e) {
            ruvel::cli::report(std::cerr, e.what());
            status = ruvel::cli::kExitFailure;
        }
    }
    // What the library warned of while reading, compiling, planning or
    // checking follows the answer (a plan not proven best, an action that
    // never runs), whatever the answer was; "-l 0" keeps it back.
    if (warnings_shown(config)) ruvel::cli::report_warnings(std::cerr, env.warnings.warnings());
    return status;
}
