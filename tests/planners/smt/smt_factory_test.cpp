// The SMT formula layer: interning, names of variables, fresh names, texts.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "planners/smt/formula_fixture.h"

namespace ruvel::smt::testing {
namespace {

using SmtFactoryTest = FormulaTest;

TEST_F(SmtFactoryTest, EqualRequestsGiveOneNodeAndOperandOrderMatters) {
    // Nodes are compared by pointer, so EXPECT_EQ asks for the very same object. The encoding
    // tests rely on this when they compare symbols directly.
    EXPECT_EQ(f.make_and(p, q), f.make_and(p, q));
    EXPECT_NE(f.make_and(p, q), f.make_and(q, p));
    // The form with separate operands and the one with a list have to meet in the same node.
    EXPECT_EQ(f.make_and(p, q), f.make_and(std::vector<Node*>{p, q}));
    // x comes from the fixture; asking again with the same name and type returns it instead of
    // making a second variable.
    EXPECT_EQ(f.make_variable("x", f.integer_type()), x);
    EXPECT_EQ(f.make_rational_constant(rational(3, 2)), f.make_rational_constant(rational(integer(3), integer(2))));
    // The integer constant 2 and the rational constant 2 are different nodes.
    EXPECT_NE(f.make_integer_constant(integer(2)), f.make_rational_constant(rational(2)));
}

TEST_F(SmtFactoryTest, ListsAreKeptAsGivenWithoutSimplification) {
    Node* empty_and = f.make_and(std::vector<Node*>{});
    EXPECT_TRUE(f.is_and(empty_and));
    EXPECT_EQ(empty_and->arity, 0u);
    // An empty conjunction means true but stays a node of its own kind, so code that looks for the
    // constant true will not find it here.
    EXPECT_NE(empty_and, f.make_boolean_constant(true));
    Node* single_or = f.make_or(std::vector<Node*>{p});
    // A disjunction of one operand is not unwrapped either; this is why some encoded formulas
    // carry an extra pair of parentheses.
    EXPECT_NE(single_or, p);
    EXPECT_EQ(single_or->arity, 1u);
    EXPECT_TRUE(f.is_times(f.make_unary_minus(x)));
    // Negation is stored as a product with the integer -1 as second operand, so it has no kind of
    // its own and prints as `(x * -1)`.
    EXPECT_EQ(f.make_unary_minus(x)->child(1), f.make_integer_constant(integer(-1)));
}

TEST_F(SmtFactoryTest, TextsOfEveryKind) {
    // A function symbol is a variable with a function type; it becomes a term through
    // make_function_application.
    Node* f_symbol = f.make_variable("g", f.function_type({f.integer_type(), f.integer_type()}, f.real_type()));
    struct Case {
        Node* formula;
        std::string expected;
    };
    // The encoding tests compare whole texts in this notation, so a change to it breaks them as
    // well. The rational 4 prints without a denominator, exactly as an integer would, so a text
    // does not reveal the kind of a number.
    const std::vector<Case> cases = {
        {f.make_and(p, q, f.make_not(p)), "(p & q & (! p))"},
        {f.make_or(p, q), "(p | q)"},
        {f.make_or(std::vector<Node*>{p}), "(p)"},
        {f.make_and(std::vector<Node*>{}), "()"},
        {f.make_plus(std::vector<Node*>{x, y, x}), "(x + y + x)"},
        {f.make_times(x, y), "(x * y)"},
        {f.make_unary_minus(x), "(x * -1)"},
        {f.make_imply(p, q), "(p -> q)"},
        {f.make_iff(p, q), "(p <-> q)"},
        {f.make_equals(x, y), "(x == y)"},
        {f.make_lt(x, y), "(x < y)"},
        {f.make_le(x, y), "(x <= y)"},
        {f.make_gt(x, y), "(x > y)"},
        {f.make_ge(x, y), "(x >= y)"},
        {f.make_div(x, f.make_rational_constant(rational(2))), "(x / 2)"},
        {f.make_minus(x, y), "(x - y)"},
        {f.make_ite(p, x, y), "(p ? x : y)"},
        {f.make_boolean_constant(true), "true"},
        {f.make_boolean_constant(false), "false"},
        {f.make_rational_constant(rational(integer(-3), integer(2))), "-3/2"},
        {f.make_rational_constant(rational(4)), "4"},
        {f.make_integer_constant(integer(-7)), "-7"},
        {f.make_function_application(f_symbol, {x, y}), "g(x, y)"},
        {f.make_function_application(f_symbol, {}), "g()"},
    };
    for (const auto& c : cases) EXPECT_EQ(formula_text(c.formula), c.expected);
}

TEST_F(SmtFactoryTest, DeepFormulasPrintWithoutRecursion) {
    Node* chain = x;
    // Each round puts the previous formula into the else branch, which gives a nesting of 100000
    // levels. A printer that called itself per level would risk exhausting the stack.
    for (int i = 0; i < 100000; ++i) chain = f.make_ite(p, y, chain);
    // Every level adds the 10 characters of `(p ? y : )` and the innermost x adds one more:
    // 1000001 in total.
    EXPECT_EQ(formula_text(chain).size(), 100000u * std::string("(p ? y : )").size() + 1);
}

TEST_F(SmtFactoryTest, KindNames) {
    std::ostringstream out;
    out << FormulaOperatorKind::AND << " " << FormulaOperatorKind::IFF << " " << FormulaOperatorKind::FUNCTION_APPLICATION;
    EXPECT_EQ(out.str(), "AND IFF FUNCTION_APPLICATION");
    std::ostringstream bad;
    // The number has to lie outside the named kinds. If a new kind takes 21, this line needs
    // another unused number.
    EXPECT_THROW(bad << static_cast<FormulaOperatorKind>(21), InternalError);
}

TEST_F(SmtFactoryTest, VariableOfAnotherTypeIsARedefinition) {
    try {
        f.make_variable("x", f.real_type());
        FAIL() << "no error";
    } catch (const RedefinitionError& e) {
        // The message names the type the variable already has, integer, and not the one requested.
        EXPECT_STREQ(e.what(), "RedefinitionError: Variable 'x' already defined as integer");
    }
    // The failed request must leave the existing variable as it was.
    EXPECT_EQ(f.get_variable_type(x), f.integer_type());
}

TEST_F(SmtFactoryTest, FreshNamesShareOneCounterAndSkipTakenNames) {
    // A factory of its own, because the expected names depend on a counter that starts at 0 and on
    // no fresh variable having been made before.
    SmtFactory fresh(env);
    EXPECT_EQ(fresh.get_variable_name(fresh.make_fresh_variable(fresh.boolean_type(), nullptr)), "__fv_0");
    // Takes the name the counter would reach after __fv_1, to force the skip below.
    fresh.make_variable("__fv_2", fresh.boolean_type());
    EXPECT_EQ(fresh.get_variable_name(fresh.make_fresh_variable(fresh.boolean_type())), "__fv_1");
    // 2 is taken and used up.
    EXPECT_EQ(fresh.get_variable_name(fresh.make_fresh_variable(fresh.boolean_type())), "__fv_3");
    // The counter goes on across prefixes: 0, 1 and 3 were handed out and 2 was skipped, so the
    // next name is cost_4 and not cost_0.
    EXPECT_EQ(fresh.get_variable_name(fresh.make_fresh_variable(fresh.real_type(), "cost_")), "cost_4");
}

TEST_F(SmtFactoryTest, TestsAndAccessors) {
    Node* r = f.make_rational_constant(rational(5));
    Node* i = f.make_integer_constant(integer(5));
    EXPECT_TRUE(f.is_constant(f.make_boolean_constant(true)));
    EXPECT_TRUE(f.is_constant(r));
    EXPECT_TRUE(f.is_constant(i));
    EXPECT_FALSE(f.is_constant(x));
    // Both constants hold 5, but each kind has its own accessor, and the error cases below show
    // that neither accepts the other's node.
    EXPECT_EQ(f.get_rational_constant(r), rational(5));
    EXPECT_EQ(f.get_integer_constant(i), integer(5));
    Node* g = f.make_variable("h", f.function_type({f.real_type()}, f.boolean_type()));
    Node* app = f.make_function_application(g, {r});
    EXPECT_EQ(f.get_applied_function(app), g);
    // The function symbol is not counted among the children: h applied to one argument has arity
    // 1.
    EXPECT_EQ(app->arity, 1u);
    // Two applications of one symbol share the payload but not the node.
    EXPECT_EQ(app->payload, f.make_function_application(g, {x})->payload);

    // Each call passes a node of the wrong kind. The accessors throw instead of converting, so
    // callers have to test the kind first.
    struct Error {
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Error> errors = {
        {[&] { f.get_variable_name(r); }, "InvalidParameterError: A variable was expected"},
        {[&] { f.get_variable_type(i); }, "InvalidParameterError: A variable was expected"},
        {[&] { f.get_rational_constant(i); }, "InvalidParameterError: A rational constant was expected"},
        {[&] { f.get_integer_constant(r); }, "InvalidParameterError: An integer constant was expected"},
        {[&] { f.get_applied_function(x); }, "InvalidParameterError: A function application was expected"},
    };
    for (const auto& e : errors) {
        try {
            e.call();
            // Recorded without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << e.message;
        } catch (const InvalidParameterError& err) {
            EXPECT_EQ(std::string(err.what()), e.message);
        }
    }
}

}  // namespace
}  // namespace ruvel::smt::testing
