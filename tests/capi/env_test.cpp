// Environments, the logging level, warnings and option setters.
#include "capi_fixture.h"

namespace capi_test {
namespace {

using EnvTest = CapiTest;

TEST(CapiLoggingLevel, ClampsAndNeverFails) {
    ruvel_reset_error_message();
    for (int level : {-3, 0, 3, 5, 9}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(ruvel_set_logging_level(level), 0);
    }
    EXPECT_EQ(ruvel_set_logging_level(0), 0);
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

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
    EXPECT_EQ(ruvel_env_set_vector_string_option(env, "ftp-heuristic", nullptr, 0), 0);
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

TEST_F(EnvTest, SettersRefuseNamesNotDeclaredWithTheirType) {
    const char* one[] = {"x"};
    struct Case {
        const char* name;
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
        ruvel_reset_error_message();
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(last_error(), c.text);
    }
}

TEST_F(EnvTest, ArgumentOrderDecidesWhichErrorIsReported) {
    const char* with_null[] = {"hadd", nullptr};
    const char* valid[] = {"hadd", "hff"};
    ruvel_env bad{nullptr};
    // The list is read before the environment.
    EXPECT_EQ(ruvel_env_set_vector_string_option(bad, "ftp-heuristic", with_null, 2), -1);
    EXPECT_EQ(last_error(), kNullText);
    EXPECT_EQ(ruvel_env_set_vector_string_option(bad, "ftp-heuristic", valid, 2), -1);
    EXPECT_EQ(last_error(), kDeref);
    // The string setter reads the environment, then the value, then the name.
    EXPECT_EQ(ruvel_env_set_string_option(bad, nullptr, nullptr), -1);
    EXPECT_EQ(last_error(), kDeref);
    EXPECT_EQ(ruvel_env_set_string_option(env, "no-such", nullptr), -1);
    EXPECT_EQ(last_error(), kNullText);
}

TEST_F(EnvTest, NullListWithPositiveCountIsRefused) {
    EXPECT_EQ(ruvel_env_set_vector_string_option(env, "ftp-heuristic", nullptr, 2), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: A null array was passed with 2 elements");
}

TEST(CapiEnvironment, ManyEnvironmentsLiveSideBySide) {
    ruvel_env a = ruvel_env_new();
    ruvel_env b = ruvel_env_new();
    EXPECT_NE(a.repr, b.repr);
    EXPECT_EQ(ruvel_env_set_float_option(a, "weight", 0.25f), 0);
    EXPECT_EQ(ruvel_env_destroy(a), 0);
    EXPECT_EQ(ruvel_env_get_warnings_num(b), 0);
    EXPECT_EQ(ruvel_env_destroy(b), 0);
}

}  // namespace
}  // namespace capi_test
