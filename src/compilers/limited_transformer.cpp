/*
 * Answers each mapping operation with an InternalError that carries its own text from `refusals_`,
 * so an operation that a subclass leaves alone ends in an exception and not in a made-up result.
 */
#include "compilers/limited_transformer.h"

#include "core/errors.h"

namespace ruvel::model {

std::shared_ptr<Plan> LimitedTransformer::map_back(std::shared_ptr<Plan>) const {
    throw InternalError(refusals_.map_back_plan);
}

// A subclass that overrides one `map_back` hides the other overload unless it adds a using
// declaration.
BasicTransformer::ActionTuple LimitedTransformer::map_back(std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
                                                           std::vector<Node*>) const {
    throw InternalError(refusals_.map_back_action);
}

std::vector<BasicTransformer::ActionImage> LimitedTransformer::map_forward(std::shared_ptr<InstanceImpl>,
                                                                           std::shared_ptr<ActionImpl>,
                                                                           std::vector<Node*>) const {
    throw InternalError(refusals_.map_forward_action);
}

std::shared_ptr<TimeTriggeredPlan> LimitedTransformer::map_forward(std::shared_ptr<TimeTriggeredPlan>) const {
    throw InternalError(refusals_.map_forward_plan);
}

}  // namespace ruvel::model
