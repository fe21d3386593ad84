#include "core/distinct_nodes.h"

#include "expression_fixture.h"

namespace ruvel::model::testing {
namespace {

// The printed nodes a walk visits, in order; `skip` and `stop` name the
// nodes whose children are left and the node that ends the walk.
struct Visits {
    std::vector<std::string> order;
    bool stopped = false;
};

Visits visits(std::span<Node* const> roots, ChildOrder order, const std::string& skip = "",
              const std::string& stop = "") {
    Visits result;
    result.stopped = for_each_distinct_node(
        roots,
        [&](Node* n) {
            result.order.push_back(text(n));
            if (result.order.back() == stop) return NodeVisit::Stop;
            return result.order.back() == skip ? NodeVisit::Skip : NodeVisit::Descend;
        },
        order);
    return result;
}

using Texts = std::vector<std::string>;

TEST_F(ExpressionTest, DistinctNodesAreVisitedOnceInPreOrder) {
    struct Case {
        const char* name;
        Node* root;
        Texts written;
        Texts reversed;
    };
    Node* x = p("x");
    Node* y = p("y");
    Node* w = p("w");
    Node* x_or_y = f.make_or(x, y);
    const Case cases[] = {
        {"leaf", x, {"x"}, {"x"}},
        {"shared operand", f.make_and(x_or_y, f.make_not(x_or_y)),
         {"((x or y) and (not (x or y)))", "(x or y)", "x", "y", "(not (x or y))"},
         {"((x or y) and (not (x or y)))", "(not (x or y))", "(x or y)", "y", "x"}},
        // y is met first below the or, before its place as the and's
        // second operand.
        {"shared leaf met deeper first", f.make_and(f.make_or(y, w), y),
         {"((y or w) and y)", "(y or w)", "y", "w"},
         {"((y or w) and y)", "y", "(y or w)", "w"}},
        {"same child twice", f.make_plus(x, x), {"(x + x)", "x"}, {"(x + x)", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* roots[] = {c.root};
        EXPECT_EQ(visits(roots, ChildOrder::Written).order, c.written);
        EXPECT_EQ(visits(roots, ChildOrder::Reversed).order, c.reversed);
    }
}

TEST_F(ExpressionTest, DistinctNodesSkipLeavesChildrenAndStopEndsTheWalk) {
    Node* x = p("x");
    Node* y = p("y");
    Node* roots[] = {f.make_and(f.make_not(x), f.make_or(x, y))};
    // Children left below one node are still visited below another.
    EXPECT_EQ(visits(roots, ChildOrder::Written, "(not x)").order,
              (Texts{"((not x) and (x or y))", "(not x)", "(x or y)", "x", "y"}));
    EXPECT_EQ(visits(roots, ChildOrder::Written, "(x or y)").order,
              (Texts{"((not x) and (x or y))", "(not x)", "x", "(x or y)"}));
    Visits stopped = visits(roots, ChildOrder::Written, "", "x");
    EXPECT_EQ(stopped.order, (Texts{"((not x) and (x or y))", "(not x)", "x"}));
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(visits(roots, ChildOrder::Written).stopped);
}

TEST_F(ExpressionTest, DistinctNodesUnderSeveralRoots) {
    Node* x = p("x");
    Node* y = p("y");
    Node* roots[] = {f.make_not(x), nullptr, f.make_or(x, y)};
    EXPECT_EQ(visits(roots, ChildOrder::Written).order, (Texts{"(not x)", "x", "(x or y)", "y"}));
    EXPECT_EQ(visits(roots, ChildOrder::Reversed).order, (Texts{"(x or y)", "y", "x", "(not x)"}));

    // A walk kept over several calls visits no node twice.
    DistinctNodeWalk walk;
    Texts order;
    auto record = [&](Node* n) {
        order.push_back(text(n));
        return NodeVisit::Descend;
    };
    EXPECT_FALSE(walk(f.make_not(x), record));
    EXPECT_FALSE(walk(f.make_or(x, y), record));
    EXPECT_FALSE(walk(nullptr, record));
    EXPECT_EQ(order, (Texts{"(not x)", "x", "(x or y)", "y"}));
    EXPECT_TRUE(walk.seen(y));
    EXPECT_FALSE(walk.seen(p("z")));

    // More nodes than the walk keeps in place, over two calls.
    std::vector<Node*> many;
    for (int k = 0; k < 40; ++k) many.push_back(p("v" + std::to_string(k)));
    DistinctNodeWalk wide;
    std::size_t count = 0;
    auto counted = [&](Node*) {
        ++count;
        return NodeVisit::Descend;
    };
    wide(f.make_plus(many), counted);
    wide(f.make_times(many), counted);
    EXPECT_EQ(count, many.size() + 2);
    for (Node* v : many) EXPECT_TRUE(wide.seen(v)) << text(v);
    EXPECT_FALSE(wide.seen(x));
}

TEST_F(ExpressionTest, DistinctNodesWalkDeepAndWidelySharedExpressions) {
    // A chain deeper than any call stack holds.
    constexpr std::size_t kDepth = 1000000;
    Node* chain = p("x");
    for (std::size_t k = 0; k < kDepth; ++k) chain = f.make_not(chain);
    std::size_t count = 0;
    EXPECT_FALSE(for_each_distinct_node(chain, [&](Node*) {
        ++count;
        return NodeVisit::Descend;
    }));
    EXPECT_EQ(count, kDepth + 1);

    // Each level reads the one below twice: 2^64 paths, 65 nodes.
    Node* doubled = p("x");
    for (int k = 0; k < 64; ++k) doubled = f.make_plus(doubled, doubled);
    count = 0;
    for_each_distinct_node(
        doubled,
        [&](Node*) {
            ++count;
            return NodeVisit::Descend;
        },
        ChildOrder::Reversed);
    EXPECT_EQ(count, 65u);
}

}  // namespace
}  // namespace ruvel::model::testing
