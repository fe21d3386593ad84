// The frame of the temporal planners. The constructor turns the caller's
// problem into a flat, ground problem without sets, quantifiers, nested
// applications, uncertain durations or contains constraints through a fixed
// chain of compilers, which it keeps so that a plan of the compiled problem
// maps back to the caller's problem. solve() sets up one heuristic per open
// list and runs the search of the derived planner, first with weak state
// equality when "weak-equality" asks for it and, when that finds nothing,
// once more as a tree search.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/planner.h"
#include "model/search_state.h"
#include "planners/common/compiler_steps.h"

namespace ruvel {
class Heuristic;
}

namespace ruvel::tp {

class SearchState;

// The caller's heuristic: (state, fluent index) -> value, -1 for a dead end.
using CustomHeuristic = std::function<double(const ruvel::SearchState*, const FluentIndex&)>;

class TpPlanner : public Planner {
public:
    // Applies the compiler chain; its refusals propagate as InternalError.
    TpPlanner(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
              CustomHeuristic custom_heuristic);
    ~TpPlanner() override;

    // The plan of the caller's problem, null when none was found.
    std::shared_ptr<Plan> solve() override;

    // Stores f = (1 - w) g + w h for every heuristic (f = g for a blind entry,
    // f[0] = g without heuristics). False for a dead end: a heuristic gave
    // exactly -1, and the state has been destroyed.
    // A weight outside [0, 1] (or not a number) raises InvalidParameterError;
    // the state is then left to the caller.
    bool set_heuristics(SearchState* state);
    // The same for a state held by `state`, which stays its owner until the
    // heuristics are done, so that an exception frees it; on a dead end
    // `state` is left empty.
    template <typename S>
    bool set_heuristics(std::unique_ptr<S>& state) {
        if (set_heuristics(state.get())) return true;
        state.release();  // destroyed by set_heuristics
        return false;
    }
    // The same without destroying a dead end: false, and the f values written
    // before the heuristic that found it are kept.
    bool score(SearchState& state);
    // Tells every heuristic that the states scored next are successors of
    // `parent` (Heuristic::prepare).
    void prepare_heuristics(const SearchState& parent);

    // Rebuilds the heuristic list from the option "ftp-heuristic" and, for the
    // additive and FF heuristics, narrows the actions to open.
    virtual void initialize_heuristic();

    // Ground fluent reference -> position of its value in the states.
    FluentIndex fluent_index;
    // One entry per open list; a null entry orders its list by g alone.
    std::vector<std::shared_ptr<Heuristic>> heuristics;
    // The actions the search may open, by name.
    std::set<std::shared_ptr<model::ActionImpl>, model::ActionLt> actions;
    CustomHeuristic custom_heuristic;

protected:
    // One search; `weak` asks for the closed set under weak equality.
    virtual std::shared_ptr<Plan> _solve(bool weak) = 0;
    // A new initial state of the compiled problem owned by the caller, or null
    // when the initial situation violates a condition.
    virtual SearchState* _initial_state() = 0;

    // What the compiler chain's reading of the statements before time 0
    // rewrote, so that refusals name them as written.
    planning::RewrittenStatements folded_;

private:
    // Refuses an effect of the caller's problem anchored at the plan's end
    // and a condition of it timed before the end.
    void refuse_statements_timed_by_end() const;
    void apply_transformers();
};

}  // namespace ruvel::tp
