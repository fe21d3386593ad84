// A check the planners share on the problem's own timed statements.
#pragma once

namespace ruvel {
class Planner;
}  // namespace ruvel

namespace ruvel::planning {

// Refuses, naming both, two of the planner's problem's timed statements at
// different times that plans, read to 5 decimals, put at one instant, where
// the earlier writes what the later reads or writes: no plan of such a
// problem validates as planned.
void refuse_timed_statements_read_at_one_instant(const Planner& planner);

}  // namespace ruvel::planning
