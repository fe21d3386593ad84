// Expression construction and inspection.
#include <climits>
#include <cmath>
#include <limits>

#include "capi_fixture.h"

namespace capi_test {
namespace {

using ExpressionsTest = CapiTest;
using Binary = ruvel_expr (*)(ruvel_env, ruvel_expr, ruvel_expr);
using KindTest = int (*)(ruvel_env, ruvel_expr);

TEST_F(ExpressionsTest, BinaryMakersBuildTheirKindWithOperandsInOrder) {
    // The type checker refuses operands of the wrong type, so the connectives get boolean fluents
    // and the comparisons, arithmetic and intervals get an integer fluent and a number.
    ruvel_fluent x = fluent("x", keep(ruvel_integer_type(env)));
    ruvel_fluent p = fluent("p", boolean());
    ruvel_fluent q = fluent("q", boolean());
    ruvel_expr nx = ref(x), one = integer(1), bp = ref(p), bq = ref(q);
    struct Case {
        const char* label;
        Binary make;
        KindTest test;
        ruvel_expr a, b;
    };
    // Each row pairs a maker with the one kind test that must answer 1 for its node. The table has
    // 18 rows, so each node is also put to the 17 tests of the other rows. A new binary kind needs
    // only a row here to be checked against all the others.
    const Case cases[] = {
        {"and", ruvel_expr_make_and, ruvel_expr_is_and, bp, bq},
        {"or", ruvel_expr_make_or, ruvel_expr_is_or, bp, bq},
        {"imply", ruvel_expr_make_imply, ruvel_expr_is_imply, bp, bq},
        {"iff", ruvel_expr_make_iff, ruvel_expr_is_iff, bp, bq},
        {"equals", ruvel_expr_make_equals, ruvel_expr_is_equals, nx, one},
        {"lt", ruvel_expr_make_lt, ruvel_expr_is_lt, nx, one},
        {"le", ruvel_expr_make_le, ruvel_expr_is_le, nx, one},
        {"gt", ruvel_expr_make_gt, ruvel_expr_is_gt, nx, one},
        {"ge", ruvel_expr_make_ge, ruvel_expr_is_ge, nx, one},
        {"times", ruvel_expr_make_times, ruvel_expr_is_times, nx, one},
        {"plus", ruvel_expr_make_plus, ruvel_expr_is_plus, nx, one},
        {"div", ruvel_expr_make_div, ruvel_expr_is_div, nx, one},
        {"minus", ruvel_expr_make_minus, ruvel_expr_is_minus, nx, one},
        {"assign", ruvel_expr_make_assign, ruvel_expr_is_assign, nx, one},
        {"open interval", ruvel_expr_make_open_interval, ruvel_expr_is_open_interval, one, nx},
        {"closed interval", ruvel_expr_make_closed_interval, ruvel_expr_is_closed_interval, one, nx},
        {"left open interval", ruvel_expr_make_left_open_interval, ruvel_expr_is_left_open_interval, one, nx},
        {"right open interval", ruvel_expr_make_right_open_interval, ruvel_expr_is_right_open_interval, one, nx},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ruvel_expr e = c.make(env, c.a, c.b);
        ASSERT_FALSE(ruvel_expr_is_error(e)) << last_error();
        // A kind test has three answers: 1 for yes, 0 for no and -1 for a failure. The check
        // compares with 1, because -1 would also count as true.
        EXPECT_EQ(c.test(env, e), 1);
        EXPECT_EQ(ruvel_expr_get_arity(e), 2);
        EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_get_child(e, 0), c.a));
        EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_get_child(e, 1), c.b));
        // Hash-consed: the same request gives the same node.
        EXPECT_TRUE(ruvel_expr_equality(c.make(env, c.a, c.b), e));
        // No other kind test answers 1, except closed for point intervals.
        for (const auto& other : cases) {
            // No row makes a point interval, so the double answer for those does not come up here;
            // LeavesAndUnaryMakers checks it.
            if (other.test != c.test) {
                EXPECT_EQ(other.test(env, e), 0) << other.label;
            }
        }
    }
}

TEST_F(ExpressionsTest, OperandOrderMatters) {
    ruvel_expr p = ref(fluent("p", boolean()));
    ruvel_expr q = ref(fluent("q", boolean()));
    // Nodes are shared by their form and not by their meaning: (p and q) and (q and p) are
    // equivalent but remain two nodes. Code that compares expressions must not take unequal nodes
    // for expressions that differ in meaning.
    EXPECT_FALSE(ruvel_expr_equality(ruvel_expr_make_and(env, p, q), ruvel_expr_make_and(env, q, p)));
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_make_true(env), ruvel_expr_make_true(env)));
    EXPECT_FALSE(ruvel_expr_equality(ruvel_expr_make_true(env), ruvel_expr_make_false(env)));
}

