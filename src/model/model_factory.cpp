#include "model/model_factory.h"

namespace ruvel::model {

ModelFactory::ModelFactory(Environment& env) : EnvObject(env) {}

ModelFactory::~ModelFactory() = default;

}  // namespace ruvel::model
