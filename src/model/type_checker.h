// The expression type checker: gives every planning expression node its type
// and refuses an ill-typed expression with a TypeCheckingError naming the
// offending node.
//
// It is a walker: children are typed before their parent and every type is
// memoised, so the environment's checker types each node once in its life.
// Types come from the model factory (one object per distinct type), except the
// checker's own interval and void types, which are told apart by their type
// code. The arithmetic rules, which compute numeric bounds, and the operand
// test compatible_operands live in numeric_bounds.cpp.
#pragma once

#include <memory>
#include <string>

#include "core/expression_walker.h"
#include "model/builtin_types.h"

namespace ruvel::model {

class ExpressionTypeChecker : public ExpressionWalker<std::shared_ptr<TypeBase>> {
public:
    using TypePtr = std::shared_ptr<TypeBase>;

    // The type of temporal intervals and containment constraints.
    class IntervalType : public TypeBase {
    public:
        IntervalType() : TypeBase(INTERVAL), name_("interval") {}
        const std::string& reference_name() const override { return name_; }
        bool is_finite_domain() const override { return false; }

    private:
        std::string name_;
    };

    // The type of effects and quantifiers, and the element type of the empty set.
    class VoidType : public TypeBase {
    public:
        VoidType() : TypeBase(VOID), name_("void") {}
        const std::string& reference_name() const override { return name_; }
        bool is_finite_domain() const override { return false; }

    private:
        std::string name_;
    };

    explicit ExpressionTypeChecker(Environment& env);
    ~ExpressionTypeChecker() override;
    ExpressionTypeChecker(const ExpressionTypeChecker&) = delete;
    ExpressionTypeChecker& operator=(const ExpressionTypeChecker&) = delete;

    // Whether a value of type `second` may meet a place of type `first`.
    // `equality` is true only for the operands of an equality; ranges that only
    // overlap (assignments) or are disjoint (equalities) add a warning, which
    // names what it is about when it is known: the statement of the typing's
    // Subject, else `at`, the node whose operands are compared ("...: integer
    // [0, 2] and integer [1, 3] in [start] (n := (n + 1)) (in action up)").
    bool compatible_operands(TypePtr first, TypePtr second, bool equality, Node* at = nullptr) const;

    // What the warnings of the typing under way are about, while it lives: a
    // statement, and the action it belongs to ("up", "go of type Robot"; null
    // or empty for a statement of the problem), which outlives the subject.
    // Set by those who type the statements of a problem, one statement at a
    // time.
    class Subject {
    public:
        Subject(const ExpressionTypeChecker& checker, Node* statement, const std::string* action);
        ~Subject();
        Subject(const Subject&) = delete;
        Subject& operator=(const Subject&) = delete;

    private:
        const ExpressionTypeChecker& checker_;
        Node* statement_;
        const std::string* action_;
    };

    TypePtr walk_and(Node* n) const override;
    TypePtr walk_or(Node* n) const override;
    TypePtr walk_not(Node* n) const override;
    TypePtr walk_imply(Node* n) const override;
    TypePtr walk_iff(Node* n) const override;
    TypePtr walk_equals(Node* n) const override;
    TypePtr walk_lt(Node* n) const override;
    TypePtr walk_le(Node* n) const override;
    TypePtr walk_gt(Node* n) const override;
    TypePtr walk_ge(Node* n) const override;
    TypePtr walk_times(Node* n) const override;
    TypePtr walk_plus(Node* n) const override;
    TypePtr walk_div(Node* n) const override;
    TypePtr walk_minus(Node* n) const override;
    TypePtr walk_sqrt(Node* n) const override;
    TypePtr walk_in(Node* n) const override;
    TypePtr walk_subset(Node* n) const override;
    TypePtr walk_union(Node* n) const override;
    TypePtr walk_intersection(Node* n) const override;
    TypePtr walk_difference(Node* n) const override;
    TypePtr walk_assign(Node* n) const override;
    TypePtr walk_increase(Node* n) const override;
    TypePtr walk_decrease(Node* n) const override;
    TypePtr walk_in_assign(Node* n) const override;
    TypePtr walk_interval(Node* n) const override;
    TypePtr walk_temporal_expression(Node* n) const override;
    TypePtr walk_start(Node* n) const override;
    TypePtr walk_end(Node* n) const override;
    TypePtr walk_duration(Node* n) const override;
    TypePtr walk_time(Node* n) const override;
    TypePtr walk_true(Node* n) const override;
    TypePtr walk_false(Node* n) const override;
    TypePtr walk_rational_constant(Node* n) const override;
    TypePtr walk_set_constant(Node* n) const override;
    TypePtr walk_integer_constant(Node* n) const override;
    TypePtr walk_dot(Node* n) const override;
    TypePtr walk_forall(Node* n) const override;
    TypePtr walk_unresolved_symbol(Node* n) const override;
    TypePtr walk_fluent_reference(Node* n) const override;
    TypePtr walk_constant_reference(Node* n) const override;
    TypePtr walk_parameter_reference(Node* n) const override;
    TypePtr walk_instance_reference(Node* n) const override;
    TypePtr walk_label_reference(Node* n) const override;
    TypePtr walk_contains(Node* n) const override;
    TypePtr walk_action_status_is(Node* n) const override;

private:
    enum class ArithmeticKind { Times, Plus, Div, Minus };

    TypePtr boolean_connective(Node* n, const char* opening) const;
    TypePtr comparison(Node* n, const char* opening) const;
    TypePtr effect(Node* n, const char* opening) const;
    TypePtr set_operation(Node* n) const;
    TypePtr always_boolean(Node* n) const;
    TypePtr always_rational(Node* n) const;
    TypePtr arithmetic(Node* n, ArithmeticKind kind) const;
    // The numeric type spanning the types of a set constant's elements, or
    // null when an element is not numeric.
    TypePtr numeric_span(Node* n) const;

    // " in S (in action A)" for the warnings of compatible_operands.
    std::string warning_subject(Node* at) const;

    TypePtr interval_type;
    TypePtr void_type;
    // The subject's statement (null: none) and action.
    mutable Node* subject_statement_ = nullptr;
    mutable const std::string* subject_action_ = nullptr;
};

}  // namespace ruvel::model
