// Evaluation of ground expressions in a valuation of the fluents. Both
// evaluators are simplifiers that replace fluent and constant references by
// their values, so that constant folding turns a ground expression into a
// constant node (true, false, a number or an instance reference).
//
// A fluent without a value (unset, or with no entry) is left as its ground
// reference and folding goes on around it, so that a result it cannot change
// (p or true, p and false, false implies p) is a value all the same. Only a
// result that still reads such a fluent raises FluentWithoutValue, "Found an
// uninitialized fluent: " (unset) or "Found an unexpected fluent: " (no
// entry) with the reference: the planners then read the condition as false
// and the happening as one that cannot happen, as the validator does. A
// constant without a value for its arguments is read the same way, raising
// ConstantWithoutValue, "Found uninitialized constant in the model: " with
// the reference.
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

// The part both evaluators share: the walk that leaves fluents without a
// value in place, and the check of the result of each outermost call.
class ValueReader : public model::ExpressionSimplifier {
public:
    explicit ValueReader(Environment& env) : ExpressionSimplifier(env) {}
    ~ValueReader() override = default;

    // The evaluated expression; FluentWithoutValue (ConstantWithoutValue)
    // when it still reads a fluent (a constant) without a value. A call made inside a walk is not checked: the
    // outer result may not depend on it.
    Node* const& operator()(Node* e) const override;

    Node* walk_unresolved_symbol(Node* n) const override;
    Node* walk_fluent_reference(Node* n) const override;
    Node* walk_parameter_reference(Node* n) const override;

protected:
    // The value of a ground reference; null when it has none, with `known`
    // telling whether it has an entry at all.
    virtual Node* value_of(Node* reference, bool& known) const = 0;
    // Whether arguments outside their parameter's type raise OutOfBoundsValue.
    virtual bool checks_arguments() const = 0;

private:
    mutable int depth_ = 0;
};

// Reads fluent values from a search state through a fluent index. An argument
// of a fluent or constant reference outside its parameter's type raises
// OutOfBoundsValue (the planners treat it as inapplicable).
class ExpressionEvaluator : public ValueReader {
public:
    ExpressionEvaluator(Environment& env, const FluentIndex& index, const SearchState& state)
        : ValueReader(env), index_(index), state_(state) {}
    // The evaluator keeps references: temporaries would dangle.
    ExpressionEvaluator(Environment&, FluentIndex&&, const SearchState&) = delete;
    ExpressionEvaluator(Environment&, const FluentIndex&, SearchState&&) = delete;
    ~ExpressionEvaluator() override = default;

    Node* walk_constant_reference(Node* n) const override;

private:
    Node* value_of(Node* reference, bool& known) const override;
    bool checks_arguments() const override { return true; }

    const FluentIndex& index_;
    const SearchState& state_;
};

// Reads fluent values from a map from ground fluent references to values
// (null for unset). Arguments are not checked against their parameters'
// types.
class ExpressionEvaluatorFromMap : public ValueReader {
public:
    using ValueMap = std::unordered_map<Node*, Node*>;

    ExpressionEvaluatorFromMap(Environment& env, const ValueMap& values) : ValueReader(env), values_(values) {}
    ExpressionEvaluatorFromMap(Environment&, ValueMap&&) = delete;
    ~ExpressionEvaluatorFromMap() override = default;

    Node* walk_constant_reference(Node* n) const override;

private:
    Node* value_of(Node* reference, bool& known) const override;
    bool checks_arguments() const override { return false; }

    const ValueMap& values_;
};

}  // namespace ruvel
