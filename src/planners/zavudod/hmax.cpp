#include "planners/zavudod/hmax.h"

#include "core/expression_factory.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "planners/zavudod/search_state.h"

namespace ruvel::zavudod {

HMax::HMax(Environment& env, const FluentIndex& interpretation, const std::vector<Node*>& goals,
           const std::vector<Node*>& landmarks, const std::vector<ClassicalAction>& actions)
    : Heuristic(env), layers_(env, interpretation, goals, actions), landmarks_(landmarks) {}

HMax::~HMax() = default;

double HMax::operator()(const ruvel::SearchState& state) {
    const double h = layers_(state);
    if (h == 0 || h == -1) return h;
    const auto& path_state = static_cast<const SearchState&>(state);
    double missing = static_cast<double>(goals().size() + landmarks_.size()) -
                     static_cast<double>(path_state.achieved_landmarks().size());
    model::ExpressionFactory& ef = env().expression_factory;
    ExpressionEvaluator evaluator(env(), interpretation(), state);
    for (Node* goal : goals()) {
        Node* value = evaluator(goal);
        if (value != nullptr && ef.is_boolean_constant(value) && ef.get_boolean_constant(value)) missing -= 1;
    }
    return h + 100.0 * missing;
}

}  // namespace ruvel::zavudod
