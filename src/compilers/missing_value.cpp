/*
 * Finds statements, action steps and costs that need a value nobody can give: a quotient by zero
 * or a constant without a value. The exact checks fold an expression with a GroundingSimplifier,
 * take a DivisionByZero as the first kind, and otherwise search the folded tree for a constant
 * read in every state. Steps of an action first get their arguments in place of the parameter
 * references. Cheaper tests that do not fold tell which parameters or costs could matter at all.
 * Two functions build a new problem without the affected actions or statements, and return the
 * input itself when nothing is affected.
 */
#include "compilers/missing_value.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "compilers/grounding_substituters.h"
#include "compilers/problem_parts.h"
#include "core/distinct_nodes.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_substituter.h"
#include "core/interruption.h"
#include "core/log.h"
#include "core/undefined_value.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/finite_domain.h"
#include "model/function_value.h"
#include "model/parameter.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/metrics.h"
#include "model/problem_instance.h"

namespace ruvel::model {

namespace {

// The first constant reference without a value that every value of
// `folded` reads, whatever the state: an and or an or reads one only where
// each of its operands does (`cap(l3) > 0 or p` holds where p does, as with
// a fluent without a value: the state decides); anything else reads what
// any of its operands reads (an assignment's value, a timing, a bound, an
// argument). Null when there is none. Children first, on an explicit stack.
Node* constant_read_in_every_state(const ExpressionFactory& f, Node* folded) {
    // Maps a node to the constant found under it; null stands both for a node in progress and for
    // one without such a constant.
    std::unordered_map<Node*, Node*> read;
    std::vector<std::pair<Node*, bool>> stack{{folded, false}};
    while (!stack.empty()) {
        auto [n, expanded] = stack.back();
        stack.pop_back();
        // An expanded entry has to pass although its node is already in `read`, because this
        // second visit computes the result from the children.
        if (n == nullptr || (!expanded && read.count(n) != 0)) continue;
        // The search ends here, so the constant itself is reported and its arguments are not
        // looked into.
        if (is_constant_without_value(f, n)) {
            read[n] = n;
            continue;
        }
        if (!expanded) {
            read.emplace(n, nullptr);  // in progress: a node is expanded once
            stack.emplace_back(n, true);
            // The children lie above the node's own second entry on the stack, so their results
            // are settled before it is popped again.
            for (Node* c : *n) stack.emplace_back(c, false);
            continue;
        }
        const bool each = f.is_and(n) || f.is_or(n);
        Node* found = nullptr;
        for (Node* c : *n) {
            auto it = c != nullptr ? read.find(c) : read.end();
            Node* in_child = it != read.end() ? it->second : nullptr;
            // One operand without such a constant clears what earlier ones gave. For `cap(l3) > 0
            // or p`, the first operand yields `cap(l3)`, then `p` yields null and so does the
            // whole or. Had both operands read one, the first would be kept.
            if (each && in_child == nullptr) {
                found = nullptr;
                break;
            }
            if (found == nullptr) found = in_child;
        }
        read[n] = found;
    }
    // A null `folded` was skipped by the loop; the lookup then adds an empty entry and gives null.
    return read[folded];
}

// What `statement` misses, folded by `simplify`: the quotient by zero the
// fold meets, else a constant without a value that the folded statement
// reads in every state.
MissingValue missing_in(const ExpressionFactory& f, GroundingSimplifier& simplify, Node* statement) {
    Node* folded = nullptr;
    try {
        folded = simplify(statement);
    } catch (const DivisionByZero& division) {
        return {statement, division.quotient, nullptr};
    }
    // The search runs on the folded form, so a constant that folding has removed does not count as
    // read.
    Node* constant = constant_read_in_every_state(f, folded);
    if (constant == nullptr) return {};
    return {statement, nullptr, constant};
}

// The cost the problem's action-cost metric gives `action`; null without
// one.
Node* cost_of(const ProblemInstanceImpl& problem, const std::shared_ptr<ActionImpl>& action) {
    // The first action-cost metric decides; an action without an entry in it gives null, just as a
    // problem without such a metric does.
    for (const auto& metric : problem.metrics) {
        if (metric->kind != MINIMIZE_ACTION_COST) continue;
        const auto& costs = static_cast<const MinimizeActionCost&>(*metric).costs;
        auto it = costs.find(action);
        return it != costs.end() ? it->second : nullptr;
    }
    return nullptr;
}

}  // namespace

MissingValue missing_value(Environment& env, const std::vector<Node*>& statements) {
    GroundingSimplifier simplify(env);
    // Stops at the first hit, so the order of `statements` decides which one is reported.
    for (Node* statement : statements)
        if (MissingValue missing = missing_in(env.expression_factory, simplify, statement)) return missing;
    return {};
}

namespace {

// What a step of `action` misses with the parameters read through `values`
// (a parameter reference to its value; the others stay as they are), its
// statements first, then its cost.
MissingValue missing_with(Environment& env, GroundingSimplifier& simplify, const ProblemInstanceImpl* problem,
                          const std::shared_ptr<ActionImpl>& action, const std::unordered_map<Node*, Node*>& values) {
    ExpressionSubstituter substitute(env, values, {}, false);
    auto on_arguments = [&](Node* x) { return values.empty() ? x : substitute(x); };
    // Named as the action writes it, not on its arguments.
    for (Node* statement : action->expressions) {
        if (MissingValue missing = missing_in(env.expression_factory, simplify, on_arguments(statement))) {
            // Only `statement` goes back to the written form; `quotient` or `constant` still shows
            // the argument values that led to the failure.
            missing.statement = statement;
            return missing;
        }
    }
    // Without a problem there are no metrics to consult, and only the statements are checked.
    Node* cost = problem != nullptr ? cost_of(*problem, action) : nullptr;
    if (cost == nullptr) return {};
    MissingValue missing = missing_in(env.expression_factory, simplify, on_arguments(cost));
    if (missing) {
        missing.statement = cost;
        missing.is_cost = true;
    }
    return missing;
}

// The parameter references under `x` that a quotient's divisor or the
// arguments of a constant that may miss values read, in the order met.
void parameters_read_where_values_may_miss(const ProblemInstanceImpl& problem, Node* x,
                                           std::vector<Node*>& references) {
    const ExpressionFactory& f = problem.env().expression_factory;
    auto add_read = [&](Node* under) {
        for_each_distinct_node(under, [&](Node* n) {
            // Each reference is kept once and in a fixed order, since `steps_without_value`
            // matches value tuples to references by position.
            if (f.is_parameter_reference(n) && std::find(references.begin(), references.end(), n) == references.end())
                references.push_back(n);
            return NodeVisit::Descend;
        });
    };
    for_each_distinct_node(x, [&](Node* n) {
        // Only the divisor is searched, as the dividend cannot make the quotient undefined. In `x
        // / (y - z)` over three parameters, `y` and `z` are collected and `x` is not.
        if (f.is_div(n) && n->arity == 2) add_read(n->child(1));
        if (f.is_constant_reference(n) && n->arity > 0 &&
            constant_may_miss_values(problem, *f.get_constant_from_reference(n)))
            add_read(n);
        return NodeVisit::Descend;
    });
}

}  // namespace

// Errs towards true: false needs a default value or a count showing that no argument tuple lacks
// an assignment. With domains of 3 and 4 values there are 12 tuples, so 11 full assignments give
// true and 12 give false.
bool constant_may_miss_values(const ProblemInstanceImpl& problem, const ConstantImpl& constant) {
    if (!constant.path().empty()) return true;
    auto table = constant.value();
    if (!table) return true;
    if (table->default_value() != nullptr) return false;
    if (!constant.has_parameters()) return true;
    std::uint64_t tuples = 1;
    try {
        for (const auto& p : constant.parameters()) {
            if (!p->type()->is_finite_domain()) return true;
            const std::uint64_t size = domain_size(problem.instance_map, p->type());
            // Dividing before multiplying keeps the product from wrapping to a small number, which
            // could pass for a complete table. An empty domain skips the division by zero and
            // makes the count 0, so nothing can be missing.
            if (size != 0 && tuples > std::numeric_limits<std::uint64_t>::max() / size) return true;
            tuples *= size;
        }
    } catch (const RuvelError&) {
        // A domain whose size cannot be determined leaves the count open, so the cautious answer
        // is given.
        return true;
    }
    std::uint64_t full = 0;
    for (const auto& [arguments, _] : table->assignments())
        if (arguments.size() == constant.parameters().size()) ++full;
    return full < tuples;
}

MissingValue missing_step_value(Environment& env, const ProblemInstanceImpl* problem,
                                const std::shared_ptr<ActionImpl>& action, const std::vector<Node*>& arguments) {
    ExpressionFactory& f = env.expression_factory;
    std::unordered_map<Node*, Node*> values;
    const auto& parameters = action->parameters();
    // Parameters beyond the given arguments get no entry and stay in the expressions as
    // references.
    for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i)
        values.emplace(f.make_parameter_reference(parameters[i]), arguments[i]);
    GroundingSimplifier simplify(env);
    return missing_with(env, simplify, problem, action, values);
}

