// Turns a problem whose user types own fluents, constants, actions and
// nested user types into a flat problem. Every user type, at any depth,
// becomes a plain type named from its enclosing types ("_Robot_Arm"),
// derived from the flat types of its bases; every member becomes a top-level
// fluent, constant or action of the same kind ("_Robot_Arm_grasp") whose
// first parameter, "object", receives the object the member belongs to;
// instances of user types become instances of the flat types, and every
// statement, label ordering and metric is rewritten over the new symbols.
// Quantifiers and sets over a replaced user type range over the flat type.
//
// Plans map back to member actions called on their objects, over the input
// problem's own actions, instances and fluents; time-triggered plans map
// forward.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/fresh_names.h"

namespace ruvel::model {

class ConstantImpl;
class FluentImpl;
struct MinimizeActionCost;
class TypeBase;
class TypeScope;
class UserTypeImpl;
class ParameterImpl;

// Whether a problem needs flattening: some user type declared directly in
// the scope owns user types, fluents or actions of its own (constants do not
// count). Every consumer's compiler chain applies the flattener on this test.
bool needs_flattening(const TypeScope& scope);

// Whether the planners, the validator and the writers flatten the problem
// before they read it: when it needs flattening, and when a user type owns
// constants, which statements read through objects (`b1.seats`) and which
// the flattener makes top-level constants read on the objects, so that a
// member constant is read alike whatever else its type owns.
bool flattens_before_reading(const TypeScope& scope);

class Flattener;

// The flattener that the planners, the validator and the writers apply to a
// problem for which flattens_before_reading holds. Where the problem's user
// types own constants only and its states must keep the caller's fluents
// and objects, it is one that lifts the member constants in place
// (Flattener::lifting_constants_only): for a custom heuristic, which reads
// states through them (`read_by_caller`), and for an action's simulated
// effect, whose function does. Otherwise it flattens every type.
std::shared_ptr<Flattener> flattener_before_reading(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                                    bool read_by_caller = false);

class Flattener : public BasicTransformer {
public:
    explicit Flattener(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~Flattener() override;

    // A flattener that lifts the member constants of a problem whose user
    // types own nothing else (needs_flattening is false) and keeps its user
    // types, objects, fluents and simulated effects as they are: the states
    // of its result are those of the input, which a custom heuristic and a
    // simulated effect read through the caller's fluents and objects.
    // InternalError for a problem that needs flattening.
    static std::shared_ptr<Flattener> lifting_constants_only(const std::shared_ptr<ProblemInstanceImpl>& problem);

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    // A lifted action becomes its member action called on the instance given
    // as its first parameter; any other action of the flat problem becomes
    // the input action it was re-made from.
    ActionTuple map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                         std::vector<Node*> params) const override;
    // One image: the flat action, with the instance (when given) as first
    // parameter.
    std::vector<ActionImage> map_forward(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                                         std::vector<Node*> params) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // An expression of the flat problem as the input writes it, for
    // messages: a lifted member on an object becomes the member read through
    // that object ("_Robot_pos(r1)" -> "r1.pos"), or the member alone on the
    // object parameter of a lifted action ("pos", as the member action says
    // it); instances and re-made top-level fluents and constants become the
    // input's.
    Node* in_input_terms(Node* expression) const;

private:
    using FluentList = std::vector<std::shared_ptr<FluentImpl>>;
    using ConstantList = std::vector<std::shared_ptr<ConstantImpl>>;
    using ActionList = std::vector<std::shared_ptr<ActionImpl>>;
    using NodeMap = std::unordered_map<Node*, Node*>;
    using CostTable = std::unordered_map<std::shared_ptr<ActionImpl>, Node*>;

