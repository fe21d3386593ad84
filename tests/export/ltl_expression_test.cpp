// The LTL expression factory, SMV variables and the SMV text of expressions.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "export/export_test_support.h"
#include "export/ltl_test_support.h"
#include "export/ltl_expression_factory.h"
#include "export/variable.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "parsers/anml_test_support.h"

namespace ruvel::ltl {
namespace {

using testing::error_text;

// GoogleTest builds a fresh fixture for each test, so variables and nodes made in one test cannot
// affect the pointer comparisons of another.
class LtlExpressionTest : public ::testing::Test {
protected:
    // Each call makes a new variable, even for a name already used, so a test that needs the same
    // operand twice must keep the returned pointer instead of calling this again.
    Node* var(const std::string& name) {
        return f.make_variable_reference(f.make_variable(name, env.model_factory->make_boolean_type()));
    }

    // Declared before the factory, so it is destroyed after it: the variables the factory made
    // hold types that come from this environment's model factory.
    Environment env;
    LtlExpressionFactory f;
};

TEST_F(LtlExpressionTest, PrintsEveryKindAsSmvText) {
    Node* a = var("a");
    Node* b = var("b");
    Node* c = var("c");
    struct Case {
        Node* node;
        const char* text;
    };
    // Binary and n-ary operators bring their own parentheses, while negation adds none, so `!`
    // sits directly against its operand. Rationals appear in lowest terms and keep their
    // denominator: 6/4 gives "f'3/2" and 2 gives "f'2/1", which sets them apart from the integer
    // "2". Unary minus is written as a product with -1.
    const Case cases[] = {
        {f.make_and({a, f.make_not(b), c}), "(a & !b & c)"},
        {f.make_or(a, b), "(a | b)"},
        {f.make_times({a, b, c}), "(a * b * c)"},
        {f.make_plus(a, b), "(a + b)"},
        {f.make_imply(a, b), "(a -> b)"},
        {f.make_equals(a, b), "(a = b)"},
        {f.make_iff(a, b), "(a = b)"},
        {f.make_lt(a, b), "(a < b)"},
        {f.make_le(a, b), "(a <= b)"},
        {f.make_gt(a, b), "(a > b)"},
        {f.make_ge(a, b), "(a >= b)"},
        {f.make_div(a, b), "(a / b)"},
        {f.make_minus(a, b), "(a - b)"},
        {f.make_u(a, b), "(a U b)"},
        {f.make_g(f.make_imply(a, f.make_x(b))), "(G (a -> (X b)))"},
        {f.make_f(a), "(F a)"},
        {f.make_next(a), "next(a)"},
        {f.make_unary_minus(a), "(a * -1)"},
        {f.make_not(f.make_not(a)), "!!a"},
        {f.make_not(f.make_lt(a, b)), "!(a < b)"},
        {f.make_boolean_constant(true), "TRUE"},
        {f.make_boolean_constant(false), "FALSE"},
        {f.make_rational_constant(rational(6, 4)), "f'3/2"},
        {f.make_rational_constant(rational(2)), "f'2/1"},
        {f.make_rational_constant(rational(-1, 2)), "f'-1/2"},
        {f.make_integer_constant(integer(2)), "2"},
        {f.make_integer_constant(integer(-7)), "-7"},
        {f.make_instance_constant("robot1"), "robot1"},
        // One operand stands alone.
        {f.make_and(std::vector<Node*>{a}), "a"},
        {f.make_plus(std::vector<Node*>{b}), "b"},
    };
    for (const Case& c : cases) EXPECT_EQ(smv(c.node), c.text);
}

// Operators without operands print their neutral element, so that every
// expression gives valid SMV text.
TEST_F(LtlExpressionTest, EmptyOperatorsPrintTheirNeutralElement) {
    EXPECT_EQ(smv(f.make_and(std::vector<Node*>{})), "TRUE");
    EXPECT_EQ(smv(f.make_or(std::vector<Node*>{})), "FALSE");
    EXPECT_EQ(smv(f.make_plus(std::vector<Node*>{})), "0");
    EXPECT_EQ(smv(f.make_times(std::vector<Node*>{})), "1");
    Node* p = var("p");
    // The inner empty disjunction prints FALSE, and the conjunction around it has a single
    // operand, so it adds neither text nor parentheses.
    EXPECT_EQ(smv(f.make_g(f.make_imply(f.make_not(p), f.make_and({f.make_or(std::vector<Node*>{})})))),
              "(G (!p -> FALSE))");
}

TEST_F(LtlExpressionTest, EqualArgumentsGiveOneNodeAndNothingIsSimplified) {
    Node* a = var("a");
    Node* b = var("b");
    // These compare node addresses, not printed text: a second request with the same arguments
    // must return the existing node.
    EXPECT_EQ(f.make_and(a, b), f.make_and(a, b));
    EXPECT_EQ(f.make_and(a, b), f.make_and(std::vector<Node*>{a, b}));
    // The repeated operand stays, so `a & a` is not reduced to `a`.
    EXPECT_EQ(f.make_and(a, a)->arity, 2u);
    // The neutral element appears only in the printed text; the node itself still has no operands.
    EXPECT_EQ(f.make_and(std::vector<Node*>{})->arity, 0u);
    EXPECT_EQ(f.make_rational_constant(rational(3, 2)), f.make_rational_constant(rational(6, 4)));
    // Equal numeric value is not enough: the kind of constant is part of a node's identity.
    EXPECT_NE(f.make_rational_constant(rational(2)), f.make_integer_constant(integer(2)));
    EXPECT_EQ(f.make_instance_constant("robot1"), f.make_instance_constant("robot1"));
    // Both print as "(a = b)", so only the address tells them apart.
    EXPECT_NE(f.make_iff(a, b), f.make_equals(a, b));
}

TEST_F(LtlExpressionTest, VariablesAreIdentifiedByAddress) {
    auto boolean = env.model_factory->make_boolean_type();
    Variable* x1 = f.make_variable("x", boolean);
    Variable* x2 = f.make_variable("x", boolean);
    EXPECT_NE(x1, x2);
    Node* r1 = f.make_variable_reference(x1);
    Node* r2 = f.make_variable_reference(x2);
    EXPECT_NE(r1, r2);
    EXPECT_EQ(r1, f.make_variable_reference(x1));
    // The text carries only the name, so two distinct variables can print alike.
    EXPECT_EQ(smv(r1), "x");
    EXPECT_EQ(smv(r2), "x");
    EXPECT_EQ(f.get_variable_from_reference(r2), x2);
    auto integer_type = env.model_factory->make_integer_type();
    x1->change_type(integer_type);
    EXPECT_EQ(x1->type(), integer_type);
    // Copied from x2, whose type is still boolean: changing x1's type must not reach the other
    // variable of the same name.
    Variable copy(*x2);
    EXPECT_EQ(copy.name(), "x");
    EXPECT_EQ(copy.type(), boolean);
}

TEST_F(LtlExpressionTest, TestsAndReaders) {
    Node* v = var("v");
    Node* zero_i = f.make_integer_constant(integer(0));
    Node* zero_q = f.make_rational_constant(rational(0));
    EXPECT_TRUE(f.is_zero(zero_i));
    EXPECT_TRUE(f.is_zero(zero_q));
    // Only numeric zeros count; FALSE does not.
    EXPECT_FALSE(f.is_zero(f.make_boolean_constant(false)));
    EXPECT_FALSE(f.is_zero(v));
    EXPECT_TRUE(f.is_constant(f.make_instance_constant("o")));
    EXPECT_FALSE(f.is_constant(v));
    EXPECT_TRUE(f.is_boolean_constant(f.make_boolean_constant(false)));
    EXPECT_TRUE(f.is_g(f.make_g(v)));
    EXPECT_TRUE(f.is_u(f.make_u(v, v)));
    // Checks the value read back, which is false here; a node of the wrong kind raises an error
    // instead, as tested below.
    EXPECT_FALSE(f.get_boolean_constant(f.make_boolean_constant(false)));
    EXPECT_EQ(f.get_rational_constant(f.make_rational_constant(rational(1, 3))), rational(1, 3));
    EXPECT_EQ(f.get_integer_constant(f.make_integer_constant(integer(5))), integer(5));
    EXPECT_EQ(f.get_instance_constant(f.make_instance_constant("o")), "o");

    EXPECT_EQ(error_text([&] { f.get_boolean_constant(zero_i); }),
              "InvalidParameterError: A boolean constant was expected");
    // The numeric readers do not convert: an integer zero is refused as a rational, and a rational
    // zero as an integer.
    EXPECT_EQ(error_text([&] { f.get_rational_constant(zero_i); }),
              "InvalidParameterError: A rational constant was expected");
    EXPECT_EQ(error_text([&] { f.get_integer_constant(zero_q); }),
              "InvalidParameterError: An integer constant was expected");
    EXPECT_EQ(error_text([&] { f.get_instance_constant(v); }),
              "InvalidParameterError: An instance constant was expected");
    EXPECT_EQ(error_text([&] { f.get_variable_from_reference(zero_i); }),
              "InvalidParameterError: A variable reference was expected");
}

// The printer walks with its own stack: a deep formula does not exhaust the
// call stack.
TEST_F(LtlExpressionTest, DeepExpressionsPrint) {
    Node* x = var("x");
    for (int i = 0; i < 100000; ++i) x = f.make_not(x);
    // Double negations are kept, so 100000 `!` signs and the one-letter name make 100001
    // characters.
    EXPECT_EQ(smv(x).size(), 100001u);
}

}  // namespace
}  // namespace ruvel::ltl
