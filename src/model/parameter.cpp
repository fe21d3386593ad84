/*
 * Holds a parameter's type without keeping it alive, and collects an owner's parameters while
 * refusing duplicate names.
 */
#include "model/parameter.h"

#include "core/errors.h"
#include "core/expression_printer.h"
#include "core/lock_or_throw.h"
#include "model/builtin_types.h"

namespace ruvel::model {

ParameterImpl::ParameterImpl(const std::string& name, std::shared_ptr<TypeBase> type)
    : name_(name), type_(type) {}

std::shared_ptr<TypeBase> ParameterImpl::type() const {
    return lock_or_throw(type_);
}

void OwnedParameters::add(std::shared_ptr<ParameterImpl> parameter, const char* what) {
    // The name is claimed first, so a duplicate throws before the list changes. The pointer is
    // dereferenced here and must not be null.
    if (!names_.insert(parameter->name()).second) {
        throw RedefinitionError("") << "Parameter '" << user_parameter_name(parameter->name())
                                    << "' already defined for this " << what;
    }
    items_.push_back(std::move(parameter));
}

}  // namespace ruvel::model