StepsWithoutValue steps_without_value(Environment& env, const ProblemInstanceImpl& problem,
                                      const std::shared_ptr<ActionImpl>& action, std::uint64_t most) {
    ExpressionFactory& f = env.expression_factory;
    StepsWithoutValue steps;
    for (Node* statement : action->expressions)
        parameters_read_where_values_may_miss(problem, statement, steps.references);
    if (Node* cost = cost_of(problem, action)) parameters_read_where_values_may_miss(problem, cost, steps.references);
    // No parameter can influence a missing value here, so there are no tuples to tell apart and
    // both lists stay empty.
    if (steps.references.empty()) return steps;
    std::vector<std::shared_ptr<ParameterImpl>> parameters;
    for (Node* r : steps.references) parameters.push_back(f.get_parameter_from_reference(r));
    auto types = listable_types(parameters);
    if (!types) {
        // When the parameter types cannot be listed, the result is empty, the same as when no
        // parameter matters.
        steps.references.clear();
        return steps;
    }
    std::uint64_t tuples = 1;
    for (const auto& type : *types) {
        const std::uint64_t size = domain_size(problem.instance_map, type);
        // Tests whether the product would exceed `most` without computing it. With `most` 100 and
        // sizes 20 and 6, the second round compares 20 with 100 / 6 = 16 and gives up; with 20 and
        // 5 it compares 20 with 20 and goes on. After giving up, `references` stays filled but no
        // tuple is listed.
        if (size != 0 && tuples > most / size) {
            steps.too_many = true;
            return steps;
        }
        tuples *= size;
    }
    GroundingSimplifier simplify(env);
    DomainCache domains;
    InterruptionPoll poll;
    for_each_value_tuple(env, problem.instance_map, domains, *types, [&](const std::vector<Node*>& tuple) {
        // The number of tuples can be large, so each round offers a chance to interrupt.
        poll();
        std::unordered_map<Node*, Node*> values;
        // `parameters` was built from `references` in order, so position k of a tuple belongs to
        // reference k. Parameters outside `references` stay symbolic.
        for (std::size_t k = 0; k < tuple.size(); ++k) values.emplace(steps.references[k], tuple[k]);
        if (missing_with(env, simplify, &problem, action, values))
            steps.missing.push_back(tuple);
        else
            steps.valued.push_back(tuple);
    });
    return steps;
}

