/*
 * Passes the resolver's questions to the expression layer: typing goes to the environment's own
 * checker, while folding builds a new simplifier for every call.
 */
#include "parsers/resolver_checks.h"

#include "core/expression_simplifier.h"
#include "model/builtin_types.h"
#include "model/environment.h"
#include "model/type_checker.h"

namespace ruvel {

std::shared_ptr<model::TypeBase> resolver_type_of(Environment& env, Node* expression) {
    return env.type_checker(expression);
}

bool resolver_is_void_type(Environment&, const std::shared_ptr<model::TypeBase>& type) {
    // A null type answers false here instead of being dereferenced.
    return type && type->is_void();
}

Node* resolver_simplify(Environment& env, Node* expression) {
    model::ExpressionSimplifier simplifier(env);
    return simplifier(expression);
}

}  // namespace ruvel
