/*
 * Pads the flat input problem with the extra instances of a bounding problem while keeping its
 * plans the same. do_computation first settles which problem is read, checks it against the
 * bounding problem, and splits the instances into active and inactive ones. It then rebuilds the
 * actions and statements around that split. The split is kept in inactive_instances and
 * inactive_types, which the forall expansion and map_back both read, so do_computation has to run
 * before either of them. map_back undoes the steps in reverse: it swaps each action for its
 * source, drops what a post-condition says of inactive instances, and then goes through the
 * input's flattening if there was one.
 */
#include "compilers/bounder.h"

#include <map>
#include <string>
#include <vector>

#include "compilers/flattener.h"
#include "compilers/fresh_names.h"
#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_substituter.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/quantified_statements.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// Whether a forall of `statement`, at any depth, has a variable whose type
// takes an instance of one of `inactive`, the types of the inactive
// instances. Foralls stand as statements, bare or under a temporal
// annotation, and in the bodies of foralls.
bool ranges_over_inactive(const ExpressionFactory& ef, Node* statement,
                          const std::set<std::shared_ptr<TypeBase>>& inactive) {
    // The walk is cut short at the first matching variable, and that is the answer returned. The
    // test goes from the inactive type to the variable's type, so a variable of a base type
    // matches when only a derived type has an inactive instance. With no inactive types nothing
    // can match.
    return for_each_distinct_node(statement, [&](Node* n) {
        if (ef.is_forall(n)) {
            for (const auto& variable : ef.get_parameters_from_forall(n))
                for (const auto& type : inactive)
                    if (is_value_of(type, variable->type())) return NodeVisit::Stop;
            return NodeVisit::Descend;
        }
        // An annotation's interval holds no forall: it is passed at once.
        return ef.is_temporal_expression(n) ? NodeVisit::Descend : NodeVisit::Skip;
    });
}

}  // namespace

// Nothing is checked at construction: a null bounding problem is accepted here and refused once
// do_computation runs.
Bounder::Bounder(const std::shared_ptr<ProblemInstanceImpl>& problem,
                 std::shared_ptr<ProblemInstanceImpl> bounding_problem)
    : LimitedTransformer(problem, {}), bounding_problem(std::move(bounding_problem)) {}

Bounder::~Bounder() = default;

