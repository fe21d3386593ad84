// Rewrites expressions over finite sets into expressions without sets.
//
// Every set fluent or set constant has a boolean replacement with one extra
// parameter, the element: last for a fluent, first for a constant. A
// set-valued sub-expression is represented by its membership table, the
// condition under which each element belongs to the set; union, intersection
// and difference combine tables element by element, and membership, subset,
// set equality and set assignment close a table again into a boolean
// expression or a conjunction of boolean assignments. Every other node is
// rebuilt from its rewritten operands.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "compilers/grounding_substituters.h"
#include "core/expression_simplifier.h"
#include "core/expression_walker.h"

namespace ruvel::model {

class ConstantImpl;
class FluentImpl;
class InstanceImpl;

// The value of one node: the rewritten node when the node is not a set;
// otherwise a null expression and the membership table (element node to the
// condition under which it belongs; a missing element does not belong).
struct ExpressionForSet {
    Node* expression = nullptr;
    std::unordered_map<Node*, Node*> membership;
};

class ExpressionSetCompiler : public ExpressionWalker<ExpressionForSet> {
public:
    using FluentReplacements = std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>;
    using ConstantReplacements = std::unordered_map<std::shared_ptr<ConstantImpl>, std::shared_ptr<ConstantImpl>>;
    using Instances = std::map<std::string, std::shared_ptr<InstanceImpl>>;

    // The three containers are the caller's and must outlive the compiler.
    // A set assignment writes the elements it changes; with
    // `write_every_element` it writes every element, those it keeps with
    // their own value (held(o2) := held(o2)), so that two writes of one set
    // at one instant meet on each element as they meet on the set.
    ExpressionSetCompiler(Environment& env, const FluentReplacements& fluent_replacements,
                          const ConstantReplacements& constant_replacements, const Instances& instances,
                          bool write_every_element = false);
    ~ExpressionSetCompiler() override;

    ExpressionForSet walk_and(Node* n) const override;
    ExpressionForSet walk_or(Node* n) const override;
    ExpressionForSet walk_not(Node* n) const override;
    ExpressionForSet walk_imply(Node* n) const override;
    ExpressionForSet walk_iff(Node* n) const override;
    ExpressionForSet walk_equals(Node* n) const override;
    ExpressionForSet walk_lt(Node* n) const override;
    ExpressionForSet walk_le(Node* n) const override;
    ExpressionForSet walk_gt(Node* n) const override;
    ExpressionForSet walk_ge(Node* n) const override;
    ExpressionForSet walk_times(Node* n) const override;
    ExpressionForSet walk_plus(Node* n) const override;
    ExpressionForSet walk_div(Node* n) const override;
    ExpressionForSet walk_minus(Node* n) const override;
    ExpressionForSet walk_sqrt(Node* n) const override;
    ExpressionForSet walk_in(Node* n) const override;
    ExpressionForSet walk_subset(Node* n) const override;
    ExpressionForSet walk_union(Node* n) const override;
    ExpressionForSet walk_intersection(Node* n) const override;
    ExpressionForSet walk_difference(Node* n) const override;
    ExpressionForSet walk_assign(Node* n) const override;
    ExpressionForSet walk_increase(Node* n) const override;
    ExpressionForSet walk_decrease(Node* n) const override;
    ExpressionForSet walk_in_assign(Node* n) const override;
    ExpressionForSet walk_interval(Node* n) const override;
    ExpressionForSet walk_temporal_expression(Node* n) const override;
    ExpressionForSet walk_start(Node* n) const override;
    ExpressionForSet walk_end(Node* n) const override;
    ExpressionForSet walk_duration(Node* n) const override;
    ExpressionForSet walk_time(Node* n) const override;
    ExpressionForSet walk_true(Node* n) const override;
    ExpressionForSet walk_false(Node* n) const override;
    ExpressionForSet walk_rational_constant(Node* n) const override;
    ExpressionForSet walk_set_constant(Node* n) const override;
    ExpressionForSet walk_integer_constant(Node* n) const override;
    ExpressionForSet walk_dot(Node* n) const override;
    ExpressionForSet walk_forall(Node* n) const override;
    ExpressionForSet walk_unresolved_symbol(Node* n) const override;
    ExpressionForSet walk_fluent_reference(Node* n) const override;
    ExpressionForSet walk_constant_reference(Node* n) const override;
    ExpressionForSet walk_parameter_reference(Node* n) const override;
    ExpressionForSet walk_instance_reference(Node* n) const override;
    ExpressionForSet walk_label_reference(Node* n) const override;
    ExpressionForSet walk_contains(Node* n) const override;
    ExpressionForSet walk_action_status_is(Node* n) const override;

    // The object or value a set element names: the element itself when it
    // is one; else what the constants it reads give it (`c`, `sel(l1)`, a
    // member constant of a constant object `rr.home`, lifted or not); null
    // when it reads a fluent, a parameter or a constant without a value
    // there. Membership tests and set literals of actions and of the problem
    // read their elements through it alike.
    Node* element_value(Node* element) const;

    // The expression refused last (InternalError "Set compiler is not able
    // to handle this expression: ..."), null before any refusal.
    Node* refused() const { return refused_; }

private:
    [[noreturn]] void refuse(Node* n) const;

    Node* operand(Node* n, std::size_t i) const { return memoized_value(n->child(i)).expression; }
    const std::unordered_map<Node*, Node*>& table(Node* n, std::size_t i) const {
        return memoized_value(n->child(i)).membership;
    }
    // The condition of `element` in `table`, false when it has none.
    Node* condition(const std::unordered_map<Node*, Node*>& table, Node* element) const;
    Node* simplify(Node* e) const { return simplifier(e); }
    // A table with one entry per element of the replacement's element type.
    ExpressionForSet element_table(const std::shared_ptr<TypeBase>& element_type,
                                   const std::function<Node*(Node*)>& condition_of) const;

    ExpressionSimplifier simplifier;
    GroundingSimplifier element_reader;
    const FluentReplacements& fluent_replacements;
    const ConstantReplacements& constant_replacements;
    const Instances& instances;
    const bool write_every_element;
    mutable Node* refused_ = nullptr;
};

}  // namespace ruvel::model
