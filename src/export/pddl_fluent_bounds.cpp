#include "export/pddl_fluent_bounds.h"

#include <vector>

#include "compilers/problem_parts.h"
#include "core/expression_factory.h"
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
// fluent of another type.
void append_bound_conditions(model::ExpressionFactory& f, Node* x, std::vector<Node*>& out) {
    if (!f.is_temporal_expression(x) || !f.is_assign(x->child(1))) return;
    Node* target = x->child(1)->child(0);
    Node* value = x->child(1)->child(1);
    if (!f.is_fluent_reference(target)) return;
    auto type = f.get_fluent_from_reference(target)->type();
    if (!type->is_rational()) return;
    // A number is checked here, as every planner checks it: one within the
    // bounds needs no condition, one outside is the condition false, which
    // the writer settles as one that never holds.
    Node* time = x->child(0);
    if (model::is_numeric_constant(f, value)) {
        if (!check_domain(f, value, type))
            out.push_back(f.make_temporal_expression(time, f.make_boolean_constant(false)));
        return;
    }
    const auto& bounds = static_cast<const model::RationalTypeBase&>(*type);
    if (bounds.has_lower_bound())
        out.push_back(f.make_temporal_expression(time, f.make_ge(value, f.make_rational_constant(bounds.lower_bound()))));
    if (bounds.has_upper_bound())
        out.push_back(f.make_temporal_expression(time, f.make_le(value, f.make_rational_constant(bounds.upper_bound()))));
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> with_fluent_bound_conditions(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    model::ExpressionFactory& f = problem->env().expression_factory;
    RebuiltActions actions(problem);
    bool changed = false;
    for (const auto& [_, action] : problem->actions) {
        std::vector<Node*> expressions(action->expressions.begin(), action->expressions.end());
        const std::size_t own = expressions.size();
        for (std::size_t i = 0; i < own; ++i) append_bound_conditions(f, expressions[i], expressions);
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
