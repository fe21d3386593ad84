#include "parsers/name_resolver.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/free_vars.h"
#include "core/plain_value.h"
#include "model/set_membership.h"
#include "model/action.h"
#include "model/assignment_targets.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/problem_names.h"
#include "model/set.h"
#include "model/type_checker.h"
#include "model/type_scope.h"
#include "model/user_type.h"
#include "parsers/constant_values.h"
#include "parsers/resolver_checks.h"

namespace ruvel {

using model::ActionImpl;
using model::ConstantImpl;
using model::FluentImpl;
using model::InstanceImpl;
using model::MinimizeActionCost;
using model::ParameterImpl;
using model::PlanQualityMetric;
using model::ProblemInstanceImpl;
using model::TypeBase;
using model::UserTypeImpl;

namespace {

// ---------------------------------------------------------------- types

std::shared_ptr<TypeBase> declared_type(const std::shared_ptr<FluentImpl>& f) { return f->type(); }
std::shared_ptr<TypeBase> declared_type(const std::shared_ptr<ConstantImpl>& c) { return c->type(); }
std::shared_ptr<TypeBase> declared_type(const std::shared_ptr<ParameterImpl>& p) { return p->type(); }
std::shared_ptr<TypeBase> declared_type(const std::shared_ptr<InstanceImpl>& i) { return i->type(); }

// The type bound to a type name; null when none is. Without case, a name
// bound nowhere as written is looked up in its case-folded spelling, under
// which the type phase binds every top-level type as well.
const std::shared_ptr<TypeBase>* find_type(const NameResolver::TypeBindings& bindings, const std::string& name,
                                           NameCase names) {
    auto it = bindings.find(name);
    if (it == bindings.end() && names == NameCase::Insensitive) it = bindings.find(model::case_folded(name));
    return it == bindings.end() ? nullptr : &it->second;
}

// The type an object's declared type names in the scope of `bindings`.
template <typename T>
std::shared_ptr<TypeBase> resolve_type(const std::shared_ptr<T>& object, const NameResolver::TypeBindings& bindings,
                                       NameCase names) {
    std::shared_ptr<TypeBase> type = declared_type(object);
    if (type->kind() == TypeBase::UNRESOLVED) {
        const auto& name = std::static_pointer_cast<UserTypeImpl>(type)->name();
        const auto* bound = find_type(bindings, name, names);
        if (bound == nullptr) throw UnresolvedSymbolError(name) << ": type unknown";
        return *bound;
    }
    if (type->kind() == TypeBase::SET) {
        auto set = std::dynamic_pointer_cast<model::SetTypeBase>(type);
        if (!set) throw InternalError("A type of the set kind is no set type: ") << type->reference_name();
        const auto& element = set->type();
        if (element->kind() == TypeBase::UNRESOLVED) {
            const auto& name = std::static_pointer_cast<UserTypeImpl>(element)->name();
            auto it = bindings.find("set(" + name + ")");
            if (it == bindings.end()) throw UnresolvedSymbolError(name) << ": type unknown";
            return it->second;
        }
    }
    return type;
}

void add_type(NameResolver::TypeBindings& bindings, NameResolver::TypeBindings& shadowed,
              std::vector<std::string>& introduced, const std::string& name, std::shared_ptr<TypeBase> type) {
    auto it = bindings.find(name);
    if (it != bindings.end()) {
        shadowed[name] = it->second;
    } else {
        introduced.push_back(name);
    }
    bindings[name] = std::move(type);
}

// Moves the cost of `old_action` to `new_action`.
void carry_cost(const MinimizeActionCost& old_costs, const std::shared_ptr<ActionImpl>& old_action,
                const std::shared_ptr<ActionImpl>& new_action, NameResolver::CostTable& new_costs) {
    auto it = old_costs.costs.find(old_action);
    if (it == old_costs.costs.end())
        throw InternalError("The following action does not have a cost: ") << old_action->name();
    new_costs.emplace(new_action, it->second);
}

// ---------------------------------------------------------------- constants

bool compatible(const std::shared_ptr<TypeBase>& expected, const std::shared_ptr<TypeBase>& actual) {
    if (!expected || !actual) return true;  // untyped: nothing to compare
    if (expected.get() == actual.get()) return true;
    if (expected->is_integer() && actual->is_integer()) return true;
    if (expected->is_rational() && (actual->is_rational() || actual->is_integer())) return true;
    // An instance of a derived type is a value of its base types.
    if (expected->is_user_defined() && actual->is_user_defined())
        return static_cast<const UserTypeImpl&>(*actual).is_derived_from(expected, true);
    return false;
}

// The arguments of an initialisation target; a "*" may stand last only.
std::vector<Node*> initialisation_arguments(model::ExpressionFactory& ef, Node* reference) {
    std::vector<Node*> arguments;
    for (std::size_t i = 0; i < reference->arity; ++i) {
        Node* a = reference->child(i);
        if (ef.is_unresolved_symbol(a)) {
            if (ef.get_name_from_unresolved_symbol(a) == "*" && i + 1 == reference->arity) continue;
            throw InvalidParameterError("Found an invalid initialization") << "of constant: " << print_expression(reference);
        }
        arguments.push_back(a);
    }
    return arguments;
}

// Binds `name` to `value` for the current scope. The value node is made
// before the name's symbol node.
void bind(model::ExpressionFactory& ef, NameResolver::SymbolMap& symbols, NameResolver::SymbolMap& saved,
          std::vector<Node*>& added, const std::string& name, Node* value) {
    add_subs(symbols, saved, added, ef.make_unresolved_symbol(name, {}), value);
}

// Whether an assignment to `target` can initialise a constant once constants
// and instances are bound: the target is a name bound to a constant, or a
// member.
bool may_name_constant(model::ExpressionFactory& ef, const NameResolver::SymbolMap& constant_symbols, Node* target) {
    if (ef.is_scoping(target)) return true;
    if (!ef.is_unresolved_symbol(target)) return false;
    // The leaf of the target's name, as make_unresolved_symbol(name, {}) gives it.
    Node* head = ef.make_bare(target);
    auto it = constant_symbols.find(head);
    return it != constant_symbols.end() && ef.is_constant_reference(it->second);
}

// Whether `statement` can be a constant initialisation once constants and
// instances are bound: an assignment (also under an interval) to a name bound
// to a constant, or to a member. Every other statement is left to the second
// part of the expression phase, which resolves it once.
bool may_initialise_constant(model::ExpressionFactory& ef, const NameResolver::SymbolMap& constant_symbols,
                             Node* statement) {
    Node* assignment = ef.is_temporal_expression(statement) ? statement->child(1) : statement;
    if (!ef.is_assign(assignment)) return false;
    return may_name_constant(ef, constant_symbols, assignment->child(0));
}

// The statement that a start fact stands for: the fact made true at the start.
Node* start_statement(model::ExpressionFactory& ef, Node* fact) {
    Node* yes = ef.make_boolean_constant(true);
    return ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()), ef.make_assign(fact, yes));
}

