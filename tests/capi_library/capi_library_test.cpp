// The library side of the C interface, seen from inside: what the setters
// store, the logging level, the simulated-effect callback wrapper, the
// expression vectors lent to callbacks and the plan-step iterators (whose
// makers belong to the plan functions).
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "capi/capi_frame.h"
#include "capi/capi_iterators.h"
#include "core/errors.h"
#include "core/log.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/partial_order_temporal_plan.h"
#include "model/time_triggered_plan.h"
#include "ruvel/api/ruvel.h"

namespace {

using namespace ruvel;

// Without a recorded error the C function returns null, from which a std::string must not be
// built; an empty string stands for that case.
std::string last_error() {
    const char* e = ruvel_get_last_error_message();
    return e ? std::string(e) : std::string();
}

// Holds one environment under two views: tests act through the C handle and look at the result
// through the C++ pointer, or make nodes through the pointer and pass them on as handles.
class CapiLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An error left by an earlier test would otherwise show up in this one's checks of the
        // message.
        ruvel_reset_error_message();
        handle = ruvel_env_new();
        env = capi::TO_CXX_PTR(handle);
    }
    void TearDown() override {
        ruvel_env_destroy(handle);
        ruvel_reset_error_message();
    }

    ruvel_env handle{nullptr};
    // A plain pointer got from the handle, not to be used once TearDown has destroyed the
    // environment.
    Environment* env = nullptr;
};

TEST_F(CapiLibraryTest, SettersStoreExactlyWhatTheyWereGiven) {
    const char* heuristics[] = {"hadd", "hff"};
    ASSERT_EQ(ruvel_env_set_float_option(handle, "weight", 0.3f), 0);
    // The option is given as a float and read as a double: 0.3f is the float nearest to 0.3, and
    // widening it gives 0.30000001192092896, not the double 0.3.
    EXPECT_EQ(env->configuration.get_float_value("weight"), 0.30000001192092896);
    // The name is stored unchecked, so a setter that succeeds does not mean that the algorithm
    // exists.
    ASSERT_EQ(ruvel_env_set_string_option(handle, "algorithm", "not-an-algorithm"), 0);
    EXPECT_EQ(env->configuration.get_string_value("algorithm"), "not-an-algorithm");
    ASSERT_EQ(ruvel_env_set_vector_string_option(handle, "ftp-heuristic", heuristics, 2), 0);
    EXPECT_EQ(env->configuration.get_vector_string_value("ftp-heuristic"), (std::vector<std::string>{"hadd", "hff"}));
    // A count of 0 replaces the two stored names by an empty list, although the array passed is
    // not empty.
    ASSERT_EQ(ruvel_env_set_vector_string_option(handle, "ftp-heuristic", heuristics, 0), 0);
    EXPECT_TRUE(env->configuration.get_vector_string_value("ftp-heuristic").empty());
    // As in C, a value other than 0 counts as true, so 7 is stored as true.
    ASSERT_EQ(ruvel_env_set_boolean_option(handle, "simultaneity", 7), 0);
    EXPECT_TRUE(env->configuration.get_boolean_value("simultaneity"));
    ASSERT_EQ(ruvel_env_set_integer_option(handle, "smt-max-horizon", -12), 0);
    EXPECT_EQ(env->configuration.get_integer_value("smt-max-horizon"), -12);
}

// The option is read as a float, so the integer setter answers -1. The value is compared with the
// one read before, which keeps the test free of what the default happens to be.
TEST_F(CapiLibraryTest, RefusedSetterChangesNothing) {
    double before = env->configuration.get_float_value("weight");
    EXPECT_EQ(ruvel_env_set_integer_option(handle, "weight", 1), -1);
    EXPECT_EQ(env->configuration.get_float_value("weight"), before);
}

