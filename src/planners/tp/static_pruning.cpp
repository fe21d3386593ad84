/*
 * Removes from a problem the ground actions that can never run because a condition needs a boolean
 * reference to differ from its start value, although nothing writes that reference. One pass over
 * the problem's expressions and all its actions first collects start values and written
 * references. Only then are the actions' conditions tested, since a write found later could turn a
 * supposed fact into an ordinary fluent.
 */
#include "planners/tp/static_pruning.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/problem_parts.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"

namespace ruvel::tp {

namespace {

class StaticFacts {
public:
    StaticFacts(model::ExpressionFactory& f, const model::ProblemInstanceImpl& problem) : f_(f) {
        for (Node* x : problem.expressions) {
            auto effect = get_effect(f, x, nullptr);
            if (!effect) continue;
            // Effects at the start give initial values; an effect at another time counts as a
            // write, so its reference is no longer a fact.
            if (f.is_start_anchor(effect->time) || f.is_zero(effect->time)) {
                if (f.is_boolean_constant(effect->value)) {
                    std::vector<Node*> args;
                    if (effect->fluent->arity() > 0) args = effect->arguments;
                    // Emplace keeps the first value if a reference is given several. The key is
                    // the node pointer, so lookups rely on the factory returning the same node for
                    // equal references.
                    initial_.emplace(f.make_fluent_reference(effect->fluent, args), f.get_boolean_constant(effect->value));
                }
            } else {
                written(x->child(1)->child(0));
            }
        }
        for (const auto& [_, action] : problem.actions) {
            for (Node* x : action->expressions) {
                Node* body = f.is_temporal_expression(x) ? x->child(1) : x;
                if (f.is_assign(body) || f.is_increase(body) || f.is_decrease(body)) written(body->child(0));
            }
            for (const auto& se : action->simulated_effects())
                for (Node* r : se->fluents) written(r);
        }
    }

    // Whether a condition needs a static fact to take the other value.
    bool contradicts(Node* condition) const {
        // Only conjunctions are opened, as one false conjunct makes the whole condition false.
        // Other compound conditions match no key in initial_ and so never count against an action.
        std::vector<Node*> stack{condition};
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            if (f_.is_and(n)) {
                stack.insert(stack.end(), n->begin(), n->end());
                continue;
            }
            const bool negated = f_.is_not(n);
            Node* atom = negated ? n->child(0) : n;
            auto it = initial_.find(atom);
            // With p starting false, condition p gives negated = false, equal to the stored value,
            // hence a contradiction; with p starting true, `not p` gives true == true. A reference
            // without a recorded value proves nothing.
            if (it != initial_.end() && is_static(atom) && it->second == negated) return true;
        }
        return false;
    }

private:
    void written(Node* target) {
        if (!f_.is_fluent_reference(target)) return;
        for (Node* a : *target) {
            // A non-constant argument may stand for different objects, so the write rules out
            // every reference of the fluent.
            if (!f_.is_constant(a) && !f_.is_instance_reference(a)) {
                any_argument_.insert(f_.get_fluent_from_reference(target).get());
                return;
            }
        }
        written_.insert(target);
    }

    bool is_static(Node* reference) const {
        return written_.count(reference) == 0 &&
               any_argument_.count(f_.get_fluent_from_reference(reference).get()) == 0;
    }

    model::ExpressionFactory& f_;
    std::unordered_map<Node*, bool> initial_;
    std::unordered_set<Node*> written_;
    // Fluents written through a reference whose arguments are not constants.
    std::unordered_set<model::FluentImpl*> any_argument_;
};

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> without_dead_actions(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    Environment& env = problem->env();
    model::ExpressionFactory& f = env.expression_factory;
    StaticFacts facts(f, *problem);
    std::vector<std::shared_ptr<model::ActionImpl>> kept;
    for (const auto& [_, action] : problem->actions) {
        bool dead = false;
        for (Node* x : action->expressions) {
            // Assignments are effects, not conditions, and must not be tested.
            if (!f.is_temporal_expression(x) || f.is_assign(x->child(1))) continue;
            if (facts.contradicts(x->child(1))) {
                dead = true;
                break;
            }
        }
        if (!dead) kept.push_back(action);
    }
    // Returning the same pointer lets a caller detect that nothing was removed.
    if (kept.size() == problem->actions.size()) return problem;
    return env.model_factory->make_problem_instance(
        kept, model::problem_fluents(*problem), model::problem_constants(*problem), model::problem_instances(*problem),
        model::problem_user_types(*problem), model::problem_expressions(*problem),
        model::problem_label_orderings(*problem), problem->metrics);
}

}  // namespace ruvel::tp
