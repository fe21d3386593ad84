/* A host written in C: compiled as C99 against the public header only and
   linked with libruvel.so. Exits non-zero when a check fails. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ruvel/api/ruvel.h"

/* Calls the library from plain C and counts the checks that pass and fail. Each of the three
   functions makes its own environment, destroys its handles before that environment and clears the
   stored error at the end, so no message carries over to the next. CHECK only counts and prints a
   failure, so the run goes on to the end, and main turns the failure count into the exit code. */
static int failures = 0;
static int checks = 0;

/* The do-while makes the macro a single statement, so it can stand before an else. The condition
   is evaluated once, which matters because many checks contain calls with effects, such as a
   destroy. */
#define CHECK(cond)                                                         \
    do {                                                                    \
        ++checks;                                                           \
        if (!(cond)) {                                                      \
            ++failures;                                                     \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                   \
    } while (0)

/* The whole message must match. With no error stored the library returns NULL, which counts as a
   mismatch and is never passed to strcmp. */
static int last_error_is(const char* text) {
    const char* e = ruvel_get_last_error_message();
    return e != NULL && strcmp(e, text) == 0;
}

static void frame_and_environment(void) {
    ruvel_env env;
    /* A handle with a null pointer is an error handle; it stands for the result of a failed call. */
    ruvel_env bad = {NULL};
    const char* heuristics[2] = {"hadd", "hff"};

    CHECK(strcmp(ruvel_get_version(), "Ruvel v0.0.1") == 0);
    /* Must stay ahead of the calls that are meant to fail, since each of those stores a message. */
    CHECK(ruvel_get_last_error_message() == NULL);

    env = ruvel_env_new();
    CHECK(!ruvel_env_is_error(env));
    CHECK(ruvel_env_get_warnings_num(env) == 0);

    /* A failed count is -1, which cannot be confused with the valid count 0 above. */
    CHECK(ruvel_env_get_warnings_num(bad) == -1);
    CHECK(last_error_is("InternalError: Error-object passed to deref function"));
    ruvel_reset_error_message();
    CHECK(ruvel_get_last_error_message() == NULL);

    CHECK(ruvel_env_set_float_option(env, "weight", 0.3f) == 0);
    /* The name was just accepted as a float option, yet it is undefined as an integer one: an
       option is known only under its own kind. */
    CHECK(ruvel_env_set_integer_option(env, "weight", 1) == -1);
    CHECK(last_error_is("InvalidParameterError: Undefined option weight"));
    CHECK(ruvel_env_set_vector_string_option(env, "ftp-heuristic", heuristics, 2) == 0);
    /* The message is the text of the C++ string constructor's exception, caught by the library and
       stored for the C caller. */
    CHECK(ruvel_env_set_string_option(env, "algorithm", NULL) == -1);
    CHECK(last_error_is("basic_string::_M_construct null not valid"));
    CHECK(ruvel_set_logging_level(-3) == 0);

    CHECK(ruvel_env_destroy(env) == 0);
    /* Destroying an error handle reports success, so a host can clean up without testing the
       handle first. */
    CHECK(ruvel_env_destroy(bad) == 0);
    ruvel_reset_error_message();
}

static void types_and_expressions(void) {
    ruvel_env env = ruvel_env_new();
    ruvel_type boolean = ruvel_boolean_type(env);
    ruvel_type range = ruvel_integer_type_lub(env, 0, 10);
    ruvel_fluent f;
    ruvel_expr ref, five, le, t;
    long lower = 0;
    char* text;

    CHECK(!ruvel_type_is_error(boolean));
    CHECK(ruvel_type_is_boolean(boolean) == 1);
    /* The return value is only the status; the bound itself is written through the pointer. */
    CHECK(ruvel_type_get_integer_lower_bound(range, &lower) == 0 && lower == 0);
    CHECK(ruvel_type_get_integer_lower_bound(boolean, &lower) == -1);
    CHECK(last_error_is("The given type is not an integer!"));

    f = ruvel_fluent_new(env, "level", range, NULL, 0, NULL, 0);
    CHECK(!ruvel_fluent_is_error(f));
    ref = ruvel_expr_make_fluent_reference(env, f, NULL, 0);
    five = ruvel_expr_make_integer_constant(env, 5);
    le = ruvel_expr_make_le(env, ref, five);
    CHECK(!ruvel_expr_is_error(le));
    CHECK(ruvel_expr_is_le(env, le) == 1);
    CHECK(ruvel_expr_get_arity(le) == 2);
    CHECK(ruvel_expr_equality(ruvel_expr_get_child(le, 1), five));
    /* The comparison has arity 2, so its children are 0 and 1. Index 2 is out of range and yields
       an error expression. */
    t = ruvel_expr_get_child(le, 2);
    CHECK(ruvel_expr_is_error(t));
    text = ruvel_expr_get_anml(five);
    CHECK(text != NULL && strcmp(text, "5") == 0);
    /* The text belongs to the caller and must be freed. */
    free(text);

    ruvel_fluent_destroy(f);
    ruvel_type_destroy(range);
    ruvel_type_destroy(boolean);
    ruvel_env_destroy(env);
    ruvel_reset_error_message();
}

static void problems_and_iterators(void) {
    ruvel_env env = ruvel_env_new();
    ruvel_type robot = ruvel_user_type_new(env, "Robot");
    ruvel_instance r2 = ruvel_instance_new(env, "r2", robot);
    ruvel_instance r1 = ruvel_instance_new(env, "r1", robot);
    ruvel_instance instances[2];
    ruvel_problem problem;
    ruvel_instance_iter it;
    ruvel_instance next;
    int count = 0;

    /* The array holds r2 first, while the iterator is expected to give r1 first, so its order is
       not the order of the array. */
    instances[0] = r2;
    instances[1] = r1;
    problem = ruvel_problem_new(env, NULL, 0, NULL, 0, NULL, 0, instances, 2, &robot, 1, NULL, 0);
    CHECK(!ruvel_problem_is_error(problem));
    CHECK(ruvel_problem_is_flat(problem) == 1);
    it = ruvel_problem_get_instances(problem);
    /* The iterator keeps the problem alive. */
    ruvel_problem_destroy(problem);
    next = ruvel_instance_iter_next(it);
    CHECK(!ruvel_instance_is_error(next) && strcmp(ruvel_instance_get_name(next), "r1") == 0);
    /* The end of the iteration is an error handle. The element fetched above is counted in the
       first round, so r1 and r2 give 2, and each handle is destroyed before the variable takes the
       next. */
    while (!ruvel_instance_is_error(next)) {
        ++count;
        ruvel_instance_destroy(next);
        next = ruvel_instance_iter_next(it);
    }
    CHECK(count == 2);
    CHECK(ruvel_instance_iter_destroy(it) == 0);

    ruvel_instance_destroy(r1);
    ruvel_instance_destroy(r2);
    ruvel_type_destroy(robot);
    ruvel_env_destroy(env);
    ruvel_reset_error_message();
}

int main(void) {
    frame_and_environment();
    types_and_expressions();
    problems_and_iterators();
    printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