TEST_F(ExpressionsTest, LeavesAndUnaryMakers) {
    ruvel_expr t = ruvel_expr_make_true(env);
    ruvel_expr f = ruvel_expr_make_false(env);
    EXPECT_EQ(ruvel_expr_is_boolean_constant(env, t), 1);
    // The kind test answers 1 for false as well, since it asks about the kind. The value comes
    // from the getter, where 0 means false and -1 is kept for a failure.
    EXPECT_EQ(ruvel_expr_is_boolean_constant(env, f), 1);
    EXPECT_EQ(ruvel_expr_get_boolean_constant(env, t), 1);
    EXPECT_EQ(ruvel_expr_get_boolean_constant(env, f), 0);
    EXPECT_EQ(ruvel_expr_is_start_anchor(env, ruvel_expr_make_start_anchor(env)), 1);
    EXPECT_EQ(ruvel_expr_is_end_anchor(env, ruvel_expr_make_end_anchor(env)), 1);
    EXPECT_EQ(ruvel_expr_is_duration_anchor(env, ruvel_expr_make_duration_anchor(env)), 1);
    ruvel_expr n = ruvel_expr_make_not(env, t);
    EXPECT_EQ(ruvel_expr_is_not(env, n), 1);
    EXPECT_EQ(ruvel_expr_get_arity(n), 1);
    EXPECT_EQ(ruvel_expr_get_arity(t), 0);

    ruvel_expr point = ruvel_expr_make_point_interval(env, integer(3));
    EXPECT_EQ(ruvel_expr_get_arity(point), 1);
    // integer(3) is called again here and still compares equal, because equal requests share one
    // node.
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_get_child(point, 0), integer(3)));
    EXPECT_EQ(ruvel_expr_is_point_interval(env, point), 1);
    // A point interval holds its single time as its only child, yet it counts as a closed interval
    // too. Code that takes two children from whatever answers 1 to the closed test would run past
    // the end here, so it has to ask for the point first. The reverse does not hold: [1, 2] is
    // closed and no point.
    EXPECT_EQ(ruvel_expr_is_closed_interval(env, point), 1);
    ruvel_expr closed = ruvel_expr_make_closed_interval(env, integer(1), integer(2));
    EXPECT_EQ(ruvel_expr_is_point_interval(env, closed), 0);
}

TEST_F(ExpressionsTest, NumbersAreExact) {
    long v = 0, n = 0, d = 0;
    ruvel_expr i = integer(5);
    EXPECT_EQ(ruvel_expr_is_integer_constant(env, i), 1);
    // The return value only tells success, 0, from failure, -1. The number comes back through the
    // pointer, so each long is a possible value, including -1.
    EXPECT_EQ(ruvel_expr_get_integer_constant(env, i, &v), 0);
    EXPECT_EQ(v, 5);
    // The lowest long has no positive counterpart in the type, so a path that negated the number
    // on the way would not bring it back.
    EXPECT_EQ(ruvel_expr_get_integer_constant(env, integer(LONG_MIN), &v), 0);
    EXPECT_EQ(v, LONG_MIN);

    // The sign moves to the numerator and the denominator comes out positive: 1/-2 is read back as
    // -1 and 2.
    ruvel_expr half = ruvel_expr_make_rational_constant(env, 1, -2);
    EXPECT_EQ(ruvel_expr_get_rational_constant(env, half, &n, &d), 0);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(d, 2);
    // Reduction and the sign together: 6/-4 is divided by 2 to give 3/-2, and then becomes -3/2.
    EXPECT_EQ(ruvel_expr_get_rational_constant(env, ruvel_expr_make_rational_constant(env, 6, -4), &n, &d), 0);
    EXPECT_EQ(n, -3);
    EXPECT_EQ(d, 2);
    // The number is reduced before the node is looked up, so 6/4 and 3/2 are the same node.
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_make_rational_constant(env, 6, 4), ruvel_expr_make_rational_constant(env, 3, 2)));

    // 4/2 is reduced to 2/1 but stays a rational constant. It is no integer constant and does not
    // equal the node of the integer 2, so a caller that accepts any number has to ask for both
    // kinds.
    ruvel_expr two = ruvel_expr_make_rational_constant(env, 4, 2);
    EXPECT_EQ(ruvel_expr_is_rational_constant(env, two), 1);
    EXPECT_EQ(ruvel_expr_is_integer_constant(env, two), 0);
    EXPECT_FALSE(ruvel_expr_equality(two, integer(2)));
    EXPECT_EQ(ruvel_expr_get_rational_constant(env, two, &n, &d), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(d, 1);

    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_make_rational_constant_from_float(env, 0.25),
                                    ruvel_expr_make_rational_constant(env, 1, 4)));
    // The double nearest to 0.1 is not one tenth. It is exactly 3602879701896397 / 2^55, and since
    // the numerator is odd the fraction is already reduced. The conversion keeps this value and
    // does not look for a short decimal near it. The expected numbers need a long of 64 bits.
    EXPECT_EQ(ruvel_expr_get_rational_constant(env, ruvel_expr_make_rational_constant_from_float(env, 0.1), &n, &d), 0);
    EXPECT_EQ(d, 1L << 55);
    EXPECT_EQ(n, 3602879701896397L);
}

