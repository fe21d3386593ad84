// Rewrites references to members of user types into applications of the
// lifted top-level symbols that stand for them. A member is reached through
// an object (the scoping expression object.member) or, inside an action of
// the member's own type, by a reference written without an object; the lifted
// member is a top-level fluent or constant whose first parameter receives the
// object. The walker reads the flattener's member tables at the time it
// rewrites a node and never changes them.
//
// When given the flattener's table of user types, the walker also rebinds a
// quantifier over a replaced user type to a new parameter of the flat type,
// so that the quantifier ranges over the instances of the flat problem.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>

#include "core/expression_identity.h"

namespace ruvel::model {

class ConstantImpl;
class FluentImpl;
class UserTypeImpl;

class InstantiateWalker : public ExpressionIdentity {
public:
    using FluentsMap = std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>;
    using ConstantsMap = std::unordered_map<std::shared_ptr<ConstantImpl>, std::shared_ptr<ConstantImpl>>;
    using UserTypesMap = std::map<const std::shared_ptr<UserTypeImpl>, std::shared_ptr<UserTypeImpl>>;

    // `object_node` (may be null) is the object meant by member references
    // written without one; `user_types` (may be null) enables the rebinding
    // of quantified parameters.
    InstantiateWalker(Environment& env, const FluentsMap& fluents_map, const ConstantsMap& constants_map,
                      Node* object_node, const UserTypesMap* user_types = nullptr);
    ~InstantiateWalker() override;

    Node* walk_dot(Node* n) const override;
    Node* walk_fluent_reference(Node* n) const override;
    Node* walk_constant_reference(Node* n) const override;
    Node* walk_forall(Node* n) const override;

private:
    const FluentsMap& fluents_map;
    const ConstantsMap& constants_map;
    Node* object_node;
    const UserTypesMap* user_types;
};

}  // namespace ruvel::model
