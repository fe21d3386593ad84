/*
 * Checks the text form of time-triggered plans and their construction from other plans. Steps are
 * added directly, or come from a partial-order plan whose delays, durations and precedences the
 * constructor turns into start times, with plan-epsilon as the gap between ordered steps. The
 * resulting steps are grouped by start time, and the plan's text follows that grouping. Rational
 * precision and plan-epsilon are settings outside the plan, so tests that depend on particular
 * values set them before printing or converting. The remaining tests cover plans and option values
 * that must be refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/partial_order_temporal_plan.h"
#include "model/plan_conversion.h"
#include "model/plan_fixture.h"
#include "model/time_triggered_plan.h"
#include "model/other_plan.h"

namespace ruvel::testing {
namespace {

using TTPlanTest = PlanFixture;

TEST_F(TTPlanTest, EmptyPlanPrintsNothing) {
    TimeTriggeredPlan plan(env);
    EXPECT_EQ(plan.size(), 0u);
    EXPECT_EQ(plan.kind(), "Time-Triggered Plan");
    EXPECT_EQ(text(plan), "");
}

TEST_F(TTPlanTest, NumbersFollowRationalPrecision) {
    struct Case {
        std::string name;
        bool exact;
        rational start;
        // Kept apart from the value because a zero duration prints as [0], while a step without
        // one prints no brackets.
        bool has_duration;
        rational duration;
        std::string line;
    };
    // Rounding is to two decimals with trailing zeros dropped: 7/2 prints as 3.5, and 1/200, which
    // is 0.005, rounds up to 0.01. A duration of 1/1000 rounds to 0 but keeps its brackets. Exact
    // mode prints fractions instead.
    const std::vector<Case> cases = {
        {"RoundedThird", false, q(1, 3), true, q(7, 2), "0.33: move(a, b) [3.5]"},
        {"RoundedHalfUp", false, q(1, 200), true, 2, "0.01: move(a, b) [2]"},
        {"RoundedWhole", false, 10, false, 0, "10: move(a, b)"},
        // Rounded numbers are written in decimal at any size, as the plan reader reads them.
        {"RoundedLarge", false, q(12345678, 1000), true, 1234567, "12345.68: move(a, b) [1234567]"},
        {"RoundedHuge", false, q(123456789012345, 1000), true, q(1, 1000), "123456789012.35: move(a, b) [0]"},
        {"RoundedZeroDuration", false, 0, true, 0, "0: move(a, b) [0]"},
        {"ExactThird", true, q(1, 3), true, q(7, 2), "1/3: move(a, b) [7/2]"},
        {"ExactWhole", true, 10, true, 5, "10: move(a, b) [5]"},
        {"ExactNoDuration", true, 0, false, 0, "0: move(a, b)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case because the table mixes both modes.
        set_rational_precision(c.exact);
        TimeTriggeredPlan plan(env);
        if (c.has_duration)
            plan.add_step(std::make_shared<TimeTriggeredStep>(c.start, move, std::vector<Node*>{a, b}, c.duration,
                                                              nullptr, nullptr));
        else
            plan.add_step(
                std::make_shared<TimeTriggeredStep>(c.start, move, std::vector<Node*>{a, b}, nullptr, nullptr));
        EXPECT_EQ(text(plan), c.line + "\n");
    }
}

// The step at time 1 is added last yet prints first, and the two at time 2 keep the order in which
// they were added. A step with an instance prints it before the action name, as in truck.load().
TEST_F(TTPlanTest, StepsPrintByStartTimeThenInsertion) {
    set_rational_precision(true);
    TimeTriggeredPlan plan(env);
    plan.add_step(std::make_shared<TimeTriggeredStep>(2, move, std::vector<Node*>{a}, 1, nullptr, nullptr));
    plan.add_step(std::make_shared<TimeTriggeredStep>(2, load, std::vector<Node*>{b}, 1, nullptr, nullptr));
    plan.add_step(std::make_shared<TimeTriggeredStep>(1, load, std::vector<Node*>{}, nullptr, truck));
    EXPECT_EQ(plan.size(), 3u);
    EXPECT_EQ(text(plan), "1: truck.load()\n2: move(a) [1]\n2: load(b) [1]\n");
}

// Neither option is set here, so the expected text pins the defaults. The start 103/300 is about
// 0.343 and prints as 0.34.
TEST_F(TTPlanTest, DefaultOptionsRoundAndSeparateByOneHundredth) {
    auto pot = std::make_shared<POTPlan>(env);
    auto first = pot->add_step(0, move, {a}, q(1, 3), nullptr, nullptr);
    auto second = pot->add_step(0, load, {b}, 1, nullptr, nullptr);
    pot->add_precedence(first, second);
    // second starts at 1/3 + 1/100 = 103/300.
    EXPECT_EQ(text(TimeTriggeredPlan(pot)), "0: move(a) [0.33]\n0.34: load(b) [1]\n");
}

// duration() returns 0 when there is none, so has_duration() must be asked to tell this from a
// real zero duration.
TEST_F(TTPlanTest, StepWithoutDurationHasZeroDuration) {
    TimeTriggeredStep step(3, move, {a}, nullptr, nullptr);
    EXPECT_FALSE(step.has_duration());
    EXPECT_EQ(step.duration(), rational(0));
    EXPECT_EQ(step.start_time(), rational(3));
}

TEST_F(TTPlanTest, ConvertingTimeTriggeredPlanSharesSteps) {
    auto source = std::make_shared<TimeTriggeredPlan>(env);
    auto s1 = std::make_shared<TimeTriggeredStep>(q(5, 2), move, std::vector<Node*>{a}, 1, nullptr, nullptr);
    auto s2 = std::make_shared<TimeTriggeredStep>(0, load, std::vector<Node*>{b}, nullptr, truck);
    source->add_step(s1);
    source->add_step(s2);
    TimeTriggeredPlan copy(source);
    ASSERT_EQ(copy.steps().size(), 2u);
    // These compare pointers: the copy holds the very same step objects, filed under their own
    // start times whatever the insertion order.
    EXPECT_EQ(copy.steps().at(0).at(0), s2);
    EXPECT_EQ(copy.steps().at(q(5, 2)).at(0), s1);
    EXPECT_EQ(text(copy), text(*source));
}

// A null plan gets the same refusal as a plan of an unsupported kind, instead of being
// dereferenced.
TEST_F(TTPlanTest, UnknownOrNullPlanCannotBeConverted) {
    for (std::shared_ptr<Plan> plan : {std::shared_ptr<Plan>(), std::shared_ptr<Plan>(std::make_shared<OtherPlan>(env))}) {
        try {
            TimeTriggeredPlan tt(plan);
            FAIL() << "expected InternalError";
        } catch (const InternalError& e) {
            EXPECT_STREQ(e.what(), "InternalError: No known conversion to TimeTriggeredPlan from the specified plan");
        }
    }
}

// Scheduling partial-order plans: each case builds steps (delay, duration or
// none) and precedences, and lists the expected exact plan text.
struct ScheduleCase {
    std::string name;
    // Kept as text because it is handed to the configuration option unparsed.
    std::string epsilon;
    struct Step {
        rational delay;
        // Chooses the add_step overload; when false, the duration below is ignored.
        bool has_duration;
        rational duration;
    };
    std::vector<Step> steps;
    // The first step of a pair must end, plus epsilon, before the second may start.
    std::vector<std::pair<int, int>> before_after;  // indexes into steps
    std::string text;                                // with rational precision
};

TEST_F(TTPlanTest, PartialOrderPlanIsScheduledAtEarliestTimes) {
    // A start is the latest predecessor end plus epsilon plus the step's own delay. In
    // DelayAfterPredecessor the first step runs from 1 to 3, so the second starts at 3 + 1/100 +
    // 1/2 = 351/100. In the join the ends are 2 and 7, and the later one decides: 7 + 1/100 =
    // 701/100. Without predecessors the delay alone is the start.
    const std::vector<ScheduleCase> cases = {
        {"Empty", "0.01", {}, {}, ""},
        {"ChainSeparatedByEpsilon", "0.01", {{0, true, 2}, {0, true, 3}}, {{0, 1}}, "0: move() [2]\n201/100: move() [3]\n"},
        {"DelayWithoutPredecessors", "0.01", {{5, true, 1}}, {}, "5: move() [1]\n"},
        {"MissingDurationBecomesZero", "0.01", {{0, false, 0}}, {}, "0: move() [0]\n"},
        {"DelayAfterPredecessor", "0.01", {{1, true, 2}, {q(1, 2), true, 1}}, {{0, 1}}, "1: move() [2]\n351/100: move() [1]\n"},
        {"LargerEpsilon", "0.5", {{0, true, 2}, {0, true, 3}}, {{0, 1}}, "0: move() [2]\n5/2: move() [3]\n"},
        {"JoinWaitsForLongestPredecessor", "0.01", {{0, true, 2}, {0, true, 7}, {0, true, 1}}, {{0, 2}, {1, 2}},
         "0: move() [2]\n0: move() [7]\n701/100: move() [1]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.configuration.set_value("plan-epsilon", c.epsilon);
        set_rational_precision(true);
        auto pot = std::make_shared<POTPlan>(env);
        std::vector<std::shared_ptr<POTStep>> steps;
        for (const auto& s : c.steps)
            steps.push_back(s.has_duration ? pot->add_step(s.delay, move, {}, s.duration, nullptr, nullptr)
                                           : pot->add_step(s.delay, move, {}, nullptr, nullptr));
        for (auto [x, y] : c.before_after) pot->add_precedence(steps[x], steps[y]);
        TimeTriggeredPlan tt(pot);
        // Steps at one start time come in no promised order: compare the
        // lines as a sorted list.
        auto lines = [](const std::string& t) {
            std::vector<std::string> out;
            std::istringstream in(t);
            for (std::string l; std::getline(in, l);) out.push_back(l);
            std::sort(out.begin(), out.end());
            return out;
        };
        // Sorting loses nothing that matters, since each line still carries its own start time.
        EXPECT_EQ(lines(text(tt)), lines(c.text));
        EXPECT_EQ(tt.size(), c.steps.size());
        // Conversion gives a duration to steps that had none, which is why
        // MissingDurationBecomesZero prints [0] where a directly built step would print no
        // brackets.
        for (const auto& [time, list] : tt.steps())
            for (const auto& step : list) EXPECT_TRUE(step->has_duration());
    }
}

TEST_F(TTPlanTest, ConvertedStepKeepsActionArgumentsInstanceAndPostCondition) {
    auto pot = std::make_shared<POTPlan>(env);
    Node* post = env.expression_factory.make_boolean_constant(true);
    // With no predecessor, the delay of 1/4 becomes the start time, which is the key used for the
    // lookup below.
    pot->add_step(q(1, 4), load, {a, p}, 3, post, truck);
    TimeTriggeredPlan tt(pot);
    ASSERT_EQ(tt.size(), 1u);
    const auto& step = tt.steps().at(q(1, 4)).at(0);
    EXPECT_EQ(step->action(), load);
    EXPECT_EQ(step->parameters(), (std::vector<Node*>{a, p}));
    EXPECT_EQ(step->duration(), rational(3));
    EXPECT_EQ(step->post_condition(), post);
    EXPECT_EQ(step->instance(), truck);
}

TEST_F(TTPlanTest, CyclicPrecedencesAreUnsat) {
    auto pot = std::make_shared<POTPlan>(env);
    auto s1 = pot->add_step(0, move, {}, 1, nullptr, nullptr);
    auto s2 = pot->add_step(0, load, {}, 1, nullptr, nullptr);
    // Each step would have to start after the other has ended, so no assignment of start times
    // satisfies both precedences.
    pot->add_precedence(s1, s2);
    pot->add_precedence(s2, s1);
    try {
        TimeTriggeredPlan tt(pot);
        FAIL() << "expected TemporalNetworkIsUnsat";
    } catch (const TemporalNetworkIsUnsat& e) {
        EXPECT_STREQ(e.what(), "TemporalNetworkIsUnsat: ");
    }
    // A step preceding itself is a cycle too.
    auto single = std::make_shared<POTPlan>(env);
    // Even with a duration of 0 the step would have to start an epsilon after its own end, so the
    // gap alone makes this unsolvable.
    auto s = single->add_step(0, move, {}, 0, nullptr, nullptr);
    single->add_precedence(s, s);
    EXPECT_THROW(TimeTriggeredPlan{single}, TemporalNetworkIsUnsat);
}

TEST_F(TTPlanTest, BadPlanEpsilonRaises) {
    env.configuration.set_value("plan-epsilon", "abc");
    // The same plan object serves the whole test: it is built while the option is unreadable and
    // still converts at the end, so the option is read at conversion, not when the partial-order
    // plan is made.
    auto pot = std::make_shared<POTPlan>(env);
    pot->add_step(0, move, {}, 1, nullptr, nullptr);
    EXPECT_ANY_THROW(TimeTriggeredPlan{pot});
    // A negative epsilon would order steps backwards and zero would put
    // ordered steps at one instant: refused, not a network that cannot be
    // solved or a plan that breaks its order.
    for (const std::string text : {"-0.5", "-1/100", "0", "0/3"}) {
        env.configuration.set_value("plan-epsilon", text);
        try {
            TimeTriggeredPlan refused(pot);
            // Unlike FAIL(), this does not leave the test, so the remaining texts are still tried.
            ADD_FAILURE() << text;
        } catch (const InvalidParameterError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "InvalidParameterError: The option \"plan-epsilon\" must be positive, found: " + text);
        }
    }
    // The option reads numbers as a plan's text does: no base prefix, no
    // exponent, no sign, no mark without digits on both sides.
    for (const std::string text : {"0x10", "1/0x4", "1e-2", "+0.5", ".5", "1.", "1/", ""}) {
        env.configuration.set_value("plan-epsilon", text);
        try {
            TimeTriggeredPlan refused(pot);
            ADD_FAILURE() << text;
        } catch (const InvalidParameterError& e) {
            EXPECT_EQ(std::string(e.what()), "InvalidParameterError: The option \"plan-epsilon\" (-e) is not a number, found: " +
                                                 text + " (a decimal such as 0.01, or a fraction such as 1/100)");
        }
    }
    // Leading zeros are accepted and fractions need not be reduced: 0010/10000 equals 1/1000. The
    // size counts distinct start times, which is one for this single step.
    for (const std::string text : {"1/1000", "0010/10000", "0.001"}) {
        env.configuration.set_value("plan-epsilon", text);
        EXPECT_EQ(TimeTriggeredPlan{pot}.steps().size(), 1u) << text;
    }
}

}  // namespace
}  // namespace ruvel::testing
