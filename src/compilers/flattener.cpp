/*
 * Turns a problem whose user types own members into a flat one and translates plans and
 * expressions between the two. The computation goes from types to instances, top-level symbols and
 * lifted members, and only then rewrites actions, conditions and metrics, because the later stages
 * use substitutions filled by the earlier ones. The maps it leaves behind, kept in both
 * directions, serve the plan and expression translations, which therefore need a finished
 * computation. A second mode keeps the user types and lifts only their constants.
 */
#include "compilers/flattener.h"

#include <functional>
#include <string>

#include "compilers/instantiation_walker.h"
#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_substituter.h"
#include "core/log.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/set.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

const char* const kFlattenerPlanKindMessage = "Unknown plan kind to be converted by flattener";

// Rewrites flat expressions in the input's terms (Flattener::in_input_terms):
// the arguments first, then each lifted member applied to its object.
class InputTerms : public ExpressionSubstituter {
public:
    using FluentsBack = std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>;
    using ConstantsBack = std::unordered_map<std::shared_ptr<ConstantImpl>, std::shared_ptr<ConstantImpl>>;

    InputTerms(Environment& env, const std::unordered_map<Node*, Node*>& instances,
               const std::unordered_map<Node*, Node*>& heads, const FluentsBack& fluents,
               const ConstantsBack& constants, const std::unordered_set<Node*>& objects)
        : ExpressionSubstituter(env, instances, heads, false),
          fluents_(fluents),
          constants_(constants),
          objects_(objects) {}

    // A lifted member carries its object as first argument: a flat f(o, a) becomes o.f(a), or
    // plain f(a) when o is one of the object parameters. Fluents outside the map, and references
    // without arguments, which have no object to split off, get the ordinary substitution.
    Node* walk_fluent_reference(Node* n) const override {
        auto member = fluents_.find(factory().get_fluent_from_reference(n));
        if (member == fluents_.end() || n->arity == 0) return ExpressionSubstituter::walk_fluent_reference(n);
        std::vector<Node*> args = rebuilt_children(n);
        return on_object(args.front(), factory().make_fluent_reference(member->second, rest(args)));
    }

    Node* walk_constant_reference(Node* n) const override {
        auto member = constants_.find(factory().get_constant_from_reference(n));
        if (member == constants_.end() || n->arity == 0) return ExpressionSubstituter::walk_constant_reference(n);
        std::vector<Node*> args = rebuilt_children(n);
        return on_object(args.front(), factory().make_constant_reference(member->second, rest(args)));
    }

private:
    // Needs at least one argument; both callers have turned away arity 0 before this is reached.
    static std::vector<Node*> rest(const std::vector<Node*>& args) { return {args.begin() + 1, args.end()}; }

    // The object arrives already rewritten and is looked up as a node. Members of an object
    // parameter are named without a scope.
    Node* on_object(Node* object, Node* member) const {
        return objects_.count(object) != 0 ? member : factory().make_scoping(object, member);
    }

    // These are references into the flattener's own maps, so a walker must not outlive the
    // flattener it was built from.
    const FluentsBack& fluents_;
    const ConstantsBack& constants_;
    const std::unordered_set<Node*>& objects_;
};

}  // namespace

// Constants do not count here, as they can be lifted while the types stay. There is no need to
// descend: a nested type is itself a reason to flatten.
bool needs_flattening(const TypeScope& scope) {
    for (const auto& [_, type] : scope.user_types) {
        if (!type->actions.empty() || !type->fluents.empty() || !type->user_types.empty()) return true;
    }
    return false;
}

bool flattens_before_reading(const TypeScope& scope) {
    if (needs_flattening(scope)) return true;
    // Once the first test has failed, no type in this scope has nested types, so this loop sees
    // every constant a user type owns.
    for (const auto& [_, type] : scope.user_types) {
        if (!type->constants.empty()) return true;
    }
    return false;
}

std::shared_ptr<Flattener> flattener_before_reading(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                                    bool read_by_caller) {
    // Full flattening throws on simulated effects, so a problem that has them but needs no
    // flattening gets the constants-only mode even when the caller does not read it. With
    // structured types there is no such choice: the full flattener is returned whatever the
    // actions contain.
    if (!needs_flattening(*problem)) {
        bool simulated = false;
        for (const auto& [_, action] : problem->actions) simulated = simulated || !action->simulated_effects().empty();
        if (read_by_caller || simulated) return Flattener::lifting_constants_only(problem);
    }
    return std::make_shared<Flattener>(problem);
}

