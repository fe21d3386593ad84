#include <gtest/gtest.h>

#include <vector>

#include "core/node.h"

namespace {

struct TestPayload : ruvel::Payload {};

TEST(NodeManager, SameShapeGivesSameNodeAndConsumesNoId) {
    ruvel::NodeManager m;
    TestPayload p, q;
    ruvel::Node* a = m.make_node(&p);
    ruvel::Node* b = m.make_node(&q);
    EXPECT_EQ(a->id, 0u);
    EXPECT_EQ(b->id, 1u);
    EXPECT_EQ(m.make_node(&p), a);
    ruvel::Node* ab = m.make_node(&p, a, b);
    EXPECT_EQ(ab->id, 2u);
    EXPECT_EQ(m.make_node(&p, a, b), ab);
    EXPECT_NE(m.make_node(&p, b, a), ab);
    EXPECT_EQ(m.next_id(), 4u);
}

TEST(NodeManager, EachManagerCountsFromZero) {
    ruvel::NodeManager m1, m2;
    TestPayload p;
    EXPECT_EQ(m1.make_node(&p)->id, 0u);
    EXPECT_EQ(m2.make_node(&p)->id, 0u);
}

TEST(NodeManager, PayloadsCompareByAddressAndArityMatters) {
    ruvel::NodeManager m;
    TestPayload p1, p2;
    ruvel::Node* l1 = m.make_node(&p1);
    ruvel::Node* l2 = m.make_node(&p2);
    EXPECT_NE(l1, l2);
    ruvel::Node* unary = m.make_node(&p1, l1);
    EXPECT_NE(unary, l1);
    EXPECT_EQ(unary->arity, 1u);
    EXPECT_EQ(unary->child(0), l1);
}

TEST(NodeManager, NullChildIsAllowed) {
    ruvel::NodeManager m;
    TestPayload p;
    ruvel::Node* a = m.make_node(&p, nullptr);
    EXPECT_EQ(m.make_node(&p, nullptr), a);
    EXPECT_EQ(a->child(0), nullptr);
}

TEST(NodeManager, RuntimeArityAndFourChildren) {
    ruvel::NodeManager m;
    TestPayload p, leaf;
    ruvel::Node* x = m.make_node(&leaf);
    std::vector<ruvel::Node*> kids(7, x);
    ruvel::Node* n = m.make_node(&p, kids);
    EXPECT_EQ(n->arity, 7u);
    for (auto* c : *n) EXPECT_EQ(c, x);
    EXPECT_EQ(m.make_node(&p, kids), n);
    ruvel::Node* four = m.make_node(&p, x, x, x, x);
    EXPECT_EQ(m.make_node(&p, std::vector<ruvel::Node*>(4, x)), four);
}

// Many nodes (the table grows several times) and nodes too large for one
// block of the manager's storage stay interned: asking again gives them back
// and consumes no serial number.
TEST(NodeManager, KeepsEveryNodeThroughGrowthAndLargeNodes) {
    ruvel::NodeManager m;
    TestPayload leaf, pair, wide;
    std::vector<ruvel::Node*> leaves, pairs;
    for (int i = 0; i < 300; ++i) leaves.push_back(m.make_node(&leaf, i == 0 ? nullptr : leaves.back()));
    for (ruvel::Node* a : leaves)
        for (int j = 0; j < 100; ++j) pairs.push_back(m.make_node(&pair, a, leaves[j]));
    std::vector<ruvel::Node*> many(20000, leaves[7]);
    ruvel::Node* large = m.make_node(&wide, many);
    const std::uint64_t made = m.next_id();
    EXPECT_EQ(made, 300u + 300u * 100u + 1u);
    EXPECT_EQ(m.size(), made);
    std::size_t k = 0;
    for (ruvel::Node* a : leaves)
        for (int j = 0; j < 100; ++j) ASSERT_EQ(m.make_node(&pair, a, leaves[j]), pairs[k++]);
    EXPECT_EQ(m.make_node(&wide, many), large);
    EXPECT_EQ(large->arity, 20000u);
    EXPECT_EQ(large->child(19999), leaves[7]);
    EXPECT_EQ(m.make_node(&leaf, leaves[41]), leaves[42]);
    ruvel::Node* candidate = m.alloc(&pair, 2);
    candidate->children_ptr()[0] = leaves[0];
    candidate->children_ptr()[1] = leaves[0];
    EXPECT_EQ(m.cache_node(candidate), pairs[0]);
    EXPECT_EQ(m.next_id(), made);
}

// Making room ahead (also after a node too large for a block) moves every
// node into the larger table: each is found again and no serial number is
// consumed; a smaller request changes nothing, and the table still grows
// past what was asked for.
TEST(NodeManager, ReservingRoomKeepsEveryNode) {
    ruvel::NodeManager m;
    TestPayload leaf, pair, wide;
    std::vector<ruvel::Node*> leaves;
    for (int i = 0; i < 50; ++i) leaves.push_back(m.make_node(&leaf, i == 0 ? nullptr : leaves.back()));
    ruvel::Node* large = m.make_node(&wide, std::vector<ruvel::Node*>(10000, leaves[3]));
    ruvel::Node* after = m.make_node(&pair, leaves[0], leaves[1]);
    m.reserve(100000);
    m.reserve(10);
    const std::uint64_t made = m.next_id();
    EXPECT_EQ(m.make_node(&wide, std::vector<ruvel::Node*>(10000, leaves[3])), large);
    EXPECT_EQ(m.make_node(&pair, leaves[0], leaves[1]), after);
    for (int i = 1; i < 50; ++i) ASSERT_EQ(m.make_node(&leaf, leaves[i - 1]), leaves[i]);
    EXPECT_EQ(m.next_id(), made);
    std::vector<ruvel::Node*> pairs;
    for (ruvel::Node* a : leaves)
        for (ruvel::Node* b : leaves) pairs.push_back(m.make_node(&pair, a, b));
    std::size_t k = 0;
    for (ruvel::Node* a : leaves)
        for (ruvel::Node* b : leaves) ASSERT_EQ(m.make_node(&pair, a, b), pairs[k++]);
    EXPECT_EQ(m.size(), m.next_id());
}

// A manager of many nodes moves on to blocks of huge pages; nodes of every
// size, a node larger than such a block too, stay interned across them.
TEST(NodeManager, KeepsNodesAcrossBlocksOfEverySize) {
    ruvel::NodeManager m;
    TestPayload leaf, pair, wide;
    ruvel::Node* x = m.make_node(&leaf);
    ruvel::Node* huge = m.make_node(&wide, std::vector<ruvel::Node*>(300000, x));
    std::vector<ruvel::Node*> chain{x};
    for (int i = 0; i < 60000; ++i) chain.push_back(m.make_node(&pair, chain.back(), x));
    ruvel::Node* medium = m.make_node(&wide, std::vector<ruvel::Node*>(5000, x));
    const std::uint64_t made = m.next_id();
    EXPECT_EQ(m.make_node(&wide, std::vector<ruvel::Node*>(300000, x)), huge);
    EXPECT_EQ(m.make_node(&wide, std::vector<ruvel::Node*>(5000, x)), medium);
    for (std::size_t i = 1; i < chain.size(); ++i) ASSERT_EQ(m.make_node(&pair, chain[i - 1], x), chain[i]);
    EXPECT_EQ(m.next_id(), made);
    EXPECT_EQ(huge->child(299999), x);
}

// Every node tells the manager that made it, in small blocks, huge-page
// blocks and blocks of their own alike; no other address does, nor a node of
// a manager that is gone.
TEST(NodeManager, TellsTheManagerOfEachNode) {
    TestPayload leaf, pair, wide;
    ruvel::NodeManager m1;
    std::vector<ruvel::Node*> nodes{m1.make_node(&leaf)};
    for (int i = 0; i < 60000; ++i) nodes.push_back(m1.make_node(&pair, nodes.back(), nodes.front()));
    nodes.push_back(m1.make_node(&wide, std::vector<ruvel::Node*>(300000, nodes.front())));
    const ruvel::Node* gone = nullptr;
    {
        ruvel::NodeManager m2;
        const ruvel::Node* other = m2.make_node(&leaf);
        EXPECT_EQ(ruvel::NodeManager::manager_of(other), &m2);
        gone = other;
    }
    for (const ruvel::Node* n : nodes) ASSERT_EQ(ruvel::NodeManager::manager_of(n), &m1);
    EXPECT_EQ(ruvel::NodeManager::manager_of(gone), nullptr);
    EXPECT_EQ(ruvel::NodeManager::manager_of(nullptr), nullptr);
    const ruvel::Node stack_node(&leaf, 0);
    EXPECT_EQ(ruvel::NodeManager::manager_of(&stack_node), nullptr);
}

TEST(NodeHash, IsSerialNumberAndZeroForNull) {
    ruvel::NodeManager m;
    TestPayload p, q;
    m.make_node(&p);
    ruvel::Node* b = m.make_node(&q);
    EXPECT_EQ(std::hash<ruvel::Node*>{}(nullptr), 0u);
    EXPECT_EQ(std::hash<ruvel::Node*>{}(b), 1u);
}

TEST(HashCombine, FollowsTheCombiningStep) {
    EXPECT_EQ(ruvel::hash_combine(0, 0), 0x9e3779b9ULL);
    std::uint64_t s = 5;
    EXPECT_EQ(ruvel::hash_combine(s, 7), s ^ (7 + 0x9e3779b9ULL + (s << 6) + (s >> 2)));
}

}  // namespace
