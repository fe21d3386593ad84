// Environments, the logging level, warnings and option setters.
#include <functional>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

using EnvTest = CapiTest;

// The call takes no environment, so plain TEST is enough. Values on both sides of the small
// positive ones, from -3 to 9, must all return 0 and leave no error message. The last call puts
// the level back to 0.
TEST(CapiLoggingLevel, ClampsAndNeverFails) {
    ruvel_reset_error_message();
    for (int level : {-3, 0, 3, 5, 9}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(ruvel_set_logging_level(level), 0);
    }
    EXPECT_EQ(ruvel_set_logging_level(0), 0);
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

// The expected texts are the wording libstdc++ gives when vector::at throws, so this comparison is
// tied to that standard library. The number after __n is the index asked for, and the size of 0
// confirms that the list is empty.
TEST_F(EnvTest, FreshEnvironmentHasNoWarningsAndRefusesIndexZero) {
    EXPECT_EQ(ruvel_env_get_warnings_num(env), 0);
    EXPECT_EQ(ruvel_env_get_warning(env, 0), nullptr);
    EXPECT_EQ(last_error(), "vector::_M_range_check: __n (which is 0) >= this->size() (which is 0)");
    EXPECT_EQ(ruvel_env_get_warning(env, 7), nullptr);
    EXPECT_EQ(last_error(), "vector::_M_range_check: __n (which is 7) >= this->size() (which is 0)");
}

TEST_F(EnvTest, WarningFunctionsRefuseTheErrorEnvironment) {
    EXPECT_EQ(ruvel_env_get_warnings_num(ruvel_env{nullptr}), -1);
    EXPECT_EQ(last_error(), kDeref);
    // Both refusals give the same text, so without this reset the second check could pass on the
    // message left by the first call.
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_env_get_warning(ruvel_env{nullptr}, 0), nullptr);
    EXPECT_EQ(last_error(), kDeref);
}

