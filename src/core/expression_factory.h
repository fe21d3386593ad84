// Placeholder until the expression factory lands.
#pragma once

#include "core/env_object.h"

namespace ruvel::model {

class ExpressionFactory : public EnvObject {
public:
    explicit ExpressionFactory(Environment& env) : EnvObject(env) {}
};

}  // namespace ruvel::model
