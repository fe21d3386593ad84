#include "model/initial_values.h"

#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/numeric_constant.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/quantified_statements.h"

namespace ruvel::model {

namespace {

// The assignment of a statement that gives a value at the start: untimed, or
// at a point interval on the start anchor or on the constant 0; null for any
// other statement.
Node* start_assignment(ExpressionFactory& f, Node* statement) {
    Node* assignment = statement;
    if (f.is_temporal_expression(statement)) {
        Node* interval = statement->child(0);
        if (!f.is_point_interval(interval)) return nullptr;
        Node* time = interval->child(0);
        if (!f.is_start_anchor(time) && !f.is_zero(time)) return nullptr;
        assignment = statement->child(1);
    }
    if (!f.is_assign(assignment) || !f.is_fluent_reference(assignment->child(0))) return nullptr;
    return assignment;
}

// Whether the quantified statement may give values at the start: untimed,
// or under a point at the start anchor or at 0 (its instances may carry
// times of their own only when it has none).
bool may_initialise(ExpressionFactory& f, Node* statement) {
    if (!f.is_temporal_expression(statement)) return true;
    Node* interval = statement->child(0);
    return f.is_point_interval(interval) && (f.is_start_anchor(interval->child(0)) || f.is_zero(interval->child(0)));
}

bool is_value(ExpressionFactory& f, Node* n) { return f.is_constant(n) || f.is_instance_reference(n); }

bool is_ground_reference(ExpressionFactory& f, Node* reference) {
    for (Node* argument : *reference)
        if (!is_value(f, argument)) return false;
    return true;
}

}  // namespace

bool same_initial_value(const ExpressionFactory& f, Node* a, Node* b) {
    if (a == b) return true;
    auto first = numeric_constant(f, a);
    auto second = numeric_constant(f, b);
    return first && second && *first == *second;
}

void refuse_double_initialization(const ProblemInstanceImpl& problem) {
    Environment& env = problem.env();
    ExpressionFactory& f = env.expression_factory;
    ExpressionSimplifier simplify(env);
    // Ground fluent reference -> its first value, folded.
    std::unordered_map<Node*, Node*> values;
    // A value given through a quantifier counts as the same value written
    // out, so the statements are read as the forall compiler expands them.
    std::vector<Node*> statements;
    for (Node* statement : problem.expressions) {
        if (!is_quantified_statement(f, statement)) {
            statements.push_back(statement);
        } else if (may_initialise(f, statement)) {
            for (Node* instance : expand_forall(problem, statement)) statements.push_back(instance);
        }
    }
    for (Node* statement : statements) {
        Node* assignment = start_assignment(f, statement);
        if (assignment == nullptr) continue;
        Node* reference = assignment->child(0);
        if (!is_ground_reference(f, reference)) reference = simplify(reference);
        if (!is_ground_reference(f, reference)) continue;
        // Folded, so that 1 + 1 and 2 are one value, and so is an expression
        // over fluents written twice alike; anything else is another value.
        Node* value = assignment->child(1);
        if (!is_value(f, value)) value = simplify(value);
        auto [it, fresh] = values.try_emplace(reference, value);
        if (fresh || same_initial_value(f, it->second, value)) continue;
        throw InvalidParameterError("Found a double-initialization of fluent: ") << print_expression(reference);
    }
}

}  // namespace ruvel::model
