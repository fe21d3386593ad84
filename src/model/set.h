// The set type over an element type. Set types over user types live in the
// model factory's weak registry and withdraw from it when they die.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "model/builtin_types.h"

namespace ruvel {
class Environment;
}

namespace ruvel::model {

class ModelFactory;

class SetTypeBase : public TypeBase {
public:
    SetTypeBase(Environment& env, std::shared_ptr<TypeBase> element);
    ~SetTypeBase() override;

    // "set(" + the element type's name + ")", computed at the first call.
    const std::string& reference_name() const override;
    bool is_finite_domain() const override;

    const std::shared_ptr<TypeBase>& type() const { return element_; }
    void set_shared() { registered = true; }

    std::weak_ptr<ModelFactory> factory;
    bool registered = false;

private:
    std::shared_ptr<TypeBase> element_;
    mutable std::string name_;
};

// One set type per element type object.
struct SetTypeHash {
    std::size_t operator()(const SetTypeBase* s) const noexcept;
};
struct SetTypeEquality {
    bool operator()(const SetTypeBase* a, const SetTypeBase* b) const noexcept;
};

}  // namespace ruvel::model
