// Turns a flat temporal problem into one made only of instantaneous actions,
// for the relaxed-planning heuristics. Every action is cut at its time points
// into a chain of instantaneous parts that can only fire in order: each part
// needs the chain fluent the previous part set and hands the chain on. The
// chain fluents "_f_<i>_<action>" are fresh boolean fluents; index 1 is the
// resting position, held while no part of the action is pending. Timed
// effects of the problem become actions "_action_til_<n>" of their own.
//
// Two tables tie the result to the input actions: per input action its chain
// fluents by index (from 1) and its parts in chain order. No plan mapping is
// offered.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/fresh_names.h"
#include "compilers/limited_transformer.h"

namespace ruvel::model {

class TemporallyAwareRelaxer : public LimitedTransformer {
public:
    using FluentTable = std::unordered_map<std::shared_ptr<ActionImpl>, std::unordered_map<std::size_t, Node*>>;
    using ActionTable = std::unordered_map<std::shared_ptr<ActionImpl>, std::vector<std::shared_ptr<ActionImpl>>>;

    explicit TemporallyAwareRelaxer(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~TemporallyAwareRelaxer() override;

    void do_computation() override;

    // Input action -> chain index -> reference of its chain fluent.
    const FluentTable& get_new_fluent() const { return new_fluent; }
    // Input action -> its parts; the part at position i (from 1) needs chain
    // fluent i.
    const ActionTable& get_new_action() const { return new_action; }

    // A part name that is no name of the input and was never handed out
    // before: the action's name followed by the counter, which rises only
    // while the candidate is taken.
    const std::string& get_action_fresh_name(std::shared_ptr<ActionImpl> action);

private:
    // The names of parts, chain fluents and timed-effect actions; part names
    // are numbered from 0.
    FreshNames part_names;
    unsigned long name_counter = 0;
    FluentTable new_fluent;
    ActionTable new_action;
};

}  // namespace ruvel::model
