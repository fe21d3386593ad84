// Normal forms of Boolean conditions.
//
// ToNNF pushes negations down to the atoms and rewrites implications and
// equivalences (and equalities whose first operand is Boolean) into
// conjunctions and disjunctions. It is not memoised: each call converts the
// whole expression.
//
// ToDNF splits a condition in negation normal form into alternative
// conjunctions of literals. An empty list means false; an empty conjunction
// means true. Implications, equivalences, effects, intervals, temporal
// qualifications, quantifiers and contains constraints are refused. It asks
// the interruption check every few hundred nodes and alternatives: a goal
// over thousands of actions is one long conjunction.
#pragma once

#include <unordered_set>
#include <vector>

#include "core/env_object.h"
#include "core/expression_walker.h"
#include "core/interruption.h"

namespace ruvel::model {

class ToNNF : public EnvObject {
public:
    explicit ToNNF(Environment& env) : EnvObject(env) {}
    ~ToNNF() override = default;

    Node* operator()(Node* e) const { return recursive_conversion(e, true); }
    // An expression equivalent to e (polarity true) or to its negation
    // (polarity false), in negation normal form.
    Node* recursive_conversion(Node* e, bool polarity) const;

private:
    bool is_boolean_operand(Node* a) const;
};

class ToDNF : public ExpressionWalker<std::vector<std::unordered_set<Node*>>> {
public:
    using Conjunction = std::unordered_set<Node*>;
    using Result = std::vector<Conjunction>;

    explicit ToDNF(Environment& env) : ExpressionWalker<Result>(env) {}
    ~ToDNF() override = default;

    void evaluate_and_cache_expression(Node* n) const override;

    Result walk_and(Node* n) const override;
    Result walk_or(Node* n) const override;
    Result walk_not(Node* n) const override;
    Result walk_imply(Node* n) const override;
    Result walk_iff(Node* n) const override;
    Result walk_equals(Node* n) const override;
    Result walk_lt(Node* n) const override;
    Result walk_le(Node* n) const override;
    Result walk_gt(Node* n) const override;
    Result walk_ge(Node* n) const override;
    Result walk_times(Node* n) const override;
    Result walk_plus(Node* n) const override;
    Result walk_div(Node* n) const override;
    Result walk_minus(Node* n) const override;
    Result walk_sqrt(Node* n) const override;
    Result walk_in(Node* n) const override;
    Result walk_subset(Node* n) const override;
    Result walk_union(Node* n) const override;
    Result walk_intersection(Node* n) const override;
    Result walk_difference(Node* n) const override;
    Result walk_assign(Node* n) const override;
    Result walk_increase(Node* n) const override;
    Result walk_decrease(Node* n) const override;
    Result walk_in_assign(Node* n) const override;
    Result walk_interval(Node* n) const override;
    Result walk_temporal_expression(Node* n) const override;
    Result walk_start(Node* n) const override;
    Result walk_end(Node* n) const override;
    Result walk_duration(Node* n) const override;
    Result walk_time(Node* n) const override;
    Result walk_true(Node* n) const override;
    Result walk_false(Node* n) const override;
    Result walk_rational_constant(Node* n) const override;
    Result walk_set_constant(Node* n) const override;
    Result walk_integer_constant(Node* n) const override;
    Result walk_dot(Node* n) const override;
    Result walk_forall(Node* n) const override;
    Result walk_unresolved_symbol(Node* n) const override;
    Result walk_fluent_reference(Node* n) const override;
    Result walk_constant_reference(Node* n) const override;
    Result walk_parameter_reference(Node* n) const override;
    Result walk_instance_reference(Node* n) const override;
    Result walk_label_reference(Node* n) const override;
    Result walk_contains(Node* n) const override;
    Result walk_action_status_is(Node* n) const override;

private:
    [[noreturn]] Result unsupported() const;

    mutable InterruptionPoll poll_;
};

}  // namespace ruvel::model
