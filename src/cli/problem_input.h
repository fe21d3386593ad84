// Reading the problem an action works on: one ANML file, or a PDDL domain
// and problem file when the option "pddl" is set.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace ruvel {
class Environment;
namespace model {
class ProblemInstanceImpl;
}
}  // namespace ruvel

namespace ruvel::cli {

// The problem of `input_files`. A wrong number of files or a file that does
// not open is reported on `err` (naming `action`) with a null result; errors
// in the text propagate as exceptions.
std::shared_ptr<model::ProblemInstanceImpl> read_input_problem(Environment& env, const std::string& action,
                                                               const std::vector<std::string>& input_files,
                                                               std::ostream& err);

}  // namespace ruvel::cli
