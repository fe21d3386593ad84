// Objects of two environments never meet: every call that takes an
// environment and handles, or several handles, refuses a handle of another
// environment, naming it, and changes nothing. The other environment is
// destroyed first at the end of each test, so under the sanitizers anything
// of it kept by mistake would be read after it was freed.
#include <functional>
#include <string>
#include <vector>

#include "capi_fixture.h"

namespace capi_test {
namespace {

// Builds the full text that last_error() must equal. For example, refused("fluent", kGiven) gives
// "InvalidParameterError: The fluent belongs to another environment than the environment given",
// so a row fails if either noun differs.
std::string refused(const std::string& what, const std::string& reference) {
    return "InvalidParameterError: The " + what + " belongs to another environment than the " + reference;
}

// The reference for calls that take an environment argument. Calls without one measure against one
// of their own handles, and their rows pass a noun such as "user type" or "plan" instead.
const std::string kGiven = "environment given";

// A simulated effect needs a callback to be constructed. These tests only build effects or see
// them refused, so the body can stay empty.
void ignore_effect(ruvel_classical_state, ruvel_interpretation, ruvel_vector_expr, ruvel_vector_expr, void*) {}

// Builds matching objects in two environments, so that a test can swap one handle for its twin and
// know that the environment is the only difference. Handles of the second environment go through
// there(), which queues their destruction; TearDown runs that queue and destroys the second
// environment before the base class cleans up.
class EnvironmentsMixedTest : public CapiTest {
protected:
    void SetUp() override {
        CapiTest::SetUp();
        other = ruvel_env_new();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
        // unusable second environment.
        ASSERT_FALSE(ruvel_env_is_error(other));

        // The same objects in both environments: `env` holds the *_here ones.
        type_here = user_type("T");
        type_there = there(ruvel_user_type_new(other, "T"));
        instance_here = instance("o", type_here);
        instance_there = there(ruvel_instance_new(other, "o", type_there));
        fluent_here = fluent("f", boolean());
        // The inner there() registers the boolean type before the fluent is made, so the reverse
        // cleanup destroys the fluent first and its type afterwards.
        fluent_there = there(ruvel_fluent_new(other, "f", there(ruvel_boolean_type(other)), nullptr, 0, nullptr, 0));
        param_there = there(ruvel_parameter_new("x", type_there));
        action_there = there(ruvel_action_new(other, "go", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
        // Expressions are not passed to there(): no destroy overload takes a ruvel_expr, and these
        // tests never release one individually.
        truth_here = ruvel_expr_make_true(env);
        truth_there = ruvel_expr_make_true(other);
        one_there = ruvel_expr_make_integer_constant(other, 1);
        one_here = integer(1);
        reference_there = ruvel_expr_make_fluent_reference(other, fluent_there, nullptr, 0);
        instance_reference_here = ruvel_expr_make_instance_reference(env, instance_here);
    }

    // Cleanups run newest first, so an object goes before those it was made from. They must finish
    // before the environment is destroyed, and all of this comes before the base class's part.
    void TearDown() override {
        for (auto it = other_cleanups.rbegin(); it != other_cleanups.rend(); ++it) (*it)();
        ruvel_env_destroy(other);
        CapiTest::TearDown();
    }

    // Checks that a handle of the other environment was really made, queues its destruction and
    // passes it through, so it can wrap a call in place. The check is not fatal: a null handle is
    // reported but still queued and returned. The lambda copies the handle, so the cleanup does
    // not depend on the caller's variable.
    template <typename H>
    H there(H h) {
        EXPECT_NE(h.repr, nullptr) << last_error();
        other_cleanups.push_back([h] { destroy(h); });
        return h;
    }

    // These overloads let there() choose the matching destroy function from the handle's type.
    // Passing a new handle type to there() does not compile until an overload is added for it.
    static void destroy(ruvel_type h) { ruvel_type_destroy(h); }
    static void destroy(ruvel_instance h) { ruvel_instance_destroy(h); }
    static void destroy(ruvel_fluent h) { ruvel_fluent_destroy(h); }
    static void destroy(ruvel_param h) { ruvel_parameter_destroy(h); }
    static void destroy(ruvel_action h) { ruvel_action_destroy(h); }
    static void destroy(ruvel_problem h) { ruvel_problem_destroy(h); }
    static void destroy(ruvel_function_value h) { ruvel_function_value_destroy(h); }
    static void destroy(ruvel_simulated_effect h) { ruvel_simulated_effect_destroy(h); }
    static void destroy(ruvel_ttplan h) { ruvel_ttplan_destroy(h); }
    static void destroy(ruvel_ttplan_step h) { ruvel_ttplan_step_destroy(h); }

    struct Case {
        const char* name;
        std::function<bool()> failed;  // true when the error value came back
        std::string message;
    };

    // Runs each row against a cleared message, because many rows in a table expect the same text
    // and a leftover could pass for a fresh one. SCOPED_TRACE names the failing row, and the loop
    // goes on to the remaining ones.
    void expect_refused(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ruvel_reset_error_message();
            EXPECT_TRUE(c.failed());
            EXPECT_EQ(last_error(), c.message);
        }
    }

    ruvel_env other{nullptr};
    // Order matters: entries are run from the back, in TearDown or early by a test that then has
    // to clear the list.
    std::vector<std::function<void()>> other_cleanups;
    ruvel_type type_here{nullptr}, type_there{nullptr};
    ruvel_instance instance_here{nullptr}, instance_there{nullptr};
    ruvel_fluent fluent_here{nullptr}, fluent_there{nullptr};
    ruvel_param param_there{nullptr};
    ruvel_action action_there{nullptr};
    ruvel_expr truth_here{nullptr}, truth_there{nullptr}, one_here{nullptr}, one_there{nullptr};
    ruvel_expr reference_there{nullptr}, instance_reference_here{nullptr};
};

TEST_F(EnvironmentsMixedTest, ExpressionMakersAndInspectorsRefuseNodesOfAnotherEnvironment) {
    ruvel_expr start_there = ruvel_expr_make_start_anchor(other);
    // Made wholly from this environment. It is the valid operand in the duration row, and the
    // foreign one in the label row, where the call is given the other environment.
    ruvel_expr interval_here =
        ruvel_expr_make_closed_interval(env, ruvel_expr_make_start_anchor(env), ruvel_expr_make_end_anchor(env));
    const std::string expression = refused("expression", kGiven);
    // The "and" row passes two operands that agree with each other, and is still refused because
    // each is compared with the environment given. The inspectors at the end signal refusal with
    // -1 or a null handle, so a foreign node is not mistaken for a plain "no".
    expect_refused({
        {"plus, first operand", [&] { return ruvel_expr_make_plus(env, one_there, one_here).repr == nullptr; },
         expression},
        {"plus, second operand", [&] { return ruvel_expr_make_plus(env, one_here, one_there).repr == nullptr; },
         expression},
        {"and of the other environment's nodes",
         [&] { return ruvel_expr_make_and(env, truth_there, truth_there).repr == nullptr; }, expression},
        {"not", [&] { return ruvel_expr_make_not(env, truth_there).repr == nullptr; }, expression},
        {"point interval", [&] { return ruvel_expr_make_point_interval(env, start_there).repr == nullptr; },
         expression},
        {"contains with duration",
         [&] { return ruvel_expr_make_contains_with_duration(env, interval_here, one_there).repr == nullptr; },
         expression},
        {"contains with label",
         [&] { return ruvel_expr_make_contains_with_label(other, interval_here, "l").repr == nullptr; },
         expression},
        {"fluent of the other",
         [&] { return ruvel_expr_make_fluent_reference(env, fluent_there, nullptr, 0).repr == nullptr; },
         refused("fluent", kGiven)},
        {"instance of the other",
         [&] { return ruvel_expr_make_instance_reference(env, instance_there).repr == nullptr; },
         refused("instance", kGiven)},
        {"parameter of a type of the other",
         [&] { return ruvel_expr_make_parameter_reference(env, param_there).repr == nullptr; },
         refused("parameter", kGiven)},
        {"kind test", [&] { return ruvel_expr_is_and(env, truth_there) == -1; }, expression},
        {"constant value", [&] { return ruvel_expr_get_boolean_constant(env, truth_there) == -1; }, expression},
        {"fluent of a reference", [&] { return ruvel_expr_get_fluent(env, reference_there).repr == nullptr; },
         expression},
    });
}

TEST_F(EnvironmentsMixedTest, ReferenceArgumentsOfAnotherEnvironmentAreRefused) {
    ruvel_param x = param("x", type_here);
    // The fluent takes one parameter and gets one argument, an instance of a type that is also
    // named "T". The count fits and the type names agree, which leaves the environment as the
    // reason to refuse.
    ruvel_fluent at = fluent("at", boolean(), {x});
    ruvel_expr args[] = {ruvel_expr_make_instance_reference(other, instance_there)};
    // Drops anything recorded while the arguments were prepared, so the text compared below comes
    // from the call under test.
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_expr_make_fluent_reference(env, at, args, 1)));
    EXPECT_EQ(last_error(), refused("argument", kGiven));
}

TEST_F(EnvironmentsMixedTest, ModelMakersRefuseObjectsOfAnotherEnvironment) {
    // No environment is passed here; the function value belongs to that of its node, one_there.
    ruvel_function_value value_there = there(ruvel_function_value_new_default_value(one_there));
    ruvel_type integers = keep(ruvel_integer_type(env));
    ruvel_expr timing_there = ruvel_expr_make_point_interval(other, ruvel_expr_make_start_anchor(other));
    ruvel_expr effect_fluents[] = {reference_there};
    ruvel_simulated_effect effect_there =
        there(ruvel_simulated_effect_new(timing_there, effect_fluents, 1, ignore_effect, nullptr));
    ruvel_action actions[] = {action_there};
    ruvel_fluent fluents[] = {fluent_there};
    ruvel_instance instances[] = {instance_there};
    ruvel_type types[] = {type_there};
    // A complete goal, a fluent reference at the end point, built entirely in the other
    // environment, so nothing but its origin is wrong with it.
    ruvel_expr goals[] = {ruvel_expr_make_temporal_expression(
        other, ruvel_expr_make_point_interval(other, ruvel_expr_make_end_anchor(other)), reference_there)};
    ruvel_param params[] = {param_there};
    ruvel_expr expressions[] = {truth_there};
    ruvel_simulated_effect effects[] = {effect_there};
    ruvel_function_value values[] = {value_there};
    // Pairs a local instance with the foreign value, so that the first constant field row has a
    // single foreign object.
    ruvel_instance fields[] = {instance_here};
    // Destroys whatever came back, so a problem that was wrongly accepted is released and not
    // leaked. The parameter is a copy of the handle, so its repr can still be compared after the
    // destroy call.
    auto no_problem = [](ruvel_problem p) {
        ruvel_problem_destroy(p);
        return p.repr == nullptr;
    };
    // Each problem row fills one pointer and count pair with a single foreign object and leaves
    // the others empty, so the noun in the message can only come from that pair. The user type
    // rows at the end pass no environment: type_here itself is the reference, and failure is -1
    // instead of a null handle.
    expect_refused({
        {"problem with an action of the other",
         [&] { return no_problem(ruvel_problem_new(env, actions, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)); },
         refused("action", kGiven)},
        {"problem with a fluent of the other",
         [&] { return no_problem(ruvel_problem_new(env, nullptr, 0, fluents, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)); },
         refused("fluent", kGiven)},
        {"problem with an instance of the other",
         [&] { return no_problem(ruvel_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, instances, 1, nullptr, 0, nullptr, 0)); },
         refused("instance", kGiven)},
        {"problem with a user type of the other",
         [&] { return no_problem(ruvel_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, types, 1, nullptr, 0)); },
         refused("user type", kGiven)},
        {"problem with a goal of the other",
         [&] { return no_problem(ruvel_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, goals, 1)); },
         refused("expression", kGiven)},
        {"action with a parameter of a type of the other",
         [&] { return ruvel_action_new(env, "a", nullptr, 0, params, 1, nullptr, 0, nullptr, 0).repr == nullptr; },
         refused("parameter", kGiven)},
        {"action with an expression of the other",
         [&] { return ruvel_action_new(env, "a", nullptr, 0, nullptr, 0, expressions, 1, nullptr, 0).repr == nullptr; },
         refused("expression", kGiven)},
        {"action with a simulated effect of the other",
         [&] { return ruvel_action_new(env, "a", nullptr, 0, nullptr, 0, nullptr, 0, effects, 1).repr == nullptr; },
         refused("simulated effect", kGiven)},
        {"fluent of a type of the other",
         [&] { return ruvel_fluent_new(env, "g", type_there, nullptr, 0, nullptr, 0).repr == nullptr; },
         refused("type", kGiven)},
        {"fluent with a parameter of the other",
         [&] { return ruvel_fluent_new(env, "g", boolean(), nullptr, 0, params, 1).repr == nullptr; },
         refused("parameter", kGiven)},
        {"constant with a value of the other",
         [&] { return ruvel_constant_new(env, "c", integers, nullptr, 0, nullptr, 0, value_there).repr == nullptr; },
         refused("value", kGiven)},
        {"constant field with a value of the other",
         [&] {
             return ruvel_constant_field_new(env, "c", integers, nullptr, 0, nullptr, 0, fields, values, 1).repr ==
                    nullptr;
         },
         refused("value", kGiven)},
        {"constant field of an instance of the other",
         [&] {
             // The value comes from this environment, which makes the instance the only foreign
             // object; the row above has it the other way round.
             ruvel_function_value value_here = keep(ruvel_function_value_new_default_value(one_here));
             ruvel_function_value here_values[] = {value_here};
             return ruvel_constant_field_new(env, "c", integers, nullptr, 0, nullptr, 0, instances, here_values, 1)
                        .repr == nullptr;
         },
         refused("instance", kGiven)},
        {"instance of a type of the other",
         [&] { return ruvel_instance_new(env, "p", type_there).repr == nullptr; }, refused("type", kGiven)},
        {"user type given an action of the other",
         [&] { return ruvel_user_type_add_action(type_here, action_there) == -1; },
         refused("action", "user type")},
        {"user type given a fluent of the other",
         [&] { return ruvel_user_type_add_fluent(type_here, fluent_there) == -1; },
         refused("fluent", "user type")},
        {"user type given a nested type of the other",
         [&] { return ruvel_user_type_add_user_type(type_here, type_there) == -1; },
         refused("nested type", "user type")},
        {"user type given a base type of the other",
         [&] { return ruvel_user_type_add_base_type(type_here, type_there) == -1; },
         refused("base type", "user type")},
    });
}

