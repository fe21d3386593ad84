// SMT formulas: the operator kinds, the payloads that formula nodes carry and
// the sorts of variables.
//
// A formula is a node of an SmtFactory's node store; its payload says which
// operator it is and its children are the operands in order. Operator kinds
// share one payload per kind; variables, numeric constants and applications
// of a function symbol get one payload per name, value or symbol, so equal
// formulas are one Node* and compare by pointer.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"

namespace ruvel::smt {

enum class FormulaOperatorKind : std::int32_t {
    AND = 0,
    OR = 1,
    NOT = 2,
    IMPLY = 3,
    EQUALS = 4,
    IFF = 5,
    LT = 6,
    LE = 7,
    GT = 8,
    GE = 9,
    TIMES = 10,
    PLUS = 11,
    DIV = 12,
    MINUS = 13,
    ITE = 14,
    SMT_TRUE = 15,
    SMT_FALSE = 16,
    RATIONAL_CONSTANT = 17,
    INTEGER_CONSTANT = 18,
    VARIABLE = 19,
    FUNCTION_APPLICATION = 20,
};

// The number of kinds; a larger value is no formula kind.
inline constexpr std::int32_t kFormulaKindCount = 21;

// The sort of a variable: kind 0 Boolean, 1 real, 2 integer. A function type
// has argument types and takes the kind of its return type. Types compare by
// identity; the factory owns them.
class SmtType {
public:
    SmtType(std::int32_t k, std::vector<SmtType*> arguments) : kind(k), argument_types(std::move(arguments)) {}
    virtual ~SmtType() = default;

    std::int32_t kind;
    std::vector<SmtType*> argument_types;
};

class FormulaPayload : public Payload {
public:
    explicit FormulaPayload(FormulaOperatorKind k) : kind(k) {}
    ~FormulaPayload() override = default;

    FormulaOperatorKind kind;
};

class SymbolPayload : public FormulaPayload {
public:
    SymbolPayload(std::string n, SmtType* t)
        : FormulaPayload(FormulaOperatorKind::VARIABLE), name(std::move(n)), type(t) {}

    std::string name;
    SmtType* type;
};

class RationalPayload : public FormulaPayload {
public:
    explicit RationalPayload(const rational& v) : FormulaPayload(FormulaOperatorKind::RATIONAL_CONSTANT), value(v) {}

    rational value;
};

class IntegerPayload : public FormulaPayload {
public:
    explicit IntegerPayload(const integer& v) : FormulaPayload(FormulaOperatorKind::INTEGER_CONSTANT), value(v) {}

    integer value;
};

// The function symbol is a VARIABLE node of a function type; it is not a
// child of the application, whose children are the arguments only.
class FunctionApplicationPayload : public FormulaPayload {
public:
    explicit FunctionApplicationPayload(Node* f)
        : FormulaPayload(FormulaOperatorKind::FUNCTION_APPLICATION), function(f) {}

    Node* function;
};

// The kind of a formula node (read without any check).
inline FormulaOperatorKind formula_kind(const Node* n) {
    return static_cast<const FormulaPayload*>(n->payload)->kind;
}

// Writes the enumerator's name; InternalError for a value that is no kind.
std::ostream& operator<<(std::ostream& out, FormulaOperatorKind kind);

// Wraps a formula for printing on one line:
//   out << print_formula(node);
struct print_formula {
    explicit print_formula(Node* n) : node(n) {}
    Node* node;
};

std::ostream& operator<<(std::ostream& out, const print_formula& f);

}  // namespace ruvel::smt
