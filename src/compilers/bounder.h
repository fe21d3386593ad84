// Pads a flat problem to the instances of a second problem, the bounding
// problem. The result has exactly the bounding problem's instances; those
// whose names the input problem lacks are inactive. Each user type T with
// instances gets a boolean constant "_is_active_T"(p) telling the active
// ones, every action requires at its start that its user-typed parameters
// are active, and every ground fluent over an inactive instance gets a fixed
// initial value. A quantified statement whose quantifier ranges over a type
// with inactive instances is expanded over the active ones, so that it asks
// and writes what it did in the input (a fluent declared with a value for
// every argument thus gets it for the active instances only). Plans map back
// step by step; mapping forward is not supported.
//
// Each read of a user type with members makes a type of its own, which no
// object of another read has: user types owning constants only are
// flattened first, in the input (whose plans map back through that
// flattening too) and in the bounding problem, which is flattened whatever
// its types own, so that a flattened input meets its bounding problem as
// it is read.
#pragma once

#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "compilers/limited_transformer.h"

namespace ruvel::model {

class TypeBase;

class Bounder : public LimitedTransformer {
public:
    Bounder(const std::shared_ptr<ProblemInstanceImpl>& problem, std::shared_ptr<ProblemInstanceImpl> bounding_problem);
    ~Bounder() override;

    using LimitedTransformer::map_back;
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    void do_computation() override;

private:
    // InvalidParameterError for a bounding problem the (flat) input cannot
    // be padded to: one without an instance of the input (or with one of
    // that name of another type), or one with an instance whose type is not
    // a user type of the input.
    void check_bounding_problem(const ProblemInstanceImpl& problem) const;
    // The statements that stand for `statement` in the result: itself, or,
    // when a quantifier of it ranges over a type with inactive instances,
    // what it stands for over the active ones. The quantified statement
    // would otherwise ask for (or write) the inactive instances too.
    std::vector<Node*> over_active_objects(Node* statement) const;

    std::shared_ptr<ProblemInstanceImpl> bounding_problem;
    // The flattening of an input whose user types own constants, and the
    // problem bounded: the input, or that flattening's result.
    std::shared_ptr<BasicTransformer> input_flattener;
    std::shared_ptr<ProblemInstanceImpl> bounded;
    // Result action -> the input action it was made from.
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> actions_back_map;
    // The bounding problem's instances that the input problem lacks.
    std::set<std::shared_ptr<InstanceImpl>> inactive_instances;
    // Their types.
    std::set<std::shared_ptr<TypeBase>> inactive_types;
};

}  // namespace ruvel::model