TEST_F(ExpressionsTest, NumberFailuresKeepTheirTexts) {
    // The environment is null as well, and the message is still the one about zero: the
    // denominator is checked before the environment is used.
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_make_rational_constant(ruvel_env{nullptr}, 1, 0)));
    EXPECT_EQ(last_error(), "Divide by zero.");
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_make_rational_constant(ruvel_env{nullptr}, 1, 2)));
    EXPECT_EQ(last_error(), kDeref);
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        // Infinity and NaN give the same message, so the reset makes each pass prove its own
        // failure.
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_make_rational_constant_from_float(env, bad)));
        EXPECT_EQ(last_error(), "Cannot convert a non-finite number to an integer.");
    }
}

TEST_F(ExpressionsTest, ValueGettersRefuseOtherKindsAndWriteNothing) {
    // The results start at 7, a number that none of the expressions below holds, so a write by a
    // refused call would show in the checks at the end.
    long v = 7, n = 7, d = 7;
    ruvel_expr five = integer(5);
    ruvel_expr t = ruvel_expr_make_true(env);
    struct Case {
        const char* label;
        // The calls take different arguments, so each is wrapped in a function without any. The
        // lambdas refer to the locals of this test and must not outlive it.
        std::function<int()> call;
        std::string text;
    };
    // In the row with the null numerator the pointer for the denominator is good. The value is
    // 1/3, so d would become 3 if the getter wrote one result before checking both pointers. The
    // rows with a null environment or expression show that -1 is also the answer of a kind test
    // that cannot be carried out.
    const Case cases[] = {
        {"boolean of integer", [&] { return ruvel_expr_get_boolean_constant(env, five); },
         "InvalidParameterError: A boolean constant was expected"},
        {"integer of true", [&] { return ruvel_expr_get_integer_constant(env, t, &v); },
         "InvalidParameterError: An integer constant was expected"},
        {"rational of integer", [&] { return ruvel_expr_get_rational_constant(env, five, &n, &d); },
         "InvalidParameterError: A rational constant was expected, got 5"},
        {"null value pointer", [&] { return ruvel_expr_get_integer_constant(env, five, nullptr); },
         "InvalidParameterError: A null pointer was passed for a result"},
        {"null numerator pointer",
         [&] { return ruvel_expr_get_rational_constant(env, ruvel_expr_make_rational_constant(env, 1, 3), nullptr, &d); },
         "InvalidParameterError: A null pointer was passed for a result"},
        {"error environment", [&] { return ruvel_expr_get_integer_constant(ruvel_env{nullptr}, five, &v); }, kDeref},
        {"error expression", [&] { return ruvel_expr_is_and(env, ruvel_expr{nullptr}); }, kDeref},
        {"kind test with error environment", [&] { return ruvel_expr_is_and(ruvel_env{nullptr}, t); }, kDeref},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Neighbouring rows expect the same text, so a message left from the row before would hide
        // a call that sets none.
        ruvel_reset_error_message();
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(last_error(), c.text);
    }
    EXPECT_EQ(v, 7);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(d, 7);
}

TEST_F(ExpressionsTest, KindTestAnsweringNoLeavesTheLastErrorAlone) {
    ruvel_expr p = ref(fluent("p", boolean()));
    // The node is of another kind, so the answer is a plain no. That is a result and not a
    // failure, and it must not leave a message.
    ruvel_expr o = ruvel_expr_make_or(env, p, p);
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_expr_is_and(env, o), 0);
    // The getter itself is asked here: it returns a null pointer when nothing has failed since the
    // reset.
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

