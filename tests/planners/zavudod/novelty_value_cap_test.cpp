// The cap on the values of one position that get atoms of their own: later
// values share one atom, which keeps the tuples a search can make new finite.
#include <gtest/gtest.h>

#include <vector>

#include "planners/zavudod/novelty_table.h"

namespace ruvel::testing {
namespace {

using zavudod::NoveltyTable;

TEST(NoveltyValueCapTest, ValuesPastTheCapShareOneAtomOfTheirPosition) {
    NoveltyTable table;
    std::vector<int> marks(6);
    auto value = [&](std::size_t i) { return reinterpret_cast<Node*>(&marks[i]); };
    const auto first = table.atom(0, value(0), 2);
    const auto second = table.atom(0, value(1), 2);
    EXPECT_NE(first, second);
    // The third and fourth values of position 0 are one atom, apart from the
    // first two, which keep theirs.
    const auto past = table.atom(0, value(2), 2);
    EXPECT_NE(past, first);
    EXPECT_NE(past, second);
    EXPECT_EQ(table.atom(0, value(3), 2), past);
    EXPECT_EQ(table.atom(0, value(0), 2), first);
    // Another position counts its own values; one made without the cap
    // keeps its atom when later asked with it.
    EXPECT_NE(table.atom(1, value(2), 2), past);
    const auto uncapped = table.atom(2, value(4));
    EXPECT_EQ(table.atom(2, value(4), 1), uncapped);
    EXPECT_NE(table.atom(2, value(5), 1), uncapped);
    // Past the cap, a tuple of a new value is no longer new.
    const std::vector<NoveltyTable::Atom> tuple{table.atom(0, value(4), 2)};
    EXPECT_TRUE(table.insert(tuple.data(), 1, 1));
    const std::vector<NoveltyTable::Atom> again{table.atom(0, value(5), 2)};
    EXPECT_FALSE(table.insert(again.data(), 1, 1));
}

}  // namespace
}  // namespace ruvel::testing
