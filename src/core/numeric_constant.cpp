#include "core/numeric_constant.h"

#include "core/expression_factory.h"

namespace ruvel::model {

bool is_numeric_constant(const ExpressionFactory& f, Node* n) {
    return f.is_integer_constant(n) || f.is_rational_constant(n);
}

rational numeric_value(const ExpressionFactory& f, Node* n) {
    if (f.is_rational_constant(n)) return f.get_rational_constant(n);
    return rational(f.get_integer_constant(n));
}

std::optional<rational> numeric_constant(const ExpressionFactory& f, Node* n) {
    if (!is_numeric_constant(f, n)) return std::nullopt;
    return numeric_value(f, n);
}

int compare_numeric_constants(const ExpressionFactory& f, Node* a, Node* b) {
    if (f.is_integer_constant(a) && f.is_integer_constant(b)) {
        const integer& x = f.get_integer_constant(a);
        const integer& y = f.get_integer_constant(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    rational x = numeric_value(f, a);
    rational y = numeric_value(f, b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

}  // namespace ruvel::model
