// Fluents, constants, function values, parameters and instances.
#include "capi_fixture.h"

namespace capi_test {
namespace {

using SymbolsTest = CapiTest;

// Two separate makes of "f" with the same type compare equal, so a second make gives the same
// fluent instead of failing as a redefinition. The other pairs change one thing each, the
// parameters or the path, and must compare different.
TEST_F(SymbolsTest, FluentsAreKeptUniqueByContent) {
    ruvel_type b = boolean();
    EXPECT_EQ(ruvel_fluent_equality(fluent("f", b), fluent("f", b)), 1);
    // Parameters are never shared: equal names still make two fluents.
    ruvel_fluent g1 = fluent("g", b, {param("x", b)});
    // Name, type and parameter name all match g1; only the parameter object is another one, since
    // each param call makes its own. The 0 below therefore shows that parameters are compared by
    // identity and not by name.
    ruvel_fluent g2 = fluent("g", b, {param("x", b)});
    EXPECT_EQ(ruvel_fluent_equality(g1, g2), 0);
    // The path takes part in the identity.
    const char* path[] = {"Robot"};
    // Everything but the path matches the plain "f", so the 0 below can come from the path alone.
    ruvel_fluent inner = keep(ruvel_fluent_new(env, "f", b, path, 1, nullptr, 0));
    EXPECT_EQ(ruvel_fluent_equality(inner, fluent("f", b)), 0);
}

TEST_F(SymbolsTest, FluentAccessorsReadBackNameTypeArityAndParameters) {
    ruvel_type robot = user_type("Robot");
    ruvel_type range = keep(ruvel_integer_type_lub(env, 0, 10));
    ruvel_fluent at = fluent("at", range, {param("r", robot), param("s", robot)});
    EXPECT_STREQ(ruvel_fluent_get_name(at), "at");
    EXPECT_EQ(ruvel_fluent_get_arity(at), 2);
    EXPECT_EQ(ruvel_type_equality(keep(ruvel_fluent_get_type(at)), range), 1);
    EXPECT_EQ(names(keep(ruvel_fluent_get_parameters(at))), (std::vector<std::string>{"r", "s"}));
    // The text puts each parameter's type before its name and leaves out the fluent's own type.
    // Without parameters the parentheses go too, as "on" shows below.
    EXPECT_EQ(take_text(ruvel_fluent_get_anml(at)), "at(Robot r, Robot s)");

    // A negative count is read as an empty list, not as an error: with -4 and a null array the
    // fluent is still made, with arity 0.
    ruvel_fluent bare = keep(ruvel_fluent_new(env, "on", boolean(), nullptr, 0, nullptr, -4));
    EXPECT_EQ(ruvel_fluent_get_arity(bare), 0);
    EXPECT_EQ(take_text(ruvel_fluent_get_anml(bare)), "on");
    ruvel_param_iter none = keep(ruvel_fluent_get_parameters(bare));
    // The end of an iteration and a failure both give the error handle. Only the message tells
    // them apart, so it is cleared here and must still be null after the iterator runs out.
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_param_is_error(ruvel_param_iter_next(none)));
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

TEST_F(SymbolsTest, MakersReportTheFirstBadArgumentInTheirOrder) {
    ruvel_type b = boolean();
    ruvel_param p = param("p", b);
    // Two distinct parameter objects with one name. Fluents and constants both refuse the pair, so
    // the clash within one list is found by name, although parameters are otherwise told apart by
    // identity.
    ruvel_param duplicate[] = {p, param("p", b)};
    // The bad handle comes second, after a good one, so a maker that looked at the first element
    // alone would miss it.
    ruvel_param with_error[] = {p, ruvel_param{nullptr}};
    const char* bad_path[] = {"A", nullptr};
    ruvel_function_value v = keep(ruvel_function_value_new());
    ruvel_instance o = instance("o", user_type("T"));
    ruvel_instance field_instances[] = {o};
    ruvel_function_value bad_values[] = {ruvel_function_value{nullptr}};
    ruvel_env bad_env{nullptr};
    // Each call returns the bare repr, which lets makers of different handle types share one
    // table; a null repr is the error handle.
    struct Case {
        const char* label;
        std::function<void*()> call;
        std::string text;
    };
    // Where a call has several bad arguments, the expected text shows which kind is reported. The
    // first case has a bad environment, name, type, path entry and parameter at once and must
    // report a null text, not a bad handle. The last one shows that a null array is refused once
    // its count is positive, with that count in the message; elsewhere null with 0 is accepted.
    const Case cases[] = {
        {"null path text before everything",
         [&] { return ruvel_fluent_new(bad_env, nullptr, ruvel_type{nullptr}, bad_path, 2, with_error, 2).repr; },
         kNullText},
        {"parameters before the environment",
         [&] { return ruvel_fluent_new(bad_env, "f", b, nullptr, 0, with_error, 2).repr; }, kDeref},
        {"null name", [&] { return ruvel_fluent_new(env, nullptr, b, nullptr, 0, nullptr, 0).repr; }, kNullText},
        {"error type", [&] { return ruvel_fluent_new(env, "f", ruvel_type{nullptr}, nullptr, 0, nullptr, 0).repr; },
         kDeref},
        {"repeated fluent parameter", [&] { return ruvel_fluent_new(env, "f", b, nullptr, 0, duplicate, 2).repr; },
         "RedefinitionError: Parameter 'p' already defined for this fluent"},
        {"repeated constant parameter",
         [&] { return ruvel_constant_new(env, "c", b, nullptr, 0, duplicate, 2, v).repr; },
         "RedefinitionError: Parameter 'p' already defined for this constant"},
        {"error value before the environment",
         [&] { return ruvel_constant_new(bad_env, "c", b, nullptr, 0, nullptr, 0, ruvel_function_value{nullptr}).repr; },
         kDeref},
        {"error field value",
         [&] { return ruvel_constant_field_new(env, "c", b, nullptr, 0, nullptr, 0, field_instances, bad_values, 1).repr; },
         kDeref},
        {"null path array with a count",
         [&] { return ruvel_fluent_new(env, "f", b, nullptr, 3, nullptr, 0).repr; },
         "InvalidParameterError: A null array was passed with 3 elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Needed between cases: the two cases with an error value both expect kDeref, so a second
        // call that failed without a message would pass on the text left by the first.
        ruvel_reset_error_message();
        EXPECT_EQ(c.call(), nullptr);
        EXPECT_EQ(last_error(), c.text);
    }
}

TEST_F(SymbolsTest, ConstantValuesAndFields) {
    ruvel_type b = boolean();
    ruvel_expr t = ruvel_expr_make_true(env);
    // A function value holding just a default is enough for a constant without parameters: the
    // default is what is read back below.
    ruvel_function_value v = keep(ruvel_function_value_new_default_value(t));
    ruvel_constant c = keep(ruvel_constant_new(env, "c", b, nullptr, 0, nullptr, 0, v));
    EXPECT_STREQ(ruvel_constant_get_name(c), "c");
    EXPECT_EQ(ruvel_constant_get_arity(c), 0);
    EXPECT_EQ(take_text(ruvel_constant_get_anml(c)), "c");
    EXPECT_EQ(ruvel_type_equality(keep(ruvel_constant_get_type(c)), b), 1);
    ruvel_function_value got = keep(ruvel_constant_get_value(c));
    EXPECT_TRUE(ruvel_expr_equality(ruvel_function_value_get_default_value(got), t));

    // A field has no top-level value: the error handle, nothing failed.
    ruvel_type robot = user_type("Robot");
    ruvel_instance r1 = instance("r1", robot);
    ruvel_instance instances[] = {r1};
    ruvel_function_value values[] = {v};
    // The two arrays run in parallel under the single count at the end: instances[0] gets
    // values[0].
    ruvel_constant field = keep(ruvel_constant_field_new(env, "charged", b, nullptr, 0, nullptr, 0, instances, values, 1));
    // Stops the test if the field was not made; otherwise the error handle expected below could
    // come from a bad field instead of from a field without a top-level value.
    ASSERT_FALSE(ruvel_constant_is_error(field));
    ruvel_reset_error_message();
    ruvel_function_value none = ruvel_constant_get_value(field);
    EXPECT_TRUE(ruvel_function_value_is_error(none));
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
    // Destroying an error handle succeeds, so a host may destroy whatever it was given without
    // testing it first.
    EXPECT_EQ(ruvel_function_value_destroy(none), 0);
}

TEST_F(SymbolsTest, ConstantParametersIterateInOrder) {
    ruvel_type b = boolean();
    ruvel_type robot = user_type("Robot");
    // Declared as z, then a, so that a list sorted by name would fail the checks below.
    ruvel_param params[] = {param("z", robot), param("a", robot)};
    ruvel_constant c = keep(ruvel_constant_new(env, "near", b, nullptr, 0, params, 2, keep(ruvel_function_value_new())));
    EXPECT_EQ(ruvel_constant_get_arity(c), 2);
    EXPECT_EQ(names(keep(ruvel_constant_get_parameters(c))), (std::vector<std::string>{"z", "a"}));
    EXPECT_EQ(take_text(ruvel_constant_get_anml(c)), "near(Robot z, Robot a)");
}

TEST_F(SymbolsTest, FunctionValueLookupFallsBackToPrefixesOfValues) {
    ruvel_type robot = user_type("Robot");
    ruvel_expr a = ruvel_expr_make_instance_reference(env, instance("a", robot));
    ruvel_expr b = ruvel_expr_make_instance_reference(env, instance("b", robot));
    ruvel_expr c = ruvel_expr_make_instance_reference(env, instance("c", robot));
    ruvel_expr p = ruvel_expr_make_parameter_reference(env, param("p", robot));
    ruvel_expr zero = integer(0), five = integer(5);
    ruvel_function_value table = keep(ruvel_function_value_new_default_value(zero));
    ruvel_expr key[] = {a};
    // The table now holds two entries: () gives 0, the default, and (a) gives 5.
    ASSERT_EQ(ruvel_function_value_add_assignment(table, key, 1, five), 0);

    struct Case {
        const char* label;
        std::vector<ruvel_expr> args;
        ruvel_expr expected;
    };
    // A lookup without an entry of its own drops arguments from the end until one matches. (a, b)
    // is not stored, so (a) answers with 5; (c, b) goes through (c) to () and gives 0. A parameter
    // reference is not a value, so (p) gives the error handle even though a default exists.
    const Case cases[] = {
        {"(a)", {a}, five},
        {"(a, b)", {a, b}, five},
        {"(c)", {c}, zero},
        {"(c, b)", {c, b}, zero},
        {"()", {}, zero},
        {"(p): not a value", {p}, ruvel_expr{nullptr}},
    };
    ruvel_reset_error_message();
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.label);
        std::vector<ruvel_expr> args = cs.args;
        // For (p) both sides are error handles, and the check relies on those two comparing equal.
        EXPECT_TRUE(ruvel_expr_equality(
            ruvel_function_value_get_assignment(table, args.data(), static_cast<int>(args.size())), cs.expected));
    }
    // The message was cleared once before the loop, so this covers all the lookups, the one
    // refused for (p) included.
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

TEST_F(SymbolsTest, FunctionValueWritesReplaceAndReportFailureWithOne) {
    ruvel_expr one = integer(1), two = integer(2);
    ruvel_function_value table = keep(ruvel_function_value_new());
    ruvel_reset_error_message();
    // A table made without a default answers with the error handle and no message: a missing
    // default is not a failure.
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_function_value_get_default_value(table)));
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
    ruvel_expr key[] = {one};
    EXPECT_EQ(ruvel_function_value_add_assignment(table, key, 1, one), 0);
    // Same key as the line before: the entry (1) goes from 1 to 2, and the second write reports
    // success, not a duplicate.
    EXPECT_EQ(ruvel_function_value_add_assignment(table, key, 1, two), 0);
    EXPECT_TRUE(ruvel_expr_equality(ruvel_function_value_get_assignment(table, key, 1), two));
    EXPECT_EQ(ruvel_function_value_set_default_value(table, one), 0);
    EXPECT_TRUE(ruvel_expr_equality(ruvel_function_value_get_default_value(table), one));

