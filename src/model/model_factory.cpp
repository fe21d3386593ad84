/*
 * Builds the model objects of an environment so that requests with equal content share one object.
 * Value types sit in maps that own them and live at least as long as the factory. The other
 * families are built as a candidate and passed to intern, which returns a live equal object or
 * enters the candidate in a weak registry. Content therefore has to be complete before intern,
 * while parameter ownership and the registered mark come after it. Transient problems skip intern
 * altogether.
 */
#include "model/model_factory.h"

#include <functional>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/interruption.h"
#include "model/environment.h"
#include "model/function_value.h"
#include "model/metrics.h"
#include "model/parameter.h"
#include "model/time_folding.h"

namespace ruvel::model {

std::size_t ModelFactory::IntegerPairHash::operator()(const std::pair<ruvel::integer, ruvel::integer>& p) const {
    IntegerValueHash h;
    return hash_combine(h(p.first), h(p.second));
}

std::size_t ModelFactory::RationalPairHash::operator()(const std::pair<ruvel::rational, ruvel::rational>& p) const {
    RationalValueHash h;
    return hash_combine(h(p.first), h(p.second));
}

// The side enters the hash beside the bound, because the type from 5 upwards and the type up to 5
// are different keys.
std::size_t ModelFactory::IntegerSideHash::operator()(const std::pair<ruvel::integer, bool>& p) const {
    return hash_combine(IntegerValueHash{}(p.first), p.second ? 1 : 0);
}

std::size_t ModelFactory::RationalSideHash::operator()(const std::pair<ruvel::rational, bool>& p) const {
    return hash_combine(RationalValueHash{}(p.first), p.second ? 1 : 0);
}

ModelFactory::ModelFactory(Environment& env) : EnvObject(env) {}

ModelFactory::~ModelFactory() = default;

// ---- value types: strong caches ----

std::shared_ptr<BooleanTypeBase> ModelFactory::make_boolean_type() {
    if (!boolean_type) boolean_type = std::make_shared<BooleanTypeBase>();
    return boolean_type;
}

std::shared_ptr<IntegerTypeBase> ModelFactory::make_integer_type() {
    if (!integer_type) integer_type = std::make_shared<IntegerTypeBase>();
    return integer_type;
}

std::shared_ptr<IntegerTypeBase> ModelFactory::make_integer_type(ruvel::integer lower, ruvel::integer upper) {
    // Checked before the map is touched, so a refused range leaves no slot behind. Equal bounds
    // pass: [3, 3] holds one value, while [5, 3] is refused because 3 < 5.
    if (upper < lower) {
        throw InvalidParameterError("The integer type [") << lower << ", " << upper
                                                          << "] is empty: its lower bound is above its upper bound";
    }
    // operator[] creates a null slot for bounds not seen yet, and the reference lets the next line
    // fill it without a second lookup.
    auto& slot = integer_types[{lower, upper}];
    if (!slot) slot = std::make_shared<IntegerTypeBase>(lower, upper);
    return slot;
}

std::shared_ptr<IntegerTypeBase> ModelFactory::make_half_bounded_integer_type(ruvel::integer bound, bool is_lower) {
    auto& slot = half_bounded_integer_types[{bound, is_lower}];
    if (!slot) slot = std::make_shared<IntegerTypeBase>(bound, is_lower);
    return slot;
}

std::shared_ptr<RationalTypeBase> ModelFactory::make_rational_type() {
    if (!rational_type) rational_type = std::make_shared<RationalTypeBase>();
    return rational_type;
}

std::shared_ptr<RationalTypeBase> ModelFactory::make_rational_type(ruvel::rational lower, ruvel::rational upper) {
    if (upper < lower) {
        throw InvalidParameterError("The rational type [") << lower << ", " << upper
                                                           << "] is empty: its lower bound is above its upper bound";
    }
    auto& slot = rational_types[{lower, upper}];
    if (!slot) slot = std::make_shared<RationalTypeBase>(lower, upper);
    return slot;
}

std::shared_ptr<RationalTypeBase> ModelFactory::make_half_bounded_rational_type(ruvel::rational bound, bool is_lower) {
    auto& slot = half_bounded_rational_types[{bound, is_lower}];
    if (!slot) slot = std::make_shared<RationalTypeBase>(bound, is_lower);
    return slot;
}

std::shared_ptr<UnresolvedType> ModelFactory::make_unresolved_type(const std::string& name) {
    auto& slot = unresolved_types[name];
    if (!slot) slot = std::make_shared<UnresolvedType>(env_, name);
    return slot;
}

std::shared_ptr<UserTypeImpl> ModelFactory::make_object_type() {
    // Held by a field of its own and not entered in user_type_registry, so it is neither found nor
    // withdrawn there.
    if (!object_type) object_type = std::make_shared<UserTypeImpl>(env_, "object", false);
    return object_type;
}

// ---- registered families ----

template <typename T, typename Registry>
std::shared_ptr<T> ModelFactory::intern(std::unique_ptr<T> object, Registry& registry) {
    // A live equal object wins, and the candidate is consumed either way. The registry holds its
    // objects weakly, so the returned pointer is what keeps a newly entered one alive.
    if (auto live = registry.find(object.get())) return live;  // the new object dies unregistered
    std::shared_ptr<T> owner(std::move(object));
    registry.insert(owner);
    return owner;
}

std::shared_ptr<SetTypeBase> ModelFactory::make_set_type(std::shared_ptr<TypeBase> element) {
    // An unresolved element is keyed by its name, a user type goes through the weak registry, and
    // the rest are keyed by element pointer, which serves as a content key because this factory
    // makes value types unique. A strong entry for a user type would own its key and keep that
    // type alive.
    if (auto unresolved = std::dynamic_pointer_cast<UnresolvedType>(element)) {
        auto& slot = unresolved_set_types[unresolved->name()];
        if (!slot) slot = std::make_shared<SetTypeBase>(env_, element);
        return slot;
    }
    if (std::dynamic_pointer_cast<UserTypeImpl>(element)) {
        auto result = intern(std::make_unique<SetTypeBase>(env_, element), set_type_registry);
        result->set_shared();
        return result;
    }
    auto& slot = set_types[element];
    if (!slot) slot = std::make_shared<SetTypeBase>(env_, element);
    return slot;
}

std::shared_ptr<UserTypeImpl> ModelFactory::make_user_type(const std::string& name) {
    auto result = intern(std::make_unique<UserTypeImpl>(env_, name, false), user_type_registry);
    result->registered = true;
    return result;
}

std::shared_ptr<UserTypeImpl> ModelFactory::make_new_user_type(const std::string& name) {
    auto type = std::make_unique<UserTypeImpl>(env_, name, false);
    // The live type is taken out by address, so intern finds nothing equal and enters the new one.
    // When the old type dies later, it withdraws its own address, which leaves the new entry of
    // the same name in place.
    if (auto live = user_type_registry.find(type.get())) user_type_registry.remove(live.get());
    auto result = intern(std::move(type), user_type_registry);
    result->registered = true;
    return result;
}

namespace {

// Registered owners of parameters: the object now declares them.
template <typename T>
void adopt_parameters(const std::shared_ptr<T>& owner) {
    // Weak, so that the link from a parameter back to its owner does not keep the owner alive.
    std::weak_ptr<ParametricObject> weak = std::static_pointer_cast<ParametricObject>(owner);
    for (const auto& p : owner->parameters()) p->set_owner(weak);
}

}  // namespace

std::shared_ptr<FluentImpl> ModelFactory::make_fluent(const std::string& name, std::shared_ptr<TypeBase> type,
                                                      const std::vector<std::string>& path,
                                                      const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                                                      bool closed_world) {
    auto fluent = std::make_unique<FluentImpl>(*this, name, type, path, closed_world);
    for (const auto& p : parameters) fluent->add_parameter(p);
    // Kept only to be compared after intern, not to be dereferenced, as the candidate may be gone
    // by then. A live equal object existed beside the candidate, so their addresses differ and the
    // comparison is reliable.
    const FluentImpl* raw = fluent.get();
    auto result = intern(std::move(fluent), fluent_registry);
    // Only a newly entered fluent adopts its parameters. When an equal one was already live, it
    // has its own, and the parameters passed in are given no owner here.
    if (result.get() == raw) {
        adopt_parameters(result);
        result->set_shared();
    }
    return result;
}

std::shared_ptr<ConstantImpl> ModelFactory::make_constant(
    const std::string& name, std::shared_ptr<TypeBase> type, const std::vector<std::string>& path,
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
    const std::map<std::string, std::shared_ptr<FunctionValueImpl>>& values) {
    auto constant = std::make_unique<ConstantImpl>(*this, name, type, path);
    for (const auto& p : parameters) constant->add_parameter(p);
    for (const auto& [owner, value] : values) constant->set_value(owner, value);
    const ConstantImpl* raw = constant.get();
    auto result = intern(std::move(constant), constant_registry);
    if (result.get() == raw) {
        adopt_parameters(result);
        result->set_shared();
    }
    return result;
}

std::shared_ptr<ActionImpl> ModelFactory::make_action(
    const std::string& name, const std::vector<std::string>& path, bool is_process,
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters, const std::vector<Node*>& expressions,
    const std::vector<std::shared_ptr<SimulatedEffectImpl>>& simulated_effects) {
    auto action = std::make_unique<ActionImpl>(env_, name, path, is_process);
    for (const auto& p : parameters) action->add_parameter(p);
    // Times are folded before the lookup in intern, so the registry sees the folded statements and
    // not the nodes passed in.
    for (Node* e : expressions) action->add_expression(fold_constant_times(env_, e));
    for (const auto& s : simulated_effects) action->add_simulated_effect(s);
    const ActionImpl* raw = action.get();
    auto result = intern(std::move(action), action_registry);
    if (result.get() == raw) {
        adopt_parameters(result);
        result->set_shared();
    }
    return result;
}

std::shared_ptr<InstanceImpl> ModelFactory::make_instance(const std::string& name,
                                                          std::shared_ptr<UserTypeImpl> type) {
    auto result = intern(std::make_unique<InstanceImpl>(*this, name, type), instance_registry);
    // Set after intern, because a dropped candidate carrying the mark would call remove_instance
    // from its destructor. Repeating it on an instance that was already registered changes
    // nothing.
    result->set_shared();
    return result;
}

std::unique_ptr<ProblemInstanceImpl> ModelFactory::problem_without_statements(
    const std::vector<std::shared_ptr<ActionImpl>>& actions, const std::vector<std::shared_ptr<FluentImpl>>& fluents,
    const std::vector<std::shared_ptr<ConstantImpl>>& constants,
    const std::vector<std::shared_ptr<InstanceImpl>>& instances,
    const std::vector<std::shared_ptr<UserTypeImpl>>& user_types,
    const std::vector<std::pair<Node*, Node*>>& label_orderings) {
    // The unique_ptr frees a half-built problem if a step below raises. Metrics are left to the
    // two callers, which add them after the statements.
    auto problem = std::make_unique<ProblemInstanceImpl>(env_);
    // A ground problem has many actions, each checked as it is added.
    InterruptionPoll poll;
    for (const auto& a : actions) {
        poll();
        problem->add_action(a);
    }
    for (const auto& f : fluents) {
        poll();
        problem->add_fluent(f);
    }
    for (const auto& c : constants) {
        poll();
        problem->add_constant(c);
    }
    for (const auto& i : instances) {
        poll();
        problem->add_instance(i);
    }
    for (const auto& t : user_types) {
        problem->add_user_type(t);
        problem->add_set_type(make_set_type(t));
    }
    for (const auto& [first, second] : label_orderings) problem->add_labels_ordering(first, second);
    return problem;
}

void ModelFactory::add_label_of(ProblemInstanceImpl& problem, Node* statement) {
    auto& ef = env_.expression_factory;
    // The temporal test comes first because child(0) is read only for such statements. An empty
    // label counts as none.
    if (ef.is_temporal_expression(statement) && ef.is_contains(statement->child(0))) {
        const std::string& label = ef.get_label_from_contains(statement->child(0));
        if (!label.empty()) problem.add_label(label, statement);
    }
}

std::shared_ptr<ProblemInstanceImpl> ModelFactory::make_problem_instance(
    const std::vector<std::shared_ptr<ActionImpl>>& actions, const std::vector<std::shared_ptr<FluentImpl>>& fluents,
    const std::vector<std::shared_ptr<ConstantImpl>>& constants,
    const std::vector<std::shared_ptr<InstanceImpl>>& instances,
    const std::vector<std::shared_ptr<UserTypeImpl>>& user_types, const std::vector<Node*>& expressions,
    const std::vector<std::pair<Node*, Node*>>& label_orderings,
    const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics) {
    auto problem = problem_without_statements(actions, fluents, constants, instances, user_types, label_orderings);
    InterruptionPoll poll;
    for (Node* e : expressions) {
        poll();
        // The label is attached to the folded statement, the one the problem is given, not to the
        // node passed in.
        Node* statement = fold_constant_times(env_, e);
        problem->add_expression(statement);
        add_label_of(*problem, statement);
    }
    for (const auto& m : metrics) problem->add_metric(m);
    // Entered last, with statements, labels and metrics in place. When an equal problem is live,
    // the one just built is dropped and the live one is returned.
    auto result = intern(std::move(problem), problem_registry);
    result->set_shared();
    return result;
}

std::shared_ptr<ProblemInstanceImpl> ModelFactory::make_transient_problem_instance(
    const std::vector<std::shared_ptr<ActionImpl>>& actions, const std::vector<std::shared_ptr<FluentImpl>>& fluents,
    const std::vector<std::shared_ptr<ConstantImpl>>& constants,
    const std::vector<std::shared_ptr<InstanceImpl>>& instances,
    const std::vector<std::shared_ptr<UserTypeImpl>>& user_types, Statements& expressions,
    const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics) {
    std::shared_ptr<ProblemInstanceImpl> problem =
        problem_without_statements(actions, fluents, constants, instances, user_types, {});
    // The swap takes the whole container without copying and bypasses add_expression and
    // fold_constant_times, so the statements stay exactly as passed in. The clear then discards
    // whatever the new problem held before the swap.
    problem->expressions.swap(expressions);
    expressions.clear();
    for (Node* e : problem->expressions) add_label_of(*problem, e);
    for (const auto& m : metrics) problem->add_metric(m);
    // Neither interned nor marked shared, so two calls with equal content give two distinct
    // problems.
    return problem;
}

// ---- withdrawal by identity ----

void ModelFactory::remove_user_type(UserTypeImpl* type) { user_type_registry.remove(type); }
// The callers are destructors, where weak references to the object have already expired, so the
// registries are given the raw address instead of a shared pointer.
void ModelFactory::remove_set_type(SetTypeBase* type) { set_type_registry.remove(type); }
void ModelFactory::remove_fluent(FluentImpl* fluent) { fluent_registry.remove(fluent); }
void ModelFactory::remove_constant(ConstantImpl* constant) { constant_registry.remove(constant); }
void ModelFactory::remove_action(ActionImpl* action) { action_registry.remove(action); }
void ModelFactory::remove_instance(InstanceImpl* instance) { instance_registry.remove(instance); }
void ModelFactory::remove_problem_instance(ProblemInstanceImpl* problem) { problem_registry.remove(problem); }

}  // namespace ruvel::model
