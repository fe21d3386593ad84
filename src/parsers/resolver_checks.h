// The two services name resolution takes from the expression layer beyond
// rewriting: the type of an expression and constant folding. Kept in one
// place so that the resolver reaches them through a single seam.
#pragma once

#include <memory>

#include "core/node.h"

namespace ruvel {

class Environment;

namespace model {
class TypeBase;
}

// The type the environment's type checker gives the expression; checker
// errors propagate.
std::shared_ptr<model::TypeBase> resolver_type_of(Environment& env, Node* expression);
// Whether the type is the checker's void type (effects, quantifiers).
bool resolver_is_void_type(Environment& env, const std::shared_ptr<model::TypeBase>& type);
// The expression with its constant sub-expressions folded.
Node* resolver_simplify(Environment& env, Node* expression);

}  // namespace ruvel
