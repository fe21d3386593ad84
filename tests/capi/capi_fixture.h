// Shared fixture of the C interface tests: an environment, the last error as
// a string, and handles that are destroyed (newest first) before the
// environment at the end of each test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruvel/api/ruvel.h"

namespace capi_test {

// Small problems several test files use.
inline const char* const kOneAction =
    "fluent boolean p := false;\n"
    "action a() { duration := 1; [start] p := true; };\n"
    "goal [end] p == true;\n";
// Lamp a is on at the start and b is off, so the goal needs switch_on(b), which takes 2. The start
// condition keeps switch_on(a) from applying while a is on.
inline const char* const kLights =
    "type Lamp; instance Lamp a, b;\n"
    "fluent boolean on(Lamp l);\n"
    "action switch_on(Lamp l) { duration := 2; [start] not on(l); [end] on(l) := true; };\n"
    "[start] { on(a) := true; on(b) := false; };\n"
    "goal [end] on(b);\n";

// Exact messages of the library; tests compare whole texts, so a change of wording there has to be
// repeated here.
inline const std::string kDeref = "InternalError: Error-object passed to deref function";
inline const std::string kNullText = "basic_string::_M_construct null not valid";
inline const std::string kEnvironmentGone = "InvalidParameterError: The environment of this handle was destroyed";
inline const std::string kExpired = "InternalError: Trying to lock an expired weak_ptr!";

// The last error, "" when none is stored.
inline std::string last_error() {
    // Copies the message, so the returned string stays valid after a later call resets or replaces
    // the error.
    const char* e = ruvel_get_last_error_message();
    return e ? std::string(e) : std::string();
}

// Takes a malloc'ed text, frees it and returns it as a string ("<null>" for null).
inline std::string take_text(char* text) {
    // Building a std::string from a null pointer is undefined, so a failed text call becomes a
    // marker that shows up in the failure message.
    if (text == nullptr) return "<null>";
    std::string s(text);
    free(text);
    return s;
}

// For text that the library keeps: it is copied and not freed, unlike in take_text().
inline std::string borrowed(const char* text) { return text ? std::string(text) : std::string("<null>"); }

// Gives each test a fresh environment and cleans up after it. Handles passed to keep() are
// recorded as destroy calls, which TearDown runs before it destroys the environment. The small
// builders below make objects in that environment and register them the same way, so tests can
// nest them freely. A handle type without a keep() overload, such as a plan, is left to the test
// to destroy.
class CapiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last error outlives a single test, so one left from elsewhere is cleared before the
        // first call.
        ruvel_reset_error_message();
        env = ruvel_env_new();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without an
        // environment.
        ASSERT_FALSE(ruvel_env_is_error(env));
    }

    void TearDown() override {
        // Later handles may be built from earlier ones, as a fluent is from its type, so the
        // newest go first.
        for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) (*it)();
        cleanups.clear();
        ruvel_env_destroy(env);
        ruvel_reset_error_message();
    }

    // Registers a handle for destruction at the end of the test.
    ruvel_type keep(ruvel_type h) { return later(h, ruvel_type_destroy); }
    ruvel_fluent keep(ruvel_fluent h) { return later(h, ruvel_fluent_destroy); }
    ruvel_constant keep(ruvel_constant h) { return later(h, ruvel_constant_destroy); }
    ruvel_function_value keep(ruvel_function_value h) { return later(h, ruvel_function_value_destroy); }
    ruvel_param keep(ruvel_param h) { return later(h, ruvel_parameter_destroy); }
    ruvel_instance keep(ruvel_instance h) { return later(h, ruvel_instance_destroy); }
    ruvel_action keep(ruvel_action h) { return later(h, ruvel_action_destroy); }
    ruvel_simulated_effect keep(ruvel_simulated_effect h) { return later(h, ruvel_simulated_effect_destroy); }
    ruvel_problem keep(ruvel_problem h) { return later(h, ruvel_problem_destroy); }
    ruvel_action_iter keep(ruvel_action_iter h) { return later(h, ruvel_action_iter_destroy); }
    ruvel_fluent_iter keep(ruvel_fluent_iter h) { return later(h, ruvel_fluent_iter_destroy); }
    ruvel_constant_iter keep(ruvel_constant_iter h) { return later(h, ruvel_constant_iter_destroy); }
    ruvel_instance_iter keep(ruvel_instance_iter h) { return later(h, ruvel_instance_iter_destroy); }
    ruvel_param_iter keep(ruvel_param_iter h) { return later(h, ruvel_param_iter_destroy); }
    ruvel_expr_iter keep(ruvel_expr_iter h) { return later(h, ruvel_expr_iter_destroy); }
    ruvel_simulator keep(ruvel_simulator h) { return later(h, ruvel_simulator_destroy); }
    ruvel_state keep(ruvel_state h) { return later(h, ruvel_state_destroy); }

    // Frequently used objects.
    ruvel_type boolean() { return keep(ruvel_boolean_type(env)); }
    ruvel_type user_type(const char* name) { return keep(ruvel_user_type_new(env, name)); }
    ruvel_param param(const char* name, ruvel_type type) { return keep(ruvel_parameter_new(name, type)); }
    // An empty vector passes a count of 0, which makes a fluent without parameters.
    ruvel_fluent fluent(const char* name, ruvel_type type, std::vector<ruvel_param> params = {}) {
        return keep(ruvel_fluent_new(env, name, type, nullptr, 0, params.data(), static_cast<int>(params.size())));
    }
    ruvel_instance instance(const char* name, ruvel_type type) { return keep(ruvel_instance_new(env, name, type)); }
    // The closing null and 0 mean no simulated effects; problem_with_effect() calls the library
    // directly because it needs one.
    ruvel_action action(const char* name, std::vector<ruvel_expr> expressions = {},
                        std::vector<ruvel_param> params = {}) {
        return keep(ruvel_action_new(env, name, nullptr, 0, params.data(), static_cast<int>(params.size()),
                                     expressions.data(), static_cast<int>(expressions.size()), nullptr, 0));
    }
    // Expressions have no keep() overload: they are not destroyed one by one, here or in the other
    // helpers.
    ruvel_expr integer(long v) { return ruvel_expr_make_integer_constant(env, v); }
    ruvel_expr ref(ruvel_fluent f, std::vector<ruvel_expr> args = {}) {
        return ruvel_expr_make_fluent_reference(env, f, args.data(), static_cast<unsigned int>(args.size()));
    }

    // A problem whose one action, set_p of duration 1, sets the boolean
    // fluent `p` (false at the start, true the goal at the end) by a
    // simulated effect at its end whose values `callback` gives.
    ruvel_problem problem_with_effect(ruvel_fluent p, ruvel_simulated_effect_callback callback, void* user_data) {
        ruvel_expr fluent = ref(p);
        // Used twice with different meanings: in the effect it is the end of the action, in the
        // goal statement below it is the end of the problem.
        ruvel_expr at_end = ruvel_expr_make_point_interval(env, ruvel_expr_make_end_anchor(env));
        // The effect covers one fluent, so the callback has one value to give. user_data must stay
        // valid for as long as the callback can be called.
        ruvel_simulated_effect effect = keep(ruvel_simulated_effect_new(at_end, &fluent, 1, callback, user_data));
        // A duration is passed as an ordinary expression of the action, here duration := 1.
        ruvel_expr duration =
            ruvel_expr_make_assign(env, ruvel_expr_make_duration_anchor(env), ruvel_expr_make_integer_constant(env, 1));
        ruvel_action set_p = keep(ruvel_action_new(env, "set_p", nullptr, 0, nullptr, 0, &duration, 1, &effect, 1));
        // The first statement sets the fluent to false at the start. The second is the bare fluent
        // at the end, which makes it a goal and not an assignment.
        ruvel_expr statements[] = {
            ruvel_expr_make_temporal_expression(env,
                                                ruvel_expr_make_point_interval(env, ruvel_expr_make_start_anchor(env)),
                                                ruvel_expr_make_assign(env, fluent, ruvel_expr_make_false(env))),
            ruvel_expr_make_temporal_expression(env, at_end, fluent)};
        return keep(ruvel_problem_new(env, &set_p, 1, &p, 1, nullptr, 0, nullptr, 0, nullptr, 0, statements, 2));
    }

    // Drains an iterator into the names of its elements, destroying each element handle.
    std::vector<std::string> names(ruvel_action_iter it) { return drain(it, ruvel_action_iter_next, ruvel_action_get_name, ruvel_action_destroy); }
    std::vector<std::string> names(ruvel_fluent_iter it) { return drain(it, ruvel_fluent_iter_next, ruvel_fluent_get_name, ruvel_fluent_destroy); }
    std::vector<std::string> names(ruvel_constant_iter it) { return drain(it, ruvel_constant_iter_next, ruvel_constant_get_name, ruvel_constant_destroy); }
    std::vector<std::string> names(ruvel_instance_iter it) { return drain(it, ruvel_instance_iter_next, ruvel_instance_get_name, ruvel_instance_destroy); }
    std::vector<std::string> names(ruvel_param_iter it) { return drain(it, ruvel_param_iter_next, ruvel_param_get_name, ruvel_parameter_destroy); }
    std::vector<std::string> texts(ruvel_expr_iter it) {
        std::vector<std::string> result;
        // Does not use drain() because expressions have a text to free but no handle to destroy.
        // The loop ends at the first error expression.
        for (ruvel_expr e = ruvel_expr_iter_next(it); !ruvel_expr_is_error(e); e = ruvel_expr_iter_next(it)) {
            result.push_back(take_text(ruvel_expr_get_anml(e)));
        }
        return result;
    }

    // Null until SetUp runs, which makes it an error handle and not an uninitialised one.
    ruvel_env env{nullptr};
    std::vector<std::function<void()>> cleanups;

private:
    template <typename H>
    H later(H h, int (*destroy)(H)) {
        // The handle is captured by value, so the caller's variable may go out of scope. A test
        // must not destroy a kept handle itself, or it would be destroyed a second time here.
        cleanups.push_back([h, destroy] { destroy(h); });
        return h;
    }

    template <typename It, typename H>
    std::vector<std::string> drain(It it, H (*next)(It), const char* (*name)(H), int (*destroy)(H)) {
        std::vector<std::string> result;
        // Compares the pointer directly, since that works for every handle type without passing in
        // an is_error function. The name is copied before its handle is destroyed, and the
        // iterator itself is left to the caller.
        for (H h = next(it); h.repr != nullptr; h = next(it)) {
            result.push_back(borrowed(name(h)));
            destroy(h);
        }
        return result;
    }
};

}  // namespace capi_test