Flattener::Flattener(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem), names_(problem.get()) {}

Flattener::~Flattener() = default;

std::shared_ptr<Flattener> Flattener::lifting_constants_only(const std::shared_ptr<ProblemInstanceImpl>& problem) {
    // Kept types would still own their actions, fluents and nested types, so such a problem is
    // refused here and not halfway through the computation.
    if (needs_flattening(*problem))
        throw InternalError("Only the constants of user types that own nothing else can be lifted in place");
    auto flattener = std::make_shared<Flattener>(problem);
    // Must be set before the computation runs, which reads it to decide how types are instantiated
    // and what happens to simulated effects.
    flattener->keeps_types_ = true;
    return flattener;
}

void Flattener::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;

    RUVEL_LOG(DEBUG) << "Flattener started!";

    RUVEL_LOG(DEBUG) << "--> Re-introduce the user-types as a non-structured enumerations";
    std::vector<std::string> path;
    std::vector<std::shared_ptr<UserTypeImpl>> types;
    // Comes first because the instances, parameters and symbols below all take their types from
    // the outcome.
    build_types(path, types, input_problem);
    // The factory holds set types over user types weakly and the lifted
    // symbols name theirs weakly too: the set types over the flat types live
    // here until the flat problem holds them.
    std::vector<std::shared_ptr<SetTypeBase>> set_types;
    for (const auto& type : types) set_types.push_back(mf.make_set_type(type));

    RUVEL_LOG(DEBUG) << "--> Re-introduce the top-level instances, fluents and constants";
    NodeMap instance_substitutions;
    NodeMap head_substitutions;
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (const auto& [name, instance] : problem.instance_map) {
        auto type = user_types_map.find(instance->type());
        if (type == user_types_map.end()) {
            // The type is not replaced, so the input's instance is shared and needs no
            // substitution in either direction.
            instances.push_back(instance);
        } else {
            auto flat = mf.make_instance(name, type->second);
            Node* old_reference = ef.make_instance_reference(instance);
            Node* new_reference = ef.make_instance_reference(flat);
            // The local map drives the rewriting in this method; the forward and back maps outlive
            // it and translate plan parameters later.
            instance_substitutions[old_reference] = new_reference;
            instance_forward_substitutions[old_reference] = new_reference;
            instance_back_substitutions[new_reference] = old_reference;
            instances_back_map[flat] = instance;
            instances.push_back(flat);
        }
        instances_map[name] = instances.back();
    }

    // The parameters of a top-level symbol: those of a replaced user type
    // become new parameters of the flat type, the others stay.
    auto top_level_parameters = [&](const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
        std::vector<std::shared_ptr<ParameterImpl>> out;
        for (const auto& p : parameters) {
            auto type = flat_type(p->type());
            // An unchanged parameter stays the same object, so references to it remain valid. The
            // action loop below relies on this when it compares pointers to find the parameters to
            // rename.
            out.push_back(type == p->type() ? p : std::make_shared<ParameterImpl>(p->name(), type));
        }
        return out;
    };

    FluentList fluents;
    for (const auto& [name, fluent] : problem.fluents) {
        auto remade = mf.make_fluent(name, flat_type(fluent->type()), fluent->path(),
                                     top_level_parameters(fluent->parameters()), fluent->closed_world());
        // The key is the reference without arguments even when the fluent has parameters, so one
        // entry stands for the symbol in all its applications. Fluents are re-made even if their
        // types stay, hence every one of them gets an entry.
        head_substitutions[ef.make_fluent_reference(fluent, {})] = ef.make_fluent_reference(remade, {});
        head_back_substitutions[ef.make_fluent_reference(remade, {})] = ef.make_fluent_reference(fluent, {});
        fluents.push_back(remade);
    }

    ConstantList constants;
    for (const auto& [name, constant] : problem.constants) {
        auto parameters = top_level_parameters(constant->parameters());
        // Built anew in each round, so that it starts with the entries of all fluents and of the
        // constants handled before this one.
        ExpressionSubstituter substitute(env, instance_substitutions, head_substitutions, false);
        std::map<std::string, std::shared_ptr<FunctionValueImpl>> values;
        // A constant without a top-level value is re-made without one.
        if (auto old_value = constant->value()) {
            auto value = std::make_shared<FunctionValueImpl>();
            // With parameters, both sides of each assignment are rewritten: (a) -> b becomes (a')
            // -> b' when a and b are replaced instances. Without parameters, the single value is
            // stored under an empty argument list, and a null one leaves the table empty.
            if (constant->has_parameters()) {
                for (const auto& [arguments, v] : old_value->assignments()) {
                    std::vector<Node*> new_arguments;
                    for (Node* a : arguments) new_arguments.push_back(substitute(a));
                    value->add_assignment(new_arguments, substitute(v));
                }
            } else if (Node* v = old_value->default_value()) {
                value->add_assignment({}, substitute(v));
            }
            values[""] = value;
        }
        auto remade = mf.make_constant(name, flat_type(constant->type()), constant->path(), parameters, values);
        head_substitutions[ef.make_constant_reference(constant, {})] = ef.make_constant_reference(remade, {});
        head_back_substitutions[ef.make_constant_reference(remade, {})] = ef.make_constant_reference(constant, {});
        constants.push_back(remade);
    }

    // Stays null when the problem has no action costs, and then the top-level actions add nothing
    // to the cost table. A second such metric is refused because the costs of all actions are
    // gathered in one table.
    std::shared_ptr<MinimizeActionCost> cost_metric;
    for (const auto& metric : problem.metrics) {
        if (metric->kind != MINIMIZE_ACTION_COST) continue;
        if (cost_metric) throw InternalError("Multiple MINIMIZE_ACTION_COST metrics");
        cost_metric = std::static_pointer_cast<MinimizeActionCost>(metric);
    }

    // Every member fluent and constant is lifted before any member action is
    // rewritten, so that an action may read the members of any type.
    // Types are visited in name order, each before the types nested in it.
    auto with_path = [&](const std::function<void(const std::shared_ptr<UserTypeImpl>&)>& visit) {
        walk_nested_user_types(problem, [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t depth) {
            // Cuts the path back to the parents of this type. After A at depth 0 and B inside it
            // at depth 1 the path is {A, B}; a following top-level C resizes it to 0 and leaves
            // {C}. Since parents come before their nested types, the resize never has to pad.
            path.resize(depth);
            path.push_back(type->name());
            visit(type);
        });
        path.clear();
    };
    with_path([&](const std::shared_ptr<UserTypeImpl>& type) {
        lift_members(path, fluents, constants, type, instance_substitutions, head_substitutions);
    });
    ActionList actions;
    CostTable costs;
    with_path([&](const std::shared_ptr<UserTypeImpl>& type) {
        rewrite_types(path, actions, type, instance_substitutions, head_substitutions, cost_metric, costs);
    });

    // Created after the members are lifted, because it resolves reads through the fluent and
    // constant maps. With kept types it is given no type map.
    InstantiateWalker instantiate(env, fluents_map, constants_map, nullptr, keeps_types_ ? nullptr : &user_types_map);
    ExpressionSubstituter substitute(env, instance_substitutions, head_substitutions, false);
    // Scoped reads become reads of lifted symbols first; instances and top-level symbols are
    // replaced in the outcome, so that objects moved into arguments are translated too.
    auto rewrite = [&](Node* e) { return substitute(instantiate(e)); };

    for (const auto& [name, action] : problem.actions) {
        // A simulated effect reads and writes the input's fluents, which
        // only kept types leave as they are.
        if (!keeps_types_ && !action->simulated_effects().empty())
            throw InternalError("Flattening cannot be applied to problem with simulated effects");
        auto parameters = top_level_parameters(action->parameters());
        NodeMap renaming;
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            // The new list has the same length and order as the old one, so positions match. For
            // parameters (r, n) where only the type of r is replaced, the map gets one entry, for
            // r.
            if (parameters[i] != action->parameters()[i])
                renaming[ef.make_parameter_reference(action->parameters()[i])] =
                    ef.make_parameter_reference(parameters[i]);
        }
        ExpressionSubstituter rename(env, renaming, {}, false);
        std::vector<Node*> expressions;
        // The rewriting is shared by all actions while the renaming belongs to this one, so it is
        // applied last and separately.
        for (Node* e : action->expressions) expressions.push_back(rename(rewrite(e)));
        // Dropping the simulated effects when types are replaced loses nothing, since the check
        // above has thrown if there were any.
        auto remade = mf.make_action(name, action->path(), action->is_process(), parameters, expressions,
                                     keeps_types_ ? action->simulated_effects()
                                                  : std::vector<std::shared_ptr<SimulatedEffectImpl>>{});
        actions.push_back(remade);
        actions_map[action] = remade;
        actions_back_map[remade] = action;
        // A cost may mention the action's parameters, so it needs the same renaming as the body.
        // It is keyed by the re-made action, the one the flat problem contains.
        if (cost_metric) costs.emplace(remade, rename(rewrite(action_cost(*cost_metric, action))));
    }

    RUVEL_LOG(DEBUG) << "--> Rewrite the expressions to get rid of scoping";
    std::vector<Node*> expressions;
    // Statements of the problem itself belong to no action, so the parameter renaming is not
    // applied.
    for (Node* e : problem.expressions) expressions.push_back(rewrite(e));
    std::vector<std::pair<Node*, Node*>> orderings;
    for (const auto& [first, second] : problem.label_orderings) {
        // Rewrite the earlier label first: argument evaluation order is unspecified.
        Node* before = rewrite(first);
        orderings.emplace_back(before, rewrite(second));
    }

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    for (const auto& metric : problem.metrics) {
        switch (metric->kind) {
            case MINIMIZE_MAKESPAN:
                // Makespan refers to no symbol of the problem, so the metric object can be shared.
                metrics.push_back(metric);
                break;
            case MINIMIZE_ACTION_COST: {
                // A new metric is built so that the input's own cost table stays as it is. By now
                // the costs of member and top-level actions have been gathered.
                auto rebuilt = std::make_shared<MinimizeActionCost>();
                rebuilt->costs = costs;
                metrics.push_back(rebuilt);
                break;
            }
            case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
                metrics.push_back(rewrite_final_value_metric(*metric, rewrite));
                break;
        }
    }

    result_problem =
        mf.make_problem_instance(actions, fluents, constants, instances, types, expressions, orderings, metrics);
    RUVEL_LOG(DEBUG) << "Flattening completed!";
}

