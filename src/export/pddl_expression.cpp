#include "export/pddl_expression.h"

#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/expression_printer.h"
#include "core/lock_or_throw.h"
#include "model/builtin_types.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"

namespace ruvel {

using model::ExpressionKind;

namespace {

// One piece of pending output.
struct Piece {
    enum Kind { Text, Expression, Newline, Indent, EffectIndent } kind;
    const char* text = nullptr;
    Node* node = nullptr;
};

Piece text(const char* t) { return {Piece::Text, t, nullptr}; }
Piece expr(Node* n) { return {Piece::Expression, nullptr, n}; }
const Piece kNewline{Piece::Newline};
const Piece kIndent{Piece::Indent};
const Piece kEffectLine{Piece::EffectIndent};

// The indentation of the second and third line of a condition over an
// interval: 4 levels of 4 blanks.
const indent kConditionIndent{4, 4};
// The indentation of the second of the two conditional effects of a
// Boolean effect that reads the state: that of the first, 3 levels of 4.
const indent kEffectIndent{3, 4};

bool is_kind(const Node* n, ExpressionKind k) { return model::expression_kind(n) == k; }

// Whether `n` is a reference to a fluent that is not Boolean (a function).
bool is_numeric_reference(const Node* n) {
    if (!is_kind(n, ExpressionKind::FluentReference)) return false;
    return !lock_or_throw(static_cast<const model::FluentPayload*>(n->payload)->fluent)->type()->is_boolean();
}

bool is_boolean_constant(const Node* n) {
    return is_kind(n, ExpressionKind::True) || is_kind(n, ExpressionKind::False);
}

// Whether `n` is a formula of the kinds the printer writes: a Boolean
// constant, connective or comparison, or a reference to a Boolean fluent
// or parameter.
bool is_formula(const Node* n) {
    switch (model::expression_kind(n)) {
        case ExpressionKind::And:
        case ExpressionKind::Or:
        case ExpressionKind::Not:
        case ExpressionKind::Imply:
        case ExpressionKind::Iff:
        case ExpressionKind::Equals:
        case ExpressionKind::Lt:
        case ExpressionKind::Le:
        case ExpressionKind::Gt:
        case ExpressionKind::Ge:
        case ExpressionKind::True:
        case ExpressionKind::False: return true;
        case ExpressionKind::FluentReference:
            return lock_or_throw(static_cast<const model::FluentPayload*>(n->payload)->fluent)->type()->is_boolean();
        case ExpressionKind::ParameterReference:
            return lock_or_throw(static_cast<const model::ParameterPayload*>(n->payload)->parameter)
                ->type()
                ->is_boolean();
        default: return false;
    }
}

// Writes the expressions of a stack of pieces, last piece first. The explicit
// stack keeps deep expressions off the call stack.
class PddlWriter {
public:
    explicit PddlWriter(std::ostream& out) : out_(out) {}

    void write(Node* root) {
        pending_.push_back(expr(root));
        while (!pending_.empty()) {
            Piece piece = pending_.back();
            pending_.pop_back();
            switch (piece.kind) {
                case Piece::Text: out_ << piece.text; break;
                case Piece::Newline: out_ << std::endl; break;
                case Piece::Indent: out_ << kConditionIndent; break;
                case Piece::EffectIndent: out_ << kEffectIndent; break;
                case Piece::Expression: expression(piece.node); break;
            }
        }
    }

private:
    // Schedules the pieces to be written in the order given.
    void then(std::initializer_list<Piece> pieces) {
        for (auto it = pieces.end(); it != pieces.begin();) pending_.push_back(*--it);
    }

    void binary(Node* n, const char* op) {
        out_ << "(" << op << " ";
        then({expr(n->child(0)), text(" "), expr(n->child(1)), text(")")});
    }

    // "(op a b ...)" on one line; "(and)" and "(or)" without operands.
    void nary(Node* n, const char* op) {
        out_ << "(" << op;
        pending_.push_back(text(")"));
        for (std::uint64_t i = n->arity; i-- > 0;) {
            pending_.push_back(expr(n->child(i)));
            pending_.push_back(text(" "));
        }
    }

