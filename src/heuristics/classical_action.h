// The grounded, instantaneous view of one action, the unit on which the
// relaxed-planning heuristics work. The action's conditions are gathered into
// one condition (also kept in disjunctive normal form and as a flat list of
// atoms), its assignment effects are keyed by the fluent reference they
// assign, and the atoms it can make true are computed once on demand. Every
// classical action costs 1.
//
// A plain value: copies share the problem, the action, the nodes and the
// effects, and copy the containers (the cache of added atoms included).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/node.h"
#include "model/effect.h"

namespace ruvel {

namespace model {
class ActionImpl;
class ProblemInstanceImpl;
struct SimulatedEffectImpl;
}  // namespace model

class ClassicalAction {
public:
    using Dnf = std::vector<std::unordered_set<Node*>>;
    using EffectMap = std::unordered_map<Node*, std::shared_ptr<Effect>>;

    // InternalError when the action has parameters, when a temporal expression
    // reads the duration, when two effects on one fluent reference fall at the
    // same time or at two times other than one start and one end, and when a
    // fluent is set both by an assignment and by a simulated effect (naming
    // `algorithm`, the planner's, in its text). Of a start and an end effect
    // on one fluent reference only the end effect is kept.
    ClassicalAction(std::shared_ptr<model::ProblemInstanceImpl> problem, std::shared_ptr<model::ActionImpl> action,
                    const std::string& algorithm = "zavudod");

    std::shared_ptr<model::ActionImpl> action() const { return action_; }
    double cost() const { return 1.0; }
    // True when the action has no condition, the single condition when it has
    // one, else the conjunction of all of them in their order.
    Node* condition() const { return condition_; }
    // The condition in disjunctive normal form; empty without conditions.
    const Dnf& dnf_condition() const { return dnf_; }
    // The conditions one by one, without their time intervals.
    const std::vector<Node*>& conditions() const { return conditions_; }
    // The atoms of the conditions: each condition flattened breadth first
    // through its conjunctions and disjunctions (negations are not entered),
    // an equality object == f written f == object, as in the disjunctive
    // normal form.
    const std::vector<Node*>& predicates_conditions() const { return predicates_conditions_; }
    const EffectMap& effects() const { return effects_; }
    const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& simulated_effects() const;

    // The atoms the action can make true: f or not f for a boolean fluent
    // (both when the value is not a constant, or comes from a simulated
    // effect), f == v for a user-typed fluent and, when `numeric` is true, for
    // every other fluent type; one atom per ground reference its arguments may
    // denote. Computed on the first call that finds the cache empty and kept,
    // whatever `numeric` later calls pass.
    const std::unordered_set<Node*>& predicates_added(bool numeric);

    // The values a simulated effect may give the ground fluent reference,
    // known only when it is applied: every value of the fluent's type (true
    // and false for a boolean). Read from the type alone, whatever the
    // action's other effects write.
    std::vector<Node*> any_value_of(Node* reference) const;

private:
    void add_effect(const std::shared_ptr<Effect>& effect, Node* expression);
    void add_condition(Node* condition);
    // Adds the atoms of one (fluent reference, value) pair to the cache.
    void add_atoms(Node* reference, Node* value, bool numeric);

    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    std::shared_ptr<model::ActionImpl> action_;
    Node* condition_ = nullptr;
    Dnf dnf_;
    std::vector<Node*> conditions_;
    std::vector<Node*> predicates_conditions_;
    std::unordered_set<Node*> added_;
    EffectMap effects_;
};

// A copy of the actions that asks the interruption check every few hundred
// actions (a heuristic keeps its own copy, and tens of thousands of actions
// take a good part of a second to copy).
std::vector<ClassicalAction> copy_actions(const std::vector<ClassicalAction>& actions);

}  // namespace ruvel
