// Results of a walk, one per node. The results live in a deque, so that a
// reference to a result stays valid while more results are stored; what
// finds them depends on the size. A small memo (a walker that sees a few
// nodes, such as an evaluator made for one search state) is a flat hash table
// from node to result. A large one (a walk over a whole problem) addresses its
// results by the node's serial number through pages of 1024 numbers: nodes
// made one after the other are walked one after the other, so the walk reads
// its pages in order instead of at random places of a large table. Storing a
// result allocates nothing but the occasional block or page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "core/node.h"
#include "core/zeroed_memory.h"

namespace ruvel {

template <typename T>
class NodeMemo {
public:
    // The result stored for `n`, or null.
    const T* find(const Node* n) const {
        if (!pages_.empty()) {
            const std::uint32_t entry = paged_entry(n);
            if (entry != 0 && entries_[entry - 1].node == n) return &entries_[entry - 1].value;
        }
        const std::uint32_t entry = hashed_entry(n);
        return entry == 0 ? nullptr : &entries_[entry - 1].value;
    }

    // Stores `value` for `n` unless `n` has a result already.
    void emplace(const Node* n, T value) {
        if (find(n) != nullptr) return;
        entries_.push_back(Entry{n, std::move(value)});
        const auto entry = static_cast<std::uint32_t>(entries_.size());
        if (pages_.empty()) {
            if (entries_.size() > paged_from) {
                page_everything();
            } else {
                insert_hashed(n, entry);
            }
            return;
        }
        std::uint32_t& place = page_place(n);
        // A node of another manager can share the serial number: it goes to
        // the hash table.
        if (place == 0) {
            place = entry;
        } else {
            insert_hashed(n, entry);
        }
    }

    void clear() {
        slots_ = ZeroedArray<Slot>();
        hashed_ = 0;
        pages_.clear();
        entries_.clear();
    }

    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        const Node* node;
        T value;
    };

    // A slot keeps the hash of its node, so that growing the table reads no
    // node; `entry` counts from 1, 0 marks a free slot.
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t hash = 0;
    };

    static constexpr std::size_t paged_from = 4096;
    static constexpr unsigned page_bits = 10;
    static constexpr std::uint64_t page_size = std::uint64_t(1) << page_bits;

    // Serial numbers are spread over the table by Fibonacci hashing, so that
    // runs of serial numbers never pile up in one stretch of slots.
    static std::uint32_t hash_of(const Node* n) {
        return static_cast<std::uint32_t>((n->id * 0x9e3779b97f4a7c15ULL) >> 32);
    }

    std::uint32_t hashed_entry(const Node* n) const {
        if (hashed_ == 0) return 0;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash_of(n) & mask; slots_[i].entry != 0; i = (i + 1) & mask) {
            if (entries_[slots_[i].entry - 1].node == n) return slots_[i].entry;
        }
        return 0;
    }

    void insert_hashed(const Node* n, std::uint32_t entry) {
        if (2 * (hashed_ + 1) > slots_.size()) grow();
        const std::uint32_t hash = hash_of(n);
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (slots_[i].entry != 0) i = (i + 1) & mask;
        slots_[i] = Slot{entry, hash};
        ++hashed_;
    }

    void grow() {
        ZeroedArray<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
        std::swap(old, slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.entry == 0) continue;
            std::size_t i = slot.hash & mask;
            while (slots_[i].entry != 0) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::uint32_t paged_entry(const Node* n) const {
        const std::uint64_t page = n->id >> page_bits;
        if (page >= pages_.size() || !pages_[page]) return 0;
        return pages_[page][n->id & (page_size - 1)];
    }

    std::uint32_t& page_place(const Node* n) {
        const std::uint64_t page = n->id >> page_bits;
        if (page >= pages_.size()) pages_.resize(page + 1);
        if (!pages_[page]) pages_[page] = std::make_unique<std::uint32_t[]>(page_size);
        return pages_[page][n->id & (page_size - 1)];
    }

    // Moves every entry to the pages but those whose serial number another
    // entry took first.
    void page_everything() {
        slots_ = ZeroedArray<Slot>();
        hashed_ = 0;
        std::uint32_t entry = 0;
        for (const Entry& e : entries_) {
            ++entry;
            std::uint32_t& place = page_place(e.node);
            if (place == 0) {
                place = entry;
            } else {
                insert_hashed(e.node, entry);
            }
        }
    }

    std::deque<Entry> entries_;
    ZeroedArray<Slot> slots_;
    std::size_t hashed_ = 0;
    std::vector<std::unique_ptr<std::uint32_t[]>> pages_;
};

}  // namespace ruvel