    EXPECT_EQ(ruvel_function_value_set_default_value(table, ruvel_expr{nullptr}), 1);
    EXPECT_EQ(last_error(), kDeref);
    // The next failure gives the same text, so the old message has to be cleared or it would
    // satisfy the check by itself.
    ruvel_reset_error_message();
    ruvel_expr bad_key[] = {ruvel_expr{nullptr}};
    EXPECT_EQ(ruvel_function_value_add_assignment(table, bad_key, 1, one), 1);
    EXPECT_EQ(last_error(), kDeref);
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_function_value_add_assignment(ruvel_function_value{nullptr}, key, 1, one), 1);
    EXPECT_EQ(last_error(), kDeref);
    EXPECT_EQ(ruvel_function_value_add_assignment(table, nullptr, 1, one), 1);
    EXPECT_EQ(last_error(), "InvalidParameterError: A null array was passed with 1 elements");
}

TEST_F(SymbolsTest, FunctionValueEntriesAreReadByPosition) {
    ruvel_expr one = integer(1), two = integer(2), three = integer(3);
    ruvel_function_value table = keep(ruvel_function_value_new_default_value(three));
    ruvel_expr key[] = {one, two};
    ASSERT_EQ(ruvel_function_value_add_assignment(table, key, 2, three), 0);
    ruvel_reset_error_message();
    // Two entries: the default (empty tuple) and (1, 2), in the table's own order.
    int found_pair = 0, found_default = 0;
    // The order of the entries is not fixed, so the loop tells them apart by content: the default
    // has an empty tuple and no parameter 0, while the pair starts with 1. The counts after the
    // loop make sure each was met exactly once.
    for (unsigned i = 0; i < 2; ++i) {
        ruvel_expr first = ruvel_function_value_get_jth_param_of_ith_assignment(table, i, 0);
        if (ruvel_expr_is_error(first)) {
            ++found_default;
            EXPECT_TRUE(ruvel_expr_is_error(ruvel_function_value_get_jth_param_of_ith_assignment(table, i, 5)));
        } else {
            ++found_pair;
            EXPECT_TRUE(ruvel_expr_equality(first, one));
            EXPECT_TRUE(ruvel_expr_equality(ruvel_function_value_get_jth_param_of_ith_assignment(table, i, 1), two));
            // Position 2 is one past the end of the pair (1, 2).
            EXPECT_TRUE(ruvel_expr_is_error(ruvel_function_value_get_jth_param_of_ith_assignment(table, i, 2)));
        }
    }
    EXPECT_EQ(found_pair, 1);
    EXPECT_EQ(found_default, 1);
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_function_value_get_jth_param_of_ith_assignment(table, 2, 0)));
    // None of the reads past a tuple or past the last entry leaves a message, so a host can walk a
    // table until it meets the error handle.
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

