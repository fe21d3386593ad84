// The tuples of (position, value) pairs that the states of a width-based
// search have made true. Each pair gets a dense number (an atom) the first
// time it is seen, and a tuple of atoms is packed into one key of a flat
// open-addressing set, so that looking a tuple up is one hashed probe: up to
// three atoms in 64 bits, up to six in 128 bits (21 bits each, for fewer
// than two million atoms), longer tuples or more atoms in a general set.
// The set switches to a wider key, repacking what it holds, when a tuple or
// an atom needs it.
//
// Novelty pruning at width 3 looks up tens of thousands of tuples per
// successor in a set of millions; a key of 8 bytes per tuple keeps the set
// small and each lookup to one cache line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/node.h"

namespace ruvel::zavudod {

class NoveltyTable {
public:
    using Atom = std::uint32_t;

    NoveltyTable();
    ~NoveltyTable();
    NoveltyTable(const NoveltyTable&) = delete;
    NoveltyTable& operator=(const NoveltyTable&) = delete;

    // The number of the pair (position, value), made on first sight.
    Atom atom(std::size_t position, Node* value);
    // The same, except that once `position` has `most` values of its own,
    // every further value of it shares one atom. A number an effect computes
    // may take endless values, each a new tuple: the cap keeps the tuples a
    // search can make new finite.
    Atom atom(std::size_t position, Node* value, std::size_t most);

    // Inserts `count` tuples of `size` atoms each, laid out one after the
    // other in `atoms`; true when one of them was not held before. Equal
    // tuples must list their atoms in the same order.
    bool insert(const Atom* atoms, std::size_t size, std::size_t count);

    // Forgets every tuple (the atoms keep their numbers).
    void clear();
    // The number of tuples held.
    std::size_t size() const;

private:
    struct PairHash {
        std::size_t operator()(const std::pair<std::size_t, Node*>& p) const;
    };
    // The value that stands for every value of a position past its cap.
    static Node* past_cap();

    template <typename Key>
    class FlatSet;
    class GeneralSet;
    enum class Layout { Narrow, Wide, General };

    // Moves the tuples into a layout that holds tuples of `size` atoms and
    // the atoms made so far.
    void widen(std::size_t size);
    bool fits(Layout layout, std::size_t size) const;

    std::unordered_map<std::pair<std::size_t, Node*>, Atom, PairHash> atoms_;
    // Per position, how many values have an atom of their own.
    std::vector<std::size_t> values_;
    Layout layout_ = Layout::Narrow;
    std::unique_ptr<FlatSet<std::uint64_t>> narrow_;
    std::unique_ptr<FlatSet<unsigned __int128>> wide_;
    std::unique_ptr<GeneralSet> general_;
    // Whether the tuple of no atoms is held.
    bool empty_tuple_ = false;
};

}  // namespace ruvel::zavudod
