/*
 * Turns an LTL expression into SMV text with one loop over a stack of pending pieces, each a fixed
 * text or a node still to be written. A popped text goes to the stream; a popped node is either
 * written at once, if it has no operands, or replaced on the stack by its operands and the
 * punctuation around them. A node shared by several parents is written out in full under each of
 * them, so the text can be much larger than the node graph.
 */
#include "export/ltl_expression.h"

#include <ostream>
#include <vector>

#include "core/errors.h"
#include "export/variable.h"

namespace ruvel {

using ltl::LtlExpressionKind;

namespace {

// One piece of pending output: a fixed text, or a node still to be printed.
struct Piece {
    // Null marks the piece as a node. The characters are not copied, so the text has to outlive
    // the loop, as string literals do.
    const char* text;
    Node* node;
};

// Called only for And, Or, Times and Plus, so the default stands for Plus; another n-ary kind
// without its own case would be printed as a sum.
const char* nary_operator(LtlExpressionKind k) {
    switch (k) {
        case LtlExpressionKind::And: return " & ";
        case LtlExpressionKind::Or: return " | ";
        case LtlExpressionKind::Times: return " * ";
        default: return " + ";
    }
}

// The text of an operator without operands: its neutral element.
const char* neutral_element(LtlExpressionKind k) {
    switch (k) {
        case LtlExpressionKind::And: return "TRUE";
        case LtlExpressionKind::Or: return "FALSE";
        case LtlExpressionKind::Times: return "1";
        default: return "0";
    }
}

// The default also catches a binary kind that has no case here, which would then be printed as an
// equality. Equals and iff can share the sign because equality of two Boolean values is their
// equivalence.
const char* binary_operator(LtlExpressionKind k) {
    switch (k) {
        case LtlExpressionKind::Imply: return " -> ";
        case LtlExpressionKind::Lt: return " < ";
        case LtlExpressionKind::Le: return " <= ";
        case LtlExpressionKind::Gt: return " > ";
        case LtlExpressionKind::Ge: return " >= ";
        case LtlExpressionKind::Div: return " / ";
        case LtlExpressionKind::Minus: return " - ";
        case LtlExpressionKind::U: return " U ";
        default: return " = ";  // equals and iff
    }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const print_ltl_expression& e) {
    // Pieces are taken from the back, so they are pushed last piece first;
    // the explicit stack keeps deep expressions off the call stack.
    std::vector<Piece> pending{{nullptr, e.node}};
    auto text = [&](const char* t) { pending.push_back({t, nullptr}); };
    auto node = [&](Node* n) { pending.push_back({nullptr, n}); };
    while (!pending.empty()) {
        Piece piece = pending.back();
        pending.pop_back();
        if (piece.text != nullptr) {
            out << piece.text;
            continue;
        }
        Node* n = piece.node;
        int k = ltl::ltl_kind_number(n);
        // The switch below has no default, so without this check a number outside the enum would
        // silently print nothing. Text written before the throw stays in the stream.
        if (k < 0 || k > static_cast<int>(LtlExpressionKind::U))
            throw InternalError("Unknown Node type Encountered in Expression Printing");
        auto kind = static_cast<LtlExpressionKind>(k);
        switch (kind) {
            case LtlExpressionKind::And:
            case LtlExpressionKind::Or:
            case LtlExpressionKind::Times:
            case LtlExpressionKind::Plus:
                if (n->arity == 0) {
                    out << neutral_element(kind);
                } else if (n->arity == 1) {
                    // A single operand gets no parentheses here; if it needs them, it brings its
                    // own.
                    node(n->child(0));
                } else {
                    text(")");
                    // The index is tested before it is decremented, so the body sees arity - 1
                    // down to 0 without the unsigned counter wrapping. For operands a, b, c the
                    // stack receives ")", c, " & ", b, " & ", a, "(" and is emptied as "(a & b &
                    // c)"; the test on i keeps an operator from appearing before a.
                    for (std::uint64_t i = n->arity; i-- > 0;) {
                        node(n->child(i));
                        if (i > 0) text(nary_operator(kind));
                    }
                    text("(");
                }
                break;
            case LtlExpressionKind::Not:
                node(n->child(0));
                text("!");
                break;
            case LtlExpressionKind::Imply:
            case LtlExpressionKind::Equals:
            case LtlExpressionKind::Iff:
            case LtlExpressionKind::Lt:
            case LtlExpressionKind::Le:
            case LtlExpressionKind::Gt:
            case LtlExpressionKind::Ge:
            case LtlExpressionKind::Div:
            case LtlExpressionKind::Minus:
            case LtlExpressionKind::U:
                text(")");
                // The second child is pushed first so that the first comes out on the left, which
                // matters for implication, comparisons, division, minus and until.
                node(n->child(1));
                text(binary_operator(kind));
                node(n->child(0));
                text("(");
                break;
            case LtlExpressionKind::True: out << "TRUE"; break;
            case LtlExpressionKind::False: out << "FALSE"; break;
            case LtlExpressionKind::RationalConstant: {
                const rational& q = static_cast<const ltl::RationalPayload*>(n->payload)->value;
                // The denominator is written even when it is 1, as in f'2/1, which keeps rational
                // constants distinct from integer ones in the text.
                out << "f'" << q.numerator() << "/" << q.denominator();
                break;
            }
            case LtlExpressionKind::IntegerConstant:
                out << static_cast<const ltl::IntegerPayload*>(n->payload)->value;
                break;
            case LtlExpressionKind::InstanceConstant:
                out << static_cast<const ltl::InstancePayload*>(n->payload)->name;
                break;
            case LtlExpressionKind::VariableReference:
                // The pointer is dereferenced so that the variable's own stream operator is used;
                // without the star its address would be printed.
                out << *static_cast<const ltl::VariablePayload*>(n->payload)->variable;
                break;
            case LtlExpressionKind::Next:
                text(")");
                node(n->child(0));
                // The opening text can bypass the stack because it is the very next output; the
                // operand and the closing parenthesis wait there. The pushes above only schedule
                // later text, so their place before this line does not change the result.
                out << "next(";
                break;
            case LtlExpressionKind::X:
            case LtlExpressionKind::G:
            case LtlExpressionKind::F:
                text(")");
                node(n->child(0));
                out << (kind == LtlExpressionKind::X ? "(X " : kind == LtlExpressionKind::G ? "(G " : "(F ");
                break;
        }
    }
    return out;
}

}  // namespace ruvel
