/*
 * Writes an expression to a stream with an explicit stack in place of recursion. Printer::run pops
 * an item and either writes its literal text or calls expand, which writes the node's opening
 * piece at once and stacks the rest in reverse, so that pieces come off in reading order. Two
 * words stored in the stream itself choose the style: one for rational constants, one for
 * parameter names. The guard classes set these words and put them back, so a guard has to be alive
 * on the same stream before the expression is written.
 */
#include "core/expression_printer.h"

#include <initializer_list>
#include <ios>
#include <iterator>
#include <ostream>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/expression.h"
#include "core/lock_or_throw.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"

namespace ruvel {

using model::ExpressionKind;

namespace {

// The stream word that ReadableRationals sets.
int readable_rationals_index() {
    // xalloc hands out a new index at each call, so the index is kept in a static: the guard that
    // sets the word and the printer that reads it must agree on one index for the whole run.
    static const int index = std::ios_base::xalloc();
    return index;
}

// The stream word that ModelNames sets.
int model_names_index() {
    // A separate index from the one for rationals, so the two guards can be used alone or
    // together.
    static const int index = std::ios_base::xalloc();
    return index;
}

// The prefix the PDDL reader puts before the name of a variable.
constexpr std::string_view kPddlVariablePrefix = "_param_";

// A stream's words start at zero, so a stream on which no guard is set takes the first branch, the
// message form.
void write_rational(std::ostream& out, const rational& q) {
    if (out.iword(readable_rationals_index()) == 0) {
        out << q;
        // The suffix sets a rational constant with denominator 1 apart from an integer constant of
        // the same value.
        if (q.denominator() == integer(1)) out << ".0";
        return;
    }
    // An empty text stands for a value without a finite decimal form, such as 1/3, which is then
    // written as a division.
    const std::string decimal = finite_decimal_text(q);
    if (!decimal.empty()) {
        out << decimal;
        return;
    }
    // A decimal numerator makes the division a rational one.
    out << "(" << q.numerator() << ".0 / " << q.denominator() << ")";
}

template <typename P>
const P* payload_as(const Node* n) {
    // The cast is unchecked: the caller must have chosen P from the kind of n, as the cases of
    // expand do.
    return static_cast<const P*>(n->payload);
}

// The text still to write, last item first: a literal piece, or a node whose
// text is made when the item is reached. Nodes are expanded in writing order,
// so a failure leaves exactly the text before the failing node in the stream,
// and the depth of an expression costs heap memory, not call stack.
struct Item {
    // A null node marks the item as literal text. The view owns nothing, so the characters behind
    // it must live until the item is written: string literals do, and so does text stored in a
    // node's payload.
    const Node* node;
    std::string_view text;
};

class Printer {
public:
    // The choice of names is read once, when the printer is made, while the word for rationals is
    // looked up at each rational constant.
    explicit Printer(std::ostream& out) : out_(out), model_names_(out.iword(model_names_index()) != 0) {}

    void run(const Node* root) {
        // A null root is taken for a literal with empty text, so nothing is written for it.
        todo_.push_back({root, {}});
        while (!todo_.empty()) {
            // Copied before the pop, because expand pushes onto the same vector and may overwrite
            // or move its storage.
            const Item item = todo_.back();
            todo_.pop_back();
            if (item.node == nullptr) {
                out_ << item.text;
            } else {
                expand(item.node);
            }
        }
    }

private:
    // Pieces are given in writing order and stacked in reverse.
    void push(std::initializer_list<Item> pieces) {
        // The last piece goes in first, so the first piece ends up on top and is written next.
        // Successive calls follow the same rule: what is pushed later is written earlier.
        for (auto it = std::rbegin(pieces); it != std::rend(pieces); ++it) todo_.push_back(*it);
    }

    static Item text(std::string_view t) { return {nullptr, t}; }
    static Item node(const Node* n) { return {n, {}}; }

    void binary(const Node* n, std::string_view op) {
        // Direct output comes before everything on the stack, so only the opening piece of a node
        // may be written this way. Anything that follows a child has to be pushed, or it would
        // appear ahead of that child's text.
        out_ << "(";
        push({node(n->child(0)), text(" "), text(op), text(" "), node(n->child(1)), text(")")});
    }

    // "(", the children separated by `separator`, then `close`.
    void list(const Node* n, std::string_view separator, std::string_view close) {
        // The closing text goes in first because it has to come out last, after all children.
        todo_.push_back(text(close));
        // The test reads i before lowering it, so the unsigned counter runs from arity - 1 down to
        // 0 and the body never sees a wrapped value. For children a, b, c the stack receives c,
        // separator, b, separator, a, which is written as a, separator, b, separator, c. With no
        // children just the closing text remains.
        for (std::uint64_t i = n->arity; i-- > 0;) {
            todo_.push_back(node(n->child(i)));
            if (i > 0) todo_.push_back(text(separator));
        }
    }

