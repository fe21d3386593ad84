#include "model/plan_epsilon.h"

#include <string_view>

#include "core/errors.h"
#include "model/configuration.h"
#include "parsers/plan_numbers.h"

namespace ruvel {

// The option is read as the plan reader reads a time (digits, then "." or "/"
// and digits), so that a value the option takes is one a plan can state and
// the reverse; a leading "-" is read only to name a negative value as such.
rational plan_epsilon(const Configuration& configuration) {
    const std::string& text = configuration.get_string_value("plan-epsilon");
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view number = std::string_view(text).substr(negative ? 1 : 0);
    if (number.empty() || plan_number_length(number) != number.size())
        throw InvalidParameterError("The option \"plan-epsilon\" (-e) is not a number, found: ")
            << text << " (a decimal such as 0.01, or a fraction such as 1/100)";
    const std::optional<rational> value = plan_number(number);
    if (!value) throw InvalidParameterError("The option \"plan-epsilon\" has a zero denominator, found: ") << text;
    if (negative || *value <= rational(0))
        throw InvalidParameterError("The option \"plan-epsilon\" must be positive, found: ") << text;
    return *value;
}

rational validation_resolution() { return rational(integer(1), integer(100000)); }

rational interference_gap(const Configuration& configuration) {
    const rational epsilon = plan_epsilon(configuration);
    const rational steps = epsilon / validation_resolution();
    if (steps.denominator() == integer(1)) return epsilon;
    return rational(steps.numerator() / steps.denominator() + integer(1)) * validation_resolution();
}

}  // namespace ruvel
