/*
 * Ties an instance to its factory and type by weak references, and withdraws it from the factory's
 * registry when a registered one dies.
 */
#include "model/instance.h"

#include <functional>

#include "core/lock_or_throw.h"
#include "model/model_factory.h"
#include "model/user_type.h"

namespace ruvel::model {

InstanceImpl::InstanceImpl(ModelFactory& f, const std::string& name, std::shared_ptr<UserTypeImpl> type)
    : factory(f.get_shared_ptr()), name_(name), type_(type) {}

InstanceImpl::~InstanceImpl() {
    if (registered) {
        if (auto f = factory.lock()) f->remove_instance(this);
    }
}

std::shared_ptr<UserTypeImpl> InstanceImpl::type() const {
    return lock_or_throw(type_);
}

bool InstanceImpl::operator==(const InstanceImpl& other) const {
    if (name_ != other.name_) return false;
    auto a = type_.lock();
    auto b = other.type_.lock();
    return a.get() == b.get();
}

std::size_t InstanceHash::operator()(const InstanceImpl* i) const noexcept {
    // Only the name is hashed. Equality needs equal names too, so equal instances hash alike, and
    // namesakes of different types merely collide.
    return std::hash<std::string>{}(i->name());
}

}  // namespace ruvel::model
