// Formal parameters of fluents, constants and actions, and variables bound by
// quantifiers. A parameter refers to its type and to its owner weakly.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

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

// The formal parameters of one owner in order, their names distinct. The
// names are indexed, so adding a parameter costs the same however many the
// owner already has.
class OwnedParameters {
public:
    const std::vector<std::shared_ptr<ParameterImpl>>& items() const { return items_; }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    // Appends `parameter`; a name already taken raises RedefinitionError
    // naming the owner kind `what`.
    void add(std::shared_ptr<ParameterImpl> parameter, const char* what);

private:
    std::vector<std::shared_ptr<ParameterImpl>> items_;
    std::unordered_set<std::string> names_;
};

}  // namespace ruvel::model
