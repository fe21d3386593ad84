// Dropping the actions of a ground problem that can never be applied because
// one of their conditions contradicts a static fact: a ground fluent reference
// with an initial boolean value that no action, simulated effect or timed
// effect ever writes. Competition domains hold most of their structure in
// such facts (adjacency, capabilities), and a grounder that keeps them as
// fluents produces every combination of objects; without this step the
// planner's events, openings and relaxation would all carry those actions.
#pragma once

#include <memory>

namespace ruvel::model {
class ProblemInstanceImpl;
}

namespace ruvel::tp {

// The problem with the same members and expressions but only the actions
// whose conditions (at any time) do not need a static fact to take its other
// value; `problem` itself when every action stays. A condition is read as a
// conjunction of literals: a fluent reference, or its negation.
std::shared_ptr<model::ProblemInstanceImpl> without_dead_actions(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem);

}  // namespace ruvel::tp
