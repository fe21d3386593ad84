// Placeholder until the expression type checker lands.
#pragma once

#include "core/env_object.h"

namespace ruvel::model {

class ExpressionTypeChecker : public EnvObject {
public:
    explicit ExpressionTypeChecker(Environment& env) : EnvObject(env) {}
};

}  // namespace ruvel::model
