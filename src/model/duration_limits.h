// The bounds an action's duration constraints put on its duration, and
// whether any duration meets them.
#pragma once

#include "core/numbers.h"
#include "model/bound.h"

#include <optional>
#include <vector>

namespace ruvel {
class Node;
class Environment;
}

namespace ruvel::model {

class ActionImpl;
class ExpressionFactory;
class ProblemInstanceImpl;

struct DurationLimits {
    Bound<rational> lower{rational(0), false};
    // An upper value of -1 means no upper bound.
    Bound<rational> upper{rational(-1), false};
    // Some constraint bounds the duration from above by less than zero. Kept
    // apart because an upper bound of exactly -1 reads as none.
    bool below_zero = false;

    // Folds in a constraint on the duration against numeric constants (a
    // conjunction of comparisons or an assignment). With `unreadable`, a
    // comparison whose bound is no number (read from the state, or from a
    // parameter) tightens nothing and is appended to it, as
    // update_duration_bound does.
    void add(ExpressionFactory& f, Node* constraint, std::vector<Node*>* unreadable = nullptr);
    // No duration meets the constraints: the action can never run.
    bool empty() const;
    // Whether `duration` meets them.
    bool allows(const rational& duration) const;
};

// The duration constraints of an action: the bodies of its statements that
// read the duration and write no fluent (`duration := 2`, `duration <= k`),
// an uncertain duration (`duration :in [1, 3]`) left out.
std::vector<Node*> duration_constraints(Environment& env, const ActionImpl& action);

// The limits that constraints reading no fluent put on the duration, once
// simplified; none when one reads a fluent, or has a bound that is no number
// (one read from a parameter, an uncertain duration's interval).
std::optional<DurationLimits> constant_duration_limits(Environment& env, const std::vector<Node*>& constraints);

// The one duration that an action's duration constraints allow, as a
// rational constant (a duration is a float: a value that reads it divides as
// rationals); null when they read the state, or allow no duration or several.
Node* fixed_duration(Environment& env, const std::vector<Node*>& constraints);

// The number that `bound`, a bound of an uncertain duration, folds to:
// constants and the member constants of objects read (`lo`, `lo(l1)`,
// `rr.w`), and with `problem` a fluent nothing writes after the start read
// as the value it keeps. None for a bound read from parameters or from the
// state.
std::optional<rational> uncertain_bound_value(Environment& env, Node* bound,
                                              const ProblemInstanceImpl* problem = nullptr);

// The shortest duration that an uncertain duration whose interval has the
// lower bound `low` may take, whatever the step's arguments and the state it
// starts in, 0 where that is below 0: the number it folds to, constants and
// the member constants of objects read (`lo`, `rr.w`); with `problem`, a
// fluent nothing writes after the start read as the value it keeps, and a
// bound read from parameters and constants (`lo(x)`, `n + 1`) as the least
// value it takes over the values of its parameters; otherwise the least
// value its type allows (`duration :in [n, 4]` with `integer[2, 3] n`, a
// fluent of type `integer[1, 5]`), and 0 for a type without a lower bound.
rational shortest_uncertain_duration(Environment& env, Node* low, const ProblemInstanceImpl* problem = nullptr);

}  // namespace ruvel::model
