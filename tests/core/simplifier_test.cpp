/*
 * Expressions built with the fixture's factory go through ExpressionSimplifier, and the outcome is
 * checked as printed text, as a node pointer or as the message of an exception. Pointer checks
 * work because building an equal expression again is expected to give the same node, so they also
 * tell the integer 2 from the rational 2. The tables cover folding and bad operands, while the
 * single tests cover constant kinds, the order in which nodes are made and constants that have
 * values. A subclass at the end replaces one walk method to show that equivalences apply its rules
 * in their nested walk as well.
 */
#include <cmath>
#include <functional>
#include <stdexcept>

#include "core/errors.h"
#include "core/expression_simplifier.h"
#include "expression_fixture.h"

namespace ruvel::model::testing {
namespace {

// Folding is deliberately narrow, and the rows pin what stays as well as what goes. Repeated
// operands and double negations are kept, as in "(x and x)" and "(not (not x))", so a new rule
// that removes them changes these expected texts.
TEST_F(ExpressionTest, SimplifierFoldsConstants) {
    Node* x = p("x");
    Node* y = p("y");
    // With no operands each connective or operation gives its neutral value: true for and, false
    // for or, 0 for a sum, 1 for a product.
    std::vector<Node*> none;
    // The expected value is text, which still separates kinds: an integer prints as "1" and a
    // whole rational as "1.0".
    struct Case {
        Node* input;
        std::string expected;
    };
    // Sums and products gather their constants into one, placed last: x + 1 + y + 2 gives "(x + y
    // + 3)". A gathered 0 in a sum or 1 in a product is dropped, but the node stays with its one
    // remaining operand, hence "(x)" and not "x". A product with 0 is kept as "(x * 0)". The
    // second operand of a square root is the number of decimals: the root of 2 with 3 decimals is
    // 1.414, which reduces to 707/500.
    const Case cases[] = {
        // Connectives.
        {f.make_and(none), "true"},
        {f.make_or(none), "false"},
        {f.make_and(x, t()), "x"},
        {f.make_and(std::vector<Node*>{x, t(), y}), "(x and y)"},
        {f.make_and(std::vector<Node*>{x, fl(), y}), "false"},
        {f.make_and(std::vector<Node*>{x, x}), "(x and x)"},
        {f.make_or(x, fl()), "x"},
        {f.make_or(t(), x), "true"},
        {f.make_or(std::vector<Node*>{x, fl(), y}), "(x or y)"},
        {f.make_not(t()), "false"},
        {f.make_not(f.make_not(x)), "(not (not x))"},
        {f.make_not(f.make_lt(i(1), i(2))), "false"},
        {f.make_imply(fl(), x), "true"},
        {f.make_imply(t(), x), "x"},
        {f.make_imply(x, fl()), "(not x)"},
        {f.make_imply(x, t()), "true"},
        {f.make_imply(x, y), "(x implies y)"},
        {f.make_iff(fl(), t()), "false"},
        {f.make_iff(x, fl()), "(not x)"},
        {f.make_iff(fl(), fl()), "true"},
        {f.make_iff(t(), x), "x"},
        {f.make_iff(x, t()), "x"},
        {f.make_iff(x, y), "(x == y)"},
        // Equality.
        {f.make_equals(x, x), "true"},
        {f.make_equals(i(1), q(1, 1)), "true"},
        {f.make_equals(q(1, 2), i(1)), "false"},
        {f.make_equals(i(1), i(2)), "false"},
        {f.make_equals(t(), fl()), "false"},
        {f.make_equals(t(), i(1)), "false"},
        {f.make_equals(o1(), o2()), "false"},
        {f.make_equals(x, i(1)), "(x == 1)"},
        {f.make_equals(f.make_plus(i(1), i(1)), i(2)), "true"},
        // Set constants compare as sets once all their elements are values.
        {f.make_equals(f.make_set_constant({i(1), i(2)}), f.make_set_constant({i(2), i(1)})), "true"},
        {f.make_equals(f.make_set_constant({o1(), o1()}), f.make_set_constant({o1()})), "true"},
        {f.make_equals(f.make_set_constant({i(1)}), f.make_set_constant({q(1, 1)})), "true"},
        {f.make_equals(f.make_set_constant({o1()}), f.make_set_constant({o2()})), "false"},
        {f.make_equals(f.make_set_constant({i(1), i(2)}), f.make_set_constant({i(1)})), "false"},
        {f.make_equals(f.make_set_constant({}), f.make_set_constant({o1()})), "false"},
        {f.make_equals(f.make_set_constant({x}), f.make_set_constant({i(1)})), "({x} == {1})"},
        {f.make_equals(f.make_set_constant({i(1)}), f.make_set_constant({fr("g")})), "({1} == {g})"},
        {f.make_equals(f.make_set_constant({f.make_set_constant({i(1), i(2)})}),
                       f.make_set_constant({f.make_set_constant({i(2), i(1)})})),
         "true"},
        // Ordering.
        {f.make_lt(i(1), q(3, 2)), "true"},
        {f.make_ge(i(2), i(2)), "true"},
        {f.make_gt(q(1, 3), q(1, 2)), "false"},
        {f.make_le(i(-3), i(-4)), "false"},
        {f.make_lt(x, i(2)), "(x < 2)"},
        // Arithmetic.
        // Two integers divide as integers, truncated toward zero, and stay
        // integers: a quotient of the quotient divides as integers again.
        {f.make_div(i(7), i(2)), "3"},
        {f.make_div(i(-7), i(2)), "-3"},
        {f.make_div(i(7), i(-2)), "-3"},
        {f.make_div(i(-1), i(2)), "0"},
        {f.make_div(f.make_div(i(7), i(2)), i(2)), "1"},
        {f.make_div(i(7), q(2, 1)), "7/2"},
        {f.make_div(x, i(2)), "(x / 2)"},
        {f.make_minus(i(5), i(3)), "2"},
        {f.make_minus(q(1, 2), i(1)), "-1/2"},
        {f.make_minus(x, i(1)), "(x - 1)"},
        {f.make_plus(i(1), i(2)), "3"},
        {f.make_plus(std::vector<Node*>{x, i(1), y, i(2)}), "(x + y + 3)"},
        {f.make_plus(i(1), x), "(x + 1)"},
        {f.make_plus(q(1, 2), q(1, 2)), "1.0"},
        {f.make_plus(std::vector<Node*>{q(1, 2), i(1), x}), "(x + 3/2)"},
        {f.make_plus(x, i(0)), "(x)"},
        {f.make_plus(std::vector<Node*>{x, i(2), i(-2)}), "(x)"},
        {f.make_plus(none), "0"},
        {f.make_plus(std::vector<Node*>{x, f.make_plus(y, i(1))}), "(x + (y + 1))"},
        {f.make_times(i(2), i(3)), "6"},
        {f.make_times(x, i(1)), "(x)"},
        {f.make_times(x, i(0)), "(x * 0)"},
        {f.make_times(std::vector<Node*>{q(1, 2), x, i(3)}), "(x * 3/2)"},
        {f.make_times(none), "1"},
        {f.make_unary_minus(f.make_plus(i(2), i(3))), "-5"},
        {f.make_sqrt(i(2), i(3)), "707/500"},
        {f.make_sqrt(i(4), i(0)), "2.0"},
        {f.make_sqrt(q(1, 4), i(2)), "1/2"},
        {f.make_sqrt(f.make_plus(x, i(0)), i(2)), "(sqrt((x), 2))"},
        // Kinds without rules are rebuilt; symbols keep their arguments.
        {sym("s", {f.make_plus(i(1), i(2))}), "unresolved<s>((1 + 2))"},
        {f.make_assign(fr("g"), f.make_plus(i(1), i(2))), "(g := 3)"},
        {f.make_in(i(1), f.make_set_constant({f.make_plus(i(1), i(0))})), "(1 in {1})"},
    };
    // Each row gets its own simplifier, so no state carries over from one row to the next and a
    // row's result doesn't depend on its place in the table.
    for (const Case& c : cases) {
        ExpressionSimplifier simplifier(env);
        EXPECT_EQ(text(simplifier(c.input)), c.expected) << text(c.input);
    }
}

// The root is a double, exact within 1074 decimals: any larger digit count
// gives the double itself, at once, and a count beyond 64 bits is not cut.
TEST_F(ExpressionTest, SimplifierRoundsSquareRootsToHugeDigitCountsAsTheDoubleItself) {
    ExpressionSimplifier simplifier(env);
    // The expected node is made from the double nearest to the root of 2, so any rounding step
    // that altered the double would give another node.
    Node* exact = f.make_rational_constant(rational(std::sqrt(2.0)));
    // Cut to 64 bits, this count would become 3, and the result would be 707/500 as in the table
    // above instead of the double.
    const integer beyond_64_bits = integer(2).pow(64) + integer(3);
    for (const integer& digits : {integer(1074), integer(1'000'000'000'000L), beyond_64_bits})
        EXPECT_EQ(simplifier(f.make_sqrt(i(2), f.make_integer_constant(digits))), exact) << digits.str();
}

// Nodes are compared here, not texts, so a result with the right value but the wrong kind fails. 6
// / 3 on integers must be the integer 2, while a rational divisor makes it the rational 2.
TEST_F(ExpressionTest, SimplifierKeepsConstantKinds) {
    ExpressionSimplifier simplifier(env);
    EXPECT_EQ(simplifier(f.make_div(i(6), i(3))), i(2));
    EXPECT_EQ(simplifier(f.make_div(i(6), q(3, 1))), q(2, 1));
    EXPECT_EQ(simplifier(f.make_plus(i(1), i(1))), i(2));
    // A rational operand makes the result rational even when it adds
    // nothing, so that a quotient of it divides as rationals.
    EXPECT_EQ(simplifier(f.make_plus(i(1), q(0, 1))), q(1, 1));
    EXPECT_EQ(simplifier(f.make_times(i(2), q(1, 1))), q(2, 1));
    // The inner sum is the rational 1, so dividing by 2 gives 1/2. Had the sum become the integer
    // 1, integer division would give 0.
    EXPECT_EQ(simplifier(f.make_div(f.make_plus(i(1), q(0, 1)), i(2))), q(1, 2));
    // A rational result that happens to be whole, 3/2 + 1/2 = 2, isn't turned back into an
    // integer.
    EXPECT_EQ(simplifier(f.make_plus(q(3, 2), q(1, 2))), q(2, 1));
    EXPECT_EQ(simplifier(f.make_minus(q(3, 1), i(1))), q(2, 1));
}

// Node ids show which node was made first. The folded constants 3 and 35 must not be built by the
// test before the simplifier runs, or their low ids would prove nothing.
TEST_F(ExpressionTest, SimplifierMakesTheFoldedConstantBeforeTheSum) {
    Node* x = p("x");
    Node* input = f.make_plus(std::vector<Node*>{x, i(1), i(2)});
    ExpressionSimplifier simplifier(env);
    Node* result = simplifier(input);
    ASSERT_EQ(text(result), "(x + 3)");
    // This call finds the 3 that the simplifier made. If the sum had been made first, its id would
    // be the smaller one and the check would fail.
    EXPECT_LT(i(3)->id, result->id);
    Node* product = simplifier(f.make_times(std::vector<Node*>{i(5), x, i(7)}));
    ASSERT_EQ(text(product), "(x * 35)");
    EXPECT_LT(i(35)->id, product->id);
}

// Bad operands are reported even when another operand is not a constant, as in x + true or a root
// of x with 1/2 as its digit count.
TEST_F(ExpressionTest, SimplifierReportsBadOperands) {
    Node* x = p("x");
    struct Case {
        Node* input;
        std::string message;
    };
    // The messages are compared in full. Non-numeric operands such as booleans and sets share one
    // message, even where a rational would be accepted. In x / (2 - 2) the divisor must first fold
    // to 0 before the error can arise, yet the message prints 2 - 2 unfolded. The root of -4 is
    // not a finite number, so its conversion fails with a message that has no error name in front.
    const Case cases[] = {
        {f.make_lt(t(), i(1)), "InvalidParameterError: An integer constant was expected"},
        {f.make_plus(x, t()), "InvalidParameterError: An integer constant was expected"},
        {f.make_times(f.make_set_constant({}), i(2)), "InvalidParameterError: An integer constant was expected"},
        {f.make_minus(i(1), fl()), "InvalidParameterError: An integer constant was expected"},
        {f.make_sqrt(x, q(1, 2)), "InvalidParameterError: An integer constant was expected"},
        // A divisor of 0 leaves the quotient without a value, whatever the
        // dividend: the quotient is named as it was given.
        {f.make_div(i(1), i(0)), "InternalError: Division by zero in (1 / 0)"},
        {f.make_div(q(1, 2), i(0)), "InternalError: Division by zero in (1/2 / 0)"},
        {f.make_div(x, f.make_minus(i(2), i(2))), "InternalError: Division by zero in (x / (2 - 2))"},
        {f.make_sqrt(i(-4), i(2)), "Cannot convert a non-finite number to an integer."},
    };
    for (const Case& c : cases) {
        ExpressionSimplifier simplifier(env);
        // The rows throw different exception types, so the handler takes std::exception and tells
        // them apart by message. Reaching ADD_FAILURE means nothing was thrown.
        try {
            simplifier(c.input);
            ADD_FAILURE() << text(c.input);
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << text(c.input);
        }
    }
}

// A reference to a constant is replaced only if the constant has a value and its table has an
// entry for the arguments; otherwise the reference is kept.
TEST_F(ExpressionTest, SimplifierReplacesConstantsByTheirValues) {
    auto c = constant("c");
    auto table = std::make_shared<FunctionValueImpl>();
    table->add_assignment({o1()}, i(5));
    table->add_assignment({i(3)}, i(9));
    c->set_value(table);
    constant("unset");
    ExpressionSimplifier simplifier(env);
    EXPECT_EQ(simplifier(cr("c", {o1()})), i(5));
    // Arguments are simplified before the lookup: 1 + 2 becomes 3, whose entry is 9.
    EXPECT_EQ(simplifier(cr("c", {f.make_plus(i(1), i(2))})), i(9));
    EXPECT_EQ(text(simplifier(cr("c", {o2()}))), "c(r2)");
    EXPECT_EQ(text(simplifier(f.make_plus(cr("c", {o1()}), i(1)))), "6");
    // Without a value the reference remains, but its argument is still folded from 3 - 1 to 2.
    EXPECT_EQ(text(simplifier(cr("unset", {f.make_minus(i(3), i(1))}))), "unset(2)");
}

// A simplifier that knows one fluent's value: the nested walk of a negated
// operand of an equivalence uses it too.
class WithFluentValue : public ExpressionSimplifier {
public:
    WithFluentValue(Environment& env, Node* fluent, Node* value)
        : ExpressionSimplifier(env), fluent_(fluent), value_(value) {}
    // The fluent is matched by node pointer, and other references fall back to the base rule.
    Node* walk_fluent_reference(Node* n) const override {
        return n == fluent_ ? value_ : ExpressionSimplifier::walk_fluent_reference(n);
    }

private:
    Node* fluent_;
    Node* value_;
};

TEST_F(ExpressionTest, EquivalenceFoldsTheNegatedOperandWithTheSameRules) {
    Node* b = fr("b", {}, bool_type);
    WithFluentValue simplifier(env, b, t());
    // From the inside out: 1 < 2 is true, its negation false, the next negation true, and false ==
    // true gives false.
    EXPECT_EQ(simplifier(f.make_iff(fl(), f.make_not(f.make_not(f.make_lt(i(1), i(2)))))), fl());
    EXPECT_EQ(simplifier(f.make_iff(p("x"), fl())), f.make_not(p("x")));
    // The override makes b true, so the equivalence with false is false. A nested walk with the
    // base rules would leave b unknown and return its negation instead.
    EXPECT_EQ(simplifier(f.make_iff(fl(), b)), fl());
}

}  // namespace
}  // namespace ruvel::model::testing
