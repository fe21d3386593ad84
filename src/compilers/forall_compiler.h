// Expands universally quantified statements of a flat problem. Every
// condition, effect or statement of an action or of the problem that is a
// forall, or a forall under one temporal annotation, becomes one statement
// per combination of values of the quantified parameters (the first
// parameter varying fastest), with the parameters replaced by the values;
// foralls among the body statements are expanded too, at every depth
// (model/quantified_statements.h). Other statements pass through unchanged.
//
// Plans map back and (time-triggered ones) forward through the rebuilt
// actions; the single-action mappings are not offered.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "compilers/limited_transformer.h"
#include "model/quantified_statements.h"

namespace ruvel::model {

class ForallCompiler : public LimitedTransformer {
public:
    explicit ForallCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~ForallCompiler() override;

    using LimitedTransformer::map_back;
    using LimitedTransformer::map_forward;
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // The statements that replace `statement` (expand_forall below).
    std::vector<Node*> expand_forall(Node* statement) const;

    // The statement of a forall's body, as written, that a statement of the
    // result was made from; `statement` itself when it was not made so.
    // Expands the input's foralls again, one at a time: it is asked for
    // messages only, so the compilation keeps no record for it.
    Node* in_input_terms(Node* statement) const;

private:
    // Result action to the input action it was made from, and back.
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> action_back_map;
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> action_forward_map;
};

}  // namespace ruvel::model
