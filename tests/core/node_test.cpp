#include <gtest/gtest.h>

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
