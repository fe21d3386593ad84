/*
 * Builds LTL nodes by handing the node store a payload, which says what the node is, together with
 * the node's children. Operator payloads are made in the constructor and shared by all nodes of
 * their kind, while constants and variable references first look up their payload by its datum.
 * The predicates and readers go the other way, from a node's payload to its kind and data.
 */
#include "export/ltl_expression_factory.h"

#include "core/errors.h"
#include "export/variable.h"
#include "model/builtin_types.h"

namespace ruvel::ltl {

namespace {

// Returns the payload stored under the key and calls make only on a miss. A second payload for the
// same datum would make the node store treat equal constants as different nodes. The unique_ptr
// keeps ownership until the table holds the pointer, so a throwing emplace leaks nothing; after
// the release the table's owner has to delete the payload, which the factory's destructor does.
template <typename Table, typename Key, typename Make>
Payload* interned(Table& table, const Key& key, Make&& make) {
    auto it = table.find(key);
    if (it != table.end()) return it->second;
    std::unique_ptr<Payload> payload = make();
    table.emplace(key, payload.get());
    return payload.release();
}

}  // namespace

// The returned pointer stays valid when the vector grows, because growth moves the unique_ptrs and
// not the payloads they own.
Payload* LtlExpressionFactory::make_operator(LtlExpressionKind k) {
    operator_payloads.push_back(std::make_unique<LtlExpressionPayload>(k));
    return operator_payloads.back().get();
}

// Members are initialised in the order of their declaration, so operator_payloads must stay
// declared before the payload pointers: each make_operator call already appends to it.
LtlExpressionFactory::LtlExpressionFactory()
    : and_payload(make_operator(LtlExpressionKind::And)),
      or_payload(make_operator(LtlExpressionKind::Or)),
      not_payload(make_operator(LtlExpressionKind::Not)),
      imply_payload(make_operator(LtlExpressionKind::Imply)),
      iff_payload(make_operator(LtlExpressionKind::Iff)),
      equals_payload(make_operator(LtlExpressionKind::Equals)),
      lt_payload(make_operator(LtlExpressionKind::Lt)),
      le_payload(make_operator(LtlExpressionKind::Le)),
      gt_payload(make_operator(LtlExpressionKind::Gt)),
      ge_payload(make_operator(LtlExpressionKind::Ge)),
      times_payload(make_operator(LtlExpressionKind::Times)),
      plus_payload(make_operator(LtlExpressionKind::Plus)),
      div_payload(make_operator(LtlExpressionKind::Div)),
      minus_payload(make_operator(LtlExpressionKind::Minus)),
      true_payload(make_operator(LtlExpressionKind::True)),
      false_payload(make_operator(LtlExpressionKind::False)),
      next_payload(make_operator(LtlExpressionKind::Next)),
      x_payload(make_operator(LtlExpressionKind::X)),
      g_payload(make_operator(LtlExpressionKind::G)),
      f_payload(make_operator(LtlExpressionKind::F)),
      u_payload(make_operator(LtlExpressionKind::U)) {}

// Frees what the tables and the variable set hold as raw pointers; operator payloads are left to
// their unique_ptrs. Variables are deleted through their own set because a reference payload does
// not own its variable, and a variable may never have been referenced. This body runs before the
// members are destroyed, so from here on no payload may be read through a node.
LtlExpressionFactory::~LtlExpressionFactory() {
    for (auto& [_, p] : rational_payloads) delete p;
    for (auto& [_, p] : integer_payloads) delete p;
    for (auto& [_, p] : instance_payloads) delete p;
    for (auto& [_, p] : variable_payloads) delete p;
    for (Variable* v : variables) delete v;
}

Node* LtlExpressionFactory::make_and(Node* a, Node* b) { return node_manager.make_node(and_payload, a, b); }
// An empty list is accepted and gives an and without children, which is printed as TRUE. A list of
// one gives an and node around the operand, not the operand itself, although both print alike. The
// list forms of or, times and plus work the same way with their own neutral elements.
Node* LtlExpressionFactory::make_and(const std::vector<Node*>& args) { return node_manager.make_node(and_payload, args); }
Node* LtlExpressionFactory::make_or(Node* a, Node* b) { return node_manager.make_node(or_payload, a, b); }
Node* LtlExpressionFactory::make_or(const std::vector<Node*>& args) { return node_manager.make_node(or_payload, args); }
Node* LtlExpressionFactory::make_not(Node* x) { return node_manager.make_node(not_payload, x); }
Node* LtlExpressionFactory::make_imply(Node* a, Node* b) { return node_manager.make_node(imply_payload, a, b); }
Node* LtlExpressionFactory::make_iff(Node* a, Node* b) { return node_manager.make_node(iff_payload, a, b); }
Node* LtlExpressionFactory::make_equals(Node* a, Node* b) { return node_manager.make_node(equals_payload, a, b); }
Node* LtlExpressionFactory::make_lt(Node* a, Node* b) { return node_manager.make_node(lt_payload, a, b); }
Node* LtlExpressionFactory::make_le(Node* a, Node* b) { return node_manager.make_node(le_payload, a, b); }
// Comparisons are not normalised: a > b and b < a have different payloads and so are different
// nodes.
Node* LtlExpressionFactory::make_gt(Node* a, Node* b) { return node_manager.make_node(gt_payload, a, b); }
Node* LtlExpressionFactory::make_ge(Node* a, Node* b) { return node_manager.make_node(ge_payload, a, b); }
Node* LtlExpressionFactory::make_times(Node* a, Node* b) { return node_manager.make_node(times_payload, a, b); }
Node* LtlExpressionFactory::make_times(const std::vector<Node*>& args) {
    return node_manager.make_node(times_payload, args);
}
Node* LtlExpressionFactory::make_plus(Node* a, Node* b) { return node_manager.make_node(plus_payload, a, b); }
Node* LtlExpressionFactory::make_plus(const std::vector<Node*>& args) { return node_manager.make_node(plus_payload, args); }
Node* LtlExpressionFactory::make_div(Node* a, Node* b) { return node_manager.make_node(div_payload, a, b); }
Node* LtlExpressionFactory::make_minus(Node* a, Node* b) { return node_manager.make_node(minus_payload, a, b); }
// The result is a product, so is_times holds for it and is_minus does not; for a variable v it is
// printed as (v * -1). Even a constant operand is not folded into a negative constant.
Node* LtlExpressionFactory::make_unary_minus(Node* x) { return make_times(x, make_integer_constant(integer(-1))); }
Node* LtlExpressionFactory::make_boolean_constant(bool b) {
    return node_manager.make_node(b ? true_payload : false_payload);
}
Node* LtlExpressionFactory::make_next(Node* x) { return node_manager.make_node(next_payload, x); }
Node* LtlExpressionFactory::make_x(Node* x) { return node_manager.make_node(x_payload, x); }
Node* LtlExpressionFactory::make_g(Node* x) { return node_manager.make_node(g_payload, x); }
Node* LtlExpressionFactory::make_f(Node* x) { return node_manager.make_node(f_payload, x); }
Node* LtlExpressionFactory::make_u(Node* a, Node* b) { return node_manager.make_node(u_payload, a, b); }

// Rational and integer constants have separate tables, so rational 2 and integer 2 are different
// nodes, printed as f'2/1 and 2. The lambda may capture q by reference because interned calls it,
// if at all, before returning.
Node* LtlExpressionFactory::make_rational_constant(const rational& q) {
    return node_manager.make_node(interned(rational_payloads, q, [&] { return std::make_unique<RationalPayload>(q); }));
}

Node* LtlExpressionFactory::make_integer_constant(const integer& i) {
    return node_manager.make_node(interned(integer_payloads, i, [&] { return std::make_unique<IntegerPayload>(i); }));
}

Node* LtlExpressionFactory::make_instance_constant(const std::string& name) {
    return node_manager.make_node(
        interned(instance_payloads, name, [&] { return std::make_unique<InstancePayload>(name); }));
}

// The key is the variable's address, not its name, so two variables of the same name get two
// different references. The payload keeps the bare pointer, so the variable must live as long as
// the nodes that refer to it.
Node* LtlExpressionFactory::make_variable_reference(Variable* v) {
    return node_manager.make_node(interned(variable_payloads, v, [&] { return std::make_unique<VariablePayload>(v); }));
}

// The variable is released only after the set holds it, so a throwing insert does not leak it.
// Each call makes another variable, even for a name already used; callers that need unique names
// must see to that themselves.
Variable* LtlExpressionFactory::make_variable(const std::string& name, std::shared_ptr<model::TypeBase> type) {
    auto variable = std::make_unique<Variable>(name, std::move(type));
    variables.insert(variable.get());
    return variable.release();
}

bool LtlExpressionFactory::is_constant(Node* n) const {
    int k = ltl_kind_number(n);
    // Relies on the enum keeping the constant kinds contiguous, from True (14) to InstanceConstant
    // (18). A constant kind added outside that range would be missed, and any other kind placed
    // inside it would count as a constant.
    return k >= static_cast<int>(LtlExpressionKind::True) && k <= static_cast<int>(LtlExpressionKind::InstanceConstant);
}

// Tests the kind before reading, since the readers throw on any other kind. The test looks only at
// the node itself: a product with a zero factor is not evaluated and gives false.
bool LtlExpressionFactory::is_zero(Node* n) const {
    if (is_integer_constant(n)) return get_integer_constant(n) == integer(0);
    if (is_rational_constant(n)) return get_rational_constant(n) == rational(0);
    return false;
}

Variable* LtlExpressionFactory::get_variable_from_reference(Node* n) const {
    if (!is_variable_reference(n)) throw InvalidParameterError("A variable reference was expected");
    // The kind check has to come before the cast, because static_cast does not verify the
    // payload's type; the readers below follow the same order.
    return static_cast<const VariablePayload*>(n->payload)->variable;
}

bool LtlExpressionFactory::get_boolean_constant(Node* n) const {
    if (!is_boolean_constant(n)) throw InvalidParameterError("A boolean constant was expected");
    // Boolean constants carry no value field; the kind itself is the value, and after the check
    // above anything but True is False.
    return has_kind(n, LtlExpressionKind::True);
}

// The reference points into the interned payload, so it stays valid until the factory is
// destroyed. The integer and instance readers return references of the same lifetime.
const rational& LtlExpressionFactory::get_rational_constant(Node* n) const {
    if (!is_rational_constant(n)) throw InvalidParameterError("A rational constant was expected");
    return static_cast<const RationalPayload*>(n->payload)->value;
}

const integer& LtlExpressionFactory::get_integer_constant(Node* n) const {
    if (!is_integer_constant(n)) throw InvalidParameterError("An integer constant was expected");
    return static_cast<const IntegerPayload*>(n->payload)->value;
}

const std::string& LtlExpressionFactory::get_instance_constant(Node* n) const {
    if (!is_instance_constant(n)) throw InvalidParameterError("An instance constant was expected");
    return static_cast<const InstancePayload*>(n->payload)->name;
}

}  // namespace ruvel::ltl