// Whether `statement` is a forall, or a forall under a time annotation,
// whose body gives a constant a value: an assignment, perhaps under an
// annotation or a forall nested in the body, to a name bound to a constant
// or to a member.
bool gives_constant_values(model::ExpressionFactory& ef, const NameResolver::SymbolMap& constant_symbols,
                           Node* statement) {
    Node* quantified = ef.is_temporal_expression(statement) ? statement->child(1) : statement;
    if (!ef.is_forall(quantified)) return false;
    std::vector<Node*> todo{quantified};
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (ef.is_forall(n)) {
            todo.insert(todo.end(), n->begin(), n->end());
        } else if (ef.is_temporal_expression(n)) {
            todo.push_back(n->child(1));
        } else if (ef.is_assign(n) && may_name_constant(ef, constant_symbols, n->child(0))) {
            return true;
        }
    }
    return false;
}

// Visits `root` and every user type nested in it, depth first in name order,
// without recursion: `enter` before the types nested in a type, `leave` after
// them. The depth of `root` is 0.
void walk_type_tree(const std::shared_ptr<UserTypeImpl>& root, const model::NestedTypeVisitor& enter,
                    const model::NestedTypeVisitor& leave) {
    if (enter) enter(root, 0);
    model::walk_nested_user_types(
        *root, [&](const std::shared_ptr<UserTypeImpl>& t, std::size_t depth) { if (enter) enter(t, depth + 1); },
        [&](const std::shared_ptr<UserTypeImpl>& t, std::size_t depth) { if (leave) leave(t, depth + 1); });
    if (leave) leave(root, 0);
}

bool is_label_ordering(model::ExpressionFactory& ef, Node* statement) {
    return ef.is_lt(statement) && ef.is_label_reference(statement->child(0)) &&
           ef.is_label_reference(statement->child(1));
}

// Whether the node is a number, a truth value or a time anchor: a leaf that
// resolving leaves as it is.
bool is_fixed_leaf(Node* n) {
    if (n->arity != 0) return false;
    switch (model::expression_kind(n)) {
        case model::ExpressionKind::True:
        case model::ExpressionKind::False:
        case model::ExpressionKind::IntegerConstant:
        case model::ExpressionKind::RationalConstant:
        case model::ExpressionKind::Start:
        case model::ExpressionKind::End:
            return true;
        default:
            return false;
    }
}

// The resolved form of the statement giving `target` the fixed value `value`
// at the time point `interval`, as resolve_timed_fact makes it; null where
// the walker must resolve it.
Node* resolve_fact(model::ExpressionFactory& ef, const SymbolScope& symbols, Node* target, Node* interval,
                   Node* value) {
    if (!ef.is_unresolved_symbol(target) || target->arity == 0) return nullptr;
    std::vector<Node*> arguments;
    arguments.reserve(target->arity);
    for (Node* argument : *target) {
        if (!ef.is_unresolved_symbol(argument) || argument->arity != 0) return nullptr;
        Node* bound = symbols.find(argument);
        if (bound == nullptr || !(ef.is_instance_reference(bound) || ef.is_parameter_reference(bound)))
            return nullptr;
        arguments.push_back(bound);
    }
    // The walker takes the head of the target only after its arguments,
    // which make no node; the head's leaf may be new.
    Node* fluent = symbols.find(ef.make_bare(target));
    if (fluent == nullptr || !ef.is_fluent_reference(fluent)) return nullptr;
    Node* reference = ef.make_like(fluent, arguments);
    return ef.make_temporal_expression(interval, ef.make_assign(reference, value));
}

// The resolved form of a fact given a value at a time point, such as
// `[start] f(a, b) := true` with a fluent f and instances or parameters a
// and b: most statements of a large problem. It is made as the resolving
// walker makes it, the same nodes in the same order, without the walk and
// its memo. Null for any other statement, and for one whose names are not
// all bound so: the walker resolves those and reports their errors.
Node* resolve_timed_fact(model::ExpressionFactory& ef, const SymbolScope& symbols, Node* statement) {
    if (!ef.is_temporal_expression(statement)) return nullptr;
    Node* interval = statement->child(0);
    Node* assignment = statement->child(1);
    if (!ef.is_point_interval(interval) || !is_fixed_leaf(interval->child(0))) return nullptr;
    if (!ef.is_assign(assignment) || !is_fixed_leaf(assignment->child(1))) return nullptr;
    return resolve_fact(ef, symbols, assignment->child(0), interval, assignment->child(1));
}

// Tells whether a fact that resolve_timed_fact made passes the statement
// check without asking the type checker: a boolean fluent given true or
// false at the start, at the end or at a number, over arguments of exactly
// the types of its parameters. Such a statement is void and well typed, and
// checking it warns of nothing; every other statement goes to the type
// checker, which reports its errors. The types of the fluents and arguments
// met are kept for the length of one resolution, since the facts of a large
// problem name few fluents and instances many times.
class PlainBooleanFacts {
public:
    explicit PlainBooleanFacts(model::ExpressionFactory& ef) : ef_(ef) {}

    bool operator()(Node* fact) {
        Node* at = fact->child(0)->child(0);
        if (!ef_.is_start_anchor(at) && !ef_.is_end_anchor(at) && !ef_.is_integer_constant(at)) return false;
        if (!ef_.is_boolean_constant(fact->child(1)->child(1))) return false;
        Node* reference = fact->child(1)->child(0);
        const Fluent& fluent = fluent_of(reference);
        if (!fluent.boolean || fluent.parameters.size() != reference->arity) return false;
        for (std::size_t i = 0; i < fluent.parameters.size(); ++i) {
            if (type_of(reference->child(i)) != fluent.parameters[i]) return false;
        }
        return true;
    }

private:
    struct Fluent {
        bool boolean = false;
        std::vector<const TypeBase*> parameters;
    };

    const Fluent& fluent_of(Node* reference) {
        auto it = fluents_.find(reference->payload);
        if (it != fluents_.end()) return it->second;
        const auto fluent = ef_.get_fluent_from_reference(reference);
        Fluent kept;
        kept.boolean = fluent->type()->is_boolean();
        for (const auto& parameter : fluent->parameters()) kept.parameters.push_back(parameter->type().get());
        return fluents_.emplace(reference->payload, std::move(kept)).first->second;
    }

    // The type of an instance or parameter reference.
    const TypeBase* type_of(Node* argument) {
        auto it = arguments_.find(argument);
        if (it != arguments_.end()) return it->second;
        const TypeBase* type = ef_.is_instance_reference(argument)
                                   ? static_cast<const TypeBase*>(ef_.get_instance_from_reference(argument)->type().get())
                                   : ef_.get_parameter_from_reference(argument)->type().get();
        arguments_.emplace(argument, type);
        return type;
    }

    model::ExpressionFactory& ef_;
    std::unordered_map<const Payload*, Fluent> fluents_;
    std::unordered_map<const Node*, const TypeBase*> arguments_;
};

