// The statements of an action or a problem, in order: its conditions and
// effects. Nodes are walked in ascending serial number, so the order is that
// of node creation, not of insertion. A write given twice is kept twice: two
// equal writes at one instant are two writes, as two different ones are. A
// condition or duration constraint given twice is kept once, as it reads the
// same either way.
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

using Statements = std::multiset<Node*, ExpressionLt>;

class ExpressionScope : public virtual EnvObject {
public:
    explicit ExpressionScope(Environment& env) : EnvObject(env) {}
    ~ExpressionScope() override = default;

    // Inserts the statement, a write after any equal one, a statement that
    // only reads unless it is there already.
    void add_expression(Node* expression);

    Statements expressions;
};

// Each expression followed by ";" and a newline.
std::ostream& operator<<(std::ostream& out, const std::shared_ptr<ExpressionScope>& scope);
// The same for a scope that is not held by a shared owner.
void print_expression_scope(std::ostream& out, const ExpressionScope& scope);

}  // namespace ruvel::model
