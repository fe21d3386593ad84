// Evaluations that give no value. A quotient whose divisor is 0 has none:
// ExpressionSimplifier raises DivisionByZero for it wherever it folds one,
// whatever the quotient's other operands, and that is the one place the
// library decides it. A fluent or a constant that has no value leaves none
// to what reads it (FluentWithoutValue, ConstantWithoutValue). What follows:
//
// - a statement that has no value on its arguments and constants alone
//   (`6 / k` at k = 0, `6 / z` with z := 0, `cap(l3)` without an entry) is
//   judged before any state by compilers/missing_value.h: its step takes no
//   step, a statement of the problem holds in no plan;
// - one that has none in a state (`6 / z`, z a fluent that is 0 there)
//   cannot be taken there: the planners read the happening as one that
//   cannot happen and a condition as false; validate refuses a plan that
//   takes it, naming the step, the statement and the time.
#pragma once

#include "core/errors.h"
#include "core/node.h"

namespace ruvel {

// An evaluation that gives no value: it reads a fluent that has none
// (FluentWithoutValue), a constant that has none (ConstantWithoutValue), or
// divides by zero (DivisionByZero). The planners read a condition that
// raises it as false and a happening whose values raise it as one that
// cannot happen. A mark each of those errors carries beside its class.
class UndefinedValue {
public:
    virtual ~UndefinedValue() = default;
};

// A quotient whose divisor is 0: "Division by zero in (6 / z)", the
// quotient as it was before folding.
class DivisionByZero : public InternalError, public UndefinedValue {
public:
    explicit DivisionByZero(Node* quotient);

    Node* quotient = nullptr;
};

// What a read of a constant reference that has no value for its arguments
// leaves: "Found uninitialized constant in the model: cap(l3)", the
// reference as written.
class ConstantWithoutValue : public InvalidParameterError, public UndefinedValue {
public:
    explicit ConstantWithoutValue(Node* reference);

    Node* constant = nullptr;
};

// The refusal of a quotient whose divisor is written as numbers that come
// to 0 (`6 / 0`, `7 / (2 - 2)`), which no statement can compute: the type
// checker and the readers give it, the place after it.
inline constexpr const char* kWrittenZeroDivisor = "Division having the divisor equal to 0 is not possible";

}  // namespace ruvel
