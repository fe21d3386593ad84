// PDDL 2.1 gives every durative action exactly one duration. Before writing,
// each action's duration constraints are settled into that form where they
// can be, and an action whose constraints allow no duration is left out, as
// the planners leave it out: it never runs.
#pragma once

#include <memory>

namespace ruvel {

class Node;

namespace model {
class ExpressionFactory;
class ProblemInstanceImpl;
struct MinimizeActionCost;
}

// Whether `x` fixes the duration to a number as it stands: `duration := c`,
// or the equality `duration == c` that the PDDL reader makes of
// `(= ?duration c)`.
bool is_constant_duration(model::ExpressionFactory& f, Node* x);

// The problem's action-cost metric (the last one given), or null: the
// writer's settling steps carry each action's cost into the actions they make.
std::shared_ptr<model::MinimizeActionCost> action_cost_metric(const model::ProblemInstanceImpl& problem);

// `problem` with every action's duration settled:
// - an action with no duration constraint at all is refused with
//   InvalidParameterError "The action a has no duration constraint, and a
//   PDDL durative action needs one";
// - an action whose constraints (reading no fluent) allow no duration is
//   left out with the warning "Action a never runs: no duration meets its
//   duration constraints";
// - constraints reading no fluent that allow a single duration c become the
//   one constraint duration := c.
// Other constraints (uncertain durations, ranges, durations read from
// fluents) are left as they are, for the writer to refuse. `problem` itself
// is returned when nothing changes.
std::shared_ptr<model::ProblemInstanceImpl> settle_pddl_durations(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem);

}  // namespace ruvel
