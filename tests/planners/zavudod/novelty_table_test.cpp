// The novelty table against a plain set of tuples: random tuples of every
// length up to eight, so that the table moves from 64-bit keys to 128-bit
// keys to its general set while it holds what it was given.
#include "planners/zavudod/novelty_table.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace ruvel::testing {
namespace {

using zavudod::NoveltyTable;

TEST(NoveltyTableTest, AgreesWithASetOfTuplesAcrossEveryKeyLayout) {
    NoveltyTable table;
    std::set<std::vector<NoveltyTable::Atom>> seen;
    unsigned seed = 11;
    auto next = [&seed](unsigned bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    // Tuples grow one atom longer every 300 rounds; few atoms, so that the
    // same tuples come back.
    for (std::size_t size = 1; size <= 8; ++size) {
        for (int round = 0; round < 300; ++round) {
            std::vector<NoveltyTable::Atom> batch;
            const std::size_t count = 1 + next(3);
            bool fresh = false;
            for (std::size_t t = 0; t < count; ++t) {
                std::vector<NoveltyTable::Atom> tuple;
                for (std::size_t i = 0; i < size; ++i) tuple.push_back(table.atom(next(3), nullptr));
                batch.insert(batch.end(), tuple.begin(), tuple.end());
                fresh = seen.insert(tuple).second || fresh;
            }
            SCOPED_TRACE(::testing::Message() << "size " << size << ", round " << round);
            EXPECT_EQ(table.insert(batch.data(), size, count), fresh);
            EXPECT_EQ(table.size(), seen.size());
        }
    }
    // Earlier, shorter tuples are still held after the moves.
    const std::vector<NoveltyTable::Atom> first{table.atom(0, nullptr)};
    EXPECT_FALSE(table.insert(first.data(), 1, 1));
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(table.insert(first.data(), 1, 1));
}

TEST(NoveltyTableTest, EmptyTupleAndAtomNumbers) {
    NoveltyTable table;
    EXPECT_TRUE(table.insert(nullptr, 0, 1));
    EXPECT_FALSE(table.insert(nullptr, 0, 1));
    EXPECT_FALSE(table.insert(nullptr, 3, 0));
    // One number per (position, value) pair.
    int x = 0;
    int y = 0;
    Node* a = reinterpret_cast<Node*>(&x);
    Node* b = reinterpret_cast<Node*>(&y);
    const auto first = table.atom(0, a);
    EXPECT_EQ(table.atom(0, a), first);
    EXPECT_NE(table.atom(0, b), first);
    EXPECT_NE(table.atom(1, a), first);
}

}  // namespace
}  // namespace ruvel::testing
