// Steps the `transform` action shares between its ANML and PDDL front ends.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace ruvel {

class Configuration;

namespace model {
class ProblemInstanceImpl;
}

// True when a compiler is available for every name of `transformers`;
// otherwise reports the first unavailable name on `err` and returns false.
bool transformers_available(const std::vector<std::string>& transformers, std::ostream& err);

// Writes `problem` to the file named by the option "output", or to `out`
// when that is empty. Returns the exit status: 2, with the refusal on `err`,
// when the file cannot be written, with nothing written, or when a write
// fails (naming its cause), with the file as it was. A
// name the ANML reader cannot read back raises InvalidParameterError naming
// it before anything is written.
int write_transformed_problem(const Configuration& config, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                              std::ostream& out, std::ostream& err);

}  // namespace ruvel
