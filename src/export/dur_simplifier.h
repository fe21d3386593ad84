// The validator's simplifier: constant folding plus substitution of the
// nodes of a map (a step's anchors and parameters, or the current state),
// with a tolerance on comparisons with the duration.
//
// A replacement happens after a node is rebuilt: parameter references and
// anchors are keys of a step's map, fluent references rebuilt on their
// substituted arguments are keys of a state. The map belongs to the caller
// and may change between walks (clear the memo when it does).
//
// Where an operand of ==, :=, <= or >= is the duration anchor itself, the
// comparison allows the tolerance: d == 5 holds for 5 - tol < d < 5 + tol,
// d <= 5 for d < 5 + tol, d >= 5 for d > 5 - tol. Strict comparisons and
// durations nested deeper in an operand are compared exactly.
#pragma once

#include <unordered_map>

#include "core/expression_simplifier.h"
#include "core/numbers.h"

namespace ruvel {

class DurSimplifier : public model::ExpressionSimplifier {
public:
    DurSimplifier(Environment& env, const std::unordered_map<Node*, Node*>& substitutions, rational tolerance);
    DurSimplifier(Environment&, std::unordered_map<Node*, Node*>&&, rational) = delete;
    ~DurSimplifier() override;

    Node* walk_equals(Node* n) const override;
    Node* walk_le(Node* n) const override;
    Node* walk_ge(Node* n) const override;
    Node* walk_assign(Node* n) const override;
    void do_memoize_value(Node* n, Node* value) const override;

private:
    bool compares_duration(Node* n) const;
    // For two numeric constants: sets `holds` to below - above < tolerance
    // and returns true; false for anything else.
    bool within_tolerance(Node* below, Node* above, bool& holds) const;

    const std::unordered_map<Node*, Node*>& substitutions;
    rational tolerance;
};

}  // namespace ruvel
