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

// The least time the planners put between happenings of different steps
// that interfere: "plan-epsilon" rounded up to a multiple of 10^-5. Rounding
// to 5 decimals moves two times that far apart alike, so `validate -e E`,
// which reads them rounded and keeps them E apart, accepts what `solve -e
// E` plans for every E the option takes (1/300 is 0.00334, 0.000001 is
// 0.00001, 0.01 itself).
rational interference_gap(const Configuration& configuration);

}  // namespace ruvel
