// The check of the problem's own timed statements that plans, read to 5
// decimals, cannot tell apart (export/close_timed_statements.h), asked by
// the planners of their compiled problem.
#pragma once

namespace ruvel {
class Planner;
}  // namespace ruvel

namespace ruvel::planning {

struct RewrittenStatements;

// Refuses, naming both as the caller writes them, two of the planner's
// problem's timed statements at different times that plans, read to 5
// decimals, put at one instant, where the earlier writes what the later
// reads or writes: no plan of such a problem validates as planned, and the
// validator refuses it alike. `rewritten` as for in_caller_terms.
void refuse_timed_statements_read_at_one_instant(const Planner& planner,
                                                 const RewrittenStatements* rewritten = nullptr);

}  // namespace ruvel::planning