std::shared_ptr<ProblemInstanceImpl> without_actions_missing_values(
    const std::shared_ptr<ProblemInstanceImpl>& problem) {
    Environment& env = problem->env();
    std::vector<std::shared_ptr<ActionImpl>> kept;
    for (const auto& [_, action] : problem->actions) {
        if (MissingValue missing = missing_step_value(env, problem.get(), action)) {
            RUVEL_LOG(DEBUG) << "Leaving out action " << action->name() << ": " << missing_value_text(missing);
            continue;
        }
        kept.push_back(action);
    }
    // Equal sizes mean that no action was left out, and the caller gets the same object back, not
    // a copy.
    if (kept.size() == problem->actions.size()) return problem;
    return env.model_factory->make_problem_instance(
        kept, problem_fluents(*problem), problem_constants(*problem), problem_instances(*problem),
        problem_user_types(*problem), problem_expressions(*problem), problem_label_orderings(*problem),
        problem->metrics);
}

std::shared_ptr<ProblemInstanceImpl> without_statements_missing_values(
    const std::shared_ptr<ProblemInstanceImpl>& problem, std::vector<MissingValue>* dropped) {
    Environment& env = problem->env();
    const std::vector<MissingValue> missing = problem_statements_without_value(env, *problem);
    // `dropped` is not written on this path, so whatever the caller had in it remains.
    if (missing.empty()) return problem;
    ExpressionFactory& f = env.expression_factory;
    std::unordered_set<Node*> left_out;
    for (const MissingValue& m : missing) left_out.insert(m.statement);
    std::vector<Node*> expressions;
    for (Node* x : problem->expressions)
        if (left_out.count(x) == 0) expressions.push_back(x);
    // A condition that is false at the start takes the place of the statements left out; without
    // it the new problem would merely ask for less than the input does.
    expressions.push_back(
        f.make_temporal_expression(f.make_point_interval(f.make_start_anchor()), f.make_boolean_constant(false)));
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [_, action] : problem->actions) actions.push_back(action);
    if (dropped != nullptr) *dropped = missing;
    return env.model_factory->make_problem_instance(
        actions, problem_fluents(*problem), problem_constants(*problem), problem_instances(*problem),
        problem_user_types(*problem), expressions, problem_label_orderings(*problem), problem->metrics);
}