    // An equality, iff or assignment: a Boolean right side makes the left
    // side a literal.
    void equality(Node* n) {
        Node* value = n->child(1);
        if (is_kind(value, ExpressionKind::True)) {
            pending_.push_back(expr(n->child(0)));
        } else if (is_kind(value, ExpressionKind::False)) {
            out_ << "(not ";
            then({expr(n->child(0)), text(")")});
        } else {
            binary(n, "=");
        }
    }

    // PDDL compares terms only: an equivalence of two formulas (an iff, or
    // an equality of two Boolean fluents) is written as the two
    // implications, and one with a Boolean constant as a literal.
    void equivalence(Node* n) {
        Node* left = n->child(0);
        Node* right = n->child(1);
        if (is_boolean_constant(right)) {
            equality(n);
            return;
        }
        if (is_boolean_constant(left)) {
            if (is_kind(left, ExpressionKind::True)) {
                pending_.push_back(expr(right));
            } else {
                out_ << "(not ";
                then({expr(right), text(")")});
            }
            return;
        }
        out_ << "(and (imply ";
        then({expr(left), text(" "), expr(right), text(") (imply "), expr(right), text(" "), expr(left), text("))")});
    }

    void interval(Node* n) {
        if (n->arity == 1) {
            out_ << "at ";
            pending_.push_back(expr(n->child(0)));
        } else if (n->arity == 2 && is_kind(n->child(0), ExpressionKind::Start) &&
                   is_kind(n->child(1), ExpressionKind::End)) {
            out_ << "over all";
        } else {
            throw InternalError("Intervals with arity greater than 1 must have START and END as bounds!");
        }
    }

    // "(when (at end v) (at end (q)))" and, on the next line, "(when (at end
    // (not v)) (at end (not (q))))"; the negation of (not u) is u. The
    // opening parenthesis is written.
    void conditional_effects(Node* interval, Node* target, Node* value) {
        std::vector<Piece> pieces{text("when ("), expr(interval), text(" "), expr(value), text(") ("),
                                  expr(interval),  text(" "),     expr(target), text("))"),  kNewline,
                                  kEffectLine,     text("(when ("), expr(interval), text(" ")};
        if (is_kind(value, ExpressionKind::Not)) {
            pieces.push_back(expr(value->child(0)));
        } else {
            for (const Piece& p : {text("(not "), expr(value), text(")")}) pieces.push_back(p);
        }
        for (const Piece& p : {text(") ("), expr(interval), text(" (not "), expr(target), text(")))"), kNewline})
            pieces.push_back(p);
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) pending_.push_back(*it);
    }

    void temporal_expression(Node* n) {
        Node* i = n->child(0);
        Node* x = n->child(1);
        if (is_kind(x, ExpressionKind::Assign)) {
            if (i->arity != 1) throw InternalError("Temporal expression of an effect must has only point interval!");
            out_ << "(";
            // A numeric effect is an assign; a Boolean one a literal, or,
            // when its value is read from the state, the two conditional
            // effects that make the literal true or false as the value is.
            if (is_pddl_conditional_effect(x)) {
                conditional_effects(i, x->child(0), x->child(1));
            } else if (!is_numeric_reference(x->child(0))) {
                then({expr(i), text(" "), expr(x), text(")"), kNewline});
            } else {
                then({expr(i), text(" (assign "), expr(x->child(0)), text(" "), expr(x->child(1)), text("))"),
                      kNewline});
            }
            return;
        }
        out_ << "(";
        if (i->arity == 1) {
            then({expr(i), text(" "), expr(x), text(")"), kNewline});
            return;
        }
        if (i->arity != 2) throw InternalError("Intermediate effects are forbidden!");
        const auto* flags = static_cast<const model::IntervalPayload*>(i->payload);
        if (flags->left_closed && flags->right_closed) {
            then({text("and (at "), expr(i->child(0)), text(" "), expr(x), text(")"), kNewline, kIndent, text("("),
                  expr(i), text(" "), expr(x), text(")"), kNewline, kIndent, text("(at "), expr(i->child(1)),
                  text(" "), expr(x), text("))"), kNewline});
        } else if (flags->left_closed) {
            then({text("and (at "), expr(i->child(0)), text(" "), expr(x), text(")"), kNewline, kIndent, text("("),
                  expr(i), text(" "), expr(x), text("))"), kNewline});
        } else if (flags->right_closed) {
            then({text("and ("), expr(i), text(" "), expr(x), text(")"), kNewline, kIndent, text("(at "),
                  expr(i->child(1)), text(" "), expr(x), text("))"), kNewline});
        } else {
            then({expr(i), text(" "), expr(x), text(")"), kNewline});
        }
    }

