// A thread's interruption check stops the long calls made on that thread:
// every planner, the simulator's recording run, and any call running a host
// callback, with the interruption as last error and nothing kept.
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

const std::string kInterrupted = "CallInterrupted: The call was interrupted";

// A problem without a plan whose search takes long: the goal needs two
// actions that share one token, which the relaxed heuristics do not see, and
// switches that multiply the states the search goes through (the forward
// planner takes about five times longer with each).
std::string long_search(int switches) {
    std::string anml =
        "fluent boolean token := true;\nfluent boolean p := false;\nfluent boolean q := false;\n"
        "action get_p() { duration := 1; [start] token == true; [start] token := false; [end] p := true; };\n"
        "action get_q() { duration := 1; [start] token == true; [start] token := false; [end] q := true; };\n";
    std::string goal = "goal [end] (p and q";
    for (int i = 0; i < switches; ++i) {
        const std::string x = "x" + std::to_string(i);
        anml += "fluent boolean " + x + " := false;\n";
        anml += "action set_" + x + "() { duration := 1; [start] " + x + " := true; };\n";
        goal += " and " + x;
    }
    return anml + goal + ");\n";
}

// The check of a test: it counts its calls and asks to stop at call
// `stop_at` (0: never), or as soon as `stop` is set. `callbacks` counts the
// calls of a test's callback.
struct Check {
    int calls = 0;
    int stop_at = 0;
    bool stop = false;
    int callbacks = 0;
    // The value a test's simulated effect gives.
    ruvel_expr value{nullptr};

    static int answer(void* data) {
        auto* check = static_cast<Check*>(data);
        ++check->calls;
        return check->stop || check->calls == check->stop_at ? 1 : 0;
    }
};

// A heuristic that asks the check to stop at its third call, as a Python
// callable interrupted by Ctrl-C does.
double stopping_heuristic(ruvel_classical_state, ruvel_interpretation, void* data) {
    auto* check = static_cast<Check*>(data);
    if (++check->callbacks == 3) check->stop = true;
    return 0;
}

class Interruption : public CapiTest {
protected:
    void TearDown() override {
        ruvel_set_interruption_check(nullptr, nullptr);
        CapiTest::TearDown();
    }

    ruvel_problem read(const std::string& anml) {
        ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("problem.anml", anml).c_str()));
        EXPECT_FALSE(ruvel_problem_is_error(p)) << last_error();
        return p;
    }

    // The long calls, each returning whether it failed (its error value).
    std::vector<std::pair<std::string, std::function<bool(ruvel_problem)>>> long_calls() {
        return {
            {"ftp", [](ruvel_problem p) { return destroyed(ruvel_do_ftp_planning(p)); }},
            {"zavudod", [](ruvel_problem p) { return destroyed(ruvel_do_zavudod_planning(p)); }},
            {"iw", [](ruvel_problem p) { return destroyed(ruvel_do_iw_planning(p)); }},
            {"smt", [](ruvel_problem p) { return destroyed(ruvel_do_smt_planning(p, 40)); }},
            {"recording run", [this](ruvel_problem p) {
                 ruvel_simulator sim = ruvel_new_simulator(env, p, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 10);
                 char* memory = ruvel_simulator_get_memory_from_a_ftp_run(sim, 0, 1);
                 ruvel_simulator_destroy(sim);
                 const bool failed = memory == nullptr;
                 free(memory);
                 return failed;
             }},
        };
    }

    static bool destroyed(ruvel_ttplan plan) {
        ruvel_ttplan_destroy(plan);
        return ruvel_ttplan_is_error(plan) != 0;
    }
    static bool destroyed(ruvel_potplan plan) {
        ruvel_potplan_destroy(plan);
        return ruvel_potplan_is_error(plan) != 0;
    }

    TempDir dir;
};

