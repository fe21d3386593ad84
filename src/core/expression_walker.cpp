/*
 * Keeps the throwing helpers out of the header, so the template needs neither the error nor the
 * printer include there.
 */
#include "core/expression_walker.h"

#include "core/errors.h"
#include "core/expression_printer.h"

namespace ruvel::model {

namespace walker_detail {

void throw_unknown_kind() {
    throw InternalError("Unknown node type encountered in walking (bug in expression_walker.template)");
}

void throw_unexplored(Node* n) {
    throw InternalError("Unexplored expression queried to 'memoized_value': ") << print_expression(n);
}

}  // namespace walker_detail

// Each line pairs with an extern template declaration in the header; one declared there but not
// instantiated here would fail to link.
template class ExpressionWalker<Node*>;
template class ExpressionWalker<bool>;
template class ExpressionWalker<std::unordered_set<Node*>>;
template class ExpressionWalker<std::vector<std::unordered_set<Node*>>>;
template class ExpressionWalker<std::shared_ptr<TypeBase>>;

}  // namespace ruvel::model
