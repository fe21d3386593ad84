// User-defined types. A user type is at the same time a type scope holding its
// member fluents, constants, actions and nested user types. UnresolvedType is
// the placeholder for a type named before it is declared.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_set>

#include "model/builtin_types.h"
#include "model/type_scope.h"

namespace ruvel::model {

class ModelFactory;

class UserTypeImpl : public TypeScope, public TypeBase {
public:
    UserTypeImpl(Environment& env, const std::string& name, bool unresolved);
    ~UserTypeImpl() override;

    const std::string& reference_name() const override { return name_; }
    bool is_finite_domain() const override { return true; }

    const std::string& name() const { return name_; }

    const std::unordered_set<std::shared_ptr<TypeBase>>& base_types() const { return base_types_; }
    // Both refuse, with InvalidParameterError, a base that is this type or
    // derives from it: inheritance stays acyclic.
    void add_base_type(std::shared_ptr<TypeBase> type);
    // Replaces `old_type` by `new_type` among the base types, when present.
    void resolve_base_type(std::shared_ptr<TypeBase> old_type, std::shared_ptr<TypeBase> new_type);
    // Whether `type` is a base type of this one (at any depth when
    // `recursive`). A type is never derived from itself.
    bool is_derived_from(std::shared_ptr<TypeBase> type, bool recursive) const;
    // Whether `scope` is another type that this one keeps alive through its
    // base types and nested types, at any depth.
    bool holds(const TypeScope& scope) const;
    // Called as `nested` enters this type's scope: refuses, with
    // InvalidParameterError, a type that is this one or holds it already.
    void adopt_nested(UserTypeImpl& nested);

    // Store the object under its name, replacing a member of that name
    // without a redefinition check.
    void resolve_action(std::shared_ptr<ActionImpl> action);
    void resolve_user_type(std::shared_ptr<UserTypeImpl> type);
    void resolve_fluent(std::shared_ptr<FluentImpl> fluent);
    void resolve_constant(std::shared_ptr<ConstantImpl> constant);

    // Member actions first, then nested user types, in name order.
    bool has_forall() const;
    bool has_continuous_change() const;

    std::weak_ptr<ModelFactory> factory;
    bool registered = false;
    // Made by the PDDL reader for objects listed under several types, whose
    // parents are those types: writers list such objects as they were
    // listed, under each of them.
    bool joins_listed_types = false;

private:
    void refuse_cyclic_base(const std::shared_ptr<TypeBase>& base) const;
    bool derives_from(const TypeBase* type, bool recursive) const;

    // Whether `from` holds `target`, searched from both ends at once (see
    // the definition).
    static bool reaches(const UserTypeImpl& from, const UserTypeImpl& target);
    void add_holder(const UserTypeImpl* holder) { holders_.insert(holder); }
    void remove_holder(const UserTypeImpl* holder);

    // The user types that hold this one as a base or a nested type, once per
    // reference: a type that none holds cannot close a cycle.
    std::unordered_multiset<const UserTypeImpl*> holders_;

    std::string name_;
    std::unordered_set<std::shared_ptr<TypeBase>> base_types_;
};

// The nearest user type whose values take in the values of both `a` and `b`:
// `a` when `b` is `a` or derives from it, `b` when `a` derives from `b`, else
// the base of `a` nearest to it from which `b` derives (of several at one
// distance, the first by name). Null when there is none, or when `a` or `b`
// is no user type.
std::shared_ptr<TypeBase> common_user_type(const std::shared_ptr<TypeBase>& a, const std::shared_ptr<TypeBase>& b);

class UnresolvedType : public UserTypeImpl {
public:
    UnresolvedType(Environment& env, const std::string& name);
    // "unresolved<" + name + ">".
    const std::string& reference_name() const override { return unresolved_name_; }

private:
    std::string unresolved_name_;
};

// One user type per name.
struct UserTypeHash {
    std::size_t operator()(const UserTypeImpl* t) const noexcept;
};
struct UserTypeEquality {
    bool operator()(const UserTypeImpl* a, const UserTypeImpl* b) const noexcept;
};

// The declaration of a user type: its name, bases, members and constant values.
std::ostream& operator<<(std::ostream& out, const std::shared_ptr<UserTypeImpl>& type);

}  // namespace ruvel::model