TEST(CapiLibraryLogging, LevelIsClampedAndOnlyTheCFunctionChangesIt) {
    // Level and stream are shared by the whole process, so both are saved here and put back at the
    // end for the tests that follow.
    const int saved_level = Log::reporting_level_;
    std::ostream* saved_stream = Log::stream_;
    struct Case {
        int given, stored;
    };
    // Levels are held to the range 0 to 5: -3 becomes 0, 9 becomes 5 and 3 stays. The case of 3
    // must come last, because the check after the loop expects that level to be still in force.
    for (Case c : {Case{-3, 0}, Case{9, 5}, Case{3, 3}}) {
        SCOPED_TRACE(c.given);
        // Clearing the stream first shows that the call itself sets it to std::cerr, each time.
        Log::stream_ = nullptr;
        EXPECT_EQ(ruvel_set_logging_level(c.given), 0);
        EXPECT_EQ(Log::reporting_level_, c.stored);
        EXPECT_EQ(Log::stream_, &std::cerr);
    }
    ruvel_env env = ruvel_env_new();
    // The environment accepts its own option of this name, but the process-wide level stays at the
    // 3 left by the loop.
    EXPECT_EQ(ruvel_env_set_integer_option(env, "logging-level", 5), 0);
    EXPECT_EQ(Log::reporting_level_, 3);
    ruvel_env_destroy(env);
    Log::reporting_level_ = saved_level;
    Log::stream_ = saved_stream;
}

// --- Simulated effects ----------------------------------------------------

struct CallbackLog {
    int calls = 0;
    // Appended to the results in this order on every call; the first one, if there is one, is also
    // appended to the argument list.
    std::vector<ruvel_expr> to_append;
    std::vector<ruvel_expr> arguments_seen;
    void* user_data_seen = nullptr;
    // The error message left by the read that ended the loop over the arguments.
    std::string read_past_end_error;
    int append_to_arguments = 0;
    // Starts at 0 so that the expected -1 can only come from the callback having run.
    int append_error_expression = 0;
};

// Plays the host's side of a simulated effect: it notes what it was given in the CallbackLog
// passed as user data, tries two unusual appends, then fills the result list from to_append.
void recording_callback(ruvel_classical_state, ruvel_interpretation, ruvel_vector_expr args,
                        ruvel_vector_expr results, void* user_data) {
    auto* log = static_cast<CallbackLog*>(user_data);
    ++log->calls;
    log->user_data_seen = user_data;
    // Keeps the arguments of the latest call only, so two calls with two arguments leave two
    // entries, not four.
    log->arguments_seen.clear();
    unsigned i = 0;
    // Stops at the first error expression instead of asking for a size. With two arguments, the
    // indices 0 and 1 succeed and the read at 2 fails, which also records an error message.
    for (ruvel_expr e = ruvel_vector_get_expr(args, i); !ruvel_expr_is_error(e); e = ruvel_vector_get_expr(args, ++i)) {
        log->arguments_seen.push_back(e);
    }
    // Taken before the appends below, since the refused one could replace the message.
    log->read_past_end_error = last_error();
    // Appending to the argument list does not reach the library's arguments.
    if (!log->to_append.empty()) log->append_to_arguments = ruvel_vector_add_expr(args, log->to_append[0]);
    // A null expression is refused and must not count as a result; the checks on the number of
    // results rely on that.
    log->append_error_expression = ruvel_vector_add_expr(results, ruvel_expr{nullptr});
    for (ruvel_expr e : log->to_append) ruvel_vector_add_expr(results, e);
}

// Builds effects through the C interface and hands them out as C++ objects, so that a test can
// call the wrapped function directly with arguments of its choice.
class SimulatedEffectTest : public CapiLibraryTest {
protected:
    // An effect on `count` (at most 3) fluent references, calling recording_callback with `log`.
    std::shared_ptr<model::SimulatedEffectImpl> effect(int count, CallbackLog& log) {
        ruvel_type integer_type = ruvel_integer_type(handle);
        std::vector<ruvel_expr> fluents;
        // Three names are what limits count to 3.
        static const char* const names[] = {"f0", "f1", "f2"};
        for (int i = 0; i < count; ++i) {
            ruvel_fluent f = ruvel_fluent_new(handle, names[i], integer_type, nullptr, 0, nullptr, 0);
            fluents.push_back(ruvel_expr_make_fluent_reference(handle, f, nullptr, 0));
            kept_fluents.push_back(f);
        }
        kept_types.push_back(integer_type);
        ruvel_expr timing = ruvel_expr_make_point_interval(handle, ruvel_expr_make_end_anchor(handle));
        // The address of the log travels as user data, so the log must live for as long as the
        // effect may be called.
        ruvel_simulated_effect h = ruvel_simulated_effect_new(timing, fluents.data(), count, recording_callback, &log);
        EXPECT_FALSE(ruvel_simulated_effect_is_error(h)) << last_error();
        // The shared pointer is taken before the handle is destroyed, which is what keeps the
        // effect usable after this method returns.
        auto result = capi::TO_CXX_PTR(h);
        ruvel_simulated_effect_destroy(h);
        return result;
    }

