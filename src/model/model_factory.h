// Makes every type, user type, set type, fluent, constant, action, instance
// and problem of an environment and keeps each family unique by content:
// value types in strong caches, the other families in weak registries from
// which each object withdraws itself when it dies.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/env_object.h"
#include "core/node.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/call_gate.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/problem_instance.h"
#include "model/set.h"
#include "model/user_type.h"
#include "model/weak_registry.h"

namespace ruvel::model {

class FunctionValueImpl;
class ParameterImpl;
struct PlanQualityMetric;

class ModelFactory : public EnvObject, public std::enable_shared_from_this<ModelFactory> {
public:
    explicit ModelFactory(Environment& env);
    ~ModelFactory() override;
    ModelFactory(const ModelFactory&) = delete;
    ModelFactory& operator=(const ModelFactory&) = delete;

    // Raises std::bad_weak_ptr when the factory has no shared owner.
    std::shared_ptr<ModelFactory> get_shared_ptr() { return shared_from_this(); }

    std::shared_ptr<BooleanTypeBase> make_boolean_type();
    std::shared_ptr<IntegerTypeBase> make_integer_type();
    // Both bounds; a lower bound above the upper one (an empty range) raises
    // InvalidParameterError naming the bounds.
    std::shared_ptr<IntegerTypeBase> make_integer_type(ruvel::integer lower, ruvel::integer upper);
    // One bound; true: it is the lower bound. The side must be a bool, so that
    // a second bound given as a plain number is never taken for a side.
    template <typename Side, std::enable_if_t<std::is_same_v<Side, bool>, int> = 0>
    std::shared_ptr<IntegerTypeBase> make_integer_type(ruvel::integer bound, Side is_lower) {
        return make_half_bounded_integer_type(std::move(bound), is_lower);
    }
    std::shared_ptr<RationalTypeBase> make_rational_type();
    std::shared_ptr<RationalTypeBase> make_rational_type(ruvel::rational lower, ruvel::rational upper);
    template <typename Side, std::enable_if_t<std::is_same_v<Side, bool>, int> = 0>
    std::shared_ptr<RationalTypeBase> make_rational_type(ruvel::rational bound, Side is_lower) {
        return make_half_bounded_rational_type(std::move(bound), is_lower);
    }
    std::shared_ptr<UnresolvedType> make_unresolved_type(const std::string& name);
    std::shared_ptr<UserTypeImpl> make_object_type();
    std::shared_ptr<SetTypeBase> make_set_type(std::shared_ptr<TypeBase> element);
    std::shared_ptr<UserTypeImpl> make_user_type(const std::string& name);
    // A new user type of that name, which make_user_type gives from then on;
    // a live type of the name keeps its declarations for those that hold it.
    std::shared_ptr<UserTypeImpl> make_new_user_type(const std::string& name);

    // `closed_world`: see FluentImpl::closed_world.
    std::shared_ptr<FluentImpl> make_fluent(const std::string& name, std::shared_ptr<TypeBase> type,
                                            const std::vector<std::string>& path,
                                            const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                                            bool closed_world = false);
    std::shared_ptr<ConstantImpl> make_constant(
        const std::string& name, std::shared_ptr<TypeBase> type, const std::vector<std::string>& path,
        const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
        const std::map<std::string, std::shared_ptr<FunctionValueImpl>>& values);
    std::shared_ptr<ActionImpl> make_action(
        const std::string& name, const std::vector<std::string>& path, bool is_process,
        const std::vector<std::shared_ptr<ParameterImpl>>& parameters, const std::vector<Node*>& expressions,
        const std::vector<std::shared_ptr<SimulatedEffectImpl>>& simulated_effects);
    std::shared_ptr<InstanceImpl> make_instance(const std::string& name, std::shared_ptr<UserTypeImpl> type);
    std::shared_ptr<ProblemInstanceImpl> make_problem_instance(
        const std::vector<std::shared_ptr<ActionImpl>>& actions,
        const std::vector<std::shared_ptr<FluentImpl>>& fluents,
        const std::vector<std::shared_ptr<ConstantImpl>>& constants,
        const std::vector<std::shared_ptr<InstanceImpl>>& instances,
        const std::vector<std::shared_ptr<UserTypeImpl>>& user_types, const std::vector<Node*>& expressions,
        const std::vector<std::pair<Node*, Node*>>& label_orderings,
        const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics);
    // The problem make_problem_instance makes, for a reader's intermediate
    // step: it takes the statements of `expressions` (which it leaves empty)
    // instead of copying them, and is not entered in the registry, so that no
    // content hash is computed and no equal problem is looked for.
    std::shared_ptr<ProblemInstanceImpl> make_transient_problem_instance(
        const std::vector<std::shared_ptr<ActionImpl>>& actions,
        const std::vector<std::shared_ptr<FluentImpl>>& fluents,
        const std::vector<std::shared_ptr<ConstantImpl>>& constants,
        const std::vector<std::shared_ptr<InstanceImpl>>& instances,
        const std::vector<std::shared_ptr<UserTypeImpl>>& user_types,
        Statements& expressions,
        const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics);

