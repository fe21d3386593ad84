// Reading the temporal parts of an action in the restricted forms the
// temporal machinery works with: a time expression as an anchor and an
// offset, and duration constraints as a lower and an upper bound.
#pragma once

#include <utility>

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

// Narrows the duration interval [lower, upper] by a constraint
// duration <op> c (op one of <=, <, >=, >, ==, or the assignment
// duration := c), or a conjunction of such constraints. An upper value of -1
// stands for no upper bound yet. Bounds only ever tighten. Any other form
// raises InternalError whose message is the printed constraint; in a
// conjunction the operands before the failing one have already applied.
void update_duration_bound(model::ExpressionFactory& factory, Node* constraint, Bound<rational>& lower,
                           Bound<rational>& upper);

}  // namespace ruvel
