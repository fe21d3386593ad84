#include "model/expression_scope.h"

#include <ostream>

#include "core/expression_printer.h"

namespace ruvel::model {

void print_expression_scope(std::ostream& out, const ExpressionScope& scope) {
    for (Node* e : scope.expressions) out << print_expression(e) << ";" << std::endl;
}

std::ostream& operator<<(std::ostream& out, const std::shared_ptr<ExpressionScope>& scope) {
    print_expression_scope(out, *scope);
    return out;
}

}  // namespace ruvel::model
