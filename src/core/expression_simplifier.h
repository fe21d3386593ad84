// The rewriter that folds constants: Boolean connectives, comparisons and
// arithmetic over constant operands are evaluated, neutral Boolean operands
// dropped, the constant operands of sums and products gathered into one last
// operand, square roots of constants computed to a given number of decimals,
// and references to constants replaced by their value where the constant's
// top-level function value gives one. Everything else is rebuilt as the
// identity rewriter rebuilds it. Evaluators of expressions over states derive
// from it and add fluent values.
#pragma once

#include "core/expression_identity.h"

namespace ruvel::model {

class ExpressionFactory;

class ExpressionSimplifier : public ExpressionIdentity {
public:
    explicit ExpressionSimplifier(Environment& env) : ExpressionIdentity(env) {}
    ~ExpressionSimplifier() override = default;

    Node* walk_and(Node* n) const override;
    Node* walk_or(Node* n) const override;
    Node* walk_not(Node* n) const override;
    Node* walk_imply(Node* n) const override;
    Node* walk_iff(Node* n) const override;
    Node* walk_equals(Node* n) const override;
    Node* walk_lt(Node* n) const override;
    Node* walk_le(Node* n) const override;
    Node* walk_gt(Node* n) const override;
    Node* walk_ge(Node* n) const override;
    Node* walk_times(Node* n) const override;
    Node* walk_plus(Node* n) const override;
    Node* walk_div(Node* n) const override;
    Node* walk_minus(Node* n) const override;
    Node* walk_sqrt(Node* n) const override;
    Node* walk_constant_reference(Node* n) const override;

private:
    // Whether two constants denote the same value (1) or not (0): numbers by
    // value, set constants as sets. -1 when a set holds an element that is not
    // a value (a constant or an instance), so the equality cannot be folded.
    int constants_equal(Node* a, Node* b) const;
    bool is_value(Node* n) const;
};

// Whether `object.member` is a member constant of an instance applied to
// values (both parts already rewritten): one the instance's table may give
// a value.
bool is_instance_member_constant(const ExpressionFactory& f, Node* object, Node* member);

// The simplifier that also reads the member constants of instances: r.w,
// once r is an instance, becomes the value the instance gives w, as a
// top-level constant becomes its value.
class MemberReadingSimplifier : public ExpressionSimplifier {
public:
    explicit MemberReadingSimplifier(Environment& env) : ExpressionSimplifier(env) {}
    ~MemberReadingSimplifier() override = default;

    // Any other scoping is only rebuilt.
    Node* walk_dot(Node* node) const override;
};

}  // namespace ruvel::model
