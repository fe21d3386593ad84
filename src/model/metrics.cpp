/*
 * Works on metric records by their kind tag: finds the final-value expression, tells whether two
 * metrics are equal, and prints the tag's name.
 */
#include "model/metrics.h"

#include <ostream>

namespace ruvel::model {

Node* final_value_expression(const PlanQualityMetric& metric) {
    // The records have no virtual functions, so kind is the only evidence of the concrete type;
    // the cast is valid only if the two agree.
    if (metric.kind == MINIMIZE_EXPRESSION_ON_FINAL_VALUE)
        return static_cast<const MinimizeExpressionOnFinalValue&>(metric).expression;
    if (metric.kind == MAXIMIZE_EXPRESSION_ON_FINAL_VALUE)
        return static_cast<const MaximizeExpressionOnFinalValue&>(metric).expression;
    return nullptr;
}

bool same_metric(const PlanQualityMetric& a, const PlanQualityMetric& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case MINIMIZE_MAKESPAN:
            return true;
        case MINIMIZE_ACTION_COST:
            // Map equality ignores the order in which costs were added.
            return static_cast<const MinimizeActionCost&>(a).costs ==
                   static_cast<const MinimizeActionCost&>(b).costs;
        case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            return static_cast<const MinimizeExpressionOnFinalValue&>(a).expression ==
                   static_cast<const MinimizeExpressionOnFinalValue&>(b).expression;
        case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
            return static_cast<const MaximizeExpressionOnFinalValue&>(a).expression ==
                   static_cast<const MaximizeExpressionOnFinalValue&>(b).expression;
    }
    // A kind outside the four enumerators ends here, so such a metric differs even from itself.
    return false;
}

std::ostream& operator<<(std::ostream& out, const MetricKind& kind) {
    switch (kind) {
        case MINIMIZE_MAKESPAN: return out << "MINIMIZE_MAKESPAN";
        case MINIMIZE_ACTION_COST: return out << "MINIMIZE_ACTION_COST";
        case MINIMIZE_EXPRESSION_ON_FINAL_VALUE: return out << "MINIMIZE_EXPRESSION_ON_FINAL_VALUE";
        case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE: return out << "MAXIMIZE_EXPRESSION_ON_FINAL_VALUE";
    }
    // An unlisted kind writes nothing.
    return out;
}

}  // namespace ruvel::model
