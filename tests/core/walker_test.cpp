/*
 * These tests pin how the expression walker traverses and remembers. A rewriter that changes
 * nothing logs each node as its value is stored, so the log shows both the order of the walk and
 * which nodes were reused from the memo. Other cases check what the memo holds after a second
 * store, a clear or a failed walk, that very deep expressions don't exhaust the call stack, and
 * that unknown node kinds are refused.
 */
#include "core/errors.h"
#include "core/expression_identity.h"
#include "core/free_vars.h"
#include "expression_fixture.h"

namespace ruvel::model::testing {
namespace {

// An identity rewriter that records the nodes in the order they are computed.
class RecordingIdentity : public ExpressionIdentity {
public:
    using ExpressionIdentity::ExpressionIdentity;
    using ExpressionIdentity::do_memoize_value;
    // Logging happens before the base call, which must still run: without it nothing would be
    // stored and later lookups would fail.
    void do_memoize_value(Node* n, Node* value) const override {
        order.push_back(n);
        ExpressionIdentity::do_memoize_value(n, value);
    }
    // Mutable because the overridden method that appends to it is const.
    mutable std::vector<Node*> order;
};

std::vector<std::string> texts(const std::vector<Node*>& nodes) {
    std::vector<std::string> result;
    for (Node* n : nodes) result.push_back(text(n));
    return result;
}

// The right operand is finished, with everything under it, before the left one starts. For (x - 1)
// < (y * 2) that means 2, y and the product, then 1, x and the difference, then the comparison.
TEST_F(ExpressionTest, WalkVisitsLastChildFirstAndParentsAfterChildren) {
    struct Case {
        Node* expression;
        std::vector<std::string> order;
    };
    Node* x = p("x");
    Node* y = p("y");
    Node* z = p("z");
    const Case cases[] = {
        {i(4), {"4"}},
        {f.make_and(f.make_or(x, y), z), {"z", "y", "x", "(x or y)", "((x or y) and z)"}},
        {f.make_plus(std::vector<Node*>{x, y, z}), {"z", "y", "x", "(x + y + z)"}},
        {f.make_lt(f.make_minus(x, i(1)), f.make_times(y, i(2))),
         {"2", "y", "(y * 2)", "1", "x", "(x - 1)", "((x - 1) < (y * 2))"}},
    };
    for (const Case& c : cases) {
        // The rows share x, y and z, so a walker kept from an earlier row would skip them and log
        // too little.
        RecordingIdentity walker(env);
        walker(c.expression);
        EXPECT_EQ(texts(walker.order), c.order) << text(c.expression);
    }
}

TEST_F(ExpressionTest, WalkComputesSharedSubexpressionsOnce) {
    Node* a = f.make_plus(p("x"), i(1));
    RecordingIdentity walker(env);
    walker(f.make_and(a, a));
    EXPECT_EQ(texts(walker.order), (std::vector<std::string>{"1", "x", "(x + 1)", "((x + 1) and (x + 1))"}));
}

TEST_F(ExpressionTest, SecondWalkReusesTheStoredResult) {
    Node* e = f.make_or(p("x"), f.make_not(p("y")));
    RecordingIdentity walker(env);
    // Bound as a reference so that the address of the stored result can be compared later, after
    // more entries were added.
    Node* const& first = walker(e);
    std::size_t calls = walker.order.size();
    walker(f.make_and(e, p("z")));
    EXPECT_EQ(walker.order.size(), calls + 2);  // z and the and only
    EXPECT_EQ(&walker(e), &first);
    walker.clear_memoization();
    EXPECT_FALSE(walker.is_memoized(e));
}

TEST_F(ExpressionTest, MemoKeepsTheFirstValue) {
    RecordingIdentity walker(env);
    Node* x = p("x");
    walker(x);
    // The first walk stored x as its own value; this second store of 3 must be ignored.
    walker.do_memoize_value(x, i(3));
    EXPECT_EQ(walker.memoized_value(x), x);
}

TEST_F(ExpressionTest, UnwalkedNodeQueryNamesTheNode) {
    RecordingIdentity walker(env);
    try {
        walker.memoized_value(f.make_plus(p("x"), i(2)));
        ADD_FAILURE();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "InternalError: Unexplored expression queried to 'memoized_value': (x + 2)");
    }
}

TEST_F(ExpressionTest, FailedWalkKeepsResultsComputedBefore) {
    // The order of operands matters: the last one, this negation, is computed before the walk
    // reaches the fluent that fails.
    Node* x = f.make_not(p("x"));
    Node* dead = fr("gone");
    Node* e = f.make_and(dead, x);
    // Erased only after the expression is built, so the failure comes from the walk and not from
    // the construction.
    fluents.erase("gone");
    RecordingIdentity walker(env);
    EXPECT_THROW(walker(e), InternalError);
    EXPECT_TRUE(walker.is_memoized(x));
    EXPECT_FALSE(walker.is_memoized(dead));
    EXPECT_FALSE(walker.is_memoized(e));
}

TEST_F(ExpressionTest, DeepExpressionsAreWalkedWithoutRecursion) {
    Node* e = p("x");
    // One call per level would overflow the stack at this depth. The parameter sits at the very
    // bottom, so a true answer shows that the walk got there.
    for (int k = 0; k < 200000; ++k) e = f.make_not(e);
    CheckContainsWalker walker(env, ExpressionKind::ParameterReference);
    EXPECT_TRUE(walker(e));
}

TEST(ExpressionWalker, RefusesUnknownKinds) {
    Environment env;
    NodeManager manager;
    for (int kind : {45, -1}) {
        ExpressionPayload bogus(kind);
        // The node is made straight from a payload, which lets it carry a kind the walker has no
        // handler for.
        Node* n = manager.make_node(&bogus);
        ExpressionIdentity walker(env);
        try {
            walker(n);
            ADD_FAILURE();
        } catch (const InternalError& e) {
            EXPECT_STREQ(e.what(),
                         "InternalError: Unknown node type encountered in walking (bug in expression_walker.template)");
        }
    }
}

}  // namespace
}  // namespace ruvel::model::testing
