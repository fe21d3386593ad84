// Problems: assembly, flatness, temporal uncertainty and their lists.
#include "capi_fixture.h"

namespace capi_test {
namespace {

// Assembles problems from whichever lists a test names and reads them back through the interface.
// Parts gathers the lists, problem passes them on and registers the result for cleanup.
class ProblemsTest : public CapiTest {
protected:
    // Every list defaults to empty, so a test can name just the members it needs in a designated
    // initializer.
    struct Parts {
        std::vector<ruvel_action> actions = {};
        std::vector<ruvel_fluent> fluents = {};
        std::vector<ruvel_constant> constants = {};
        std::vector<ruvel_instance> instances = {};
        std::vector<ruvel_type> user_types = {};
        std::vector<ruvel_expr> expressions = {};
    };

    // Each list becomes a pointer and an int count, in the order the interface expects: actions,
    // fluents, constants, instances, user types, expressions. An empty vector may give a null
    // pointer, which is accepted because its count is 0.
    ruvel_problem problem(Parts p) {
        return keep(ruvel_problem_new(env, p.actions.data(), static_cast<int>(p.actions.size()), p.fluents.data(),
                                      static_cast<int>(p.fluents.size()), p.constants.data(),
                                      static_cast<int>(p.constants.size()), p.instances.data(),
                                      static_cast<int>(p.instances.size()), p.user_types.data(),
                                      static_cast<int>(p.user_types.size()), p.expressions.data(),
                                      static_cast<int>(p.expressions.size())));
    }

