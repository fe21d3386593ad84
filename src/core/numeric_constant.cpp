/*
 * Reads number nodes through the factory's predicates and getters, and converts between the
 * integer and rational kinds. Reading widens integers to rationals, so mixed operands meet in one
 * type. Conversion goes from a reference to its symbol, then to the symbol's type, and yields
 * either a factory-made constant or the node passed in.
 */
#include "core/numeric_constant.h"

#include "core/expression_factory.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/parameter.h"

namespace ruvel::model {

bool is_numeric_constant(const ExpressionFactory& f, Node* n) {
    return f.is_integer_constant(n) || f.is_rational_constant(n);
}

rational numeric_value(const ExpressionFactory& f, Node* n) {
    if (f.is_rational_constant(n)) return f.get_rational_constant(n);
    return rational(f.get_integer_constant(n));
}

std::optional<rational> numeric_constant(const ExpressionFactory& f, Node* n) {
    // Tested first because numeric_value raises on other nodes.
    if (!is_numeric_constant(f, n)) return std::nullopt;
    return numeric_value(f, n);
}

int compare_numeric_constants(const ExpressionFactory& f, Node* a, Node* b) {
    // Integer pairs need no temporary rationals; a mixed pair such as 2 and 5/2 is compared below
    // as 2/1 and 5/2, giving -1.
    if (f.is_integer_constant(a) && f.is_integer_constant(b)) {
        const integer& x = f.get_integer_constant(a);
        const integer& y = f.get_integer_constant(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    rational x = numeric_value(f, a);
    rational y = numeric_value(f, b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

Node* value_of_type(ExpressionFactory& f, Node* value, const TypeBase& type) {
    if (type.is_rational() && f.is_integer_constant(value))
        return f.make_rational_constant(rational(f.get_integer_constant(value)));
    if (type.is_integer() && f.is_rational_constant(value)) {
        const rational& v = f.get_rational_constant(value);
        // Relies on lowest terms: 6/2 is held as 3/1 and becomes 3, while 7/2 falls through
        // unchanged.
        if (v.denominator() == integer(1)) return f.make_integer_constant(v.numerator());
    }
    return value;
}

Node* value_of_reference(ExpressionFactory& f, Node* reference, Node* value) {
    if (f.is_fluent_reference(reference)) return value_of_symbol(f, *f.get_fluent_from_reference(reference), value);
    if (f.is_constant_reference(reference)) return value_of_symbol(f, *f.get_constant_from_reference(reference), value);
    if (f.is_parameter_reference(reference))
        return value_of_symbol(f, *f.get_parameter_from_reference(reference), value);
    return value;
}

}  // namespace ruvel::model
