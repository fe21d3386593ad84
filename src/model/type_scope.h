// A set of named declarations (user types, fluents, constants, actions) plus
// the set types of its user types. Problems and user types are type scopes.
// Every map is walked in byte-wise name order.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/env_object.h"

namespace ruvel::model {

class ActionImpl;
class ConstantImpl;
class FluentImpl;
class SetTypeBase;
class UserTypeImpl;

class TypeScope : public virtual EnvObject {
public:
    explicit TypeScope(Environment& env) : EnvObject(env) {}

    // Adds by name; a name already taken raises RedefinitionError.
    virtual void add_action(std::shared_ptr<ActionImpl> action);
    // Whether the name is taken by a member of this scope.
    virtual bool has_name(const std::string& name) const;
    ~TypeScope() override;

    // Also refuses, with InvalidParameterError, a type that is this scope or
    // holds it among its nested types.
    void add_user_type(std::shared_ptr<UserTypeImpl> type);
    void add_fluent(std::shared_ptr<FluentImpl> fluent);
    void add_constant(std::shared_ptr<ConstantImpl> constant);
    // Registers a set type under its element type, which must be a user type
    // (InternalError otherwise); a second set over one element raises
    // RedefinitionError.
    void add_set_type(std::shared_ptr<SetTypeBase> set_type);

    bool has_action(const std::string& name) const { return actions.count(name) != 0; }
    bool has_user_type(const std::string& name) const { return user_types.count(name) != 0; }
    bool has_fluent(const std::string& name) const { return fluents.count(name) != 0; }
    bool has_constant(const std::string& name) const { return constants.count(name) != 0; }
    bool has_set_type(std::shared_ptr<UserTypeImpl> element) const;

    // Queries over this scope and, recursively, its nested user types.
    bool has_temporal_uncertainty() const;
    bool has_intermediate_effects() const;
    bool has_processes() const;
    bool is_ground(bool actions_only) const;
    bool has_sets() const;

    std::map<std::shared_ptr<UserTypeImpl>, std::shared_ptr<SetTypeBase>> set_types;
    std::map<std::string, std::shared_ptr<UserTypeImpl>> user_types;
    std::map<std::string, std::shared_ptr<FluentImpl>> fluents;
    std::map<std::string, std::shared_ptr<ConstantImpl>> constants;
    std::map<std::string, std::shared_ptr<ActionImpl>> actions;

protected:
    void check_name(const std::string& name) const;
};

// The declaration text: constants, fluents, user types and actions.
std::ostream& operator<<(std::ostream& out, const std::shared_ptr<TypeScope>& scope);
// The same for a scope that is not held by a shared owner.
void print_type_scope(std::ostream& out, const TypeScope& scope);
// The declaration of one user type: its name, bases, members and constant
// values.
void print_user_type(std::ostream& out, const UserTypeImpl& type);

// Releases the objects from one loop per thread: an object released while the
// loop runs only queues what it holds, so that a long chain of types holding
// each other (nested types, base types) costs no call stack.
void release_without_recursion(std::vector<std::shared_ptr<const void>> objects);

// The walks below keep their own stack: the nesting depth of user types costs
// heap memory, not call stack.

// Calls `visit` on `scope` and then on every user type nested in it at any
// depth, depth first in name order, until `visit` answers true; returns
// whether it did. Each scope is visited once, also when it is nested in
// several places or inside itself.
bool any_nested_scope(const TypeScope& scope, const std::function<bool(const TypeScope&)>& visit);

// Whether some action of `scope`, or of a user type nested in it at any
// depth, satisfies `test`.
bool any_nested_action(const TypeScope& scope, const std::function<bool(const ActionImpl&)>& test);

// A user type met by walk_nested_user_types, with its depth: 0 for the types
// of the walked scope itself.
using NestedTypeVisitor = std::function<void(const std::shared_ptr<UserTypeImpl>& type, std::size_t depth)>;
// Visits every user type nested in `scope` at any depth, depth first in name
// order: `enter` before the types nested in a type, `leave` after them.
// Either may be empty. A type nested inside itself raises InternalError
// naming it (printing such a scope raises the same).
void walk_nested_user_types(const TypeScope& scope, const NestedTypeVisitor& enter,
                            const NestedTypeVisitor& leave = {});

}  // namespace ruvel::model
