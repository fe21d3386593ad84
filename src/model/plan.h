// Base of the two plan kinds, the time-triggered plan and the partial-order
// temporal plan. Plans are shared through std::shared_ptr and told apart by
// their dynamic class (or by kind()).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

#include "core/env_object.h"

namespace ruvel {

namespace model {
class ModelFactory;
}

class Plan : public EnvObject {
public:
    explicit Plan(Environment& env);
    ~Plan() override = default;

    // The model factory of the plan's environment, which dies with it: an
    // expired reference tells, without touching the environment, that the
    // environment is gone.
    std::weak_ptr<model::ModelFactory> factory;

    // The number of steps.
    virtual std::size_t size() const = 0;
    // The display name of the plan kind.
    virtual std::string kind() const = 0;
    // Writes the plan text.
    virtual std::ostream& print(std::ostream& out) const = 0;
};

}  // namespace ruvel
