// Rewrites the increase and decrease effects of actions (f :+= e, f :-= e)
// into assignments (f := f + e, f := f - e). The simple planner applies an
// action in one step, reading every right-hand side in the state before it,
// so the two forms agree there; its classical actions know only
// assignments. Actions without such effects are kept as they are;
// problem-level statements are not touched.
//
// Plans map back to the input actions unchanged otherwise.
#pragma once

#include <memory>

#include "compilers/action_variant_mapping.h"

namespace ruvel::planning {

// Whether some action of the problem has an increase or decrease effect.
bool has_numeric_effects(const model::ProblemInstanceImpl& problem);

class NumericEffectsCompiler : public model::ActionVariantTransformer {
public:
    explicit NumericEffectsCompiler(const std::shared_ptr<model::ProblemInstanceImpl>& problem);
    ~NumericEffectsCompiler() override;

    void do_computation() override;
};

}  // namespace ruvel::planning
