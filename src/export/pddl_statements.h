// The PDDL writer's steps that rebuild a problem around the statements and
// actions they change.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/node.h"

namespace ruvel {

namespace model {
class ActionImpl;
class FluentImpl;
struct MinimizeActionCost;
class ProblemInstanceImpl;
}  // namespace model

// The actions of a problem being rebuilt, each at its cost under the
// problem's action-cost metric.
class RebuiltActions {
public:
    explicit RebuiltActions(const std::shared_ptr<model::ProblemInstanceImpl>& problem);
    ~RebuiltActions();

    // Keeps `action` as it is.
    void keep(const std::shared_ptr<model::ActionImpl>& action);
    // Adds `action` made anew, with `expressions` (over its own parameters),
    // on copies of its parameters.
    void remake(const std::shared_ptr<model::ActionImpl>& action, const std::vector<Node*>& expressions);

    // The problem of these actions, `fluents` and `expressions`, with the
    // rest of the problem's members and metrics.
    std::shared_ptr<model::ProblemInstanceImpl> problem(const std::vector<std::shared_ptr<model::FluentImpl>>& fluents,
                                                        const std::vector<Node*>& expressions) const;

private:
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    std::shared_ptr<model::MinimizeActionCost> cost_metric_;
    std::vector<std::shared_ptr<model::ActionImpl>> actions_;
    std::unordered_map<std::shared_ptr<model::ActionImpl>, Node*> costs_;
};

// What a statement becomes: `rewrite(statement, action)` for each statement
// of each action (in name order, statements in serial order), then with a
// null action for each statement of the problem. It returns the statement
// itself to keep it, and may raise to refuse it.
using StatementRewrite = std::function<Node*(Node*, const std::shared_ptr<model::ActionImpl>&)>;

// `problem` with every statement rewritten, each action with a statement
// changed made anew; `problem` itself when no statement changes.
std::shared_ptr<model::ProblemInstanceImpl> with_rewritten_statements(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const StatementRewrite& rewrite);

}  // namespace ruvel