    void expression(Node* n) {
        switch (model::expression_kind(n)) {
            case ExpressionKind::And: nary(n, "and"); break;
            case ExpressionKind::Or: nary(n, "or"); break;
            case ExpressionKind::Times: nary(n, "*"); break;
            case ExpressionKind::Plus: nary(n, "+"); break;
            case ExpressionKind::Not:
                out_ << "(not ";
                then({expr(n->child(0)), text(")")});
                break;
            case ExpressionKind::Imply: binary(n, "imply"); break;
            case ExpressionKind::Iff: equivalence(n); break;
            case ExpressionKind::Equals:
                if (is_formula(n->child(0)) || is_formula(n->child(1)))
                    equivalence(n);
                else
                    equality(n);
                break;
            case ExpressionKind::Assign: equality(n); break;
            case ExpressionKind::Lt: binary(n, "<"); break;
            case ExpressionKind::Le: binary(n, "<="); break;
            case ExpressionKind::Gt: binary(n, ">"); break;
            case ExpressionKind::Ge: binary(n, ">="); break;
            case ExpressionKind::Div: binary(n, "/"); break;
            case ExpressionKind::Minus: binary(n, "-"); break;
            case ExpressionKind::Interval: interval(n); break;
            case ExpressionKind::TemporalExpression: temporal_expression(n); break;
            case ExpressionKind::Start: out_ << "start"; break;
            case ExpressionKind::End: out_ << "end"; break;
            case ExpressionKind::Duration: out_ << "?duration"; break;
            case ExpressionKind::True: out_ << "true"; break;
            case ExpressionKind::False: out_ << "false"; break;
            case ExpressionKind::RationalConstant:
                write_pddl_number(out_, static_cast<const model::RationalPayload*>(n->payload)->value);
                break;
            case ExpressionKind::IntegerConstant:
                write_pddl_number(out_, rational(static_cast<const model::IntegerPayload*>(n->payload)->value));
                break;
            case ExpressionKind::FluentReference:
                out_ << "(" << lock_or_throw(static_cast<const model::FluentPayload*>(n->payload)->fluent)->name();
                pending_.push_back(text(")"));
                for (std::uint64_t i = n->arity; i-- > 0;) {
                    pending_.push_back(expr(n->child(i)));
                    pending_.push_back(text(" "));
                }
                break;
            case ExpressionKind::ParameterReference:
                out_ << "?" << lock_or_throw(static_cast<const model::ParameterPayload*>(n->payload)->parameter)->name();
                break;
            case ExpressionKind::InstanceReference:
                out_ << lock_or_throw(static_cast<const model::InstancePayload*>(n->payload)->instance)->name();
                break;
            default:
                throw InternalError("Unknown Node type Encountered in Pddl Expression Printing: ")
                    << print_expression(n);
        }
    }