// Raises UnresolvedSymbolError, naming the statement, for the first name (in
// written order) of `part` that is still a symbol and that `undeclared`
// tells is declared nowhere. The symbol "*" is no name; the type checker
// reports where it stands.
void refuse_undeclared_names(model::ExpressionFactory& ef, Node* statement, Node* part,
                             const std::function<bool(const std::string&)>& undeclared) {
    for_each_distinct_node(part, [&](Node* n) {
        if (ef.is_unresolved_symbol(n)) {
            const std::string name = ef.get_name_from_unresolved_symbol(n);
            if (name != "*" && undeclared(name))
                throw UnresolvedSymbolError(user_parameter_name(name))
                    << ": not declared in expression " << print_expression(statement);
        }
        return NodeVisit::Descend;
    });
}

// Whether the problem declares a fluent, constant or instance of that name,
// at top level or in a user type.
bool declares(const ProblemInstanceImpl& problem, const std::string& name) {
    if (problem.fluents.count(name) != 0 || problem.constants.count(name) != 0 || problem.instance_map.count(name) != 0)
        return true;
    bool found = false;
    model::walk_nested_user_types(problem, [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t) {
        found = found || type->fluents.count(name) != 0 || type->constants.count(name) != 0;
    });
    return found;
}

}  // namespace

// ---------------------------------------------------------------- frame

NameResolver::NameResolver(Environment& env, NameCase names)
    : EnvObject(env), boolean_type(env.model_factory->make_boolean_type()), name_case(names) {}

NameResolver::~NameResolver() = default;

std::shared_ptr<ProblemInstanceImpl> NameResolver::operator()(std::shared_ptr<ProblemInstanceImpl> problem) const {
    return resolve_expressions(take_types(std::move(problem)));
}

void add_subs(NameResolver::SymbolMap& symbols, NameResolver::SymbolMap& saved, std::vector<Node*>& added, Node* key,
              Node* value) {
    auto it = symbols.find(key);
    if (it != symbols.end()) {
        saved[key] = it->second;
    } else {
        added.push_back(key);
    }
    symbols[key] = value;
}

void restore_subs(NameResolver::SymbolMap& symbols, const NameResolver::SymbolMap& saved,
                  const std::vector<Node*>& added) {
    for (const auto& [key, value] : saved) symbols[key] = value;
    for (Node* key : added) symbols.erase(key);
}

std::shared_ptr<TypeBase> NameResolver::statement_type(Node* statement) const {
    try {
        return resolver_type_of(env_, statement);
    } catch (const CallInterrupted&) {
        throw;
    } catch (const RuvelError&) {
        // Every name in scope is bound by now: a symbol left names nothing.
        refuse_undeclared_names(env_.expression_factory, statement, statement, [](const std::string&) { return true; });
        throw;
    }
}

std::shared_ptr<TypeBase> NameResolver::initialisation_type(const ProblemInstanceImpl& problem, Node* statement,
                                                            Node* part) const {
    try {
        return resolver_type_of(env_, part);
    } catch (const CallInterrupted&) {
        throw;
    } catch (const RuvelError&) {
        // Only constants and instances are bound in the constant phase: a
        // symbol left may name a fluent, which the type checker's error is
        // about, or nothing.
        refuse_undeclared_names(env_.expression_factory, statement, part,
                                [&](const std::string& name) { return !declares(problem, name); });
        refuse_fluent_reads(env_.expression_factory, problem, part, statement);
        throw;
    }
}

void NameResolver::check_statement(Node* statement, model::StatementPlace place, const std::string& action) const {
    model::refuse_unassignable_targets(env_.expression_factory, statement, place);
    const model::ExpressionTypeChecker::Subject subject(env_.type_checker, statement, &action);
    auto type = statement_type(statement);
    if (!type) return;
    if (type.get() == boolean_type.get() || resolver_is_void_type(env_, type)) return;
    throw TypeCheckingError("The expression '") << print_expression(statement)
                                                << "' should be boolean or void, but it is " << type->reference_name();
}

// ---------------------------------------------------------------- type phase

void NameResolver::rethrow_about(const SourcePlaces::Subject& subject) const {
    if (places_ != nullptr) places_->rethrow_about(subject);
    throw;
}

void NameResolver::resolve_base_types(const model::TypeScope& scope, const TypeBindings& bindings,
                                      const std::vector<std::string>& path) const {
    for (const auto& [name, type] : scope.user_types) {
        const auto bases = type->base_types();
        for (const auto& base : bases) {
            if (base->kind() != TypeBase::UNRESOLVED) continue;
            const auto& base_name = std::static_pointer_cast<UserTypeImpl>(base)->name();
            const auto* bound = find_type(bindings, base_name, name_case);
            if (bound == nullptr) {
                raise_about(UnresolvedSymbolError(base_name) << ": unknown type used in inheritance statement",
                            SourcePlaces::declaration(SourcePlaces::Kind::Type, name, path));
            }
            type->resolve_base_type(base, *bound);
        }
    }
}

std::vector<std::shared_ptr<ParameterImpl>> NameResolver::resolve_parameters(
    SourcePlaces::Kind owner_kind, const std::string& owner, const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
    const TypeBindings& bindings, const std::vector<std::string>& path) const {
    std::vector<std::shared_ptr<ParameterImpl>> resolved;
    resolved.reserve(parameters.size());
    for (const auto& p : parameters) {
        try {
            resolved.push_back(std::make_shared<ParameterImpl>(p->name(), resolve_type(p, bindings, name_case)));
        } catch (...) {
            rethrow_about(SourcePlaces::parameter(owner_kind, owner, p->name(), path));
        }
    }
    return resolved;
}

std::shared_ptr<FluentImpl> NameResolver::resolve_fluent(std::shared_ptr<FluentImpl> fluent, const TypeBindings& bindings,
                                                         const std::vector<std::string>& path) const {
    std::shared_ptr<TypeBase> type;
    try {
        type = resolve_type(fluent, bindings, name_case);
    } catch (...) {
        rethrow_about(SourcePlaces::declaration(SourcePlaces::Kind::Fluent, fluent->name(), path));
    }
    auto parameters = resolve_parameters(SourcePlaces::Kind::Fluent, fluent->name(), fluent->parameters(), bindings, path);
    return env_.model_factory->make_fluent(fluent->name(), type, path, parameters, fluent->closed_world());
}

std::shared_ptr<ConstantImpl> NameResolver::resolve_constant(std::shared_ptr<ConstantImpl> constant,
                                                             const TypeBindings& bindings,
                                                             const std::vector<std::string>& path) const {
    std::shared_ptr<TypeBase> type;
    try {
        type = resolve_type(constant, bindings, name_case);
    } catch (...) {
        rethrow_about(SourcePlaces::declaration(SourcePlaces::Kind::Constant, constant->name(), path));
    }
    auto parameters =
        resolve_parameters(SourcePlaces::Kind::Constant, constant->name(), constant->parameters(), bindings, path);
    return env_.model_factory->make_constant(constant->name(), type, path, parameters, constant->all_values());
}

std::shared_ptr<ActionImpl> NameResolver::resolve_action(std::shared_ptr<ActionImpl> action, const TypeBindings& bindings,
                                                         const std::vector<std::string>& path) const {
    auto parameters = resolve_parameters(SourcePlaces::Kind::Action, action->name(), action->parameters(), bindings, path);
    std::vector<Node*> expressions(action->expressions.begin(), action->expressions.end());
    return env_.model_factory->make_action(action->name(), path, action->is_process(), parameters, expressions, {});
}

