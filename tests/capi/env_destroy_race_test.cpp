// An environment destroyed on one thread while another thread calls the
// library with handles of it, over and over: each call either runs to its
// end before the destroy, which is then refused, or is refused with the
// destroyed-environment error; none reads what the destroy frees (the
// sanitizers of the test build see every such read; scripts/race.sh runs it
// under ThreadSanitizer). Many short rounds, so that destroys land between
// the end of one call and the start of the next; RUVEL_RACE_ROUNDS sets how
// many (25 by default).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

const std::string kEnvironmentInUse =
    "InvalidParameterError: An environment cannot be destroyed while a library call runs";

// The handles a round's calls use, made in a fresh environment; destroyed
// after the environment, as a host that lost the race does.
struct Round {
    ruvel_env env{nullptr};
    ruvel_problem problem{nullptr};
    ruvel_ttplan plan{nullptr};
    ruvel_fluent fluent{nullptr};
    ruvel_simulator simulator{nullptr};
    // Handles that name no environment handle: a statement of the problem,
    // the plan's first step and the simulator's first state.
    ruvel_expr expression{nullptr};
    ruvel_ttplan_step step{nullptr};
    ruvel_state state{nullptr};

    explicit Round(const std::string& path) {
        env = ruvel_env_new();
        problem = ruvel_parse_anml(env, path.c_str());
        plan = ruvel_do_ftp_planning(problem);
        ruvel_fluent_iter fluents = ruvel_problem_get_fluents(problem);
        fluent = ruvel_fluent_iter_next(fluents);
        ruvel_fluent_iter_destroy(fluents);
        simulator = ruvel_new_simulator(env, problem, 50, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 10);
        ruvel_expr_iter expressions = ruvel_problem_get_expressions(problem);
        expression = ruvel_expr_iter_next(expressions);
        ruvel_expr_iter_destroy(expressions);
        ruvel_ttplan_step_iter steps = ruvel_ttplan_get_steps(plan);
        step = ruvel_ttplan_step_iter_next(steps);
        ruvel_ttplan_step_iter_destroy(steps);
        state = ruvel_get_initial_state(simulator);
    }
    bool complete() const {
        return !ruvel_problem_is_error(problem) && !ruvel_ttplan_is_error(plan) && !ruvel_fluent_is_error(fluent) &&
               !ruvel_simulator_is_error(simulator) && !ruvel_expr_is_error(expression) &&
               !ruvel_ttplan_step_is_error(step) && !ruvel_state_is_error(state);
    }
    ~Round() {
        ruvel_state_destroy(state);
        ruvel_ttplan_step_destroy(step);
        ruvel_simulator_destroy(simulator);
        ruvel_fluent_destroy(fluent);
        ruvel_ttplan_destroy(plan);
        ruvel_problem_destroy(problem);
    }
};

// A call that succeeds or fails; the text is the caller's to free.
bool freed(char* text) {
    std::free(text);
    return text != nullptr;
}

int race_rounds() {
    const char* text = std::getenv("RUVEL_RACE_ROUNDS");
    if (text == nullptr) return 25;
    const int rounds = std::atoi(text);
    return rounds > 0 ? rounds : 25;
}

