#include "export/pddl_fluent_bounds.h"

#include <sstream>
#include <vector>

#include "compilers/problem_parts.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/numeric_constant.h"
#include "export/pddl_statements.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/problem_instance.h"

namespace ruvel {

namespace {

// The conditions that keep the value of the timed effect `x` within the
// bounds of its fluent's type, appended to `out`; none for an effect on a
// fluent of another type. Returns whether `x` assigns a number outside
// them, which no step can do.
bool append_bound_conditions(model::ExpressionFactory& f, Node* x, std::vector<Node*>& out) {
    if (!f.is_temporal_expression(x) || !f.is_assign(x->child(1))) return false;
    Node* target = x->child(1)->child(0);
    Node* value = x->child(1)->child(1);
    if (!f.is_fluent_reference(target)) return false;
    auto type = f.get_fluent_from_reference(target)->type();
    if (!type->is_rational()) return false;
    // A number is checked here, as every planner checks it: one within the
    // bounds needs no condition.
    if (model::is_numeric_constant(f, value)) return !check_domain(f, value, type);
    Node* time = x->child(0);
    const auto& bounds = static_cast<const model::RationalTypeBase&>(*type);
    if (bounds.has_lower_bound())
        out.push_back(f.make_temporal_expression(time, f.make_ge(value, f.make_rational_constant(bounds.lower_bound()))));
    if (bounds.has_upper_bound())
        out.push_back(f.make_temporal_expression(time, f.make_le(value, f.make_rational_constant(bounds.upper_bound()))));
    return false;
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> with_fluent_bound_conditions(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const ActionNamer& name_of) {
    model::ExpressionFactory& f = problem->env().expression_factory;
    RebuiltActions actions(problem);
    bool changed = false;
    for (const auto& [_, action] : problem->actions) {
        std::vector<Node*> expressions(action->expressions.begin(), action->expressions.end());
        const std::size_t own = expressions.size();
        Node* outside = nullptr;
        for (std::size_t i = 0; i < own && outside == nullptr; ++i)
            if (append_bound_conditions(f, expressions[i], expressions)) outside = expressions[i];
        if (outside != nullptr) {
            // The action is left out, as the planners never apply it.
            Node* assignment = outside->child(1);
            std::ostringstream warning;
            warning << "Action " << name_of(action) << " never runs: " << print_expression(outside) << " gives "
                    << print_expression(assignment->child(0)) << " the value "
                    << print_expression(assignment->child(1)) << ", outside its type "
                    << f.get_fluent_from_reference(assignment->child(0))->type();
            problem->env().warnings.warn(warning.str());
            changed = true;
            continue;
        }
        if (expressions.size() == own) {
            actions.keep(action);
            continue;
        }
        changed = true;
        actions.remake(action, expressions);
    }
    if (!changed) return problem;
    return actions.problem(model::problem_fluents(*problem), model::problem_expressions(*problem));
}

}  // namespace ruvel
