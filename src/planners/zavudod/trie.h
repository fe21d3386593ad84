// A prefix tree over sequences of keys, used to remember which tuples of
// (position, value) pairs some search state has already made true. A
// registered sequence ends at a node whose end mark is set; sequences share
// their common prefixes.
//
// Nodes are dense ids (the root is 0) and every edge is one entry of a
// single open-addressing table keyed by (parent id, key): a walk costs one
// probe per key and the tree holds no per-node allocation, which matters
// because novelty pruning walks millions of short paths and keeps tens of
// millions of nodes at width 3 or 4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace ruvel {

// `Hash` maps a key to 64 bits; the table mixes in the parent id itself.
template <typename T, typename Hash>
class Trie {
public:
    using NodeId = std::uint32_t;
    static constexpr NodeId kRoot = 0;

    Trie() { clear(); }

    // The child of `parent` for `key`, made when there is none.
    NodeId child(NodeId parent, const T& key) {
        if (2 * (edges_ + 1) > slots_.size()) grow();
        std::size_t i = slot_of(parent, key);
        Slot& slot = slots_[i];
        if (slot.child != kRoot) return slot.child;
        if (ends_.size() > kMaxNode) throw std::bad_alloc();
        slot = {key, parent, static_cast<NodeId>(ends_.size())};
        ends_.push_back(0);
        ++edges_;
        return slot.child;
    }

    // A hint that child(parent, key) follows soon: starts loading its slot.
    void prefetch(NodeId parent, const T& key) const { __builtin_prefetch(&slots_[slot_hint(parent, key)]); }

    // Marks `node` as the end of a registered sequence; true when it was not
    // marked before.
    bool mark_end(NodeId node) {
        const bool fresh = ends_[node] == 0;
        ends_[node] = 1;
        return fresh;
    }
    bool is_end(NodeId node) const { return ends_[node] != 0; }

    // Forgets every registered sequence and releases the nodes.
    void clear() {
        slots_ = std::vector<Slot>(kInitialSlots);
        ends_.assign(1, 0);
        edges_ = 0;
    }

    // The number of nodes, the root included.
    std::size_t size() const { return ends_.size(); }

private:
    static constexpr std::size_t kInitialSlots = 64;
    static constexpr std::size_t kMaxNode = 0xfffffffeU;

    // An edge; `child` is the root id in an empty slot, which no edge leads to.
    struct Slot {
        T key{};
        NodeId parent = kRoot;
        NodeId child = kRoot;
    };

    static std::uint64_t mix(std::uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        return h;
    }

    // Where the probe for the edge (parent, key) starts.
    std::size_t slot_hint(NodeId parent, const T& key) const {
        return mix(Hash()(key) * 0x9e3779b97f4a7c15ULL + parent) & (slots_.size() - 1);
    }

    // The slot holding the edge (parent, key), or the empty slot where it
    // belongs (linear probing; the table is never more than half full).
    std::size_t slot_of(NodeId parent, const T& key) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot_hint(parent, key);
        while (slots_[i].child != kRoot && !(slots_[i].parent == parent && slots_[i].key == key)) i = (i + 1) & mask;
        return i;
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.child != kRoot) slots_[slot_of(slot.parent, slot.key)] = slot;
        }
    }

    std::vector<Slot> slots_;
    // Per node id: whether a registered sequence ends there.
    std::vector<char> ends_;
    std::size_t edges_ = 0;
};

}  // namespace ruvel
