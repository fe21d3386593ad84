// Steps shared by the compiler chains of the plan validator and the two
// writers: running one compiler and refusing what none of them handles.
#pragma once

#include <memory>
#include <vector>

namespace ruvel::model {
class BasicTransformer;
class ProblemInstanceImpl;
}  // namespace ruvel::model

namespace ruvel {

using CompilerChain = std::vector<std::shared_ptr<model::BasicTransformer>>;

// The result of `compiler` (computed on first request); the compiler is
// appended to `chain` when one is given, else it is released here.
std::shared_ptr<model::ProblemInstanceImpl> apply_compiler(std::shared_ptr<model::BasicTransformer> compiler,
                                                           CompilerChain* chain = nullptr);

// InternalError "Continuous change is not supported!" for a problem with
// continuous change, then "Processes are not supported!" for one with
// processes.
void refuse_continuous_change_and_processes(const model::ProblemInstanceImpl& problem);

}  // namespace ruvel
