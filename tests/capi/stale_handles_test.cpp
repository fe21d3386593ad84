// Handles a host keeps after destroying their environment, used again by
// mistake once other environments have taken the memory it freed: every
// call with such a handle is refused with the destroyed-environment error,
// never answers with another environment's objects and never reads freed
// memory (the sanitized build sees every such read). Each kind of handle an
// environment makes is kept, for many rounds, so that the freed memory is
// taken by nodes, objects and environments of every size.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

void ignoring_effect(ruvel_classical_state, ruvel_interpretation, ruvel_vector_expr, ruvel_vector_expr, void*) {}

// One handle of each kind, made in an environment of their own: the rover
// example read and planned, a simulator on it, objects and expressions made
// call by call, and an iterator of each kind not walked yet.
struct Kept {
    ruvel_env env = ruvel_env_new();
    ruvel_problem problem{nullptr};
    ruvel_ttplan plan{nullptr};
    ruvel_ttplan_step step{nullptr};
    ruvel_potplan partial{nullptr};
    ruvel_potplan_step partial_step{nullptr};
    ruvel_simulator simulator{nullptr};
    ruvel_state state{nullptr};
    ruvel_type place{nullptr};
    ruvel_instance home{nullptr};
    ruvel_param where{nullptr};
    ruvel_fluent visited{nullptr};
    ruvel_function_value table{nullptr};
    ruvel_constant distance{nullptr};
    ruvel_simulated_effect effect{nullptr};
    ruvel_action go{nullptr};
    ruvel_expr seven{nullptr};
    ruvel_expr reference{nullptr};
    ruvel_expr goal{nullptr};
    ruvel_action_iter actions{nullptr};
    ruvel_fluent_iter fluents{nullptr};
    ruvel_constant_iter constants{nullptr};
    ruvel_instance_iter instances{nullptr};
    ruvel_param_iter parameters{nullptr};
    ruvel_expr_iter expressions{nullptr};
    ruvel_ttplan_step_iter steps{nullptr};
    ruvel_potplan_step_iter partial_steps{nullptr};

    Kept() {
        problem = ruvel_parse_anml(env, example_path("rover.anml").c_str());
        plan = ruvel_do_ftp_planning(problem);
        steps = ruvel_ttplan_get_steps(plan);
        ruvel_ttplan_step_iter first = ruvel_ttplan_get_steps(plan);
        step = ruvel_ttplan_step_iter_next(first);
        ruvel_ttplan_step_iter_destroy(first);
        partial = ruvel_potplan_from_ttplan(plan);
        partial_steps = ruvel_potplan_get_steps(partial);
        ruvel_potplan_step_iter first_partial = ruvel_potplan_get_steps(partial);
        partial_step = ruvel_potplan_step_iter_next(first_partial);
        ruvel_potplan_step_iter_destroy(first_partial);
        simulator = ruvel_new_simulator(env, problem, 50, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 10);
        state = ruvel_get_initial_state(simulator);
        actions = ruvel_problem_get_actions(problem);
        fluents = ruvel_problem_get_fluents(problem);
        constants = ruvel_problem_get_constants(problem);
        instances = ruvel_problem_get_instances(problem);
        expressions = ruvel_problem_get_expressions(problem);

        place = ruvel_user_type_new(env, "Place");
        home = ruvel_instance_new(env, "home", place);
        where = ruvel_parameter_new("where", place);
        ruvel_type boolean = ruvel_boolean_type(env);
        ruvel_type integer = ruvel_integer_type(env);
        visited = ruvel_fluent_new(env, "visited", boolean, nullptr, 0, &where, 1);
        seven = ruvel_expr_make_integer_constant(env, 7);
        table = ruvel_function_value_new_default_value(seven);
        distance = ruvel_constant_new(env, "distance", integer, nullptr, 0, nullptr, 0, table);
        ruvel_expr at_home = ruvel_expr_make_instance_reference(env, home);
        reference = ruvel_expr_make_fluent_reference(env, visited, &at_home, 1);
        ruvel_expr at_end = ruvel_expr_make_point_interval(env, ruvel_expr_make_end_anchor(env));
        effect = ruvel_simulated_effect_new(at_end, &reference, 1, ignoring_effect, nullptr);
        go = ruvel_action_new(env, "go", nullptr, 0, &where, 1, nullptr, 0, &effect, 1);
        parameters = ruvel_action_get_parameters(go);
        goal = ruvel_expr_make_temporal_expression(env, at_end, reference);
        ruvel_type_destroy(integer);
        ruvel_type_destroy(boolean);
    }

    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

