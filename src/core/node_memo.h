// Results of a walk, one per node: a flat table from a node to the position
// of its result, and the results themselves in a deque, so that a reference
// to a result stays valid while more results are stored. Storing a result
// allocates nothing but the deque's occasional block, unlike a node-based map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "core/node.h"

namespace ruvel {

template <typename T>
class NodeMemo {
public:
    // The result stored for `n`, or null.
    const T* find(const Node* n) const {
        if (slots_.empty()) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = position(n); slots_[i].node != nullptr; i = (i + 1) & mask) {
            if (slots_[i].node == n) return &values_[slots_[i].index];
        }
        return nullptr;
    }

    // Stores `value` for `n` unless `n` has a result already.
    void emplace(const Node* n, T value) {
        if (2 * (values_.size() + 1) > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = position(n);
        for (; slots_[i].node != nullptr; i = (i + 1) & mask) {
            if (slots_[i].node == n) return;
        }
        values_.push_back(std::move(value));
        slots_[i] = Slot{n, values_.size() - 1};
    }

    void clear() {
        slots_.clear();
        values_.clear();
    }

    std::size_t size() const { return values_.size(); }

private:
    struct Slot {
        const Node* node = nullptr;
        std::size_t index = 0;
    };

    // Nodes made one after the other (the parts of one statement, say) get
    // neighbouring slots, so that a walk reads the table mostly in order;
    // the high bits folded in keep serial numbers that differ by a large
    // power of two from sharing a slot.
    std::size_t position(const Node* n) const {
        return static_cast<std::size_t>(n->id ^ (n->id >> 17)) & (slots_.size() - 1);
    }

    void grow() {
        std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.node == nullptr) continue;
            std::size_t i = position(slot.node);
            while (slots_[i].node != nullptr) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::deque<T> values_;
};

}  // namespace ruvel
