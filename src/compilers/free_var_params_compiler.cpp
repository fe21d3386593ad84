/*
 * Takes fluent reads out of the arguments of other applications, and out of Boolean assigned
 * values, by adding action parameters that stand for the values read. Each added parameter is tied
 * to its read by an equality condition at the same interval: at(next(r)) becomes at(_p0) with
 * next(r) == _p0. For each action, do_computation first collects the reads, then replaces whole
 * Boolean values, then lifts the collected reads, and renames the action's own parameters last.
 * Added parameters follow the action's own, so mapping a plan back is a matter of cutting each
 * step's values to the input action's length.
 */
#include "compilers/free_var_params_compiler.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/expression_fun_apply.h"
#include "compilers/fresh_names.h"
#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/type_checker.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// Timed applications of one count, in creation order of their nodes so that
// the added parameters are numbered the same way on every run.
struct SerialLess {
    bool operator()(const Node* a, const Node* b) const { return a->id < b->id; }
};
using LiftingTable = std::map<unsigned long, std::set<Node*, SerialLess>>;

}  // namespace

FreeVarParamsCompiler::FreeVarParamsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                             ClosedWorld closed_world)
    : LimitedTransformer(problem, {}, closed_world) {}

FreeVarParamsCompiler::~FreeVarParamsCompiler() = default;

void FreeVarParamsCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    require_flat_problem(problem, FlatPhase::FreeVarParams);

    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;

    auto fluents = problem_fluents(problem);
    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);
    auto user_types = problem_user_types(problem);

    ExpressionFreeVars free_vars(env);
    ExpressionFunApply fun_apply(env);
    ExpressionTypeChecker type_checker(env);
    // A statement without an annotation counts as one at the start point. It thus shares its
    // interval, and so its added parameters, with statements written at the start.
    Node* start_point = ef.make_point_interval(ef.make_start_anchor());
    auto interval_of = [&](Node* e) { return ef.is_temporal_expression(e) ? e->child(0) : start_point; };
    auto inner_of = [&](Node* e) { return ef.is_temporal_expression(e) ? e->child(1) : e; };
    // Counts the different fluent applications in an expression, nested ones included: 2 for
    // f(g(x)). An application therefore counts more than any application inside it, which the
    // lifting order depends on.
    auto fluent_count = [&](Node* n) { return static_cast<unsigned long>(free_vars(n).size()); };
    auto is_effect = [&](Node* e) { return ef.is_assign(e) || ef.is_increase(e) || ef.is_decrease(e); };
    auto remake_effect = [&](Node* e, Node* target, Node* value) {
        if (ef.is_increase(e)) return ef.make_increase(target, value);
        if (ef.is_decrease(e)) return ef.make_decrease(target, value);
        return ef.make_assign(target, value);
    };

    // A Boolean value that an and, or or implication makes of several reads
    // is lifted whole: an operand may decide it without the others (p or q
    // with q true), and an equality per read would read them all, also a
    // fluent that has no value.
    auto whole_value = [&](Node* inner) {
        if (!ef.is_assign(inner) || !type_checker(inner->child(0))->is_boolean()) return false;
        Node* v = inner->child(1);
        // With fluents p and q, b := p or q has two reads and is lifted whole. With only one read,
        // the value is lifted through that read instead.
        return (ef.is_and(v) || ef.is_or(v) || ef.is_imply(v)) && fluent_count(v) >= 2;
    };

    // Added parameters are named "_p" and a number counted per action, apart
    // from the action's parameters and from every symbol.
    FreshNames names(&problem);

    // The metrics are kept: a rewritten action costs what the action costs,
    // on its own copies of the action's parameters, and runs as long.
    std::vector<std::shared_ptr<PlanQualityMetric>> other_metrics;
    auto cost_metric = split_action_cost_metric(problem, other_metrics, "Multiple MINIMIZE_ACTION_COST metrics");
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> costs;

    std::vector<std::shared_ptr<ActionImpl>> result_actions;
    std::vector<std::shared_ptr<ActionImpl>> made;
    std::vector<std::pair<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>> entries;
    InterruptionPoll poll;
    for (const auto& [_, action] : problem.actions) {
        poll();
        // Collection of the applications to lift, by interval.
        LiftingTable table;
        auto add = [&](Node* interval, Node* application) {
            // The set keeps one entry per application and interval: statements that read next(r)
            // at the same interval share a parameter, while reads at two intervals get two, since
            // the value may change in between.
            table[fluent_count(application)].insert(ef.make_temporal_expression(interval, application));
        };
        std::vector<Node*> whole_values;
        std::unordered_set<const FluentImpl*> through_fluents;
        for (Node* e : action->expressions) {
            Node* interval = interval_of(e);
            Node* inner = inner_of(e);
            // A statement passed over here adds nothing to the table, but the lifting below still
            // rewrites it when it reads, at the same interval, an application that another
            // statement put there.
            if (!lifts_nested_reads(ef, fun_apply, inner)) continue;
            const auto& applications = fun_apply(inner);
            const bool whole = whole_value(inner);
            if (whole) whole_values.push_back(e);
            // The set is copied: walking the value below may grow the memo.
            const std::vector<Node*> ordered(applications.begin(), applications.end());
            for (Node* a : ordered) {
                // An application that reads no fluent can stay where it is.
                if (fluent_count(a) == 0) continue;
                // In a Boolean assignment not lifted whole, the reads in the value are lifted
                // themselves, not just their arguments: b := p becomes b := _p0 with p == _p0.
                if (!whole && ef.is_assign(inner) && type_checker(inner->child(0))->is_boolean() &&
                    free_vars(inner->child(1)).count(a) != 0) {
                    add(interval, a);
                }
                for (Node* argument : *a) {
                    // The outer fluent is noted when an argument contains a fluent at any depth,
                    // whereas the next test lifts only an argument that is itself a fluent
                    // application.
                    if (ef.is_fluent_reference(a) && fluent_count(argument) != 0)
                        through_fluents.insert(ef.get_fluent_from_reference(a).get());
                    if (ef.is_fluent_reference(argument)) add(interval, argument);
                }
            }
        }

        // With nothing to lift, the input action itself goes into the result and is mapped to
        // itself, so input_action finds it like a rewritten one and its cost needs no renaming.
        if (table.empty() && whole_values.empty()) {
            result_actions.push_back(action);
            entries.emplace_back(action, action);
            if (cost_metric) costs[action] = action_cost(*cost_metric, action);
            continue;
        }

        std::vector<std::shared_ptr<ParameterImpl>> added;
        std::vector<Node*> expressions;
        unsigned long counter = 0;
        // Named apart from the structured binding, which clang 14 does not
        // capture.
        const auto& own_parameters = action->parameters();
        auto added_name = [&] {
            std::vector<std::shared_ptr<ParameterImpl>> others = own_parameters;
            others.insert(others.end(), added.begin(), added.end());
            return names.numbered_parameter("_p", counter, others);
        };
        // Whole values first: [I] b := v becomes [I] b := _pN and [I] v == _pN.
        for (Node* x : action->expressions) {
            // This runs before the lifting because the equality made here takes over the value v:
            // nested reads in v were collected too, and the loop below finds them in that
            // equality.
            if (std::find(whole_values.begin(), whole_values.end(), x) == whole_values.end()) {
                expressions.push_back(x);
                continue;
            }
            Node* inner = inner_of(x);
            auto parameter = std::make_shared<ParameterImpl>(added_name(), type_checker(inner->child(0)));
            added.push_back(parameter);
            Node* reference = ef.make_parameter_reference(parameter);
            Node* assignment = ef.make_assign(inner->child(0), reference);
            expressions.push_back(ef.is_temporal_expression(x) ? ef.make_temporal_expression(x->child(0), assignment)
                                                                : assignment);
            // The assignment keeps its form, timed or not, but the equality is always timed; for
            // an assignment without an annotation it falls on the start point.
            expressions.push_back(ef.make_temporal_expression(interval_of(x), ef.make_equals(inner->child(1), reference)));
        }
        // Lifting, from the largest fluent count down.
        for (auto level = table.rbegin(); level != table.rend(); ++level) {
            // For f(g(h(x))), g(h(x)) has count 2 and goes first, giving f(_p0) and g(h(x)) ==
            // _p0. Then h(x), with count 1, turns the equality into g(_p1) == _p0 and adds h(x) ==
            // _p1. In the opposite order, g(h(x)) would already read g(_p0) and no longer be
            // found.
            for (Node* timed : level->second) {
                Node* interval = timed->child(0);
                Node* application = timed->child(1);
                auto parameter =
                    std::make_shared<ParameterImpl>(added_name(), ef.get_fluent_from_reference(application)->type());
                added.push_back(parameter);
                Node* reference = ef.make_parameter_reference(parameter);
                ExpressionSubstituter substituter(env, {{application, reference}}, {}, false);
                Node* equality = ef.make_equals(application, reference);

                std::vector<Node*> rewritten;
                for (Node* x : expressions) {
                    Node* ix = interval_of(x);
                    Node* ex = inner_of(x);
                    // Only statements at the entry's own interval are rewritten: the parameter
                    // holds the value at that interval, and a read at another one may give a
                    // different value.
                    if (ix != interval || free_vars(ex).count(application) == 0) {
                        rewritten.push_back(x);
                    } else if (is_effect(ex) && ex->child(0) == application) {
                        // The target stays: only a read of it in the value is
                        // lifted. This holds for increases and decreases too,
                        // whose target must stay a fluent.
                        if (free_vars(ex->child(1)).count(application) != 0) {
                            // With n lifted as _p0, n := n + 1 becomes n := _p0 + 1 together with
                            // n == _p0. Substituting in the whole effect would make the parameter
                            // its target.
                            rewritten.push_back(ef.make_temporal_expression(
                                ix, remake_effect(ex, application, substituter(ex->child(1)))));
                            rewritten.push_back(ef.make_temporal_expression(ix, equality));
                        } else {
                            // The application is only written here, not read, so no equality is
                            // needed.
                            rewritten.push_back(x);
                        }
                    } else {
                        rewritten.push_back(substituter(x));
                        // The equality still holds the arguments of the application, so it must
                        // join the list that the lower counts go over, where reads nested in it
                        // are lifted in turn.
                        rewritten.push_back(ef.make_temporal_expression(ix, equality));
                    }
                }
                expressions = std::move(rewritten);
            }
        }

        // The rewritten action gets parameters of its own: the input action
        // keeps its parameter objects, whose owner it stays.
        auto [parameters, renaming] = fresh_parameters(ef, action->parameters());
        // The added parameters must come last, since map_back for plans keeps only the leading
        // values of a step.
        parameters.insert(parameters.end(), added.begin(), added.end());
        ExpressionSubstituter rename(env, renaming, {}, false);
        if (!renaming.empty()) {
            // Renaming has to follow the lifting: the table holds applications over the input
            // action's parameters, which would not match renamed statements. The added equalities
            // are in the list by now and are renamed with the rest.
            for (Node*& x : expressions) x = rename(x);
        }
        auto rewritten_action = mf.make_action(action->name(), {}, action->is_process(), parameters, expressions,
                                               action->simulated_effects());
        result_actions.push_back(rewritten_action);
        entries.emplace_back(rewritten_action, action);
        if (!through_fluents.empty())
            named_through_fluents_.emplace(rewritten_action.get(), std::move(through_fluents));
        // The cost is renamed but not lifted, so it reads the new action's copies and none of the
        // added parameters.
        if (cost_metric) costs[rewritten_action] = rename(action_cost(*cost_metric, action));
    }

    auto expressions = problem_expressions(problem);
    auto orderings = problem_label_orderings(problem);
    auto result = mf.make_problem_instance(result_actions, fluents, constants, instances, user_types, expressions,
                                           orderings, rebuild_metrics(problem, costs, [](Node* e) { return e; }));
    // The map and the result are set only once the problem has been built, so an exception in the
    // loop above leaves both as they were.
    for (auto& [from, to] : entries) action_map[from] = to;
    result_problem = result;
}

