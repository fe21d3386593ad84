// One-line, fully parenthesised infix text of a planning expression, used by
// every message, log record and model text that shows an expression:
//   out << print_expression(node);
#pragma once

#include <iosfwd>
#include <string>

#include "core/node.h"

namespace ruvel {

// Wraps the root of the expression to print; owns nothing.
struct print_expression {
    explicit print_expression(Node* n) : node(n) {}
    Node* node;
};

std::ostream& operator<<(std::ostream& out, const print_expression& e);

// While it lives, the expressions written on `out` give each rational
// constant in a form the ANML reader reads back to the same value, as a
// problem text needs: "0.02" for a value whose decimal expansion ends,
// "(1.0 / 3)" for any other. Without it a rational prints as messages show
// it, "1/50", which the reader takes for an integer division.
class ReadableRationals {
public:
    explicit ReadableRationals(std::ostream& out);
    ~ReadableRationals();
    ReadableRationals(const ReadableRationals&) = delete;
    ReadableRationals& operator=(const ReadableRationals&) = delete;

private:
    std::ostream& out_;
    long saved_;
};

// The PDDL reader names each variable ?x of a domain "_param_x", a name the
// ANML reader takes. Messages and logs show such a parameter as the variable
// the user wrote: "?x" (user_parameter_name). While a ModelNames guard lives,
// the expressions written on `out` give every parameter its own name, as a
// problem text needs.
std::string user_parameter_name(const std::string& name);

class ModelNames {
public:
    explicit ModelNames(std::ostream& out);
    ~ModelNames();
    ModelNames(const ModelNames&) = delete;
    ModelNames& operator=(const ModelNames&) = delete;

private:
    std::ostream& out_;
    long saved_;
};

}  // namespace ruvel