    // Fluents and types were made in the environment, so their handles are released before the
    // base class destroys it.
    void TearDown() override {
        for (auto f : kept_fluents) ruvel_fluent_destroy(f);
        for (auto t : kept_types) ruvel_type_destroy(t);
        CapiLibraryTest::TearDown();
    }

    std::vector<ruvel_fluent> kept_fluents;
    std::vector<ruvel_type> kept_types;
    // Stays empty, and the tests pass a null state with it: recording_callback looks at neither.
    const std::unordered_map<Node*, std::size_t> index{};
};

// The arguments are 8, 7 and the results 7, 8, so mixing up the two lists would be noticed.
TEST_F(SimulatedEffectTest, CallbackGetsTheArgumentsAndUserDataAndItsResultsComeBack) {
    CallbackLog log;
    Node* seven = env->expression_factory.make_integer_constant(integer(7));
    Node* eight = env->expression_factory.make_integer_constant(integer(8));
    log.to_append = {capi::expression_handle(*env, seven), capi::expression_handle(*env, eight)};
    auto e = effect(2, log);
    ASSERT_EQ(e->fluents.size(), 2u);
    const std::vector<Node*> arguments{eight, seven};
    // The second round must again give exactly two results, which shows that the result list
    // starts empty on each call.
    for (int round = 0; round < 2; ++round) {
        std::vector<Node*> results = e->function(nullptr, index, arguments);
        EXPECT_EQ(results, (std::vector<Node*>{seven, eight}));
    }
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(log.user_data_seen, &log);
    ASSERT_EQ(log.arguments_seen.size(), 2u);
    EXPECT_EQ(capi::TO_CXX_PTR(log.arguments_seen[0]), eight);
    EXPECT_EQ(capi::TO_CXX_PTR(log.arguments_seen[1]), seven);
    // This is the text of the standard library's own range check, for index 2 in a vector of size
    // 2, passed on as the error message.
    EXPECT_EQ(log.read_past_end_error, "vector::_M_range_check: __n (which is 2) >= this->size() (which is 2)");
    EXPECT_EQ(log.append_error_expression, -1);
    EXPECT_EQ(log.append_to_arguments, 0);
    // The callback appended to its argument list successfully, yet the caller's vector still has
    // its two nodes: the callback works on a copy.
    EXPECT_EQ(arguments, (std::vector<Node*>{eight, seven}));
}

// The callback offers a null expression and the constant 7; the null is refused, so one value is
// counted against two fluents.
TEST_F(SimulatedEffectTest, AWrongNumberOfResultsIsRefusedNamingBothCounts) {
    CallbackLog log;
    Node* seven = env->expression_factory.make_integer_constant(integer(7));
    log.to_append = {capi::expression_handle(*env, seven)};
    auto e = effect(2, log);
    try {
        e->function(nullptr, index, {});
        FAIL() << "a result list of the wrong length was accepted";
    } catch (const InvalidParameterError& error) {
        EXPECT_STREQ(error.what(), "InvalidParameterError: The simulated effect callback returned 1 values for 2 fluents");
    }
    // No fluents and no results do match, so the empty list is accepted and not taken for a failed
    // callback.
    CallbackLog none;
    auto empty = effect(0, none);
    EXPECT_TRUE(empty->function(nullptr, index, {}).empty());
}

// --- Plan-step iterators -------------------------------------------------------

