// The `transform` action of the front end for PDDL input: reads a domain and
// a problem file and writes the problem as ANML text.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ruvel {

class Environment;

// Whether the front end was asked for PDDL input (option "pddl").
bool pddl_input_requested(const Environment& env);

// Reads the domain and the problem file of `input_files`, in that order, and
// writes the problem as ANML to the file named by the option "output", or to
// `out` when that is empty, after applying the compilers named by the option
// "transformer" in order; a name without a compiler is refused.
// Problems with the command line or the files are reported on `err` with exit
// status 2; errors in the text propagate as exceptions.
int transform_pddl(Environment& env, const std::vector<std::string>& input_files, std::ostream& out,
                   std::ostream& err);

}  // namespace ruvel
