#include "model/plan_epsilon.h"

#include "core/errors.h"
#include "model/configuration.h"

namespace ruvel {

rational plan_epsilon(const Configuration& configuration) {
    const std::string& text = configuration.get_string_value("plan-epsilon");
    const rational epsilon = rational_from_string(text);
    if (epsilon <= rational(0))
        throw InvalidParameterError("The option \"plan-epsilon\" must be positive, found: ") << text;
    return epsilon;
}

}  // namespace ruvel