// Splits a flat step into object, input action and values. An action missing from the back map
// counts as its own original.
BasicTransformer::ActionTuple Flattener::step_back(Environment& env, const std::shared_ptr<ActionImpl>& action,
                                                   const std::vector<Node*>& params) const {
    ExpressionFactory& ef = env.expression_factory;
    auto found = actions_back_map.find(action);
    const std::shared_ptr<ActionImpl>& original = found == actions_back_map.end() ? action : found->second;
    ExpressionSubstituter substitute(env, instance_back_substitutions, {}, false);
    std::shared_ptr<InstanceImpl> instance;
    std::vector<Node*> values;
    for (std::size_t i = 0; i < params.size(); ++i) {
        // A differing parameter count marks a lifted member action, whose object was put in front.
        // A flat move(r, a, b) made from a two-parameter move has 3 against 2, so r becomes the
        // instance and (a, b) the values; with equal counts all parameters are values and the
        // instance stays null.
        if (i == 0 && action->parameters().size() != original->parameters().size()) {
            if (!ef.is_instance_reference(params[0]))
                throw InternalError("Invalid object parameter for action ") << action->name();
            instance = ef.get_instance_from_reference(params[0]);
            // An instance without an entry was shared with the input problem and is returned as it
            // is.
            auto back = instances_back_map.find(instance);
            if (back != instances_back_map.end()) instance = back->second;
            continue;
        }
        values.push_back(substitute(params[i]));
    }
    return {instance, original, values};
}

