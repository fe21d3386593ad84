// Iterated width: runs the simple temporal planner with novelty pruning of
// width 1, 2, ... up to the number of ground fluents and returns the plan of
// the first width that finds one. Each width is a complete, independent
// search; only the simple planner's set-up, which does not depend on the
// width, is made once. A width whose search pruned no new state met every
// reachable state, so its "no plan" ends the loop early.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "model/planner.h"

namespace ruvel::iw {

class IWPlanner : public Planner {
public:
    // Applies the chain of compilers the simple planner does not apply
    // itself (flattening, quantifiers, uncertain durations, grounding of
    // actions), each when the problem needs it, and refuses continuous change
    // and processes (InternalError).
    IWPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem);
    ~IWPlanner() override;

    std::string name() const override { return "IW"; }
    // A partial-order plan over the caller's problem, or an empty pointer
    // when no width finds one. A problem without ground fluents is still
    // tried at width 1, so that a goal that holds from the start gives the
    // empty plan.
    std::shared_ptr<Plan> solve() override;

    // Of the last solve(): the states explored and the successors generated
    // by all its runs, the most states alive at once in one run, and the
    // width that found the plan (0 when none did).
    std::size_t explored_states() const { return explored_; }
    std::size_t generated_states() const { return generated_; }
    std::size_t peak_live_states() const { return peak_live_; }
    std::size_t solved_width() const { return solved_width_; }

private:
    std::size_t explored_ = 0;
    std::size_t generated_ = 0;
    std::size_t peak_live_ = 0;
    std::size_t solved_width_ = 0;
};

}  // namespace ruvel::iw
