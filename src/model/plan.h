// Base of the two plan kinds, the time-triggered plan and the partial-order
// temporal plan. Plans are shared through std::shared_ptr and told apart by
// their dynamic class (or by kind()).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "core/env_object.h"

namespace ruvel {

class Plan : public EnvObject {
public:
    explicit Plan(Environment& env) : EnvObject(env) {}
    ~Plan() override = default;

    // The number of steps.
    virtual std::size_t size() const = 0;
    // The display name of the plan kind.
    virtual std::string kind() const = 0;
    // Writes the plan text.
    virtual std::ostream& print(std::ostream& out) const = 0;
};

}  // namespace ruvel
