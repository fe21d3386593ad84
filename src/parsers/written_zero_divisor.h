// A quotient whose divisor is written as numbers that come to 0 (`6 / 0`,
// `7 / (2 - 2)`, `(/ 1 0)`) is an error of the text, wherever it stands: the
// readers refuse it naming the file, the line and the statement. A divisor
// that reads a name (a parameter, a constant, a fluent) is left to the rule
// for steps (core/undefined_value.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/node.h"

namespace ruvel {

class Environment;

namespace model {
class ActionImpl;
class ProblemInstanceImpl;
class TypeScope;
}  // namespace model

// The first such quotient a reader made, and its line.
class WrittenZeroDivisor {
public:
    // Notes `quotient`, made at `line`, when no quotient was noted yet and
    // its divisor is written as numbers that come to 0.
    void note(Environment& env, Node* quotient, long line);
    // The noted quotient; null when none.
    Node* quotient() const { return quotient_; }
    long line() const { return line_; }
    // Whether `expression` holds the noted quotient.
    bool held_by(Node* expression) const;
    void clear();

private:
    Node* quotient_ = nullptr;
    long line_ = 0;
};

// The statement of `scope` (its own first, then those of its actions and of
// its nested types' actions) that holds the noted quotient: the statement,
// and the action that has it (null for one of the problem). Null when none.
struct ZeroDivisorPlace {
    Node* statement = nullptr;
    std::shared_ptr<model::ActionImpl> action;
};
ZeroDivisorPlace find_zero_divisor(const WrittenZeroDivisor& noted, const model::ProblemInstanceImpl& problem);

// An expression as messages show it, with names as written (an unresolved
// name `unresolved<f>` as `f`).
std::string written_expression(Node* expression);

}  // namespace ruvel