    // The operands separated by `spaced_op`; without operands (PDDL's
    // `(and)`, `(or)`, `(+)`, `(*)`) the constant the operation equals,
    // `empty`, as "()" would not read back.
    void nary(const Node* n, std::string_view spaced_op, std::string_view empty) {
        // A single operand still gets its parentheses, as in "(a)".
        if (n->arity == 0) {
            out_ << empty;
            return;
        }
        out_ << "(";
        list(n, spaced_op, ")");
    }

    // "(", the children separated by ", ", ")" when there are children.
    void arguments(const Node* n) {
        // A reference without arguments is written as the bare name, without "()".
        if (n->arity == 0) return;
        out_ << "(";
        list(n, ", ", ")");
    }

    void interval(const Node* n) {
        const auto* p = payload_as<model::IntervalPayload>(n);
        out_ << (p->left_closed ? "[" : "(");
        const std::string_view close = p->right_closed ? "]" : ")";
        // An interval from the plain start to the plain end is shortened to "all" between its own
        // brackets: closed on the left and open on the right, it reads "[all)". The arity is
        // tested first, so child 1 is not read on a point interval.
        if (n->arity == 2 && model::expression_kind(n->child(0)) == ExpressionKind::Start &&
            model::expression_kind(n->child(1)) == ExpressionKind::End) {
            out_ << "all" << close;
        } else if (n->arity == 1) {
            push({node(n->child(0)), text(close)});
        } else {
            push({node(n->child(0)), text(", "), node(n->child(1)), text(close)});
        }
    }

    void expand(const Node* n);

    // A parameter's or unresolved symbol's name, as the stream asks.
    void name(const std::string& model_name) {
        if (model_names_)
            out_ << model_name;
        else
            out_ << user_parameter_name(model_name);
    }