    // Every handle, as a host that kept them all destroys them after the
    // environment.
    ~Kept() {
        ruvel_action_iter_destroy(actions);
        ruvel_fluent_iter_destroy(fluents);
        ruvel_constant_iter_destroy(constants);
        ruvel_instance_iter_destroy(instances);
        ruvel_param_iter_destroy(parameters);
        ruvel_expr_iter_destroy(expressions);
        ruvel_ttplan_step_iter_destroy(steps);
        ruvel_potplan_step_iter_destroy(partial_steps);
        ruvel_action_destroy(go);
        ruvel_simulated_effect_destroy(effect);
        ruvel_constant_destroy(distance);
        ruvel_function_value_destroy(table);
        ruvel_fluent_destroy(visited);
        ruvel_parameter_destroy(where);
        ruvel_instance_destroy(home);
        ruvel_type_destroy(place);
        ruvel_state_destroy(state);
        ruvel_simulator_destroy(simulator);
        ruvel_potplan_step_destroy(partial_step);
        ruvel_potplan_destroy(partial);
        ruvel_ttplan_step_destroy(step);
        ruvel_ttplan_destroy(plan);
        ruvel_problem_destroy(problem);
        ruvel_env_destroy(env);
    }
};

bool no_text(char* text) {
    std::free(text);
    return text == nullptr;
}

bool no_expression(ruvel_expr e) { return ruvel_expr_is_error(e) != 0; }

// Whether a call returned the error handle; a handle it made is destroyed.
template <typename H>
bool no_handle(H handle, int (*destroy)(H)) {
    const bool error = handle.repr == nullptr;
    destroy(handle);
    return error;
}

// The calls on kept handles: each returns true when it gave its error value.
// `target` is the environment that the calls taking an environment and
// expressions are made in.
std::vector<std::pair<std::string, std::function<bool()>>> calls_on(Kept& k, ruvel_env target) {
    return {
        {"environment: warnings", [&] { return ruvel_env_get_warnings_num(k.env) == -1; }},
        {"environment: option", [&] { return ruvel_env_set_boolean_option(k.env, "simultaneity", 1) == -1; }},
        {"environment: expression maker", [&] { return no_expression(ruvel_expr_make_true(k.env)); }},
        {"expression: text", [&] { return no_text(ruvel_expr_get_anml(k.seven)); }},
        {"expression: child", [&] { return no_expression(ruvel_expr_get_child(k.reference, 0)); }},
        {"expression: inspected", [=, &k] { return ruvel_expr_is_and(target, k.reference) == -1; }},
        {"expression: goal of a problem",
         [=, &k] {
             return no_handle(
                 ruvel_problem_new(target, nullptr, 0, &k.visited, 1, nullptr, 0, &k.home, 1, nullptr, 0, &k.goal, 1),
                 ruvel_problem_destroy);
         }},
        {"expression: argument", [=, &k] { return no_expression(ruvel_expr_make_and(target, k.goal, k.goal)); }},
        {"problem", [&] { return no_text(ruvel_problem_get_anml(k.problem)); }},
        {"time-triggered plan", [&] { return no_text(ruvel_ttplan_get_string(k.plan)); }},
        {"time-triggered step", [&] { return no_expression(ruvel_ttplan_step_get_parameter(k.step, 0)); }},
        {"partial-order plan", [&] { return ruvel_potplan_get_size(k.partial) == -1; }},
        {"partial-order step", [&] { return no_expression(ruvel_potplan_step_get_parameter(k.partial_step, 0)); }},
        {"simulator", [&] { return no_handle(ruvel_get_initial_state(k.simulator), ruvel_state_destroy); }},
        {"state", [&] { return ruvel_state_goal_eval(k.state) == -1; }},
        {"user type", [&] { return ruvel_type_get_name(k.place) == nullptr; }},
        {"instance", [&] { return ruvel_instance_get_name(k.home) == nullptr; }},
        {"parameter", [&] { return no_handle(ruvel_param_get_type(k.where), ruvel_type_destroy); }},
        {"fluent", [&] { return ruvel_fluent_get_name(k.visited) == nullptr; }},
        {"function value", [&] { return no_expression(ruvel_function_value_get_default_value(k.table)); }},
        {"constant", [&] { return no_handle(ruvel_constant_get_value(k.distance), ruvel_function_value_destroy); }},
        {"action", [&] { return ruvel_action_get_name(k.go) == nullptr; }},
        {"simulated effect",
         [=, &k] {
             return no_handle(ruvel_action_new(target, "a", nullptr, 0, nullptr, 0, nullptr, 0, &k.effect, 1),
                              ruvel_action_destroy);
         }},
        {"action iterator", [&] { return no_handle(ruvel_action_iter_next(k.actions), ruvel_action_destroy); }},
        {"fluent iterator", [&] { return no_handle(ruvel_fluent_iter_next(k.fluents), ruvel_fluent_destroy); }},
        {"constant iterator",
         [&] { return no_handle(ruvel_constant_iter_next(k.constants), ruvel_constant_destroy); }},
        {"instance iterator",
         [&] { return no_handle(ruvel_instance_iter_next(k.instances), ruvel_instance_destroy); }},
        {"parameter iterator",
         [&] { return no_handle(ruvel_param_iter_next(k.parameters), ruvel_parameter_destroy); }},
        {"expression iterator", [&] { return no_expression(ruvel_expr_iter_next(k.expressions)); }},
        {"time-triggered step iterator",
         [&] { return no_handle(ruvel_ttplan_step_iter_next(k.steps), ruvel_ttplan_step_destroy); }},
        {"partial-order step iterator",
         [&] { return no_handle(ruvel_potplan_step_iter_next(k.partial_steps), ruvel_potplan_step_destroy); }},
    };
}