TEST_F(Interruption, ACheckThatAsksToStopEndsEveryLongCallAtOnce) {
    ruvel_problem p = read(long_search(8));
    for (const auto& [name, call] : long_calls()) {
        SCOPED_TRACE(name);
        Check check{0, 4};
        ruvel_set_interruption_check(Check::answer, &check);
        ruvel_reset_error_message();
        EXPECT_TRUE(call(p));
        EXPECT_EQ(last_error(), kInterrupted);
        EXPECT_EQ(check.calls, 4) << "asked again after it asked to stop";
    }
}

TEST_F(Interruption, ACheckThatNeverAsksChangesNothing) {
    ruvel_problem p = read(long_search(2));
    Check check;
    ruvel_set_interruption_check(Check::answer, &check);
    auto calls = long_calls();
    // The search proves that no plan exists, asking the check as it goes.
    ruvel_reset_error_message();
    EXPECT_TRUE(calls[0].second(p));
    EXPECT_EQ(last_error(), "");
    EXPECT_GT(check.calls, 1);
    // No check: the same.
    ruvel_set_interruption_check(nullptr, nullptr);
    const int asked = check.calls;
    EXPECT_TRUE(calls[0].second(p));
    EXPECT_EQ(last_error(), "");
    EXPECT_EQ(check.calls, asked);
}

