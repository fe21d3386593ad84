/*
 * Checks, lists and rewrites the parts of an input problem from which a compiler builds its
 * result. The functions keep no state between calls, and those that list members hand out the
 * input's own shared objects. Metrics can take two routes: split off the cost metric, look up
 * single costs and append a new cost metric at the end, or rebuild the whole list in one pass with
 * costs already worked out. Expressions are moved to a new action through the map of fresh
 * parameters, while post conditions are filtered conjunct by conjunct.
 */
#include "compilers/problem_parts.h"

#include <unordered_set>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// Both pointers refer to string literals, so they stay valid after the function that fills them
// returns.
struct FlatRefusal {
    const char* words;
    const char* phase;
};

// The switch has no default, so a compiler that checks enum switches can point out a new phase
// without a case; the return after it covers values outside the enumerators.
FlatRefusal flat_refusal(FlatPhase phase) {
    constexpr const char* kThisPhase = "This phase can be only applied to flattened models!";
    switch (phase) {
        case FlatPhase::ActionGrounding:
            return {"The grounding phase can be only applied to flattened models!", "action-grounder"};
        case FlatPhase::FullGrounding:
            return {"The grounding phase can be only applied to flattened models!", "full-grounder"};
        case FlatPhase::Bounding: return {"The bounding phase can be only applied to flattened models!", "bounder"};
        case FlatPhase::Forall: return {"The forall compiler can be only applied to flattened models!", "forall-compiler"};
        case FlatPhase::FreeVarParams: return {kThisPhase, "free-var-params-compiler"};
        case FlatPhase::EmptyConditions: return {kThisPhase, "empty-conditions-compiler"};
        case FlatPhase::PartialOrder: return {kThisPhase, "partial-order-compiler"};
        case FlatPhase::TemporalUncertainty:
            return {"The compile away uncertainty phase can be only applied to flattened models!",
                    "temporal-uncertainty-compiler"};
        case FlatPhase::IntermediateEffects:
            return {"The compile away intermediate effects phase can be only applied to flattened models!",
                    "intermediate-effects-compiler"};
        case FlatPhase::TemporalRelaxation: return {kThisPhase, "temporally aware relaxer"};
    }
    return {kThisPhase, "compiler"};
}

}  // namespace

// Looking at the top level is enough: a type nested in another already makes its owner fail, so
// deeper levels need no visit. The first offending type ends the check, and only one member is
// named, a fluent before an action before a type.
void require_flat_problem(const ProblemInstanceImpl& problem, FlatPhase phase) {
    for (const auto& [name, type] : problem.user_types) {
        std::string member;
        if (!type->fluents.empty()) {
            member = "the fluent " + type->fluents.begin()->first;
        } else if (!type->actions.empty()) {
            member = "the action " + type->actions.begin()->first;
        } else if (!type->user_types.empty()) {
            member = "the type " + type->user_types.begin()->first;
        } else {
            continue;
        }
        const FlatRefusal refusal = flat_refusal(phase);
        throw error_with_place<InternalError>(refusal.words, std::string(refusal.phase) + ": the type " + name +
                                                                 " owns " + member +
                                                                 "; flatten first (the flattener transformer)");
    }
}

// Like the lists below, this copies pointers and not the objects, so a change made through an
// element also changes the input problem. The names used as keys are left out.
std::vector<std::shared_ptr<FluentImpl>> problem_fluents(const ProblemInstanceImpl& problem) {
    std::vector<std::shared_ptr<FluentImpl>> fluents;
    for (const auto& [_, f] : problem.fluents) fluents.push_back(f);
    return fluents;
}

std::vector<std::shared_ptr<ConstantImpl>> problem_constants(const ProblemInstanceImpl& problem) {
    std::vector<std::shared_ptr<ConstantImpl>> constants;
    for (const auto& [_, c] : problem.constants) constants.push_back(c);
    return constants;
}

std::vector<std::shared_ptr<InstanceImpl>> problem_instances(const ProblemInstanceImpl& problem) {
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (const auto& [_, i] : problem.instance_map) instances.push_back(i);
    return instances;
}

std::vector<std::shared_ptr<UserTypeImpl>> problem_user_types(const ProblemInstanceImpl& problem) {
    std::vector<std::shared_ptr<UserTypeImpl>> user_types;
    for (const auto& [_, t] : problem.user_types) user_types.push_back(t);
    return user_types;
}

