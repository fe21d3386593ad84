/*
 * Checks interval arithmetic at two levels: first the extended rational number by itself, then the
 * type checker, which uses such bounds to give an expression its result type and to compare the
 * types of two operands. Many tests are tables: a row holds the input, or a closure that builds
 * it, with the exact text expected, and a loop runs the rows under a trace. The fixture supplies
 * typed variables, one checker and one list of warnings. That list grows through a whole test, so
 * warnings are judged by its size before and after a call. Errors and warnings are compared by
 * their full wording.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "checker_fixture.h"
#include "model/numeric_bounds.h"

namespace ruvel::testing {
namespace {

using Value = PossiblyInfiniteRational;

// "+inf", "-inf" or the finite value's text.
std::string show(const Value& v) {
    // The infinite case has to be settled first, because num() raises an InternalError on an
    // infinite value.
    if (v.is_infinite()) return v.is_positive() ? "+inf" : "-inf";
    return text(v.num());
}

Value fin(long v) { return Value(rational(v)); }
// The flag passed to infinity() is the sign: true gives +inf and false gives -inf.
const Value pinf = Value::infinity(true);
const Value ninf = Value::infinity(false);

// One row of the arithmetic table. The operator is one of + - * / or the letters M for max and m
// for min, and the result is compared as text so that values and errors fit the same field.
struct Arith {
    Value a;
    char op;
    Value b;
    std::string result;  // or the InternalError text
};

// Maps the row's letter to the operation under test. An InternalError is not caught here but
// passes through to the loop that runs the table.
Value apply(const Arith& c) {
    switch (c.op) {
        case '+': return c.a + c.b;
        case '-': return c.a - c.b;
        case '*': return c.a * c.b;
        case '/': return c.a / c.b;
        // max returns a reference to one of its operands; returning a Value by value copies it out
        // of the row.
        case 'M': return c.a.max(c.b);
        // The rows write 'm' for min, which arrives here as the default case.
        default: return c.a.min(c.b);
    }
}

// Sums and differences of infinities raise when the two sides would cancel, as in +inf + -inf or
// +inf - +inf. Products follow the sign rule, except that 0 times an infinity is 0, which an
// interval product with a zero end relies on. A divisor must be finite and not 0, and the zero
// divisor is refused for an infinite dividend too.
TEST(PossiblyInfiniteRational, ExtendedArithmeticFollowsTheSignsOfItsOperands) {
    const std::string sum_error = "InternalError: Sum between -inf and +inf is not possible";
    const std::string sub_error =
        "InternalError: Subtraction between -inf and -inf or between +inf and +inf is not possible";
    // The rows name both operand orders where the order could matter: 3 - +inf is -inf while +inf
    // - 3 is +inf. The finite quotient 7 / 2 stays the exact 7/2, so truncation is no part of this
    // arithmetic.
    std::vector<Arith> cases = {
        {fin(2), '+', fin(3), "5"},
        {pinf, '+', fin(3), "+inf"},
        {fin(3), '+', ninf, "-inf"},
        {pinf, '+', pinf, "+inf"},
        {ninf, '+', ninf, "-inf"},
        {ninf, '+', pinf, sum_error},
        {pinf, '+', ninf, sum_error},
        {fin(2), '-', fin(3), "-1"},
        {pinf, '-', fin(3), "+inf"},
        {ninf, '-', fin(3), "-inf"},
        {fin(3), '-', pinf, "-inf"},
        {fin(3), '-', ninf, "+inf"},
        {pinf, '-', ninf, "+inf"},
        {ninf, '-', pinf, "-inf"},
        {pinf, '-', pinf, sub_error},
        {ninf, '-', ninf, sub_error},
        {fin(-2), '*', fin(3), "-6"},
        {fin(0), '*', pinf, "0"},
        {ninf, '*', fin(0), "0"},
        {fin(-2), '*', pinf, "-inf"},
        {fin(-2), '*', ninf, "+inf"},
        {pinf, '*', fin(2), "+inf"},
        {ninf, '*', ninf, "+inf"},
        {ninf, '*', pinf, "-inf"},
        {fin(7), '/', fin(2), "7/2"},
        {pinf, '/', fin(-2), "-inf"},
        {ninf, '/', fin(-2), "+inf"},
        {fin(1), '/', pinf, "InternalError: Division having the divisor not finite is not allowed"},
        {pinf, '/', fin(0), "InternalError: Division having the divisor equal to 0 is not possible"},
        {fin(1), '/', fin(0), "InternalError: Division having the divisor equal to 0 is not possible"},
        {fin(1), 'M', fin(2), "2"},
        {fin(1), 'M', pinf, "+inf"},
        {ninf, 'M', fin(-5), "-5"},
        {ninf, 'M', pinf, "+inf"},
        {fin(1), 'm', fin(2), "1"},
        {fin(1), 'm', ninf, "-inf"},
        {pinf, 'm', fin(5), "5"},
        {pinf, 'm', ninf, "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.a) + " " + c.op + " " + show(c.b));
        std::string got;
        // Value and error text end up in the same string, so a row that raises unexpectedly fails
        // with the message in view and the remaining rows still run.
        try {
            got = show(apply(c));
        } catch (const InternalError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result);
    }
}

// The sign query is about being not negative: 0 answers true and -1 answers false. Code that needs
// a strictly positive number cannot rely on it alone.
TEST(PossiblyInfiniteRational, ZeroCountsAsPositiveAndInfinitiesHaveNoValue) {
    EXPECT_TRUE(fin(0).is_positive());
    EXPECT_FALSE(fin(-1).is_positive());
    EXPECT_EQ(error_text<InternalError>([] { pinf.num(); }),
              "InternalError: Accessing num() on an infinite PossiblyInfiniteRational instance");
    // Two separate objects of equal value, so that comparing addresses tells which one came back.
    // Comparing values could not show how a tie is settled.
    Value a = fin(3), b = fin(3);
    EXPECT_EQ(&a.max(b), &a);  // ties give the receiver
    EXPECT_EQ(&a.min(b), &a);
}

// Adds to the checker fixture an integer variable with no bounds at all, whose type is named plain
// "integer".
class Bounds : public CheckerFixture {
protected:
    Node* x_unbounded() { return var("u", integer_type); }
};

// One row of the result type table. The node is made by a closure, so it is built inside the
// traced loop and a failure while building it carries the row's label.
struct Typed {
    std::string label;
    std::function<Node*()> build;
    std::string type;
};

// A product takes the least and greatest of the four products of ends: x in [2, 3] times y in [-1,
// 4] gives -2, 8, -3 and 12, hence [-3, 12]. One rational operand turns the result into a float. A
// sum or difference keeps the bound that remains known when the other is infinite: v from 0 up
// minus y in [1, 2] has lower bound 0 - 2 = -2 and no upper bound.
TEST_F(Bounds, ArithmeticResultTypesFollowIntervalArithmetic) {
    // An integer type with only one bound; the true says that the number is the lower one.
    auto from = [&](long lower) { return mf.make_integer_type(integer(lower), true); };
    // Integer quotients truncate toward zero: [1, 7] by 2 gives 0 and 3, and [-7, 7] by 2 gives -3
    // and 3, where flooring would give -4. Dividing by -1 turns 1 and 7 into -1 and -7, which must
    // be swapped. A divisor that spans a range leaves the quotient without bounds, and sqrt gives
    // [0, infinity] whatever its operand's range is.
    std::vector<Typed> cases = {
        {"integer product", [&] { return ef.make_times(ivar("x", 2, 3), ivar("y", -1, 4)); }, "integer [-3, 12]"},
        {"mixed product", [&] { return ef.make_times(ivar("x", 2, 3), qvar("y", -1, 4)); }, "float [-3, 12]"},
        {"unary minus", [&] { return ef.make_unary_minus(ivar("x", 2, 3)); }, "integer [-3, -2]"},
        {"zero times unbounded", [&] { return ef.make_times(i(0), x_unbounded()); }, "integer [0, 0]"},
        {"product with a zero end", [&] { return ef.make_times(ivar("x", 0, 5), var("w", from(1))); },
         "integer [0, infinity]"},
        {"three factors", [&] { return ef.make_times({i(2), ivar("x", 1, 3), i(-1)}); }, "integer [-6, -2]"},
        {"sum with a lower bound", [&] { return ef.make_plus(var("v", from(0)), ivar("y", 1, 2)); },
         "integer [1, infinity]"},
        {"difference with a lower bound", [&] { return ef.make_minus(var("v", from(0)), ivar("y", 1, 2)); },
         "integer [-2, infinity]"},
        {"difference with an upper bound",
         [&] { return ef.make_minus(ivar("y", 1, 2), var("v", from(0))); }, "integer [-infinity, 2]"},
        {"sum of unbounded", [&] { return ef.make_plus(x_unbounded(), i(1)); }, "integer"},
        {"rational sum", [&] { return ef.make_plus(q(1, 2), i(1)); }, "float [3/2, 3/2]"},
        {"sum without operands", [&] { return ef.make_plus(std::vector<Node*>{}); }, "integer"},
        {"product without operands", [&] { return ef.make_times(std::vector<Node*>{}); }, "integer"},
        {"single operand", [&] { return ef.make_plus(std::vector<Node*>{ivar("x", 2, 3)}); }, "integer [2, 3]"},
        {"integer quotient truncates", [&] { return ef.make_div(ivar("x", 1, 7), i(2)); }, "integer [0, 3]"},
        {"negative integer quotient truncates toward zero",
         [&] { return ef.make_div(ivar("x", -7, 7), i(2)); }, "integer [-3, 3]"},
        {"negative divisor swaps the bounds", [&] { return ef.make_div(ivar("x", 1, 7), i(-1)); },
         "integer [-7, -1]"},
        {"rational quotient", [&] { return ef.make_div(qvar("x", 1, 7), i(2)); }, "float [1/2, 7/2]"},
        {"quotient of a half-bounded value", [&] { return ef.make_div(var("v", from(4)), i(2)); },
         "integer [2, infinity]"},
        {"divisor with a range", [&] { return ef.make_div(ivar("x", 1, 7), ivar("y", 1, 2)); }, "integer"},
        {"rational divisor with a range", [&] { return ef.make_div(ivar("x", 1, 7), qvar("y", 1, 2)); }, "float"},
        {"sqrt", [&] { return ef.make_sqrt(ivar("x", 1, 7), i(2)); }, "float [0, infinity]"},
        {"sqrt with zero digits", [&] { return ef.make_sqrt(qvar("x", -4, -1), i(0)); }, "float [0, infinity]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(type_name(c.build()), c.type);
    }
}

// One row of the refusal table. The opening names the operation; the test adds the shared words
// about the operand and the printed node.
struct ArithRefused {
    std::string label;
    std::function<Node*()> build;
    std::string opening;  // followed by the node's text
};

// The bad operand stands second in the product and the quotient and first in the sum and the
// difference, so both positions are covered. The kinds tried are a Boolean constant, an object, a
// Boolean variable and a set.
TEST_F(Bounds, NonNumericOperandsAreRefused) {
    std::vector<ArithRefused> cases = {
        {"times", [&] { return ef.make_times(ivar("x", 0, 1), t()); }, "Found a multiplication having a "},
        {"plus", [&] { return ef.make_plus(o1(), i(1)); }, "Found a sum having a "},
        {"div", [&] { return ef.make_div(i(1), var("b", boolean)); }, "Found a division having a "},
        {"minus", [&] { return ef.make_minus(ef.make_set_constant({}), i(1)); }, "Found a subtraction having a "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Built once and kept, because the expected message prints the very node that is checked.
        Node* n = c.build();
        EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(n); }),
                  "TypeCheckingError: " + c.opening + "non-numeric operand: " + print(n));
    }
}

// The first operand needs a numeric type, while the second must be an integer constant that is not
// negative. Zero digits are accepted, as the table of result types shows.
TEST_F(Bounds, SqrtNeedsANumberAndANonNegativeIntegerConstant) {
    Node* non_numeric = ef.make_sqrt(t(), i(2));
    EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(non_numeric); }),
              "TypeCheckingError: Found a sqrt expression having a non-numeric first operand: " + print(non_numeric));
    // Each value breaks one condition: -1 is negative, d has the positive range [1, 2] but is no
    // constant, and 1/1 is whole in value but is made as a rational constant.
    for (Node* digits : {i(-1), ivar("d", 1, 2), q(1, 1)}) {
        Node* n = ef.make_sqrt(i(4), digits);
        SCOPED_TRACE(print(n));
        EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(n); }),
                  "TypeCheckingError: Found a sqrt expression having a non-positive integer second operand: " +
                      print(n));
    }
}

// Separates three cases: a divisor made of numbers alone that comes to 0 raises, a named divisor
// with the range [0, 0] only loses the bounds, and an operand whose bounds are crossed raises an
// error naming the operation.
TEST_F(Bounds, DivisionByAWrittenZeroAndInconsistentOperandsAreInternalErrors) {
    // A divisor written as numbers that come to 0 divides by zero wherever
    // it stands: refused, named where it is (the statement typed and its
    // action, else the quotient).
    for (Node* zero : {i(0), ef.make_minus(i(2), i(2)), ef.make_times(i(0), ef.make_rational_constant(rational(3)))}) {
        // No subject is set here, so the message ends with the quotient itself and names no
        // action.
        Node* by_zero = ef.make_div(ivar("x", 1, 7), zero);
        EXPECT_EQ(error_text<InternalError>([&] { checker(by_zero); }),
                  "InternalError: Division having the divisor equal to 0 is not possible in " + print(by_zero));
    }
    // The division lies inside the comparison, so the expected message shows that the whole
    // statement is named and not the inner quotient.
    Node* statement = ef.make_gt(ef.make_div(ivar("y", 1, 7), i(0)), i(1));
    const std::string action = "up";
    {
        // The subject is a scoped object: the inner block ends its life, so that the checks
        // further down no longer run under this statement and action. It is given the action's
        // address, so the string is declared outside the block and outlives it.
        const model::ExpressionTypeChecker::Subject subject(checker, statement, &action);
        EXPECT_EQ(error_text<InternalError>([&] { checker(statement); }),
                  "InternalError: Division having the divisor equal to 0 is not possible in " + print(statement) +
                      " (in action up)");
    }
    // A divisor that reads a name and is always 0 gives the quotient no
    // bounds: the quotient has no value where it is computed, which the
    // rule of steps and statements without a value reads.
    Node* by_zero_name = ef.make_div(ivar("x", 1, 7), ivar("k", 0, 0));
    auto type = checker(by_zero_name);
    // A fatal check, because the casts below are valid only if the type really is an integer type.
    ASSERT_TRUE(type->is_integer());
    EXPECT_FALSE(static_cast<const model::IntegerTypeBase&>(*type).has_lower_bound());
    EXPECT_FALSE(static_cast<const model::IntegerTypeBase&>(*type).has_upper_bound());
    // An operand type whose lower bound lies above its upper bound. Products
    // and quotients of two operands reorder their bounds by min and max, so
    // only a one-operand product shows it there.
    // The factory refuses such a type, so it is made directly.
    Node* odd = var("odd", std::make_shared<model::IntegerTypeBase>(integer(5), integer(1)));
    // Adding or subtracting 0 keeps the ends at 5 and 1, so the crossed bounds reach the result
    // and are noticed there.
    std::vector<std::pair<Node*, std::string>> cases = {
        {ef.make_times(std::vector<Node*>{odd}), "multiplication"},
        {ef.make_plus(odd, i(0)), "sum"},
        {ef.make_minus(odd, i(0)), "subtraction"},
    };
    for (const auto& c : cases) {
        Node* n = c.first;
        const std::string& word = c.second;
        SCOPED_TRACE(word);
        EXPECT_EQ(error_text<InternalError>([&] { checker(n); }),
                  "InternalError: Inconsistent upper-lower bound in type-checking " + word);
        // A failed check must leave no remembered type, or a later call on the same node could
        // answer from memory where this one raised.
        EXPECT_FALSE(checker.is_memoized(n));
    }
}

using TypePtr = std::shared_ptr<model::TypeBase>;

// One row of the compatibility table. The first type is the receiving place and the second is what
// is offered to it, so swapping them can change the answer: a float place takes an integer, but an
// integer place refuses a float.
struct Compat {
    std::string label;
    std::function<TypePtr()> first;
    std::function<TypePtr()> second;
    bool equality;
    bool answer;
    std::string warning;  // "" when none is added
};

// The equality flag changes both answer and warning. For an assignment, a contained range passes
// silently, an overlapping one passes with a warning and a disjoint one is refused. For an
// equality, overlap is silent and disjoint ranges pass with a warning, and integer and rational
// may be mixed.
TEST_F(Bounds, CompatibleOperandsComparesKindsThenRanges) {
    // The inner closure copies the two numbers, since it runs in the loop below, long after the
    // outer call and its parameters have ended. The other helpers do the same.
    auto in = [&](long l, long u) { return [=, this] { return TypePtr(mf.make_integer_type(integer(l), integer(u))); }; };
    auto rq = [&](long l, long u) { return [=, this] { return TypePtr(mf.make_rational_type(rational(l), rational(u))); }; };
    auto below = [&](long u) { return [=, this] { return TypePtr(mf.make_integer_type(integer(u), false)); }; };
    auto above = [&](long l) { return [=, this] { return TypePtr(mf.make_integer_type(integer(l), true)); }; };
    auto unbounded = [&] { return TypePtr(mf.make_integer_type()); };
    auto boolean_type = [&] { return TypePtr(boolean); };
    auto robot_type = [&] { return TypePtr(robot); };
    // Takes an element type builder rather than a type, so set rows can be composed from the
    // helpers above.
    auto set_of = [&](std::function<TypePtr()> e) { return [=, this] { return TypePtr(mf.make_set_type(e())); }; };
    const std::string assignment = "Assignment operands bounds not compatible: ";
    const std::string equality = "Equality operands bounds not compatible: ";
    // With the place [0, 10], the range [2, 5] is contained, [5, 20] overlaps and [20, 30] is
    // disjoint. A missing bound counts as infinite, so an unbounded integer overlaps and is warned
    // about. Sets compare only the kind of their elements: [0, 3] and [5, 9] are disjoint, yet
    // sets over them pass without a warning.
    std::vector<Compat> cases = {
        {"same object", in(0, 10), in(0, 10), false, true, ""},
        {"contained", in(0, 10), in(2, 5), false, true, ""},
        {"contained in an unbounded type", unbounded, in(2, 5), false, true, ""},
        {"unbounded offered to a bounded place", in(0, 10), unbounded, false, true,
         assignment + "integer [0, 10] and integer"},
        {"overlapping above", in(0, 10), in(5, 20), false, true, assignment + "integer [0, 10] and integer [5, 20]"},
        {"overlapping below", in(0, 10), in(-5, 0), false, true, assignment + "integer [0, 10] and integer [-5, 0]"},
        {"overlapping with equality", in(0, 10), in(5, 20), true, true, ""},
        {"disjoint", in(0, 10), in(20, 30), false, false, ""},
        {"disjoint below", in(0, 10), below(-1), false, false, ""},
        {"disjoint with equality", in(0, 10), in(20, 30), true, true, equality + "integer [0, 10] and integer [20, 30]"},
        {"upper bounds only", below(-1), below(5), false, true,
         assignment + "integer [-infinity, -1] and integer [-infinity, 5]"},
        {"lower bound against upper bound", above(3), below(2), false, false, ""},
        {"integer receiving rational", in(0, 10), rq(2, 5), false, false, ""},
        {"integer receiving rational with equality", in(0, 10), rq(2, 5), true, true, ""},
        {"integer receiving a disjoint rational with equality", in(0, 10), rq(20, 30), true, true,
         equality + "integer [0, 10] and float [20, 30]"},
        {"rational receiving integer", rq(0, 10), in(2, 5), false, true, ""},
        {"rational receiving a disjoint integer", rq(0, 10), in(20, 30), false, false, ""},
        {"boolean against integer", boolean_type, in(0, 1), true, false, ""},
        {"user type against integer", robot_type, unbounded, false, false, ""},
        {"user type against Boolean", robot_type, boolean_type, true, false, ""},
        {"set against a non-set", set_of(robot_type), robot_type, false, false, ""},
        {"integer sets with disjoint bounds", set_of(in(0, 3)), set_of(in(5, 9)), false, true, ""},
        {"rational sets", set_of(rq(0, 3)), set_of(rq(5, 9)), true, true, ""},
        {"integer and rational sets", set_of(in(0, 3)), set_of(rq(0, 3)), false, false, ""},
        {"user type sets", set_of(robot_type), set_of(boolean_type), false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Earlier rows leave their warnings in the list, so each row is judged by what it adds.
        std::size_t before = env.warnings.size();
        EXPECT_EQ(checker.compatible_operands(c.first(), c.second(), c.equality), c.answer);
        if (c.warning.empty()) {
            EXPECT_EQ(env.warnings.size(), before);
        } else {
            // Fatal, since the next line reads the entry at the old size, which exists only if a
            // warning was added.
            ASSERT_EQ(env.warnings.size(), before + 1);
            EXPECT_EQ(env.warnings.at(before), c.warning);
        }
    }
}

// A set constant without elements has no element type of its own to compare, so it must fit a set
// of any type, both as the place and as the value offered.
TEST_F(Bounds, SetsOverTheVoidTypeFitAnySet) {
    auto empty = checker(ef.make_set_constant({}));
    auto robots = mf.make_set_type(robot);
    EXPECT_TRUE(checker.compatible_operands(empty, robots, false));
    EXPECT_TRUE(checker.compatible_operands(robots, empty, false));
}

// Here the checker reaches the comparison through whole expressions, and the warning gains the
// printed expression at its end. The direct calls in the table above give the same text without
// that ending.
TEST_F(Bounds, EqualityAndAssignmentRulesUseTheMatchingForm) {
    Node* x = ivar("x", 0, 10);
    // The constant 20 has the type [20, 20], which is disjoint from [0, 10]. An equality may still
    // be written, so the result is boolean and one warning is added.
    EXPECT_EQ(type_name(ef.make_equals(x, i(20))), "boolean");
    ASSERT_EQ(env.warnings.size(), 1u);
    EXPECT_EQ(env.warnings.at(0),
              "Equality operands bounds not compatible: integer [0, 10] and integer [20, 20] in (x == 20)");
    // An increase uses the assignment form, in which the overlap of [0, 10] and [5, 20] already
    // earns a warning.
    EXPECT_EQ(type_name(ef.make_increase(x, ivar("step", 5, 20))), "void");
    ASSERT_EQ(env.warnings.size(), 2u);
    EXPECT_EQ(env.warnings.at(1),
              "Assignment operands bounds not compatible: integer [0, 10] and integer [5, 20] in (x :+= step)");
    // The comparisons do not test ranges at all.
    EXPECT_EQ(type_name(ef.make_lt(x, i(50))), "boolean");
    EXPECT_EQ(env.warnings.size(), 2u);
}

}  // namespace
}  // namespace ruvel::testing
