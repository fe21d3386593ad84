/*
 * Checks a cache of fixed capacity that drops the entry unused for longest when a new key would
 * exceed it. Both put and find count as a use, and find returns a pointer to the value or null.
 */
#include "core/lru_cache.h"

#include <string>

#include <gtest/gtest.h>

namespace ruvel {
namespace {

TEST(LRUCache, CapacityZeroKeepsNothing) {
    LRUCache<int, std::string> cache(0);
    cache.put(1, "a");
    EXPECT_EQ(cache.find(1), nullptr);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(LRUCache, OneEntryTooManyEvictsTheOldest) {
    LRUCache<int, std::string> cache(3);
    for (int k = 1; k <= 4; ++k) cache.put(k, std::to_string(k));
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.find(1), nullptr);
    for (int k = 2; k <= 4; ++k) {
        ASSERT_NE(cache.find(k), nullptr);
        EXPECT_EQ(*cache.find(k), std::to_string(k));
    }
}

TEST(LRUCache, AHitProtectsItsEntryFromTheNextEviction) {
    LRUCache<char, int> cache(2);
    cache.put('A', 1);
    cache.put('B', 2);
    // This lookup makes B the oldest, so putting C evicts B; without it A would go.
    ASSERT_NE(cache.find('A'), nullptr);
    cache.put('C', 3);
    EXPECT_EQ(cache.find('B'), nullptr);
    EXPECT_NE(cache.find('A'), nullptr);
    EXPECT_NE(cache.find('C'), nullptr);
}

TEST(LRUCache, PuttingAKeyAgainReplacesItsValueAndRefreshesIt) {
    LRUCache<char, int> cache(2);
    cache.put('A', 1);
    cache.put('B', 2);
    // The key is present, so its value is replaced, the size stays 2 and nothing is evicted.
    cache.put('A', 10);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(*cache.find('A'), 10);
    // A was refreshed by the second put (and by find): B is the oldest.
    cache.put('C', 3);
    EXPECT_EQ(cache.find('B'), nullptr);
    EXPECT_EQ(*cache.find('A'), 10);
}

}  // namespace
}  // namespace ruvel