std::shared_ptr<InstanceImpl> NameResolver::resolve_instance(std::shared_ptr<InstanceImpl> instance,
                                                             const TypeBindings& bindings) const {
    std::shared_ptr<UserTypeImpl> type;
    try {
        type = std::dynamic_pointer_cast<UserTypeImpl>(resolve_type(instance, bindings, name_case));
    } catch (...) {
        rethrow_about(SourcePlaces::declaration(SourcePlaces::Kind::Instance, instance->name()));
    }
    if (!type) throw InternalError("The type of instance '") << instance->name() << "' is not a user type";
    return env_.model_factory->make_instance(instance->name(), type);
}

// Each type sees the types nested in it, and those of every enclosing scope,
// until the walk leaves it.
void NameResolver::resolve_types(std::shared_ptr<UserTypeImpl> root, TypeBindings& bindings,
                                 std::vector<std::string>& path, const MinimizeActionCost* old_costs,
                                 CostTable* new_costs) const {
    auto& factory = *env_.model_factory;
    struct Scope {
        TypeBindings shadowed;
        std::vector<std::string> introduced;
    };
    std::vector<Scope> scopes;
    auto enter = [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t depth) {
        if (depth > 0) path.push_back(type->name());
        Scope& scope = scopes.emplace_back();
        for (const auto& [name, nested] : type->user_types) {
            add_type(bindings, scope.shadowed, scope.introduced, name, nested);
            auto set_type = factory.make_set_type(nested);
            add_type(bindings, scope.shadowed, scope.introduced, "set(" + name + ")", set_type);
            type->add_set_type(set_type);
        }
        // "object" is the object type unless a type of the problem has that
        // name: a type declared "object" is read like any other.
        if (bindings.count("object") == 0)
            add_type(bindings, scope.shadowed, scope.introduced, "object", factory.make_object_type());
        resolve_base_types(*type, bindings, path);

        const auto constants = type->constants;
        for (const auto& [name, constant] : constants) type->resolve_constant(resolve_constant(constant, bindings, path));
        const auto fluents = type->fluents;
        for (const auto& [name, fluent] : fluents) type->resolve_fluent(resolve_fluent(fluent, bindings, path));
        const auto actions = type->actions;
        for (const auto& [name, action] : actions) {
            auto resolved = resolve_action(action, bindings, path);
            if (old_costs != nullptr) carry_cost(*old_costs, action, resolved, *new_costs);
            type->resolve_action(resolved);
        }
    };
    auto leave = [&](const std::shared_ptr<UserTypeImpl>&, std::size_t depth) {
        const Scope& scope = scopes.back();
        for (const auto& [name, value] : scope.shadowed) bindings[name] = value;
        for (const auto& name : scope.introduced) bindings.erase(name);
        scopes.pop_back();
        if (depth > 0) path.pop_back();
    };
    walk_type_tree(root, enter, leave);
}

std::shared_ptr<ProblemInstanceImpl> NameResolver::resolve_types(std::shared_ptr<ProblemInstanceImpl> problem) const {
    return resolve_types_with(*problem, [&](ProblemParts& parts) {
        parts.expressions.assign(problem->expressions.begin(), problem->expressions.end());
        return parts.make(*env_.model_factory);
    });
}

std::shared_ptr<ProblemInstanceImpl> NameResolver::take_types(std::shared_ptr<ProblemInstanceImpl> problem) const {
    return resolve_types_with(*problem, [&](ProblemParts& parts) {
        return env_.model_factory->make_transient_problem_instance(parts.actions, parts.fluents, parts.constants,
                                                                   parts.instances, parts.user_types,
                                                                   problem->expressions, parts.metrics);
    });
}

std::shared_ptr<ProblemInstanceImpl> ProblemParts::make(model::ModelFactory& factory) const {
    return factory.make_problem_instance(actions, fluents, constants, instances, user_types, expressions,
                                         label_orderings, metrics);
}

std::shared_ptr<ProblemInstanceImpl> NameResolver::resolve_types_with(ProblemInstanceImpl& problem,
                                                                      const ProblemMaker& make) const {
    auto& factory = *env_.model_factory;
    ProblemParts parts;

    TypeBindings bindings;
    for (const auto& [name, type] : problem.user_types) {
        bindings[name] = type;
        bindings["set(" + name + ")"] = factory.make_set_type(type);
    }
    bindings.emplace("object", factory.make_object_type());
    if (name_case == NameCase::Insensitive) {
        for (const auto& [name, type] : problem.user_types) bindings.emplace(model::case_folded(name), type);
        // A reference the reader aliases names the type it leads to, ahead
        // of a type that the reference spells.
        for (const auto& [written, model] : aliases_.types) {
            auto it = bindings.find(model);
            if (it != bindings.end()) bindings[written] = it->second;
        }
    }
    resolve_base_types(problem, bindings, {});

    const std::vector<std::string> top_level;
    auto& constants = parts.constants;
    for (const auto& [name, constant] : problem.constants) constants.push_back(resolve_constant(constant, bindings, top_level));
    auto& fluents = parts.fluents;
    for (const auto& [name, fluent] : problem.fluents) fluents.push_back(resolve_fluent(fluent, bindings, top_level));

    std::shared_ptr<MinimizeActionCost> old_costs;
    auto& metrics = parts.metrics;
    for (const auto& metric : problem.metrics) {
        if (metric->kind == model::MINIMIZE_ACTION_COST) {
            if (old_costs) throw InternalError("Multiple MINIMIZE_ACTION_COST metrics");
            old_costs = std::static_pointer_cast<MinimizeActionCost>(metric);
        } else {
            metrics.push_back(metric);
        }
    }

    CostTable new_costs;
    auto& actions = parts.actions;
    for (const auto& [name, action] : problem.actions) {
        auto resolved = resolve_action(action, bindings, top_level);
        if (old_costs) carry_cost(*old_costs, action, resolved, new_costs);
        actions.push_back(resolved);
    }

    auto& instances = parts.instances;
    for (const auto& [name, instance] : problem.instance_map) instances.push_back(resolve_instance(instance, bindings));

    auto& user_types = parts.user_types;
    for (const auto& [name, type] : problem.user_types) {
        std::vector<std::string> path{name};
        resolve_types(type, bindings, path, old_costs.get(), &new_costs);
        user_types.push_back(type);
    }

    if (old_costs) {
        auto metric = std::make_shared<MinimizeActionCost>();
        metric->costs = new_costs;
        metrics.push_back(metric);
    }
    // The problem is made while the bindings live: they hold the set types
    // that resolved declarations refer to until the problem holds them.
    return make(parts);
}

// ---------------------------------------------------------------- constant phase

