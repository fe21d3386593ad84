#include "core/distinct_nodes.h"

#include <vector>

namespace ruvel {

namespace {

// Pushes `nodes` so that the one to visit first ends on top.
void push(std::vector<Node*>& pending, Node* const* begin, Node* const* end, ChildOrder order) {
    if (order == ChildOrder::Reversed) {
        pending.insert(pending.end(), begin, end);
    } else {
        while (end != begin) pending.push_back(*--end);
    }
}

}  // namespace

bool DistinctNodeWalk::operator()(Node* root, NodeVisitor visit, ChildOrder order) {
    return (*this)(std::span<Node* const>(&root, 1), visit, order);
}

bool DistinctNodeWalk::operator()(std::span<Node* const> roots, NodeVisitor visit, ChildOrder order) {
    // A node is marked when it is taken off the stack, not when it is put
    // on: a node reached again before its turn is then visited where it is
    // first met in pre-order.
    std::vector<Node*> pending;
    push(pending, roots.data(), roots.data() + roots.size(), order);
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (n == nullptr || !seen_.insert(n).second) continue;
        switch (visit(n)) {
            case NodeVisit::Stop: return true;
            case NodeVisit::Skip: continue;
            case NodeVisit::Descend: break;
        }
        push(pending, n->begin(), n->end(), order);
    }
    return false;
}

bool for_each_distinct_node(Node* root, NodeVisitor visit, ChildOrder order) {
    return DistinctNodeWalk()(root, visit, order);
}

bool for_each_distinct_node(std::span<Node* const> roots, NodeVisitor visit, ChildOrder order) {
    return DistinctNodeWalk()(roots, visit, order);
}

}  // namespace ruvel