// A simulated effect and a function value belong to no environment given,
// but all their nodes belong to one: mixing is refused where they are made,
// not only later by the action or constant that takes them.
TEST_F(EnvironmentsMixedTest, EffectsAndFunctionValuesRefuseNodesOfTwoEnvironments) {
    ruvel_expr timing_here = ruvel_expr_make_point_interval(env, ruvel_expr_make_start_anchor(env));
    ruvel_expr fluents_there[] = {reference_there};
    // The first reference is local and the second foreign. Both fluents are named "f", so the name
    // at the end of the expected message does not tell which of them was reported.
    ruvel_expr fluents_of_both[] = {ref(fluent_here), reference_there};
    // Its default value ties this table to the other environment, so in the rows below the local
    // nodes are the foreign ones.
    ruvel_function_value value_there = there(ruvel_function_value_new_default_value(one_there));
    // Holds no node yet, so there is no environment to compare a new entry with. The argument and
    // value of a first entry must still agree with each other.
    ruvel_function_value empty = keep(ruvel_function_value_new());
    ruvel_expr args_here[] = {instance_reference_here};
    // Same pattern as no_problem: release an effect made by mistake, then test the copied handle.
    auto no_effect = [](ruvel_simulated_effect e) {
        ruvel_simulated_effect_destroy(e);
        return e.repr == nullptr;
    };
    // The function value setters return 1 on refusal and 0 on success, unlike the calls elsewhere
    // in these tests that return -1. In the last row the argument is local and the value foreign,
    // and the message names the value.
    expect_refused({
        {"effect at a timing of another environment than its fluents",
         [&] { return no_effect(ruvel_simulated_effect_new(timing_here, fluents_there, 1, ignore_effect, nullptr)); },
         refused("timing", "fluents")},
        {"effect on fluents of two environments",
         [&] { return no_effect(ruvel_simulated_effect_new(timing_here, fluents_of_both, 2, ignore_effect, nullptr)); },
         "InvalidParameterError: The fluents of a simulated effect belong to different environments: f"},
        {"default value of another environment than the table's",
         [&] { return ruvel_function_value_set_default_value(value_there, one_here) == 1; },
         refused("value", "function value")},
        {"argument of another environment than the table's",
         [&] { return ruvel_function_value_add_assignment(value_there, args_here, 1, one_there) == 1; },
         refused("argument", "function value")},
        {"value of another environment than the table's",
         [&] { return ruvel_function_value_add_assignment(value_there, nullptr, 0, one_here) == 1; },
         refused("value", "function value")},
        {"entry of two environments into an empty table",
         [&] { return ruvel_function_value_add_assignment(empty, args_here, 1, one_there) == 1; },
         refused("value", "function value")},
    });
    // The tables are as they were: the default of the other environment, and
    // nothing; they take further nodes of their own environment.
    EXPECT_EQ(ruvel_expr_equality(ruvel_function_value_get_default_value(value_there), one_there), 1);
    // Asking for the first parameter of the first assignment gives an error, which shows that the
    // refused entry was not stored even in part.
    EXPECT_TRUE(ruvel_expr_is_error(ruvel_function_value_get_jth_param_of_ith_assignment(empty, 0, 0)));
    ruvel_expr args_there[] = {ruvel_expr_make_instance_reference(other, instance_there)};
    EXPECT_EQ(ruvel_function_value_add_assignment(value_there, args_there, 1, one_there), 0) << last_error();
    EXPECT_EQ(ruvel_function_value_set_default_value(value_there, ruvel_expr_make_integer_constant(other, 2)), 0);
    // The refused entry carried a value of the other environment. Accepting an entry made purely
    // of local nodes now proves that the failed attempt did not tie the empty table to that
    // environment.
    EXPECT_EQ(ruvel_function_value_add_assignment(empty, args_here, 1, one_here), 0) << last_error();
}

