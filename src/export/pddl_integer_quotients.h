// A quotient of two integers is an integer to every planner, truncated
// toward zero (`7 / 2` is 3, `-7 / 2` is -3), but PDDL divides exactly: `(/
// 7 2)` is 3.5 to every PDDL reader. The writer folds such quotients where
// they are constant, as the planners do, and refuses the others.
//
// A ground action that has no value on its arguments and constants can take
// no step and is left out (compilers/missing_value.h); a statement of the
// problem that has none is refused, naming it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/node.h"
#include "export/pddl_constant_conditions.h"

namespace ruvel {

class Environment;

namespace model {
class ActionImpl;
struct MissingValue;
class ProblemInstanceImpl;
}  // namespace model

// How a refusal names an action given values for its parameters (none for
// an action without parameters), as the input names it: `a(0)`.
using ActionStepNamer =
    std::function<std::string(const std::shared_ptr<model::ActionImpl>&, const std::vector<Node*>&)>;

// `problem` with every statement that holds a quotient of integers folded as
// the planners fold constants (`[start] f > 7 / 2` becomes `[start] f > 3`,
// a goal `g and 3 / 2 == 1` becomes `g`), statements without one as they
// are; `problem` itself when none holds one. A quotient of integers that
// does not fold to a number raises InvalidParameterError "The action a
// cannot be written in PDDL: its statement [start] ((n / 2) > 1) holds the
// quotient of integers (n / 2), which every planner truncates toward zero
// and PDDL divides exactly", the action as `name` gives it ("The statement
// ... cannot be written in PDDL: it holds ..." for a statement of the
// problem). A statement that divides by zero raises likewise: "... holds the
// quotient of integers (6 / 0), whose divisor is 0" (of a quotient of
// numbers that are not both integers, "the quotient (6.0 / 0)").
std::shared_ptr<model::ProblemInstanceImpl> fold_pddl_integer_quotients(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const ActionNamer& name);

// Raises InvalidParameterError for a statement that has no value on its
// constants (compilers/missing_value.h), of the action named `action` (of
// the problem when empty), the expressions written by `as_written`: "The
// statement [end] (g and ((7 / z) == 1)) cannot be written in PDDL: it holds
// the quotient of integers (7 / z), whose divisor is 0", "... it reads the
// constant kk, which has no value".
void refuse_statement_without_value(Environment& env, const model::MissingValue& missing, const std::string& action,
                                    const std::function<Node*(Node*)>& as_written);

// Raises InvalidParameterError for the first statement of `problem` found
// to divide by zero, the problem's own first, then the actions' in name
// order with the values of their parameters as grounding lists them (`[end]
// f := 6 / k` with k = 0, `6 / cap(x)` with cap(o1) = 0): "The action a(0)
// cannot be written in PDDL: its statement [end] (f := (6 / 0)) holds the
// quotient of integers (6 / 0), whose divisor is 0", the action as `name`
// gives it ("The statement ... cannot be written in PDDL: it holds ..." for
// one of the problem). Returns when none does. For a division by zero met
// while folding, which names nothing.
void refuse_division_by_zero(const model::ProblemInstanceImpl& problem, const ActionStepNamer& name);

}  // namespace ruvel
