// Plan-quality metrics of a problem. Consumers tell the records apart by
// `kind` and convert the pointer accordingly.
#pragma once

#include <iosfwd>
#include <memory>
#include <unordered_map>

#include "core/node.h"

namespace ruvel::model {

class ActionImpl;

enum MetricKind : int {
    MINIMIZE_MAKESPAN = 0,
    MINIMIZE_ACTION_COST = 1,
    MINIMIZE_EXPRESSION_ON_FINAL_VALUE = 2,
    MAXIMIZE_EXPRESSION_ON_FINAL_VALUE = 3,
};

struct PlanQualityMetric {
    explicit PlanQualityMetric(MetricKind k) : kind(k) {}
    MetricKind kind;
};

struct MinimizeMakespan : PlanQualityMetric {
    MinimizeMakespan() : PlanQualityMetric(MINIMIZE_MAKESPAN) {}
};

struct MinimizeActionCost : PlanQualityMetric {
    MinimizeActionCost() : PlanQualityMetric(MINIMIZE_ACTION_COST) {}
    // Keeps the first cost given for an action.
    void add_cost(std::shared_ptr<ActionImpl> action, Node* cost) { costs.emplace(std::move(action), cost); }
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> costs;
};

struct MinimizeExpressionOnFinalValue : PlanQualityMetric {
    explicit MinimizeExpressionOnFinalValue(Node* e = nullptr)
        : PlanQualityMetric(MINIMIZE_EXPRESSION_ON_FINAL_VALUE), expression(e) {}
    Node* expression;
};

struct MaximizeExpressionOnFinalValue : PlanQualityMetric {
    explicit MaximizeExpressionOnFinalValue(Node* e = nullptr)
        : PlanQualityMetric(MAXIMIZE_EXPRESSION_ON_FINAL_VALUE), expression(e) {}
    Node* expression;
};

// The expression of a metric on a final value (minimize or maximize); null
// for a makespan or action-cost metric.
Node* final_value_expression(const PlanQualityMetric& metric);

// Equal kinds and equal content (costs by action object and node, or the
// same expression node).
bool same_metric(const PlanQualityMetric& a, const PlanQualityMetric& b);

std::ostream& operator<<(std::ostream& out, const MetricKind& kind);

}  // namespace ruvel::model
