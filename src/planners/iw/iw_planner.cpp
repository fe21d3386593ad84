#include "planners/iw/iw_planner.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/grounder.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "core/log.h"
#include "export/compiler_chain.h"
#include "model/problem_instance.h"
#include "planners/common/compiler_steps.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::iw {

IWPlanner::IWPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem_)
    : Planner(env, std::move(problem_)) {
    using planning::apply_compiler;
    refuse_times_read_from_state(*problem);
    problem = planning::without_actions_that_never_run(planning::with_problem_effects_as_assignments(problem));
    if (model::flattens_before_reading(*problem)) apply_compiler(*this, model::flattener_before_reading(problem));
    if (problem->has_forall()) apply_compiler(*this, std::make_shared<model::ForallCompiler>(problem));
    if (problem->has_temporal_uncertainty())
        apply_compiler(*this, std::make_shared<model::TemporalUncertaintyCompiler>(problem, false));
    if (!problem->is_ground(true)) apply_compiler(*this, planning::action_grounder(problem));
    planning::drop_ground_actions_that_never_run(*this);
    refuse_continuous_change_and_processes(*problem);
}

IWPlanner::~IWPlanner() = default;

std::shared_ptr<Plan> IWPlanner::solve() {
    explored_ = 0;
    generated_ = 0;
    peak_live_ = 0;
    solved_width_ = 0;
    // One simple planner serves every width: its set-up (compilers, actions,
    // heuristic) does not depend on the width, and each solve() starts its
    // search and novelty table afresh.
    auto planner = std::make_unique<zavudod::ZAvudodPlanner>(env(), problem, 1, CustomHeuristicFunction{}, this);
    // The widths go up to the number of ground fluents of the problem the
    // search runs on, after the simple planner's own compilers: a set fluent
    // counts as one fluent per element there. At least width 1: without
    // ground fluents the single run still finds a goal that holds in the
    // initial state.
    const std::size_t widest = std::max<std::size_t>(planner->problem->all_ground_fluents(false).size(), 1);
    for (std::size_t width = 1; width <= widest; ++width) {
        RUVEL_LOG(INFO) << "Start IW(" << width << ")";
        planner->width = width;
        std::shared_ptr<Plan> plan = planner->solve();
        explored_ += planner->explored_states();
        generated_ += planner->generated_states();
        peak_live_ = std::max(peak_live_, planner->peak_live_states());
        if (plan) {
            solved_width_ = width;
            return planning::map_back_through_chain(*this, std::move(plan));
        }
        // A wider search prunes less than one that pruned no new state: it
        // would meet the same states and find no plan either.
        if (planner->searched_everything()) break;
    }
    return nullptr;
}

}  // namespace ruvel::iw
