// The flattener's walk over the tree of user types: flat types, and the
// lifting of member fluents, constants and actions.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "compilers/flattener.h"
#include "compilers/instantiation_walker.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_substituter.h"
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
#include "model/user_type.h"

namespace ruvel::model {

// Joining with underscores is not unique: path {"A_B"} and path {"A", "B"} both turn "c" into
// "_A_B_c". A taken name therefore gets a number, and types and members draw on the same counter.
const std::string& Flattener::fresh_name(const std::vector<std::string>& path, const std::string& name) {
    std::string out = "_";
    for (const auto& component : path) out += component + "_";
    return names_.plain_or_numbered(out + name, name_counter_);
}

// Strips and counts the set layers, looks up the innermost type and wraps the flat type in as many
// layers again: a set of sets of Robot gives sets = 2 and two make_set_type calls. The answer
// depends on user_types_map, so build_types must have entered a type before its flat type can be
// found.
std::shared_ptr<TypeBase> Flattener::flat_type(const std::shared_ptr<TypeBase>& type) const {
    // A set type, at any depth of nesting, becomes the set type over the flat
    // element type: the input's user types are not part of the flat problem.
    std::size_t sets = 0;
    std::shared_ptr<TypeBase> element = type;
    while (element->is_set()) {
        element = std::static_pointer_cast<SetTypeBase>(element)->type();
        ++sets;
    }
    auto user_type = std::dynamic_pointer_cast<UserTypeImpl>(element);
    auto it = user_type ? user_types_map.find(user_type) : user_types_map.end();
    // Returns the type as passed in, not the stripped element, so a set over a type that is not
    // replaced keeps its layers.
    if (it == user_types_map.end()) return type;
    std::shared_ptr<TypeBase> flat = it->second;
    ModelFactory& mf = *input_problem->env().model_factory;
    for (; sets > 0; --sets) flat = mf.make_set_type(flat);
    return flat;
}

// The object parameter comes first, so parameter i of the member sits at index i + 1;
// rewrite_types relies on this shift. An owner that build_types has not entered makes at() throw.
std::vector<std::shared_ptr<ParameterImpl>> Flattener::lifted_parameters(
    const std::shared_ptr<UserTypeImpl>& owner, const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    std::vector<std::shared_ptr<ParameterImpl>> out;
    out.push_back(std::make_shared<ParameterImpl>(names_.parameter("object", parameters), user_types_map.at(owner)));
    for (const auto& p : parameters) out.push_back(std::make_shared<ParameterImpl>(p->name(), flat_type(p->type())));
    return out;
}

// Works in three passes: create and register the flat types, renew those whose existing bases
// disagree, then add the bases. `path` serves as scratch space and is back at its initial length
// on return.
void Flattener::build_types(std::vector<std::string>& path, std::vector<std::shared_ptr<UserTypeImpl>>& types,
                            std::shared_ptr<TypeScope> scope) {
    ModelFactory& mf = *input_problem->env().model_factory;
    const std::size_t base = path.size();
    walk_nested_user_types(*scope, [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t depth) {
        // `path` names the types that own `type`.
        path.resize(base + depth);
        // A kept type is entered as its own image, so flat_type and lifted_parameters need no
        // special case for that mode, and no name is used up.
        auto flat = keeps_types_ ? type : mf.make_user_type(fresh_name(path, type->name()));
        types.push_back(flat);
        user_types_map[type] = flat;
        // Left in place for the types nested in this one: after Robot at depth 0, Arm at depth 1
        // keeps {Robot}, while the next sibling of Robot cuts it off again.
        path.push_back(type->name());
    });
    path.resize(base);
    if (keeps_types_) return;
    // A flat type derives from the flat types of its type's bases, so that
    // an instance of a subtype is still a value of its base type. Flat types
    // are shared by name with other flattenings (a bounding problem's meets
    // its input's), but one that has other bases already is another type:
    // it is made anew, and so, in turn, are the flat types below it.
    auto flat_bases = [&](const std::shared_ptr<UserTypeImpl>& type) {
        std::unordered_set<std::shared_ptr<TypeBase>> bases;
        for (const auto& base_type : type->base_types()) bases.insert(flat_type(base_type));
        return bases;
    };
    // Renewing a flat type changes what flat_bases gives for the types derived from it, possibly
    // ones this pass has already gone by, so passes repeat until one renews nothing. A flat type
    // without bases is accepted as it is, since its bases are added below.
    for (bool renewed = true; renewed;) {
        renewed = false;
        for (auto& [type, flat] : user_types_map) {
            if (flat->base_types().empty() || flat->base_types() == flat_bases(type)) continue;
            auto fresh = mf.make_new_user_type(flat->name());
            // `types` holds the same pointer as the map and must follow it; otherwise the caller's
            // list would keep the discarded type.
            std::replace(types.begin(), types.end(), flat, fresh);
            flat = fresh;
            renewed = true;
        }
    }
    // Bases go in only now that no flat type will be replaced; added earlier, they could point to
    // a discarded type.
    for (const auto& [type, flat] : user_types_map) {
        for (const auto& base_type : flat_bases(type)) flat->add_base_type(base_type);
    }
}

// Needs user_types_map for the signatures and instances_map for the owners of constant values.
// rewrite_types reads the fluents_map and constants_map entries made here.
void Flattener::lift_members(std::vector<std::string>& path, FluentList& fluents, ConstantList& constants,
                             const std::shared_ptr<UserTypeImpl>& type, const NodeMap& instance_substitutions,
                             const NodeMap& head_substitutions) {
    Environment& env = input_problem->env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;

    for (const auto& [name, member] : type->fluents) {
        auto lifted = mf.make_fluent(fresh_name(path, name), flat_type(member->type()), {},
                                     lifted_parameters(type, member->parameters()));
        fluents.push_back(lifted);
        fluents_map[member] = lifted;
        fluents_back_map[lifted] = member;
    }

    for (const auto& [name, member] : type->constants) {
        auto parameters = lifted_parameters(type, member->parameters());
        ExpressionSubstituter substitute(env, instance_substitutions, head_substitutions, false);
        auto value = std::make_shared<FunctionValueImpl>();
        // The values per owner merge into one function value with the owner as first argument:
        // seats = 4 for b1 and 7 for b2 becomes (b1) -> 4, (b2) -> 7. With parameters, b1's entry
        // (x) -> v becomes (b1, x) -> v.
        for (const auto& [owner, owner_value] : member->all_values()) {
            auto instance = instances_map.find(owner);
            if (instance == instances_map.end())
                throw InternalError("Found a value of constant ")
                    << member->name() << " for an unknown instance: " << owner;
            Node* object = substitute(ef.make_instance_reference(instance->second));
            // An owner without a value adds no assignment, but its name has still been checked
            // against the known instances.
            if (!owner_value) continue;
            if (member->has_parameters()) {
                for (const auto& [arguments, v] : owner_value->assignments()) {
                    std::vector<Node*> lifted_arguments{object};
                    for (Node* a : arguments) lifted_arguments.push_back(substitute(a));
                    value->add_assignment(lifted_arguments, substitute(v));
                }
            } else if (Node* v = owner_value->default_value()) {
                // A constant without parameters holds its value as the default; a null default
                // adds no assignment.
                value->add_assignment({object}, substitute(v));
            }
        }
        auto lifted = mf.make_constant(fresh_name(path, name), flat_type(member->type()), {}, parameters,
                                       {{"", value}});
        constants.push_back(lifted);
        constants_map[member] = lifted;
        constants_back_map[lifted] = member;
    }
}

void Flattener::rewrite_types(std::vector<std::string>& path, ActionList& actions,
                              const std::shared_ptr<UserTypeImpl>& type, NodeMap& instance_substitutions,
                              const NodeMap& head_substitutions, const std::shared_ptr<MinimizeActionCost>& cost_metric,
                              CostTable& costs) {
    Environment& env = input_problem->env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;

    for (const auto& [name, member] : type->actions) {
        if (!member->simulated_effects().empty())
            throw InternalError("Flattening cannot be applied to problem with simulated effects");
        auto parameters = lifted_parameters(type, member->parameters());
        object_parameters.insert(ef.make_parameter_reference(parameters[0]));
        for (std::size_t i = 0; i < member->parameters().size(); ++i) {
            // Index 0 is the object, hence the shift by one. The entries stay in the caller's map
            // after this action, keyed by the member's own parameter references.
            instance_substitutions[ef.make_parameter_reference(member->parameters()[i])] =
                ef.make_parameter_reference(parameters[i + 1]);
        }
        ExpressionSubstituter substitute(env, instance_substitutions, head_substitutions, false);
        InstantiateWalker instantiate(env, fluents_map, constants_map, ef.make_parameter_reference(parameters[0]),
                                      &user_types_map);
        std::vector<Node*> expressions;
        // The walker turns member reads into lifted ones on the object parameter, pos into
        // _Robot_pos(object); the substitution then replaces the member's parameters and the
        // input's instances.
        for (Node* e : member->expressions) expressions.push_back(substitute(instantiate(e)));
        auto lifted = mf.make_action(fresh_name(path, name), {}, member->is_process(), parameters, expressions, {});
        actions.push_back(lifted);
        actions_map[member] = lifted;
        actions_back_map[lifted] = member;
        // The cost may read the member's parameters and fluents, so it needs the same two rewrites
        // as the body.
        if (cost_metric) costs.emplace(lifted, substitute(instantiate(action_cost(*cost_metric, member))));
    }
}

}  // namespace ruvel::model
