// A set of named declarations (user types, fluents, constants, actions) plus
// the set types of its user types. Problems and user types are type scopes.
// Every map is walked in byte-wise name order.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>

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

}  // namespace ruvel::model
