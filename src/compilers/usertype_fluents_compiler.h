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
#include "core/expression_identity.h"

namespace ruvel::model {

class FluentImpl;

// Rewrites expressions over the replaced fluents. A replaced fluent may stand
// as the target of an assignment of an instance, as one side of an equality
// with an instance (or a constant holding one, read as it), and, in a
// statement, anywhere in a condition (`seats(cur) > 2`, `cur == other`),
// which is read as the disjunction, over the objects the fluent may hold,
// of its truth test and the condition on that object. Any other use is
// refused.
class UserTypeFluentsSubstituter : public ExpressionIdentity {
public:
    UserTypeFluentsSubstituter(Environment& env, const std::unordered_map<Node*, Node*>& references_map,
                               const std::vector<std::shared_ptr<InstanceImpl>>& problem_instances);
    ~UserTypeFluentsSubstituter() override;

    // An expression that is no statement (a cost, a metric, an ordering):
    // a replaced fluent only where the walk below takes it.
    Node* const& operator()(Node* e) const override;
    // A statement of an action or of the problem, its conditions read
    // through the replaced fluents expanded over their objects.
    Node* rewrite_statement(Node* statement) const;

    Node* walk_equals(Node* n) const override;
    Node* walk_assign(Node* n) const override;
    Node* walk_forall(Node* n) const override;
    Node* walk_fluent_reference(Node* n) const override;

    // Whether the last refusal was of a part of a statement: a fluent
    // argument that is not constant, an assigned value that is no object, or
    // a value read through a replaced fluent outside a condition.
    bool refused_a_part() const { return refused != Refused::Nothing; }
    // After a refusal of a part of a statement of an action (or of the
    // problem), what it is and what would make the compiler take it ("the
    // argument t is a quantified variable: expand the quantifiers first
    // ..."); empty when nothing helps.
    std::string what_to_do(Node* statement, bool in_action) const;

private:
    enum class Refused { Nothing, Argument, Value, Read };

    // The object `value` stands for: itself when it is one, the object a
    // constant holds (`c` with constant L c := l2); null otherwise.
    Node* as_object(Node* value) const;
    // Whether `n` is a reference to a boolean fluent without its object
    // argument: a replaced fluent read where the walk left it.
    bool is_incomplete(Node* n) const;
    // The first incomplete reference in `n`; null when there is none.
    Node* first_incomplete(Node* n) const;
    // The condition `atom` over the objects its incomplete references may
    // hold: the disjunction, over each choice of objects, of the truth tests
    // of the choice and `atom` on it.
    Node* expand_over_objects(Node* atom) const;
    // Raises InternalError for an incomplete reference `read` left in the
    // rewritten `e`.
    [[noreturn]] void refuse_read(Node* e, Node* read) const;

    // Argument-free reference to a replaced fluent -> the same to its boolean fluent.
    std::unordered_map<Node*, Node*> references_map;
    // The input problem's instances, by ascending name.
    std::vector<std::shared_ptr<InstanceImpl>> problem_instances;
    // The boolean fluents.
    std::unordered_set<const FluentImpl*> boolean_fluents;
    // Rewritten node -> the first incomplete reference it holds (null: none).
    mutable std::unordered_map<Node*, Node*> incomplete_in_;
    // The part refused last: a fluent argument, an assigned value or a read
    // through a replaced fluent.
    mutable Refused refused = Refused::Nothing;
    mutable Node* refused_part = nullptr;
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
