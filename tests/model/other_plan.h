// A plan of neither the time-triggered nor the partial-order kind, for the
// refusals of code that takes only those two.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "model/plan.h"

namespace ruvel::testing {

class OtherPlan : public Plan {
public:
    using Plan::Plan;
    std::size_t size() const override { return 0; }
    std::string kind() const override { return "Other"; }
    std::ostream& print(std::ostream& out) const override { return out; }
};

}  // namespace ruvel::testing
