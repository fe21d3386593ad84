// One-line, fully parenthesised infix text of a planning expression, used by
// every message, log record and model text that shows an expression:
//   out << print_expression(node);
#pragma once

#include <iosfwd>

#include "core/node.h"

namespace ruvel {

// Wraps the root of the expression to print; owns nothing.
struct print_expression {
    explicit print_expression(Node* n) : node(n) {}
    Node* node;
};

std::ostream& operator<<(std::ostream& out, const print_expression& e);

}  // namespace ruvel