// Translates the conjuncts one by one in their order and joins them again; a null post-condition
// stays null.
Node* Flattener::post_condition_back(Environment& env, Node* post_condition) const {
    if (post_condition == nullptr) return nullptr;
    ExpressionFactory& ef = env.expression_factory;
    ExpressionSubstituter substitute(env, instance_back_substitutions, head_back_substitutions, false);
    std::vector<Node*> conjuncts;
    for (Node* c : post_condition_conjuncts(ef, post_condition)) {
        // Only an equality with a fluent application on its left names a
        // member; anything else is only translated back.
        if (c->arity != 2) {
            conjuncts.push_back(substitute(c));
            continue;
        }
        Node* reference = c->child(0);
        // A lifted fluent has at least its object as argument, so a reference without arguments
        // cannot be one.
        if (reference->arity == 0) {
            conjuncts.push_back(substitute(c));
            continue;
        }
        auto member = fluents_back_map.find(ef.get_fluent_from_reference(reference));
        if (member == fluents_back_map.end()) {
            conjuncts.push_back(substitute(c));
            continue;
        }
        std::vector<Node*> arguments;
        // Starts at 1 because argument 0 is the object, which becomes the scope. For level(r) == 5
        // the loop adds nothing and the result is r.level == 5.
        for (std::size_t i = 1; i < reference->arity; ++i) arguments.push_back(substitute(reference->child(i)));
        Node* scoped =
            ef.make_scoping(substitute(reference->child(0)), ef.make_fluent_reference(member->second, arguments));
        conjuncts.push_back(ef.make_equals(scoped, substitute(c->child(1))));
    }
    return ef.make_and(conjuncts);
}