// Fills an environment with what takes the memory another one freed:
// nodes of every size, a problem read and planned, objects.
void fill(ruvel_env env, int round) {
    for (long i = 0; i < 2000L * (round % 5 + 1); ++i) ruvel_expr_make_integer_constant(env, 2000000 + i);
    ruvel_problem p = ruvel_parse_anml(env, example_path("rover.anml").c_str());
    ruvel_ttplan_destroy(ruvel_do_ftp_planning(p));
    ruvel_problem_destroy(p);
    ruvel_type_destroy(ruvel_user_type_new(env, "Filler"));
}

class StaleHandles : public CapiTest {};

// Every call made with a kept handle serves while its environment lives;
// once that is destroyed and others have taken its memory, each is refused.
TEST_F(StaleHandles, EveryKindOfHandleIsRefusedAfterItsEnvironmentIsDestroyed) {
    {
        Kept fresh;
        for (auto& [name, call] : calls_on(fresh, fresh.env)) {
            ruvel_reset_error_message();
            EXPECT_FALSE(call()) << name << ": " << last_error();
        }
    }
    const int rounds = 12;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Kept kept;
        ASSERT_FALSE(ruvel_ttplan_is_error(kept.plan)) << last_error();
        ASSERT_FALSE(ruvel_action_is_error(kept.go)) << last_error();
        ASSERT_EQ(ruvel_env_destroy(kept.env), 0);
        // Other environments take the memory, one of them short-lived.
        ruvel_env other = ruvel_env_new();
        fill(other, round);
        ruvel_env_destroy(other);
        fill(env, round);
        for (auto& [name, call] : calls_on(kept, env)) {
            ruvel_reset_error_message();
            EXPECT_TRUE(call()) << name << " answered after the destroy";
            EXPECT_EQ(last_error(), kEnvironmentGone) << name;
        }
        // Destroying the environment again changes nothing; the live one
        // serves on.
        ruvel_reset_error_message();
        EXPECT_EQ(ruvel_env_destroy(kept.env), 0);
        EXPECT_EQ(last_error(), "");
        EXPECT_EQ(take_text(ruvel_expr_get_anml(ruvel_expr_make_integer_constant(env, 41))), "41");
    }
}

// A handle is found through its environment, never through what it holds:
// one that no environment gave out is refused, whatever it holds.
TEST_F(StaleHandles, AHandleNoEnvironmentGaveOutIsRefused) {
    ruvel_expr made = ruvel_expr_make_integer_constant(env, 5);
    const auto bits = reinterpret_cast<std::uintptr_t>(made.repr);
    struct Case {
        const char* name;
        std::uintptr_t repr;
        std::string error;
    };
    const Case cases[] = {
        {"an environment never made", (bits & 0xffffffffu) | (std::uintptr_t(0xfffffff0u) << 32), kEnvironmentGone},
        {"a number its environment never gave out", bits + 100000,
         "InvalidParameterError: The expression handle names no expression of its environment"},
    };
    for (const Case& c : cases) {
        ruvel_reset_error_message();
        EXPECT_EQ(ruvel_expr_get_anml(ruvel_expr{reinterpret_cast<void*>(c.repr)}), nullptr) << c.name;
        EXPECT_EQ(last_error(), c.error) << c.name;
        ruvel_reset_error_message();
        EXPECT_EQ(ruvel_env_get_warnings_num(ruvel_env{reinterpret_cast<void*>(c.repr)}), -1) << c.name;
        EXPECT_EQ(last_error(), kEnvironmentGone) << c.name;
    }
}

}  // namespace
}  // namespace capi_test
