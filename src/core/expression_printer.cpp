#include "core/expression_printer.h"

#include <ostream>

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

template <typename P>
const P* payload_as(const Node* n) {
    return static_cast<const P*>(n->payload);
}

void binary(std::ostream& out, const Node* n, const char* op) {
    out << "(" << print_expression(n->child(0)) << " " << op << " " << print_expression(n->child(1))
        << ")";
}

void nary(std::ostream& out, const Node* n, const char* op) {
    out << "(";
    for (std::uint64_t i = 0; i < n->arity; ++i) {
        if (i > 0) out << " " << op << " ";
        out << print_expression(n->child(i));
    }
    out << ")";
}

// "(", the children separated by ", ", ")" when there are children.
void arguments(std::ostream& out, const Node* n) {
    if (n->arity == 0) return;
    out << "(";
    for (std::uint64_t i = 0; i < n->arity; ++i) {
        if (i > 0) out << ", ";
        out << print_expression(n->child(i));
    }
    out << ")";
}

void interval(std::ostream& out, const Node* n) {
    const auto* p = payload_as<model::IntervalPayload>(n);
    out << (p->left_closed ? "[" : "(");
    if (n->arity == 2 && model::expression_kind(n->child(0)) == ExpressionKind::Start &&
        model::expression_kind(n->child(1)) == ExpressionKind::End) {
        out << "all";
    } else {
        out << print_expression(n->child(0));
        if (n->arity != 1) out << ", " << print_expression(n->child(1));
    }
    out << (p->right_closed ? "]" : ")");
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const print_expression& e) {
    const Node* n = e.node;
    int k = model::expression_kind_number(n);
    if (k < 0 || k >= model::kExpressionKindCount)
        throw InternalError("Unknown Node type Encountered in Expression Printing");
    switch (static_cast<ExpressionKind>(k)) {
        case ExpressionKind::And: nary(out, n, "and"); break;
        case ExpressionKind::Or: nary(out, n, "or"); break;
        case ExpressionKind::Not: out << "(not " << print_expression(n->child(0)) << ")"; break;
        case ExpressionKind::Imply: binary(out, n, "implies"); break;
        case ExpressionKind::Equals: binary(out, n, "=="); break;
        case ExpressionKind::Iff: binary(out, n, "=="); break;
        case ExpressionKind::Lt: binary(out, n, "<"); break;
        case ExpressionKind::Le: binary(out, n, "<="); break;
        case ExpressionKind::Gt: binary(out, n, ">"); break;
        case ExpressionKind::Ge: binary(out, n, ">="); break;
        case ExpressionKind::Times: nary(out, n, "*"); break;
        case ExpressionKind::Plus: nary(out, n, "+"); break;
        case ExpressionKind::Div: binary(out, n, "/"); break;
        case ExpressionKind::Minus: binary(out, n, "-"); break;
        case ExpressionKind::Sqrt:
            out << "(sqrt(" << print_expression(n->child(0)) << ", " << print_expression(n->child(1))
                << "))";
            break;
        case ExpressionKind::Assign: binary(out, n, ":="); break;
        case ExpressionKind::Increase: binary(out, n, ":+="); break;
        case ExpressionKind::Decrease: binary(out, n, ":-="); break;
        case ExpressionKind::InAssign: binary(out, n, ":in"); break;
        case ExpressionKind::Interval: interval(out, n); break;
        case ExpressionKind::TemporalExpression:
            out << print_expression(n->child(0)) << " " << print_expression(n->child(1));
            break;
        case ExpressionKind::Start: out << "start"; break;
        case ExpressionKind::End: out << "end"; break;
        case ExpressionKind::Duration: out << "duration"; break;
        case ExpressionKind::Time: out << "#t"; break;
        case ExpressionKind::Dot:
            out << print_expression(n->child(0)) << "." << print_expression(n->child(1));
            break;
        case ExpressionKind::True: out << "true"; break;
        case ExpressionKind::False: out << "false"; break;
        case ExpressionKind::RationalConstant: {
            const rational& q = payload_as<model::RationalPayload>(n)->value;
            out << q;
            if (q.denominator() == integer(1)) out << ".0";
            break;
        }
        case ExpressionKind::IntegerConstant: out << payload_as<model::IntegerPayload>(n)->value; break;
        case ExpressionKind::UnresolvedSymbol:
            out << "unresolved<" << payload_as<model::IdentifierPayload>(n)->name << ">";
            arguments(out, n);
            break;
        case ExpressionKind::FluentReference:
            out << lock_or_throw(payload_as<model::FluentPayload>(n)->fluent)->name();
            arguments(out, n);
            break;
        case ExpressionKind::ConstantReference:
            out << lock_or_throw(payload_as<model::ConstantPayload>(n)->constant)->name();
            arguments(out, n);
            break;
        case ExpressionKind::ParameterReference:
            out << lock_or_throw(payload_as<model::ParameterPayload>(n)->parameter)->name();
            break;
        case ExpressionKind::InstanceReference:
            out << lock_or_throw(payload_as<model::InstancePayload>(n)->instance)->name();
            break;
        case ExpressionKind::LabelReference:
            out << "start(" << payload_as<model::IdentifierPayload>(n)->name << ")";
            break;
        case ExpressionKind::ActionStatusIs: {
            const auto* p = payload_as<model::ActionStatusIsPayload>(n);
            if (p->has_instance) out << lock_or_throw(p->instance)->name() << ".";
            out << lock_or_throw(p->action)->name() << ".action_status_is(" << p->status << ")";
            break;
        }
        case ExpressionKind::Contains: {
            out << print_expression(n->child(0)) << " contains";
            if (n->arity > 1) out << " [" << print_expression(n->child(1)) << "]";
            const std::string& label = payload_as<model::IdentifierPayload>(n)->name;
            if (!label.empty()) out << " " << label << ":";
            break;
        }
        case ExpressionKind::In: binary(out, n, "in"); break;
        case ExpressionKind::Subset: binary(out, n, "subset"); break;
        case ExpressionKind::Union: binary(out, n, "union"); break;
        case ExpressionKind::Intersection: binary(out, n, "intersection"); break;
        case ExpressionKind::Difference: binary(out, n, "\\"); break;
        case ExpressionKind::SetConstant:
            out << "{";
            for (std::uint64_t i = 0; i < n->arity; ++i) {
                if (i > 0) out << ", ";
                out << print_expression(n->child(i));
            }
            out << "}";
            break;
        case ExpressionKind::Forall: {
            out << "forall (";
            const auto& parameters = payload_as<model::ForallPayload>(n)->parameters;
            for (std::size_t i = 0; i < parameters.size(); ++i) {
                if (i > 0) out << ", ";
                out << parameters[i]->type() << " " << parameters[i]->name();
            }
            out << " ) {";
            for (std::uint64_t i = 0; i < n->arity; ++i) out << print_expression(n->child(i)) << ";";
            out << "}";
            break;
        }
    }
    return out;
}

}  // namespace ruvel
