// Formula and kind texts. The formula printer walks with an explicit stack of
// pending items (a node to expand or a fixed text to write), so a deep
// formula, such as a long if-then-else chain, does not exhaust the call stack.
#include <array>
#include <ostream>
#include <vector>

#include "core/errors.h"
#include "planners/smt/formula.h"

namespace ruvel::smt {

namespace {

// Indexed by the integer value of the kind, so the entries must stand in enum order. A list one
// entry short would still compile and leave a null pointer at the end.
constexpr std::array<const char*, kFormulaKindCount> kKindNames = {
    "AND",   "OR",   "NOT", "IMPLY", "EQUALS",   "IFF",       "LT",
    "LE",    "GT",   "GE",  "TIMES", "PLUS",     "DIV",       "MINUS",
    "ITE",   "SMT_TRUE", "SMT_FALSE", "RATIONAL_CONSTANT", "INTEGER_CONSTANT", "VARIABLE",
    "FUNCTION_APPLICATION"};

// One pending piece of output: a node to expand, or a text when node is null.
struct Item {
    // When set, the text is ignored; when null, the text must not be null, because it is written
    // as it is.
    Node* node;
    const char* text;
};

// Null means "not a binary operator"; the printer uses that answer to choose the next case, so a
// kind must not be listed both here and in nary_separator.
const char* binary_operator(FormulaOperatorKind kind) {
    switch (kind) {
        case FormulaOperatorKind::IMPLY: return " -> ";
        case FormulaOperatorKind::EQUALS: return " == ";
        case FormulaOperatorKind::IFF: return " <-> ";
        case FormulaOperatorKind::LT: return " < ";
        case FormulaOperatorKind::LE: return " <= ";
        case FormulaOperatorKind::GT: return " > ";
        case FormulaOperatorKind::GE: return " >= ";
        case FormulaOperatorKind::DIV: return " / ";
        case FormulaOperatorKind::MINUS: return " - ";
        default: return nullptr;
    }
}

const char* nary_separator(FormulaOperatorKind kind) {
    switch (kind) {
        case FormulaOperatorKind::AND: return " & ";
        case FormulaOperatorKind::OR: return " | ";
        case FormulaOperatorKind::TIMES: return " * ";
        case FormulaOperatorKind::PLUS: return " + ";
        default: return nullptr;
    }
}

// Pushes "(", the children of n separated by `separator`, ")" so that they
// are written in order (the stack is served from its back).
void push_list(std::vector<Item>& stack, Node* n, const char* separator) {
    // Pushed backwards: for children a and b with " & " the stack receives ")", b, " & ", a, "("
    // and the output reads "(a & b)". No children give "()", one child gives "(a)".
    stack.push_back({nullptr, ")"});
    // The index is unsigned, so the loop counts from arity down to 1 and reads child i - 1;
    // counting down to 0 inclusive would wrap around.
    for (std::uint64_t i = n->arity; i > 0; --i) {
        stack.push_back({n->child(i - 1), nullptr});
        // Lies above child i - 1 on the stack and so is written just before it. The first child
        // gets none, which leaves arity - 1 separators.
        if (i > 1) stack.push_back({nullptr, separator});
    }
    stack.push_back({nullptr, "("});
}

}  // namespace

std::ostream& operator<<(std::ostream& out, FormulaOperatorKind kind) {
    // The cast to a signed type lets one check reject values on both sides of the table before
    // they are used as an index.
    auto value = static_cast<std::int32_t>(kind);
    if (value < 0 || value >= kFormulaKindCount) {
        throw InternalError("Unknown Node type Encountered in FormulaOperatorKind Printing: ") << value;
    }
    return out << kKindNames[static_cast<std::size_t>(value)];
}

// The formula is written as a tree: a subformula shared by several parents is written out again at
// each occurrence, so the text can be far longer than the number of nodes suggests.
std::ostream& operator<<(std::ostream& out, const print_formula& f) {
    std::vector<Item> stack{{f.node, nullptr}};
    while (!stack.empty()) {
        // Copied before the pop, since the pushes below reuse or reallocate the storage of the
        // stack.
        Item item = stack.back();
        stack.pop_back();
        if (item.node == nullptr) {
            out << item.text;
            continue;
        }
        Node* n = item.node;
        FormulaOperatorKind kind = formula_kind(n);
        if (const char* sep = nary_separator(kind)) {
            push_list(stack, n, sep);
        } else if (const char* op = binary_operator(kind)) {
            // The pieces go in last to first, so IMPLY over a and b comes out as "(a -> b)". The
            // parentheses make precedence rules unnecessary.
            stack.push_back({nullptr, ")"});
            stack.push_back({n->child(1), nullptr});
            stack.push_back({nullptr, op});
            stack.push_back({n->child(0), nullptr});
            stack.push_back({nullptr, "("});
        } else {
            switch (kind) {
                case FormulaOperatorKind::NOT:
                    stack.push_back({nullptr, ")"});
                    stack.push_back({n->child(0), nullptr});
                    stack.push_back({nullptr, "(! "});
                    break;
                case FormulaOperatorKind::ITE:
                    // Child 0 is the condition, 1 the "then" branch and 2 the "else" branch,
                    // written as "(c ? t : e)".
                    stack.push_back({nullptr, ")"});
                    stack.push_back({n->child(2), nullptr});
                    stack.push_back({nullptr, " : "});
                    stack.push_back({n->child(1), nullptr});
                    stack.push_back({nullptr, " ? "});
                    stack.push_back({n->child(0), nullptr});
                    stack.push_back({nullptr, "("});
                    break;
                // A leaf can go straight to the stream, because everything that precedes it in the
                // text has already been popped and written.
                case FormulaOperatorKind::SMT_TRUE: out << "true"; break;
                case FormulaOperatorKind::SMT_FALSE: out << "false"; break;
                case FormulaOperatorKind::RATIONAL_CONSTANT:
                    out << static_cast<const RationalPayload*>(n->payload)->value;
                    break;
                case FormulaOperatorKind::INTEGER_CONSTANT:
                    out << static_cast<const IntegerPayload*>(n->payload)->value;
                    break;
                case FormulaOperatorKind::VARIABLE:
                    out << static_cast<const SymbolPayload*>(n->payload)->name;
                    break;
                case FormulaOperatorKind::FUNCTION_APPLICATION: {
                    // The applied function is held in the payload, not among the children, which
                    // are the arguments. Its name is written at once and the list follows from the
                    // stack, as in "f(x, y)".
                    Node* function = static_cast<const FunctionApplicationPayload*>(n->payload)->function;
                    out << static_cast<const SymbolPayload*>(function->payload)->name;
                    push_list(stack, n, ", ");
                    break;
                }
                default:
                    throw InternalError("Unknown Node type Encountered in Formula Printing: ")
                        << static_cast<std::int32_t>(kind);
            }
        }
    }
    return out;
}

}  // namespace ruvel::smt
