// The object every component is built with. It owns, in this order, the model
// factory, the expression factory, the type checker, the warnings and the
// option store; members are destroyed in reverse order. The library calls of
// the C interface that work in it are counted at the model factory's gate
// (ModelFactory::calls), which ruvel_env_destroy closes before it frees
// anything.
#pragma once

#include <memory>

#include "core/expression_factory.h"
#include "core/warnings.h"
#include "model/configuration.h"
#include "model/type_checker.h"

namespace ruvel {

namespace model {
class ModelFactory;
}

class Environment {
public:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    std::shared_ptr<model::ModelFactory> model_factory;
    model::ExpressionFactory expression_factory;
    model::ExpressionTypeChecker type_checker;
    WarningManager warnings;
    Configuration configuration;

private:
    void declare_options();
};

// "Ruvel v0.0.1", with static storage.
const char* ruvel_version_string();

}  // namespace ruvel
