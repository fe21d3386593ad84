// Turning the path to a goal state into a partial-order plan: one step per
// action with its duration, and a precedence wherever two steps touch the
// same fluent in an order that matters (write after write and read after
// write by fluent, write after read by the reference). Steps that touch no
// common fluent may overlap in a schedule of the plan. A step with a
// simulated effect reads every fluent: its function is handed the whole
// state.
#include <algorithm>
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
#include "model/effect.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/named_reference.h"
#include "model/partial_order_temporal_plan.h"
#include "planners/common/compiler_steps.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::zavudod {

namespace {

using FluentHashSet = std::unordered_set<const model::FluentImpl*>;
using ReferenceSet = std::unordered_set<Node*>;

// A step already built, with what it reads and writes: the references it
// reads, the fluents it reads through a reference whose arguments are only
// known in a state, the fluents it writes and the references it writes
// whose arguments are instances; `reads_all` for a step that reads every
// fluent.
struct BuiltStep {
    POTPlan::StepPtr step;
    ReferenceSet reads;
    FluentHashSet loose_reads;
    FluentHashSet writes;
    ReferenceSet exact_writes;
    bool reads_all = false;

    bool reads_reference(const model::FluentImpl* fluent, Node* reference) const {
        return reads_all || reads.count(reference) != 0 || loose_reads.count(fluent) != 0;
    }
    bool reads_fluent(const model::ExpressionFactory& ef, const model::FluentImpl* fluent) const {
        return reads_all || loose_reads.count(fluent) != 0 ||
               std::any_of(reads.begin(), reads.end(),
                           [&](Node* r) { return ef.get_fluent_from_reference(r).get() == fluent; });
    }
};

// Whether every argument of the reference is an instance or a constant.
bool is_ground(const model::ExpressionFactory& ef, Node* reference) {
    for (Node* a : *reference) {
        if (!ef.is_instance_reference(a) && !ef.is_constant(a)) return false;
    }
    return true;
}

// The duration of the step of `action` that starts in `start`; the
// references an evaluated duration reads join `reads`.
rational step_duration(Environment& env, const FluentIndex& index, const SearchState& start,
                       const model::ActionImpl& action, model::ExpressionFreeVars& free_vars, ReferenceSet& reads) {
    if (auto constant = constant_duration(env, action)) return *constant;
    Node* expression = duration_assignment(env, action);
    if (expression == nullptr) throw InternalError("Actions duration not specified!") << " (in action " << action.name() << ")";
    const auto& read = free_vars(expression);
    reads.insert(read.begin(), read.end());
    ExpressionEvaluator evaluator(env, index, start);
    Node* value = evaluator(expression);
    auto duration = value == nullptr ? std::nullopt : model::numeric_constant(env.expression_factory, value);
    if (!duration) throw InternalError("Actions duration not specified!") << " (in action " << action.name() << ")";
    return *duration;
}

// Adds to `step` the precedences a write of `reference` asks for: after the
// latest earlier writer of its fluent, and after every earlier reader of the
// reference since the latest earlier writer of that very reference (readers
// before it were ordered before it when it was added, and it comes before
// this step). A reference whose arguments are only known in a state may be
// any reference of its fluent.
void order_write(const model::ExpressionFactory& ef, POTPlan& plan, const std::vector<BuiltStep>& earlier,
                 BuiltStep& step, Node* reference, bool any_reference) {
    const model::FluentImpl* fluent = ef.get_fluent_from_reference(reference).get();
    const bool ground = is_ground(ef, reference) && !any_reference;
    step.writes.insert(fluent);
    if (ground) step.exact_writes.insert(reference);
    for (std::size_t i = earlier.size(); i > 0; --i) {
        if (earlier[i - 1].writes.count(fluent) != 0) {
            plan.add_precedence(earlier[i - 1].step, step.step);
            break;
        }
    }
    std::size_t from = 0;
    for (std::size_t i = earlier.size(); ground && i > 0; --i) {
        if (earlier[i - 1].exact_writes.count(reference) != 0) {
            from = i - 1;
            break;
        }
    }
    for (std::size_t i = from; i < earlier.size(); ++i) {
        const BuiltStep& reader = earlier[i];
        const bool reads = ground ? reader.reads_reference(fluent, reference) : reader.reads_fluent(ef, fluent);
        if (reads) plan.add_precedence(reader.step, step.step);
    }
}

}  // namespace

std::shared_ptr<POTPlan> ZAvudodPlanner::build_plan(SearchState& goal) {
    Environment& environment = env();
    model::ExpressionFactory& ef = environment.expression_factory;
    model::ExpressionFreeVars free_vars(environment);
    model::ExpressionSimplifier simplify(environment);
    auto plan = std::make_shared<POTPlan>(environment);

    // Every step reads what the invariants and the landmarks read: the steps
    // that change it then run one at a time, so that the schedule passes
    // through the states of the path on those fluents.
    ReferenceSet everywhere;
    for (const auto* list : {&invariants, &landmarks}) {
        for (Node* condition : *list) {
            const auto& read = free_vars(condition);
            everywhere.insert(read.begin(), read.end());
        }
    }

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
        const rational duration = step_duration(environment, interpretation, *previous, *action, free_vars, step.reads);
        step.step = plan->add_step(rational(0), action, {}, duration, s->as_expression(interpretation, ef, k), nullptr);

        // What each statement touches, as validate reads it (`p or true`
        // reads p; a reference the caller's action names through a fluent
        // argument, any reference of its fluent). The statements that give
        // or constrain the duration read what their fluents hold when the
        // step starts, like its conditions.
        const auto* through = planning::named_through_fluents(*this, action);
        auto any_reference = [&](Node* r) {
            return through != nullptr && through->count(ef.get_fluent_from_reference(r).get()) != 0;
        };
        for (Node* e : action->expressions) {
            for (const model::StatementTouch& t : model::statement_touches(ef, simplify, e)) {
                if (t.writes)
                    order_write(ef, *plan, built, step, t.reference, any_reference(t.reference));
                else
                    step.reads.insert(t.reference);
                if (!t.writes && any_reference(t.reference))
                    step.loose_reads.insert(ef.get_fluent_from_reference(t.reference).get());
            }
        }
        for (const auto& simulated : action->simulated_effects()) {
            for (Node* reference : simulated->fluents) order_write(ef, *plan, built, step, reference, false);
        }
        if (!action->simulated_effects().empty()) {
            // After the latest earlier writer of every fluent.
            step.reads_all = true;
            std::unordered_set<const model::FluentImpl*> seen;
            for (std::size_t i = built.size(); i > 0; --i) {
                bool latest = false;
                for (const model::FluentImpl* fluent : built[i - 1].writes)
                    latest = seen.insert(fluent).second || latest;
                if (latest) plan->add_precedence(built[i - 1].step, step.step);
            }
        }
        step.reads.insert(everywhere.begin(), everywhere.end());
        for (Node* reference : step.reads) {
            if (!ef.is_fluent_reference(reference)) continue;
            const model::FluentImpl* fluent = ef.get_fluent_from_reference(reference).get();
            if (!is_ground(ef, reference)) step.loose_reads.insert(fluent);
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
