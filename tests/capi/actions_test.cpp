// Actions and simulated effects.
#include "capi_fixture.h"

namespace capi_test {
namespace {

// Adds one builder to the shared fixture. The environment and the short makers used below, such as
// integer, fluent, ref and action, are inherited from CapiTest.
class ActionsTest : public CapiTest {
protected:
    // [0, 5] closed interval on integer constants, with the duration in it.
    ruvel_expr uncertain_duration() {
        // The interval is an expression of its own. The in-assign on the next line ties the
        // duration anchor to it, so the duration may take a value from 0 to 5 instead of one fixed
        // value.
        ruvel_expr interval = ruvel_expr_make_closed_interval(env, integer(0), integer(5));
        return ruvel_expr_make_in_assign(env, ruvel_expr_make_duration_anchor(env), interval);
    }
};

// Stands in where a non-null callback is required. It writes nothing, which is enough because
// these tests make effects but run no planner or simulator over them.
void no_effect(ruvel_classical_state, ruvel_interpretation, ruvel_vector_expr, ruvel_vector_expr, void*) {}

TEST_F(ActionsTest, TopLevelActionWithNoPathReadsBack) {
    ruvel_type robot = user_type("Robot");
    ruvel_fluent on = fluent("on", boolean());
    // The effect holds at a single point, the start anchor, and says nothing about the duration.
    // That is why the uncertainty check below expects 0.
    ruvel_expr set_on = ruvel_expr_make_temporal_expression(
        env, ruvel_expr_make_point_interval(env, ruvel_expr_make_start_anchor(env)), ruvel_expr_make_assign(env, ref(on), ruvel_expr_make_true(env)));
    // Both parameters share the type Robot and differ only in name, so the later check on "r", "s"
    // depends on names and on the order given here.
    ruvel_action a = action("switch", {set_on}, {param("r", robot), param("s", robot)});
    // An ASSERT, because the remaining checks read from this action and would tell nothing if it
    // were the error handle.
    ASSERT_FALSE(ruvel_action_is_error(a));
    EXPECT_STREQ(ruvel_action_get_name(a), "switch");
    EXPECT_EQ(ruvel_action_is_temporally_uncertain(a), 0);
    EXPECT_EQ(names(keep(ruvel_action_get_parameters(a))), (std::vector<std::string>{"r", "s"}));
    EXPECT_EQ(texts(keep(ruvel_action_get_expressions(a))).size(), 1u);
}

// Expressions come in creation order; a condition given twice comes once,
// an effect given twice twice.
TEST_F(ActionsTest, ExpressionsComeInCreationOrderAConditionOnce) {
    ruvel_fluent f = fluent("f", boolean());
    ruvel_fluent g = fluent("g", boolean());
    ruvel_expr at_start = ruvel_expr_make_point_interval(env, ruvel_expr_make_start_anchor(env));
    // The order of these three makers matters: first, second and condition are created in that
    // sequence, and the expected order below follows it. Moving one declaration past another would
    // change the expected result.
    ruvel_expr first =
        ruvel_expr_make_temporal_expression(env, at_start, ruvel_expr_make_assign(env, ref(f), ruvel_expr_make_true(env)));
    ruvel_expr second = ruvel_expr_make_temporal_expression(
        env, at_start, ruvel_expr_make_assign(env, ref(g), ruvel_expr_make_false(env)));
    ruvel_expr condition = ruvel_expr_make_temporal_expression(env, at_start, ref(f));
    // Five expressions go in, in an order unlike that of creation. Four come out: first, second,
    // second, condition. The assignment given twice stays twice, while the repeated condition
    // collapses to one.
    ruvel_action a = action("a", {condition, second, first, second, condition});
    ruvel_expr_iter it = keep(ruvel_action_get_expressions(a));
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_iter_next(it), first));
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_iter_next(it), second));
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_iter_next(it), second));
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_iter_next(it), condition));
    // A fifth call runs past the end, which the iterator reports with the error handle.
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_iter_next(it)));
}