TEST_F(ExpressionsTest, ChildIndexMustBeBelowTheArity) {
    ruvel_expr m = ruvel_expr_make_minus(env, integer(1), integer(2));
    // A minus has two children, with indexes 0 and 1, so 2 is the first index out of range.
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_get_child(m, 2)));
    // These are the words of the range check in libstdc++'s vector. The text changes with another
    // standard library, or if the index is checked in another way.
    EXPECT_EQ(last_error(), "vector::_M_range_check: __n (which is 2) >= this->size() (which is 2)");
    // A constant has arity 0, so even index 0 is out of range.
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_get_child(ruvel_expr_make_true(env), 0)));
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_get_child(ruvel_expr{nullptr}, 0)));
    EXPECT_EQ(last_error(), kDeref);
    // A failure must differ from the arity 0 of a leaf, hence -1.
    EXPECT_EQ(ruvel_expr_get_arity(ruvel_expr{nullptr}), -1);
}

TEST_F(ExpressionsTest, ReferencesAndTheirObjects) {
    ruvel_type robot = user_type("Robot");
    ruvel_param r = param("r", robot);
    ruvel_instance r1 = instance("r1", robot);
    // The names x and y belong to the declaration only. A reference prints its arguments, so the
    // text below is at(r, r1).
    ruvel_fluent at = fluent("at", boolean(), {param("x", robot), param("y", robot)});
    ruvel_function_value v = keep(ruvel_function_value_new());
    ruvel_constant c = keep(ruvel_constant_new(env, "c", boolean(), nullptr, 0, nullptr, 0, v));

    ruvel_expr pr = ruvel_expr_make_parameter_reference(env, r);
    ruvel_expr ir = ruvel_expr_make_instance_reference(env, r1);
    ruvel_expr args[] = {pr, ir};
    ruvel_expr fr = ruvel_expr_make_fluent_reference(env, at, args, 2);
    // The constant takes no parameters, so its reference is made with a null array of length 0.
    ruvel_expr cr = ruvel_expr_make_constant_reference(env, c, nullptr, 0);
    ASSERT_FALSE(ruvel_expr_is_error(fr)) << last_error();
    EXPECT_EQ(ruvel_expr_is_fluent_reference(env, fr), 1);
    EXPECT_EQ(ruvel_expr_is_constant_reference(env, cr), 1);
    EXPECT_EQ(ruvel_expr_is_parameter_reference(env, pr), 1);
    EXPECT_EQ(ruvel_expr_is_instance_reference(env, ir), 1);
    EXPECT_EQ(ruvel_expr_get_arity(fr), 2);
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_get_child(fr, 0), pr));
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_get_child(fr, 1), ir));
    EXPECT_EQ(take_text(ruvel_expr_get_anml(fr)), "at(r, r1)");

    ruvel_fluent back = ruvel_expr_get_fluent(env, fr);
    EXPECT_EQ(ruvel_fluent_equality(back, at), 1);
    // The getter hands out a handle of its own, which the caller destroys. The name read on the
    // next line shows that destroying it leaves the first handle to the same fluent usable.
    ruvel_fluent_destroy(back);
    EXPECT_STREQ(ruvel_fluent_get_name(at), "at");
    EXPECT_EQ(ruvel_constant_equality(keep(ruvel_expr_get_constant(env, cr)), c), 1);
    EXPECT_EQ(ruvel_param_equality(keep(ruvel_expr_get_parameter(env, pr)), r), 1);
    EXPECT_EQ(ruvel_instance_equality(keep(ruvel_expr_get_instance(env, ir)), r1), 1);

    struct Case {
        const char* label;
        // The four getters return four handle types. Taking the repr pointer out of each lets them
        // share one signature, and a null repr is the error value.
        std::function<void*()> call;
        std::string text;
    };
    // Each getter is given a reference of one of the other kinds, and it refuses with a message
    // that names the kind it wanted.
    const Case cases[] = {
        {"fluent of constant ref", [&] { return ruvel_expr_get_fluent(env, cr).repr; },
         "InvalidParameterError: A fluent reference was expected"},
        {"constant of fluent ref", [&] { return ruvel_expr_get_constant(env, fr).repr; },
         "InvalidParameterError: A constant reference was expected"},
        {"parameter of instance ref", [&] { return ruvel_expr_get_parameter(env, ir).repr; },
         "InvalidParameterError: A parameter reference was expected"},
        {"instance of parameter ref", [&] { return ruvel_expr_get_instance(env, pr).repr; },
         "InvalidParameterError: An instance reference was expected"},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.label);
        ruvel_reset_error_message();
        EXPECT_EQ(cs.call(), nullptr);
        EXPECT_EQ(last_error(), cs.text);
    }
}