    // Called by the destructors of registered objects with their own address.
    void remove_user_type(UserTypeImpl* type);
    void remove_set_type(SetTypeBase* type);
    void remove_fluent(FluentImpl* fluent);
    void remove_constant(ConstantImpl* constant);
    void remove_action(ActionImpl* action);
    void remove_instance(InstanceImpl* instance);
    void remove_problem_instance(ProblemInstanceImpl* problem);

    // Number of live registered objects per family (for diagnostics and tests).
    std::size_t registered_user_types() const { return user_type_registry.size(); }
    std::size_t registered_set_types() const { return set_type_registry.size(); }
    std::size_t registered_fluents() const { return fluent_registry.size(); }
    std::size_t registered_constants() const { return constant_registry.size(); }
    std::size_t registered_actions() const { return action_registry.size(); }
    std::size_t registered_instances() const { return instance_registry.size(); }
    std::size_t registered_problems() const { return problem_registry.size(); }

    // The gate of the environment's library calls (call_gate.h). It lives
    // here because every object a handle designates refers weakly to this
    // factory: a call that locks that reference can read the gate while the
    // environment is being destroyed on another thread.
    CallGate calls;

private:
    std::shared_ptr<IntegerTypeBase> make_half_bounded_integer_type(ruvel::integer bound, bool is_lower);
    std::shared_ptr<RationalTypeBase> make_half_bounded_rational_type(ruvel::rational bound, bool is_lower);

    struct IntegerPairHash {
        std::size_t operator()(const std::pair<ruvel::integer, ruvel::integer>& p) const;
    };
    struct RationalPairHash {
        std::size_t operator()(const std::pair<ruvel::rational, ruvel::rational>& p) const;
    };
    struct IntegerSideHash {
        std::size_t operator()(const std::pair<ruvel::integer, bool>& p) const;
    };
    struct RationalSideHash {
        std::size_t operator()(const std::pair<ruvel::rational, bool>& p) const;
    };

    // A problem with the declarations, label orderings and metrics, without
    // statements.
    std::unique_ptr<ProblemInstanceImpl> problem_without_statements(
        const std::vector<std::shared_ptr<ActionImpl>>& actions,
        const std::vector<std::shared_ptr<FluentImpl>>& fluents,
        const std::vector<std::shared_ptr<ConstantImpl>>& constants,
        const std::vector<std::shared_ptr<InstanceImpl>>& instances,
        const std::vector<std::shared_ptr<UserTypeImpl>>& user_types,
        const std::vector<std::pair<Node*, Node*>>& label_orderings);
    // Gives the problem the label of the statement, when it has one.
    void add_label_of(ProblemInstanceImpl& problem, Node* statement);

    // Enters `object` unless an equal one lives; returns the one to use.
    template <typename T, typename Registry>
    std::shared_ptr<T> intern(std::unique_ptr<T> object, Registry& registry);

    std::shared_ptr<BooleanTypeBase> boolean_type;
    std::shared_ptr<RationalTypeBase> rational_type;
    std::unordered_map<std::pair<ruvel::rational, ruvel::rational>, std::shared_ptr<RationalTypeBase>,
                       RationalPairHash>
        rational_types;
    std::unordered_map<std::pair<ruvel::rational, bool>, std::shared_ptr<RationalTypeBase>, RationalSideHash>
        half_bounded_rational_types;
    std::shared_ptr<IntegerTypeBase> integer_type;
    std::unordered_map<std::pair<ruvel::integer, ruvel::integer>, std::shared_ptr<IntegerTypeBase>,
                       IntegerPairHash>
        integer_types;
    std::unordered_map<std::pair<ruvel::integer, bool>, std::shared_ptr<IntegerTypeBase>, IntegerSideHash>
        half_bounded_integer_types;
    std::unordered_map<std::shared_ptr<TypeBase>, std::shared_ptr<SetTypeBase>> set_types;
    WeakRegistry<SetTypeBase, SetTypeHash, SetTypeEquality> set_type_registry;
    WeakRegistry<UserTypeImpl, UserTypeHash, UserTypeEquality> user_type_registry;
    WeakRegistry<FluentImpl, FluentHash, FluentEquality> fluent_registry;
    WeakRegistry<ConstantImpl, ConstantHash, ConstantEquality> constant_registry;
    WeakRegistry<ActionImpl, ActionHash, ActionEquality> action_registry;
    WeakRegistry<InstanceImpl, InstanceHash, InstanceEquality> instance_registry;
    WeakRegistry<ProblemInstanceImpl, ProblemInstanceHash, ProblemInstanceEquality> problem_registry;
    std::unordered_map<std::string, std::shared_ptr<UnresolvedType>> unresolved_types;
    std::unordered_map<std::string, std::shared_ptr<SetTypeBase>> unresolved_set_types;
    std::shared_ptr<UserTypeImpl> object_type;
};

}  // namespace ruvel::model
