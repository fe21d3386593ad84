// Replaces fluents whose values are objects by boolean fluents. A fluent
// f(x1..xn) of user type T becomes the boolean fluent f(x1..xn, ut) with
// ut of type T, true exactly for the object that is f's value. Assigning an
// object writes every instance of T (true for the object, false for the
// others); comparing with an object becomes a conjunction of truth tests.
// Actions must be ground; those of user types stay as they are, with their
// costs. Plans map back; nothing maps forward.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/limited_transformer.h"
#include "core/distinct_nodes.h"
#include "core/expression_identity.h"

namespace ruvel::model {

class FluentImpl;

// Rewrites expressions over the replaced fluents. A replaced fluent may stand
// only as the target of an assignment of an instance or as one side of an
// equality with an instance (or a constant holding one, read as it); any
// other use is refused.
class UserTypeFluentsSubstituter : public ExpressionIdentity {
public:
    UserTypeFluentsSubstituter(Environment& env, const std::unordered_map<Node*, Node*>& references_map,
                               const std::vector<std::shared_ptr<InstanceImpl>>& problem_instances);
    ~UserTypeFluentsSubstituter() override;

    Node* const& operator()(Node* e) const override;

    Node* walk_equals(Node* n) const override;
    Node* walk_assign(Node* n) const override;
    Node* walk_forall(Node* n) const override;
    Node* walk_fluent_reference(Node* n) const override;

    // Whether the last refusal was of a part of a statement: a fluent
    // argument that is not constant or an assigned value that is no object.
    bool refused_a_part() const { return refused; }
    // After a refusal of a fluent argument in a statement of an action (or
    // of the problem), what it is and what would make the compiler take it
    // ("the argument t is a quantified variable: expand the quantifiers
    // first ..."); empty after any other refusal.
    std::string what_to_do(bool in_action) const;

private:
    // The object `value` stands for: itself when it is one, the object a
    // constant holds (`c` with constant L c := l2); null otherwise.
    Node* as_object(Node* value) const;
    // Raises InternalError when the rewritten `result` of `e` still holds a
    // reference to a boolean fluent without its object argument.
    void check_complete(Node* e, Node* result) const;

    // Argument-free reference to a replaced fluent -> the same to its boolean fluent.
    std::unordered_map<Node*, Node*> references_map;
    // The input problem's instances, by ascending name.
    std::vector<std::shared_ptr<InstanceImpl>> problem_instances;
    // The boolean fluents, and the rewritten nodes already checked.
    std::unordered_set<const FluentImpl*> boolean_fluents;
    mutable DistinctNodeWalk checked;
    // The part refused last, and the fluent argument when it was one.
    mutable bool refused = false;
    mutable Node* refused_argument = nullptr;
};

class UserTypeFluentsCompiler : public LimitedTransformer {
public:
    explicit UserTypeFluentsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~UserTypeFluentsCompiler() override;

    using LimitedTransformer::map_back;
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    void do_computation() override;

private:
    Node* map_back_post_condition(Node* post_condition) const;

    // Result action -> the input action it was built from.
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> new_to_old_actions;
    // Boolean fluent -> the user-type fluent it replaces.
    std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>> new_to_old_fluents;
};

}  // namespace ruvel::model
