/*
 * Rewrites one expression so that nothing in it is set-valued any more. The walk gives each node
 * one of two results: a plain expression, or a membership table from element to the boolean
 * condition under which that element is in the set. References to replaced fluents and constants
 * and set literals create tables, the set operations combine them, and membership, subset,
 * equality and assignment turn them back into plain expressions. Throughout, an element missing
 * from a table is not a member. Tables are keyed by node pointer, so elements have to be the
 * expression factory's own nodes for two tables to agree on them.
 */
#include "compilers/set_expression_compiler.h"

#include <vector>

#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/problem_instance.h"

namespace ruvel::model {

namespace {

ExpressionForSet plain(Node* e) {
    ExpressionForSet value;
    value.expression = e;
    return value;
}

// Leaves the expression unset. That, and not the size of the table, marks a set result, because an
// empty table is a valid value: the empty set. The walks over equality, assignment, increase and
// decrease test for it through a null operand.
ExpressionForSet set_valued(std::unordered_map<Node*, Node*> membership) {
    ExpressionForSet value;
    value.membership = std::move(membership);
    return value;
}

}  // namespace

// Stores the node before throwing, since SetCompiler reads it back through refused() while
// handling the exception, to print it and to look for the parameters that caused the refusal.
void ExpressionSetCompiler::refuse(Node* n) const {
    refused_ = n;
    throw InternalError("") << "Set compiler is not able to handle" << " this expression: " << print_expression(n);
}

// SetCompiler builds two of these over the same replacements, differing only in
// write_every_element, and picks one for each statement.
ExpressionSetCompiler::ExpressionSetCompiler(Environment& env, const FluentReplacements& fluent_replacements,
                                             const ConstantReplacements& constant_replacements,
                                             const Instances& instances, bool write_every_element)
    : ExpressionWalker<ExpressionForSet>(env),
      simplifier(env),
      element_reader(env),
      fluent_replacements(fluent_replacements),
      constant_replacements(constant_replacements),
      instances(instances),
      write_every_element(write_every_element) {}

ExpressionSetCompiler::~ExpressionSetCompiler() = default;

// Missing elements give the constant false, so a table may list only some elements. The table of
// {o1} holds just o1 -> true, and asking it for o2 yields false.
Node* ExpressionSetCompiler::condition(const std::unordered_map<Node*, Node*>& table, Node* element) const {
    auto it = table.find(element);
    return it == table.end() ? env_.expression_factory.make_boolean_constant(false) : it->second;
}

// Lists the whole finite domain of the element type, so the table of a reference has an entry for
// each possible element. walk_assign depends on this to reach the elements that must become false.
ExpressionForSet ExpressionSetCompiler::element_table(const std::shared_ptr<TypeBase>& element_type,
                                                      const std::function<Node*(Node*)>& condition_of) const {
    std::unordered_map<Node*, Node*> membership;
    const FiniteDomain domain(env_, instances, element_type);
    for (std::uint64_t i = 0; i < domain.size(); ++i) {
        Node* element = domain.item(i);
        membership[element] = condition_of(element);
    }
    return set_valued(std::move(membership));
}

// Table keys must be concrete values. An element that is not yet one goes through the reader, and
// null tells the caller that it still has no fixed value, as with a parameter that stays open; the
// callers then refuse.
Node* ExpressionSetCompiler::element_value(Node* element) const {
    ExpressionFactory& ef = env_.expression_factory;
    auto is_value = [&](Node* e) { return ef.is_constant(e) || ef.is_instance_reference(e); };
    if (is_value(element)) return element;
    Node* value = element_reader(element);
    return is_value(value) ? value : nullptr;
}

// Leaves and nodes rebuilt from their rewritten operands.

#define RUVEL_SET_LEAF(walk) \
    ExpressionForSet ExpressionSetCompiler::walk(Node* n) const { return plain(n); }

// Leaves have no operands, so the input node itself is passed up. Action parameters therefore
// still point at the input action here; SetCompiler renames them after this rewrite.
RUVEL_SET_LEAF(walk_true)
RUVEL_SET_LEAF(walk_false)
RUVEL_SET_LEAF(walk_integer_constant)
RUVEL_SET_LEAF(walk_rational_constant)
RUVEL_SET_LEAF(walk_instance_reference)
RUVEL_SET_LEAF(walk_parameter_reference)
RUVEL_SET_LEAF(walk_unresolved_symbol)
RUVEL_SET_LEAF(walk_label_reference)
RUVEL_SET_LEAF(walk_action_status_is)
RUVEL_SET_LEAF(walk_start)
RUVEL_SET_LEAF(walk_end)
RUVEL_SET_LEAF(walk_duration)
RUVEL_SET_LEAF(walk_time)

#undef RUVEL_SET_LEAF

#define RUVEL_SET_BINARY(walk, make)                                                         \
    ExpressionForSet ExpressionSetCompiler::walk(Node* n) const {                            \
        return plain(env_.expression_factory.make(operand(n, 0), operand(n, 1)));            \
    }

RUVEL_SET_BINARY(walk_imply, make_imply)
RUVEL_SET_BINARY(walk_iff, make_iff)
RUVEL_SET_BINARY(walk_lt, make_lt)
RUVEL_SET_BINARY(walk_le, make_le)
RUVEL_SET_BINARY(walk_gt, make_gt)
RUVEL_SET_BINARY(walk_ge, make_ge)
RUVEL_SET_BINARY(walk_div, make_div)
RUVEL_SET_BINARY(walk_minus, make_minus)
RUVEL_SET_BINARY(walk_sqrt, make_sqrt)
RUVEL_SET_BINARY(walk_in_assign, make_in_assign)
RUVEL_SET_BINARY(walk_temporal_expression, make_temporal_expression)
RUVEL_SET_BINARY(walk_dot, make_scoping)

#undef RUVEL_SET_BINARY

ExpressionForSet ExpressionSetCompiler::walk_not(Node* n) const {
    return plain(env_.expression_factory.make_not(operand(n, 0)));
}

ExpressionForSet ExpressionSetCompiler::walk_and(Node* n) const {
    std::vector<Node*> operands;
    for (std::size_t i = 0; i < n->arity; ++i) operands.push_back(operand(n, i));
    return plain(env_.expression_factory.make_and(operands));
}

ExpressionForSet ExpressionSetCompiler::walk_or(Node* n) const {
    std::vector<Node*> operands;
    for (std::size_t i = 0; i < n->arity; ++i) operands.push_back(operand(n, i));
    return plain(env_.expression_factory.make_or(operands));
}

// Sums are rebuilt pairwise from the left: a + b + c becomes (a + b) + c. With no operands there
// is no first one to start from, hence the separate case.
ExpressionForSet ExpressionSetCompiler::walk_plus(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    if (n->arity == 0) return plain(ef.make_plus(std::vector<Node*>{}));
    Node* result = operand(n, 0);
    for (std::size_t i = 1; i < n->arity; ++i) result = ef.make_plus(result, operand(n, i));
    return plain(result);
}

ExpressionForSet ExpressionSetCompiler::walk_times(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    if (n->arity == 0) return plain(ef.make_times(std::vector<Node*>{}));
    Node* result = operand(n, 0);
    for (std::size_t i = 1; i < n->arity; ++i) result = ef.make_times(result, operand(n, i));
    return plain(result);
}

ExpressionForSet ExpressionSetCompiler::walk_interval(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    if (n->arity == 1) return plain(ef.make_point_interval(operand(n, 0)));
    // The payload is read only with two bounds; a point interval has returned by now. The two
    // flags choose among the four open and closed forms, so each bound keeps its closedness.
    const auto* p = static_cast<const IntervalPayload*>(n->payload);
    Node* a = operand(n, 0);
    Node* b = operand(n, 1);
    if (p->left_closed && p->right_closed) return plain(ef.make_closed_interval(a, b));
    if (p->left_closed) return plain(ef.make_right_open_interval(a, b));
    if (p->right_closed) return plain(ef.make_left_open_interval(a, b));
    return plain(ef.make_open_interval(a, b));
}

ExpressionForSet ExpressionSetCompiler::walk_contains(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    // The second operand is optional, and null stands for its absence when the node is rebuilt.
    Node* second = n->arity > 1 ? operand(n, 1) : nullptr;
    return plain(ef.make_contains(operand(n, 0), second, ef.get_label_from_contains(n)));
}

// A quantifier keeps its variables around its rewritten body. A set operation
// on a quantified variable is refused like any other non-constant element.
// A set assignment in the body becomes its element assignments, each a
// statement of the body, as at the top level: a conjunction holds conditions only.
ExpressionForSet ExpressionSetCompiler::walk_forall(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    std::vector<Node*> body;
    for (std::size_t i = 0; i < n->arity; ++i) append_split_assignments(ef, operand(n, i), body);
    // The same parameter objects are bound again, so references to them in the rewritten body,
    // which pass through as leaves, stay bound.
    return plain(ef.make_forall(ef.get_parameters_from_forall(n), body));
}

// References: a set fluent or constant becomes one condition per element.

ExpressionForSet ExpressionSetCompiler::walk_fluent_reference(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    std::vector<Node*> arguments;
    for (std::size_t i = 0; i < n->arity; ++i) arguments.push_back(operand(n, i));
    auto fluent = ef.get_fluent_from_reference(n);
    auto it = fluent_replacements.find(fluent);
    if (it == fluent_replacements.end()) return plain(ef.make_fluent_reference(fluent, arguments));
    const auto& replacement = it->second;
    return element_table(replacement->parameters().back()->type(), [&](Node* element) {
        std::vector<Node*> with_element = arguments;
        // The element goes last, matching the parameter that SetCompiler appends to the
        // replacement fluent. With elements o1 and o2, held becomes o1 -> held(o1), o2 ->
        // held(o2).
        with_element.push_back(element);
        return ef.make_fluent_reference(replacement, with_element);
    });
}

ExpressionForSet ExpressionSetCompiler::walk_constant_reference(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    std::vector<Node*> arguments;
    for (std::size_t i = 0; i < n->arity; ++i) arguments.push_back(operand(n, i));
    auto constant = ef.get_constant_from_reference(n);
    auto it = constant_replacements.find(constant);
    if (it == constant_replacements.end()) return plain(ef.make_constant_reference(constant, arguments));
    const auto& replacement = it->second;
    return element_table(replacement->parameters().front()->type(), [&](Node* element) {
        // For constants the element goes first, the order in which SetCompiler declares the
        // parameters and fills the value table.
        std::vector<Node*> with_element{element};
        with_element.insert(with_element.end(), arguments.begin(), arguments.end());
        return ef.make_constant_reference(replacement, with_element);
    });
}

// Set literals and the set operations.

ExpressionForSet ExpressionSetCompiler::walk_set_constant(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    std::unordered_map<Node*, Node*> membership;
    // Repeated members fall on one key, and an empty literal gives an empty table. One member
    // without a fixed value refuses the whole literal.
    for (Node* member : *n) {
        Node* value = element_value(member);
        if (value == nullptr) refuse(n);
        membership[value] = ef.make_boolean_constant(true);
    }
    return set_valued(std::move(membership));
}

// Only the condition of the one element is kept: `o1 in held` becomes held(o1), and an element
// outside the table gives false.
ExpressionForSet ExpressionSetCompiler::walk_in(Node* n) const {
    Node* element = element_value(n->child(0));
    if (element == nullptr) refuse(n);
    return plain(condition(table(n, 1), element));
}

ExpressionForSet ExpressionSetCompiler::walk_union(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    const auto& left = table(n, 0);
    const auto& right = table(n, 1);
    // Elements found only on the left keep their condition unchanged. For held union {o1}, o2
    // stays held(o2) while o1 gets the disjunction of true and held(o1).
    std::unordered_map<Node*, Node*> membership = left;
    for (const auto& [element, cond] : right) {
        membership[element] = simplify(ef.make_or(cond, condition(left, element)));
    }
    return set_valued(std::move(membership));
}

ExpressionForSet ExpressionSetCompiler::walk_intersection(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    const auto& left = table(n, 0);
    const auto& right = table(n, 1);
    std::unordered_map<Node*, Node*> membership;
    // Visiting the left table is enough: an element missing there is false on the left and cannot
    // be in the intersection.
    for (const auto& [element, cond] : left) {
        membership[element] = simplify(ef.make_and(cond, condition(right, element)));
    }
    return set_valued(std::move(membership));
}

ExpressionForSet ExpressionSetCompiler::walk_difference(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    const auto& left = table(n, 0);
    const auto& right = table(n, 1);
    std::unordered_map<Node*, Node*> membership;
    // Elements found only on the right cannot be in the difference, so they get no entry. An
    // element the right side lacks keeps its left condition, conjoined with not false.
    for (const auto& [element, cond] : left) {
        membership[element] = simplify(ef.make_and(cond, ef.make_not(condition(right, element))));
    }
    return set_valued(std::move(membership));
}

ExpressionForSet ExpressionSetCompiler::walk_subset(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    const auto& left = table(n, 0);
    const auto& right = table(n, 1);
    std::vector<Node*> conjuncts;
    // An element missing on the left satisfies the implication whatever the right side says, so it
    // needs no conjunct.
    for (const auto& [element, cond] : left) conjuncts.push_back(simplify(ef.make_imply(cond, condition(right, element))));
    return plain(ef.make_and(conjuncts));
}

ExpressionForSet ExpressionSetCompiler::walk_equals(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    if (operand(n, 0) != nullptr) return plain(ef.make_equals(operand(n, 0), operand(n, 1)));
    const auto& left = table(n, 0);
    const auto& right = table(n, 1);
    Node* false_node = ef.make_boolean_constant(false);
    std::vector<Node*> conjuncts;
    for (const auto& [element, cond] : left) conjuncts.push_back(simplify(ef.make_iff(cond, condition(right, element))));
    // The loop above covers only left entries, so elements only the right side may hold must be
    // ruled out here. For {o1} = held over o1 and o2, the first loop relates true to held(o1) and
    // this one adds not held(o2).
    for (const auto& [element, cond] : right) {
        if (condition(left, element) == false_node) conjuncts.push_back(ef.make_not(cond));
    }
    return plain(ef.make_and(conjuncts));
}

// Assignments: a set assignment becomes one boolean assignment per element
// whose condition changes, or per element when every one is written.

ExpressionForSet ExpressionSetCompiler::walk_assign(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    if (operand(n, 0) != nullptr) return plain(ef.make_assign(operand(n, 0), operand(n, 1)));
    const auto& left = table(n, 0);
    const auto& right = table(n, 1);
    std::vector<Node*> assignments;
    // Assigned elements come from the left table, and those the right side lacks are set to false.
    // Over o1 and o2, held := {o1} gives held(o1) := true and held(o2) := false.
    for (const auto& [element, current] : left) {
        Node* value = condition(right, element);
        // Comparing with the current condition drops writes that change nothing: in held := held
        // union {o1}, o2 would only be assigned held(o2) again. With write_every_element that
        // write is kept.
        if (value != current || write_every_element) assignments.push_back(ef.make_assign(current, value));
    }
    // The conjunction only carries the assignments upward; append_split_assignments later
    // separates them into statements, in walk_forall or in SetCompiler.
    return plain(ef.make_and(assignments));
}

ExpressionForSet ExpressionSetCompiler::walk_increase(Node* n) const {
    // A null target is set-valued, and a set has no numeric value to increase.
    if (operand(n, 0) == nullptr) refuse(n);
    return plain(env_.expression_factory.make_increase(operand(n, 0), operand(n, 1)));
}

ExpressionForSet ExpressionSetCompiler::walk_decrease(Node* n) const {
    if (operand(n, 0) == nullptr) refuse(n);
    return plain(env_.expression_factory.make_decrease(operand(n, 0), operand(n, 1)));
}

}  // namespace ruvel::model