TEST_F(SymbolsTest, ParametersAreNeverSharedAndKeepTheirType) {
    ruvel_type robot = user_type("Robot");
    ruvel_param a = param("r", robot);
    ruvel_param b = param("r", robot);
    EXPECT_EQ(ruvel_param_equality(a, b), 0);
    EXPECT_STREQ(ruvel_param_get_name(a), "r");
    EXPECT_EQ(ruvel_type_equality(keep(ruvel_param_get_type(a)), robot), 1);
    // The type handle is converted before the name.
    EXPECT_TRUE(ruvel_param_is_error(ruvel_parameter_new(nullptr, ruvel_type{nullptr})));
    // Both arguments were bad and the type's error is the one reported; with a good type, the null
    // name is reported next.
    EXPECT_EQ(last_error(), kDeref);
    EXPECT_TRUE(ruvel_param_is_error(ruvel_parameter_new(nullptr, robot)));
    EXPECT_EQ(last_error(), kNullText);
}

TEST_F(SymbolsTest, InstancesAreOnePerNameAndUserType) {
    ruvel_type robot = user_type("Robot");
    ruvel_instance a = instance("r1", robot);
    // Unlike parameters, instances are shared: the same name and user type give an equal instance
    // on a second make.
    EXPECT_EQ(ruvel_instance_equality(a, instance("r1", robot)), 1);
    EXPECT_EQ(ruvel_instance_equality(a, instance("r2", robot)), 0);
    EXPECT_STREQ(ruvel_instance_get_name(a), "r1");
    ruvel_type back = keep(ruvel_instance_get_type(a));
    EXPECT_EQ(ruvel_type_equality(back, robot), 1);
    EXPECT_STREQ(ruvel_type_get_name(back), "Robot");
}

