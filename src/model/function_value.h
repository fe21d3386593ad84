// The table of values of a constant: argument tuple to value node, with the
// empty tuple holding the default value. Shorter tuples are prefix entries
// that stand for every tuple beginning with their arguments.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/node.h"

namespace ruvel {
class Environment;
}

namespace ruvel::model {

class FunctionValueImpl {
public:
    using Table = std::unordered_map<std::vector<Node*>, Node*>;

    FunctionValueImpl() = default;
    explicit FunctionValueImpl(Node* default_value);

    // True when the table has at least one entry (a default alone counts).
    bool has_assignments() const { return !table_.empty(); }
    const Table& assignments() const { return table_; }
    // Whether there is an entry for exactly this tuple.
    bool has_assignments(const std::vector<Node*>& arguments) const;
    // The value for a tuple: exact entry first, then, for constant arguments,
    // the longest stored prefix down to the default; null when none applies.
    Node* assignment(const std::vector<Node*>& arguments) const;
    Node* default_value() const;

    void add_assignment(const std::vector<Node*>& arguments, Node* value);
    void default_value(Node* value);

private:
    Table table_;
};

// A copy of `value` with every argument and value rewritten through
// `substitutions`; null for a null value.
std::shared_ptr<FunctionValueImpl> substitute_function_value(
    Environment& env, const std::shared_ptr<FunctionValueImpl>& value,
    const std::unordered_map<Node*, Node*>& substitutions);

}  // namespace ruvel::model
