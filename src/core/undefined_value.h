// Evaluations that give no value. A quotient whose divisor is 0 has none:
// ExpressionSimplifier raises DivisionByZero for it, wherever it folds one,
// and that is the one place the library decides it. What follows from it:
//
// - a step that divides by zero on its arguments and constants alone (`6 / k`
//   at k = 0, `6 / z` with z := 0) can take no step: grounders leave the
//   ground action out, the SMT planner those values, the PDDL writer names
//   them;
// - a step that divides by zero in a state (`6 / z`, z a fluent that is 0
//   there) cannot be taken there: the planners read the happening as one that
//   cannot happen and a condition as false; validate refuses a plan that
//   takes it, naming the step, the statement and the time.
#pragma once

#include <vector>

#include "core/errors.h"
#include "core/node.h"

namespace ruvel {

class Environment;

// An evaluation that gives no value: it reads a fluent that has none
// (FluentWithoutValue) or divides by zero (DivisionByZero). The planners read
// a condition that raises it as false and a happening whose values raise it
// as one that cannot happen.
class UndefinedValue : public InternalError {
public:
    using InternalError::InternalError;
};

// A quotient whose divisor is 0: "Division by zero in (6 / z)", the
// quotient as it was before folding.
class DivisionByZero : public UndefinedValue {
public:
    explicit DivisionByZero(Node* quotient);

    Node* quotient = nullptr;
};

// The first quotient of `statements` whose divisor is 0 on what they read of
// numbers and constants (each statement folded by ExpressionSimplifier), or
// null. A step with such a statement can take no step; a quotient whose
// divisor reads a fluent or a parameter is not decided here.
Node* quotient_by_zero(Environment& env, const std::vector<Node*>& statements);

}  // namespace ruvel
