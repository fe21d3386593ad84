// Iterator handles: order, end of iteration, independence of element handles
// and the owner kept alive by the iterator.
#include "capi_fixture.h"

namespace capi_test {
namespace {

using IteratorsTest = CapiTest;

// The problem is built with no objects, so its action iterator is at the end from the first call.
// A host walks an iterator until it gets the error handle, so reaching the end must not look like
// a failure: the last error has to stay as it was.
TEST_F(IteratorsTest, EndIsSilentAndStaysAtTheEnd) {
    ruvel_problem p = keep(ruvel_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    ruvel_action_iter it = keep(ruvel_problem_get_actions(p));
    // A message is put in place first so that an end which cleared it would be caught as well as
    // an end which wrote its own.
    EXPECT_EQ(ruvel_env_get_warning(env, 3), nullptr);  // sets some last error
    const std::string before = last_error();
    // The first round reaches the end; the other two ask again, and must get the same error handle
    // and the same untouched message.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ruvel_action_is_error(ruvel_action_iter_next(it)));
        EXPECT_EQ(last_error(), before);
    }
}

TEST_F(IteratorsTest, ErrorIteratorFailsOnNextAndIsIgnoredOnDestroy) {
    struct Case {
        const char* label;
        // The element handles have different types, so each row reduces its own to the `repr`
        // pointer and one loop can check them all.
        std::function<void*()> next;
        std::function<int()> destroy;
    };
    // A new iterator kind needs a row here. Each lambda builds its own null handle, so there is
    // nothing to keep or release between calls.
    const Case cases[] = {
        {"action", [] { return ruvel_action_iter_next(ruvel_action_iter{nullptr}).repr; },
         [] { return ruvel_action_iter_destroy(ruvel_action_iter{nullptr}); }},
        {"fluent", [] { return ruvel_fluent_iter_next(ruvel_fluent_iter{nullptr}).repr; },
         [] { return ruvel_fluent_iter_destroy(ruvel_fluent_iter{nullptr}); }},
        {"constant", [] { return ruvel_constant_iter_next(ruvel_constant_iter{nullptr}).repr; },
         [] { return ruvel_constant_iter_destroy(ruvel_constant_iter{nullptr}); }},
        {"instance", [] { return ruvel_instance_iter_next(ruvel_instance_iter{nullptr}).repr; },
         [] { return ruvel_instance_iter_destroy(ruvel_instance_iter{nullptr}); }},
        {"param", [] { return ruvel_param_iter_next(ruvel_param_iter{nullptr}).repr; },
         [] { return ruvel_param_iter_destroy(ruvel_param_iter{nullptr}); }},
        {"expr", [] { return ruvel_expr_iter_next(ruvel_expr_iter{nullptr}).repr; },
         [] { return ruvel_expr_iter_destroy(ruvel_expr_iter{nullptr}); }},
        {"ttplan step", [] { return ruvel_ttplan_step_iter_next(ruvel_ttplan_step_iter{nullptr}).repr; },
         [] { return ruvel_ttplan_step_iter_destroy(ruvel_ttplan_step_iter{nullptr}); }},
        {"potplan step", [] { return ruvel_potplan_step_iter_next(ruvel_potplan_step_iter{nullptr}).repr; },
         [] { return ruvel_potplan_step_iter_destroy(ruvel_potplan_step_iter{nullptr}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The previous row ended with a failing `next`, whose message would otherwise make the
        // null check below fail from the second row on.
        ruvel_reset_error_message();
        // Destroy is tried before `next`, because its silence can only be seen while no message is
        // set.
        EXPECT_EQ(c.destroy(), 0);
        EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
        EXPECT_EQ(c.next(), nullptr);
        EXPECT_EQ(last_error(), kDeref);
    }
}

TEST_F(IteratorsTest, TwoIteratorsGiveTwoEqualHandlesThatOutliveThem) {
    ruvel_action b = action("b");
    ruvel_problem p = keep(ruvel_problem_new(env, &b, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    // The iterators are not passed to `keep`, since the test destroys them itself before it reads
    // an element again.
    ruvel_action_iter first = ruvel_problem_get_actions(p);
    ruvel_action_iter second = ruvel_problem_get_actions(p);
    ruvel_action x = keep(ruvel_action_iter_next(first));
    ruvel_action y = keep(ruvel_action_iter_next(second));
    // Different pointers but equal actions: each call to `next` gives the host a handle of its
    // own, so `x` and `y` are each passed to `keep`.
    EXPECT_NE(x.repr, y.repr);
    EXPECT_EQ(ruvel_action_equality(x, y), 1);
    EXPECT_EQ(ruvel_action_iter_destroy(first), 0);
    EXPECT_EQ(ruvel_action_iter_destroy(second), 0);
    // Read after both iterators are gone, which shows that an element handle does not lean on the
    // iterator it came from.
    EXPECT_STREQ(ruvel_action_get_name(x), "b");
}

// The owner of the container may be released by the host mid-walk: the
// iterator holds it.
TEST_F(IteratorsTest, IteratorsKeepTheirOwnerAlive) {
    ruvel_type b = boolean();
    ruvel_type robot = user_type("Robot");
    ruvel_fluent on = fluent("on", b);
    ruvel_expr e1 = ruvel_expr_make_assign(env, ref(on), ruvel_expr_make_true(env));
    ruvel_expr e2 = ruvel_expr_make_temporal_expression(env, ruvel_expr_make_point_interval(env, ruvel_expr_make_end_anchor(env)),
                                                        ruvel_expr_make_not(env, ref(on)));
    ruvel_action acts[] = {action("a"), action("b")};
    ruvel_fluent fls[] = {on, fluent("off", b)};
    ruvel_instance ins[] = {instance("r1", robot), instance("r2", robot)};
    ruvel_expr exprs[] = {e1, e2};
    // `p` is not passed to `keep` because it is destroyed halfway through the test.
    ruvel_problem p = ruvel_problem_new(env, acts, 2, fls, 2, nullptr, 0, ins, 2, &robot, 1, exprs, 2);
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();

    // All five iterators are made before the problem is destroyed and none is advanced until
    // afterwards, so every element is fetched without the host's problem handle.
    ruvel_action_iter actions = keep(ruvel_problem_get_actions(p));
    ruvel_fluent_iter fluents = keep(ruvel_problem_get_fluents(p));
    ruvel_instance_iter instances = keep(ruvel_problem_get_instances(p));
    ruvel_instance_iter typed = keep(ruvel_problem_get_user_type_instances(p, robot));
    ruvel_expr_iter expressions = keep(ruvel_problem_get_expressions(p));
    ruvel_problem_destroy(p);

    EXPECT_EQ(names(actions), (std::vector<std::string>{"a", "b"}));
    // The fluents were given as `on`, `off` and come back as `off`, `on`, so the order is not that
    // of the array. The other arrays were already in name order and would not show this.
    EXPECT_EQ(names(fluents), (std::vector<std::string>{"off", "on"}));
    EXPECT_EQ(names(instances), (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(names(typed), (std::vector<std::string>{"r1", "r2"}));
    // Only the number of expressions is checked here, so their order is left open.
    EXPECT_EQ(texts(expressions).size(), 2u);
}

TEST_F(IteratorsTest, ParameterAndExpressionIteratorsKeepTheirObjectAlive) {
    ruvel_type robot = user_type("Robot");
    ruvel_param p1 = param("x", robot);
    ruvel_param p2 = param("y", robot);
    // The same two parameters serve the action, the fluent and the constant, so one expected list
    // fits all three walks.
    ruvel_param params[] = {p1, p2};
    ruvel_expr e = ruvel_expr_make_temporal_expression(env, ruvel_expr_make_point_interval(env, ruvel_expr_make_start_anchor(env)), ruvel_expr_make_true(env));
    ruvel_action a = ruvel_action_new(env, "act", nullptr, 0, params, 2, &e, 1, nullptr, 0);
    ruvel_fluent f = ruvel_fluent_new(env, "f", robot, nullptr, 0, params, 2);
    ruvel_constant c = ruvel_constant_new(env, "c", robot, nullptr, 0, params, 2, keep(ruvel_function_value_new()));
    ruvel_param_iter action_params = keep(ruvel_action_get_parameters(a));
    ruvel_expr_iter action_exprs = keep(ruvel_action_get_expressions(a));
    ruvel_param_iter fluent_params = keep(ruvel_fluent_get_parameters(f));
    ruvel_param_iter constant_params = keep(ruvel_constant_get_parameters(c));
    // The owners go before any iterator has been advanced, so the names and texts below can only
    // come from what the iterators hold.
    ruvel_action_destroy(a);
    ruvel_fluent_destroy(f);
    ruvel_constant_destroy(c);

    const std::vector<std::string> xy{"x", "y"};
    EXPECT_EQ(names(action_params), xy);
    EXPECT_EQ(names(fluent_params), xy);
    EXPECT_EQ(names(constant_params), xy);
    // The expected text is printed from `e` itself, so the check does not depend on how the
    // library writes the expression.
    EXPECT_EQ(texts(action_exprs), (std::vector<std::string>{take_text(ruvel_expr_get_anml(e))}));
}

}  // namespace
}  // namespace capi_test