    std::ostream& out_;
    std::vector<Piece> pending_;
};

// What a kind PDDL cannot carry is, for the message that refuses it; null
// for the other kinds.
const char* forbidden_kind(const Node* n) {
    switch (model::expression_kind(n)) {
        case ExpressionKind::Contains: return "a contains condition";
        case ExpressionKind::UnresolvedSymbol: return "an unresolved symbol";
        case ExpressionKind::InAssign: return "an uncertain duration";
        case ExpressionKind::Dot: return "a scoped reference";
        // The actions that read one are written ground, the constant's value
        // in its place; the problem's own statements are not. A constant
        // without arguments is written as its value everywhere: one left has
        // none.
        case ExpressionKind::ConstantReference:
            return n->arity > 0 ? "a constant with arguments" : "a constant without a value";
        default: return nullptr;
    }
}

// Why a constant with arguments is still there to write: grounding puts its
// value in an action where every argument is an object or a number.
void write_constant_cause(std::ostream& out, const Node* constant, bool in_action) {
    for (Node* argument : *constant) {
        switch (model::expression_kind(argument)) {
            case ExpressionKind::InstanceReference:
            case ExpressionKind::IntegerConstant:
            case ExpressionKind::RationalConstant:
            case ExpressionKind::True:
            case ExpressionKind::False: continue;
            default:
                out << ": its argument " << print_expression(argument)
                    << " is read from the state, so no ground action knows the constant's value";
                return;
        }
    }
    if (in_action) {
        out << ": PDDL has no constants with arguments, and the constant has no value for these arguments";
    } else {
        out << ": PDDL has no constants with arguments, and only an action that reads one is written ground";
    }
}

}  // namespace

bool is_pddl_equivalence(Node* n) {
    if (!is_kind(n, ExpressionKind::Iff) && !is_kind(n, ExpressionKind::Equals)) return false;
    Node* left = n->child(0);
    Node* right = n->child(1);
    if (is_boolean_constant(left) || is_boolean_constant(right)) return false;
    return is_kind(n, ExpressionKind::Iff) || is_formula(left) || is_formula(right);
}

bool is_pddl_conditional_effect(Node* assignment) {
    if (!is_kind(assignment, ExpressionKind::Assign) || is_numeric_reference(assignment->child(0))) return false;
    Node* value = assignment->child(1);
    return !is_kind(value, ExpressionKind::True) && !is_kind(value, ExpressionKind::False);
}

std::ostream& operator<<(std::ostream& out, const print_pddl_expression& e) {
    PddlWriter(out).write(e.node);
    return out;
}

std::ostream& operator<<(std::ostream& out, const indent& i) {
    for (std::uint64_t k = 0; k < static_cast<std::uint64_t>(i.levels) * i.blanks_per_level; ++k) out << ' ';
    return out;
}

void write_pddl_number(std::ostream& out, const rational& value) {
    // The sign stays with the numerator: -4, -2.5, (/ -1 3).
    const integer n = value.numerator();
    const integer d = value.denominator();
    if (d == integer(1)) {
        out << n;
        return;
    }
    const std::string decimal = finite_decimal_text(value);
    if (decimal.empty()) {
        out << "(/ " << n << " " << d << ")";
        return;
    }
    out << decimal;
}

void PddlForbiddenKinds::check(Node* statement, const std::function<std::string()>& action) const {
    std::vector<Node*> visited;
    auto look = [&](Node* n) {
        if (clean_.count(n) != 0) return NodeVisit::Skip;
        if (const char* what = forbidden_kind(n)) {
            InternalError error("The problem contains an expression operator kind that is forbidden! (");
            error << what;
            if (is_kind(n, ExpressionKind::ConstantReference)) error << ", " << print_expression(n) << ",";
            error << " in the statement " << print_expression(statement);
            if (action) {
                error << " of the action " << action();
            } else {
                error << " of the problem";
            }
            if (is_kind(n, ExpressionKind::ConstantReference) && n->arity > 0) {
                std::ostringstream cause;
                write_constant_cause(cause, n, static_cast<bool>(action));
                error << cause.str();
            }
            throw error << ")";
        }
        visited.push_back(n);
        return NodeVisit::Descend;
    };
    for_each_distinct_node(statement, look, ChildOrder::Reversed);
    // Nothing forbidden lies under any node walked.
    clean_.insert(visited.begin(), visited.end());
}

}  // namespace ruvel