TEST_F(ExpressionsTest, ReferenceToAGoneObjectCannotGiveItBack) {
    // The fluent is not passed to keep, because the test destroys it itself halfway through.
    ruvel_fluent f = ruvel_fluent_new(env, "gone", boolean(), nullptr, 0, nullptr, 0);
    ruvel_expr fr = ref(f);
    // A reference does not keep its fluent alive. The expression handle remains after this, but
    // whatever needs the fluent behind it, giving it back or printing its name, fails with
    // kExpired. A caller must hold the fluent for as long as the expressions are used.
    ruvel_fluent_destroy(f);
    EXPECT_TRUE(ruvel_fluent_is_error(ruvel_expr_get_fluent(env, fr)));
    EXPECT_EQ(last_error(), kExpired);
    EXPECT_EQ(ruvel_expr_get_anml(fr), nullptr);
    EXPECT_EQ(last_error(), kExpired);
}

TEST_F(ExpressionsTest, ReferenceMakersReadTheArgumentsFirst) {
    ruvel_expr bad_args[] = {ruvel_expr{nullptr}};
    // Environment, fluent and argument are all null here, and the call must still return an error
    // value with a message.
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_make_fluent_reference(ruvel_env{nullptr}, ruvel_fluent{nullptr}, bad_args, 1)));
    EXPECT_EQ(last_error(), kDeref);
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_make_constant_reference(env, ruvel_constant{nullptr}, nullptr, 0)));
    EXPECT_EQ(last_error(), kDeref);
    // A null array is refused once its length is above 0, and the message gives that length. With
    // length 0 the same null pointer is accepted, as other tests here rely on.
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_make_fluent_reference(env, fluent("f", boolean()), nullptr, 1)));
    EXPECT_EQ(last_error(), "InvalidParameterError: A null array was passed with 1 elements");
}

TEST_F(ExpressionsTest, TemporalExpressionsAndContainment) {
    ruvel_expr p = ref(fluent("p", boolean()));
    ruvel_expr start = ruvel_expr_make_start_anchor(env);
    ruvel_expr end = ruvel_expr_make_end_anchor(env);
    ruvel_expr interval = ruvel_expr_make_closed_interval(env, start, end);
    ruvel_expr over = ruvel_expr_make_temporal_expression(env, interval, p);
    EXPECT_EQ(ruvel_expr_is_temporal_expression(env, over), 1);
    // The interval is child 0 of a temporal expression.
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_get_child(over, 0), interval));

    ruvel_expr contains = ruvel_expr_make_contains(env, interval);
    EXPECT_EQ(ruvel_expr_is_contains(env, contains), 1);
    EXPECT_EQ(ruvel_expr_get_arity(contains), 1);
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_make_contains_with_label(env, interval, ""), contains));
    ruvel_expr labelled = ruvel_expr_make_contains_with_label(env, interval, "l1");
    // The label is part of what makes the node, so the same interval with a label is another node.
    EXPECT_FALSE(ruvel_expr_equality(labelled, contains));
    ruvel_expr with_duration = ruvel_expr_make_contains_with_duration(env, interval, integer(3));
    // The duration is stored as a second child after the interval, so the arity tells a contains
    // with a duration from one without.
    EXPECT_EQ(ruvel_expr_get_arity(with_duration), 2);
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_get_child(with_duration, 1), integer(3)));
    // A contains can stand where a temporal expression takes its interval.
    EXPECT_FALSE(ruvel_expr_is_error(ruvel_expr_make_temporal_expression(env, labelled, p)));

    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_make_contains_with_label(env, interval, nullptr)));
    EXPECT_EQ(last_error(), kNullText);
    ruvel_expr scoping = ruvel_expr_make_scoping(env, start, end);
    EXPECT_EQ(ruvel_expr_get_arity(scoping), 2);
}

