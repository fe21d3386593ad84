#include "model/environment.h"

namespace ruvel {

void Environment::declare_options() {}

}  // namespace ruvel
