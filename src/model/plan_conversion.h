// Conversions between the two plan kinds. Both are constructors of the
// target class (POTPlan(std::shared_ptr<Plan>) and
// TimeTriggeredPlan(std::shared_ptr<Plan>)); these helpers return the result
// shared, as plans are handled.
#pragma once

#include <memory>

#include "model/partial_order_temporal_plan.h"
#include "model/time_triggered_plan.h"

namespace ruvel {

// A new partial-order plan with new steps: a time-triggered plan's steps
// become steps without precedences whose delays are their start times; a
// partial-order plan is copied with its precedences. Raises InternalError
// for a null plan or a plan of another kind.
std::shared_ptr<POTPlan> to_partial_order_plan(std::shared_ptr<Plan> plan);

// A time-triggered plan sharing the source's steps, or the earliest schedule
// of a partial-order plan (TemporalNetworkIsUnsat for cyclic precedences).
std::shared_ptr<TimeTriggeredPlan> to_time_triggered_plan(std::shared_ptr<Plan> plan);

}  // namespace ruvel