TEST_F(ExpressionsTest, InAssignNeedsTheDurationAndAClosedInterval) {
    ruvel_expr d = ruvel_expr_make_duration_anchor(env);
    // The duration is set to lie in [2]. A point interval is accepted here, and the kind tests
    // count it as closed too.
    ruvel_expr point = ruvel_expr_make_point_interval(env, integer(2));
    ruvel_expr in_point = ruvel_expr_make_in_assign(env, d, point);
    ASSERT_FALSE(ruvel_expr_is_error(in_point)) << last_error();
    EXPECT_EQ(ruvel_expr_is_in_assign(env, in_point), 1);
    ruvel_expr open = ruvel_expr_make_open_interval(env, integer(1), integer(2));
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_make_in_assign(env, d, open)));
    // The refusal ends with the interval as it is printed, so the expected text is built from the
    // same node and not written out by hand.
    EXPECT_EQ(last_error(), "InternalError: Found an :in assign having non-compatible operands: " +
                                take_text(ruvel_expr_get_anml(open)));
}

TEST_F(ExpressionsTest, PrintedTextIsAFreshCopyEachTime) {
    ruvel_expr e = ruvel_expr_make_plus(env, integer(1), integer(2));
    char* a = ruvel_expr_get_anml(e);
    char* b = ruvel_expr_get_anml(e);
    ASSERT_NE(a, nullptr);
    // Both copies are still held at this point, so different addresses prove two allocations. Were
    // the first freed earlier, the allocator could hand out its address again. The caller releases
    // each copy with free.
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, b);
    free(a);
    free(b);
}

// Each made node goes through the environment's type checker.
TEST_F(ExpressionsTest, IllTypedExpressionsAreRefusedByTheTypeChecker) {
    // The check runs when the node is made, so an ill-typed expression never gets a valid handle.
    // The message quotes the whole expression, with the operand 5 in it.
    ruvel_expr bad = ruvel_expr_make_and(env, ruvel_expr_make_true(env), integer(5));
    ASSERT_TRUE(ruvel_expr_is_error(bad));
    EXPECT_EQ(last_error(), "TypeCheckingError: Found an and having a non-boolean operand: (true and 5)");
}

// A divisor that is the number 0, or numbers that come to 0, divides by
// zero wherever the quotient stands: the call refuses it. One that reads a
// name (a parameter whose type holds 0 alone, a constant) is a quotient the
// rule of steps without a value reads when it is computed.
TEST_F(ExpressionsTest, ADivisorWrittenAsZeroIsRefused) {
    ruvel_expr nx = ref(fluent("x", keep(ruvel_integer_type(env))));
    struct Case {
        const char* label;
        ruvel_expr divisor;
    };
    // The third row shows that arithmetic on numbers is worked out before the check: 2 - 2 comes
    // to 0 and is refused like a written 0.
    const Case cases[] = {
        {"the integer 0", integer(0)},
        {"the rational 0", ruvel_expr_make_rational_constant(env, 0, 5)},
        {"a difference that is 0", ruvel_expr_make_minus(env, integer(2), integer(2))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The divisor must be valid by itself, so that the failure below belongs to the division.
        ASSERT_FALSE(ruvel_expr_is_error(c.divisor)) << last_error();
        ruvel_expr quotient = ruvel_expr_make_div(env, nx, c.divisor);
        EXPECT_TRUE(ruvel_expr_is_error(quotient));
        // Only the start is compared, because the message goes on with the divisor, which is
        // printed differently in each row.
        EXPECT_EQ(last_error().rfind("InternalError: Division having the divisor equal to 0 is not possible in (x / ", 0),
                  0u)
            << last_error();
    }
    // Both bounds of the type are 0, so 0 is the only value k can take, and the quotient is still
    // accepted.
    ruvel_param k = param("k", keep(ruvel_integer_type_lub(env, 0, 0)));
    ruvel_expr by_parameter = ruvel_expr_make_div(env, integer(6), ruvel_expr_make_parameter_reference(env, k));
    EXPECT_FALSE(ruvel_expr_is_error(by_parameter)) << last_error();
}

TEST_F(ExpressionsTest, SuccessLeavesAnEarlierFailureInPlace) {
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_make_not(env, ruvel_expr{nullptr})));
    EXPECT_EQ(last_error(), kDeref);
    EXPECT_FALSE(ruvel_expr_is_error(ruvel_expr_make_true(env)));
    // The message describes the latest failure and not the latest call. A caller has to learn from
    // the returned value whether a call failed, and may read the message only then, or reset it
    // beforehand.
    EXPECT_EQ(last_error(), kDeref);
}

}  // namespace
}  // namespace capi_test