std::vector<Node*> problem_expressions(const ProblemInstanceImpl& problem) {
    return std::vector<Node*>(problem.expressions.begin(), problem.expressions.end());
}

std::vector<std::pair<Node*, Node*>> problem_label_orderings(const ProblemInstanceImpl& problem) {
    return std::vector<std::pair<Node*, Node*>>(problem.label_orderings.begin(), problem.label_orderings.end());
}

// Metrics of makespan, cost and final value, in that order, return the cost metric and append the
// other two to `others`. `others` is not cleared first, and on a second cost metric it may already
// have received entries when the error is raised.
std::shared_ptr<MinimizeActionCost> split_action_cost_metric(const ProblemInstanceImpl& problem,
                                                             std::vector<std::shared_ptr<PlanQualityMetric>>& others,
                                                             const std::string& duplicate_message) {
    std::shared_ptr<MinimizeActionCost> cost_metric;
    for (const auto& metric : problem.metrics) {
        if (metric->kind == MINIMIZE_ACTION_COST) {
            if (cost_metric) throw InternalError(duplicate_message);
            // The cast is unchecked and relies on `kind` matching the metric's class.
            cost_metric = std::static_pointer_cast<MinimizeActionCost>(metric);
        } else {
            others.push_back(metric);
        }
    }
    return cost_metric;
}

// Appends even when `costs` is empty and does not look for a cost metric already in the list;
// keeping it to one is up to the caller.
void add_action_cost_metric(std::vector<std::shared_ptr<PlanQualityMetric>>& metrics,
                            const std::unordered_map<std::shared_ptr<ActionImpl>, Node*>& costs) {
    auto metric = std::make_shared<MinimizeActionCost>();
    metric->costs = costs;
    metrics.push_back(metric);
}

// Builds a new metric, so the input's metric keeps its expression. The casts rely on `kind`
// telling the true class.
std::shared_ptr<PlanQualityMetric> rewrite_final_value_metric(const PlanQualityMetric& metric,
                                                              const std::function<Node*(Node*)>& rewrite) {
    if (metric.kind == MINIMIZE_EXPRESSION_ON_FINAL_VALUE)
        return std::make_shared<MinimizeExpressionOnFinalValue>(
            rewrite(static_cast<const MinimizeExpressionOnFinalValue&>(metric).expression));
    if (metric.kind == MAXIMIZE_EXPRESSION_ON_FINAL_VALUE)
        return std::make_shared<MaximizeExpressionOnFinalValue>(
            rewrite(static_cast<const MaximizeExpressionOnFinalValue&>(metric).expression));
    throw InternalError("Not a metric on a final value: ") << metric.kind;
}

// The lookup goes by the action object, not its name: a rebuilt action with the same name is not
// found, so ask with the input's action.
Node* action_cost(const MinimizeActionCost& metric, const std::shared_ptr<ActionImpl>& action) {
    auto it = metric.costs.find(action);
    if (it == metric.costs.end()) throw InternalError("The following action does not have a cost: ") << action->name();
    return it->second;
}

// Expressions of the old action still refer to the old parameters after this; use fresh_parameters
// when they have to move along.
std::vector<std::shared_ptr<ParameterImpl>> copy_parameters(const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    std::vector<std::shared_ptr<ParameterImpl>> copies;
    for (const auto& p : parameters) copies.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
    return copies;
}

// The map is keyed by node pointer, so a substitution finds a parameter only where the expression
// holds the very node that make_parameter_reference returns for it.
FreshParameters fresh_parameters(ExpressionFactory& ef, const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    FreshParameters fresh;
    for (const auto& p : parameters) {
        auto copy = std::make_shared<ParameterImpl>(p->name(), p->type());
        fresh.parameters.push_back(copy);
        // Separate statements fix the order in which the two references are made; as arguments of
        // one emplace call their order would be unspecified.
        Node* to = ef.make_parameter_reference(copy);
        Node* from = ef.make_parameter_reference(p);
        fresh.map.emplace(from, to);
    }
    return fresh;
}

