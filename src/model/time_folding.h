// Reading a time written as an expression of numbers and constants once, as
// the time it folds to, so that every planner, the validator, the
// transformers and the writers read the same instant.
#pragma once

#include "core/node.h"

namespace ruvel {

class Environment;

// The statement with each time of its intervals that is written as an
// expression of numbers and constants (`1/2`, `2*1`, `start + 1/2`, `end -
// k` for a constant k with a value) replaced by the time it folds to: a
// number, an anchor, or an anchor plus or minus a number. The library's
// arithmetic folds it, so `1/2` is the integer quotient 0, `[1/2]` is the
// instant `[0]` is and `[end - 1/2]` the instant `[end]` is. A time already in one of those forms, and one that reads
// a fluent, a parameter or the duration, stays as written; a statement
// without a time to fold comes back as it is. The model factory folds every
// statement of an action and of a problem as it makes them.
Node* fold_constant_times(Environment& env, Node* statement);

}  // namespace ruvel
