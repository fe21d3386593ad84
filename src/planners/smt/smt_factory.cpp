/*
 * Makes the nodes of SMT formulas and reads values back out of them. A node is built by the node
 * manager from a payload, which says what the node is, and its children. Equal requests must hand
 * over the same payload pointer, so operators have one payload each for the factory's life, while
 * constants, variables and applied functions look theirs up in a table and create it on first use.
 * The getters go the other way: they test the node's kind, then read its payload.
 */
#include "planners/smt/smt_factory.h"

#include "core/errors.h"

namespace ruvel::smt {

namespace {

// The numbers are those the factory gives its built-in types. A function type carries its return
// type's kind, so a function to booleans is called "boolean" too.
const char* type_kind_name(std::int32_t kind) {
    switch (kind) {
        case 0: return "boolean";
        case 1: return "real";
        case 2: return "integer";
        default: return "unknown";
    }
}

// The cast is unchecked: callers must first have tested that the node's kind belongs to P.
template <typename P>
const P* payload_of(Node* n) {
    return static_cast<const P*>(n->payload);
}

}  // namespace

SmtFactory::SmtFactory(Environment& env)
    : EnvObject(env),
      and_(new FormulaPayload(FormulaOperatorKind::AND)),
      or_(new FormulaPayload(FormulaOperatorKind::OR)),
      not_(new FormulaPayload(FormulaOperatorKind::NOT)),
      imply_(new FormulaPayload(FormulaOperatorKind::IMPLY)),
      iff_(new FormulaPayload(FormulaOperatorKind::IFF)),
      equals_(new FormulaPayload(FormulaOperatorKind::EQUALS)),
      lt_(new FormulaPayload(FormulaOperatorKind::LT)),
      le_(new FormulaPayload(FormulaOperatorKind::LE)),
      gt_(new FormulaPayload(FormulaOperatorKind::GT)),
      ge_(new FormulaPayload(FormulaOperatorKind::GE)),
      times_(new FormulaPayload(FormulaOperatorKind::TIMES)),
      plus_(new FormulaPayload(FormulaOperatorKind::PLUS)),
      div_(new FormulaPayload(FormulaOperatorKind::DIV)),
      minus_(new FormulaPayload(FormulaOperatorKind::MINUS)),
      ite_(new FormulaPayload(FormulaOperatorKind::ITE)),
      true_(new FormulaPayload(FormulaOperatorKind::SMT_TRUE)),
      false_(new FormulaPayload(FormulaOperatorKind::SMT_FALSE)) {}

// The tables and operator fields hold raw pointers, so an operator payload added to the
// constructor must be added to the list here as well.
SmtFactory::~SmtFactory() {
    for (auto& [name, p] : variables_) delete p;
    for (auto& [value, p] : rational_constants_) delete p;
    for (auto& [value, p] : integer_constants_) delete p;
    for (auto& [function, p] : function_applications_) delete p;
    for (Payload* p : {and_, or_, not_, imply_, iff_, equals_, lt_, le_, gt_, ge_, times_, plus_, div_, minus_,
                       ite_, true_, false_}) {
        delete p;
    }
    // Holds heap objects only; the boolean, integer and real types are members and must not be put
    // in this set.
    for (SmtType* t : function_types_) delete t;
}

Node* SmtFactory::make_rational_constant(const rational& value) {
    // A first request inserts a null entry, and the reference lets the next line fill it in place.
    auto& payload = rational_constants_[value];
    if (payload == nullptr) payload = new RationalPayload(value);
    return node_manager_.make_node(payload);
}

// Integer 2 and rational 2 come from separate tables, so they are different nodes.
Node* SmtFactory::make_integer_constant(const integer& value) {
    auto& payload = integer_constants_[value];
    if (payload == nullptr) payload = new IntegerPayload(value);
    return node_manager_.make_node(payload);
}

Node* SmtFactory::make_variable(const std::string& name, SmtType* type) {
    auto it = variables_.find(name);
    if (it != variables_.end()) {
        auto* symbol = static_cast<SymbolPayload*>(it->second);
        // Types are compared by address: two function_type calls with equal arguments give types
        // that clash here, so callers must keep and reuse the object.
        if (symbol->type != type) {
            throw RedefinitionError("Variable '") << name << "' already defined as "
                                                  << type_kind_name(symbol->type->kind);
        }
        return node_manager_.make_node(symbol);
    }
    Payload* symbol = new SymbolPayload(name, type);
    variables_.emplace(name, symbol);
    return node_manager_.make_node(symbol);
}

Node* SmtFactory::make_fresh_variable(SmtType* type, const char* prefix) {
    const std::string base = prefix != nullptr ? prefix : "__fv_";
    std::string candidate;
    // If "__fv_0" is taken and the counter is 0, this settles on "__fv_1" and leaves the counter
    // at 2.
    do {
        candidate = base + std::to_string(fresh_counter_++);
    } while (variables_.count(candidate) != 0);
    return make_variable(candidate, type);
}

Node* SmtFactory::make_function_application(Node* function, const std::vector<Node*>& arguments) {
    // Keyed by the function node alone: f(1) and f(2) share a payload and differ in their
    // children.
    auto& payload = function_applications_[function];
    if (payload == nullptr) payload = new FunctionApplicationPayload(function);
    return node_manager_.make_node(payload, arguments);
}

SmtType* SmtFactory::function_type(const std::vector<SmtType*>& arguments, SmtType* return_type) {
    // Only the kind of the return type is kept, not the type object.
    auto* type = new SmtType(return_type->kind, arguments);
    function_types_.insert(type);
    return type;
}

// The returned reference points into the payload, so it stays valid as long as the factory.
const std::string& SmtFactory::get_variable_name(Node* n) const {
    if (!is_variable(n)) throw InvalidParameterError("A variable was expected");
    return payload_of<SymbolPayload>(n)->name;
}

SmtType* SmtFactory::get_variable_type(Node* n) const {
    if (!is_variable(n)) throw InvalidParameterError("A variable was expected");
    return payload_of<SymbolPayload>(n)->type;
}

// An integer constant is refused, so callers that may hold either sort must test the kind first.
const rational& SmtFactory::get_rational_constant(Node* n) const {
    if (!is_rational_constant(n)) throw InvalidParameterError("A rational constant was expected");
    return payload_of<RationalPayload>(n)->value;
}

const integer& SmtFactory::get_integer_constant(Node* n) const {
    if (!is_integer_constant(n)) throw InvalidParameterError("An integer constant was expected");
    return payload_of<IntegerPayload>(n)->value;
}

Node* SmtFactory::get_applied_function(Node* n) const {
    if (!is_function_application(n)) throw InvalidParameterError("A function application was expected");
    return payload_of<FunctionApplicationPayload>(n)->function;
}

}  // namespace ruvel::smt
