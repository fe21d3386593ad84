#include "model/time_anchors.h"

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/numeric_constant.h"

namespace ruvel {

using model::is_numeric_constant;
using model::numeric_value;

std::pair<bool, rational> timing(model::ExpressionFactory& factory, Node* expression) {
    if (factory.is_start_anchor(expression)) return {true, rational(0)};
    if (factory.is_plus(expression)) {
        if (expression->arity >= 2 && factory.is_start_anchor(expression->child(0)) &&
            is_numeric_constant(factory, expression->child(1)))
            return {true, numeric_value(factory, expression->child(1))};
        throw InternalError("");
    }
    if (factory.is_minus(expression)) {
        if (expression->arity >= 2 && factory.is_end_anchor(expression->child(0)) &&
            is_numeric_constant(factory, expression->child(1)))
            return {false, numeric_value(factory, expression->child(1))};
        throw InternalError("");
    }
    if (factory.is_end_anchor(expression)) return {false, rational(0)};
    if (is_numeric_constant(factory, expression)) return {true, numeric_value(factory, expression)};
    throw InternalError("");
}

void update_duration_bound(model::ExpressionFactory& factory, Node* constraint, Bound<rational>& lower,
                           Bound<rational>& upper) {
    if (factory.is_and(constraint)) {
        for (Node* operand : *constraint) update_duration_bound(factory, operand, lower, upper);
        return;
    }
    const bool le = factory.is_le(constraint), lt = factory.is_lt(constraint);
    const bool ge = factory.is_ge(constraint), gt = factory.is_gt(constraint);
    const bool eq = factory.is_equals(constraint) || factory.is_assign(constraint);
    if (!(le || lt || ge || gt || eq) || constraint->arity != 2 ||
        !factory.is_duration_anchor(constraint->child(0)) || !is_numeric_constant(factory, constraint->child(1)))
        throw InternalError("") << print_expression(constraint);

    const rational c = numeric_value(factory, constraint->child(1));
    const rational none(-1);  // an upper value of -1 means no upper bound yet
    if ((ge || eq) && c > lower.value) lower = {c, false};
    if (gt && c >= lower.value) lower = {c, true};
    if ((le || eq) && (upper.value == none || c < upper.value)) upper = {c, false};
    if (lt && (upper.value == none || c <= upper.value)) upper = {c, true};
}

}  // namespace ruvel