ConstantAssign get_constant_assign(model::ExpressionFactory& ef, Node* statement) {
    Node* assignment = nullptr;
    if (ef.is_assign(statement)) {
        assignment = statement;
    } else if (ef.is_temporal_expression(statement) && ef.is_assign(statement->child(1))) {
        Node* interval = statement->child(0);
        if (ef.is_point_interval(interval)) {
            Node* at = interval->child(0);
            if (ef.is_start_anchor(at) || (ef.is_integer_constant(at) && ef.get_integer_constant(at) == integer(0)))
                assignment = statement->child(1);
        }
    }
    if (assignment == nullptr) return {};

    Node* target = assignment->child(0);
    ConstantAssign result;
    if (ef.is_constant_reference(target)) {
        result.arguments = initialisation_arguments(ef, target);
        result.constant = ef.get_constant_from_reference(target);
    } else if (ef.is_scoping(target) && ef.is_constant_reference(target->child(1))) {
        Node* object = target->child(0);
        if (!ef.is_instance_reference(object) && !ef.is_constant_reference(object))
            throw InvalidParameterError("Found an invalid initialization") << "of constant: " << print_expression(statement);
        result.arguments = initialisation_arguments(ef, target->child(1));
        result.constant = ef.get_constant_from_reference(target->child(1));
        if (ef.is_instance_reference(object)) {
            result.instance = ef.get_instance_from_reference(object);
        } else {
            result.owner = object;
        }
    } else {
        return {};
    }
    result.value = assignment->child(1);
    return result;
}

void NameResolver::add_constant_subs(std::shared_ptr<UserTypeImpl> root, SymbolMap& symbols) const {
    auto& ef = env_.expression_factory;
    walk_type_tree(
        root,
        [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t) {
            for (const auto& [name, constant] : type->constants)
                symbols[ef.make_unresolved_symbol(name, {})] = ef.make_constant_reference(constant, {});
        },
        {});
}

void NameResolver::resolve_constants(std::shared_ptr<UserTypeImpl> root, const NewConstants& new_constants) const {
    walk_type_tree(
        root,
        [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t) {
            const auto constants = type->constants;
            // A member given no value keeps none, as a fluent declared
            // without one: what reads it has no value either.
            for (const auto& [name, constant] : constants) {
                auto it = new_constants.find(constant);
                if (it != new_constants.end()) type->resolve_constant(it->second);
            }
        },
        {});
}

// ---------------------------------------------------------------- expression phase

std::shared_ptr<ProblemInstanceImpl> NameResolver::resolve_expressions(std::shared_ptr<ProblemInstanceImpl> problem) const {
    // `problem` holds types (such as set types) that the parts name only
    // weakly: it lives until they are made into a problem.
    ProblemParts parts = expression_parts(problem);
    return parts.make(*env_.model_factory);
}

ProblemParts NameResolver::expression_parts(std::shared_ptr<ProblemInstanceImpl> problem) const {
    std::vector<Statement> statements;
    statements.reserve(problem->expressions.size());
    for (Node* statement : problem->expressions) statements.push_back({statement, false});
    return expression_parts(problem, statements);
}

