// The `transform` action of the front end for ANML input: reads one problem
// file and writes the problem back as ANML text.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ruvel {

class Environment;

// Reads the one ANML file of `input_files` and writes the problem as ANML to
// the file named by the option "output", or to `out` when that is empty.
// The compilers named by the option "transformer" are applied in the order
// given first; a name without an available compiler is refused before the
// file is read. PDDL input is refused. Problems with the command
// line or the files are reported on `err` with exit status 2; errors in the
// text propagate as exceptions.
int transform_anml(Environment& env, const std::vector<std::string>& input_files, std::ostream& out,
                   std::ostream& err);

}  // namespace ruvel
