#include "export/pddl_initial_values.h"

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/numeric_constant.h"
#include "compilers/problem_parts.h"
#include "export/pddl_statements.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/initial_values.h"
#include "model/model_factory.h"
#include "model/builtin_types.h"
#include "model/problem_instance.h"

namespace ruvel {

namespace {

using FluentStatements = std::map<std::string, std::pair<std::shared_ptr<model::FluentImpl>, Node*>>;

// Records in `reads` each Boolean fluent that `statement` reads otherwise
// than as the body of a condition or a conjunct of it, with the first such
// statement. A write's target is no read; its value and arguments are.
void gather_reads(model::ExpressionFactory& f, Node* statement, FluentStatements& reads) {
    Node* body = f.is_temporal_expression(statement) ? statement->child(1) : statement;
    // The parts read as values: the arguments and value of a write; the
    // operands of a condition's plain conjuncts (a conjunct that is a
    // fluent reference is read as a condition).
    std::vector<Node*> values;
    if (f.is_assign(body) || f.is_increase(body) || f.is_decrease(body)) {
        values.assign(body->child(0)->begin(), body->child(0)->end());
        values.push_back(body->child(1));
    } else {
        for_each_distinct_node(body, [&](Node* n) {
            if (f.is_and(n)) return NodeVisit::Descend;
            values.insert(values.end(), n->begin(), n->end());
            return NodeVisit::Skip;
        });
    }
    // A node read both as a plain conjunct and as a value, as p in
    // (q or p) and p, is read as a value.
    for_each_distinct_node(values, [&](Node* n) {
        if (f.is_fluent_reference(n)) {
            auto fluent = f.get_fluent_from_reference(n);
            if (fluent->type()->is_boolean()) reads.emplace(fluent->name(), std::make_pair(fluent, statement));
        }
        return NodeVisit::Descend;
    });
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> with_untimed_writes_at_start(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    model::ExpressionFactory& f = problem->env().expression_factory;
    Node* at_start = f.make_point_interval(f.make_start_anchor());
    return with_rewritten_statements(problem, [&](Node* x, const std::shared_ptr<model::ActionImpl>&) {
        const bool write = f.is_assign(x) || f.is_increase(x) || f.is_decrease(x);
        return write && f.is_fluent_reference(x->child(0)) ? f.make_temporal_expression(at_start, x) : x;
    });
}

void check_unset_predicates(const model::ProblemInstanceImpl& problem) {
    Environment& env = problem.env();
    model::ExpressionFactory& f = env.expression_factory;
    FluentStatements reads;
    std::unordered_set<Node*> initialised;
    for (const auto& [_, action] : problem.actions)
        for (Node* x : action->expressions) gather_reads(f, x, reads);
    for (Node* x : problem.expressions) {
        if (f.is_temporal_expression(x) && f.is_assign(x->child(1)))
            initialised.insert(x->child(1)->child(0));
        else
            gather_reads(f, x, reads);
    }
    model::DomainCache domains;
    for (const auto& [name, entry] : reads) {
        // Named apart, not as a structured binding: the lambda below reads
        // the fluent, and clang 14 refuses to capture a binding.
        const auto& fluent = entry.first;
        Node* statement = entry.second;
        // PDDL parameters are objects; other references cannot be listed.
        const auto types = model::listable_types(fluent->parameters());
        if (!types) continue;
        Node* unset = nullptr;
        model::for_each_value_tuple(env, problem.instance_map, domains, *types, [&](const std::vector<Node*>& values) {
            Node* reference = f.make_fluent_reference(fluent, values);
            if (unset == nullptr && initialised.count(reference) == 0) unset = reference;
        });
        if (unset != nullptr)
            throw InvalidParameterError("The fluent reference ")
                << print_expression(unset) << " has no initial value, which PDDL would make false, and "
                << print_expression(statement) << " reads it";
    }
}

namespace {

// Whether `statement` gives a predicate or a function a value at the start:
// an assignment at a point on the start anchor or on 0 (the writer refuses
// other times, and fluents of other types, as it prints).
bool is_start_value(model::ExpressionFactory& f, Node* statement) {
    if (!f.is_temporal_expression(statement) || !f.is_assign(statement->child(1))) return false;
    Node* target = statement->child(1)->child(0);
    if (!f.is_fluent_reference(target)) return false;
    const auto type = f.get_fluent_from_reference(target)->type();
    if (!type->is_boolean() && !type->is_rational()) return false;
    Node* interval = statement->child(0);
    return f.is_point_interval(interval) && (f.is_start_anchor(interval->child(0)) || f.is_zero(interval->child(0)));
}

// The value the initial value `statement` is written with, `value` the
// value it reads to; raises for one that cannot be written.
Node* written_initial_value(const model::ExpressionSimplifier& simplify, Node* statement, Node* value) {
    model::ExpressionFactory& f = simplify.env().expression_factory;
    if (!f.is_boolean_constant(value) && !model::is_numeric_constant(f, value)) value = simplify(value);
    if (f.is_boolean_constant(value)) return value;
    const auto number = model::numeric_constant(f, value);
    if (!number) {
        throw InvalidParameterError("The initial value ")
            << print_expression(statement)
            << " cannot be written in PDDL: PDDL gives an initial value as a fact or a number";
    }
    // Every planner and `validate` refuse a plan from a state outside the
    // fluent's type: PDDL functions have no type to keep the value in.
    Node* target = statement->child(1)->child(0);
    if (!check_domain(f, value, f.get_fluent_from_reference(target)->type())) {
        throw InvalidParameterError("The initial value ")
            << print_expression(statement) << " cannot be written in PDDL: it gives "
            << print_expression(target) << " the value " << print_expression(value) << ", outside its type "
            << f.get_fluent_from_reference(target)->type() << ", so no plan is valid";
    }
    if (number->denominator() != integer(1) && finite_decimal_text(*number).empty()) {
        throw InvalidParameterError("The initial value ")
            << print_expression(statement) << " cannot be written in PDDL: PDDL writes a number in decimal, and "
            << *number << " has no exact decimal form";
    }
    return value;
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> settle_initial_values(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    Environment& env = problem->env();
    model::ExpressionFactory& f = env.expression_factory;
    model::ExpressionSimplifier simplify(env);
    // A value that reads other fluents is written as the value it reads to,
    // as every planner reads it (model/initial_values.h); one that cannot be
    // read is refused below.
    std::vector<Node*> starts;
    std::vector<model::StartValue> start_values;
    bool reads = false;
    for (Node* x : problem->expressions) {
        if (!is_start_value(f, x)) continue;
        starts.push_back(x);
        start_values.push_back({x->child(1)->child(0), x->child(1)->child(1)});
        Node* value = x->child(1)->child(1);
        reads = reads || !(f.is_boolean_constant(value) || model::is_numeric_constant(f, value) ||
                           f.is_constant(simplify(value)));
    }
    std::unordered_map<Node*, Node*> read_values;
    if (reads) {
        const auto readings = model::read_start_values(env, start_values);
        for (std::size_t i = 0; i < starts.size(); ++i)
            if (readings[i].has_value()) read_values.emplace(starts[i], readings[i].value);
    }
    bool changed = false;
    std::vector<Node*> expressions;
    for (Node* x : problem->expressions) {
        if (!is_start_value(f, x)) {
            expressions.push_back(x);
            continue;
        }
        Node* assignment = x->child(1);
        auto read = read_values.find(x);
        Node* value = written_initial_value(simplify, x, read != read_values.end() ? read->second : assignment->child(1));
        if (value == assignment->child(1)) {
            expressions.push_back(x);
            continue;
        }
        changed = true;
        expressions.push_back(f.make_temporal_expression(x->child(0), f.make_assign(assignment->child(0), value)));
    }
    if (!changed) return problem;
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    for (const auto& [_, action] : problem->actions) actions.push_back(action);
    return env.model_factory->make_problem_instance(
        actions, model::problem_fluents(*problem), model::problem_constants(*problem),
        model::problem_instances(*problem), model::problem_user_types(*problem), expressions,
        model::problem_label_orderings(*problem), problem->metrics);
}

}  // namespace ruvel
