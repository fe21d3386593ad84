// The checks the C makers of actions and problems apply to the statements a
// host gives them: what every planner can read is accepted, anything else is
// refused with an error naming the statement.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/node.h"

namespace ruvel {
class Environment;
namespace model {
class ProblemInstanceImpl;
}
}  // namespace ruvel

namespace ruvel::capi {

// The printed expression for a message, cut after a few hundred characters
// (with "...") so that a huge expression does not make a huge message.
std::string shown_expression(Node* expression);

// Each statement of an action is boolean or void (a condition, an effect, a
// duration constraint); one without a timing holds or happens at the start.
// It assigns fluents and the action's duration only, no constant.
void check_action_statements(Environment& env, const std::vector<Node*>& statements);

// Each statement of a problem is boolean or void; one without a timing
// holds at the plan's start or gives an initial value. It assigns fluents
// only: a constant takes its values when it is made.
void check_problem_statements(Environment& env, const std::vector<Node*>& statements);

// Every fluent and constant that the problem's statements, its actions'
// statements and their simulated effects refer to is declared in the
// problem, at top level or in one of its user types, and every instance
// they refer to is one of the problem's instances.
void check_declared_symbols(const model::ProblemInstanceImpl& problem);

}  // namespace ruvel::capi
