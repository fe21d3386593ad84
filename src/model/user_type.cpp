#include "model/user_type.h"

#include <ostream>

#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"

namespace ruvel::model {

UserTypeImpl::UserTypeImpl(Environment& env, const std::string& name, bool unresolved)
    : EnvObject(env),
      TypeScope(env),
      TypeBase(unresolved ? UNRESOLVED : USER_DEFINED),
      factory(env.model_factory->get_shared_ptr()),
      name_(name) {
    base_types_.max_load_factor(1.0);
}

UserTypeImpl::~UserTypeImpl() {
    if (registered) {
        if (auto f = factory.lock()) f->remove_user_type(this);
    }
}

void UserTypeImpl::add_base_type(std::shared_ptr<TypeBase> type) { base_types_.insert(std::move(type)); }

void UserTypeImpl::resolve_base_type(std::shared_ptr<TypeBase> old_type, std::shared_ptr<TypeBase> new_type) {
    auto it = base_types_.find(old_type);
    if (it == base_types_.end()) return;
    base_types_.erase(it);
    base_types_.insert(std::move(new_type));
}

bool UserTypeImpl::is_derived_from(std::shared_ptr<TypeBase> type, bool recursive) const {
    std::unordered_set<const UserTypeImpl*> visited;
    return derived_from(type.get(), recursive, visited);
}

bool UserTypeImpl::derived_from(const TypeBase* type, bool recursive,
                                std::unordered_set<const UserTypeImpl*>& visited) const {
    // A type met again lies on a cycle of bases and adds nothing new.
    if (!visited.insert(this).second) return false;
    for (const auto& base : base_types_) {
        if (base.get() == type) return true;
        if (!recursive) continue;
        if (auto* user = dynamic_cast<const UserTypeImpl*>(base.get())) {
            if (user->derived_from(type, true, visited)) return true;
        }
    }
    return false;
}

void UserTypeImpl::resolve_action(std::shared_ptr<ActionImpl> action) { actions[action->name()] = action; }

void UserTypeImpl::resolve_user_type(std::shared_ptr<UserTypeImpl> type) { user_types[type->name()] = type; }

void UserTypeImpl::resolve_fluent(std::shared_ptr<FluentImpl> fluent) { fluents[fluent->name()] = fluent; }

void UserTypeImpl::resolve_constant(std::shared_ptr<ConstantImpl> constant) {
    constants[constant->name()] = constant;
}

bool UserTypeImpl::has_forall() const {
    return any_nested_action(*this, [](const ActionImpl& a) { return a.has_forall(); });
}

bool UserTypeImpl::has_continuous_change() const {
    return any_nested_action(*this, [](const ActionImpl& a) { return a.has_continuous_change(); });
}

UnresolvedType::UnresolvedType(Environment& env, const std::string& name)
    : EnvObject(env), UserTypeImpl(env, name, true), unresolved_name_("unresolved<" + name + ">") {}

std::size_t UserTypeHash::operator()(const UserTypeImpl* t) const noexcept {
    return std::hash<std::string>{}(t->name());
}

bool UserTypeEquality::operator()(const UserTypeImpl* a, const UserTypeImpl* b) const noexcept {
    return a->name() == b->name();
}

std::ostream& operator<<(std::ostream& out, const std::shared_ptr<UserTypeImpl>& type) {
    print_user_type(out, *type);
    return out;
}

}  // namespace ruvel::model