void Bounder::do_computation() {
    require_flat_problem(*input_problem, FlatPhase::Bounding);
    if (!bounding_problem) throw InvalidParameterError("No bounding problem was given to the bounder");
    // Objects of another environment cannot meet the input's objects: their
    // types and expressions would never compare equal.
    if (&bounding_problem->env() != &input_problem->env())
        throw InvalidParameterError("The bounding problem belongs to another environment than the problem to bound");
    // From here on the code reads `bounded`, not input_problem. The input's flattener is kept
    // because map_back needs it, and it stays null when no flattening took place. The bounding
    // problem's flattener is a temporary, since no plan is ever mapped back through it.
    bounded = input_problem;
    if (flattens_before_reading(*input_problem)) {
        input_flattener = std::make_shared<Flattener>(input_problem);
        bounded = input_flattener->get_result_problem();
    }
    if (flattens_before_reading(*bounding_problem))
        bounding_problem = Flattener(bounding_problem).get_result_problem();
    // This has to come before the split below, which tells active from inactive by name alone.
    // That is enough only because the check has established that an instance with a shared name is
    // the same object in both problems.
    check_bounding_problem(*bounded);

    const ProblemInstanceImpl& problem = *bounded;
    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;

    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (const auto& [name, instance] : bounding_problem->instance_map) {
        if (!problem.has_instance(name)) {
            inactive_instances.insert(instance);
            inactive_types.insert(instance->type());
        }
        instances.push_back(instance);
    }

    auto fluents = problem_fluents(problem);
    auto constants = problem_constants(problem);

    // One activity constant per user type: true for the active instances of
    // that type and of the types derived from it, false for the inactive ones.
    // A type without any instance gets none (a constant without a value could
    // not be written down): no object can bind a parameter of that type.
    auto boolean = mf.make_boolean_type();
    FreshNames names(&problem);
    unsigned long name_counter = 0;
    std::vector<std::shared_ptr<UserTypeImpl>> user_types;
    std::map<std::shared_ptr<TypeBase>, std::shared_ptr<ConstantImpl>> activity;
    for (const auto& [name, type] : problem.user_types) {
        user_types.push_back(type);
        auto table = std::make_shared<FunctionValueImpl>();
        for (const auto& instance : instances) {
            // An instance enters the table of its own type and of every type above it. With Truck
            // derived from Vehicle, t1 active and t2 inactive, the tables of both types hold t1 as
            // true and t2 as false.
            if (!is_value_of(instance->type(), type)) continue;
            table->add_assignment({ef.make_instance_reference(instance)},
                                  ef.make_boolean_constant(inactive_instances.count(instance) == 0));
        }
        if (!table->has_assignments()) {
            // The null entry marks a known type without instances. The action loop skips such a
            // type, whereas a type with no entry at all is an internal error.
            activity[type] = nullptr;
            continue;
        }
        const std::string& constant_name = names.plain_or_numbered("_is_active_" + name, name_counter);
        auto constant = mf.make_constant(constant_name, boolean, {},
                                         {std::make_shared<ParameterImpl>(names.parameter("p", {}), type)},
                                         {{"", table}});
        constants.push_back(constant);
        activity[type] = constant;
    }

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    // The action cost metric is held apart because its costs are keyed by the actions being
    // replaced. It is rebuilt alongside them and joins the other metrics after the loop.
    auto cost_metric = split_action_cost_metric(problem, metrics, "Multiple MINIMIZE_ACTION_COST metrics");

    Node* start = ef.make_point_interval(ef.make_start_anchor());
    std::vector<std::shared_ptr<ActionImpl>> actions;
    std::shared_ptr<MinimizeActionCost> new_costs = cost_metric ? std::make_shared<MinimizeActionCost>() : nullptr;
    for (const auto& [_, a] : problem.actions) {
        std::vector<std::shared_ptr<ParameterImpl>> parameters;
        std::unordered_map<Node*, Node*> renaming;
        std::vector<Node*> expressions;
        for (const auto& p : a->parameters()) {
            // The rebuilt action owns new parameters, so everything taken over from the old action
            // (statements and cost) must pass through the substituter, or it would still refer to
            // the old ones.
            parameters.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
            Node* reference = ef.make_parameter_reference(parameters.back());
            renaming[ef.make_parameter_reference(p)] = reference;
            if (!p->type()->is_user_defined()) continue;
            auto it = activity.find(p->type());
            if (it == activity.end())
                throw InternalError("Found a parameter of a user type unknown to the bounder: ")
                    << p->type()->reference_name();
            if (!it->second) continue;
            // The activity constant does not change over time, so checking it at the start covers
            // the whole run of the action.
            expressions.push_back(ef.make_temporal_expression(start, ef.make_constant_reference(it->second, {reference})));
        }
        ExpressionSubstituter substituter(env, renaming, {}, false);
        // Foralls are expanded before the parameters are renamed, and one statement may become
        // several, each of which is renamed by itself.
        for (Node* e : a->expressions)
            for (Node* statement : over_active_objects(e)) expressions.push_back(substituter(statement));
        // This local hides the member `bounded` for the rest of the loop body. The member still
        // holds the problem, and over_active_objects reads it in the next round.
        auto bounded = mf.make_action(a->name(), {}, a->is_process(), parameters, expressions, a->simulated_effects());
        // The value is an action of the problem that was read. If the input was flattened, that is
        // an action of the flattened problem, and map_back needs the flattener to reach the
        // input's own.
        actions_back_map.emplace(bounded, a);
        actions.push_back(bounded);
        if (cost_metric) {
            new_costs->costs.emplace(bounded, substituter(action_cost(*cost_metric, a)));
        }
    }
    if (new_costs) metrics.push_back(new_costs);

    std::vector<Node*> expressions;
    for (Node* e : problem_expressions(problem))
        for (Node* statement : over_active_objects(e)) expressions.push_back(statement);
    auto orderings = problem_label_orderings(problem);

    // This intermediate problem serves only to list the ground fluents over the full set of
    // instances, inactive ones included. The statements found from it are added to `expressions`,
    // and the result is then built from the same parts.
    auto first = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions, orderings,
                                          metrics);
    // Fluents over inactive instances get a fixed value at the start.
    for (Node* reference : first->all_ground_fluents(false)) {
        // One inactive argument is enough: with t1 active and l2 inactive, a fluent over (t1, l2)
        // gets a fixed value, while one over active instances only keeps what the input says of
        // it.
        bool over_inactive = false;
        for (Node* argument : *reference) {
            if (ef.is_instance_reference(argument) &&
                inactive_instances.count(ef.get_instance_from_reference(argument)) != 0) {
                over_inactive = true;
                break;
            }
        }
        if (!over_inactive) continue;
        auto fluent = ef.get_fluent_from_reference(reference);
        auto type = fluent->type();
        Node* value = nullptr;
        if (type->is_boolean()) {
            value = ef.make_boolean_constant(false);
        } else if (type->is_integer()) {
            value = ef.make_integer_constant(ruvel::integer(0));
        } else if (type->is_rational()) {
            value = ef.make_rational_constant(ruvel::rational(0));
        } else if (type->is_user_defined()) {
            // The first instance in the order of `instances` that fits the type is taken, and it
            // may itself be inactive.
            for (const auto& instance : instances) {
                if (is_value_of(instance->type(), type)) {
                    value = ef.make_instance_reference(instance);
                    break;
                }
            }
            if (value == nullptr)
                throw InternalError("No instance of type ")
                    << type->reference_name() << " to give the fluent " << fluent->name()
                    << " over an inactive instance";
        } else {
            throw InternalError("The fluent ")
                << fluent->name() << " over an inactive instance needs a fixed value, and its type "
                << type->reference_name() << " has none (only Boolean, numeric and user types have)";
        }
        expressions.push_back(ef.make_temporal_expression(start, ef.make_assign(reference, value)));
    }

    // The action objects are those of the intermediate problem, so the keys of actions_back_map
    // are the actions that plans for the result refer to.
    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions,
                                              orderings, metrics);
}

