// The values an expression could take when every ground fluent may hold any
// value of a given set: the question the relaxed-reachability computations
// ask of conditions, goals and effect values. The answer is a set of constant
// nodes (boolean, integer and rational constants, instance references); a
// condition can be true when its set holds true or two members.
//
// The evaluator reads the caller's possible-value map by reference and keeps
// the set of every node it evaluated: it answers for the map as it was when a
// node was first asked for, so users build one per map state (or call
// clear_memoization).
//
// Numeric fluents without bounds (x := x + 1, x := 2 * x, f := f / 2) would
// give a relaxation new values forever, and arithmetic over many values can
// give very many. Numeric value sets are therefore widened: an arithmetic
// result of more than kMaxNumericValues numbers, or with a number of more
// than kMaxNumericBits bits (integer, numerator or denominator), and a
// fluent's set that grows past kMaxNumericValues numbers, take the value
// any_number(), which stands for every number. It absorbs arithmetic
// (any_number + 1 is any_number) and makes every comparison both true and
// false; a fluent's set widened so gains nothing more, so every exploration
// over possible-value maps reaches its fixpoint. Widening only adds
// possibilities: what could be true stays possible, layer counts stay lower
// bounds of the exact ones, and what cannot be true even so cannot be true
// without it.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/expression_walker.h"

namespace ruvel {

namespace model {
class ExpressionFactory;
class FluentImpl;
class TypeBase;
}  // namespace model

using ValueSet = std::unordered_set<Node*>;
// Ground fluent reference -> the values it may take.
using PossibleValues = std::unordered_map<Node*, ValueSet>;

inline constexpr std::size_t kMaxNumericValues = 64;
inline constexpr std::size_t kMaxNumericBits = 256;

// The value that stands for every number (a node no expression holds).
Node* any_number(model::ExpressionFactory& factory);
bool is_any_number(const model::ExpressionFactory& factory, Node* value);
// Adds `values` to a fluent's possible values `into`. A set of numbers that
// grows past kMaxNumericValues members gains any_number() as well, and then
// gains nothing more.
void add_possible_values(model::ExpressionFactory& factory, ValueSet& into, const ValueSet& values);

class AllValuesEvaluator : public model::ExpressionWalker<ValueSet> {
public:
    AllValuesEvaluator(Environment& env, const PossibleValues& values);
    // The map is held by reference: a temporary would dangle.
    AllValuesEvaluator(Environment&, PossibleValues&&) = delete;
    ~AllValuesEvaluator() override = default;

    ValueSet walk_and(Node* n) const override;
    ValueSet walk_or(Node* n) const override;
    ValueSet walk_not(Node* n) const override;
    ValueSet walk_imply(Node* n) const override;
    ValueSet walk_iff(Node* n) const override;
    ValueSet walk_equals(Node* n) const override;
    ValueSet walk_lt(Node* n) const override;
    ValueSet walk_le(Node* n) const override;
    ValueSet walk_gt(Node* n) const override;
    ValueSet walk_ge(Node* n) const override;
    ValueSet walk_times(Node* n) const override;
    ValueSet walk_plus(Node* n) const override;
    ValueSet walk_div(Node* n) const override;
    ValueSet walk_minus(Node* n) const override;
    ValueSet walk_sqrt(Node* n) const override;
    ValueSet walk_in(Node* n) const override;
    ValueSet walk_subset(Node* n) const override;
    ValueSet walk_union(Node* n) const override;
    ValueSet walk_intersection(Node* n) const override;
    ValueSet walk_difference(Node* n) const override;
    ValueSet walk_assign(Node* n) const override;
    ValueSet walk_increase(Node* n) const override;
    ValueSet walk_decrease(Node* n) const override;
    ValueSet walk_in_assign(Node* n) const override;
    ValueSet walk_interval(Node* n) const override;
    ValueSet walk_temporal_expression(Node* n) const override;
    ValueSet walk_start(Node* n) const override;
    ValueSet walk_end(Node* n) const override;
    ValueSet walk_duration(Node* n) const override;
    ValueSet walk_time(Node* n) const override;
    ValueSet walk_true(Node* n) const override;
    ValueSet walk_false(Node* n) const override;
    ValueSet walk_rational_constant(Node* n) const override;
    ValueSet walk_set_constant(Node* n) const override;
    ValueSet walk_integer_constant(Node* n) const override;
    ValueSet walk_dot(Node* n) const override;
    ValueSet walk_forall(Node* n) const override;
    ValueSet walk_unresolved_symbol(Node* n) const override;
    ValueSet walk_fluent_reference(Node* n) const override;
    ValueSet walk_constant_reference(Node* n) const override;
    ValueSet walk_parameter_reference(Node* n) const override;
    ValueSet walk_instance_reference(Node* n) const override;
    ValueSet walk_label_reference(Node* n) const override;
    ValueSet walk_contains(Node* n) const override;
    ValueSet walk_action_status_is(Node* n) const override;