TEST_F(Interruption, TheCheckIsAskedAfterEachCallbackCall) {
    ruvel_problem p = read(long_search(8));
    struct Case {
        const char* name;
        std::function<bool(Check&)> call;
    };
    const Case cases[] = {
        {"ftp", [&](Check& c) { return destroyed(ruvel_do_ftp_planning_with_custom_heuristic(p, stopping_heuristic, &c)); }},
        {"zavudod",
         [&](Check& c) { return destroyed(ruvel_do_zavudod_planning_with_custom_heuristic(p, stopping_heuristic, &c)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Check check;
        ruvel_set_interruption_check(Check::answer, &check);
        EXPECT_TRUE(c.call(check));
        EXPECT_EQ(last_error(), kInterrupted);
        EXPECT_EQ(check.callbacks, 3) << "the heuristic was called after the request to stop";
    }
}

// A simulated effect whose callback meets a request to stop: its results
// are not read, and the call that applied it ends.
void stopping_effect(ruvel_classical_state, ruvel_interpretation, ruvel_vector_expr, ruvel_vector_expr results,
                     void* data) {
    auto* check = static_cast<Check*>(data);
    ++check->callbacks;
    check->stop = true;
    ruvel_vector_add_expr(results, check->value);
}

TEST_F(Interruption, ASimulatedEffectThatMeetsARequestToStopEndsTheCall) {
    Check check;
    check.value = ruvel_expr_make_true(env);
    ruvel_problem problem = problem_with_effect(fluent("p", boolean()), stopping_effect, &check);
    ASSERT_FALSE(ruvel_problem_is_error(problem)) << last_error();
    ruvel_set_interruption_check(Check::answer, &check);
    EXPECT_TRUE(destroyed(ruvel_do_ftp_planning(problem)));
    EXPECT_EQ(last_error(), kInterrupted);
    EXPECT_EQ(check.callbacks, 1);
    check = Check{0, 0, false, 0, check.value};
    EXPECT_TRUE(destroyed(ruvel_do_zavudod_planning(problem)));
    EXPECT_EQ(last_error(), kInterrupted);
    EXPECT_EQ(check.callbacks, 1);
}

// A check that calls the library itself (saving a checkpoint, grounding):
// those calls do not ask it again, so it never runs inside itself, and the
// outer call still asks it and still stops when it asks to.
struct CallingCheck {
    std::function<bool()> call;
    int stop_at = 0;
    int calls = 0;
    int depth = 0;
    int deepest = 0;
    int failed_calls = 0;

    static int answer(void* data) {
        auto* check = static_cast<CallingCheck*>(data);
        ++check->calls;
        check->deepest = std::max(check->deepest, ++check->depth);
        if (!check->call()) ++check->failed_calls;
        --check->depth;
        return check->calls == check->stop_at ? 1 : 0;
    }
};

TEST_F(Interruption, CallsMadeByTheCheckDoNotAskItAgain) {
    ruvel_problem rover = keep(ruvel_parse_anml(env, example_path("rover.anml").c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(rover)) << last_error();
    const std::string checkpoint = dir.file("checkpoint.anml");
    struct Case {
        const char* name;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"ANML writer", [&] { return ruvel_dump_anml(rover, checkpoint.c_str()) == 0; }},
        {"grounding",
         [&] {
             ruvel_problem ground = ruvel_problem_ground(rover, 1, 0);
             ruvel_problem_destroy(ground);
             return !ruvel_problem_is_error(ground);
         }},
        {"planning", [&] { return !destroyed(ruvel_do_zavudod_planning(read(kOneAction))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallingCheck check{c.call};
        ruvel_set_interruption_check(CallingCheck::answer, &check);
        ruvel_reset_error_message();
        EXPECT_FALSE(destroyed(ruvel_do_ftp_planning(rover))) << last_error();
        EXPECT_GT(check.calls, 1);
        EXPECT_EQ(check.deepest, 1) << "a call made by the check asked it again";
        EXPECT_EQ(check.failed_calls, 0) << last_error();
        // The check still stops the outer call, and the thread's check is
        // asked again once the calls inside it are over.
        check = CallingCheck{c.call, 3};
        EXPECT_TRUE(destroyed(ruvel_do_ftp_planning(rover)));
        EXPECT_EQ(last_error(), kInterrupted);
        EXPECT_EQ(check.calls, 3);
        EXPECT_EQ(check.deepest, 1);
    }
}

// A heuristic that sets, for the rest of the planning call, a check that
// saves a checkpoint.
struct CheckpointingHeuristic {
    CallingCheck check;
    int callbacks = 0;

    static double value(ruvel_classical_state, ruvel_interpretation, void* data) {
        auto* heuristic = static_cast<CheckpointingHeuristic*>(data);
        if (++heuristic->callbacks == 1) ruvel_set_interruption_check(CallingCheck::answer, &heuristic->check);
        return 0;
    }
};

TEST_F(Interruption, ACheckSetByACallbackMayCallTheLibrary) {
    ruvel_problem lights = read(kLights);
    const std::string checkpoint = dir.file("checkpoint.anml");
    CheckpointingHeuristic heuristic{CallingCheck{[&] { return ruvel_dump_anml(lights, checkpoint.c_str()) == 0; }}};
    ruvel_reset_error_message();
    EXPECT_FALSE(destroyed(ruvel_do_ftp_planning_with_custom_heuristic(lights, CheckpointingHeuristic::value, &heuristic)))
        << last_error();
    EXPECT_GT(heuristic.check.calls, 1);
    EXPECT_EQ(heuristic.check.deepest, 1);
    EXPECT_EQ(heuristic.check.failed_calls, 0);
}

TEST_F(Interruption, TheCheckBelongsToTheThreadThatSetIt) {
    ruvel_problem p = read(long_search(2));
    Check check{0, 1};
    ruvel_set_interruption_check(Check::answer, &check);
    // Another thread has no check: its search runs to its end.
    std::string other_error = "not run";
    std::thread other([&] {
        ruvel_ttplan plan = ruvel_do_ftp_planning(p);
        other_error = last_error();
        ruvel_ttplan_destroy(plan);
    });
    other.join();
    EXPECT_EQ(other_error, "");
    EXPECT_EQ(check.calls, 0);
    // After an interruption the environment and the problem serve again.
    EXPECT_TRUE(destroyed(ruvel_do_ftp_planning(p)));
    EXPECT_EQ(last_error(), kInterrupted);
    ruvel_set_interruption_check(nullptr, nullptr);
    ruvel_reset_error_message();
    EXPECT_TRUE(destroyed(ruvel_do_ftp_planning(p)));
    EXPECT_EQ(last_error(), "");
}

}  // namespace
}  // namespace capi_test
