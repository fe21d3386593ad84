// Makes every durative condition of every action hold over an interval that
// is non-empty for every duration the action may take. A condition over
// [start + c1, end - c2] is empty while the action lasts less than c1 + c2
// (its threshold), and at the threshold too when its interval leaves its
// start out ((start + c1, end - c2]); one of no length that keeps its start
// is read there. Each action is cut at its thresholds into variants, one
// per range of its duration, each carrying the conditions that are non-empty
// in its range and one normalised duration constraint for the range, which
// keeps every statement of the action, the conditions left out included,
// within its run.
// Conditions over [start + c1, start + c2] and [end - c1, end - c2] do not
// depend on the duration: they stay when non-empty and are dropped when
// empty. Contains conditions are kept as they are: a window that holds no
// instant is never met, so none holds for lack of instants. An action
// without thresholds is copied with every statement, each
// duration constraint standing on its own. When nothing changes the input
// actions are reused as they are.
//
// The input problem must be flat. Plans map back to the input actions and
// forward to the first variant whose duration condition holds.
#pragma once

#include <memory>

#include "compilers/action_variant_mapping.h"
#include "core/numbers.h"
#include "model/bound.h"

namespace ruvel::model {

class ExpressionFactory;

class EmptyConditionsCompiler : public ActionVariantTransformer {
public:
    explicit EmptyConditionsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~EmptyConditionsCompiler() override;

    void do_computation() override;
};

}  // namespace ruvel::model

namespace ruvel {

// The duration range [lower, upper] as a constraint over the duration anchor:
// duration == v alone for a single closed point, otherwise a conjunction of
// the lower comparison and, when the upper value is above 0, the upper one
// (an upper value of -1 means no upper bound).
Node* update_duration_expression(model::ExpressionFactory& factory, Bound<rational>& lower, Bound<rational>& upper);

}  // namespace ruvel
