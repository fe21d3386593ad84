// LTL expressions of the SMV export: the node kinds, the payloads their nodes
// carry and the printer that writes an expression in the input language of
// SMV model checkers (real-valued dialect, fractions written f'n/d).
//
// LTL nodes are ordinary interned nodes of the LTL expression factory's own
// node store; they never mix with planning-expression nodes.
#pragma once

#include <iosfwd>
#include <string>

#include "core/node.h"
#include "core/numbers.h"

namespace ruvel::ltl {

class Variable;

enum class LtlExpressionKind : int {
    And = 0,
    Or = 1,
    Not = 2,
    Imply = 3,
    Equals = 4,
    Iff = 5,
    Lt = 6,
    Le = 7,
    Gt = 8,
    Ge = 9,
    Times = 10,
    Plus = 11,
    Div = 12,
    // The first child minus the second.
    Minus = 13,
    True = 14,
    False = 15,
    RationalConstant = 16,
    IntegerConstant = 17,
    // An object name.
    InstanceConstant = 18,
    VariableReference = 19,
    // The value in the next state (SMV's next()).
    Next = 20,
    // The temporal operators next time, globally, finally and until.
    X = 21,
    G = 22,
    F = 23,
    U = 24,
};

class LtlExpressionPayload : public Payload {
public:
    explicit LtlExpressionPayload(LtlExpressionKind k) : kind(static_cast<int>(k)) {}
    ~LtlExpressionPayload() override = default;

    int kind;
};

class RationalPayload : public LtlExpressionPayload {
public:
    explicit RationalPayload(const rational& v) : LtlExpressionPayload(LtlExpressionKind::RationalConstant), value(v) {}
    rational value;
};

class IntegerPayload : public LtlExpressionPayload {
public:
    explicit IntegerPayload(const integer& v) : LtlExpressionPayload(LtlExpressionKind::IntegerConstant), value(v) {}
    integer value;
};

class InstancePayload : public LtlExpressionPayload {
public:
    explicit InstancePayload(std::string n) : LtlExpressionPayload(LtlExpressionKind::InstanceConstant), name(std::move(n)) {}
    std::string name;
};

class VariablePayload : public LtlExpressionPayload {
public:
    explicit VariablePayload(Variable* v) : LtlExpressionPayload(LtlExpressionKind::VariableReference), variable(v) {}
    // Owned by the factory's variable set, not by the payload.
    Variable* variable;
};

// The kind number of an LTL node (read without any check).
inline int ltl_kind_number(const Node* n) { return static_cast<const LtlExpressionPayload*>(n->payload)->kind; }

}  // namespace ruvel::ltl

namespace ruvel {

// Wraps the root of an LTL expression to be written as SMV text:
//   out << print_ltl_expression(node);
// An and, or, sum or product of two or more operands is parenthesised with
// the operator between operands; of one operand it is that operand; of none it
// is the neutral element (TRUE, FALSE, 0, 1), so that every expression gives
// valid SMV text.
struct print_ltl_expression {
    explicit print_ltl_expression(Node* n) : node(n) {}
    Node* node;
};

std::ostream& operator<<(std::ostream& out, const print_ltl_expression& e);

}  // namespace ruvel
