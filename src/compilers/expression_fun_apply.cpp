/*
 * Gathers the applications of an expression from its leaves up and tests whether the types they
 * read are all finite.
 */
#include "compilers/expression_fun_apply.h"

#include "core/expression_factory.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/fluent.h"

namespace ruvel::model {

namespace {

ExpressionFreeVars::NodeSet with_arguments(const ExpressionFunApply& walker, Node* n) {
    ExpressionFreeVars::NodeSet result{n};
    for (Node* argument : *n) {
        // Arguments are walked before their parent, so their sets are already memoized here.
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

bool lifts_nested_reads(ExpressionFactory& ef, const ExpressionFunApply& fun_apply, Node* inner) {
    // For f(g(x)) both f(g(x)) and g(x) are tested, so one inner read of infinite type gives
    // false; no applications at all gives true.
    for (Node* a : fun_apply(inner)) {
        auto type = ef.is_fluent_reference(a) ? ef.get_fluent_from_reference(a)->type()
                                              : ef.get_constant_from_reference(a)->type();
        if (!type->is_finite_domain()) return false;
    }
    return true;
}

}  // namespace ruvel::model
