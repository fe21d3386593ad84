// The maker of SMT formulas. Every formula of the SMT planner is a node of
// one factory; the factory interns nodes, so the same request always gives
// the same node, and it owns every payload and type it makes. Constructors
// never simplify: an empty list gives a node of that kind without children,
// a one-element list a node with that one child. Nothing is removed before
// the factory dies; solvers made by make_smt_solver must die first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/env_object.h"
#include "core/node.h"
#include "core/numbers.h"
#include "planners/smt/formula.h"

namespace ruvel::smt {

class SmtSolver;

class SmtFactory : public EnvObject {
public:
    explicit SmtFactory(Environment& env);
    ~SmtFactory() override;
    SmtFactory(const SmtFactory&) = delete;
    SmtFactory& operator=(const SmtFactory&) = delete;

    Node* make_and(Node* a, Node* b) { return make_and({a, b}); }
    Node* make_and(Node* a, Node* b, Node* c) { return make_and({a, b, c}); }
    Node* make_and(Node* a, Node* b, Node* c, Node* d) { return make_and({a, b, c, d}); }
    Node* make_and(const std::vector<Node*>& args) { return node_manager_.make_node(and_, args); }
    Node* make_or(Node* a, Node* b) { return make_or({a, b}); }
    Node* make_or(Node* a, Node* b, Node* c) { return make_or({a, b, c}); }
    Node* make_or(Node* a, Node* b, Node* c, Node* d) { return make_or({a, b, c, d}); }
    Node* make_or(const std::vector<Node*>& args) { return node_manager_.make_node(or_, args); }
    Node* make_not(Node* a) { return node_manager_.make_node(not_, a); }
    Node* make_imply(Node* a, Node* b) { return node_manager_.make_node(imply_, a, b); }
    Node* make_iff(Node* a, Node* b) { return node_manager_.make_node(iff_, a, b); }
    Node* make_equals(Node* a, Node* b) { return node_manager_.make_node(equals_, a, b); }
    Node* make_lt(Node* a, Node* b) { return node_manager_.make_node(lt_, a, b); }
    Node* make_le(Node* a, Node* b) { return node_manager_.make_node(le_, a, b); }
    Node* make_gt(Node* a, Node* b) { return node_manager_.make_node(gt_, a, b); }
    Node* make_ge(Node* a, Node* b) { return node_manager_.make_node(ge_, a, b); }
    Node* make_times(Node* a, Node* b) { return node_manager_.make_node(times_, a, b); }
    Node* make_plus(Node* a, Node* b) { return node_manager_.make_node(plus_, a, b); }
    Node* make_plus(const std::vector<Node*>& args) { return node_manager_.make_node(plus_, args); }
    Node* make_div(Node* a, Node* b) { return node_manager_.make_node(div_, a, b); }
    Node* make_minus(Node* a, Node* b) { return node_manager_.make_node(minus_, a, b); }
    Node* make_ite(Node* c, Node* t, Node* e) { return node_manager_.make_node(ite_, c, t, e); }
    Node* make_boolean_constant(bool b) { return node_manager_.make_node(b ? true_ : false_); }
    Node* make_rational_constant(const rational& value);
    Node* make_integer_constant(const integer& value);
    // x times the integer constant -1, whatever the sort of x.
    Node* make_unary_minus(Node* x) { return make_times(x, make_integer_constant(integer(-1))); }
    // The variable of that name. Asking again with the same type object gives
    // the same node; another type raises RedefinitionError.
    Node* make_variable(const std::string& name, SmtType* type);
    // A variable whose name is the prefix ("__fv_" when null) and the first
    // number of the factory's counter that gives an unused name. Every number
    // tried is used up, whatever the prefix.
    Node* make_fresh_variable(SmtType* type, const char* prefix = nullptr);
    Node* make_function_application(Node* function, const std::vector<Node*>& arguments);
    bool has_variable(const std::string& name) const { return variables_.count(name) != 0; }

    SmtType* boolean_type() { return &boolean_type_; }
    SmtType* integer_type() { return &integer_type_; }
    SmtType* real_type() { return &real_type_; }
    // A new type object on every call, kept until the factory dies.
    SmtType* function_type(const std::vector<SmtType*>& arguments, SmtType* return_type);

