// Static facts of a ground problem: ground fluent references with an initial
// value that no action, simulated effect or timed effect ever writes.
// Competition domains keep most of their structure in such facts (adjacency,
// capabilities, durations of movements), and a grounder that keeps them as
// fluents makes every combination of objects. This compiler, which the
// temporal planner applies right after grounding, puts the facts' values into
// the actions: a condition that a static fact makes false removes the action,
// one it makes true leaves the action, and durations and values computed from
// static numbers become constants, so that the temporal compilers after it
// see fixed durations.
//
// Actions that need no change are kept as they are; a rewritten action keeps
// its name, and plans map back by putting the original action in its place.
// Only plans map back; the other mappings are refused.
#pragma once

#include <memory>
#include <unordered_map>

#include "compilers/limited_transformer.h"

namespace ruvel::tp {

class StaticFactsCompiler : public model::LimitedTransformer {
public:
    explicit StaticFactsCompiler(const std::shared_ptr<model::ProblemInstanceImpl>& problem);
    ~StaticFactsCompiler() override;

    using model::LimitedTransformer::map_back;
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    void do_computation() override;

    // Whether the result differs from the input (an action dropped or
    // rewritten); the planner keeps the compiler only then.
    bool changed() const { return changed_; }

private:
    // Result action -> the input action it stands for, for rewritten ones.
    std::unordered_map<std::shared_ptr<model::ActionImpl>, std::shared_ptr<model::ActionImpl>> originals_;
    bool changed_ = false;
};

}  // namespace ruvel::tp
