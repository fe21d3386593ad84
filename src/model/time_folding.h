// Reading a time written as an expression of numbers and constants once, as
// the time it folds to, so that every planner, the validator, the
// transformers and the writers read the same instant.
#pragma once

#include <optional>

#include "core/node.h"
#include "core/numbers.h"

namespace ruvel {

class Environment;

namespace model {
class ExpressionFactory;
class ExpressionSimplifier;
}  // namespace model

// A time of an action's run as its anchor and an offset: start + offset when
// `from_start`, else end - offset. The offset may be negative: `start - 1`
// is start + (-1) and `end + 1` is end - (-1). A number c is the time c after
// the start.
struct AnchoredTime {
    bool from_start;
    rational offset;
};

// The anchored time `time` folds to: the library's arithmetic folds its
// numbers and constants (`1/2` is the integer quotient 0), and a chain of
// `+`, `-` and products with numbers around one anchor is read as the anchor
// and the sum of its numbers (`end - 2 - 1` is end - 3, `start + 3 - 1` is
// start + 2, `end - 1/2 - 1/2` is end). None for a time of another form: one
// that reads a fluent, a parameter or the duration, counts an anchor other
// than once (`end - start`), or has no value (`start + 6 / z` with z := 0).
std::optional<AnchoredTime> anchored_time(model::ExpressionFactory& f, model::ExpressionSimplifier& simplify,
                                          Node* time);

// The statement with each time of its intervals that is written as an
// expression of numbers and constants (`1/2`, `2*1`, `start + 1/2`, `end -
// k` for a constant k with a value, `end - 2 - 1`) replaced by the time
// anchored_time folds it to, written as a number, an anchor, or an anchor
// plus or minus a number: `[1/2]` is the instant `[0]` is, `[end - 1/2]` the
// instant `[end]` is and `[start + 1 - 2]` the instant `[start - 1]` is. A
// time already in one of those forms, one that reads a fluent, a parameter
// or the duration, and one that divides by zero, stays as written (the step
// or statement that has it holds no value: compilers/missing_value.h); a statement without a time
// to fold comes back as it is. The model factory folds every statement of an
// action and of a problem as it makes them.
Node* fold_constant_times(Environment& env, Node* statement);

}  // namespace ruvel
