// The replay of tests/planners/plan_replay.h for problems it does not read
// directly: user types with members of their own, quantifiers and sets are
// compiled away first, by the chain the validator and the SMT planner use,
// and the plan is carried into the compiled problem. Uncertain durations stay:
// the replay tries their steps at every duration that matters.
#pragma once

#include <exception>
#include <memory>
#include <optional>

#include "compilers/basic_transformer.h"
#include "export/compiler_chain.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "planners/plan_replay.h"

namespace ruvel::testing {

inline ReplayResult replay_compiled(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem,
                                    std::shared_ptr<TimeTriggeredPlan> plan) {
    CompilerChain chain;
    problem = compile_to_checked_form(problem, chain, false);
    try {
        for (const auto& compiler : chain) plan = compiler->map_forward(plan);
    } catch (const std::exception& e) {
        // A step of an action the chain left out (one that has no value on
        // the constants) has no place in the compiled problem.
        return {e.what(), rational(0), std::nullopt};
    }
    return replay_plan(env, problem, plan);
}

}  // namespace ruvel::testing
