/*
 * Ties a plan to its environment and that environment's model factory.
 */
#include "model/plan.h"

#include "model/environment.h"

namespace ruvel {

Plan::Plan(Environment& env) : EnvObject(env), factory(env.model_factory) {}

}  // namespace ruvel
