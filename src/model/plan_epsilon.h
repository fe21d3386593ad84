// The option "plan-epsilon": the least time between an action's end and the
// start of an action ordered after it, used wherever plans are scheduled or
// actions are cut into parts.
#pragma once

#include "core/numbers.h"

namespace ruvel {

class Configuration;

// The value of "plan-epsilon" as an exact number. A text that is no number,
// and a value of zero or less, raise InvalidParameterError naming the option:
// steps that must follow one another would happen at one instant, or
// backwards in time.
rational plan_epsilon(const Configuration& configuration);

// 10^-5: `validate` reads every time rounded to 5 decimals, so two instants
// at least this far apart stay two instants, in their order, and two closer
// ones may be read as one.
rational validation_resolution();

}  // namespace ruvel
