// Planning expressions written in the prefix syntax of PDDL 2.1, as the PDDL
// writer prints conditions, effects, durations, initial values and goals:
//   out << print_pddl_expression(node);
//
// Only a fixed subset of the expression kinds can be written; any other kind
// (an increase or decrease effect, a square root, a constant, a set)
// raises InternalError naming the expression. Text already written before an error stays in the
// stream. Every temporal expression (one timed condition or effect) ends with
// a line feed, so that the writer puts one of them on each line.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <unordered_set>

#include "core/node.h"
#include "core/numbers.h"

namespace ruvel {

struct print_pddl_expression {
    explicit print_pddl_expression(Node* n) : node(n) {}
    Node* node;
};

std::ostream& operator<<(std::ostream& out, const print_pddl_expression& e);

// Whether a comparison is an equivalence of two formulas, neither of them a
// Boolean constant (p == q, an iff): PDDL compares terms only, so it is
// written as its two implications, which need the requirement
// :disjunctive-preconditions. With a Boolean constant it is a literal.
bool is_pddl_equivalence(Node* comparison);

// Whether an assignment gives a Boolean fluent a value read from the state
// (q := p, q := p and r): PDDL has no such effect, so it is written as two
// conditional effects, (when v (q)) and (when (not v) (not (q))), each at the
// effect's time, which need the requirement :conditional-effects.
bool is_pddl_conditional_effect(Node* assignment);

// Indentation: levels times blanks per level.
struct indent {
    std::uint32_t levels;
    std::uint32_t blanks_per_level;
};

std::ostream& operator<<(std::ostream& out, const indent& i);

// A number as PDDL reads it: decimal digits with a leading "-" below zero
// ("-4"), and a decimal point when the value has a finite decimal expansion
// ("7.5", "-0.25"), so that the value reads back exactly. Any other fraction
// is written as the division "(/ n d)" ("(/ -1 3)"), which is a term but no
// number: an initial value cannot be written so (pddl_initial_values.h).
void write_pddl_number(std::ostream& out, const rational& value);

// Refuses expressions holding a kind PDDL cannot carry, before anything of
// them is written: contains constraints, unresolved symbols, durations
// bounded by an interval and scoped references. Subexpressions found free of
// them are remembered for the checker's life, so that the many expressions
// of a problem sharing their fluent references are walked once.
class PddlForbiddenKinds {
public:
    // InternalError "The problem contains an expression operator kind that
    // is forbidden!" when the statement holds one of the kinds, followed in
    // parentheses by what that is, the statement, the action it belongs to
    // as `action` names it (no `action`: the problem's) and, for a constant
    // with arguments, why grounding left it.
    void check(Node* statement, const std::function<std::string()>& action) const;

private:
    mutable std::unordered_set<Node*> clean_;
};

}  // namespace ruvel