    // Re-creates the user types of `scope` and of the types nested in them,
    // a type before its nested types, siblings in name order.
    void build_types(std::vector<std::string>& path, std::vector<std::shared_ptr<UserTypeImpl>>& types,
                     std::shared_ptr<TypeScope> scope);
    // Lifts the fluents and constants of `type` (not of the types nested in
    // it). `path` ends with the name of `type`.
    void lift_members(std::vector<std::string>& path, FluentList& fluents, ConstantList& constants,
                      const std::shared_ptr<UserTypeImpl>& type, const NodeMap& instance_substitutions,
                      const NodeMap& head_substitutions);
    // Lifts the actions of `type` (not of the types nested in it); every
    // member fluent and constant is lifted already.
    void rewrite_types(std::vector<std::string>& path, ActionList& actions, const std::shared_ptr<UserTypeImpl>& type,
                       NodeMap& instance_substitutions, const NodeMap& head_substitutions,
                       const std::shared_ptr<MinimizeActionCost>& cost_metric, CostTable& costs);

    // The name of a flat type or a lifted member: "_", each enclosing type's
    // name followed by "_", then the own name; numbered when that is taken.
    const std::string& fresh_name(const std::vector<std::string>& path, const std::string& name);

    // The flat type standing for `type` when it is a replaced user type, else
    // `type` itself.
    std::shared_ptr<TypeBase> flat_type(const std::shared_ptr<TypeBase>& type) const;
    // The object parameter of type `owner`'s flat type, then a new parameter
    // per parameter of a member.
    std::vector<std::shared_ptr<ParameterImpl>> lifted_parameters(
        const std::shared_ptr<UserTypeImpl>& owner, const std::vector<std::shared_ptr<ParameterImpl>>& parameters);

    // One action application of the flat problem over the input problem:
    // instance, action and parameter values.
    ActionTuple step_back(Environment& env, const std::shared_ptr<ActionImpl>& action,
                          const std::vector<Node*>& params) const;
    Node* post_condition_back(Environment& env, Node* post_condition) const;
    std::vector<Node*> parameters_forward(Environment& env, const std::shared_ptr<InstanceImpl>& instance,
                                          const std::vector<Node*>& params) const;

    // Whether the user types stay (lifting_constants_only): each stands for
    // itself in user_types_map.
    bool keeps_types_ = false;
    // The names of flat types, lifted members and object parameters, seeded
    // with every name of the input; numbered from 0.
    FreshNames names_;
    unsigned long name_counter_ = 0;
    // Every user type of the input, at any depth, to its flat type.
    std::map<const std::shared_ptr<UserTypeImpl>, std::shared_ptr<UserTypeImpl>> user_types_map;
    // Member fluent and constant to the lifted one.
    std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>> fluents_map;
    std::unordered_map<std::shared_ptr<ConstantImpl>, std::shared_ptr<ConstantImpl>> constants_map;
    // Input action to flat action: lifted member actions and re-made
    // top-level actions alike.
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> actions_map;
    // Instance name to the instance of the flat problem.
    std::unordered_map<std::string, std::shared_ptr<InstanceImpl>> instances_map;
    // The inverse of actions_map.
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> actions_back_map;
    // Lifted fluent to member fluent.
    std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>> fluents_back_map;
    // Rebuilt instance to the input instance, and the same for references,
    // with the references of re-made top-level fluents and constants (without
    // arguments) to the input ones: what turns plan values back into the
    // input problem's vocabulary.
    std::unordered_map<std::shared_ptr<InstanceImpl>, std::shared_ptr<InstanceImpl>> instances_back_map;
    NodeMap instance_back_substitutions;
    NodeMap head_back_substitutions;
    // Input instance reference to the rebuilt instance's reference.
    NodeMap instance_forward_substitutions;
    // Lifted constant to member constant.
    std::unordered_map<std::shared_ptr<ConstantImpl>, std::shared_ptr<ConstantImpl>> constants_back_map;
    // The references of the object parameters of lifted actions.
    std::unordered_set<Node*> object_parameters;
};

}  // namespace ruvel::model
