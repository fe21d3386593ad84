// Compiles away the effects and conditions that sit strictly inside the
// interval of a durative action. Such an action is cut at the distinct time
// points where they occur into a chain of segments, each covering the stretch
// between two consecutive points; consecutive segments are glued by clips of
// duration 3 * epsilon and by boolean chain fluents, which start false for
// every value of the action's parameters. A segment ends within its clip and
// the next one starts there, never before the segment ends, so the chain
// never ends before the whole action would. Afterwards every expression of
// every action is anchored at its start, its end or an interval bounded by
// them. Every statement of a cut action lands in the segments it covers with
// its meaning (one without a time at the start of the first, a read of the
// duration as the whole action's duration); an action with a statement no
// segment can hold that way is refused, naming the statement. The metrics
// are kept, the cost of a cut action on the first segment of its chain; a
// makespan metric, which the chain's clips would stretch, is refused when an
// action is cut. Plans map back by folding each chain into one step of the
// whole action.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/limited_transformer.h"
#include "compilers/fresh_names.h"
#include "core/numbers.h"

namespace ruvel::model {

class FluentImpl;

class IntermediateEffectsCompiler : public LimitedTransformer {
public:
    using ActionMap = std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>;

    IntermediateEffectsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem, rational epsilon);
    ~IntermediateEffectsCompiler() override;

    using LimitedTransformer::map_back;
    // Every step of a segment 0 or of a re-made action becomes a step of the
    // whole input action with its duration; clips and later segments fold
    // into it; chain fluents leave the post conditions.
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    void do_computation() override;

    // A fluent name that is no name of the input and was not handed out yet:
    // "f_" and the tag, or the fluent's own name without a tag; numbered from
    // the fluents' counter when that is taken.
    const std::string& get_fluent_fresh_name(const std::shared_ptr<FluentImpl>& fluent, const char* tag);
    // The same for actions: the action's name, with "_" and the tag when given.
    const std::string& get_action_fresh_name(const std::shared_ptr<ActionImpl>& action, const char* tag);

    // Segment 0 of every cut action and every re-made action -> its input action.
    const ActionMap& get_action_origin() const { return action_origin_; }
    // Every clip and every later segment -> the input action it was cut from.
    const ActionMap& get_action_aliases() const { return action_aliases_; }
    const std::unordered_set<std::shared_ptr<FluentImpl>>& get_chain_fluents() const { return chain_fluents_; }

private:
    rational epsilon_;
    // Fluent and action names, each kind numbered from 1 with its own counter.
    FreshNames names_;
    unsigned long fluent_counter_ = 1;
    unsigned long action_counter_ = 1;
    ActionMap action_origin_;
    ActionMap action_aliases_;
    std::unordered_set<std::shared_ptr<FluentImpl>> chain_fluents_;
    // The last segment of every cut action, whose end is the action's end,
    // with the time in the action at which it starts.
    std::unordered_map<std::shared_ptr<ActionImpl>, rational> last_segments_;

    Node* filter_post_condition(Node* post_condition) const;
};

}  // namespace ruvel::model
