// Placeholder until the model factory lands.
#pragma once

#include <memory>

#include "core/env_object.h"

namespace ruvel::model {

class ModelFactory : public EnvObject, public std::enable_shared_from_this<ModelFactory> {
public:
    explicit ModelFactory(Environment& env) : EnvObject(env) {}
    std::shared_ptr<ModelFactory> get_shared_ptr() { return shared_from_this(); }
};

}  // namespace ruvel::model