bool costs_may_miss_values(const ProblemInstanceImpl& problem) {
    const ExpressionFactory& f = problem.env().expression_factory;
    for (const auto& metric : problem.metrics) {
        if (metric->kind != MINIMIZE_ACTION_COST) continue;
        for (const auto& [_, cost] : static_cast<const MinimizeActionCost&>(*metric).costs) {
            const bool may_miss = for_each_distinct_node(cost, [&](Node* n) {
                // Nothing is folded here, so a division counts whatever its divisor is: a cost of
                // `d / 2` already gives true. The walk stops at the first such node.
                const bool reads = f.is_div(n) || (f.is_constant_reference(n) &&
                                                   constant_may_miss_values(problem, *f.get_constant_from_reference(n)));
                return reads ? NodeVisit::Stop : NodeVisit::Descend;
            });
            if (may_miss) return true;
        }
    }
    return false;
}

// Expects a missing value that was really found: without a quotient, the constant is what gets
// printed. `as_written` may be empty; otherwise it translates the node before printing.
std::string missing_value_text(const MissingValue& missing, const std::function<Node*(Node*)>& as_written) {
    auto written = [&](Node* e) { return as_written ? as_written(e) : e; };
    std::ostringstream text;
    if (missing.quotient != nullptr)
        text << "Division by zero in " << print_expression(written(missing.quotient));
    else
        text << "Constant " << print_expression(written(missing.constant)) << " has no value";
    return text.str();
}

const char* missing_value_verb(const MissingValue& missing) {
    return missing.quotient != nullptr ? "computes" : "reads";
}

std::vector<MissingValue> problem_statements_without_value(Environment& env, const ProblemInstanceImpl& problem) {
    GroundingSimplifier simplify(env);
    std::vector<MissingValue> found;
    // Goes on after a hit, unlike `missing_value`, because `without_statements_missing_values` has
    // to leave out every affected statement at once.
    for (Node* statement : problem.expressions)
        if (MissingValue missing = missing_in(env.expression_factory, simplify, statement)) found.push_back(missing);
    return found;
}

}  // namespace ruvel::model
