// A quotient of two integers is an integer to every planner, truncated
// toward zero (`7 / 2` is 3, `-7 / 2` is -3), but PDDL divides exactly: `(/
// 7 2)` is 3.5 to every PDDL reader. The writer folds such quotients where
// they are constant, as the planners do, and refuses the others.
#pragma once

#include <memory>

#include "export/pddl_constant_conditions.h"

namespace ruvel {

namespace model {
class ProblemInstanceImpl;
}  // namespace model

// `problem` with every statement that holds a quotient of integers folded as
// the planners fold constants (`[start] f > 7 / 2` becomes `[start] f > 3`,
// a goal `g and 3 / 2 == 1` becomes `g`), statements without one as they
// are; `problem` itself when none holds one. A quotient of integers that
// does not fold to a number raises InvalidParameterError "The action a
// cannot be written in PDDL: its statement [start] ((n / 2) > 1) holds the
// quotient of integers (n / 2), which every planner truncates toward zero
// and PDDL divides exactly", the action as `name` gives it ("The statement
// ... cannot be written in PDDL: it holds ..." for a statement of the
// problem).
std::shared_ptr<model::ProblemInstanceImpl> fold_pddl_integer_quotients(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const ActionNamer& name);

}  // namespace ruvel
