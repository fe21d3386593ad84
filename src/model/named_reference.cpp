#include "model/named_reference.h"

#include <vector>

#include "core/expression_factory.h"
#include "core/expression_simplifier.h"

namespace ruvel::model {

NamedReference named_reference(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* reference) {
    if (reference->arity == 0) return {reference, false};
    std::vector<Node*> arguments;
    arguments.reserve(reference->arity);
    bool open = false;
    for (Node* a : *reference) {
        arguments.push_back(simplify(a));
        open = open || !(f.is_constant(arguments.back()) || f.is_instance_reference(arguments.back()));
    }
    return {f.make_fluent_reference(f.get_fluent_from_reference(reference), arguments), open};
}

}  // namespace ruvel::model
