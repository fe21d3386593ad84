// The common frame of the compilers that replace each action of a problem by
// variants, each variant standing for the action over one range of its
// duration. The frame keeps which input action every result action stands
// for and, per input action, its variants with the condition on the duration
// anchor that selects each; it maps plans and single actions across with
// these two tables and hands out fresh variant names.
//
// Mapping back replaces every action by the input action it stands for and
// keeps times, durations, arguments, post conditions and instances. Mapping
// a time-triggered plan forward gives every step the first variant whose
// selector holds for the step's duration; a step that fits no variant is
// left out.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/fresh_names.h"

namespace ruvel::model {

class ActionVariantTransformer : public BasicTransformer {
public:
    using VariantList = std::vector<std::pair<std::shared_ptr<ActionImpl>, Node*>>;
    using SourceMap = std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>;
    using VariantMap = std::unordered_map<std::shared_ptr<ActionImpl>, VariantList>;

    explicit ActionVariantTransformer(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~ActionVariantTransformer() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    ActionTuple map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                         std::vector<Node*> params) const override;
    // One image per variant, in the order the variants were made, each with
    // its selector (the duration anchor still in it).
    std::vector<ActionImage> map_forward(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                                         std::vector<Node*> params) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;

    // A variant name that is no name of the input problem and was never
    // handed out before: the action's name followed by the counter, which
    // rises only while the candidate is taken. The reference stays valid as
    // long as the compiler.
    const std::string& get_action_fresh_name(const std::shared_ptr<ActionImpl>& action);

    // Result action -> the input action it stands for.
    const SourceMap& get_source_action() const { return source_action; }
    // Input action -> its result actions with their selectors.
    const VariantMap& get_variants() const { return variants; }

protected:
    // Variant names; every name of the input is taken.
    FreshNames variant_names;
    // Numbered from 0, shared by all actions.
    unsigned long name_counter = 0;
    SourceMap source_action;
    VariantMap variants;

private:
    const std::shared_ptr<ActionImpl>& input_action(const std::shared_ptr<ActionImpl>& action) const;
};

}  // namespace ruvel::model
