// The replay of tests/planners/plan_replay.h for problems it does not read
// directly: user types with members of their own, quantifiers, uncertain
// durations and sets are compiled away first, as the planners and the
// validator do, and the plan is carried into the compiled problem.
#pragma once

#include <memory>

#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/grounder.h"
#include "compilers/set_compiler.h"
#include "compilers/temporal_uncertainty_compiler.h"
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
    auto apply = [&](auto compiler) {
        problem = compiler->get_result_problem();
        plan = compiler->map_forward(plan);
    };
    if (model::needs_flattening(*problem)) apply(std::make_shared<model::Flattener>(problem));
    if (problem->has_forall()) apply(std::make_shared<model::ForallCompiler>(problem));
    if (problem->has_temporal_uncertainty()) apply(std::make_shared<model::TemporalUncertaintyCompiler>(problem));
    if (problem->has_sets()) {
        if (!problem->is_ground(true)) apply(std::make_shared<model::Grounder>(problem, false, true));
        apply(std::make_shared<model::SetCompiler>(problem));
    }
    return replay_plan(env, problem, plan);
}

}  // namespace ruvel::testing
