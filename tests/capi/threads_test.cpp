// Separate environments on separate threads at the same time: each thread
// reads only its own failures, failures on two threads at once free nothing
// twice (the sanitizers see every text freed once), and nodes made on one
// thread never pass for another environment's.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "capi_fixture.h"

namespace capi_test {
namespace {

// Runs on its own thread with its own environment: fails a call over and
// over, each time with an option name of its own, and checks that the last
// error is exactly its own failure; counts the mismatches.
void fail_repeatedly(int thread_number, int rounds, std::atomic<int>& go, std::atomic<int>& mismatches) {
    ruvel_env env = ruvel_env_new();
    const std::string option = "no-such-option-" + std::to_string(thread_number);
    const std::string expected = "InvalidParameterError: Undefined option " + option;
    while (go.load() == 0) {
    }
    for (int i = 0; i < rounds; ++i) {
        if (ruvel_env_set_integer_option(env, option.c_str(), i) != -1 || last_error() != expected) ++mismatches;
        // A successful call leaves the failure in place; a reset clears this
        // thread's store only.
        ruvel_expr truth = ruvel_expr_make_true(env);
        if (ruvel_expr_is_error(truth) || last_error() != expected) ++mismatches;
        if (i % 3 == 0) {
            ruvel_reset_error_message();
            if (ruvel_get_last_error_message() != nullptr) ++mismatches;
        }
    }
    ruvel_env_destroy(env);
}

TEST(CapiThreads, EachThreadKeepsItsOwnLastError) {
    ruvel_reset_error_message();
    std::atomic<int> go{0};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(fail_repeatedly, t, 2000, std::ref(go), std::ref(mismatches));
    go = 1;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // No other thread's failure shows on this one.
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

// The text a failure leaves on a thread is that thread's until it ends.
TEST(CapiThreads, AThreadsLastErrorOutlivesAnotherThreadsFailures) {
    ruvel_reset_error_message();
    ruvel_env env = ruvel_env_new();
    EXPECT_EQ(ruvel_env_set_boolean_option(env, "mine", 1), -1);
    const char* mine = ruvel_get_last_error_message();
    ASSERT_NE(mine, nullptr);
    std::thread other([] {
        ruvel_env e = ruvel_env_new();
        ruvel_env_set_boolean_option(e, "theirs", 1);
        ruvel_reset_error_message();
        ruvel_env_set_boolean_option(e, "theirs", 1);
        ruvel_env_destroy(e);
    });
    other.join();
    EXPECT_EQ(ruvel_get_last_error_message(), mine);
    EXPECT_EQ(std::string(mine), "InvalidParameterError: Undefined option mine");
    ruvel_env_destroy(env);
    ruvel_reset_error_message();
}

// A function value tells the environments of its nodes apart while other
// threads make nodes in their own environments (and so grow the memory the
// nodes lie in): each thread's table takes every node of its own
// environment and refuses one of another.
TEST(CapiThreads, FunctionValuesTellEnvironmentsApartWhileOthersMakeNodes) {
    ruvel_env shared = ruvel_env_new();
    ruvel_expr foreign = ruvel_expr_make_integer_constant(shared, -1);
    std::atomic<int> go{0};
    std::atomic<int> mismatches{0};
    auto fill = [&] {
        ruvel_env env = ruvel_env_new();
        ruvel_function_value table = ruvel_function_value_new();
        while (go.load() == 0) {
        }
        for (int i = 0; i < 20000; ++i) {
            ruvel_expr value = ruvel_expr_make_integer_constant(env, i);
            if (ruvel_function_value_add_assignment(table, &value, 1, value) != 0) ++mismatches;
            if (i % 1000 == 0 && ruvel_function_value_add_assignment(table, nullptr, 0, foreign) != 1) ++mismatches;
        }
        ruvel_function_value_destroy(table);
        ruvel_env_destroy(env);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(fill);
    go = 1;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    ruvel_env_destroy(shared);
    ruvel_reset_error_message();
}

}  // namespace
}  // namespace capi_test
