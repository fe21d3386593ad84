#include "parsers/resolver_checks.h"

#include "model/builtin_types.h"
#include "model/environment.h"

namespace ruvel {

// The environment's type checker and the simplifier are not available yet:
// until they are, every expression passes untyped and values stay as written.
std::shared_ptr<model::TypeBase> resolver_type_of(Environment&, Node*) { return nullptr; }

bool resolver_is_void_type(Environment&, const std::shared_ptr<model::TypeBase>&) { return false; }

Node* resolver_simplify(Environment&, Node* expression) { return expression; }

}  // namespace ruvel