TEST_F(SymbolsTest, InstanceMakerChecksTheTypeFirstAndItsKind) {
    EXPECT_TRUE(ruvel_instance_is_error(ruvel_instance_new(ruvel_env{nullptr}, "o", ruvel_type{nullptr})));
    EXPECT_EQ(last_error(), kDeref);
    EXPECT_TRUE(ruvel_instance_is_error(ruvel_instance_new(env, "o", boolean())));
    EXPECT_EQ(last_error(), "InvalidParameterError: A user type was expected, got boolean");
    EXPECT_TRUE(ruvel_instance_is_error(ruvel_instance_new(env, "o", keep(ruvel_integer_type_lub(env, 0, 3)))));
    // The message spells out the refused type with its bounds, so a bounded integer reads
    // differently from a plain one.
    EXPECT_EQ(last_error(), "InvalidParameterError: A user type was expected, got integer [0, 3]");
    EXPECT_TRUE(ruvel_instance_is_error(ruvel_instance_new(env, nullptr, user_type("T"))));
    EXPECT_EQ(last_error(), kNullText);
}

TEST_F(SymbolsTest, TypesHeldWeaklyExpireWithTheirLastHandle) {
    // This must stay the only handle on the type. Another one still held would keep the type
    // alive, and the reads below would succeed.
    ruvel_type robot = ruvel_user_type_new(env, "Robot");
    ruvel_param p = param("r", robot);
    ruvel_fluent f = fluent("busy", robot);
    ruvel_instance o = instance("r1", robot);
    // The parameter, fluent and instance made from the type do not keep it alive. Their own
    // handles stay valid, but asking them for the type now fails as expired.
    ruvel_type_destroy(robot);
    struct Case {
        const char* label;
        std::function<void*()> call;
    };
    const Case cases[] = {
        {"parameter", [&] { return ruvel_param_get_type(p).repr; }},
        {"fluent", [&] { return ruvel_fluent_get_type(f).repr; }},
        {"instance", [&] { return ruvel_instance_get_type(o).repr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // All the cases expect the same text, so without this the later ones would pass on the
        // message of the first.
        ruvel_reset_error_message();
        EXPECT_EQ(c.call(), nullptr);
        EXPECT_EQ(last_error(), kExpired);
    }
}

}  // namespace
}  // namespace capi_test