    bool is_and(Node* n) const { return formula_kind(n) == FormulaOperatorKind::AND; }
    bool is_or(Node* n) const { return formula_kind(n) == FormulaOperatorKind::OR; }
    bool is_not(Node* n) const { return formula_kind(n) == FormulaOperatorKind::NOT; }
    bool is_imply(Node* n) const { return formula_kind(n) == FormulaOperatorKind::IMPLY; }
    bool is_iff(Node* n) const { return formula_kind(n) == FormulaOperatorKind::IFF; }
    bool is_equals(Node* n) const { return formula_kind(n) == FormulaOperatorKind::EQUALS; }
    bool is_lt(Node* n) const { return formula_kind(n) == FormulaOperatorKind::LT; }
    bool is_le(Node* n) const { return formula_kind(n) == FormulaOperatorKind::LE; }
    bool is_gt(Node* n) const { return formula_kind(n) == FormulaOperatorKind::GT; }
    bool is_ge(Node* n) const { return formula_kind(n) == FormulaOperatorKind::GE; }
    bool is_times(Node* n) const { return formula_kind(n) == FormulaOperatorKind::TIMES; }
    bool is_plus(Node* n) const { return formula_kind(n) == FormulaOperatorKind::PLUS; }
    bool is_div(Node* n) const { return formula_kind(n) == FormulaOperatorKind::DIV; }
    bool is_minus(Node* n) const { return formula_kind(n) == FormulaOperatorKind::MINUS; }
    bool is_ite(Node* n) const { return formula_kind(n) == FormulaOperatorKind::ITE; }
    bool is_true(Node* n) const { return formula_kind(n) == FormulaOperatorKind::SMT_TRUE; }
    bool is_false(Node* n) const { return formula_kind(n) == FormulaOperatorKind::SMT_FALSE; }
    bool is_boolean_constant(Node* n) const { return is_true(n) || is_false(n); }
    bool is_rational_constant(Node* n) const { return formula_kind(n) == FormulaOperatorKind::RATIONAL_CONSTANT; }
    bool is_integer_constant(Node* n) const { return formula_kind(n) == FormulaOperatorKind::INTEGER_CONSTANT; }
    bool is_constant(Node* n) const {
        return is_boolean_constant(n) || is_rational_constant(n) || is_integer_constant(n);
    }
    bool is_variable(Node* n) const { return formula_kind(n) == FormulaOperatorKind::VARIABLE; }
    bool is_function_application(Node* n) const {
        return formula_kind(n) == FormulaOperatorKind::FUNCTION_APPLICATION;
    }

    // InvalidParameterError on a node of another kind.
    const std::string& get_variable_name(Node* n) const;
    SmtType* get_variable_type(Node* n) const;
    const rational& get_rational_constant(Node* n) const;
    const integer& get_integer_constant(Node* n) const;
    Node* get_applied_function(Node* n) const;

    // A new solver over this factory's formulas; with `optimising` it is an
    // SmtOptimizer, which keeps the sides of strict comparisons of reals at
    // least 10^-5 (or "plan-epsilon" when smaller) apart unless `exact`.
    // Defined with the solver adapter.
    std::shared_ptr<SmtSolver> make_smt_solver(bool optimising, bool exact = false);

private:
    // Declared first so that it is destroyed last, after every payload.
    NodeManager node_manager_;
    std::uint64_t fresh_counter_ = 0;
    std::unordered_map<std::string, Payload*> variables_;
    std::unordered_map<rational, Payload*> rational_constants_;
    std::unordered_map<integer, Payload*> integer_constants_;
    std::unordered_map<Node*, Payload*> function_applications_;
    Payload* and_;
    Payload* or_;
    Payload* not_;
    Payload* imply_;
    Payload* iff_;
    Payload* equals_;
    Payload* lt_;
    Payload* le_;
    Payload* gt_;
    Payload* ge_;
    Payload* times_;
    Payload* plus_;
    Payload* div_;
    Payload* minus_;
    Payload* ite_;
    Payload* true_;
    Payload* false_;
    SmtType boolean_type_{0, {}};
    SmtType integer_type_{2, {}};
    SmtType real_type_{1, {}};
    std::unordered_set<SmtType*> function_types_;
};

}  // namespace ruvel::smt
