// The rewriting walkers of the grounder.
//
// GroundingSimplifier is the simplifier that also reads the member constants
// of instances (MemberReadingSimplifier). FunApplySubstituter replaces an application of a lifted fluent or constant
// whose finite-domain arguments are values by the ground symbol made for
// those values, keeping the other arguments. ConstantChecker finds constant
// references that survived substitution and simplification although all
// their arguments are values: such a constant has no value for them.
#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/expression_identity.h"
#include "core/expression_simplifier.h"
#include "core/pair_hash.h"

namespace ruvel::model {

class ConstantImpl;
class ExpressionFactory;
class FluentImpl;

using GroundFluentTable =
    std::unordered_map<std::pair<std::shared_ptr<FluentImpl>, std::vector<Node*>>, std::shared_ptr<FluentImpl>>;
using GroundConstantTable =
    std::unordered_map<std::pair<std::shared_ptr<ConstantImpl>, std::vector<Node*>>, std::shared_ptr<ConstantImpl>>;

// The grounder's simplifier reads the member constants of instances.
using GroundingSimplifier = MemberReadingSimplifier;

class FunApplySubstituter : public ExpressionIdentity {
public:
    // Keeps references to the two tables, which the caller fills before the
    // first use. With `ground_fluents` false nothing is ever replaced.
    FunApplySubstituter(Environment& env, const GroundFluentTable& fluents, const GroundConstantTable& constants,
                        bool ground_fluents);
    ~FunApplySubstituter() override = default;

    // An application with no ground fluent for its values stays, with its
    // arguments rewritten.
    Node* walk_fluent_reference(Node* node) const override;
    // An application with no ground constant for its values raises
    // UndefinedConstantError with an empty message.
    Node* walk_constant_reference(Node* node) const override;

private:
    // Splits the node's arguments by the parameters: simplified values of the
    // finite-domain ones, the others as the walk rewrote them.
    // GroundingFailedError when a finite-domain argument does not simplify to
    // a value.
    void split_arguments(Node* node, const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                         std::vector<Node*>& values, std::vector<Node*>& remaining) const;

    ExpressionFactory& factory;
    GroundingSimplifier simplifier;
    const GroundFluentTable& fluents;
    const GroundConstantTable& constants;
    bool ground_fluents;
};

class ConstantChecker : public ExpressionIdentity {
public:
    explicit ConstantChecker(Environment& env) : ExpressionIdentity(env) {}
    ~ConstantChecker() override = default;

    // UndefinedConstantError "No value for constant <reference>" for a
    // reference of a constant without parameters, without arguments, or whose
    // arguments are all values; any other reference passes. A member constant
    // (one declared inside a user type) is judged with its object instead, by
    // walk_dot.
    Node* walk_constant_reference(Node* node) const override;
    // The same error, naming the whole scoping, for a member constant of an
    // instance applied to values: the simplifier found no value for it.
    Node* walk_dot(Node* node) const override;
};

}  // namespace ruvel::model
