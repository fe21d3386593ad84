#include "model/plan_epsilon.h"

#include <stdexcept>

#include "core/errors.h"
#include "model/configuration.h"

namespace ruvel {

rational plan_epsilon(const Configuration& configuration) {
    const std::string& text = configuration.get_string_value("plan-epsilon");
    rational epsilon;
    try {
        epsilon = rational_from_string(text);
    } catch (const std::domain_error&) {
        throw InvalidParameterError("The option \"plan-epsilon\" has a zero denominator, found: ") << text;
    } catch (const std::runtime_error&) {
        throw InvalidParameterError("The option \"plan-epsilon\" (-e) is not a number, found: ")
            << text << " (a decimal such as 0.01, or a fraction such as 1/100)";
    }
    if (epsilon <= rational(0))
        throw InvalidParameterError("The option \"plan-epsilon\" must be positive, found: ") << text;
    return epsilon;
}

}  // namespace ruvel
