// Reading the inputs an action works on: one ANML file, or a PDDL domain and
// problem file when the option "pddl" is set, and the plan of `validate`.
// Every input file goes through one opener, which refuses a path that names
// nothing, one that the system will not open (with its cause) and one that
// opens but cannot be read (a directory), never reading it as an empty text.
#pragma once

#include <fstream>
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

// Opens the input file `path` into `in` for a reader. False, with
// "File 'PATH' does not exist!" reported on `err`, when the path names
// nothing; raises InvalidParameterError "File 'PATH' cannot be read: CAUSE"
// when the file does not open ("Permission denied") and "File 'PATH' cannot
// be read!" when it opens but its text cannot be read.
bool open_input(std::ifstream& in, const std::string& path, std::ostream& err);

// Whether every output path spares the input files: false, with the first
// output that would replace an input reported on `err` (naming `action`,
// the output and the input), when one does, however the two are spelled.
bool outputs_spare_inputs(const std::string& action, const std::vector<std::string>& outputs,
                          const std::vector<std::string>& inputs, std::ostream& err);

// The problem of the ANML file `path`; null, with the reason on `err`, when
// the file does not open. An error of its text names the file
// ("problem.anml: syntax error at line 1"), and where the text begins as a
// PDDL file does, with "(define", adds "(a PDDL file? give the domain and
// the problem with --pddl)".
std::shared_ptr<model::ProblemInstanceImpl> read_anml_problem(Environment& env, const std::string& path,
                                                              std::ostream& err);

// The problem of `input_files`. A wrong number of files or a file that does
// not open is reported on `err` (naming `action`) with a null result; a file
// that cannot be read and errors in the text propagate as exceptions.
std::shared_ptr<model::ProblemInstanceImpl> read_input_problem(Environment& env, const std::string& action,
                                                               const std::vector<std::string>& input_files,
                                                               std::ostream& err);

}  // namespace ruvel::cli
