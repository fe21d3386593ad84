// Removes nested fluent applications from actions. Where an action reads a
// fluent application that is itself the argument of another application
// (f(g(x)), or a constant applied to g(x)), or where a Boolean assignment takes
// its value from fluents (b := g(x), b := not b), the action gets a new
// parameter "_p<n>" (counted from 0 per action) for that application, a
// condition that the application equals the parameter over the same interval,
// and the parameter in place of the application. The new parameters have
// finite domains, so grounding turns nested reads into plain reads.
//
// The compiler maps plans back only; mapping forward is not supported.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "compilers/limited_transformer.h"

namespace ruvel::model {

class FluentImpl;

class FreeVarParamsCompiler : public LimitedTransformer {
public:
    // `closed_world`: see BasicTransformer; the fluents stay as they are.
    explicit FreeVarParamsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                   ClosedWorld closed_world = ClosedWorld::written_out);
    ~FreeVarParamsCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    // The input action with all given values, the added parameters' included.
    ActionTuple map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                         std::vector<Node*> params) const override;
    void do_computation() override;

    // The fluents that the input action of `action` (a result action) names
    // through an argument that reads a fluent (`tok(pos)`): in the result
    // that argument is a parameter, and each ground copy names one
    // reference (`tok(l1)`) where the input may name any. None for an
    // action the compiler did not change.
    const std::unordered_set<const FluentImpl*>& named_through_fluents(const ActionImpl* action) const;
    bool names_through_fluents() const { return !named_through_fluents_.empty(); }

private:
    const std::shared_ptr<ActionImpl>& input_action(const std::shared_ptr<ActionImpl>& action) const;

    // Result action to the input action it stands for (itself when unchanged).
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> action_map;
    std::unordered_map<const ActionImpl*, std::unordered_set<const FluentImpl*>> named_through_fluents_;
};

}  // namespace ruvel::model
