#include "model/user_type.h"

#include <ostream>
#include <unordered_set>
#include <vector>

#include "core/errors.h"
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

namespace {

UserTypeImpl* as_user_type(const std::shared_ptr<TypeBase>& type) { return dynamic_cast<UserTypeImpl*>(type.get()); }

}  // namespace

UserTypeImpl::~UserTypeImpl() {
    if (registered) {
        if (auto f = factory.lock()) f->remove_user_type(this);
    }
    // The bases and nested types still live: this type holds them.
    for (const auto& base : base_types_) {
        if (auto* user = as_user_type(base)) user->remove_holder(this);
    }
    for (const auto& [_, nested] : user_types) nested->remove_holder(this);
    // A long chain of bases is released from a loop, not by recursion.
    std::vector<std::shared_ptr<const void>> bases(base_types_.begin(), base_types_.end());
    base_types_.clear();
    release_without_recursion(std::move(bases));
}

void UserTypeImpl::add_base_type(std::shared_ptr<TypeBase> type) {
    refuse_cyclic_base(type);
    auto* user = as_user_type(type);
    if (base_types_.insert(std::move(type)).second && user != nullptr) user->add_holder(this);
}

void UserTypeImpl::resolve_base_type(std::shared_ptr<TypeBase> old_type, std::shared_ptr<TypeBase> new_type) {
    auto it = base_types_.find(old_type);
    if (it == base_types_.end()) return;
    refuse_cyclic_base(new_type);
    base_types_.erase(it);
    if (auto* user = as_user_type(old_type)) user->remove_holder(this);
    auto* user = as_user_type(new_type);
    if (base_types_.insert(std::move(new_type)).second && user != nullptr) user->add_holder(this);
}

// A type holds its bases and nested types alive: a base that already holds
// this type, through bases or nested types, would close a cycle of strong
// references, and every walk over the hierarchy would loop. A type that no
// type holds closes no cycle, which spares the walk in the usual cases (a
// type resolved before the types derived from it, a type made for the scope
// it is declared with).
void UserTypeImpl::refuse_cyclic_base(const std::shared_ptr<TypeBase>& base) const {
    if (base.get() == static_cast<const TypeBase*>(this)) {
        throw InvalidParameterError("Cyclic inheritance: type '") << name_ << "' cannot derive from itself";
    }
    const auto* user = as_user_type(base);
    if (user == nullptr || holders_.empty() || !reaches(*user, *this)) return;
    if (user->derives_from(this, true)) {
        throw InvalidParameterError("Cyclic inheritance: type '")
            << name_ << "' cannot derive from '" << user->name() << "', which derives from '" << name_ << "'";
    }
    throw InvalidParameterError("Cyclic inheritance: type '")
        << name_ << "' cannot derive from '" << user->name() << "', which contains it";
}

void UserTypeImpl::adopt_nested(UserTypeImpl& nested) {
    if (&nested == this) {
        throw InvalidParameterError("User type '") << name_ << "' cannot be declared inside itself";
    }
    if (!holders_.empty() && reaches(nested, *this)) {
        throw InvalidParameterError("User type '")
            << nested.name() << "' cannot be declared inside '" << name_ << "', which it contains";
    }
    nested.add_holder(this);
}

void UserTypeImpl::remove_holder(const UserTypeImpl* holder) {
    auto it = holders_.find(holder);
    if (it != holders_.end()) holders_.erase(it);
}

// A path down from `from` (through base and nested types) to `target` is
// searched from both ends in turn: one type down from `from`, then one type
// up from `target` through its holders. The search ends when the two sides
// meet, or as soon as either side runs out, so its cost follows the smaller
// side: nesting or deriving a long chain from either end stays linear.
bool UserTypeImpl::reaches(const UserTypeImpl& from, const UserTypeImpl& target) {
    if (&from == &target) return true;
    std::vector<const UserTypeImpl*> down{&from};
    std::vector<const UserTypeImpl*> up{&target};
    std::unordered_set<const UserTypeImpl*> below{&from};
    std::unordered_set<const UserTypeImpl*> above{&target};
    auto go_down = [&](const UserTypeImpl* next) {
        if (next == nullptr) return false;
        if (above.count(next) != 0) return true;
        if (below.insert(next).second) down.push_back(next);
        return false;
    };
    while (!down.empty() && !up.empty()) {
        const UserTypeImpl* current = down.back();
        down.pop_back();
        for (const auto& base : current->base_types_) {
            if (go_down(as_user_type(base))) return true;
        }
        for (const auto& [_, nested] : current->user_types) {
            if (go_down(nested.get())) return true;
        }
        const UserTypeImpl* held = up.back();
        up.pop_back();
        for (const UserTypeImpl* holder : held->holders_) {
            if (below.count(holder) != 0) return true;
            if (above.insert(holder).second) up.push_back(holder);
        }
    }
    return false;
}