    std::ostream& out_;
    bool model_names_;
    std::vector<Item> todo_;
};

// Writes the first piece of one node and stacks the others; it never calls itself for a child. A
// new kind needs a case here that keeps to this order.
void Printer::expand(const Node* n) {
    int k = model::expression_kind_number(n);
    // The number is checked before it is cast, since the switch has no default and would pass over
    // an unknown kind without writing anything.
    if (k < 0 || k >= model::kExpressionKindCount)
        throw InternalError("Unknown Node type Encountered in Expression Printing");
    switch (static_cast<ExpressionKind>(k)) {
        case ExpressionKind::And: nary(n, " and ", "true"); break;
        case ExpressionKind::Or: nary(n, " or ", "false"); break;
        case ExpressionKind::Not:
            out_ << "(not ";
            push({node(n->child(0)), text(")")});
            break;
        case ExpressionKind::Imply: binary(n, "implies"); break;
        case ExpressionKind::Equals: binary(n, "=="); break;
        // Iff shares its sign with Equals, so the two kinds cannot be told apart in the text.
        case ExpressionKind::Iff: binary(n, "=="); break;
        case ExpressionKind::Lt: binary(n, "<"); break;
        case ExpressionKind::Le: binary(n, "<="); break;
        case ExpressionKind::Gt: binary(n, ">"); break;
        case ExpressionKind::Ge: binary(n, ">="); break;
        case ExpressionKind::Times: nary(n, " * ", "1"); break;
        case ExpressionKind::Plus: nary(n, " + ", "0"); break;
        case ExpressionKind::Div: binary(n, "/"); break;
        case ExpressionKind::Minus: binary(n, "-"); break;
        case ExpressionKind::Sqrt:
            // Two parentheses are opened here, and the single closing piece "))" ends both. Child
            // 1, the number of digits, is written as the second argument.
            out_ << "(sqrt(";
            push({node(n->child(0)), text(", "), node(n->child(1)), text("))")});
            break;
        case ExpressionKind::Assign: binary(n, ":="); break;
        case ExpressionKind::Increase: binary(n, ":+="); break;
        case ExpressionKind::Decrease: binary(n, ":-="); break;
        case ExpressionKind::InAssign: binary(n, ":in"); break;
        case ExpressionKind::Interval: interval(n); break;
        // No parentheses are added around the pair; the same holds for Dot below.
        case ExpressionKind::TemporalExpression: push({node(n->child(0)), text(" "), node(n->child(1))}); break;
        case ExpressionKind::Start: out_ << "start"; break;
        case ExpressionKind::End: out_ << "end"; break;
        case ExpressionKind::Duration: out_ << "duration"; break;
        case ExpressionKind::Time: out_ << "#t"; break;
        case ExpressionKind::Dot: push({node(n->child(0)), text("."), node(n->child(1))}); break;
        case ExpressionKind::True: out_ << "true"; break;
        case ExpressionKind::False: out_ << "false"; break;
        case ExpressionKind::RationalConstant:
            write_rational(out_, payload_as<model::RationalPayload>(n)->value);
            break;
        case ExpressionKind::IntegerConstant: out_ << payload_as<model::IntegerPayload>(n)->value; break;
        case ExpressionKind::UnresolvedSymbol:
            out_ << "unresolved<";
            // The name and the closing ">" are written directly, which is right because arguments
            // stacks the children to come after them.
            name(payload_as<model::IdentifierPayload>(n)->name);
            out_ << ">";
            arguments(n);
            break;
        case ExpressionKind::FluentReference:
            // The name goes straight to the stream and is not pushed, so no item keeps a view of
            // it after the pointer from lock_or_throw is gone.
            out_ << lock_or_throw(payload_as<model::FluentPayload>(n)->fluent)->name();
            arguments(n);
            break;
        case ExpressionKind::ConstantReference:
            out_ << lock_or_throw(payload_as<model::ConstantPayload>(n)->constant)->name();
            arguments(n);
            break;
        case ExpressionKind::ParameterReference:
            name(lock_or_throw(payload_as<model::ParameterPayload>(n)->parameter)->name());
            break;
        case ExpressionKind::InstanceReference:
            out_ << lock_or_throw(payload_as<model::InstancePayload>(n)->instance)->name();
            break;
        case ExpressionKind::LabelReference:
            out_ << "start(" << payload_as<model::IdentifierPayload>(n)->name << ")";
            break;
        case ExpressionKind::ActionStatusIs: {
            const auto* p = payload_as<model::ActionStatusIsPayload>(n);
            // The instance is looked at only when has_instance is set; it then goes before the
            // action's name, separated by a dot.
            if (p->has_instance) out_ << lock_or_throw(p->instance)->name() << ".";
            out_ << lock_or_throw(p->action)->name() << ".action_status_is(" << p->status << ")";
            break;
        }
        case ExpressionKind::Contains: {
            // The payload's label lives as long as the node.
            const std::string& label = payload_as<model::IdentifierPayload>(n)->name;
            // The three pushes run from the end of the text to its start. With children a and b
            // and the label l, the output is "a contains [b] l:". An absent second child or an
            // empty label drops its own piece and nothing else.
            if (!label.empty()) push({text(" "), text(label), text(":")});
            if (n->arity > 1) push({text(" ["), node(n->child(1)), text("]")});
            push({node(n->child(0)), text(" contains")});
            break;
        }
        case ExpressionKind::In: binary(n, "in"); break;
        case ExpressionKind::Subset: binary(n, "subset"); break;
        case ExpressionKind::Union: binary(n, "union"); break;
        case ExpressionKind::Intersection: binary(n, "intersection"); break;
        case ExpressionKind::Difference: binary(n, "\\"); break;
        case ExpressionKind::SetConstant:
            out_ << "{";
            list(n, ", ", "}");
            break;
        case ExpressionKind::Forall: {
            out_ << "forall (";
            // The parameters are no nodes and need no expansion, so the whole header is written
            // directly before the body is stacked. With type T, parameters x and y and body a, b,
            // the text is "forall (T x, T y ) {a;b;}".
            const auto& parameters = payload_as<model::ForallPayload>(n)->parameters;
            for (std::size_t i = 0; i < parameters.size(); ++i) {
                if (i > 0) out_ << ", ";
                out_ << parameters[i]->type() << " ";
                name(parameters[i]->name());
            }
            out_ << " ) {";
            todo_.push_back(text("}"));
            for (std::uint64_t i = n->arity; i-- > 0;) {
                // Pushed ahead of its child so that it is written after it; the last expression
                // gets its ";" too.
                todo_.push_back(text(";"));
                todo_.push_back(node(n->child(i)));
            }
            break;
        }
    }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const print_expression& e) {
    Printer(out).run(e.node);
    return out;
}

// The old value is saved in the initializer list, before the body overwrites the word. An inner
// guard on the same word therefore saves 1 and restores 1, and the outer style stays in force
// until the outer guard ends.
StreamWordGuard::StreamWordGuard(std::ostream& out, int index) : out_(out), index_(index), saved_(out.iword(index)) {
    out_.iword(index_) = 1;
}

StreamWordGuard::~StreamWordGuard() { out_.iword(index_) = saved_; }

ReadableRationals::ReadableRationals(std::ostream& out) : StreamWordGuard(out, readable_rationals_index()) {}

std::string user_parameter_name(const std::string& name) {
    // A name that is just the prefix stays as it is, since nothing would be left to follow the
    // "?". "_param_x" has 8 characters against the prefix's 7 and becomes "?x".
    if (name.size() <= kPddlVariablePrefix.size() ||
        name.compare(0, kPddlVariablePrefix.size(), kPddlVariablePrefix) != 0)
        return name;
    std::string user_name = "?";
    user_name.append(name, kPddlVariablePrefix.size());
    return user_name;
}

ModelNames::ModelNames(std::ostream& out) : StreamWordGuard(out, model_names_index()) {}

}  // namespace ruvel
