// The actions of the `ruvel` front end: the first positional argument of the
// command line names one of them. Each action has a handler once its
// behaviour exists; until then the front end refuses it with a clear message.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ruvel {
class Environment;
}

namespace ruvel::cli {

// Runs an action over the parsed environment and the input files; returns the
// process exit status.
using ActionHandler = int (*)(Environment& env, const std::vector<std::string>& input_files);

struct Action {
    const char* name;
    // False for actions this front end will never offer.
    bool supported;
    // Null while the action is not available yet.
    ActionHandler handler;
};

// Every action the command line accepts, in the order of its allowed values.
const std::vector<Action>& actions();

// Runs the named action. An unknown, unsupported or not yet available action
// writes one line naming it to `err` and gives exit status 2 (exit_status.h);
// so does each option given that the action will not read
// (option_readers.h), before the action runs, and a plan epsilon given to an
// action that reads it but cannot use it raises the converter's error.
int run_action(const std::string& name, Environment& env,
               const std::vector<std::string>& input_files, std::ostream& err);

}  // namespace ruvel::cli
