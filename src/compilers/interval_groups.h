// Expressions grouped under their interval node, and the grouping by printed
// interval text that decides which expressions become one event of the
// forward planner. The temporally aware relaxation cuts actions into parts in
// the same order, so that a running action's stage names its next event.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/node.h"

namespace ruvel::model {

class ExpressionFactory;

class IntervalGroups {
public:
    // Appends `body` to the group of `interval`, creating it at the back.
    void add(Node* interval, Node* body);
    // The groups in order of first appearance of their interval node.
    const std::vector<std::pair<Node*, std::vector<Node*>>>& groups() const { return groups_; }

    // One temporal expression per printed interval text, in text order: the
    // interval of the group seen first over the conjunction of the bodies of
    // every group whose interval prints to that text, in group order. Distinct
    // interval nodes can print alike; their bodies are merged, none is lost.
    std::map<std::string, Node*> merged(ExpressionFactory& f) const;

private:
    std::unordered_map<Node*, std::size_t> position_;
    std::vector<std::pair<Node*, std::vector<Node*>>> groups_;
};

}  // namespace ruvel::model
