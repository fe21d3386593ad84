// Static facts of a ground problem: ground fluent references with an initial
// value that no action, simulated effect or timed effect ever writes.
// Competition domains keep most of their structure in such facts (adjacency,
// capabilities, durations of movements), and a grounder that keeps them as
// fluents makes every combination of objects. This compiler, which the
// temporal planner applies right after grounding, puts the facts' values into
// the actions: a condition that a static fact makes false removes the action,
// one it makes true leaves the action (which keeps the least duration the
// condition's time needed: `[end - 3] p` still needs 3; where the
// constraints leave no such duration the condition stays, and the action
// never runs for it), and durations and values computed from static numbers
// become constants, so that the temporal compilers after it see fixed
// durations.
//
// Actions that need no change are kept as they are; a rewritten action keeps
// its name, and plans map back by putting the original action in its place.
// Only plans map back; the other mappings are refused.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/grounder.h"
#include "compilers/limited_transformer.h"

namespace ruvel::tp {

class StaticFactsCompiler : public model::LimitedTransformer {
public:
    // `also_written`: ground references that actions left out of the problem
    // would assign (see Grounder::discarded_targets); they are no facts.
    explicit StaticFactsCompiler(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                 std::vector<Node*> also_written = {});
    ~StaticFactsCompiler() override;

    using model::LimitedTransformer::map_back;
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    void do_computation() override;

    // Whether the result differs from the input (an action dropped or
    // rewritten); the planner keeps the compiler only then.
    bool changed() const { return changed_; }

    // The fluents an action's caller's action names through an argument
    // that reads a fluent (planning::named_through_fluents), whose reads
    // the action keeps as validate reads them: of any reference. Set
    // before the result is asked for.
    using NamedThroughFluents =
        std::function<const std::unordered_set<const model::FluentImpl*>*(const std::shared_ptr<model::ActionImpl>&)>;
    void set_named_through_fluents(NamedThroughFluents named) { named_through_ = std::move(named); }

private:
    NamedThroughFluents named_through_;
    // Result action -> the input action it stands for, for rewritten ones.
    std::unordered_map<std::shared_ptr<model::ActionImpl>, std::shared_ptr<model::ActionImpl>> originals_;
    std::vector<Node*> also_written_;
    bool changed_ = false;
};

// The ground actions the compiler removes for a literal condition over a
// fluent nothing ever writes, told to the grounder from the lifted problem so
// that it does not make them: a condition f(args) (or not f(args)) under an
// interval whose fluent no action, simulated effect or later timed effect
// writes, and whose ground reference starts false (true, also by the
// fluent's closed world), or has no initial value at all.
class StaticFactsFilter : public model::GroundingFilter {
public:
    explicit StaticFactsFilter(const model::ProblemInstanceImpl& lifted);
    ~StaticFactsFilter() override;

    bool select(const model::ActionImpl& action) override;
    bool discards(const std::vector<Node*>& values) override;

private:
    struct Initial {
        // The first constant initial value; null when the reference only has
        // other initial values.
        Node* value = nullptr;
    };
    using Table = std::unordered_map<std::vector<Node*>, Initial>;
    struct Literal {
        const Table* table;
        // Per argument: the parameter position, or -1 for the fixed node.
        std::vector<std::pair<long, Node*>> arguments;
        bool negated;
        // The value of a reference the table does not hold (the closed
        // world's), or null.
        Node* unset;
    };

    Node* true_node_;
    Node* false_node_;
    model::ExpressionFactory& f_;
    // Per fluent nothing writes, the initial values of its references.
    std::unordered_map<const model::FluentImpl*, Table> static_;
    // Per such fluent with a closed world, the start value of a reference
    // no statement gives one.
    std::unordered_map<const model::FluentImpl*, Node*> unset_;
    std::vector<Literal> literals_;
    std::vector<Node*> key_;
};

}  // namespace ruvel::tp
