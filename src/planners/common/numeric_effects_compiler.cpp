/*
 * Scans a problem's actions for increase and decrease effects, and builds a problem in which those
 * effects are assignments. The computation goes through the actions once, rebuilds those with a
 * changed expression and shares the rest with the input. Along the way it fills the two maps that
 * tie input actions to result actions, then assembles the new problem.
 */
#include "planners/common/numeric_effects_compiler.h"

#include <vector>

#include "compilers/problem_parts.h"
#include "core/expression_factory.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"

namespace ruvel::planning {

namespace {

// The effect under an optional timing.
Node* body_of(model::ExpressionFactory& ef, Node* e) { return ef.is_temporal_expression(e) ? e->child(1) : e; }

// Looks through a timing first, so `[end] n :+= 2` counts just as `n :+= 2` does.
bool is_numeric_effect(model::ExpressionFactory& ef, Node* e) {
    Node* body = body_of(ef, e);
    return ef.is_increase(body) || ef.is_decrease(body);
}

}  // namespace

// Stops at the first match; increases among the problem's own statements do not count.
bool has_numeric_effects(const model::ProblemInstanceImpl& problem) {
    model::ExpressionFactory& ef = problem.env().expression_factory;
    InterruptionPoll poll;
    for (const auto& [_, action] : problem.actions) {
        poll();
        for (Node* e : action->expressions) {
            if (is_numeric_effect(ef, e)) return true;
        }
    }
    return false;
}

NumericEffectsCompiler::NumericEffectsCompiler(const std::shared_ptr<model::ProblemInstanceImpl>& problem)
    : ActionVariantTransformer(problem) {}

NumericEffectsCompiler::~NumericEffectsCompiler() = default;

void NumericEffectsCompiler::do_computation() {
    const model::ProblemInstanceImpl& problem = *input_problem;
    Environment& env = problem.env();
    model::ExpressionFactory& ef = env.expression_factory;
    Node* always = ef.make_boolean_constant(true);

    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    for (const auto& [_, action] : problem.actions) {
        std::shared_ptr<model::ActionImpl> result = action;
        bool rewritten = false;
        std::vector<Node*> expressions;
        for (Node* e : action->expressions) {
            expressions.push_back(as_assignment(ef, e));
            // Node identity is the test for a change: an expression that comes back as the same
            // pointer counts as untouched, and one differing pointer is enough to rebuild the
            // action.
            rewritten = rewritten || expressions.back() != e;
        }
        if (rewritten) {
            result = env.model_factory->make_action(action->name(), action->path(), action->is_process(),
                                                    action->parameters(), expressions, action->simulated_effects());
        }
        // An action without such effects is entered as its own source.
        source_action[result] = action;
        // One variant per action, under the constant true: the rewriting splits no action into
        // cases.
        variants[action] = {{result, always}};
        actions.push_back(result);
    }
    result_problem = env.model_factory->make_problem_instance(
        actions, model::problem_fluents(problem), model::problem_constants(problem), model::problem_instances(problem),
        model::problem_user_types(problem), model::problem_expressions(problem),
        model::problem_label_orderings(problem), problem.metrics);
}

}  // namespace ruvel::planning