// Reads `bounded` and inactive_types, so both must be set before the first call. With Truck
// instances t1 active and t2 inactive, a forall over Truck is replaced by its statement for t1,
// while a forall over a type without inactive instances stays unexpanded.
std::vector<Node*> Bounder::over_active_objects(Node* statement) const {
    if (!ranges_over_inactive(bounded->env().expression_factory, statement, inactive_types)) return {statement};
    // The input problem has the active objects only.
    return expand_forall(*bounded, statement);
}

void Bounder::check_bounding_problem(const ProblemInstanceImpl& problem) const {
    // Every instance of the input stays, with its type: the statements of
    // the input name them.
    for (const auto& [name, instance] : problem.instance_map) {
        auto it = bounding_problem->instance_map.find(name);
        if (it == bounding_problem->instance_map.end())
            throw InvalidParameterError("The instance ")
                << name << " of the problem to bound is missing from the bounding problem";
        // The instances are compared as objects, not by name or content. When the type names
        // differ, the message gives both; when they agree, it says that the type is declared
        // otherwise.
        if (it->second != instance) {
            const std::string& type = instance->type()->reference_name();
            const std::string& other = it->second->type()->reference_name();
            throw InvalidParameterError("The instance ")
                << name << " of the problem to bound has the type " << type
                << ", and the instance of that name in the bounding problem "
                << (other == type ? "a type of that name declared otherwise" : "the type " + other);
        }
    }
    for (const auto& [name, instance] : bounding_problem->instance_map) {
        auto type = instance->type();
        auto it = problem.user_types.find(type->reference_name());
        // Looking the type up by name is not enough, since two distinct types may share one.
        // Activity constants are made only for the user types of the problem to bound, so the
        // instance's type must be one of those very objects.
        if (it == problem.user_types.end() || it->second != type)
            throw InvalidParameterError("The instance ")
                << name << " of the bounding problem has the type " << type->reference_name()
                << ", which is not a user type of the problem to bound";
    }
}

std::shared_ptr<Plan> Bounder::map_back(std::shared_ptr<Plan> plan) const {
    ExpressionFactory& ef = input_problem->env().expression_factory;
    // Whether the fluent reference of an equality has an inactive argument; a
    // conjunct that is no equality has no reference to look at.
    auto speaks_of_inactive = [&](Node* c) {
        // For an inactive t2, a conjunct such as f(t2) == false is recognised by the argument on
        // its left side and dropped, while f(t1) == true with t1 active stays in the
        // post-condition.
        if (c->arity != 2) return false;
        for (Node* argument : *c->child(0)) {
            if (ef.is_instance_reference(argument) &&
                inactive_instances.count(ef.get_instance_from_reference(argument)) != 0)
                return true;
        }
        return false;
    };
    auto back = map_plan(
        plan,
        [&](const PlanStepContent& step) {
            auto it = actions_back_map.find(step.action);
            if (it == actions_back_map.end()) throw InternalError("Found an action that is unknown to the bounder!");
            // A single equality is read as a conjunction of one.
            Node* post_condition = keep_post_condition_conjuncts(ef, step.post_condition,
                                                                 [&](Node* c) { return !speaks_of_inactive(c); });
            // The step's parameters carry over unchanged: the rebuilt action lists its parameters
            // in the same order as its source, and the active instances are the same objects in
            // both problems.
            return PlanStepContent{it->second, step.parameters, post_condition, nullptr};
        },
        "Unknown plan kind to be converted by bounder");
    // At this point the steps name actions of `bounded`, so a flattened input needs this second
    // mapping, and it must come last.
    return input_flattener ? input_flattener->map_back(back) : back;
}

}  // namespace ruvel::model