TEST_F(ActionsTest, RepeatedParameterNameIsRefused) {
    ruvel_type b = boolean();
    // The two entries agree in type as well as in name, so a repeat is refused even when it does
    // not contradict the first.
    ruvel_param params[] = {param("x", b), param("x", b)};
    EXPECT_TRUE(ruvel_action_is_error(ruvel_action_new(env, "a", nullptr, 0, params, 2, nullptr, 0, nullptr, 0)));
    EXPECT_EQ(last_error(), "RedefinitionError: Parameter 'x' already defined for this action");
}

TEST_F(ActionsTest, EqualContentGivesOneAction) {
    ruvel_fluent f = fluent("f", boolean());
    ruvel_expr e = ruvel_expr_make_temporal_expression(
        env, ruvel_expr_make_point_interval(env, ruvel_expr_make_start_anchor(env)), ruvel_expr_make_assign(env, ref(f), ruvel_expr_make_true(env)));
    ruvel_action a = action("a", {e});
    ruvel_action b = action("a", {e});
    EXPECT_EQ(ruvel_action_equality(a, b), 1);
    // Equal actions must hash alike, or a hash table could hold the same action twice.
    EXPECT_EQ(ruvel_action_get_hash(a), ruvel_action_get_hash(b));
    // The third action has the same name but no expressions, so the name alone does not make two
    // actions equal.
    EXPECT_EQ(ruvel_action_equality(a, action("a")), 0);
}

TEST_F(ActionsTest, DurationInAnIntervalMakesAnActionTemporallyUncertain) {
    ruvel_expr d = ruvel_expr_make_duration_anchor(env);
    // The point interval at 3 leaves the duration one possible value, yet the action still counts
    // as uncertain. The in-assign form decides this, not the width of the interval; an equality
    // with 3 gives 0.
    ruvel_expr point = ruvel_expr_make_in_assign(env, d, ruvel_expr_make_point_interval(env, integer(3)));
    ruvel_expr fixed = ruvel_expr_make_equals(env, d, integer(3));
    EXPECT_EQ(ruvel_action_is_temporally_uncertain(action("interval", {uncertain_duration()})), 1);
    EXPECT_EQ(ruvel_action_is_temporally_uncertain(action("point", {point})), 1);
    EXPECT_EQ(ruvel_action_is_temporally_uncertain(action("fixed", {fixed})), 0);
}

TEST_F(ActionsTest, MakerReportsTheFirstBadArgumentInItsOrder) {
    ruvel_type b = boolean();
    const char* bad_path[] = {nullptr};
    ruvel_param bad_params[] = {ruvel_param{nullptr}};
    // Each of these arrays is itself valid and holds one null handle, so a count of 1 is true and
    // the refusal comes from the element. The last case below covers a null array.
    ruvel_expr bad_exprs[] = {ruvel_expr{nullptr}};
    ruvel_simulated_effect bad_effects[] = {ruvel_simulated_effect{nullptr}};
    ruvel_param good_params[] = {param("x", b)};
    ruvel_env bad{nullptr};
    struct Case {
        const char* label;
        // The lambdas capture the arrays and handles above by reference, which holds because they
        // are called before this test returns.
        std::function<ruvel_action()> call;
        std::string text;
    };
    // Several cases pass more than one bad argument, and the stored text shows which was met
    // first. In "path first" everything is bad, yet the null-text wording wins, so the path is
    // read before the handles. In "environment" the name is null too, yet the deref text wins, so
    // the name is read after the environment. A null array is refused only with a count above
    // zero: with 2 the message repeats the 2, while a null with 0 stands for an empty list.
    const Case cases[] = {
        {"path first", [&] { return ruvel_action_new(bad, nullptr, bad_path, 1, bad_params, 1, bad_exprs, 1, bad_effects, 1); }, kNullText},
        {"parameters", [&] { return ruvel_action_new(bad, nullptr, nullptr, 0, bad_params, 1, nullptr, 0, nullptr, 0); }, kDeref},
        {"expressions", [&] { return ruvel_action_new(env, "a", nullptr, 0, good_params, 1, bad_exprs, 1, nullptr, 0); }, kDeref},
        {"effects", [&] { return ruvel_action_new(env, "a", nullptr, 0, nullptr, 0, nullptr, 0, bad_effects, 1); }, kDeref},
        {"environment", [&] { return ruvel_action_new(bad, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }, kDeref},
        {"name", [&] { return ruvel_action_new(env, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }, kNullText},
        {"null expression array", [&] { return ruvel_action_new(env, "a", nullptr, 0, nullptr, 0, nullptr, 2, nullptr, 0); },
         "InvalidParameterError: A null array was passed with 2 elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Without the reset, a case that stored no text could pass on the text of the case before
        // it, since neighbouring cases expect the same wording.
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_action_is_error(c.call()));
        EXPECT_EQ(last_error(), c.text);
    }
}

TEST_F(ActionsTest, AccessorsRefuseTheErrorHandle) {
    ruvel_action bad{nullptr};
    EXPECT_EQ(ruvel_action_get_name(bad), nullptr);
    EXPECT_EQ(last_error(), kDeref);
    ruvel_reset_error_message();
    // The answer is -1 because 0 and 1 are both real answers to this question.
    EXPECT_EQ(ruvel_action_is_temporally_uncertain(bad), -1);
    EXPECT_EQ(last_error(), kDeref);
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_expr_iter_is_error(ruvel_action_get_expressions(bad)));
    EXPECT_EQ(last_error(), kDeref);
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_param_iter_is_error(ruvel_action_get_parameters(bad)));
    EXPECT_EQ(last_error(), kDeref);
}

