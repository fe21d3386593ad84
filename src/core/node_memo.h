// Results of a walk, one per node: a flat table from a node to the position
// of its result, and the results themselves in a deque, so that a reference
// to a result stays valid while more results are stored. Storing a result
// allocates nothing but the deque's occasional block, unlike a node-based map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "core/node.h"
#include "core/zeroed_memory.h"

namespace ruvel {

template <typename T>
class NodeMemo {
public:
    // The result stored for `n`, or null.
    const T* find(const Node* n) const {
        if (slots_.empty()) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash_of(n) & mask; slots_[i].node != nullptr; i = (i + 1) & mask) {
            if (slots_[i].node == n) return &values_[slots_[i].index];
        }
        return nullptr;
    }

    // Stores `value` for `n` unless `n` has a result already.
    void emplace(const Node* n, T value) {
        if (2 * (values_.size() + 1) > slots_.size()) grow();
        const std::uint32_t hash = hash_of(n);
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        for (; slots_[i].node != nullptr; i = (i + 1) & mask) {
            if (slots_[i].node == n) return;
        }
        values_.push_back(std::move(value));
        slots_[i] = Slot{n, static_cast<std::uint32_t>(values_.size() - 1), hash};
    }

    void clear() {
        slots_ = ZeroedArray<Slot>();
        values_.clear();
    }

    std::size_t size() const { return values_.size(); }

private:
    // A slot keeps the hash of its node, so that growing the table reads no
    // node.
    struct Slot {
        const Node* node = nullptr;
        std::uint32_t index = 0;
        std::uint32_t hash = 0;
    };

    // Serial numbers are spread over the table by Fibonacci hashing, so that
    // runs of serial numbers never pile up in one stretch of slots.
    static std::uint32_t hash_of(const Node* n) {
        return static_cast<std::uint32_t>((n->id * 0x9e3779b97f4a7c15ULL) >> 32);
    }

    void grow() {
        ZeroedArray<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
        std::swap(old, slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.node == nullptr) continue;
            std::size_t i = slot.hash & mask;
            while (slots_[i].node != nullptr) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    ZeroedArray<Slot> slots_;
    std::deque<T> values_;
};

}  // namespace ruvel
