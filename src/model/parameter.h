// Formal parameters of fluents, constants and actions, and variables bound by
// quantifiers. A parameter refers to its type and to its owner weakly.
#pragma once

#include <memory>
#include <string>

namespace ruvel::model {

class TypeBase;

// The common base of the objects that own parameters (fluents, constants and
// actions): the target of a parameter's owner reference.
class ParametricObject {
public:
    virtual ~ParametricObject() = default;
};

class ParameterImpl {
public:
    ParameterImpl(const std::string& name, std::shared_ptr<TypeBase> type);

    const std::string& name() const { return name_; }
    // Raises InternalError when the type no longer lives.
    std::shared_ptr<TypeBase> type() const;
    std::weak_ptr<ParametricObject> owner() const { return owner_; }
    void set_owner(std::weak_ptr<ParametricObject> owner) { owner_ = std::move(owner); }

private:
    std::string name_;
    std::weak_ptr<TypeBase> type_;
    std::weak_ptr<ParametricObject> owner_;
};

}  // namespace ruvel::model
