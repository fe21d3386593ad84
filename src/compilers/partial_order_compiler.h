// Gives the time points of every action one fixed order. The order of a time
// point start + c1 against end - c2 depends on the duration: end - c2 comes
// before, at or after start + c1 as the duration is below, at or above
// c1 + c2. The compiler sweeps each action's duration range upwards, stops
// at every duration where an end-based time point meets a start-based one,
// and replaces the action by one variant per open range between two such
// durations and one per meeting duration; a variant keeps every statement of
// the action but its duration constraints, which its range replaces (an
// effect that reads the duration stays). A variant at a meeting duration is
// left out when two assignments (or simulated effects) would write the same
// fluent at the same instant there. An action whose time points keep their
// order over its whole range, or whose duration has no upper bound, goes to
// the result as it is.
//
// Variant names avoid every name of the input, since actions that go to the
// result unchanged keep theirs. The input problem must be flat. Plans map back to the input actions and
// forward to the first variant whose selector holds for the step's duration.
#pragma once

#include <memory>

#include "compilers/action_variant_mapping.h"

namespace ruvel::model {

class PartialOrderCompiler : public ActionVariantTransformer {
public:
    explicit PartialOrderCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~PartialOrderCompiler() override;

    void do_computation() override;
};

}  // namespace ruvel::model
