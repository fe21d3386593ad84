// The positions the actions' effects may write, which alone tell states of
// one search apart.
#include <functional>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::zavudod {

// Flags the state positions that effects or simulated effects of the actions may write, then lists
// them in ascending order, and flags the positions with numeric fluents. It needs `interpretation`
// and `actions` filled, and runs before choose_heuristic() can prune actions, so the marks may
// cover more than the remaining actions write.
void ZAvudodPlanner::find_written_positions() {
    model::ExpressionFactory& ef = env().expression_factory;
    written_.assign(interpretation.size(), 0);
    // A reference whose arguments are evaluated only when the action applies
    // may denote any reference of its fluent.
    auto mark = [&](Node* reference) {
        // A reference without arguments skips the loop and counts as ground, so it marks at most
        // one position.
        bool ground = true;
        for (Node* argument : *reference) ground = ground && is_value(ef, argument);
        if (ground) {
            if (auto it = interpretation.find(reference); it != interpretation.end()) written_[it->second] = 1;
            return;
        }
        auto fluent = ef.get_fluent_from_reference(reference);
        // With f(a) at 0, f(b) at 1 and g at 2, a write to f(g) marks 0 and 1.
        for (const auto& [indexed, position] : interpretation) {
            if (ef.get_fluent_from_reference(indexed) == fluent) written_[position] = 1;
        }
    };
    InterruptionPoll poll;
    for (const ClassicalAction& action : actions) {
        poll();
        for (const auto& [reference, _] : action.effects()) {
            if (ef.is_fluent_reference(reference)) mark(reference);
        }
        for (const auto& simulated : action.simulated_effects()) {
            for (Node* reference : simulated->fluents) mark(reference);
        }
    }
    numeric_.assign(interpretation.size(), 0);
    for (const auto& [reference, position] : interpretation) {
        const auto& type = ef.get_fluent_from_reference(reference)->type();
        numeric_[position] = type->is_integer() || type->is_rational() ? 1 : 0;
    }
    written_positions_.clear();
    // Scanning by position lists each one once, however many effects write it.
    for (std::size_t i = 0; i < written_.size(); ++i) {
        if (written_[i]) written_positions_.push_back(i);
    }
}

}  // namespace ruvel::zavudod
