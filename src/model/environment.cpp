/*
 * Constructs the environment's members, passing the environment itself to both factories and the
 * type checker, then declares the options.
 */
#include "model/environment.h"

#include "model/model_factory.h"

namespace ruvel {

Environment::Environment()
    : model_factory(std::make_shared<model::ModelFactory>(*this)),
      expression_factory(*this),
      type_checker(*this) {
    declare_options();
}

Environment::~Environment() = default;

const char* ruvel_version_string() { return "Ruvel v0.0.1"; }

}  // namespace ruvel
