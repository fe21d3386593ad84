/*
 * Settles the divisions that PDDL would read differently from the planners, or that have no value.
 * The folding pass simplifies each statement that holds a quotient of integers and keeps the
 * result only if no such quotient is left, else it raises an error naming the statement. The zero
 * divisor check instead grounds the actions, putting listed values in place of their parameters,
 * and leaves the wording of its error to the exported refusal function. The given problem is not
 * modified: folding returns it or a rebuilt one.
 */
#include "export/pddl_integer_quotients.h"

#include <unordered_map>
#include <vector>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/undefined_value.h"
#include "compilers/missing_value.h"
#include "compilers/problem_parts.h"
#include "export/pddl_statements.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"

namespace ruvel {

namespace {

// The first quotient of integers in `statement`, or null.
Node* integer_quotient(Environment& env, Node* statement) {
    model::ExpressionFactory& f = env.expression_factory;
    Node* quotient = nullptr;
    for_each_distinct_node(
        statement,
        [&](Node* n) {
            // The type is asked for only on divisions, and the walk goes on below one that is not
            // an integer, so in (7 / 2) / 1.5 the inner 7 / 2 is still found.
            if (!f.is_div(n) || !env.type_checker(n)->is_integer()) return NodeVisit::Descend;
            quotient = n;
            return NodeVisit::Stop;
        },
        ChildOrder::Reversed);
    return quotient;
}

// Raises the refusal of `statement`, of the action named `action` (of the
// problem when empty), when it has no value on its constants.
void refuse_statement_division_by_zero(Environment& env, Node* statement, const std::string& action) {
    // A constant without a value is refused here too, not only a zero divisor. The empty function
    // has expressions printed as they are.
    if (model::MissingValue missing = model::missing_value(env, {statement}))
        refuse_statement_without_value(env, missing, action, {});
}

}  // namespace

void refuse_statement_without_value(Environment& env, const model::MissingValue& missing, const std::string& action,
                                    const std::function<Node*(Node*)>& as_written) {
    auto written = [&](Node* e) { return as_written ? as_written(e) : e; };
    InvalidParameterError error("The ");
    if (!action.empty())
        error << "action " << action << " cannot be written in PDDL: its statement ";
    else
        error << "statement ";
    error << print_expression(written(missing.statement));
    if (action.empty()) error << " cannot be written in PDDL: it";
    // Without a constant, the quotient must be set: its two operands are read below.
    if (missing.constant != nullptr) {
        error << " reads the constant " << print_expression(written(missing.constant)) << ", which has no value";
        throw error;
    }
    // The quotient's own type has no bounds to compute: its operands' types
    // tell an integer quotient.
    Node* quotient = missing.quotient;
    const bool integers =
        env.type_checker(quotient->child(0))->is_integer() && env.type_checker(quotient->child(1))->is_integer();
    error << " holds the quotient " << (integers ? "of integers " : "") << print_expression(written(quotient))
          << ", whose divisor is 0";
    throw error;
}

void refuse_division_by_zero(const model::ProblemInstanceImpl& problem, const ActionStepNamer& name) {
    Environment& env = problem.env();
    model::ExpressionFactory& f = env.expression_factory;
    for (Node* x : problem.expressions) refuse_statement_division_by_zero(env, x, "");
    model::DomainCache domains;
    for (const auto& entry : problem.actions) {
        const std::shared_ptr<model::ActionImpl>& action = entry.second;
        const auto& parameters = action->parameters();
        // An action whose parameter types cannot be listed is passed over, so a normal return says
        // nothing about its statements.
        const auto types = model::listable_types(parameters);
        if (!types) continue;
        model::for_each_value_tuple(env, problem.instance_map, domains, *types, [&](const std::vector<Node*>& values) {
            // For a(k) with k = 0, `f := 6 / k` becomes `f := 6 / 0`, whose divisor is then a
            // constant. The work grows with the product of the numbers of values the parameters
            // can take.
            std::unordered_map<Node*, Node*> substitutions;
            for (std::size_t i = 0; i < parameters.size(); ++i)
                substitutions[f.make_parameter_reference(parameters[i])] = values[i];
            model::ExpressionSubstituter substitute(env, substitutions, {}, false);
            for (Node* x : action->expressions) {
                Node* ground = parameters.empty() ? x : substitute(x);
                refuse_statement_division_by_zero(env, ground, name(action, values));
            }
        });
    }
}

std::shared_ptr<model::ProblemInstanceImpl> fold_pddl_integer_quotients(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const ActionNamer& name_of) {
    Environment& env = problem->env();
    model::ExpressionSimplifier simplify(env);
    return with_rewritten_statements(problem, [&](Node* x, const std::shared_ptr<model::ActionImpl>& action) {
        // Returning the same node marks the statement as unchanged for with_rewritten_statements,
        // so an action without such quotients is not remade.
        if (integer_quotient(env, x) == nullptr) return x;
        Node* folded = simplify(x);
        // Folding turns 7 / 2 into 3 but cannot settle n / 2 for a fluent n, so the result is
        // searched again.
        Node* left = integer_quotient(env, folded);
        if (left == nullptr) return folded;
        InvalidParameterError error("The ");
        if (action)
            error << "action " << name_of(action) << " cannot be written in PDDL: its statement ";
        else
            error << "statement ";
        // The statement is shown as it was before folding, but the quotient is taken from the
        // folded form, so their texts can differ.
        error << print_expression(x);
        if (!action) error << " cannot be written in PDDL: it";
        error << " holds the quotient of integers " << print_expression(left)
              << ", which every planner truncates toward zero and PDDL divides exactly";
        throw error;
    });
}

}  // namespace ruvel
