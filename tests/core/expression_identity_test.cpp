/*
 * Checks two rewriters of expressions: one rebuilds an expression unchanged, the other replaces
 * subexpressions and reference heads taken from two maps. The tests rely on interning: asking the
 * factory for the same shape returns the same node, so an unchanged result can be checked by
 * address. Serial numbers show the order in which nodes were made, since an existing node keeps
 * its number when it is asked for again. Where the shape changes, the printed text is compared
 * instead.
 */
#include "core/errors.h"
#include "core/expression_identity.h"
#include "core/expression_substituter.h"
#include "expression_fixture.h"

namespace ruvel::model::testing {
namespace {

using Map = std::unordered_map<Node*, Node*>;

TEST_F(ExpressionTest, IdentityReturnsTheSameNodeForEveryKind) {
    Node* a = p("a");
    Node* b = p("b");
    Node* start = f.make_start_anchor();
    Node* end = f.make_end_anchor();
    auto action = std::make_shared<ActionImpl>(env, "move", std::vector<std::string>{}, false);
    auto x = std::make_shared<ParameterImpl>("x", robot);
    Node* all = f.make_closed_interval(start, end);
    const std::vector<Node*> cases = {
        f.make_and(std::vector<Node*>{a, b, fr("g")}),
        f.make_or(std::vector<Node*>{a}),
        f.make_and(std::vector<Node*>{}),
        f.make_not(f.make_imply(a, f.make_iff(a, b))),
        f.make_equals(a, b), f.make_lt(a, b), f.make_le(a, b), f.make_gt(a, b), f.make_ge(a, b),
        f.make_times(a, b), f.make_plus(a, b), f.make_div(a, b), f.make_minus(a, b), f.make_sqrt(a, i(2)),
        f.make_in(a, f.make_set_constant({a, b})), f.make_subset(a, b), f.make_union(a, b),
        f.make_intersection(a, b), f.make_difference(a, b),
        f.make_temporal_expression(all, f.make_assign(fr("g"), b)),
        f.make_increase(fr("g", {o1()}), a), f.make_decrease(cr("c", {o2()}), q(1, 2)),
        f.make_in_assign(f.make_duration_anchor(), f.make_closed_interval(i(1), i(2))),
        f.make_in_assign(f.make_duration_anchor(), f.make_point_interval(i(1))),
        f.make_open_interval(start, end), f.make_left_open_interval(a, b), f.make_right_open_interval(a, b),
        f.make_time_anchor(), f.make_scoping(o1(), fr("g")), t(), fl(),
        sym("s", {a}), f.make_label_reference("l"), f.make_action_status_is(r1, action, "done"),
        f.make_contains(all, nullptr, ""), f.make_contains(all, a, "l"),
        f.make_forall({x}, {f.make_equals(f.make_parameter_reference(x), o1()), a}),
    };
    // The walker rebuilds an expression through the factory, and interning then hands back the
    // input node itself. A lost operand or payload would give a different address. The null child
    // of make_contains(all, nullptr, "") has to survive as well.
    ExpressionIdentity identity(env);
    for (Node* e : cases) EXPECT_EQ(identity(e), e) << text(e);
}

TEST_F(ExpressionTest, IdentityNestsSumsAndProductsToTheLeft) {
    Node* a = p("a");
    Node* b = p("b");
    Node* c = p("c");
    ExpressionIdentity identity(env);
    // One node of three operands becomes two nodes of two: a + b is made first, then that sum plus
    // c. The result is therefore not the input node.
    Node* sum = identity(f.make_plus(std::vector<Node*>{a, b, c}));
    EXPECT_EQ(text(sum), "((a + b) + c)");
    // a + b already exists here as the inner node. Had the walk not made it, this call would, with
    // a later serial number than sum.
    EXPECT_LT(f.make_plus(a, b)->id, sum->id);
    EXPECT_EQ(text(identity(f.make_times(std::vector<Node*>{a, b, c, i(2)}))), "(((a * b) * c) * 2)");
    EXPECT_EQ(identity(f.make_plus(std::vector<Node*>{a})), a);
    EXPECT_EQ(identity(f.make_times(std::vector<Node*>{a})), a);
}

TEST_F(ExpressionTest, IdentityRebuildsEmptySumsAndProductsAsThemselves) {
    ExpressionIdentity identity(env);
    // There is no operand to start the nesting from, so the empty node is kept and not turned into
    // the constant it equals.
    Node* empty_sum = f.make_plus(std::vector<Node*>{});
    Node* empty_product = f.make_times(std::vector<Node*>{});
    EXPECT_EQ(identity(empty_sum), empty_sum);
    EXPECT_EQ(identity(empty_product), empty_product);
}

// Rewrites the parameter x into y and nothing else.
class RenameX : public ExpressionIdentity {
public:
    RenameX(Environment& env, Node* x, Node* y) : ExpressionIdentity(env), x_(x), y_(y) {}
    Node* walk_parameter_reference(Node* n) const override { return n == x_ ? y_ : n; }

private:
    Node* x_;
    Node* y_;
};

TEST_F(ExpressionTest, IdentityKeepsUnresolvedSymbolsWithTheirOwnArguments) {
    RenameX rename(env, p("x"), p("y"));
    // x is rewritten below the negation but not as the argument of s. The substituter differs
    // here: it does rewrite the arguments of symbols.
    EXPECT_EQ(text(rename(f.make_and(sym("s", {p("x")}), f.make_not(p("x"))))), "(unresolved<s>(x) and (not y))");
}

TEST_F(ExpressionTest, SubstituterReplacesWholeExpressions) {
    Node* x = p("x");
    Node* y = p("y");
    Node* z = p("z");
    Node* w = p("w");
    Node* xz = f.make_and(x, z);
    struct Case {
        Map substitutions;
        // False looks up a node after its children are rewritten, true looks it up as it stood in
        // the input.
        bool match_input;
        Node* input;
        std::string expected;
    };
    const Case cases[] = {
        {{{x, y}}, false, xz, "(y and z)"},
        {{{x, y}}, false, f.make_plus(x, i(1)), "(y + 1)"},
        {{{x, y}, {xz, w}}, false, xz, "(y and z)"},
        {{{x, y}, {xz, w}}, true, xz, "w"},
        {{{x, f.make_plus(x, i(1))}}, false, x, "(x + 1)"},
        {{{x, y}, {y, z}}, false, f.make_and(x, y), "(y and z)"},
        // A rebuilt node equal to a key is replaced even though the input was not a key.
        {{{x, y}, {f.make_not(y), w}}, false, f.make_not(x), "w"},
        {{{x, y}, {f.make_not(y), w}}, true, f.make_not(x), "(not y)"},
        {{{x, y}}, false, sym("s", {x}), "unresolved<s>(y)"},
    };
    // Take x to y and (x and z) to w, with the input (x and z). The first mode rebuilds (y and z),
    // which is no key, so it stays; the second finds the input and gives w. Replacements are not
    // rewritten again: x to x + 1 stops after one step, and x to y with y to z turns (x and y)
    // into (y and z).
    for (const Case& c : cases) {
        ExpressionSubstituter substituter(env, c.substitutions, {}, c.match_input);
        EXPECT_EQ(text(substituter(c.input)), c.expected) << text(c.input);
    }
}

TEST_F(ExpressionTest, SubstituterReplacesHeadsAndKeepsRewrittenArguments) {
    Node* a = p("a");
    Node* b = p("b");
    auto param = std::make_shared<ParameterImpl>("v", int_type);
    struct Case {
        Map heads;
        Node* input;
        std::string expected;
    };
    // The keys are references without arguments. The rewritten arguments of the input are attached
    // to the new head, so g(a, b + 1) becomes h(a', b' + 1). An instance takes no arguments, so
    // s(a) becomes plain r1.
    const Case cases[] = {
        {{{fr("g"), fr("h")}}, fr("g", {a, f.make_plus(b, i(1))}), "h(a', (b' + 1))"},
        {{{fr("g"), fr("h")}}, fr("g"), "h"},
        {{{fr("g"), sym("u")}}, fr("g", {a}), "unresolved<u>(a')"},
        {{{fr("g"), cr("k")}}, f.make_not(fr("g", {b})), "(not k(b'))"},
        {{{cr("k"), fr("h")}}, cr("k", {a}), "h(a')"},
        {{{sym("s"), o1()}}, sym("s", {a}), "r1"},
        {{{sym("s"), f.make_parameter_reference(param)}}, sym("s"), "v"},
        {{{sym("s"), fr("h")}}, sym("s", {a, b}), "h(a', b')"},
        {{{fr("x"), fr("h")}}, fr("g", {a}), "g(a')"},
    };
    for (const Case& c : cases) {
        ExpressionSubstituter substituter(env, {{a, p("a'")}, {b, p("b'")}}, c.heads, false);
        EXPECT_EQ(text(substituter(c.input)), c.expected) << text(c.input);
    }
}

TEST_F(ExpressionTest, SubstituterRefusesHeadsOfTheWrongKind) {
    struct Case {
        Map heads;
        Node* input;
        std::string allowed;
    };
    const std::string references = "a symbol, a fluent or a constant reference";
    const Case cases[] = {
        {{{sym("s"), i(3)}}, sym("s", {p("a")}), references + ", an instance or a parameter"},
        {{{fr("g"), o1()}}, fr("g"), references},
        {{{cr("k"), p("z")}}, cr("k", {i(1)}), references},
    };
    for (const Case& c : cases) {
        ExpressionSubstituter substituter(env, {}, c.heads, false);
        // Each map in the table holds one pair, so the first entry is the one the message must
        // name.
        const auto& [head, replacement] = *c.heads.begin();
        try {
            substituter(c.input);
            ADD_FAILURE() << text(c.input);
        } catch (const InternalError& e) {
            EXPECT_EQ(std::string(e.what()), "InternalError: Cannot replace the head " + text(head) + " by " +
                                                 text(replacement) + ": the replacement must be " + c.allowed);
        }
    }
}

TEST_F(ExpressionTest, SubstituterMakesTheHeadBeforeTheRebuiltReference) {
    Node* a = p("a");
    Node* input = fr("g", {a});
    ExpressionSubstituter substituter(env, {{a, p("b")}}, {}, false);
    Node* result = substituter(input);
    // Looks up the bare g that the rewrite used as head. If it did not exist yet, this call would
    // make it with a later serial number than result.
    Node* head = fr("g");
    EXPECT_LT(head->id, result->id);
    EXPECT_EQ(text(result), "g(b)");
}

}  // namespace
}  // namespace ruvel::model::testing