    // The ground references of the fluent that arguments with these possible
    // values name, each set already pruned against its parameter's type: one
    // per tuple of values; where an argument may be any number, every
    // reference of the map whose arguments fit.
    std::vector<Node*> ground_references(const std::shared_ptr<model::FluentImpl>& fluent,
                                         const std::vector<ValueSet>& arguments) const;

private:
    using Compare = bool (*)(int);
    // The rule of and (conjunction) and of or.
    ValueSet junction(Node* n, bool conjunction) const;
    // The pairs of a two-operand boolean kind, stopping at {true, false}.
    template <typename Test>
    ValueSet boolean_pairs(Node* n, Test test) const;
    // The pairs of a comparison or equality: both true and false when a
    // number may be any.
    template <typename Test>
    ValueSet numeric_pairs(Node* n, Test test) const;
    ValueSet comparison(Node* n, Compare holds) const;
    // The arithmetic rules: empty when an operand's set is, any_number when
    // one holds it, the widened result otherwise.
    template <typename Op>
    ValueSet fold(Node* n, Node* neutral, Op op) const;
    // `op` over every pair of the operands' values whose right value
    // `usable_right` accepts.
    template <typename Op, typename Usable = bool (*)(Node*)>
    ValueSet pairwise(Node* n, Op op, Usable usable_right = [](Node*) { return true; }) const;
    // Whether a result set is to be widened after `added` joined it: the set
    // is too large, or the number is.
    bool too_wide(const ValueSet& result, Node* added) const;
    // The possible values of a reference's arguments, each pruned against its
    // parameter's type.
    template <typename Parameters>
    std::vector<ValueSet> argument_values(Node* n, const Parameters& parameters) const;

    const PossibleValues& values_;
    Node* any_;
};

// Removes the numeric members outside the (inclusive) bounds of an integer or
// rational type; other types keep every member. Only bounds are checked, not
// integrality. any_number() stays, except that under an integer type of at
// most kMaxNumericValues values it becomes those values.
void prune_impossible_values(model::ExpressionFactory& factory, ValueSet& values,
                             const std::shared_ptr<model::TypeBase>& type);

// Every combination taking one member of each set, the first set varying
// slowest; an empty set gives none, no sets give one empty tuple.
template <typename Set>
std::vector<std::vector<typename Set::value_type>> cartesian_product(const std::vector<Set>& sets) {
    std::vector<std::vector<typename Set::value_type>> result(1);
    for (const Set& set : sets) {
        std::vector<std::vector<typename Set::value_type>> extended;
        extended.reserve(result.size() * set.size());
        for (const auto& tuple : result) {
            for (const auto& member : set) {
                extended.push_back(tuple);
                extended.back().push_back(member);
            }
        }
        result = std::move(extended);
    }
    return result;
}

}  // namespace ruvel
