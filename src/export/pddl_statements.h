// The PDDL writer's steps that rewrite statements one by one, each into one
// statement, rebuild the problem around the statements they change.
#pragma once

#include <functional>
#include <memory>

#include "core/node.h"

namespace ruvel {

namespace model {
class ActionImpl;
class ProblemInstanceImpl;
}  // namespace model

// What a statement becomes: `rewrite(statement, action)` for each statement
// of each action (in name order, statements in serial order), then with a
// null action for each statement of the problem. It returns the statement
// itself to keep it, and may raise to refuse it.
using StatementRewrite = std::function<Node*(Node*, const std::shared_ptr<model::ActionImpl>&)>;

// `problem` with every statement rewritten; an action with a statement
// changed is made anew on copies of its parameters, keeping its cost.
// `problem` itself when no statement changes.
std::shared_ptr<model::ProblemInstanceImpl> with_rewritten_statements(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const StatementRewrite& rewrite);

}  // namespace ruvel
