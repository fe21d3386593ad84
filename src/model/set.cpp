/*
 * Builds a set type around a shared element type. Hash and equality both use the element object's
 * address, so two set types over the same object are one key.
 */
#include "model/set.h"

#include "model/environment.h"
#include "model/model_factory.h"

namespace ruvel::model {

SetTypeBase::SetTypeBase(Environment& env, std::shared_ptr<TypeBase> element)
    : TypeBase(SET), factory(env.model_factory->get_shared_ptr()), element_(std::move(element)) {}

SetTypeBase::~SetTypeBase() {
    if (registered) {
        // The weak pointer locks to null once the factory is gone, and there is then no registry
        // to leave.
        if (auto f = factory.lock()) f->remove_set_type(this);
    }
}

const std::string& SetTypeBase::reference_name() const {
    // An empty name_ means not yet computed.
    if (name_.empty()) name_ = "set(" + element_->reference_name() + ")";
    return name_;
}

bool SetTypeBase::is_finite_domain() const { return element_->is_finite_domain(); }

std::size_t SetTypeHash::operator()(const SetTypeBase* s) const noexcept {
    return reinterpret_cast<std::size_t>(s->type().get());
}

bool SetTypeEquality::operator()(const SetTypeBase* a, const SetTypeBase* b) const noexcept {
    return a->type().get() == b->type().get();
}

}  // namespace ruvel::model
