/*
 * Runs the shared check on the planner's current problem, passing a callback that translates
 * statements back through the planner's compilers so that errors show the caller's wording.
 */
#include "planners/common/close_timed_statements.h"

#include "export/close_timed_statements.h"
#include "model/planner.h"
#include "planners/common/compiler_steps.h"

namespace ruvel::planning {

void refuse_timed_statements_read_at_one_instant(const Planner& planner, const RewrittenStatements* rewritten) {
    ruvel::refuse_timed_statements_read_at_one_instant(
        *planner.problem, [&](Node* x) { return in_caller_terms(planner, x, nullptr, rewritten); });
}

}  // namespace ruvel::planning