// The instance passed in is ignored: in the flat problem the object is the first parameter, from
// which the step translation recovers it.
BasicTransformer::ActionTuple Flattener::map_back(std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl> action,
                                                  std::vector<Node*> params) const {
    return step_back(input_problem->env(), action, params);
}

std::shared_ptr<Plan> Flattener::map_back(std::shared_ptr<Plan> plan) const {
    // Nodes are built in the plan's own environment; the input problem's is used only when there
    // is no plan.
    Environment& env = plan ? plan->env() : input_problem->env();
    return map_plan(
        plan,
        [&](const PlanStepContent& step) {
            auto [instance, action, values] = step_back(env, step.action, step.parameters);
            return PlanStepContent{action, values, post_condition_back(env, step.post_condition), instance};
        },
        kFlattenerPlanKindMessage);
}

Node* Flattener::in_input_terms(Node* expression) const {
    // The walker lives for this call only, which keeps its references into the flattener's maps
    // valid.
    InputTerms rewrite(input_problem->env(), instance_back_substitutions, head_back_substitutions, fluents_back_map,
                       constants_back_map, object_parameters);
    return rewrite(expression);
}

// The reverse of the split made when mapping back: an instance r with parameters (a, b) gives (r',
// a', b'), while a null instance adds nothing in front. Values without a substitution pass through
// unchanged.
std::vector<Node*> Flattener::parameters_forward(Environment& env, const std::shared_ptr<InstanceImpl>& instance,
                                                 const std::vector<Node*>& params) const {
    ExpressionSubstituter substitute(env, instance_forward_substitutions, {}, false);
    std::vector<Node*> values;
    if (instance) values.push_back(substitute(env.expression_factory.make_instance_reference(instance)));
    for (Node* p : params) values.push_back(substitute(p));
    return values;
}

std::vector<BasicTransformer::ActionImage> Flattener::map_forward(std::shared_ptr<InstanceImpl> instance,
                                                                  std::shared_ptr<ActionImpl> action,
                                                                  std::vector<Node*> params) const {
    auto found = actions_map.find(action);
    if (found == actions_map.end()) throw InternalError("Found an action that is unknown to the flattener!");
    // Each input action has one flat counterpart, so the list holds a single image. Its instance
    // is null because the object now travels among the parameters.
    return {{nullptr, found->second, parameters_forward(input_problem->env(), instance, params), nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> Flattener::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_time_triggered_plan(
        plan,
        [&](const PlanStepContent& step) {
            // Unlike the way back, an action missing from the map is an error here, since every
            // action of the flattened problem should have been recorded.
            auto found = actions_map.find(step.action);
            if (found == actions_map.end()) throw InternalError("Found an action that is unknown to the flattener!");
            // The flat step has neither post-condition nor instance. The plan's environment is
            // read inside this function, so only when there is a step to convert.
            return PlanStepContent{found->second, parameters_forward(plan->env(), step.instance, step.parameters),
                                   nullptr, nullptr};
        },
        kFlattenerPlanKindMessage);
}

}  // namespace ruvel::model
