#include "compilers/expression_fun_apply.h"

namespace ruvel::model {

namespace {

ExpressionFreeVars::NodeSet with_arguments(const ExpressionFunApply& walker, Node* n) {
    ExpressionFreeVars::NodeSet result{n};
    for (Node* argument : *n) {
        const auto& inner = walker.memoized_value(argument);
        result.insert(inner.begin(), inner.end());
    }
    return result;
}

}  // namespace

ExpressionFreeVars::NodeSet ExpressionFunApply::walk_fluent_reference(Node* n) const { return with_arguments(*this, n); }

ExpressionFreeVars::NodeSet ExpressionFunApply::walk_constant_reference(Node* n) const {
    if (n->arity == 0) return {};
    return with_arguments(*this, n);
}

}  // namespace ruvel::model