TEST_F(EnvironmentsMixedTest, ProblemsPlansAndSimulatorsRefuseObjectsOfAnotherEnvironment) {
    // Empty problems are enough, since the refusals depend on which environment a problem belongs
    // to and not on what it contains.
    ruvel_problem problem_here =
        keep(ruvel_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    ruvel_problem problem_there =
        there(ruvel_problem_new(other, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    ruvel_ttplan plan_here = ruvel_ttplan_new(env);
    // The plan handles of this environment are queued by hand on the fixture's own cleanup list,
    // each lambda holding a copy of its handle.
    cleanups.push_back([plan_here] { ruvel_ttplan_destroy(plan_here); });
    ruvel_potplan pot_here = ruvel_potplan_new(env);
    cleanups.push_back([pot_here] { ruvel_potplan_destroy(pot_here); });
    ruvel_ttplan plan_there = there(ruvel_ttplan_new(other));
    // Valid in itself, with action and post condition both from the other environment, so adding
    // it to plan_here can only fail on the step as a whole.
    ruvel_ttplan_step step_there = there(ruvel_ttplan_step_new("0", action_there, nullptr, 0, "1", truth_there));
    ruvel_expr args_here[] = {instance_reference_here};
    expect_refused({
        {"step of an action of the other with an argument of this one",
         [&] {
             // This call takes no environment, so the action sets the reference. The argument from
             // the fixture's main environment is therefore the foreign one here.
             ruvel_ttplan_step s = ruvel_ttplan_step_new("0", action_there, args_here, 1, "1", truth_there);
             ruvel_ttplan_step_destroy(s);
             return s.repr == nullptr;
         },
         refused("argument", "action")},
        {"step with a post condition of another environment than its action",
         [&] {
             // The argument list is empty this time, which leaves the post condition as the only
             // object that disagrees with the action.
             ruvel_ttplan_step s = ruvel_ttplan_step_new("0", action_there, nullptr, 0, "1", truth_here);
             ruvel_ttplan_step_destroy(s);
             return s.repr == nullptr;
         },
         refused("post condition", "action")},
        {"step of the other added to a plan", [&] { return ruvel_ttplan_add_step(plan_here, step_there) == -1; },
         refused("step", "plan")},
        {"partial-order step of an action of the other",
         [&] {
             // Here the plan is the reference. The post condition shares its environment, so the
             // message has to name the action.
             ruvel_potplan_step s = ruvel_potplan_add_step(pot_here, "1", action_there, nullptr, 0, "1", truth_here);
             ruvel_potplan_step_destroy(s);
             return s.repr == nullptr;
         },
         refused("action", "plan")},
        {"plan of the other validated", [&] { return ruvel_ttplan_validate(problem_here, plan_there) == -1; },
         refused("plan", "problem")},
        {"instances of a type of the other",
         [&] {
             ruvel_instance_iter it = ruvel_problem_get_user_type_instances(problem_here, type_there);
             ruvel_instance_iter_destroy(it);
             return it.repr == nullptr;
         },
         refused("type", "problem")},
        {"simulator over a problem of the other",
         [&] {
             // The environment given and the problem disagree, and the message is about the
             // problem, not about any of the settings after it.
             ruvel_simulator s = ruvel_new_simulator(env, problem_there, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8);
             ruvel_simulator_destroy(s);
             return s.repr == nullptr;
         },
         refused("problem", kGiven)},
        {"problem bounded by one of the other",
         [&] {
             // Neither argument is an environment, so the two problems are compared with each
             // other. The sentence is worded differently from what refused() builds and is written
             // out in full.
             ruvel_problem p = ruvel_problem_bound(problem_here, problem_there);
             ruvel_problem_destroy(p);
             return p.repr == nullptr;
         },
         "InvalidParameterError: The bounding problem belongs to another environment than the problem to bound"},
    });
    // Nothing was added.
    EXPECT_EQ(ruvel_ttplan_get_size(plan_here), 0);
    // Guards against a call that returns an error after it has already stored the step.
    EXPECT_EQ(ruvel_potplan_get_size(pot_here), 0);
}

// What one environment makes from its own objects is never refused; after
// the other environment is destroyed, this one's objects still read well.
TEST_F(EnvironmentsMixedTest, OneEnvironmentsOwnObjectsStillCombine) {
    // The sum is made before the other environment goes away and read again afterwards, as are the
    // problem and its fluent.
    ruvel_expr sum = ruvel_expr_make_plus(env, one_here, integer(2));
    ASSERT_FALSE(ruvel_expr_is_error(sum)) << last_error();
    ruvel_expr goal = ruvel_expr_make_temporal_expression(
        env, ruvel_expr_make_point_interval(env, ruvel_expr_make_end_anchor(env)), ref(fluent_here));
    ASSERT_FALSE(ruvel_expr_is_error(goal)) << last_error();
    ruvel_fluent fluents[] = {fluent_here};
    ruvel_instance instances[] = {instance_here};
    ruvel_type types[] = {type_here};
    ruvel_expr goals[] = {goal};
    ruvel_problem p =
        keep(ruvel_problem_new(env, nullptr, 0, fluents, 1, nullptr, 0, instances, 1, types, 1, goals, 1));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();

    // Does TearDown's work early, in the same order, so that the checks below run with the other
    // environment gone. From here on the fixture's handles ending in _there must not be used.
    for (auto it = other_cleanups.rbegin(); it != other_cleanups.rend(); ++it) (*it)();
    // Without this, TearDown would run the same cleanups again and destroy each handle twice.
    other_cleanups.clear();
    ruvel_env_destroy(other);
    // TearDown destroys `other` unconditionally, so it needs a live environment in place of the
    // one just destroyed.
    other = ruvel_env_new();

    EXPECT_EQ(ruvel_expr_is_plus(env, sum), 1);
    // Child 0 is the first operand given to plus, so it must still equal one_here.
    EXPECT_EQ(ruvel_expr_equality(ruvel_expr_get_child(sum, 0), one_here), 1);
    EXPECT_EQ(names(keep(ruvel_problem_get_fluents(p))), std::vector<std::string>{"f"});
    // None of the reads above may have recorded an error, even one that its return value did not
    // show.
    EXPECT_EQ(last_error(), "");
}

}  // namespace
}  // namespace capi_test
