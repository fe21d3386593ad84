#include "parsers/resolver_checks.h"

#include "core/expression_simplifier.h"
#include "model/builtin_types.h"
#include "model/environment.h"

namespace ruvel {

// The environment's type checker is not available yet: until it is, every
// expression passes untyped (a null type, which the resolver accepts).
std::shared_ptr<model::TypeBase> resolver_type_of(Environment&, Node*) { return nullptr; }

bool resolver_is_void_type(Environment&, const std::shared_ptr<model::TypeBase>&) { return false; }

Node* resolver_simplify(Environment& env, Node* expression) {
    model::ExpressionSimplifier simplifier(env);
    return simplifier(expression);
}

}  // namespace ruvel
