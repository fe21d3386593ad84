#include "core/distinct_nodes.h"

#include <algorithm>

namespace ruvel {

namespace {

// The nodes still to visit: the first entries stay in place, so that the
// walk of a small expression takes no heap room.
class PendingNodes {
public:
    bool empty() const { return size_ == 0; }

    void push(Node* n) {
        if (size_ < kInPlace) {
            in_place_[size_] = n;
        } else {
            deeper_.push_back(n);
        }
        ++size_;
    }

    // Pushes `[begin, end)` so that the one to visit first ends on top.
    void push(Node* const* begin, Node* const* end, ChildOrder order) {
        if (order == ChildOrder::Reversed) {
            for (; begin != end; ++begin) push(*begin);
        } else {
            while (end != begin) push(*--end);
        }
    }

    Node* pop() {
        --size_;
        if (size_ < kInPlace) return in_place_[size_];
        Node* n = deeper_.back();
        deeper_.pop_back();
        return n;
    }

private:
    static constexpr std::size_t kInPlace = 32;
    Node* in_place_[kInPlace];
    std::vector<Node*> deeper_;
    std::size_t size_ = 0;
};

}  // namespace

std::size_t SeenNodes::slot(const Node* n) const {
    // Fibonacci hashing spreads runs of serial numbers over the table.
    const std::size_t mask = table_.size() - 1;
    std::size_t i = static_cast<std::size_t>((n->id * 0x9e3779b97f4a7c15ULL) >> 32) & mask;
    while (table_[i] != nullptr && table_[i] != n) i = (i + 1) & mask;
    return i;
}

void SeenNodes::rehash(std::size_t slots) {
    std::vector<const Node*> old(slots, nullptr);
    std::swap(old, table_);
    for (const Node* n : old)
        if (n != nullptr) table_[slot(n)] = n;
}

bool SeenNodes::contains(const Node* n) const {
    if (table_.empty()) return std::find(in_place_, in_place_ + size_, n) != in_place_ + size_;
    return table_[slot(n)] == n;
}

bool SeenNodes::insert(const Node* n) {
    if (table_.empty()) {
        if (std::find(in_place_, in_place_ + size_, n) != in_place_ + size_) return false;
        if (size_ < kInPlace) {
            in_place_[size_++] = n;
            return true;
        }
        table_.assign(4 * kInPlace, nullptr);
        for (const Node* m : in_place_) table_[slot(m)] = m;
    }
    std::size_t i = slot(n);
    if (table_[i] == n) return false;
    if (2 * (size_ + 1) > table_.size()) {
        rehash(2 * table_.size());
        i = slot(n);
    }
    table_[i] = n;
    ++size_;
    return true;
}

bool DistinctNodeWalk::operator()(Node* root, NodeVisitor visit, ChildOrder order) {
    return (*this)(std::span<Node* const>(&root, 1), visit, order);
}

bool DistinctNodeWalk::operator()(std::span<Node* const> roots, NodeVisitor visit, ChildOrder order) {
    // A node is marked when it is taken off the stack, not when it is put
    // on: a node reached again before its turn is then visited where it is
    // first met in pre-order.
    PendingNodes pending;
    pending.push(roots.data(), roots.data() + roots.size(), order);
    while (!pending.empty()) {
        Node* n = pending.pop();
        if (n == nullptr || !seen_.insert(n)) continue;
        switch (visit(n)) {
            case NodeVisit::Stop: return true;
            case NodeVisit::Skip: continue;
            case NodeVisit::Descend: break;
        }
        pending.push(n->begin(), n->end(), order);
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
