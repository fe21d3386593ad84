// PDDL functions have no bounds. The bounds of a float fluent's type are
// kept as conditions that the written problem checks where the fluent
// changes: at the time of each action's effect on it, its new value lies
// within them, as every planner and `validate` refuse a step that takes the
// fluent outside its type.
#pragma once

#include <memory>

#include "export/pddl_constant_conditions.h"

namespace ruvel {

// `problem` with, beside each timed effect `[t] f := v` of an action on a
// fluent of a bounded float type (`float[0, 5]`), the conditions `[t] v >=
// 0` and `[t] v <= 5` (one per bound the type has), read in the state
// before the effect as the effect's value is. An action that assigns such a
// fluent a number outside its type is left out with a warning naming it
// (`name` names it as the input does), the effect and the value. `problem`
// itself when no action writes such a fluent.
std::shared_ptr<model::ProblemInstanceImpl> with_fluent_bound_conditions(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const ActionNamer& name);

}  // namespace ruvel
