// A named object of a user type. Made and kept unique by the model factory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace ruvel::model {

class ModelFactory;
class UserTypeImpl;

class InstanceImpl {
public:
    InstanceImpl(ModelFactory& factory, const std::string& name, std::shared_ptr<UserTypeImpl> type);
    virtual ~InstanceImpl();

    const std::string& name() const { return name_; }
    // Raises InternalError when the type no longer lives.
    std::shared_ptr<UserTypeImpl> type() const;
    void set_shared() { registered = true; }

    // Same name and same type object (or both types gone).
    bool operator==(const InstanceImpl& other) const;

    std::weak_ptr<ModelFactory> factory;

private:
    std::string name_;
    std::weak_ptr<UserTypeImpl> type_;

public:
    bool registered = false;
};

struct InstanceHash {
    std::size_t operator()(const InstanceImpl* i) const noexcept;
};
struct InstanceEquality {
    bool operator()(const InstanceImpl* a, const InstanceImpl* b) const noexcept { return *a == *b; }
};

}  // namespace ruvel::model
