// An environment destroyed on one thread while another thread calls the
// library with handles of it, over and over: each call either runs to its
// end before the destroy, which is then refused, or is refused with the
// destroyed-environment error; none reads what the destroy frees (the
// sanitizers of the test build see every such read; scripts/race.sh runs it
// under ThreadSanitizer). Many short rounds, so that destroys land between
// the end of one call and the start of the next; RUVEL_RACE_ROUNDS sets how
// many (25 by default).
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

const std::string kEnvironmentInUse =
    "InvalidParameterError: An environment cannot be destroyed while a library call runs";
const std::string kEnvironmentGone = "InvalidParameterError: The environment of this handle was destroyed";

// The handles a round's calls use, made in a fresh environment; destroyed
// after the environment, as a host that lost the race does.
struct Round {
    ruvel_env env{nullptr};
    ruvel_problem problem{nullptr};
    ruvel_ttplan plan{nullptr};
    ruvel_fluent fluent{nullptr};
    ruvel_simulator simulator{nullptr};

    explicit Round(const std::string& path) {
        env = ruvel_env_new();
        problem = ruvel_parse_anml(env, path.c_str());
        plan = ruvel_do_ftp_planning(problem);
        ruvel_fluent_iter fluents = ruvel_problem_get_fluents(problem);
        fluent = ruvel_fluent_iter_next(fluents);
        ruvel_fluent_iter_destroy(fluents);
        simulator = ruvel_new_simulator(env, problem, 50, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 10);
    }
    bool complete() const {
        return !ruvel_problem_is_error(problem) && !ruvel_ttplan_is_error(plan) && !ruvel_fluent_is_error(fluent) &&
               !ruvel_simulator_is_error(simulator);
    }
    ~Round() {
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

}  // namespace
}  // namespace capi_test