bool UserTypeImpl::holds(const TypeScope& scope) const {
    std::vector<const UserTypeImpl*> pending{this};
    std::unordered_set<const UserTypeImpl*> visited{this};
    auto visit = [&](const UserTypeImpl* next) {
        if (next != nullptr && visited.insert(next).second) pending.push_back(next);
    };
    while (!pending.empty()) {
        const UserTypeImpl* current = pending.back();
        pending.pop_back();
        if (current != this && static_cast<const TypeScope*>(current) == &scope) return true;
        for (const auto& base : current->base_types_) visit(as_user_type(base));
        for (const auto& [_, nested] : current->user_types) visit(nested.get());
    }
    return false;
}

bool UserTypeImpl::is_derived_from(std::shared_ptr<TypeBase> type, bool recursive) const {
    return derives_from(type.get(), recursive);
}

bool UserTypeImpl::derives_from(const TypeBase* type, bool recursive) const {
    // Walked with an explicit stack, as hierarchies can be deep; a type
    // reached along several paths is walked once.
    std::vector<const UserTypeImpl*> pending{this};
    std::unordered_set<const UserTypeImpl*> visited{this};
    while (!pending.empty()) {
        const UserTypeImpl* current = pending.back();
        pending.pop_back();
        for (const auto& base : current->base_types_) {
            if (base.get() == type) return true;
            if (!recursive) continue;
            const auto* user = as_user_type(base);
            if (user != nullptr && visited.insert(user).second) pending.push_back(user);
        }
    }
    return false;
}

std::shared_ptr<TypeBase> common_user_type(const std::shared_ptr<TypeBase>& a, const std::shared_ptr<TypeBase>& b) {
    if (!a || !b || !a->is_user_defined() || !b->is_user_defined()) return nullptr;
    const UserTypeImpl* user_a = as_user_type(a);
    const UserTypeImpl* user_b = as_user_type(b);
    if (a == b || user_b->is_derived_from(a, true)) return a;
    if (user_a->is_derived_from(b, true)) return b;
    // The types whose values take in b's: its bases at any depth.
    std::unordered_set<const TypeBase*> above_b;
    std::vector<const UserTypeImpl*> pending{user_b};
    while (!pending.empty()) {
        const UserTypeImpl* current = pending.back();
        pending.pop_back();
        for (const auto& base : current->base_types()) {
            if (!above_b.insert(base.get()).second) continue;
            if (const auto* user = as_user_type(base)) pending.push_back(user);
        }
    }
    // a's bases, one distance from a at a time.
    std::unordered_set<const TypeBase*> seen{a.get()};
    std::vector<const UserTypeImpl*> level{user_a};
    while (!level.empty()) {
        std::shared_ptr<TypeBase> found;
        std::vector<const UserTypeImpl*> next;
        for (const UserTypeImpl* type : level) {
            for (const auto& base : type->base_types()) {
                if (!seen.insert(base.get()).second) continue;
                if (above_b.count(base.get()) != 0) {
                    if (!found || base->reference_name() < found->reference_name()) found = base;
                } else if (const auto* user = as_user_type(base)) {
                    next.push_back(user);
                }
            }
        }
        if (found) return found;
        level = std::move(next);
    }
    return nullptr;
}

void UserTypeImpl::resolve_action(std::shared_ptr<ActionImpl> action) { actions[action->name()] = action; }

void UserTypeImpl::resolve_user_type(std::shared_ptr<UserTypeImpl> type) {
    auto& slot = user_types[type->name()];
    if (slot == type) return;
    adopt_nested(*type);
    if (slot) slot->remove_holder(this);
    slot = std::move(type);
}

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
