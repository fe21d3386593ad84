// A PDDL parameter stands for an object. Parameters of a built-in type
// (boolean, integer, float) have no PDDL type, and where they are read as a
// formula or a number ([start] p == v, x := x + k) no PDDL expression holds
// them: the writer grounds such parameters on their values, as the planners
// do, and refuses those whose type has no finite set of values. PDDL has no
// constants with arguments either: an action that reads one (the bounder's
// `_is_active_T(x)`) is ground too, and the ground action reads the
// constant's value.
#pragma once

#include <memory>

#include "export/compiler_chain.h"

namespace ruvel {

namespace model {
class ProblemInstanceImpl;
}

// `problem` with no parameter of a built-in type. The actions are ground
// (every finite-domain parameter, user types' too, with the grounder's
// pruning) when one of them has such a parameter or reads a constant with
// arguments, and the fluents as well
// when one of them has; the grounder is appended to `chain`. `problem`
// itself is returned when no action or fluent has one.
//
// A parameter of a built-in type without a finite set of values (integer
// without both bounds, a float range) is refused with InvalidParameterError
// "The action go cannot be written in PDDL: its parameter k is of type
// integer, which has no finite set of values to write the action for, and a
// PDDL parameter stands for an object" (the fluent likewise), the first
// such action in name order, then the first such fluent.
std::shared_ptr<model::ProblemInstanceImpl> ground_pddl_value_parameters(
    std::shared_ptr<model::ProblemInstanceImpl> problem, CompilerChain& chain);

}  // namespace ruvel