TEST(CapiDestroyRace, ACallEitherEndsBeforeTheDestroyOrIsRefused) {
    const int rounds = race_rounds();
    struct Case {
        const char* name;
        std::function<bool(const Round&)> call;
    };
    const Case cases[] = {
        {"plan text", [](const Round& r) { return freed(ruvel_ttplan_get_string(r.plan)); }},
        {"planning",
         [](const Round& r) {
             ruvel_ttplan found = ruvel_do_ftp_planning(r.problem);
             ruvel_ttplan_destroy(found);
             return !ruvel_ttplan_is_error(found);
         }},
        {"validation", [](const Round& r) { return ruvel_ttplan_validate(r.problem, r.plan) == 1; }},
        {"partial-order conversion",
         [](const Round& r) {
             ruvel_potplan converted = ruvel_potplan_from_ttplan(r.plan);
             ruvel_potplan_destroy(converted);
             return !ruvel_potplan_is_error(converted);
         }},
        {"problem text", [](const Round& r) { return freed(ruvel_problem_get_anml(r.problem)); }},
        {"fluent text", [](const Round& r) { return freed(ruvel_fluent_get_anml(r.fluent)); }},
        {"simulator", [](const Round& r) { return freed(ruvel_simulator_action_name(r.simulator, 0)); }},
        {"expression text", [](const Round& r) { return freed(ruvel_expr_get_anml(r.expression)); }},
        {"expression child",
         [](const Round& r) {
             const int arity = ruvel_expr_get_arity(r.expression);
             return arity > 0 && !ruvel_expr_is_error(ruvel_expr_get_child(r.expression, 0));
         }},
        {"step arguments", [](const Round& r) { return ruvel_ttplan_step_get_num_parameters(r.step) >= 0; }},
        {"step start", [](const Round& r) { return freed(ruvel_ttplan_step_get_start_time(r.step)); }},
        {"state", [](const Round& r) { return ruvel_state_goal_eval(r.state) >= 0; }},
    };
    const std::string path = example_path("rover.anml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long done = 0, refused_calls = 0;
        for (int round = 0; round < rounds; ++round) {
            Round r(path);
            ASSERT_TRUE(r.complete()) << last_error();
            std::atomic<bool> destroyed{false};
            std::string wrong_call, wrong_destroy;
            // Goes on calling until 50 calls started after the destroy ended.
            std::thread caller([&] {
                for (int after = 0; after < 50;) {
                    const bool was_destroyed = destroyed.load();
                    ruvel_reset_error_message();
                    if (c.call(r)) {
                        if (was_destroyed) wrong_call = "a call succeeded after the destroy";
                        ++done;
                    } else if (last_error() == kEnvironmentGone) {
                        ++refused_calls;
                    } else if (wrong_call.empty()) {
                        wrong_call = last_error();
                    }
                    if (was_destroyed) ++after;
                }
            });
            std::thread destroyer([&] {
                for (;;) {
                    ruvel_reset_error_message();
                    if (ruvel_env_destroy(r.env) == 0) break;
                    if (last_error() != kEnvironmentInUse && wrong_destroy.empty()) wrong_destroy = last_error();
                }
                destroyed = true;
            });
            caller.join();
            destroyer.join();
            ASSERT_EQ(wrong_call, "");
            ASSERT_EQ(wrong_destroy, "");
        }
        // Both sides of the race were seen.
        EXPECT_GT(done, 0);
        EXPECT_GE(refused_calls, rounds * 50L);
    }
    ruvel_reset_error_message();
}

// A balanced sum of `leaves` integer constants made in the environment.
ruvel_expr balanced_sum(ruvel_env env, int leaves) {
    std::vector<ruvel_expr> level;
    for (int i = 0; i < leaves; ++i) level.push_back(ruvel_expr_make_integer_constant(env, i));
    while (level.size() > 1) {
        std::vector<ruvel_expr> next;
        for (std::size_t i = 0; i + 1 < level.size(); i += 2)
            next.push_back(ruvel_expr_make_plus(env, level[i], level[i + 1]));
        if (level.size() % 2 != 0) next.push_back(level.back());
        level = std::move(next);
    }
    return level.front();
}

// A call whose only handle is an expression is counted in at its
// environment's gate as every other call: a destroy on another thread while
// it prints a large expression is refused, and the text printed is the
// expression's, never one read from freed nodes.
TEST(CapiDestroyRace, ADestroyIsRefusedWhileAnExpressionIsPrinted) {
    long refusals = 0;
    for (int round = 0; round < 3; ++round) {
        ruvel_env env = ruvel_env_new();
        const ruvel_expr sum = balanced_sum(env, 1 << 16);
        ASSERT_FALSE(ruvel_expr_is_error(sum)) << last_error();
        const auto began = std::chrono::steady_clock::now();
        const std::string expected = take_text(ruvel_expr_get_anml(sum));
        const auto took = std::chrono::steady_clock::now() - began;
        ASSERT_GT(expected.size(), 100000u);
        std::atomic<bool> printing{false};
        std::string printed, print_error, wrong_destroy;
        std::thread printer([&] {
            printing = true;
            ruvel_reset_error_message();
            char* text = ruvel_expr_get_anml(sum);
            if (text != nullptr) printed = take_text(text);
            else print_error = last_error();
        });
        std::thread destroyer([&] {
            while (!printing) std::this_thread::yield();
            // A third of the print's time: the print has started reading.
            std::this_thread::sleep_for(took / 3);
            for (;;) {
                ruvel_reset_error_message();
                if (ruvel_env_destroy(env) == 0) break;
                if (last_error() != kEnvironmentInUse && wrong_destroy.empty()) wrong_destroy = last_error();
                ++refusals;
            }
        });
        printer.join();
        destroyer.join();
        EXPECT_EQ(wrong_destroy, "");
        if (print_error.empty()) {
            EXPECT_TRUE(printed == expected) << "the text printed differs from the expression's";
        } else {
            EXPECT_EQ(print_error, kEnvironmentGone);
        }
    }
    // The destroy met the print running.
    EXPECT_GT(refusals, 0);
    ruvel_reset_error_message();
}

}  // namespace
}  // namespace capi_test