TEST_F(EnvTest, SettersAcceptOptionsOfTheirOwnType) {
    const char* heuristics[] = {"hadd", "hff"};
    EXPECT_EQ(ruvel_env_set_boolean_option(env, "simultaneity", 1), 0);
    EXPECT_EQ(ruvel_env_set_boolean_option(env, "simultaneity", 0), 0);
    EXPECT_EQ(ruvel_env_set_float_option(env, "weight", 0.3f), 0);
    EXPECT_EQ(ruvel_env_set_integer_option(env, "logging-level", 4), 0);
    // Allowed values are a command-line matter: the setter stores any text.
    EXPECT_EQ(ruvel_env_set_string_option(env, "algorithm", "no-such-algorithm"), 0);
    EXPECT_EQ(ruvel_env_set_vector_string_option(env, "ftp-heuristic", heuristics, 2), 0);
    // A null pointer is accepted as an empty list because the count is 0; the same pointer with a
    // count of 2 is refused in NullListWithPositiveCountIsRefused.
    EXPECT_EQ(ruvel_env_set_vector_string_option(env, "ftp-heuristic", nullptr, 0), 0);
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

// Each setter knows just the options declared with its own type. "weight" takes a float in the
// test above, yet the integer setter reports it as undefined, with the same text that the unknown
// name "nope" gets.
TEST_F(EnvTest, SettersRefuseNamesNotDeclaredWithTheirType) {
    const char* one[] = {"x"};
    struct Case {
        const char* name;
        // The call is deferred so that the loop can clear the old message immediately before
        // making it.
        std::function<int()> call;
        std::string text;
    };
    const Case cases[] = {
        {"integer setter on a float option", [&] { return ruvel_env_set_integer_option(env, "weight", 1); },
         "InvalidParameterError: Undefined option weight"},
        {"boolean setter on unknown", [&] { return ruvel_env_set_boolean_option(env, "nope", 1); },
         "InvalidParameterError: Undefined option nope"},
        {"float setter on a string option", [&] { return ruvel_env_set_float_option(env, "algorithm", 1.0f); },
         "InvalidParameterError: Undefined option algorithm"},
        {"string setter on a list option", [&] { return ruvel_env_set_string_option(env, "ftp-heuristic", "x"); },
         "InvalidParameterError: Undefined option ftp-heuristic"},
        {"list setter on a string option",
         [&] { return ruvel_env_set_vector_string_option(env, "algorithm", one, 1); },
         "InvalidParameterError: Undefined option algorithm"},
        {"null name", [&] { return ruvel_env_set_boolean_option(env, nullptr, 1); }, kNullText},
        {"null string value", [&] { return ruvel_env_set_string_option(env, "algorithm", nullptr); }, kNullText},
        {"error environment", [&] { return ruvel_env_set_integer_option(ruvel_env{nullptr}, "weight", 1); },
         kDeref},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neighbouring rows can expect the same text, as the two null rows do. Clearing first
        // proves that each call set its own message.
        ruvel_reset_error_message();
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(last_error(), c.text);
    }
}

// Each call here but one has two or more faults, and the message reveals which was met first. That
// order is visible to hosts, so rearranging the reads inside a setter breaks this test.
TEST_F(EnvTest, ArgumentOrderDecidesWhichErrorIsReported) {
    const char* with_null[] = {"hadd", nullptr};
    const char* valid[] = {"hadd", "hff"};
    ruvel_env bad{nullptr};
    // The list is read before the environment.
    EXPECT_EQ(ruvel_env_set_vector_string_option(bad, "ftp-heuristic", with_null, 2), -1);
    EXPECT_EQ(last_error(), kNullText);
    // The environment is still bad but the list is now valid, so the call gets past the list and
    // fails on the environment instead.
    EXPECT_EQ(ruvel_env_set_vector_string_option(bad, "ftp-heuristic", valid, 2), -1);
    EXPECT_EQ(last_error(), kDeref);
    // The string setter reads the environment, then the value, then the name.
    EXPECT_EQ(ruvel_env_set_string_option(bad, nullptr, nullptr), -1);
    // All three arguments are bad here; kDeref rather than kNullText shows that the environment
    // came first.
    EXPECT_EQ(last_error(), kDeref);
    // With a good environment, the null value is reported and not the undeclared name "no-such",
    // so the value is read before the name is looked up.
    EXPECT_EQ(ruvel_env_set_string_option(env, "no-such", nullptr), -1);
    EXPECT_EQ(last_error(), kNullText);
}

TEST_F(EnvTest, NullListWithPositiveCountIsRefused) {
    EXPECT_EQ(ruvel_env_set_vector_string_option(env, "ftp-heuristic", nullptr, 2), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: A null array was passed with 2 elements");
}

// The second environment is queried after the first is destroyed, which would fail if the two
// shared state that the first one owned.
TEST(CapiEnvironment, ManyEnvironmentsLiveSideBySide) {
    ruvel_env a = ruvel_env_new();
    ruvel_env b = ruvel_env_new();
    EXPECT_NE(a.repr, b.repr);
    EXPECT_EQ(ruvel_env_set_float_option(a, "weight", 0.25f), 0);
    EXPECT_EQ(ruvel_env_destroy(a), 0);
    EXPECT_EQ(ruvel_env_get_warnings_num(b), 0);
    EXPECT_EQ(ruvel_env_destroy(b), 0);
}

TEST(CapiEnvironment, ModelHandlesOfADestroyedEnvironmentAnswerWithAnError) {
    // The interface asks for every handle to be destroyed before its
    // environment; where a host does not, the model handles tell it instead
    // of reading the freed environment, and can still be destroyed.
    TempDir dir;
    // This environment is local to the test because it is destroyed halfway through, while handles
    // made from it are still held.
    ruvel_env env = ruvel_env_new();
    // The model declares an action, a fluent, a constant and an instance, so each iterator below
    // has a first element to hand out.
    ruvel_problem problem = ruvel_parse_anml(env, dir.write("robots.anml",
                                                            "type Robot;\n"
                                                            "instance Robot r;\n"
                                                            "fluent boolean moved(Robot x);\n"
                                                            "constant integer k := 1;\n"
                                                            "[start] moved(r) := false;\n"
                                                            "action move(Robot x) { duration := 1; [end] moved(x) := true; };\n"
                                                            "goal [end] moved(r);\n")
                                                            .c_str());
    ASSERT_FALSE(ruvel_problem_is_error(problem)) << last_error();
    // The iterator is destroyed before the element is returned, so the element's handle has to
    // stay valid without it. The caller destroys that handle separately at the end of the test.
    auto first = [](auto it, auto next, auto destroy) {
        auto element = next(it);
        destroy(it);
        return element;
    };
    ruvel_action action = first(ruvel_problem_get_actions(problem), ruvel_action_iter_next, ruvel_action_iter_destroy);
    ruvel_fluent fluent = first(ruvel_problem_get_fluents(problem), ruvel_fluent_iter_next, ruvel_fluent_iter_destroy);
    ruvel_constant constant =
        first(ruvel_problem_get_constants(problem), ruvel_constant_iter_next, ruvel_constant_iter_destroy);
    ruvel_instance instance =
        first(ruvel_problem_get_instances(problem), ruvel_instance_iter_next, ruvel_instance_iter_destroy);
    ruvel_type robot = ruvel_instance_get_type(instance);
    ruvel_type boolean = ruvel_boolean_type(env);
    // Any failure while collecting the handles stops the test here, before the environment goes
    // away and errors become the expected result.
    ASSERT_EQ(last_error(), "");
    ruvel_env_destroy(env);

    struct Case {
        const char* use;
        std::function<bool()> fails;
    };
    // Each row tests for the error value of its own function: an error handle where a plan or
    // problem is returned, a null pointer where text is.
    const Case cases[] = {
        {"plan the problem", [&] { return ruvel_ttplan_is_error(ruvel_do_ftp_planning(problem)) == 1; }},
        {"ground the problem", [&] { return ruvel_problem_is_error(ruvel_problem_ground(problem, 1, 1)) == 1; }},
        {"print the problem", [&] { return ruvel_problem_get_anml(problem) == nullptr; }},
        {"name the action", [&] { return ruvel_action_get_name(action) == nullptr; }},
        {"print the fluent", [&] { return ruvel_fluent_get_anml(fluent) == nullptr; }},
        {"name the constant", [&] { return ruvel_constant_get_name(constant) == nullptr; }},
        {"name the instance", [&] { return ruvel_instance_get_name(instance) == nullptr; }},
        {"name the user type", [&] { return ruvel_type_get_name(robot) == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.use);
        // All rows expect one and the same text, so a message left from the row before would hide
        // a call that failed without setting any.
        ruvel_reset_error_message();
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(last_error(), "InvalidParameterError: The environment of this handle was destroyed");
    }
    // A built-in type is a value that outlives its environment harmlessly.
    EXPECT_EQ(borrowed(ruvel_type_get_name(boolean)), "boolean");
    ruvel_type_destroy(boolean);
    ruvel_type_destroy(robot);
    ruvel_instance_destroy(instance);
    ruvel_constant_destroy(constant);
    ruvel_fluent_destroy(fluent);
    ruvel_action_destroy(action);
    ruvel_problem_destroy(problem);
    // Clears whatever the calls above left behind, so that a later test expecting no message does
    // not see it.
    ruvel_reset_error_message();
}

}  // namespace
}  // namespace capi_test
