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

}  // namespace ruvel::model
