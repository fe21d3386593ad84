/*
 * Builds each error's message in two steps: a fixed prefix for the base class, then the printed
 * node appended.
 */
#include "core/undefined_value.h"

#include "core/expression_printer.h"

namespace ruvel {

DivisionByZero::DivisionByZero(Node* q) : InternalError("Division by zero in "), quotient(q) {
    append(print_expression(q));
}

ConstantWithoutValue::ConstantWithoutValue(Node* reference)
    : InvalidParameterError("Found uninitialized constant in the model: "), constant(reference) {
    append(print_expression(reference));
}

}  // namespace ruvel
