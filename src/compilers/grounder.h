// The grounder: turns a flat problem into a ground one. Every action becomes
// one ground action per tuple of values of its finite-domain parameters (the
// other parameters stay parameters); conditions and effects are rewritten
// with the tuple's values and simplified, true conditions dropped, and tuples
// pruned whose conditions become false or whose effects assign one fluent
// twice at one time point (when pruning is on), or that mention a constant
// without a value for their arguments (always), or that divide by zero
// once their values are in (always: no step of them can run). On request
// fluents and
// constants with finite-domain parameters are ground as well; forall
// statements are then expanded first, and a fluent application that still
// cannot be ground is refused naming its statement.
//
// Ground objects are named after the lifted one, "_" and a counter from 0
// per lifted object; a name that the input problem already has, or that the
// grounder made before, is extended with the next "_<counter>" until it is
// free.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/fresh_names.h"
#include "compilers/grounding_substituters.h"
#include "core/pair_hash.h"

namespace ruvel::model {

class ActionImpl;
class ExpressionScope;
class ExpressionSimplifier;
class TypeBase;
struct MinimizeActionCost;

// The ground actions a caller removes right after grounding, told to the
// grounder so that it does not make them.
class GroundingFilter {
public:
    virtual ~GroundingFilter() = default;
    // Prepares the tests of one lifted action, all of whose parameters have
    // finite domains; false when none of its tuples is ever discarded.
    virtual bool select(const ActionImpl& action) = 0;
    // Whether the ground action of the tuple of the selected action (the
    // values of its parameters in declaration order) is discarded.
    virtual bool discards(const std::vector<Node*>& values) = 0;
};

class Grounder : public BasicTransformer {
public:
    using ActionTable = std::unordered_map<std::shared_ptr<ActionImpl>, std::pair<std::shared_ptr<ActionImpl>, std::vector<Node*>>>;
    using LiftedActionTable =
        std::unordered_map<std::pair<std::shared_ptr<ActionImpl>, std::vector<Node*>>, std::shared_ptr<ActionImpl>>;

    // `closed_world`: see BasicTransformer; the ground fluents keep their
    // fluent's closed world.
    Grounder(const std::shared_ptr<ProblemInstanceImpl>& problem, bool ground_fluents, bool prune_actions,
             ClosedWorld closed_world = ClosedWorld::written_out);
    ~Grounder() override;

    // Ground actions the filter discards are not made; they still take their
    // place in the numbering of the ground names, so that the names of the
    // others are those a grounding without the filter gives them. Set before
    // the computation.
    void set_filter(std::shared_ptr<GroundingFilter> filter) { filter_ = std::move(filter); }
    // The fluent references the discarded ground actions would assign, each
    // once, in the order first met: a
    // caller that reasons on what the ground actions write counts them too.
    const std::vector<Node*>& discarded_targets() const { return discarded_targets_; }

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    ActionTuple map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                         std::vector<Node*> params) const override;
    std::vector<ActionImage> map_forward(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                                         std::vector<Node*> params) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // Read access to the tables, for callers that inspect a grounding.
    const ActionTable& ground_to_lifted_actions() const { return ground_to_lifted; }
    const LiftedActionTable& lifted_to_ground_actions() const { return lifted_to_ground; }
    const GroundFluentTable& ground_fluent_table() const { return lifted_to_ground_fluents; }
    const GroundConstantTable& ground_constant_table() const { return lifted_to_ground_constants; }
    const std::unordered_map<Node*, Node*>& ground_fluent_references() const { return ground_fluent_refs; }

    // A statement of the result with its ground fluents written as the
    // fluents they ground, on their arguments (`_R_pos_0` as `_R_pos(r1)`),
    // for messages.
    Node* in_input_terms(Node* statement) const;

private:
    struct Run;
    struct Domains;

    void ground_fluents_and_constants(Run& run);
    void ground_action(Run& run, const std::shared_ptr<ActionImpl>& action);
    // Enters a ground action into both tables and the new action list, and its
    // cost (already rewritten) into the ground cost table.
    void register_action(Run& run, const std::shared_ptr<ActionImpl>& lifted,
                         const std::shared_ptr<ActionImpl>& ground, const std::vector<Node*>& values, Node* cost);
    // The cost of a lifted action in the cost metric; InternalError when it
    // has none.
    Node* lifted_cost(const Run& run, const std::shared_ptr<ActionImpl>& action) const;
    // The statements of an action or of the problem, in order. With fluents
    // ground a forall statement gives way to its instances: a fluent applied
    // to a quantified variable has no ground fluent.
    std::vector<Node*> statements(const ExpressionScope& scope) const;
    // A fresh ground name for `base` with `counter`.
    const std::string& ground_name(const std::string& base, unsigned long& counter);
    // Raises `counter` as ground_name would, without taking the name: a
    // tuple the filter leaves out keeps the names of the tuples after it,
    // and a problem of millions of such tuples stores none of their names.
    void skip_ground_name(const std::string& base, unsigned long& counter);
    // The lifted action and the full argument list of a ground action with
    // the values of its remaining parameters; null action when unknown.
    std::pair<std::shared_ptr<ActionImpl>, std::vector<Node*>> merge(const std::shared_ptr<ActionImpl>& ground,
                                                                     const std::vector<Node*>& remaining) const;

    bool ground_fluents;
    bool prune_actions;
    std::shared_ptr<GroundingFilter> filter_;
    std::vector<Node*> discarded_targets_;
    std::unordered_set<Node*> discarded_target_set_;
    // Seeded with every name of the input.
    FreshNames names_;
    unsigned long action_counter = 0;
    unsigned long fluent_counter = 0;
    unsigned long constant_counter = 0;
    ActionTable ground_to_lifted;
    LiftedActionTable lifted_to_ground;
    GroundFluentTable lifted_to_ground_fluents;
    GroundConstantTable lifted_to_ground_constants;
    std::unordered_map<Node*, Node*> ground_fluent_refs;
};

}  // namespace ruvel::model
