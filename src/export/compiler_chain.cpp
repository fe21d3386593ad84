#include "export/compiler_chain.h"

#include "compilers/basic_transformer.h"
#include "core/errors.h"
#include "model/problem_instance.h"

namespace ruvel {

std::shared_ptr<model::ProblemInstanceImpl> apply_compiler(std::shared_ptr<model::BasicTransformer> compiler,
                                                           CompilerChain* chain) {
    auto result = compiler->get_result_problem();
    if (!result) throw InternalError("The compiler produced no problem");
    if (chain) chain->push_back(std::move(compiler));
    return result;
}

void refuse_continuous_change_and_processes(const model::ProblemInstanceImpl& problem) {
    if (problem.has_continuous_change()) throw InternalError("Continuous change is not supported!");
    if (problem.has_processes()) throw InternalError("Processes are not supported!");
}

}  // namespace ruvel
