#include "export/pddl_integer_quotients.h"

#include <unordered_set>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "export/pddl_statements.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/problem_instance.h"

namespace ruvel {

namespace {

// The first quotient of integers in `statement`, or null.
Node* integer_quotient(Environment& env, Node* statement) {
    model::ExpressionFactory& f = env.expression_factory;
    std::vector<Node*> pending{statement};
    std::unordered_set<Node*> seen;
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (!seen.insert(n).second) continue;
        if (f.is_div(n) && env.type_checker(n)->is_integer()) return n;
        for (Node* child : *n) pending.push_back(child);
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> fold_pddl_integer_quotients(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const ActionNamer& name_of) {
    Environment& env = problem->env();
    model::ExpressionSimplifier simplify(env);
    return with_rewritten_statements(problem, [&](Node* x, const std::shared_ptr<model::ActionImpl>& action) {
        if (integer_quotient(env, x) == nullptr) return x;
        Node* folded = simplify(x);
        Node* left = integer_quotient(env, folded);
        if (left == nullptr) return folded;
        InvalidParameterError error("The ");
        if (action)
            error << "action " << name_of(action) << " cannot be written in PDDL: its statement ";
        else
            error << "statement ";
        error << print_expression(x);
        if (!action) error << " cannot be written in PDDL: it";
        error << " holds the quotient of integers " << print_expression(left)
              << ", which every planner truncates toward zero and PDDL divides exactly";
        throw error;
    });
}

}  // namespace ruvel
