// The compilers the front end can apply by name (the values of the option
// "transformer"), and the application of a list of them in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ruvel {
class Environment;
}

namespace ruvel::model {

class BasicTransformer;
class ProblemInstanceImpl;

// Whether a compiler of that name can be made.
bool is_transformer_available(const std::string& name);

// The compiler named `name` made on `problem`, not yet computed; null when no
// compiler of that name is available. The grounders prune actions unless the
// option "disable-prune-actions" is set.
std::shared_ptr<BasicTransformer> make_transformer(const std::string& name,
                                                   const std::shared_ptr<ProblemInstanceImpl>& problem,
                                                   Environment& env);

// Applies the named compilers in the order given, each on the result of the
// one before, and returns the last result (`problem` itself for no name).
// The compilers are appended to `chain` when it is given. A name without a
// compiler raises InternalError "Transformer '<name>' is not available".
std::shared_ptr<ProblemInstanceImpl> apply_transformers(
    Environment& env, const std::vector<std::string>& names, std::shared_ptr<ProblemInstanceImpl> problem,
    std::vector<std::shared_ptr<BasicTransformer>>* chain = nullptr);

}  // namespace ruvel::model
