// An ordered set of expressions: the conditions and effects of an action, the
// statements of a problem. Nodes are kept once and walked in ascending serial
// number, so the order is that of node creation, not of insertion.
#pragma once

#include <iosfwd>
#include <memory>
#include <set>

#include "core/env_object.h"
#include "core/node.h"

namespace ruvel::model {

struct ExpressionLt {
    bool operator()(const Node* a, const Node* b) const noexcept { return a->id < b->id; }
};

class ExpressionScope : public virtual EnvObject {
public:
    explicit ExpressionScope(Environment& env) : EnvObject(env) {}
    ~ExpressionScope() override = default;

    // Inserts the node; a node already present changes nothing. Nodes come
    // mostly in creation order, which the hint makes cheap to append.
    void add_expression(Node* expression) { expressions.insert(expressions.end(), expression); }

    std::set<Node*, ExpressionLt> expressions;
};

// Each expression followed by ";" and a newline.
std::ostream& operator<<(std::ostream& out, const std::shared_ptr<ExpressionScope>& scope);
// The same for a scope that is not held by a shared owner.
void print_expression_scope(std::ostream& out, const ExpressionScope& scope);

}  // namespace ruvel::model
