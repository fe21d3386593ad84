// The interface of every heuristic the planners use: a value for a search
// state and the weight that turns it into a priority,
// f = (1 - weight) * g + weight * h.
//
// Value convention shared by all heuristics: -1 marks a dead end (the goal
// cannot be reached from the state in the heuristic's model); any other value
// is a non-negative estimate of the remaining cost. Planners compare with -1
// exactly.
#pragma once

#include <functional>

#include "core/env_object.h"
#include "model/search_state.h"

namespace ruvel {

class Heuristic : public EnvObject {
public:
    explicit Heuristic(Environment& env) : EnvObject(env) {}
    ~Heuristic() override = default;

    // The value of a state. Not const: some heuristics record per-state data
    // (the landmarks reached on a path) while they evaluate.
    virtual double operator()(const SearchState& state) = 0;

    // Announces that the states evaluated next are successors of `parent`, so
    // that a heuristic may compute once what their evaluations share. Values
    // never depend on it; the default does nothing.
    virtual void prepare(const SearchState& parent) { (void)parent; }

    // The float option "weight", read at every call so that a change of the
    // option takes effect at the next evaluation.
    virtual double weight() const;
};

// A heuristic function supplied by the host: it receives the state by address
// (readable only during the call) and the fluent index, and returns a value
// under the convention above.
using CustomHeuristicFunction = std::function<double(const SearchState*, const FluentIndex&)>;

}  // namespace ruvel