ProblemParts NameResolver::expression_parts(std::shared_ptr<ProblemInstanceImpl> problem,
                                            const std::vector<Statement>& pending) const {
    auto& ef = env_.expression_factory;
    auto& factory = *env_.model_factory;
    ProblemParts parts;

    // Constant phase: sort the statements and give the constants their values.
    SymbolMap constant_symbols;
    TypeBindings types;
    for (const auto& [name, constant] : problem->constants)
        constant_symbols[ef.make_unresolved_symbol(name, {})] = ef.make_constant_reference(constant, {});
    for (const auto& [name, type] : problem->user_types) {
        add_constant_subs(type, constant_symbols);
        types[name] = type;
    }
    for (const auto& [name, instance] : problem->instance_map)
        constant_symbols[ef.make_unresolved_symbol(name, {})] = ef.make_instance_reference(instance);

    std::vector<Statement> statements;
    // Label orderings and given values, each with the statement written
    // that it comes from, which errors are named with.
    std::vector<std::pair<Node*, Statement>> label_orders;
    std::vector<Statement> given_in;
    std::map<std::shared_ptr<ConstantImpl>, std::map<std::string, std::shared_ptr<model::FunctionValueImpl>>> values;
    std::vector<GivenConstantValue> given;
    {
        const TypeBindings no_types;
        const model::SetMembershipReader constant_set_tests(env_, problem->instance_map);
        const SymbolScope constant_scope(constant_symbols);
        NameResolverExpressionSubstituter constant_walker(env_, constant_scope, no_types);
        model::CheckContainsWalker has_forall(env_, model::ExpressionKind::Forall);
        // Sorts one statement, written in `origin`: a constant initialisation
        // is checked and its value recorded, any other statement kept for the
        // second part.
        auto sort = [&](Node* statement, bool start_fact, const Statement& origin) {
            const long line = origin.line;
            if (start_fact) {
                // A fact whose head names no constant initialises none.
                if (!may_name_constant(ef, constant_symbols, statement)) {
                    statements.push_back({statement, true, line});
                    return;
                }
                statement = start_statement(ef, statement);
            }
            Node* rewritten = statement;
            if (may_initialise_constant(ef, constant_symbols, statement) && !has_forall(statement)) {
                // Only constants and instances are bound here: a member access
                // through a fluent or parameter cannot be resolved yet, and such
                // a statement is no initialisation anyway; the second part of the
                // phase resolves it with every name bound.
                try {
                    rewritten = constant_walker(statement);
                } catch (const UnresolvedSymbolError&) {
                    rewritten = statement;
                }
            }
            ConstantAssign assign = get_constant_assign(ef, rewritten);
            if (!assign.constant) {
                if (is_label_ordering(ef, statement)) {
                    label_orders.emplace_back(statement, origin);
                } else {
                    statements.push_back({statement, false, line});
                }
                return;
            }
            Node* value = resolver_simplify(env_, assign.value);
            const std::string owner = assign.instance ? assign.instance->name() : std::string();
            const auto& parameters = assign.constant->parameters();
            if (assign.arguments.size() > parameters.size())
                throw TypeCheckingError("Found constant assignment having ")
                    << "non-compatible parameters: " << print_expression(rewritten);
            for (std::size_t i = 0; i < assign.arguments.size(); ++i) {
                if (!compatible(parameters[i]->type(), initialisation_type(*problem, rewritten, assign.arguments[i])))
                    throw TypeCheckingError("Found constant assignment having ")
                        << "non-compatible parameters: " << print_expression(rewritten);
            }
            if (!compatible(assign.constant->type(), initialisation_type(*problem, rewritten, value)))
                throw TypeCheckingError("Found an constant assign having ")
                    << "non-compatible operands: " << print_expression(rewritten);
            // A set test in the value is read as the formula it stands for,
            // which folds to a truth value.
            value = resolver_simplify(env_, constant_set_tests(value));

            // An entry whose owner or arguments read constants (`k(c) := 2`)
            // is entered once they are read, with the values.
            const bool written_out =
                assign.owner == nullptr && std::all_of(assign.arguments.begin(), assign.arguments.end(),
                                                       [&](Node* a) { return model::is_plain_value(ef, a); });
            if (written_out) {
                auto& tables = values[assign.constant];
                auto table = tables.find(owner);
                if (table == tables.end()) {
                    auto entries = std::make_shared<model::FunctionValueImpl>();
                    entries->add_assignment(assign.arguments, value);
                    tables[owner] = entries;
                } else {
                    if (parameters.empty() || table->second->has_assignments(assign.arguments))
                        throw InternalError("It is forbidden to assign a value") << " to a constant more than one time";
                    table->second->add_assignment(assign.arguments, value);
                }
            }
            given.push_back({assign.constant, owner, assign.arguments, value, rewritten, assign.owner});
            given_in.push_back(origin);
        };
        // A forall that gives constants values gives them as its statements
        // written out do.
        auto type_of = [&](const ParameterImpl& variable) {
            auto type = variable.type();
            if (type->kind() != TypeBase::UNRESOLVED) return type;
            const auto& type_name = std::static_pointer_cast<UserTypeImpl>(type)->name();
            auto it = types.find(type_name);
            if (it == types.end()) throw UnresolvedSymbolError(type_name) << ": type unknown";
            return it->second;
        };
        for (const Statement& statement : pending) {
            try {
                if (!statement.start_fact && gives_constant_values(ef, constant_symbols, statement.node)) {
                    for (Node* e : written_out_forall(env_, *problem, statement.node, type_of)) sort(e, false, statement);
                    continue;
                }
                sort(statement.node, statement.start_fact, statement);
            } catch (...) {
                rethrow_about(SourcePlaces::statement({}, statement.node, statement.line));
            }
        }
    }
    // The values read other constants as parsed: each is read to a value,
    // which the constants made hold.
    std::vector<ReadConstantValue> read;
    std::size_t reading = 0;
    try {
        read = read_constant_values(env_, *problem, given, &reading);
    } catch (...) {
        if (reading < given_in.size())
            rethrow_about(SourcePlaces::statement({}, given_in[reading].node, given_in[reading].line));
        throw;
    }
    for (std::size_t i = 0; i < given.size(); ++i) {
        auto& table = values[given[i].constant][read[i].owner];
        if (!table) table = std::make_shared<model::FunctionValueImpl>();
        table->add_assignment(read[i].arguments, read[i].value);
    }
    NewConstants new_constants;
    for (const auto& [constant, tables] : values)
        new_constants[constant] = factory.make_constant(constant->name(), constant->type(), constant->path(),
                                                        constant->parameters(), tables);
    for (const auto& [name, type] : problem->user_types) resolve_constants(type, new_constants);

    // Names written in another case than declared find their declarations.
    std::unique_ptr<const FoldedSymbols> folded;
    if (name_case == NameCase::Insensitive)
        folded = std::make_unique<const FoldedSymbols>(ef, *problem, aliases_.symbols.empty() ? nullptr : &aliases_.symbols);

    // The symbols of the top level.
    SymbolMap symbols;
    SymbolMap saved;
    std::vector<Node*> added;
    auto& fluents = parts.fluents;
    auto& constants = parts.constants;
    auto& instances = parts.instances;
    for (const auto& [name, fluent] : problem->fluents) {
        bind(ef, symbols, saved, added, name, ef.make_fluent_reference(fluent, {}));
        fluents.push_back(fluent);
    }
    for (const auto& [name, constant] : problem->constants) {
        // A constant given no value keeps none, as a fluent declared without
        // one: a statement that reads it has no value either
        // (compilers/missing_value.h).
        auto it = new_constants.find(constant);
        const std::shared_ptr<ConstantImpl>& resolved = it != new_constants.end() ? it->second : constant;
        bind(ef, symbols, saved, added, name, ef.make_constant_reference(resolved, {}));
        constants.push_back(resolved);
    }
    for (const auto& [name, instance] : problem->instance_map) {
        bind(ef, symbols, saved, added, name, ef.make_instance_reference(instance));
        instances.push_back(instance);
    }

    std::shared_ptr<MinimizeActionCost> cost_metric;
    for (const auto& metric : problem->metrics) {
        if (metric->kind != model::MINIMIZE_ACTION_COST) continue;
        if (cost_metric) throw InternalError("Multiple MINIMIZE_ACTION_COST metrics");
        cost_metric = std::static_pointer_cast<MinimizeActionCost>(metric);
    }

    // Set tests over set literals are read as the formulas they stand for
    // once checked, so that every consumer reads them alike.
    const model::SetMembershipReader set_tests(env_, problem->instance_map);
    CostTable costs;
    auto& user_types = parts.user_types;
    for (const auto& [name, type] : problem->user_types) {
        user_types.push_back(type);
        resolve_expressions(type, symbols, types, cost_metric, costs, set_tests, folded.get());
    }
    auto& actions = parts.actions;
    for (const auto& [name, action] : problem->actions)
        actions.push_back(resolve_expressions(action, symbols, types, cost_metric, costs, set_tests, folded.get()));

    const SymbolScope scope(symbols, nullptr, folded.get());
    NameResolverExpressionSubstituter walker(env_, scope, types);
    PlainBooleanFacts plain_boolean_fact(ef);
    // The truth and time of start facts, taken at the first (the reader that
    // gives them made both).
    Node* yes = nullptr;
    Node* start = nullptr;
    auto& resolved_statements = parts.expressions;
    std::map<std::string, Node*> labels;
    resolved_statements.reserve(statements.size());
    for (const Statement& written : statements) {
        Node* statement = written.node;
        const bool start_fact = written.start_fact;
        try {
            if (start_fact && start == nullptr) {
                yes = ef.make_boolean_constant(true);
                start = ef.make_point_interval(ef.make_start_anchor());
            }
            Node* resolved = start_fact ? resolve_fact(ef, scope, statement, start, yes)
                                        : resolve_timed_fact(ef, scope, statement);
            // A start fact that does not resolve so is resolved as its statement,
            // which reports what is wrong with it.
            if (resolved == nullptr && start_fact) statement = start_statement(ef, statement);
            if (resolved == nullptr) {
                resolved = walker(statement);
                check_statement(resolved, model::StatementPlace::ReadProblem);
                resolved = set_tests(resolved);
            } else if (!plain_boolean_fact(resolved)) {
                check_statement(resolved, model::StatementPlace::ReadProblem);
            }
            resolved_statements.push_back(resolved);
            if (ef.is_temporal_expression(resolved) && ef.is_contains(resolved->child(0))) {
                const std::string& label = ef.get_label_from_contains(resolved->child(0));
                if (!label.empty()) labels[label] = resolved;
            }
        } catch (...) {
            rethrow_about(SourcePlaces::statement({}, written.node, written.line));
        }
    }
    auto& label_orderings = parts.label_orderings;
    // The statement of each label, earlier label first.
    auto labelled = [&](Node* ordering, std::size_t side) {
        const std::string& label = ef.get_name_from_label_reference(ordering->child(side));
        auto it = labels.find(label);
        if (it == labels.end())
            throw UnresolvedSymbolError(label) << ": label unknown in ordering " << print_expression(ordering);
        return it->second;
    };
    for (const auto& [ordering, origin] : label_orders) {
        try {
            Node* first = labelled(ordering, 0);
            Node* second = labelled(ordering, 1);
            label_orderings.emplace_back(first, second);
        } catch (...) {
            rethrow_about(SourcePlaces::statement({}, origin.node, origin.line));
        }
    }

    // A metric's expression, resolved and checked.
    auto resolved_metric = [&](Node* expression) {
        try {
            Node* e = walker(expression);
            statement_type(e);
            return e;
        } catch (...) {
            rethrow_about(SourcePlaces::metric(expression));
        }
    };
    auto& metrics = parts.metrics;
    for (const auto& metric : problem->metrics) {
        switch (metric->kind) {
            case model::MINIMIZE_MAKESPAN:
                metrics.push_back(metric);
                break;
            case model::MINIMIZE_ACTION_COST: {
                auto resolved = std::make_shared<MinimizeActionCost>();
                resolved->costs = costs;
                metrics.push_back(resolved);
                break;
            }
            case model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
                metrics.push_back(std::make_shared<model::MinimizeExpressionOnFinalValue>(resolved_metric(
                    std::static_pointer_cast<model::MinimizeExpressionOnFinalValue>(metric)->expression)));
                break;
            case model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
                metrics.push_back(std::make_shared<model::MaximizeExpressionOnFinalValue>(resolved_metric(
                    std::static_pointer_cast<model::MaximizeExpressionOnFinalValue>(metric)->expression)));
                break;
        }
    }

    return parts;
}

