// Kinds of planning expressions and the payloads their nodes carry.
//
// A planning node's payload is an ExpressionPayload whose `kind` says what the
// node is. Operator payloads are shared by every node of their kind; payloads
// that carry data (numbers, names, referenced objects) are interned by the
// ExpressionFactory so that equal data gives one payload, and so one node.
// Payloads refer to problem objects weakly: an expression does not keep a
// fluent, constant, parameter, instance or action alive. The parameters bound
// by a forall are the exception and live as long as the factory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"

namespace ruvel::model {

class FluentImpl;
class ConstantImpl;
class ParameterImpl;
class InstanceImpl;
class ActionImpl;

// The kind number of a node; walkers dispatch on it, so the values are fixed.
enum class ExpressionKind : int {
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
    Minus = 13,
    Sqrt = 14,
    Assign = 15,
    Increase = 16,
    Decrease = 17,
    InAssign = 18,
    Interval = 19,
    TemporalExpression = 20,
    Start = 21,
    End = 22,
    Duration = 23,
    Time = 24,
    Dot = 25,
    True = 26,
    False = 27,
    RationalConstant = 28,
    IntegerConstant = 29,
    UnresolvedSymbol = 30,
    FluentReference = 31,
    ConstantReference = 32,
    ParameterReference = 33,
    InstanceReference = 34,
    LabelReference = 35,
    ActionStatusIs = 36,
    Contains = 37,
    In = 38,
    Subset = 39,
    Union = 40,
    Intersection = 41,
    Difference = 42,
    SetConstant = 43,
    Forall = 44,
};

// Number of kinds; a kind number at or above it is not a planning kind.
inline constexpr int kExpressionKindCount = 45;

class ExpressionPayload : public Payload {
public:
    explicit ExpressionPayload(int k) : kind(k) {}
    explicit ExpressionPayload(ExpressionKind k) : kind(static_cast<int>(k)) {}

    int kind;
    // The node of this payload without children, once the factory made it.
    Node* leaf = nullptr;
};

// The kind number of a planning node (read without any check).
inline int expression_kind_number(const Node* n) {
    return static_cast<const ExpressionPayload*>(n->payload)->kind;
}

inline ExpressionKind expression_kind(const Node* n) {
    return static_cast<ExpressionKind>(expression_kind_number(n));
}

class TemporalAnchorPayload : public ExpressionPayload {
public:
    using ExpressionPayload::ExpressionPayload;
};

class IntervalPayload : public ExpressionPayload {
public:
    IntervalPayload(bool left, bool right)
        : ExpressionPayload(ExpressionKind::Interval), left_closed(left), right_closed(right) {}

    bool left_closed;
    bool right_closed;
};

class IdentifierPayload : public ExpressionPayload {
public:
    IdentifierPayload(ExpressionKind k, std::string n) : ExpressionPayload(k), name(std::move(n)) {}

    std::string name;
};

class IntegerPayload : public ExpressionPayload {
public:
    explicit IntegerPayload(const integer& v)
        : ExpressionPayload(ExpressionKind::IntegerConstant), value(v) {}

    integer value;
};

class RationalPayload : public ExpressionPayload {
public:
    explicit RationalPayload(const rational& v)
        : ExpressionPayload(ExpressionKind::RationalConstant), value(v) {}

    rational value;
};

class FluentPayload : public ExpressionPayload {
public:
    explicit FluentPayload(std::weak_ptr<FluentImpl> f)
        : ExpressionPayload(ExpressionKind::FluentReference), fluent(std::move(f)) {}

    std::weak_ptr<FluentImpl> fluent;
};

class ConstantPayload : public ExpressionPayload {
public:
    explicit ConstantPayload(std::weak_ptr<ConstantImpl> c)
        : ExpressionPayload(ExpressionKind::ConstantReference), constant(std::move(c)) {}

    std::weak_ptr<ConstantImpl> constant;
};

class ParameterPayload : public ExpressionPayload {
public:
    explicit ParameterPayload(std::weak_ptr<ParameterImpl> p)
        : ExpressionPayload(ExpressionKind::ParameterReference), parameter(std::move(p)) {}

    std::weak_ptr<ParameterImpl> parameter;
};

class InstancePayload : public ExpressionPayload {
public:
    explicit InstancePayload(std::weak_ptr<InstanceImpl> o)
        : ExpressionPayload(ExpressionKind::InstanceReference), instance(std::move(o)) {}

    std::weak_ptr<InstanceImpl> instance;
};

class ForallPayload : public ExpressionPayload {
public:
    explicit ForallPayload(std::vector<std::shared_ptr<ParameterImpl>> ps)
        : ExpressionPayload(ExpressionKind::Forall), parameters(std::move(ps)) {}

    std::vector<std::shared_ptr<ParameterImpl>> parameters;
};

class ActionStatusIsPayload : public ExpressionPayload {
public:
    ActionStatusIsPayload(std::weak_ptr<InstanceImpl> o, std::weak_ptr<ActionImpl> a,
                          std::string s, bool with_instance)
        : ExpressionPayload(ExpressionKind::ActionStatusIs),
          instance(std::move(o)),
          action(std::move(a)),
          status(std::move(s)),
          has_instance(with_instance) {}

    std::weak_ptr<InstanceImpl> instance;
    std::weak_ptr<ActionImpl> action;
    std::string status;
    bool has_instance;
};

}  // namespace ruvel::model