TEST_F(ActionsTest, SimulatedEffectsAreMadeAnewAndJoinActions) {
    ruvel_fluent level = fluent("level", keep(ruvel_integer_type(env)));
    ruvel_expr timing = ruvel_expr_make_point_interval(env, ruvel_expr_make_end_anchor(env));
    ruvel_expr fluents[] = {ref(level)};
    int user_data = 0;
    ruvel_simulated_effect e1 = keep(ruvel_simulated_effect_new(timing, fluents, 1, no_effect, &user_data));
    ruvel_simulated_effect e2 = keep(ruvel_simulated_effect_new(timing, fluents, 1, no_effect, &user_data));
    ASSERT_FALSE(ruvel_simulated_effect_is_error(e1));
    // Unlike actions, effects are not shared by content: the same timing, fluents, callback and
    // user data still give two different pointers.
    EXPECT_NE(e1.repr, e2.repr);
    // An effect may have no fluents and no user data; the callback is what it cannot do without.
    ruvel_simulated_effect none = keep(ruvel_simulated_effect_new(timing, nullptr, 0, no_effect, nullptr));
    EXPECT_FALSE(ruvel_simulated_effect_is_error(none));

    ruvel_simulated_effect effects[] = {e1, e2};
    // Two effects alike in content are both accepted by one action.
    ruvel_action a = keep(ruvel_action_new(env, "tick", nullptr, 0, nullptr, 0, nullptr, 0, effects, 2));
    EXPECT_FALSE(ruvel_action_is_error(a));
}

TEST_F(ActionsTest, SimulatedEffectMakerRefusesBadArguments) {
    ruvel_expr timing = ruvel_expr_make_point_interval(env, ruvel_expr_make_end_anchor(env));
    ruvel_expr bad_fluents[] = {ruvel_expr{nullptr}};
    EXPECT_TRUE(ruvel_simulated_effect_is_error(ruvel_simulated_effect_new(ruvel_expr{nullptr}, nullptr, 0, no_effect, nullptr)));
    EXPECT_EQ(last_error(), kDeref);
    ruvel_reset_error_message();
    // The timing is good this time, so the deref text can only come from the null fluent in the
    // array.
    EXPECT_TRUE(ruvel_simulated_effect_is_error(ruvel_simulated_effect_new(timing, bad_fluents, 1, no_effect, nullptr)));
    EXPECT_EQ(last_error(), kDeref);
    // No reset is needed before this call: the expected wording differs from the deref text left
    // by the previous one, so a stale message would fail the check.
    EXPECT_TRUE(ruvel_simulated_effect_is_error(ruvel_simulated_effect_new(timing, nullptr, 0, nullptr, nullptr)));
    EXPECT_EQ(last_error(), "InvalidParameterError: A null callback was passed for a simulated effect");
}

}  // namespace
}  // namespace capi_test