// Splits one level only: for a and (b and c) the result is a and the inner conjunction. Callers
// deal with a null post condition before they come here.
std::vector<Node*> post_condition_conjuncts(ExpressionFactory& ef, Node* post_condition) {
    if (ef.is_and(post_condition)) return std::vector<Node*>(post_condition->begin(), post_condition->end());
    return {post_condition};
}

Node* keep_post_condition_conjuncts(ExpressionFactory& ef, Node* post_condition, const std::function<bool(Node*)>& keep) {
    if (post_condition == nullptr) return nullptr;
    std::vector<Node*> kept;
    for (Node* conjunct : post_condition_conjuncts(ef, post_condition)) {
        if (keep(conjunct)) kept.push_back(conjunct);
    }
    return ef.make_and(kept);
}

Node* drop_post_condition_fluents(ExpressionFactory& ef, Node* post_condition, const std::function<bool(Node*)>& added) {
    return keep_post_condition_conjuncts(ef, post_condition, [&](Node* conjunct) {
        // Must come before the operand test: a fluent with arguments has operands too, and for
        // at(r) the first one is r, not the fluent. For a conjunct such as level == 3, `added` is
        // asked about level.
        if (ef.is_fluent_reference(conjunct)) return !added(conjunct);
        return conjunct->arity == 0 || !added(conjunct->child(0));
    });
}

// An action counts only if the entry under its name is the same object, so a namesake elsewhere
// does not end the search. Null is declared nowhere.
bool declares_action(const TypeScope& scope, const std::shared_ptr<ActionImpl>& action) {
    if (!action) return false;
    std::vector<const TypeScope*> pending{&scope};
    std::unordered_set<const TypeScope*> seen;
    while (!pending.empty()) {
        const TypeScope* current = pending.back();
        pending.pop_back();
        // A type reached by more than one path is searched once, which also ends the walk if types
        // refer back to each other.
        if (!seen.insert(current).second) continue;
        auto it = current->actions.find(action->name());
        if (it != current->actions.end() && it->second == action) return true;
        for (const auto& [_, type] : current->user_types) pending.push_back(type.get());
    }
    return false;
}

// Each kind has its own case, and a kind without one would be left out of the result. Unlike
// split_action_cost_metric, this does not refuse a second cost metric but rebuilds each one.
std::vector<std::shared_ptr<PlanQualityMetric>> rebuild_metrics(
    const ProblemInstanceImpl& problem, const std::unordered_map<std::shared_ptr<ActionImpl>, Node*>& costs,
    const std::function<Node*(Node*)>& rewrite) {
    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    for (const auto& m : problem.metrics) {
        switch (m->kind) {
            case MINIMIZE_MAKESPAN:
                metrics.push_back(m);
                break;
            case MINIMIZE_ACTION_COST: {
                // The actions of user types are passed on unchanged with
                // their types, and keep their costs.
                auto all = costs;
                const auto& input = static_cast<const MinimizeActionCost&>(*m).costs;
                walk_nested_user_types(problem, [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t) {
                    for (const auto& [_, member] : type->actions) {
                        // emplace does not overwrite, so a cost given by the caller wins over the
                        // input's. With costs {a2: 5} and input costs {a: 5, move: 2}, where only
                        // move belongs to a user type, the result is {a2: 5, move: 2}. A member
                        // without an input cost stays without one.
                        if (auto it = input.find(member); it != input.end()) all.emplace(member, it->second);
                    }
                });
                add_action_cost_metric(metrics, all);
                break;
            }
            case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
                metrics.push_back(rewrite_final_value_metric(*m, rewrite));
                break;
        }
    }
    return metrics;
}

// Under a timing t, the conjunction of x := 1 and y := 2 becomes two entries, t with x := 1 and t
// with y := 2. Without a timing the operands are appended bare.
void append_split_assignments(ExpressionFactory& ef, Node* e, std::vector<Node*>& out) {
    Node* timing = ef.is_temporal_expression(e) ? e->child(0) : nullptr;
    Node* body = timing ? e->child(1) : e;
    // Only the first operand is tested, so a conjunction of conditions stays whole. The arity test
    // has to precede child(0), as an empty conjunction has no first operand.
    if (!ef.is_and(body) || body->arity == 0 || !ef.is_assign(body->child(0))) {
        out.push_back(e);
        return;
    }
    for (Node* c : *body) out.push_back(timing ? ef.make_temporal_expression(timing, c) : c);
}

}  // namespace ruvel::model