class PlanIteratorTest : public CapiLibraryTest {
protected:
    // Makes an action with a name and nothing else. The shared pointer outlives the handle, which
    // is destroyed here.
    std::shared_ptr<model::ActionImpl> action(const char* name) {
        ruvel_action a = ruvel_action_new(handle, name, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
        auto result = capi::TO_CXX_PTR(a);
        ruvel_action_destroy(a);
        return result;
    }
};

// Steps are added as x at 2, z at 0 and y at 2. Start time puts z first, and the tie at 2 is
// settled by insertion, giving z, x, y.
TEST_F(PlanIteratorTest, TimeTriggeredStepsComeByStartTimeThenInsertionOrder) {
    auto plan = std::make_shared<TimeTriggeredPlan>(*env);
    auto x = std::make_shared<TimeTriggeredStep>(rational(2), action("x"), std::vector<Node*>{}, rational(1),
                                                 nullptr, nullptr);
    auto zero = std::make_shared<TimeTriggeredStep>(rational(0), action("z"), std::vector<Node*>{}, rational(1),
                                                    nullptr, nullptr);
    auto y = std::make_shared<TimeTriggeredStep>(rational(2), action("y"), std::vector<Node*>{}, rational(1),
                                                 nullptr, nullptr);
    plan->add_step(x);
    plan->add_step(zero);
    plan->add_step(y);
    auto it = capi::make_nested_iterator<ruvel_ttplan_step_iter, std::shared_ptr<TimeTriggeredStep>>(plan, plan->steps());
    // The iterator holds the plan: dropping every other reference is safe.
    std::weak_ptr<TimeTriggeredPlan> watch = plan;
    plan.reset();
    EXPECT_FALSE(watch.expired());
    std::vector<TimeTriggeredStep*> order;
    // The end is an error step rather than a separate query, so the call that fetches a step also
    // tells whether there was one.
    for (ruvel_ttplan_step s = ruvel_ttplan_step_iter_next(it); !ruvel_ttplan_step_is_error(s);
         s = ruvel_ttplan_step_iter_next(it)) {
        // Keeps the address only, for comparison: the local pointers x, zero and y still own the
        // steps after the handle is destroyed.
        order.push_back(capi::TO_CXX_PTR(s).get());
        ruvel_ttplan_step_destroy(s);
    }
    EXPECT_EQ(order, (std::vector<TimeTriggeredStep*>{zero.get(), x.get(), y.get()}));
    EXPECT_TRUE(ruvel_ttplan_step_is_error(ruvel_ttplan_step_iter_next(it)));
    // Reaching the end twice has left no error message, so a host can tell the end from a failure
    // by looking at it.
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
    EXPECT_EQ(ruvel_ttplan_step_iter_destroy(it), 0);
    // The iterator held the last reference, so destroying it must free the plan.
    EXPECT_TRUE(watch.expired());
}

// Asked twice, because the first call must not move the iterator past the end.
TEST_F(PlanIteratorTest, EmptyTimeTriggeredPlanIsAtTheEndAtOnce) {
    auto plan = std::make_shared<TimeTriggeredPlan>(*env);
    auto it = capi::make_nested_iterator<ruvel_ttplan_step_iter, std::shared_ptr<TimeTriggeredStep>>(plan, plan->steps());
    EXPECT_TRUE(ruvel_ttplan_step_is_error(ruvel_ttplan_step_iter_next(it)));
    EXPECT_TRUE(ruvel_ttplan_step_is_error(ruvel_ttplan_step_iter_next(it)));
    ruvel_ttplan_step_iter_destroy(it);
}

TEST_F(PlanIteratorTest, PartialOrderStepsAreEachYieldedOnceAndOutliveTheIterator) {
    auto plan = std::make_shared<POTPlan>(*env);
    auto a = plan->add_step(rational(0), action("a"), {}, rational(1), nullptr, nullptr);
    auto b = plan->add_step(rational(0), action("b"), {}, rational(1), nullptr, nullptr);
    auto it = capi::make_iterator<ruvel_potplan_step_iter, std::shared_ptr<POTStep>>(plan, plan->steps());
    // From here on the iterator alone keeps the plan alive.
    plan.reset();
    std::vector<ruvel_potplan_step> steps;
    for (ruvel_potplan_step s = ruvel_potplan_step_iter_next(it); !ruvel_potplan_step_is_error(s);
         s = ruvel_potplan_step_iter_next(it)) {
        steps.push_back(s);
    }
    // The step handles are read after the iterator is gone, so each must hold its step by itself.
    ruvel_potplan_step_iter_destroy(it);
    ASSERT_EQ(steps.size(), 2u);
    // Two steps that differ and are each a or b: every step came exactly once. The order is left
    // open on purpose, as the check accepts either.
    EXPECT_NE(capi::TO_CXX_PTR(steps[0]), capi::TO_CXX_PTR(steps[1]));
    for (auto s : steps) {
        auto step = capi::TO_CXX_PTR(s);
        EXPECT_TRUE(step == a || step == b);
        ruvel_potplan_step_destroy(s);
    }
}

// --- Repeated calls in one environment -------------------------------------

double zero_heuristic(ruvel_classical_state, ruvel_interpretation, void*) { return 0; }

// Hosts that train the learned heuristic call the planners and the simulator
// thousands of times in one environment. Nodes are never freed, so a call
// that made new ones each time would grow the environment without bound:
// after a first call, the same call on the same problem makes none.
TEST_F(CapiLibraryTest, RepeatedCallsOnOneProblemMakeNoNewNodes) {
    struct Call {
        const char* name;
        // Frees all that it makes through the C interface, leaving nodes as the one thing that
        // could pile up.
        std::function<void(ruvel_problem)> run;
    };
    const std::vector<Call> calls = {
        {"ftp", [](ruvel_problem p) { ruvel_ttplan_destroy(ruvel_do_ftp_planning(p)); }},
        {"ftp with a custom heuristic",
         [](ruvel_problem p) {
             ruvel_ttplan_destroy(ruvel_do_ftp_planning_with_custom_heuristic(p, zero_heuristic, nullptr));
         }},
        {"simple planner", [](ruvel_problem p) { ruvel_potplan_destroy(ruvel_do_zavudod_planning(p)); }},
        {"iterated width", [](ruvel_problem p) { ruvel_potplan_destroy(ruvel_do_iw_planning(p)); }},
        {"simulator episode",
         [this](ruvel_problem p) {
             ruvel_simulator sim = ruvel_new_simulator(handle, p, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4);
             // The states are destroyed before the simulator they came from.
             ruvel_state initial = ruvel_get_initial_state(sim);
             ruvel_state_destroy(ruvel_do_step(sim, initial, 0, 1));
             ruvel_state_destroy(initial);
             ruvel_simulator_destroy(sim);
         }},
        {"grounding", [](ruvel_problem p) { ruvel_problem_destroy(ruvel_problem_ground(p, 1, 1)); }},
        {"flattening", [](ruvel_problem p) { ruvel_problem_destroy(ruvel_problem_flatten(p)); }},
    };
    // Makes each probe ask for a constant not asked for before, so that it gets a new node and not
    // one the factory already has.
    long fresh = 0;
    // The serial of a node made now; the nodes made since the last probe
    // are the difference less one.
    auto probe = [&] { return env->expression_factory.make_integer_constant(integer(1000000 + fresh++))->id; };
    // The match-and-fuse example is flat; the robots own their fluents,
    // so that planning them flattens them first.
    for (const char* example : {"match_and_fuse.anml", "robots.anml"}) {
        const std::string path = std::string(RUVEL_SOURCE_DIR) + "/examples/" + example;
        ruvel_problem problem = ruvel_parse_anml(handle, path.c_str());
        ASSERT_FALSE(ruvel_problem_is_error(problem)) << last_error();
        for (const Call& call : calls) {
            SCOPED_TRACE(std::string(example) + ", " + call.name);
            // The first run may make nodes, for instance for a flattened problem, so it is left
            // out of the count.
            call.run(problem);
            const auto before = probe();
            call.run(problem);
            // The second probe makes a node itself: if the first got serial 500 and the call made
            // none, the second gets 501, and 501 - 500 - 1 is 0.
            EXPECT_EQ(probe() - before - 1, 0u);
        }
        ruvel_problem_destroy(problem);
    }
    ruvel_reset_error_message();
}

}  // namespace
