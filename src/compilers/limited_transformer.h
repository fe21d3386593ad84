// The base of the compilers that offer only some of the mapping operations.
// Each operation raises InternalError with the fixed text given for it,
// whatever its arguments; a compiler overrides the operations it offers.
#pragma once

#include <memory>
#include <vector>

#include "compilers/basic_transformer.h"

namespace ruvel::model {

class LimitedTransformer : public BasicTransformer {
public:
    // The text each operation raises unless the compiler overrides it.
    struct Refusals {
        const char* map_back_plan = "Not supported!";
        const char* map_back_action = "Not supported!";
        const char* map_forward_action = "Not supported!";
        const char* map_forward_plan = "Not supported!";
    };

    LimitedTransformer(const std::shared_ptr<ProblemInstanceImpl>& problem, Refusals refusals,
                       ClosedWorld closed_world = ClosedWorld::written_out)
        : BasicTransformer(problem, closed_world), refusals_(refusals) {}
    ~LimitedTransformer() override = default;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    ActionTuple map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                         std::vector<Node*> params) const override;
    std::vector<ActionImage> map_forward(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                                         std::vector<Node*> params) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;

private:
    Refusals refusals_;
};

}  // namespace ruvel::model
