// PDDL 2.1 has no constant formulas: `(at start true)` is no goal
// description a PDDL reader takes. Conditions that the compilers before the
// writer made constant (a membership in a constant set, once ground) are
// settled before writing, as the planners read them.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ruvel {

namespace model {
class ActionImpl;
class ProblemInstanceImpl;
}  // namespace model

// `problem` with every reference to a constant without arguments that has a
// value replaced by that value, in the statements of the actions and of the
// problem: PDDL has no constants, and the value is known wherever the
// constant is read (`[start] n := n + k` is written `(assign (n) (+ (n)
// 2))`). `problem` itself when no statement reads such a constant.
std::shared_ptr<model::ProblemInstanceImpl> with_constant_values(const std::shared_ptr<model::ProblemInstanceImpl>& problem);

// How a warning names an action of the compiled problem.
using ActionNamer = std::function<std::string(const std::shared_ptr<model::ActionImpl>&)>;

// `problem` with every action condition that holds a Boolean constant (an
// and or an or of no operands, as read from PDDL's `(and)` and `(or)`,
// counting as true or false) simplified:
// - a condition that always holds is dropped;
// - an action with a condition that never holds never runs: it is left out
//   with the warning "Action a never runs: its condition [start] c never
//   holds", a the action as `name` gives it and c the condition as the
//   compilers left it;
// - any other condition is kept, simplified (`p and true` becomes `p`);
// - an effect whose value holds a Boolean constant is kept with its value
//   simplified (`q := p or true` becomes `q := true`).
// A goal is settled likewise: one that always holds is dropped, one that
// never holds becomes a new Boolean fluent without parameters, false at the
// start and written by no action, named "goal_never_holds" (numbered when
// the problem has that name in any case). `problem` itself is returned when
// nothing changes.
std::shared_ptr<model::ProblemInstanceImpl> settle_constant_conditions(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const ActionNamer& name);

}  // namespace ruvel
