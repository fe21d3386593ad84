/*
 * Checks how POTPlan stores and prints steps, records which step must come after which, and works
 * out what can start next. A test fills a plan with add_step, passes the returned step pointers to
 * add_precedence, then compares the printed text or the answers of predecessors_of and
 * schedulable_steps. Both steps handed to add_precedence must come from the same plan, which is
 * why the returned pointers are kept. Actions, arguments and the environment come from
 * PlanFixture, built anew for every test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/partial_order_temporal_plan.h"
#include "model/plan_fixture.h"

namespace ruvel::testing {
namespace {

using POTPlanTest = PlanFixture;

TEST_F(POTPlanTest, EmptyPlanPrintsOnlyTheHeadings) {
    POTPlan plan(env);
    EXPECT_EQ(plan.size(), 0u);
    EXPECT_EQ(plan.kind(), "Partial-Order Temporal Plan");
    EXPECT_EQ(text(plan), "Steps to execute:\nSubject to:\n");
}

TEST_F(POTPlanTest, StepLineShowsInstanceDelayAndDuration) {
    struct Case {
        std::string name;
        rational delay;
        bool has_duration;
        rational duration;
        bool on_truck;
        std::vector<Node*> args;
        std::string line;
    };
    // A delay of 0 leaves no trace in the line, but a duration of 0 is printed, because a missing
    // duration is a different thing from a zero one. Rationals print as 7/2, or as 2 when whole.
    const std::vector<Case> cases = {
        {"DurationOnly", 0, true, 5, false, {a, b}, " 1) move(a, b) with duration 5"},
        {"ZeroDelayHidden", 0, true, q(7, 2), false, {a}, " 1) move(a) with duration 7/2"},
        {"ZeroDurationShown", 0, true, 0, false, {a}, " 1) move(a) with duration 0"},
        {"NoDuration", 0, false, 0, false, {a}, " 1) move(a)"},
        {"FractionalDelay", q(3, 2), true, 2, false, {}, " 1) move() with delay 3/2 with duration 2"},
        {"WholeDelay", 2, false, 0, false, {}, " 1) move() with delay 2"},
        {"Instance", q(1, 2), true, 2, true, {p}, " 1) truck.move(p) with delay 1/2 with duration 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        POTPlan plan(env);
        auto inst = c.on_truck ? truck : nullptr;
        if (c.has_duration)
            plan.add_step(c.delay, move, c.args, c.duration, nullptr, inst);
        else
            plan.add_step(c.delay, move, c.args, nullptr, inst);
        EXPECT_EQ(text(plan), "Steps to execute:\n" + c.line + "\nSubject to:\n");
    }
}

TEST_F(POTPlanTest, StepsAreNumberedFromOneInOrderOfAddition) {
    POTPlan plan(env);
    std::vector<std::shared_ptr<POTStep>> steps;
    for (int i = 0; i < 5; ++i) steps.push_back(plan.add_step(0, move, {a, b}, 1, nullptr, nullptr));
    for (unsigned long i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i]->id, i + 1);
        EXPECT_TRUE(steps[i]->has_duration);
        EXPECT_TRUE(plan.predecessors_of(steps[i]).empty());
    }
    EXPECT_NE(steps[0], steps[1]);  // same action and arguments, distinct steps
    EXPECT_EQ(plan.size(), 5u);
    auto nodur = plan.add_step(0, move, {}, nullptr, nullptr);
    EXPECT_EQ(nodur->id, 6u);
    EXPECT_FALSE(nodur->has_duration);
    // A step added without a duration still reads as 0 here, so has_duration must be asked first
    // to tell it from a step of zero length.
    EXPECT_EQ(nodur->duration, rational(0));
}

TEST_F(POTPlanTest, PrecedencePrintsOnceAfterSubjectTo) {
    POTPlan plan(env);
    auto s1 = plan.add_step(0, move, {a, b}, 5, nullptr, nullptr);
    auto s2 = plan.add_step(q(1, 2), load, {p}, 2, nullptr, truck);
    plan.add_precedence(s1, s2);
    // Repeating a constraint has no effect: the predecessors of s2 stay at one entry and the line
    // below the heading is not doubled.
    plan.add_precedence(s1, s2);
    EXPECT_EQ(plan.predecessors_of(s2).size(), 1u);
    const std::string out = text(plan);
    const std::string l1 = " 1) move(a, b) with duration 5\n";
    const std::string l2 = " 2) truck.load(p) with delay 1/2 with duration 2\n";
    // The later step stands first: 2 > 1 says that step 2 waits for step 1.
    const std::string tail = "Subject to:\n 2 > 1\n";
    EXPECT_TRUE(out == "Steps to execute:\n" + l1 + l2 + tail || out == "Steps to execute:\n" + l2 + l1 + tail)
        << out;
}

TEST_F(POTPlanTest, SeveralPredecessorsShareOneLine) {
    POTPlan plan(env);
    auto s1 = plan.add_step(0, move, {}, 1, nullptr, nullptr);
    auto s2 = plan.add_step(0, move, {}, 1, nullptr, nullptr);
    auto s3 = plan.add_step(0, load, {}, 1, nullptr, nullptr);
    plan.add_precedence(s1, s3);
    plan.add_precedence(s2, s3);
    const std::string out = text(plan);
    const auto at = out.find("Subject to:\n");
    ASSERT_NE(at, std::string::npos);
    // Cut off the step lines, whose order is not fixed; the two predecessors may also come in
    // either order.
    const std::string tail = out.substr(at);
    EXPECT_TRUE(tail == "Subject to:\n 3 > 1, 2\n" || tail == "Subject to:\n 3 > 2, 1\n") << tail;
}

TEST_F(POTPlanTest, PrecedenceWithForeignStepRaisesAndChangesNothing) {
    POTPlan plan(env), other(env);
    auto mine = plan.add_step(0, move, {}, 1, nullptr, nullptr);
    auto theirs = other.add_step(0, move, {}, 1, nullptr, nullptr);
    for (auto [before, after] : {std::pair{mine, theirs}, std::pair{theirs, mine}}) {
        try {
            plan.add_precedence(before, after);
            FAIL() << "expected InternalError";
        } catch (const InternalError& e) {
            EXPECT_STREQ(e.what(),
                         "InternalError: Trying to set the precedence of a node that does not belong to this POTPlan");
        }
    }
    EXPECT_TRUE(plan.predecessors_of(mine).empty());
    // The one entry belongs to `mine`, with an empty set; a rejected call that had stored `theirs`
    // would make it two.
    EXPECT_EQ(plan.predecessors().size(), 1u);
    EXPECT_THROW(plan.predecessors_of(theirs), InternalError);
}

TEST_F(POTPlanTest, SchedulableStepsFollowDoneSteps) {
    // s1 -> s3, s2 -> s3, s3 -> s4; s5 free.
    POTPlan plan(env);
    // Ids are one above the positions in s, so s[2] is step 3.
    std::vector<std::shared_ptr<POTStep>> s;
    for (int i = 0; i < 5; ++i) s.push_back(plan.add_step(0, move, {}, 1, nullptr, nullptr));
    plan.add_precedence(s[0], s[2]);
    plan.add_precedence(s[1], s[2]);
    plan.add_precedence(s[2], s[3]);
    using Set = POTPlan::StepSet;
    auto ids = [&](const Set& done) {
        std::vector<unsigned long> out;
        for (const auto& step : plan.schedulable_steps(done)) out.push_back(step->id);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(ids({}), (std::vector<unsigned long>{1, 2, 5}));
    // Step 3 needs both 1 and 2, so finishing 1 alone adds nothing, and a done step is not offered
    // again.
    EXPECT_EQ(ids({s[0]}), (std::vector<unsigned long>{2, 5}));
    EXPECT_EQ(ids({s[0], s[1]}), (std::vector<unsigned long>{3, 5}));
    EXPECT_EQ(ids({s[0], s[1], s[2], s[4]}), (std::vector<unsigned long>{4}));
    EXPECT_EQ(ids(Set(s.begin(), s.end())), (std::vector<unsigned long>{}));
    // Steps foreign to the plan in `done` play no part.
    POTPlan other(env);
    // The foreign step also has id 1, yet the plan's own step 1 stays on offer: done steps are
    // matched by object, not by id.
    EXPECT_EQ(ids({other.add_step(0, move, {}, 1, nullptr, nullptr)}), (std::vector<unsigned long>{1, 2, 5}));
}

}  // namespace
}  // namespace ruvel::testing