// Expects an action of the result problem. An action that was not rewritten, or that has no such
// fluent, gets a reference to one shared empty set rather than an error.
const std::unordered_set<const FluentImpl*>& FreeVarParamsCompiler::named_through_fluents(
    const ActionImpl* action) const {
    static const std::unordered_set<const FluentImpl*> none;
    auto it = named_through_fluents_.find(action);
    return it == named_through_fluents_.end() ? none : it->second;
}

// Unchanged actions are in the map as their own images, so a failed lookup means that the action
// is not from the result problem or that do_computation has not completed.
const std::shared_ptr<ActionImpl>& FreeVarParamsCompiler::input_action(const std::shared_ptr<ActionImpl>& action) const {
    auto it = action_map.find(action);
    if (it == action_map.end()) throw InternalError("Found an action that is unknown to the transformer!");
    return it->second;
}

BasicTransformer::ActionTuple FreeVarParamsCompiler::map_back(std::shared_ptr<InstanceImpl> instance,
                                                              std::shared_ptr<ActionImpl> action,
                                                              std::vector<Node*> params) const {
    return {instance, input_action(action), params};
}

std::shared_ptr<Plan> FreeVarParamsCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_plan(
        plan,
        [&](const PlanStepContent& step) {
            const auto& action = input_action(step.action);
            const std::size_t n = action->parameters().size();
            // Checked before the copy, which would otherwise run past the end of the step's
            // values.
            if (step.parameters.size() < n)
                throw InternalError("Missing parameters initialization in the transformer map-back!");
            // For an action with 2 parameters and 3 added ones, a step carries 5 values and the
            // first 2 are kept.
            std::vector<Node*> values(step.parameters.begin(), step.parameters.begin() + n);
            return PlanStepContent{action, values, step.post_condition, step.instance};
        },
        "Unknown plan kind to be converted by the transformer");
}

}  // namespace ruvel::model
