// Reading the temporal parts of an action in the restricted forms the
// temporal machinery works with: a time expression as an anchor and an
// offset, and duration constraints as a lower and an upper bound.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"
#include "model/bound.h"

namespace ruvel::model {
class ExpressionFactory;
}

namespace ruvel {

// Reads start, start + c, c, end and end - c (c an integer or rational
// constant) as (true, offset) for start + offset and (false, offset) for
// end - offset. Any other form raises InternalError naming it.
std::pair<bool, rational> timing(model::ExpressionFactory& factory, Node* expression);

// Whether a time is the plan's end: end, or end - 0.
bool is_plan_end(model::ExpressionFactory& factory, Node* time);

// Whether a statement of a problem is a condition with a time that reads
// the plan's end other than as the end itself (end - 1, an interval from
// end - 2): the validator places the end one time unit after the plan's
// last happening, a time that a planner which places the end itself does
// not plan for.
bool is_condition_timed_before_end(model::ExpressionFactory& factory, Node* statement);

// The number a bound of a duration constraint stands for: a number, or an
// expression of numbers and constants that the library's arithmetic folds to
// one (`15 / 2 / 2` is 3); none for a bound read from the state.
std::optional<rational> duration_bound_value(model::ExpressionFactory& factory, Node* bound);

// Narrows the duration interval [lower, upper] by a constraint
// duration <op> c (op one of <=, <, >=, >, ==, or the assignment
// duration := c, c a number or an expression that folds to one), or a
// conjunction of such constraints. An upper value of -1
// stands for no upper bound yet. Bounds only ever tighten. Any other form
// raises InternalError whose message is the printed constraint; in a
// conjunction the operands before the failing one have already applied.
//
// With `unreadable`, a constraint whose bound is no constant (duration ==
// (capacity - fuel) / rate, read from a state) tightens nothing and is
// appended to it instead.
void update_duration_bound(model::ExpressionFactory& factory, Node* constraint, Bound<rational>& lower,
                           Bound<rational>& upper, std::vector<Node*>* unreadable = nullptr);

}  // namespace ruvel