    // States that the duration lies somewhere in the closed interval from 1 to 4 without fixing
    // it, which is what makes an action with this expression uncertain in time.
    ruvel_expr uncertain_duration() {
        ruvel_expr interval = ruvel_expr_make_closed_interval(env, integer(1), integer(4));
        return ruvel_expr_make_in_assign(env, ruvel_expr_make_duration_anchor(env), interval);
    }
};

TEST_F(ProblemsTest, EmptyProblemIsFlatCertainAndHasEmptyLists) {
    ruvel_problem p = problem({});
    ASSERT_FALSE(ruvel_problem_is_error(p));
    EXPECT_EQ(ruvel_problem_is_flat(p), 1);
    EXPECT_EQ(ruvel_problem_has_temporal_uncertainty(p), 0);
    // Reset here so that the check at the end covers the five lists: reading an empty one to its
    // end must leave no message.
    ruvel_reset_error_message();
    EXPECT_TRUE(names(keep(ruvel_problem_get_actions(p))).empty());
    EXPECT_TRUE(names(keep(ruvel_problem_get_fluents(p))).empty());
    EXPECT_TRUE(names(keep(ruvel_problem_get_constants(p))).empty());
    EXPECT_TRUE(names(keep(ruvel_problem_get_instances(p))).empty());
    EXPECT_TRUE(texts(keep(ruvel_problem_get_expressions(p))).empty());
    // Asks the interface directly, because without an error it returns a null pointer and not an
    // empty text.
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

TEST_F(ProblemsTest, ListsComeInNameOrderWithUpperCaseFirst) {
    ruvel_type b = boolean();
    ruvel_fluent on = fluent("on", b);
    // Made before the goal on purpose. The problem below gets the two the other way round, so
    // creation order and the order of passing differ.
    ruvel_expr init = ruvel_expr_make_assign(env, ref(on), ruvel_expr_make_true(env));
    ruvel_expr goal = ruvel_expr_make_temporal_expression(env, ruvel_expr_make_point_interval(env, ruvel_expr_make_end_anchor(env)), ruvel_expr_make_not(env, ref(on)));
    ruvel_type robot = user_type("Robot");
    // The names are passed unsorted, with actions b, a and B, so the sorted lists below cannot
    // simply be the input order.
    ruvel_problem p = problem({.actions = {action("b"), action("a"), action("B")},
                               .fluents = {fluent("z", b), on},
                               .constants = {keep(ruvel_constant_new(env, "k", b, nullptr, 0, nullptr, 0,
                                                                     keep(ruvel_function_value_new())))},
                               .instances = {instance("r2", robot), instance("r1", robot)},
                               .user_types = {robot},
                               .expressions = {goal, init}});
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // Names compare by character code and not alphabetically: B is 66, a is 97 and b is 98.
    EXPECT_EQ(names(keep(ruvel_problem_get_actions(p))), (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(names(keep(ruvel_problem_get_fluents(p))), (std::vector<std::string>{"on", "z"}));
    EXPECT_EQ(names(keep(ruvel_problem_get_constants(p))), (std::vector<std::string>{"k"}));
    EXPECT_EQ(names(keep(ruvel_problem_get_instances(p))), (std::vector<std::string>{"r1", "r2"}));
    // Expressions come in creation order: init was made before goal.
    ruvel_expr_iter it = keep(ruvel_problem_get_expressions(p));
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_iter_next(it), init));
    EXPECT_TRUE(ruvel_expr_equality(ruvel_expr_iter_next(it), goal));
    // A third call gives the end mark, which shows that the problem holds exactly these two
    // expressions.
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_iter_next(it)));
}

TEST_F(ProblemsTest, NameClashesAreRefused) {
    ruvel_type b = boolean();
    // Shared by several cases, so that passing the very same action twice can be set against
    // passing two different ones of the same name.
    ruvel_action a = action("a");
    struct Case {
        const char* label;
        Parts parts;
        std::string text;
    };
    // The second action of the first case has a condition, so the two differ in content and clash
    // by name alone. The clash between fluent and action shows that both kinds share one scope,
    // while instances have a message of their own.
    const Case cases[] = {
        {"two actions of one name", {.actions = {a, action("a", {ruvel_expr_make_temporal_expression(env, ruvel_expr_make_point_interval(env, ruvel_expr_make_start_anchor(env)), ruvel_expr_make_true(env))})}},
         "RedefinitionError: Name 'a' already defined in this scope"},
        {"one action twice", {.actions = {a, a}}, "RedefinitionError: Name 'a' already defined in this scope"},
        {"instance named like a fluent",
         {.fluents = {fluent("x", b)}, .instances = {instance("x", user_type("T"))}},
         "RedefinitionError: Instance 'x' already defined"},
        {"fluent named like an action", {.actions = {a}, .fluents = {fluent("a", b)}},
         "RedefinitionError: Name 'a' already defined in this scope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_problem_is_error(problem(c.parts)));
        EXPECT_EQ(last_error(), c.text);
    }
}

TEST_F(ProblemsTest, UserTypeArrayMustHoldUserTypes) {
    // Boolean is a valid type but not a user type, so the message names what was found. The null
    // type below fails earlier, with the deref message.
    EXPECT_TRUE(ruvel_problem_is_error(problem({.user_types = {boolean()}})));
    EXPECT_EQ(last_error(), "InvalidParameterError: A user type was expected, got boolean");
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_problem_is_error(problem({.user_types = {ruvel_type{nullptr}}})));
    EXPECT_EQ(last_error(), kDeref);
}

TEST_F(ProblemsTest, ArraysAreReadBeforeTheEnvironment) {
    ruvel_action bad_actions[] = {ruvel_action{nullptr}};
    EXPECT_TRUE(ruvel_problem_is_error(
        ruvel_problem_new(ruvel_env{nullptr}, bad_actions, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)));
    EXPECT_EQ(last_error(), kDeref);
    EXPECT_TRUE(ruvel_problem_is_error(
        ruvel_problem_new(env, nullptr, 0, nullptr, 2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)));
    // The count of 2 belongs to the second list, the fluents. The other null arrays in the call
    // have a count of 0 and are not the reason for the refusal.
    EXPECT_EQ(last_error(), "InvalidParameterError: A null array was passed with 2 elements");
}

TEST_F(ProblemsTest, FlatnessIgnoresConstantsOfUserTypes) {
    ruvel_type b = boolean();
    ruvel_type with_constant = user_type("WithConstant");
    ruvel_constant c = keep(ruvel_constant_new(env, "c", b, nullptr, 0, nullptr, 0, keep(ruvel_function_value_new())));
    ASSERT_EQ(ruvel_user_type_add_constant(with_constant, c), 0);
    // A constant inside a user type leaves the problem flat, whereas the fluent and the nested
    // type below each make the answer 0.
    EXPECT_EQ(ruvel_problem_is_flat(problem({.user_types = {with_constant}})), 1);

    ruvel_type with_fluent = user_type("WithFluent");
    ASSERT_EQ(ruvel_user_type_add_fluent(with_fluent, fluent("f", b)), 0);
    EXPECT_EQ(ruvel_problem_is_flat(problem({.user_types = {with_fluent}})), 0);

    ruvel_type with_nested = user_type("WithNested");
    // The inner type has no content and is not listed in the problem itself, so the nesting alone
    // is what counts.
    ASSERT_EQ(ruvel_user_type_add_user_type(with_nested, user_type("Inner")), 0);
    EXPECT_EQ(ruvel_problem_is_flat(problem({.user_types = {with_nested}})), 0);
}

TEST_F(ProblemsTest, TemporalUncertaintyIsFoundInsideUserTypesToo) {
    EXPECT_EQ(ruvel_problem_has_temporal_uncertainty(problem({.actions = {action("go", {uncertain_duration()})}})), 1);
    ruvel_type robot = user_type("Robot");
    // The uncertain action is reachable only through the type, as the problem's own list of
    // actions stays empty.
    ASSERT_EQ(ruvel_user_type_add_action(robot, action("move", {uncertain_duration()})), 0);
    EXPECT_EQ(ruvel_problem_has_temporal_uncertainty(problem({.user_types = {robot}})), 1);
    // The counterpart: an action without a duration expression brings no uncertainty.
    EXPECT_EQ(ruvel_problem_has_temporal_uncertainty(problem({.actions = {action("wait")}})), 0);
}

TEST_F(ProblemsTest, UserTypeInstancesIncludeDerivedTypesInNameOrder) {
    ruvel_type machine = user_type("Machine");
    ruvel_type robot = user_type("Robot");
    // The base type is the second argument, so every Robot is also a Machine but not the other way
    // round.
    ASSERT_EQ(ruvel_user_type_add_base_type(robot, machine), 0);
    ruvel_problem p = problem({.instances = {instance("r9", robot), instance("m5", machine), instance("a1", robot)},
                               .user_types = {machine, robot}});
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // Asking for the base type gives the robots a1 and r9 as well as m5. Asking for Robot below
    // leaves m5 out.
    EXPECT_EQ(names(keep(ruvel_problem_get_user_type_instances(p, machine))),
              (std::vector<std::string>{"a1", "m5", "r9"}));
    EXPECT_EQ(names(keep(ruvel_problem_get_user_type_instances(p, robot))), (std::vector<std::string>{"a1", "r9"}));
    // The collection is kept: asking again gives the same answer.
    EXPECT_EQ(names(keep(ruvel_problem_get_user_type_instances(p, robot))), (std::vector<std::string>{"a1", "r9"}));
    EXPECT_TRUE(ruvel_instance_iter_is_error(ruvel_problem_get_user_type_instances(p, ruvel_type{nullptr})));
    EXPECT_EQ(last_error(), kDeref);
}

TEST_F(ProblemsTest, EqualContentGivesOneProblemAndHandlesLiveApart) {
    ruvel_action a = action("a");
    // Built by a direct call and not through the helper, because the test destroys this handle
    // itself and a registered cleanup would destroy it again.
    ruvel_problem first = ruvel_problem_new(env, &a, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    ruvel_problem second = problem({.actions = {a}});
    ASSERT_FALSE(ruvel_problem_is_error(first));
    ruvel_problem_destroy(first);
    // The second handle must still answer after the first is gone, although both were made from
    // the same content.
    EXPECT_EQ(names(keep(ruvel_problem_get_actions(second))), (std::vector<std::string>{"a"}));
}

TEST_F(ProblemsTest, AccessorsRefuseTheErrorHandle) {
    ruvel_problem bad{nullptr};
    struct Case {
        const char* label;
        // Holds the call together with the test for its error value: -1 for the two questions and
        // an error iterator for the lists.
        std::function<bool()> failed;
    };
    const Case cases[] = {
        {"flat", [&] { return ruvel_problem_is_flat(bad) == -1; }},
        {"uncertainty", [&] { return ruvel_problem_has_temporal_uncertainty(bad) == -1; }},
        {"actions", [&] { return ruvel_action_iter_is_error(ruvel_problem_get_actions(bad)) == 1; }},
        {"fluents", [&] { return ruvel_fluent_iter_is_error(ruvel_problem_get_fluents(bad)) == 1; }},
        {"constants", [&] { return ruvel_constant_iter_is_error(ruvel_problem_get_constants(bad)) == 1; }},
        {"instances", [&] { return ruvel_instance_iter_is_error(ruvel_problem_get_instances(bad)) == 1; }},
        {"expressions", [&] { return ruvel_expr_iter_is_error(ruvel_problem_get_expressions(bad)) == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // All cases expect the same message, so one left over from the case before would hide an
        // accessor that fails without setting any.
        ruvel_reset_error_message();
        EXPECT_TRUE(c.failed());
        EXPECT_EQ(last_error(), kDeref);
    }
}

}  // namespace
}  // namespace capi_test
