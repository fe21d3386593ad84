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

// Sets a word of a stream for its own lifetime and then restores it: the
// guards below switch the printer from the text of messages to the text of a
// problem.
class StreamWordGuard {
public:
    StreamWordGuard(const StreamWordGuard&) = delete;
    StreamWordGuard& operator=(const StreamWordGuard&) = delete;

protected:
    StreamWordGuard(std::ostream& out, int index);
    ~StreamWordGuard();

private:
    std::ostream& out_;
    int index_;
    long saved_;
};

// While it lives, the expressions written on `out` give each rational
// constant in a form the ANML reader reads back to the same value, as a
// problem text needs: "0.02" for a value whose decimal expansion ends,
// "(1.0 / 3)" for any other. Without it a rational prints as messages show
// it, "1/50", which the reader takes for an integer division.
class ReadableRationals : private StreamWordGuard {
public:
    explicit ReadableRationals(std::ostream& out);
};

// The PDDL reader names each variable ?x of a domain "_param_x", a name the
// ANML reader takes. Messages and logs show such a parameter as the variable
// the user wrote: "?x" (user_parameter_name). While a ModelNames guard lives,
// the expressions written on `out` give every parameter its own name, as a
// problem text needs.
std::string user_parameter_name(const std::string& name);

class ModelNames : private StreamWordGuard {
public:
    explicit ModelNames(std::ostream& out);
};

}  // namespace ruvel
