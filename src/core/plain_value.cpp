/*
 * Opens nested set literals on an explicit stack, stopping at the first non-value.
 */
#include "core/plain_value.h"

#include <vector>

#include "core/expression_factory.h"

namespace ruvel::model {

bool is_plain_value(const ExpressionFactory& f, Node* n) {
    std::vector<Node*> todo{n};
    while (!todo.empty()) {
        Node* m = todo.back();
        todo.pop_back();
        // Must precede the is_constant test, which accepts sets unopened; an empty set passes.
        if (f.is_set_constant(m)) {
            todo.insert(todo.end(), m->begin(), m->end());
        } else if (!f.is_constant(m) && !f.is_instance_reference(m)) {
            return false;
        }
    }
    return true;
}

}  // namespace ruvel::model
