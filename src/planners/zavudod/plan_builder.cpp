// Turning the path to a goal state into a partial-order plan: one step per
// action with its duration, and a precedence wherever two steps touch the
// same fluent in an order that matters (write after write and read after
// write by fluent, write after read by the exact reference).
#include <deque>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/free_vars.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/partial_order_temporal_plan.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::zavudod {

namespace {

using FluentSet = std::unordered_set<std::shared_ptr<model::FluentImpl>>;
using ReferenceSet = std::unordered_set<Node*>;

// A step already built, with the fluents it writes and the references it
// reads.
struct BuiltStep {
    POTPlan::StepPtr step;
    ReferenceSet reads;
    FluentSet writes;
};

[[noreturn]] void refuse_duration() { throw InternalError("Actions duration not specified!"); }

// The first duration assignment or equality of the action, when it fixes the
// duration to a constant.
std::optional<rational> constant_duration(Environment& env, const model::ActionImpl& action) {
    model::ExpressionFactory& ef = env.expression_factory;
    for (Node* e : action.expressions) {
        if ((ef.is_assign(e) || ef.is_equals(e)) && ef.is_duration_anchor(e->child(0))) {
            model::ExpressionSimplifier simplify(env);
            return model::numeric_constant(ef, simplify(e->child(1)));
        }
    }
    return std::nullopt;
}

// The duration of the first duration assignment, evaluated in the state the
// step starts from; the references it reads join `reads`.
rational evaluated_duration(Environment& env, const FluentIndex& index, const SearchState& start,
                            const model::ActionImpl& action, model::ExpressionFreeVars& free_vars,
                            ReferenceSet& reads) {
    model::ExpressionFactory& ef = env.expression_factory;
    for (Node* e : action.expressions) {
        if (!ef.is_assign(e) || !ef.is_duration_anchor(e->child(0))) continue;
        const auto& read = free_vars(e->child(1));
        reads.insert(read.begin(), read.end());
        ExpressionEvaluator evaluator(env, index, start);
        Node* value = evaluator(e->child(1));
        if (value == nullptr) refuse_duration();
        auto duration = model::numeric_constant(ef, value);
        if (!duration) refuse_duration();
        return *duration;
    }
    refuse_duration();
}

// Adds to `step` the precedences a write of `reference` asks for: after the
// latest earlier writer of its fluent, and after every earlier reader of the
// exact reference from that writer on.
void order_write(POTPlan& plan, const std::vector<BuiltStep>& earlier, BuiltStep& step,
                 const std::shared_ptr<model::FluentImpl>& fluent, Node* reference) {
    step.writes.insert(fluent);
    std::size_t from = 0;
    for (std::size_t i = earlier.size(); i > 0; --i) {
        if (earlier[i - 1].writes.count(fluent) != 0) {
            plan.add_precedence(earlier[i - 1].step, step.step);
            from = i - 1;
            break;
        }
    }
    for (std::size_t i = from; i < earlier.size(); ++i) {
        if (earlier[i].reads.count(reference) != 0) plan.add_precedence(earlier[i].step, step.step);
    }
}

}  // namespace

std::shared_ptr<POTPlan> ZAvudodPlanner::build_plan(SearchState& goal) {
    Environment& environment = env();
    model::ExpressionFactory& ef = environment.expression_factory;
    model::ExpressionFreeVars free_vars(environment);
    auto plan = std::make_shared<POTPlan>(environment);

    std::deque<const SearchState*> path;
    const SearchState* previous = &goal;
    for (const SearchState* s = &goal; s != nullptr; s = s->parent()) {
        if (s->last_action())
            path.push_front(s);
        else
            previous = s;
    }

    std::vector<BuiltStep> built;
    built.reserve(path.size());
    integer k(0);
    for (const SearchState* s : path) {
        const std::shared_ptr<model::ActionImpl>& action = s->last_action();
        BuiltStep step;
        std::optional<rational> duration = constant_duration(environment, *action);
        if (!duration) duration = evaluated_duration(environment, interpretation, *previous, *action, free_vars, step.reads);
        step.step = plan->add_step(rational(0), action, {}, *duration, s->as_expression(interpretation, ef, k), nullptr);

        ClassicalAction classical(problem, action);
        const auto& condition_reads = free_vars(classical.condition());
        step.reads.insert(condition_reads.begin(), condition_reads.end());
        for (const auto& [reference, effect] : classical.effects()) {
            order_write(*plan, built, step, ef.get_fluent_from_reference(reference), reference);
            const auto& value_reads = free_vars(effect->value);
            step.reads.insert(value_reads.begin(), value_reads.end());
        }
        for (const auto& simulated : classical.simulated_effects()) {
            for (Node* reference : simulated->fluents)
                order_write(*plan, built, step, ef.get_fluent_from_reference(reference), reference);
        }
        for (Node* reference : step.reads) {
            auto fluent = ef.get_fluent_from_reference(reference);
            for (std::size_t i = built.size(); i > 0; --i) {
                if (built[i - 1].writes.count(fluent) != 0) {
                    plan->add_precedence(built[i - 1].step, step.step);
                    break;
                }
            }
        }
        built.push_back(std::move(step));
        previous = s;
        k = k + integer(1);
    }
    return plan;
}

}  // namespace ruvel::zavudod
