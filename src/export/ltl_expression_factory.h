// The hash-consing factory of LTL expressions and owner of SMV variables.
//
// Operator payloads are made once; payloads carrying data (numbers, object
// names, variables) are made once per datum. Since the node store interns by
// payload and children, equal arguments always give the same node. The
// factory never simplifies: make_and(a, a) is a two-operand and. Nodes and
// variables die with the factory.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"
#include "export/ltl_expression.h"

namespace ruvel::model {
class TypeBase;
}

namespace ruvel::ltl {

class Variable;

class LtlExpressionFactory {
public:
    LtlExpressionFactory();
    virtual ~LtlExpressionFactory();
    LtlExpressionFactory(const LtlExpressionFactory&) = delete;
    LtlExpressionFactory& operator=(const LtlExpressionFactory&) = delete;

    Node* make_and(Node* a, Node* b);
    Node* make_and(const std::vector<Node*>& args);
    Node* make_or(Node* a, Node* b);
    Node* make_or(const std::vector<Node*>& args);
    Node* make_not(Node* x);
    Node* make_imply(Node* a, Node* b);
    Node* make_iff(Node* a, Node* b);
    Node* make_equals(Node* a, Node* b);
    Node* make_lt(Node* a, Node* b);
    Node* make_le(Node* a, Node* b);
    Node* make_gt(Node* a, Node* b);
    Node* make_ge(Node* a, Node* b);
    Node* make_times(Node* a, Node* b);
    Node* make_times(const std::vector<Node*>& args);
    Node* make_plus(Node* a, Node* b);
    Node* make_plus(const std::vector<Node*>& args);
    Node* make_div(Node* a, Node* b);
    Node* make_minus(Node* a, Node* b);
    // x times the integer constant -1.
    Node* make_unary_minus(Node* x);
    Node* make_boolean_constant(bool b);
    Node* make_rational_constant(const rational& q);
    Node* make_integer_constant(const integer& i);
    Node* make_instance_constant(const std::string& name);
    Node* make_variable_reference(Variable* v);
    Node* make_next(Node* x);
    Node* make_x(Node* x);
    Node* make_g(Node* x);
    Node* make_f(Node* x);
    Node* make_u(Node* a, Node* b);

    // A new variable, owned by the factory; names are not compared.
    Variable* make_variable(const std::string& name, std::shared_ptr<model::TypeBase> type);

    bool is_and(Node* n) const { return has_kind(n, LtlExpressionKind::And); }
    bool is_or(Node* n) const { return has_kind(n, LtlExpressionKind::Or); }
    bool is_not(Node* n) const { return has_kind(n, LtlExpressionKind::Not); }
    bool is_imply(Node* n) const { return has_kind(n, LtlExpressionKind::Imply); }
    bool is_iff(Node* n) const { return has_kind(n, LtlExpressionKind::Iff); }
    bool is_equals(Node* n) const { return has_kind(n, LtlExpressionKind::Equals); }
    bool is_lt(Node* n) const { return has_kind(n, LtlExpressionKind::Lt); }
    bool is_le(Node* n) const { return has_kind(n, LtlExpressionKind::Le); }
    bool is_gt(Node* n) const { return has_kind(n, LtlExpressionKind::Gt); }
    bool is_ge(Node* n) const { return has_kind(n, LtlExpressionKind::Ge); }
    bool is_times(Node* n) const { return has_kind(n, LtlExpressionKind::Times); }
    bool is_plus(Node* n) const { return has_kind(n, LtlExpressionKind::Plus); }
    bool is_div(Node* n) const { return has_kind(n, LtlExpressionKind::Div); }
    bool is_minus(Node* n) const { return has_kind(n, LtlExpressionKind::Minus); }
    bool is_boolean_constant(Node* n) const {
        return has_kind(n, LtlExpressionKind::True) || has_kind(n, LtlExpressionKind::False);
    }
    bool is_rational_constant(Node* n) const { return has_kind(n, LtlExpressionKind::RationalConstant); }
    bool is_integer_constant(Node* n) const { return has_kind(n, LtlExpressionKind::IntegerConstant); }
    bool is_instance_constant(Node* n) const { return has_kind(n, LtlExpressionKind::InstanceConstant); }
    // true, false, rational, integer and instance constants.
    bool is_constant(Node* n) const;
    bool is_variable_reference(Node* n) const { return has_kind(n, LtlExpressionKind::VariableReference); }
    bool is_next(Node* n) const { return has_kind(n, LtlExpressionKind::Next); }
    bool is_x(Node* n) const { return has_kind(n, LtlExpressionKind::X); }
    bool is_g(Node* n) const { return has_kind(n, LtlExpressionKind::G); }
    bool is_f(Node* n) const { return has_kind(n, LtlExpressionKind::F); }
    bool is_u(Node* n) const { return has_kind(n, LtlExpressionKind::U); }
    // An integer or rational constant equal to 0.
    bool is_zero(Node* n) const;

    // Readers: InvalidParameterError on a node of another kind.
    Variable* get_variable_from_reference(Node* n) const;
    bool get_boolean_constant(Node* n) const;
    const rational& get_rational_constant(Node* n) const;
    const integer& get_integer_constant(Node* n) const;
    const std::string& get_instance_constant(Node* n) const;

private:
    static bool has_kind(Node* n, LtlExpressionKind k) { return ltl_kind_number(n) == static_cast<int>(k); }
    Payload* make_operator(LtlExpressionKind k);

    NodeManager node_manager;
    std::unordered_map<rational, Payload*> rational_payloads;
    std::unordered_map<integer, Payload*> integer_payloads;
    std::unordered_map<std::string, Payload*> instance_payloads;
    std::unordered_map<Variable*, Payload*> variable_payloads;
    std::unordered_set<Variable*> variables;

    // One payload per operator kind; deleted by the destructor.
    std::vector<std::unique_ptr<Payload>> operator_payloads;
    Payload* and_payload;
    Payload* or_payload;
    Payload* not_payload;
    Payload* imply_payload;
    Payload* iff_payload;
    Payload* equals_payload;
    Payload* lt_payload;
    Payload* le_payload;
    Payload* gt_payload;
    Payload* ge_payload;
    Payload* times_payload;
    Payload* plus_payload;
    Payload* div_payload;
    Payload* minus_payload;
    Payload* true_payload;
    Payload* false_payload;
    Payload* next_payload;
    Payload* x_payload;
    Payload* g_payload;
    Payload* f_payload;
    Payload* u_payload;
};

}  // namespace ruvel::ltl
