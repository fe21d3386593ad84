// Evaluation of ground expressions in a valuation of the fluents. Both
// evaluators are simplifiers that replace fluent and constant references by
// their values, so that constant folding turns a ground expression into a
// constant node (true, false, a number or an instance reference).
//
// An evaluator holds references to its fluent index, state or map (nothing is
// copied), so that building one per examined state costs only an empty memo.
// Results are memoised for the evaluator's life: make a new one per state.
#pragma once

#include <memory>
#include <unordered_map>

#include "core/expression_simplifier.h"
#include "model/search_state.h"

namespace ruvel {

namespace model {
class TypeBase;
}

// Whether a numeric value lies within the (inclusive) bounds of an integer or
// rational type; every value fits any other type.
bool check_domain(model::ExpressionFactory& factory, Node* value, const std::shared_ptr<model::TypeBase>& type);

// Reads fluent values from a search state through a fluent index. An argument
// of a fluent or constant reference outside its parameter's type raises
// OutOfBoundsValue (the planners treat it as inapplicable).
class ExpressionEvaluator : public model::ExpressionSimplifier {
public:
    ExpressionEvaluator(Environment& env, const FluentIndex& index, const SearchState& state)
        : ExpressionSimplifier(env), index_(index), state_(state) {}
    // The evaluator keeps references: temporaries would dangle.
    ExpressionEvaluator(Environment&, FluentIndex&&, const SearchState&) = delete;
    ExpressionEvaluator(Environment&, const FluentIndex&, SearchState&&) = delete;
    ~ExpressionEvaluator() override = default;

    Node* walk_unresolved_symbol(Node* n) const override;
    Node* walk_fluent_reference(Node* n) const override;
    Node* walk_constant_reference(Node* n) const override;
    Node* walk_parameter_reference(Node* n) const override;

private:
    const FluentIndex& index_;
    const SearchState& state_;
};

// Reads fluent values from a map from ground fluent references to values.
// Arguments are not checked against their parameters' types; a reference
// without an entry raises FluentWithoutValue "Found an unexpected fluent: ",
// one whose value is null (unset) "Found an uninitialized fluent: ".
class ExpressionEvaluatorFromMap : public model::ExpressionSimplifier {
public:
    using ValueMap = std::unordered_map<Node*, Node*>;

    ExpressionEvaluatorFromMap(Environment& env, const ValueMap& values)
        : ExpressionSimplifier(env), values_(values) {}
    ExpressionEvaluatorFromMap(Environment&, ValueMap&&) = delete;
    ~ExpressionEvaluatorFromMap() override = default;

    Node* walk_unresolved_symbol(Node* n) const override;
    Node* walk_fluent_reference(Node* n) const override;
    Node* walk_constant_reference(Node* n) const override;
    Node* walk_parameter_reference(Node* n) const override;

private:
    const ValueMap& values_;
};

}  // namespace ruvel
