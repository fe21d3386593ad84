// The problem a front-end action reads from its input files: one ANML file,
// or a PDDL domain file and a problem file read as one text.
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

// Reads and resolves the problem of `input_files`, PDDL when `pddl` is set. A wrong number of files or
// a file that does not open is reported on `err`, prefixed with "ruvel: " and
// the action's name, and gives a null problem; errors in the text propagate
// as exceptions.
std::shared_ptr<model::ProblemInstanceImpl> read_input_problem(Environment& env,
                                                               const std::vector<std::string>& input_files,
                                                               bool pddl, const std::string& action,
                                                               std::ostream& err);

}  // namespace ruvel