// A type's members are bound for the types nested in it and for its own
// actions, which are resolved after the nested types.
void NameResolver::resolve_expressions(std::shared_ptr<UserTypeImpl> root, SymbolMap& symbols, TypeBindings& types,
                                       std::shared_ptr<MinimizeActionCost> cost_metric, CostTable& costs,
                                       const model::SetMembershipReader& set_tests, const FoldedSymbols* folded) const {
    auto& ef = env_.expression_factory;
    struct Scope {
        SymbolMap saved;
        std::vector<Node*> added;
    };
    std::vector<Scope> scopes;
    auto enter = [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t depth) {
        if (depth > 0) types[type->name()] = type;
        Scope& scope = scopes.emplace_back();
        for (const auto& [name, fluent] : type->fluents)
            bind(ef, symbols, scope.saved, scope.added, name, ef.make_fluent_reference(fluent, {}));
        for (const auto& [name, constant] : type->constants)
            bind(ef, symbols, scope.saved, scope.added, name, ef.make_constant_reference(constant, {}));
    };
    auto leave = [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t) {
        const auto actions = type->actions;
        for (const auto& [name, action] : actions)
            type->resolve_action(resolve_expressions(action, symbols, types, cost_metric, costs, set_tests, folded));
        restore_subs(symbols, scopes.back().saved, scopes.back().added);
        scopes.pop_back();
    };
    walk_type_tree(root, enter, leave);
}

std::shared_ptr<ActionImpl> NameResolver::resolve_expressions(std::shared_ptr<ActionImpl> action, SymbolMap& symbols,
                                                              TypeBindings& types,
                                                              std::shared_ptr<MinimizeActionCost> cost_metric,
                                                              CostTable& costs,
                                                              const model::SetMembershipReader& set_tests,
                                                              const FoldedSymbols* folded) const {
    auto& ef = env_.expression_factory;
    SymbolMap saved;
    std::vector<Node*> added;
    for (const auto& parameter : action->parameters())
        bind(ef, symbols, saved, added, parameter->name(), ef.make_parameter_reference(parameter));

    const SymbolScope scope(symbols, nullptr, folded);
    NameResolverExpressionSubstituter walker(env_, scope, types);
    PlainBooleanFacts plain_boolean_fact(ef);
    std::vector<Node*> expressions;
    // Named in warnings as messages name it: with its type, when it has one.
    const std::string named = action->path().empty() ? action->name() : action->name() + " of type " + action->path().back();
    for (Node* expression : action->expressions) {
        try {
            Node* resolved = resolve_timed_fact(ef, scope, expression);
            const bool plain = resolved != nullptr && plain_boolean_fact(resolved);
            if (resolved == nullptr) resolved = walker(expression);
            if (!plain) {
                check_statement(resolved, model::StatementPlace::Action, named);
                resolved = set_tests(resolved);
            }
            expressions.push_back(resolved);
        } catch (...) {
            rethrow_about(SourcePlaces::statement(action->name(), expression, 0, action->path()));
        }
    }
    auto resolved = env_.model_factory->make_action(action->name(), action->path(), action->is_process(),
                                                    action->parameters(), expressions, {});
    if (cost_metric) {
        auto it = cost_metric->costs.find(action);
        if (it == cost_metric->costs.end())
            throw InternalError("The following action does not have a cost: ") << action->name();
        try {
            // Checked as a metric is: a name it reads that nothing declares
            // is refused here, not left to a planner.
            Node* cost = walker(it->second);
            statement_type(cost);
            costs.emplace(resolved, cost);
        } catch (...) {
            // The default cost of the metric, or the action's own.
            if (places_ != nullptr && places_->is_metric(it->second)) rethrow_about(SourcePlaces::metric(it->second));
            rethrow_about(SourcePlaces::declaration(SourcePlaces::Kind::Action, action->name(), action->path()));
        }
    }
    restore_subs(symbols, saved, added);
    return resolved;
}

// ---------------------------------------------------------------- walker

Node* SymbolScope::find_as_written(Node* head) const {
    for (const SymbolScope* scope = this; scope != nullptr; scope = scope->outer_) {
        auto it = scope->bindings_.find(head);
        if (it != scope->bindings_.end()) return it->second;
    }
    return nullptr;
}

Node* SymbolScope::find(Node* head) const {
    if (folded_ != nullptr) {
        if (const FoldedSymbols::Alias* alias = folded_->alias(head))
            return alias->declared ? find_as_written(alias->symbol) : alias->symbol;
    }
    if (Node* bound = find_as_written(head)) return bound;
    if (folded_ == nullptr) return nullptr;
    for (Node* spelling : folded_->spellings(head))
        if (Node* bound = find_as_written(spelling)) return bound;
    return nullptr;
}

FoldedSymbols::FoldedSymbols(model::ExpressionFactory& ef, const ProblemInstanceImpl& problem,
                             const std::unordered_map<std::string, NameAliases::Symbol>* aliases)
    : ef_(ef), aliases_(aliases) {
    auto declare = [&](const std::string& name) {
        auto& spellings = declared_[model::case_folded(name)];
        if (std::find(spellings.begin(), spellings.end(), name) == spellings.end()) spellings.push_back(name);
    };
    auto declare_parameters = [&](const ActionImpl& action) {
        for (const auto& parameter : action.parameters()) declare(parameter->name());
    };
    for (const auto& [name, fluent] : problem.fluents) declare(name);
    for (const auto& [name, constant] : problem.constants) declare(name);
    for (const auto& [name, instance] : problem.instance_map) declare(name);
    for (const auto& [name, action] : problem.actions) declare_parameters(*action);
    model::walk_nested_user_types(problem, [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t) {
        for (const auto& [name, fluent] : type->fluents) declare(name);
        for (const auto& [name, constant] : type->constants) declare(name);
        for (const auto& [name, action] : type->actions) declare_parameters(*action);
    });
}

