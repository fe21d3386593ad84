#include "model/expression_scope.h"

#include <ostream>
#include <vector>

#include "core/expression.h"
#include "core/expression_printer.h"

namespace ruvel::model {

namespace {

// Whether the statement writes a fluent: an assignment, increase or decrease
// under time annotations, quantifiers and conjunctions. A duration
// constraint (`duration := 4`) only reads.
bool writes(const Node* statement) {
    std::vector<const Node*> stack{statement};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        if (n->payload == nullptr) continue;
        switch (expression_kind(n)) {
            case ExpressionKind::TemporalExpression:
                stack.push_back(n->child(1));
                break;
            case ExpressionKind::Forall:
            case ExpressionKind::And:
                for (const Node* c : *n) stack.push_back(c);
                break;
            case ExpressionKind::Assign:
            case ExpressionKind::Increase:
            case ExpressionKind::Decrease:
                if (expression_kind(n->child(0)) != ExpressionKind::Duration) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

}  // namespace

void ExpressionScope::add_expression(Node* expression) {
    // Nodes come mostly in creation order, which the hint makes cheap to
    // append.
    if (!writes(expression) && expressions.find(expression) != expressions.end()) return;
    expressions.insert(expressions.end(), expression);
}

void print_expression_scope(std::ostream& out, const ExpressionScope& scope) {
    for (Node* e : scope.expressions) out << print_expression(e) << ";" << std::endl;
}

std::ostream& operator<<(std::ostream& out, const std::shared_ptr<ExpressionScope>& scope) {
    print_expression_scope(out, *scope);
    return out;
}

}  // namespace ruvel::model
