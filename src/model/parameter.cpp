#include "model/parameter.h"

#include "core/errors.h"
#include "model/builtin_types.h"

namespace ruvel::model {

ParameterImpl::ParameterImpl(const std::string& name, std::shared_ptr<TypeBase> type)
    : name_(name), type_(type) {}

std::shared_ptr<TypeBase> ParameterImpl::type() const {
    auto t = type_.lock();
    if (!t) throw InternalError("Trying to lock an expired weak_ptr!");
    return t;
}

}  // namespace ruvel::model
