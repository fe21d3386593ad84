#include "core/undefined_value.h"

#include "core/expression_printer.h"
#include "core/expression_simplifier.h"

namespace ruvel {

DivisionByZero::DivisionByZero(Node* q) : UndefinedValue("Division by zero in "), quotient(q) {
    append(print_expression(q));
}

Node* quotient_by_zero(Environment& env, const std::vector<Node*>& statements) {
    model::ExpressionSimplifier simplify(env);
    try {
        for (Node* statement : statements) simplify(statement);
    } catch (const DivisionByZero& error) {
        return error.quotient;
    }
    return nullptr;
}

}  // namespace ruvel
