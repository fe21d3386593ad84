// The replay of tests/planners/plan_replay.h for problems it does not read
// directly: user types with members of their own, quantifiers, uncertain
// durations and sets are compiled away first, by the chain the validator and
// the SMT planner use, and the plan is carried into the compiled problem.
#pragma once

#include <memory>

#include "compilers/basic_transformer.h"
#include "export/compiler_chain.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "planners/plan_replay.h"

namespace ruvel::testing {

// An uncertain action runs for its longest duration in the compiled problem,
// and its end effects have copies written from its earliest end: what the
// plan must survive whichever duration occurs.
inline ReplayResult replay_compiled(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem,
                                    std::shared_ptr<TimeTriggeredPlan> plan) {
    CompilerChain chain;
    problem = compile_to_checked_form(problem, chain);
    for (const auto& compiler : chain) plan = compiler->map_forward(plan);
    return replay_plan(env, problem, plan);
}

}  // namespace ruvel::testing
