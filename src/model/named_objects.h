// Keeping alive what a plan's step names. Expression nodes name instances,
// constants, fluents and parameters weakly, and those objects belong to the
// problem (or to the host's handles). A step holds the objects its arguments
// and post condition name, so that a plan prints, and its steps' expressions
// read, after the problem and every other handle are gone.
#pragma once

#include <memory>
#include <vector>

namespace ruvel {

class Node;

class NamedObjects {
public:
    NamedObjects() = default;
    // The objects named anywhere in `expressions` and in `more` (null: none).
    NamedObjects(const std::vector<Node*>& expressions, Node* more);

private:
    std::vector<std::shared_ptr<const void>> held_;
};

}  // namespace ruvel
