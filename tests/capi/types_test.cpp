// Types: makers, kinds, names, bounds and the user-type adders.
#include "capi_fixture.h"

namespace capi_test {
namespace {

using TypesTest = CapiTest;

// One row per way to make a type. An integer type is finite only with both bounds. A rational one
// is finite only when the bounds meet: [2, 2] holds a single value, [1, 2] endlessly many. Boolean
// and user types are finite without having bounds. A missing side of a half-open type is written
// as infinity in the name.
TEST_F(TypesTest, NamesKindsAndBoundPresence) {
    struct Case {
        const char* label;
        // Handles in the table are made while it is being filled, before the loop starts; `keep`
        // holds those made directly here.
        ruvel_type type;
        std::string name;
        int is_boolean, is_integer, is_rational, is_user, finite, has_lower, has_upper;
    };
    const Case cases[] = {
        {"boolean", boolean(), "boolean", 1, 0, 0, 0, 1, 0, 0},
        {"integer", keep(ruvel_integer_type(env)), "integer", 0, 1, 0, 0, 0, 0, 0},
        {"integer lb", keep(ruvel_integer_type_lb(env, 5)), "integer [5, infinity]", 0, 1, 0, 0, 0, 1, 0},
        {"integer ub", keep(ruvel_integer_type_ub(env, 5)), "integer [-infinity, 5]", 0, 1, 0, 0, 0, 0, 1},
        {"integer lub", keep(ruvel_integer_type_lub(env, 0, 10)), "integer [0, 10]", 0, 1, 0, 0, 1, 1, 1},
        {"rational", keep(ruvel_rational_type(env)), "float", 0, 0, 1, 0, 0, 0, 0},
        {"rational lub equal", keep(ruvel_rational_type_lub(env, 2, 2)), "float [2, 2]", 0, 0, 1, 0, 1, 1, 1},
        {"rational lub", keep(ruvel_rational_type_lub(env, 1, 2)), "float [1, 2]", 0, 0, 1, 0, 0, 1, 1},
        {"user", user_type("Robot"), "Robot", 0, 0, 0, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(ruvel_type_is_error(c.type));
        EXPECT_EQ(borrowed(ruvel_type_get_name(c.type)), c.name);
        EXPECT_EQ(ruvel_type_is_boolean(c.type), c.is_boolean);
        EXPECT_EQ(ruvel_type_is_integer(c.type), c.is_integer);
        EXPECT_EQ(ruvel_type_is_rational(c.type), c.is_rational);
        EXPECT_EQ(ruvel_type_is_user(c.type), c.is_user);
        EXPECT_EQ(ruvel_type_is_finite_domain(c.type), c.finite);
        EXPECT_EQ(ruvel_type_has_lower_bound(c.type), c.has_lower);
        EXPECT_EQ(ruvel_type_has_upper_bound(c.type), c.has_upper);
    }
    // Asking for a bound that isn't there answers 0 and isn't a failure, so no row may have left
    // an error behind.
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

TEST_F(TypesTest, TheFactoryKeepsOneTypePerRequest) {
    // Two separate requests with the same bounds must compare equal even though each returns a
    // handle of its own.
    EXPECT_EQ(ruvel_type_equality(keep(ruvel_integer_type_lub(env, 0, 10)), keep(ruvel_integer_type_lub(env, 0, 10))), 1);
    EXPECT_EQ(ruvel_type_equality(boolean(), boolean()), 1);
    // All three types have 5 as a bound, but as the lower, the upper and the upper of a pair. They
    // must differ, so the side of a bound counts and not only its number.
    ruvel_type lb = keep(ruvel_integer_type_lb(env, 5));
    ruvel_type ub = keep(ruvel_integer_type_ub(env, 5));
    ruvel_type lub = keep(ruvel_integer_type_lub(env, 1, 5));
    EXPECT_EQ(ruvel_type_equality(lb, ub), 0);
    EXPECT_EQ(ruvel_type_equality(lb, lub), 0);
    EXPECT_EQ(ruvel_type_equality(ub, lub), 0);
}

TEST_F(TypesTest, UserTypesAreOnePerLiveName) {
    // Made without `keep`, because the test has to release both handles itself in the middle; a
    // holder left over would keep the old type alive.
    ruvel_type first = ruvel_user_type_new(env, "Robot");
    ruvel_type second = ruvel_user_type_new(env, "Robot");
    EXPECT_EQ(ruvel_type_equality(first, second), 1);
    ruvel_type_destroy(first);
    ruvel_type_destroy(second);
    // Every holder released it: a new one is made (still named alike).
    ruvel_type third = user_type("Robot");
    EXPECT_STREQ(ruvel_type_get_name(third), "Robot");
}

TEST_F(TypesTest, BoundsReadBackExactly) {
    long value = 0, n = 0, d = 0;
    ruvel_type range = keep(ruvel_integer_type_lub(env, -3, 5));
    EXPECT_EQ(ruvel_type_get_integer_lower_bound(range, &value), 0);
    // The same variable receives both bounds, so each check has to come before the next call
    // overwrites it.
    EXPECT_EQ(value, -3);
    EXPECT_EQ(ruvel_type_get_integer_upper_bound(range, &value), 0);
    EXPECT_EQ(value, 5);

    // A float bound is turned into the exact fraction it stores, not into 1/10: 0.1f is 13421773 /
    // 2^27, about 0.1000000015.
    EXPECT_EQ(ruvel_type_get_rational_lower_bound(keep(ruvel_rational_type_lb(env, 0.1f)), &n, &d), 0);
    EXPECT_EQ(d, 1L << 27);
    EXPECT_EQ(n, 13421773);
    EXPECT_EQ(ruvel_type_get_rational_upper_bound(keep(ruvel_rational_type_ub(env, -1.25f)), &n, &d), 0);
    // The value -1.25 reads back as -5/4: in lowest terms, with the sign on the numerator and a
    // positive denominator.
    EXPECT_EQ(n, -5);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(ruvel_type_get_rational_lower_bound(keep(ruvel_rational_type_lub(env, 0.5f, 3)), &n, &d), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(d, 2);
}

TEST_F(TypesTest, BoundReadersRefuseWithExactTextsAndWriteNothing) {
    ruvel_type b = boolean();
    // Each of the two half-bounded types lacks one side: `lb` has no upper bound and `rub` has no
    // lower one, which gives the rows on missing bounds something to ask for.
    ruvel_type lb = keep(ruvel_integer_type_lb(env, 5));
    ruvel_type rub = keep(ruvel_rational_type_ub(env, 1.0f));
    // Marker values: a refused call must leave them alone, which is checked once after all the
    // rows.
    long value = 42, n = 42, d = 42;
    struct Case {
        const char* label;
        std::function<int()> call;
        std::string text;
    };
    // Each row has one thing wrong. The null rows ask for bounds that do exist, so only the
    // pointer is at fault. With a null denominator the numerator's address is good, and `n` must
    // stay 42 all the same: both pointers are checked before either is written.
    const Case cases[] = {
        {"integer bound of boolean", [&] { return ruvel_type_get_integer_lower_bound(b, &value); },
         "The given type is not an integer!"},
        {"integer bound of rational", [&] { return ruvel_type_get_integer_upper_bound(rub, &value); },
         "The given type is not an integer!"},
        {"rational bound of integer", [&] { return ruvel_type_get_rational_lower_bound(lb, &n, &d); },
         "The given type is not an rational!"},
        {"rational bound of user", [&] { return ruvel_type_get_rational_upper_bound(user_type("U"), &n, &d); },
         "The given type is not an rational!"},
        {"missing upper", [&] { return ruvel_type_get_integer_upper_bound(lb, &value); },
         "InvalidParameterError: No upper bound exists."},
        {"missing lower", [&] { return ruvel_type_get_rational_lower_bound(rub, &n, &d); },
         "InvalidParameterError: No lower bound exists."},
        {"null out", [&] { return ruvel_type_get_integer_lower_bound(lb, nullptr); },
         "InvalidParameterError: A null pointer was passed for a result"},
        {"null denominator", [&] { return ruvel_type_get_rational_upper_bound(rub, &n, nullptr); },
         "InvalidParameterError: A null pointer was passed for a result"},
        {"error type", [&] { return ruvel_type_get_integer_lower_bound(ruvel_type{nullptr}, &value); }, kDeref},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Neighbouring rows expect the same text, so without the reset the message of one row
        // could pass for that of the next.
        ruvel_reset_error_message();
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(last_error(), c.text);
    }
    EXPECT_EQ(value, 42);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(d, 42);
}

TEST_F(TypesTest, MakersRefuseErrorEnvironmentAndNullName) {
    ruvel_env bad{nullptr};
    EXPECT_TRUE(ruvel_type_is_error(ruvel_integer_type(bad)));
    EXPECT_EQ(last_error(), kDeref);
    // The next call must produce the same text as the last one, so the old message is cleared
    // first.
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_type_is_error(ruvel_rational_type_lub(bad, 0, 1)));
    EXPECT_EQ(last_error(), kDeref);
    // The environment is a good one this time, which leaves the null name as the only reason to
    // refuse.
    EXPECT_TRUE(ruvel_type_is_error(ruvel_user_type_new(env, nullptr)));
    EXPECT_EQ(last_error(), kNullText);
}

TEST_F(TypesTest, AddersFillTheUserTypeAndRefuseTakenNames) {
    ruvel_type robot = user_type("Robot");
    ruvel_type b = boolean();
    ruvel_function_value v = keep(ruvel_function_value_new_default_value(ruvel_expr_make_true(env)));
    // The constant and the fluent share the name f on purpose. Both can be made on their own; the
    // clash arises only when they are added to one user type.
    ruvel_constant f_constant = keep(ruvel_constant_new(env, "f", b, nullptr, 0, nullptr, 0, v));
    ruvel_fluent f_fluent = fluent("f", b);

    EXPECT_EQ(ruvel_user_type_add_constant(robot, f_constant), 0);
    // Names are shared between kinds of members: the constant f already holds the name, so a
    // fluent f is refused. Further down the nested type Arm blocks an action in the same way.
    EXPECT_EQ(ruvel_user_type_add_fluent(robot, f_fluent), -1);
    EXPECT_EQ(last_error(), "RedefinitionError: Name 'f' already defined in this scope");
    EXPECT_EQ(ruvel_user_type_add_action(robot, action("move")), 0);
    EXPECT_EQ(ruvel_user_type_add_user_type(robot, user_type("Arm")), 0);
    // Adding still works after a refusal, so the refused fluent has not spoiled the type.
    EXPECT_EQ(ruvel_user_type_add_fluent(robot, fluent("at", b)), 0);
    EXPECT_EQ(ruvel_user_type_add_action(robot, action("Arm")), -1);
    EXPECT_EQ(last_error(), "RedefinitionError: Name 'Arm' already defined in this scope");

    ruvel_type machine = user_type("Machine");
    EXPECT_EQ(ruvel_user_type_add_base_type(robot, machine), 0);
    // Unlike a member's name, a base may be given twice: the repeated call returns 0 as well.
    EXPECT_EQ(ruvel_user_type_add_base_type(robot, machine), 0);
}

TEST_F(TypesTest, AddersRefuseTypesThatAreNotUserTypes) {
    ruvel_type b = boolean();
    ruvel_type robot = user_type("Robot");
    // Every row fails on the boolean, whichever argument it is, so they all share this text.
    const std::string text = "InvalidParameterError: A user type was expected, got boolean";
    struct Case {
        const char* label;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"action", [&] { return ruvel_user_type_add_action(b, action("a")); }},
        {"fluent", [&] { return ruvel_user_type_add_fluent(b, fluent("f", b)); }},
        {"constant", [&] {
             // The constant itself is made in full before it is offered, so that the adder's
             // refusal concerns the boolean type alone.
             ruvel_function_value v = keep(ruvel_function_value_new());
             return ruvel_user_type_add_constant(b, keep(ruvel_constant_new(env, "c", b, nullptr, 0, nullptr, 0, v)));
         }},
        {"nested into boolean", [&] { return ruvel_user_type_add_user_type(b, robot); }},
        {"boolean nested", [&] { return ruvel_user_type_add_user_type(robot, b); }},
        {"base of boolean", [&] { return ruvel_user_type_add_base_type(b, robot); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Needed because all rows expect one and the same text; an old message would hide a call
        // that records nothing.
        ruvel_reset_error_message();
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(last_error(), text);
    }
}

// A type keeps its nested types and its bases alive: a cycle of either kind
// is refused with the type's name, and nothing leaks once the handles go.
TEST_F(TypesTest, AUserTypeCannotHoldItself) {
    ruvel_type a = user_type("A");
    ruvel_type b = user_type("B");
    ruvel_type c = user_type("C");
    struct Case {
        const char* label;
        std::function<int()> call;
        const char* error;
    };
    // The lambdas only capture the types here. They run in the loop, after the two links below are
    // in place, and each would close a cycle: of nesting, of inheritance, or of both mixed, as
    // when B derives from the A that contains it.
    const std::vector<Case> cases = {
        {"nested in itself", [&] { return ruvel_user_type_add_user_type(a, a); },
         "InvalidParameterError: User type 'A' cannot be declared inside itself"},
        {"nested in a type it contains", [&] { return ruvel_user_type_add_user_type(b, a); },
         "InvalidParameterError: User type 'A' cannot be declared inside 'B', which it contains"},
        {"its own base", [&] { return ruvel_user_type_add_base_type(c, c); },
         "InvalidParameterError: Cyclic inheritance: type 'C' cannot derive from itself"},
        {"base of its base", [&] { return ruvel_user_type_add_base_type(b, c); },
         "InvalidParameterError: Cyclic inheritance: type 'B' cannot derive from 'C', which derives from 'B'"},
        {"base of a type it contains", [&] { return ruvel_user_type_add_base_type(b, a); },
         "InvalidParameterError: Cyclic inheritance: type 'B' cannot derive from 'A', which contains it"},
    };
    // The starting state for all rows: A contains B, and C derives from B. Adding A to B, or
    // making C a base of B, would then lead back to the start.
    ASSERT_EQ(ruvel_user_type_add_user_type(a, b), 0);
    ASSERT_EQ(ruvel_user_type_add_base_type(c, b), 0);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        // No reset is needed between these rows, since each expects a text different from the
        // others.
        EXPECT_EQ(k.call(), -1);
        EXPECT_EQ(last_error(), k.error);
    }
}

TEST_F(TypesTest, AddersConvertTheUserTypeFirst) {
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_user_type_add_fluent(ruvel_type{nullptr}, ruvel_fluent{nullptr}), -1);
    EXPECT_EQ(last_error(), kDeref);
    // The fluent handle is null here too, yet the message speaks of the type: the kind of the type
    // is checked before the fluent is looked at.
    EXPECT_EQ(ruvel_user_type_add_fluent(boolean(), ruvel_fluent{nullptr}), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: A user type was expected, got boolean");
}

}  // namespace
}  // namespace capi_test
