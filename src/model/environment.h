// The object every component is built with. It owns, in this order, the model
// factory, the expression factory, the type checker, the warnings and the
// option store; members are destroyed in reverse order.
#pragma once

#include <atomic>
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

    // How many library calls work in this environment now (the C interface
    // counts them): a call runs host code (callbacks, the interruption
    // check), which must not destroy the environment under it.
    std::atomic<unsigned> calls_in_progress{0};

private:
    void declare_options();
};

// "Ruvel v0.0.1", with static storage.
const char* ruvel_version_string();

}  // namespace ruvel