const FoldedSymbols::Alias* FoldedSymbols::alias(Node* symbol) const {
    if (aliases_ == nullptr || !ef_.is_unresolved_symbol(symbol) || symbol->arity != 0) return nullptr;
    auto [kept, fresh] = aliased_.try_emplace(symbol);
    if (fresh) {
        auto it = aliases_->find(model::case_folded(ef_.get_name_from_unresolved_symbol(symbol)));
        if (it != aliases_->end()) {
            const NameAliases::Symbol& to = it->second;
            const bool declared = !to.model.empty();
            kept->second = Alias{ef_.make_unresolved_symbol(declared ? to.model : to.written, {}), declared};
        }
    }
    return kept->second ? &*kept->second : nullptr;
}

const std::vector<Node*>& FoldedSymbols::spellings(Node* symbol) const {
    static const std::vector<Node*> none;
    if (!ef_.is_unresolved_symbol(symbol) || symbol->arity != 0) return none;
    auto found = found_.find(symbol);
    if (found != found_.end()) return found->second;
    std::vector<Node*>& spellings = found_[symbol];
    const std::string name = ef_.get_name_from_unresolved_symbol(symbol);
    auto declared = declared_.find(model::case_folded(name));
    if (declared != declared_.end()) {
        for (const std::string& spelling : declared->second)
            if (spelling != name) spellings.push_back(ef_.make_unresolved_symbol(spelling, {}));
    }
    return spellings;
}

namespace {

// The reference to the member fluent or constant `name` of `type` on
// `arguments`, a member of a base type when `type` has none of that name:
// an object of a derived type has the members of its bases. The nearest
// base that has the member gives it; two bases at one distance that both
// have it make the name ambiguous. Null when no type has it.
Node* member_reference(model::ExpressionFactory& ef, const std::shared_ptr<UserTypeImpl>& type, const std::string& name,
                       const std::vector<Node*>& arguments) {
    std::vector<std::shared_ptr<UserTypeImpl>> level{type};
    std::unordered_set<const UserTypeImpl*> seen{type.get()};
    while (!level.empty()) {
        Node* found = nullptr;
        const UserTypeImpl* owner = nullptr;
        std::vector<std::shared_ptr<UserTypeImpl>> next;
        for (const auto& t : level) {
            Node* here = nullptr;
            if (auto f = t->fluents.find(name); f != t->fluents.end()) {
                here = ef.make_fluent_reference(f->second, arguments);
            } else if (auto c = t->constants.find(name); c != t->constants.end()) {
                here = ef.make_constant_reference(c->second, arguments);
            }
            if (here != nullptr && found != nullptr && here != found) {
                throw InvalidParameterError("The member name '")
                    << name << "' of type " << type->name() << " is ambiguous: both " << owner->name() << " and "
                    << t->name() << " have a member of that name";
            }
            if (here != nullptr && found == nullptr) {
                found = here;
                owner = t.get();
            }
            for (const auto& base : t->base_types()) {
                if (!base->is_user_defined()) continue;
                auto user = std::static_pointer_cast<UserTypeImpl>(base);
                if (seen.insert(user.get()).second) next.push_back(std::move(user));
            }
        }
        if (found != nullptr) return found;
        std::sort(next.begin(), next.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
        level = std::move(next);
    }
    return nullptr;
}

}  // namespace

NameResolverExpressionSubstituter::NameResolverExpressionSubstituter(Environment& env, const SymbolScope& symbols,
                                                                     const NameResolver::TypeBindings& types)
    : model::ExpressionSubstituter(env, {}, {}, false), symbols(symbols), types(types) {}

Node* NameResolverExpressionSubstituter::head_substitute(Node* head) const { return symbols.find(head); }

bool NameResolverExpressionSubstituter::walks_children(Node* n) const { return !factory().is_forall(n); }

Node* NameResolverExpressionSubstituter::walk_dot(Node* n) const {
    auto& ef = factory();
    Node* object = child_result(n, 0);
    Node* member = child_result(n, 1);
    Node* owner = ef.is_scoping(object) ? object->child(1) : object;

    std::shared_ptr<TypeBase> type;
    if (ef.is_unresolved_symbol(owner)) {
        throw UnresolvedSymbolError(ef.get_name_from_unresolved_symbol(owner)) << " in expression " << print_expression(n);
    } else if (ef.is_fluent_reference(owner)) {
        type = ef.get_fluent_from_reference(owner)->type();
    } else if (ef.is_constant_reference(owner)) {
        type = ef.get_constant_from_reference(owner)->type();
    } else if (ef.is_instance_reference(owner)) {
        type = ef.get_instance_from_reference(owner)->type();
    } else if (ef.is_parameter_reference(owner)) {
        type = ef.get_parameter_from_reference(owner)->type();
    } else {
        throw InvalidParameterError("Invalid expression: ") << print_expression(n) << ". Invalid left-hand side of scoping";
    }

    std::string name;
    if (ef.is_unresolved_symbol(member)) {
        name = ef.get_name_from_unresolved_symbol(member);
    } else if (ef.is_fluent_reference(member)) {
        name = ef.get_fluent_from_reference(member)->name();
    } else if (ef.is_constant_reference(member)) {
        name = ef.get_constant_from_reference(member)->name();
    } else {
        throw InvalidParameterError("Invalid expression: ") << print_expression(n) << ". Invalid right-hand side of scoping";
    }
    if (type->kind() != TypeBase::USER_DEFINED)
        throw InvalidParameterError("Invalid expression: ") << print_expression(n) << ". Invalid type of left-hand side";

    std::vector<Node*> arguments(member->begin(), member->end());
    Node* reference = member_reference(ef, std::static_pointer_cast<UserTypeImpl>(type), name, arguments);
    if (reference == nullptr) throw UnresolvedSymbolError(name) << " in expression " << print_expression(n);
    return ef.make_scoping(object, reference);
}

Node* NameResolverExpressionSubstituter::walk_forall(Node* n) const {
    // The variables are bound before the body is resolved, so that inside the
    // body they hide outer bindings of the same names.
    auto& ef = factory();
    NameResolver::SymbolMap bound_variables;
    std::vector<std::shared_ptr<ParameterImpl>> variables;
    for (const auto& variable : ef.get_parameters_from_forall(n)) {
        auto type = variable->type();
        auto bound = variable;
        if (type->kind() == TypeBase::UNRESOLVED) {
            const auto& type_name = std::static_pointer_cast<UserTypeImpl>(type)->name();
            auto it = types.find(type_name);
            if (it == types.end()) throw UnresolvedSymbolError(type_name) << ": type unknown";
            bound = std::make_shared<ParameterImpl>(variable->name(), it->second);
        }
        variables.push_back(bound);
        bound_variables[ef.make_unresolved_symbol(variable->name(), {})] = ef.make_parameter_reference(bound);
    }
    const SymbolScope inner(bound_variables, &symbols);
    NameResolverExpressionSubstituter body_walker(env_, inner, types);
    std::vector<Node*> body;
    body.reserve(n->arity);
    for (Node* e : *n) body.push_back(body_walker(e));
    return ef.make_forall(variables, body);
}

}  // namespace ruvel
