// Last error, version, handle checks, destroyers, equalities and hashes.
#include <cstring>

#include "capi_fixture.h"

namespace capi_test {
namespace {

using FrameTest = CapiTest;

// The last error outlives the call that set it, so the test resets it first instead of relying on
// which tests ran earlier. A count getter has no handle to return on failure, so it reports -1 and
// leaves the reason in the message. The final reset runs with no message stored, showing that a
// repeated reset is harmless.
TEST(CapiLastError, IsNullBeforeAnyFailureAndAfterReset) {
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
    ruvel_env bad{nullptr};
    EXPECT_EQ(ruvel_env_get_warnings_num(bad), -1);
    EXPECT_EQ(last_error(), kDeref);
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

// A successful call does not clear the message, so a non-null last error does not prove that the
// latest call failed. Callers have to look at the returned handle or code first and read the
// message only after a failure. The sequence is failure, success, failure: the message stays
// kDeref across the success and changes only with the second failure.
TEST_F(FrameTest, SuccessKeepsTheEarlierFailureAndAFailureReplacesIt) {
    ruvel_type bad = ruvel_integer_type(ruvel_env{nullptr});
    EXPECT_TRUE(ruvel_type_is_error(bad));
    EXPECT_EQ(last_error(), kDeref);

    ruvel_type ok = keep(ruvel_integer_type(env));
    EXPECT_FALSE(ruvel_type_is_error(ok));
    EXPECT_EQ(last_error(), kDeref);

    // The environment is valid here, so the failure comes from the option name, and the new text
    // must fully replace kDeref.
    EXPECT_EQ(ruvel_env_set_integer_option(env, "no-such-option", 1), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: Undefined option no-such-option");
}

// Later calls are compared with EXPECT_EQ on the pointers, not on the characters, so the same
// address must come back before, during and after the life of an environment. The text therefore
// does not belong to the environment, and destroying one leaves the pointer usable.
TEST(CapiVersion, IsTheSameStaticTextWithOrWithoutEnvironment) {
    const char* first = ruvel_get_version();
    EXPECT_STREQ(first, "Ruvel v0.0.1");
    ruvel_env env = ruvel_env_new();
    EXPECT_EQ(ruvel_get_version(), first);
    ruvel_env_destroy(env);
    EXPECT_EQ(ruvel_get_version(), first);
}

TEST(CapiHandleChecks, AnswerOneForErrorHandlesOnly) {
    int dummy = 0;
    // Points at a plain int, not at a real object of any handle type, so a check may only compare
    // repr with null and must not read through it.
    void* some = &dummy;
    // Every check with the error handle and with a non-null repr.
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // wraps the raw pointer in its own handle struct, which lets unrelated handle types share
        // one table and one loop.
        int (*check)(void*);
    };
    const Case cases[] = {
        {"env", [](void* r) { return ruvel_env_is_error(ruvel_env{r}); }},
        {"problem", [](void* r) { return ruvel_problem_is_error(ruvel_problem{r}); }},
        {"type", [](void* r) { return ruvel_type_is_error(ruvel_type{r}); }},
        {"fluent", [](void* r) { return ruvel_fluent_is_error(ruvel_fluent{r}); }},
        {"constant", [](void* r) { return ruvel_constant_is_error(ruvel_constant{r}); }},
        {"function_value", [](void* r) { return ruvel_function_value_is_error(ruvel_function_value{r}); }},
        {"action", [](void* r) { return ruvel_action_is_error(ruvel_action{r}); }},
        {"simulated_effect", [](void* r) { return ruvel_simulated_effect_is_error(ruvel_simulated_effect{r}); }},
        {"instance", [](void* r) { return ruvel_instance_is_error(ruvel_instance{r}); }},
        {"param", [](void* r) { return ruvel_param_is_error(ruvel_param{r}); }},
        {"expr", [](void* r) { return ruvel_expr_is_error(ruvel_expr{r}); }},
        {"ttplan", [](void* r) { return ruvel_ttplan_is_error(ruvel_ttplan{r}); }},
        {"ttplan_step", [](void* r) { return ruvel_ttplan_step_is_error(ruvel_ttplan_step{r}); }},
        {"potplan", [](void* r) { return ruvel_potplan_is_error(ruvel_potplan{r}); }},
        {"potplan_step", [](void* r) { return ruvel_potplan_step_is_error(ruvel_potplan_step{r}); }},
        {"simulator", [](void* r) { return ruvel_simulator_is_error(ruvel_simulator{r}); }},
        {"fluent_iter", [](void* r) { return ruvel_fluent_iter_is_error(ruvel_fluent_iter{r}); }},
        {"constant_iter", [](void* r) { return ruvel_constant_iter_is_error(ruvel_constant_iter{r}); }},
        {"action_iter", [](void* r) { return ruvel_action_iter_is_error(ruvel_action_iter{r}); }},
        {"instance_iter", [](void* r) { return ruvel_instance_iter_is_error(ruvel_instance_iter{r}); }},
        {"param_iter", [](void* r) { return ruvel_param_iter_is_error(ruvel_param_iter{r}); }},
        {"expr_iter", [](void* r) { return ruvel_expr_iter_is_error(ruvel_expr_iter{r}); }},
        {"ttplan_step_iter", [](void* r) { return ruvel_ttplan_step_iter_is_error(ruvel_ttplan_step_iter{r}); }},
        {"potplan_step_iter", [](void* r) { return ruvel_potplan_step_iter_is_error(ruvel_potplan_step_iter{r}); }},
    };
    ruvel_reset_error_message();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.check(nullptr), 1);
        EXPECT_EQ(c.check(some), 0);
    }
    // The state handle stands outside the table and is tried only with a null repr. The line after
    // it confirms that asking about an error handle is not itself recorded as a failure.
    EXPECT_EQ(ruvel_state_is_error(ruvel_state{nullptr}), 1);
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

// Destroying an error handle counts as success, with result 0 and no message, so cleanup code can
// destroy whatever a constructor returned without testing it first. The message is read once at
// the end, after all the calls, so a failure there does not say which destroyer set it.
TEST(CapiDestroyers, ReturnZeroForErrorHandlesAndLeaveTheLastErrorAlone) {
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_type_destroy(ruvel_type{nullptr}), 0);
    EXPECT_EQ(ruvel_state_destroy(ruvel_state{nullptr}), 0);
    EXPECT_EQ(ruvel_action_destroy(ruvel_action{nullptr}), 0);
    EXPECT_EQ(ruvel_problem_destroy(ruvel_problem{nullptr}), 0);
    EXPECT_EQ(ruvel_instance_destroy(ruvel_instance{nullptr}), 0);
    EXPECT_EQ(ruvel_ttplan_step_destroy(ruvel_ttplan_step{nullptr}), 0);
    EXPECT_EQ(ruvel_fluent_destroy(ruvel_fluent{nullptr}), 0);
    EXPECT_EQ(ruvel_constant_destroy(ruvel_constant{nullptr}), 0);
    EXPECT_EQ(ruvel_function_value_destroy(ruvel_function_value{nullptr}), 0);
    EXPECT_EQ(ruvel_parameter_destroy(ruvel_param{nullptr}), 0);
    EXPECT_EQ(ruvel_simulated_effect_destroy(ruvel_simulated_effect{nullptr}), 0);
    EXPECT_EQ(ruvel_ttplan_destroy(ruvel_ttplan{nullptr}), 0);
    EXPECT_EQ(ruvel_potplan_destroy(ruvel_potplan{nullptr}), 0);
    EXPECT_EQ(ruvel_simulator_destroy(ruvel_simulator{nullptr}), 0);
    EXPECT_EQ(ruvel_potplan_step_destroy(ruvel_potplan_step{nullptr}), 0);
    EXPECT_EQ(ruvel_env_destroy(ruvel_env{nullptr}), 0);
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

// Each getter call returns a new handle with its own repr, even for the same type, so handles must
// be compared through the equality function and not by repr. Both are destroyed by hand because
// neither goes through keep.
TEST_F(FrameTest, TwoHandlesOnOneObjectAreEqualWithEqualHashesAndIndependentLives) {
    ruvel_type range = keep(ruvel_integer_type_lub(env, 0, 10));
    ruvel_fluent f = fluent("level", range);
    ruvel_type first = ruvel_fluent_get_type(f);
    ruvel_type second = ruvel_fluent_get_type(f);
    EXPECT_NE(first.repr, second.repr);
    EXPECT_EQ(ruvel_type_equality(first, second), 1);
    EXPECT_EQ(ruvel_type_get_hash(first), ruvel_type_get_hash(second));
    EXPECT_EQ(ruvel_type_destroy(first), 0);
    // Runs after first is gone: the remaining handle must still reach the type and equal the one
    // the fluent was built with.
    EXPECT_EQ(ruvel_type_equality(second, range), 1);
    // The name is read before second is destroyed, and its bounds are the 0 and 10 passed in
    // above.
    EXPECT_STREQ(ruvel_type_get_name(second), "integer [0, 10]");
    ruvel_type_destroy(second);
}

// The result 0 means a valid comparison with a negative answer, as opposed to -1 for a failed one.
// The two fluents share a type and differ only by name, so the name alone must be enough to tell
// them apart.
TEST_F(FrameTest, EqualityTellsDifferentObjectsApart) {
    ruvel_type t = boolean();
    ruvel_fluent a = fluent("a", t);
    ruvel_fluent b = fluent("b", t);
    EXPECT_EQ(ruvel_fluent_equality(a, b), 0);
    EXPECT_EQ(ruvel_fluent_equality(a, a), 1);
    EXPECT_EQ(ruvel_type_equality(t, keep(ruvel_integer_type(env))), 0);
}

// Unlike the other handle types, an error expression is an ordinary operand: two of them are
// equal, one differs from a real expression, and its hash is 0. None of this sets the last error,
// so a 0 hash is no sign of failure here. Building the true constant twice must give equal handles
// with equal hashes.
TEST_F(FrameTest, ExpressionEqualityAndHashNeverFail) {
    ruvel_reset_error_message();
    ruvel_expr none{nullptr};
    ruvel_expr t = ruvel_expr_make_true(env);
    EXPECT_EQ(ruvel_expr_equality(none, none), 1);
    EXPECT_EQ(ruvel_expr_equality(none, t), 0);
    EXPECT_EQ(ruvel_expr_equality(t, ruvel_expr_make_true(env)), 1);
    EXPECT_EQ(ruvel_expr_get_hash(none), 0u);
    EXPECT_EQ(ruvel_expr_get_hash(t), ruvel_expr_get_hash(ruvel_expr_make_true(env)));
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

// For these handle types an error handle makes the call fail: equality gives -1, and the hash,
// being unsigned, gives 0 with a message. The table puts the error handle second for fluent,
// action and param, and first for constant, instance and type, so both operand positions are
// covered across the table, though not for each type.
TEST_F(FrameTest, ConvertingEqualitiesAndHashesFailOnErrorHandles) {
    ruvel_type t = boolean();
    ruvel_fluent f = fluent("f", t);
    ruvel_param p = param("p", t);
    ruvel_type u = user_type("U");
    ruvel_instance o = instance("o", u);
    ruvel_action a = action("a");
    ruvel_function_value v = keep(ruvel_function_value_new_default_value(ruvel_expr_make_true(env)));
    ruvel_constant c = keep(ruvel_constant_new(env, "c", t, nullptr, 0, nullptr, 0, v));

    struct Case {
        const char* name;
        // Needs std::function, not a function pointer, because the lambdas capture the local
        // handles by reference. Those locals must stay alive until the loop has run.
        std::function<int()> equality;
        std::function<unsigned()> hash;
    };
    const Case cases[] = {
        {"fluent", [&] { return ruvel_fluent_equality(f, ruvel_fluent{nullptr}); },
         [&] { return ruvel_fluent_get_hash(ruvel_fluent{nullptr}); }},
        {"constant", [&] { return ruvel_constant_equality(ruvel_constant{nullptr}, c); },
         [&] { return ruvel_constant_get_hash(ruvel_constant{nullptr}); }},
        {"action", [&] { return ruvel_action_equality(a, ruvel_action{nullptr}); },
         [&] { return ruvel_action_get_hash(ruvel_action{nullptr}); }},
        {"instance", [&] { return ruvel_instance_equality(ruvel_instance{nullptr}, o); },
         [&] { return ruvel_instance_get_hash(ruvel_instance{nullptr}); }},
        {"param", [&] { return ruvel_param_equality(p, ruvel_param{nullptr}); },
         [&] { return ruvel_param_get_hash(ruvel_param{nullptr}); }},
        {"type", [&] { return ruvel_type_equality(ruvel_type{nullptr}, t); },
         [&] { return ruvel_type_get_hash(ruvel_type{nullptr}); }},
    };
    // This c hides the constant c inside the loop only. The lambdas were bound to the constant
    // earlier, and the last line of the test uses it again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ruvel_reset_error_message();
        EXPECT_EQ(c.equality(), -1);
        EXPECT_EQ(last_error(), kDeref);
        // Both calls leave the same message, so without this reset the hash check would pass on
        // the text left by the equality call.
        ruvel_reset_error_message();
        EXPECT_EQ(c.hash(), 0u);
        EXPECT_EQ(last_error(), kDeref);
    }
    // Hashes of live objects are those of equal handles.
    ruvel_fluent again = keep(ruvel_fluent_new(env, "f", t, nullptr, 0, nullptr, 0));
    // The second fluent is built separately with the same name and type, so the hash must depend
    // on the content and not on the handle.
    EXPECT_EQ(ruvel_fluent_get_hash(f), ruvel_fluent_get_hash(again));
    EXPECT_EQ(ruvel_constant_get_hash(c), ruvel_constant_get_hash(c));
}

}  // namespace
}  // namespace capi_test
