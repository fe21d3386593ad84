// Which options each action of the front end reads. The options of every
// action share one command line, so an option meant for another action, or
// for another target or algorithm of this one, would otherwise be accepted
// and do nothing (`solve --output-plan p.txt` writing no file). An option
// given on the command line that the chosen action, target, algorithm or
// transformers never read is refused, naming it and what reads it.
#pragma once

#include <iosfwd>
#include <string>

namespace ruvel {
class Configuration;
}

namespace ruvel::cli {

// True when the chosen combination reads every option the command line
// gave; otherwise reports each option it does not read on `err` and returns
// false. A combination that is not available (no target, an algorithm
// without a planner) passes: its action reports it.
bool given_options_read(const Configuration& config, std::ostream& err);

// True unless an output option (--output, --output-domain, --output-problem,
// --output-model) was given an empty path, which is reported on `err` as a
// file that cannot be written.
bool given_outputs_named(const Configuration& config, std::ostream& err);

// Converts "plan-epsilon" when the command line gave it to a choice that
// reads it, raising the converter's error for a value it refuses: some
// readers convert it only when they need it (a plan found by the simple
// planners with -T, a problem with intermediate effects), and a value that
// cannot be used must not pass unseen otherwise.
void check_given_epsilon(const Configuration& config);

// Words the help text for the front end: it ends with what it lists that is
// not built or that no action reads, and the rule above; two descriptions
// of the option table are shown without their typing errors (the table
// itself keeps its texts).
void prepare_help(Configuration& config);

}  // namespace ruvel::cli
