#include "model/parameter.h"

#include "core/lock_or_throw.h"
#include "model/builtin_types.h"

namespace ruvel::model {

ParameterImpl::ParameterImpl(const std::string& name, std::shared_ptr<TypeBase> type)
    : name_(name), type_(type) {}

std::shared_ptr<TypeBase> ParameterImpl::type() const {
    return lock_or_throw(type_);
}

}  // namespace ruvel::model
