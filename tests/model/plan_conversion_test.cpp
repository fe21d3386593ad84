/*
 * Checks the conversions between time-triggered plans and partial-order plans. A time-triggered
 * plan turns its start times into step delays without precedences, while a partial-order plan is
 * copied step by step with its precedences carried over to the new steps. A null plan or one of
 * another kind is refused with an InternalError. The last test goes from start times to delays and
 * back and compares the printed schedule.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/plan_conversion.h"
#include "model/plan_fixture.h"
#include "model/other_plan.h"

namespace ruvel::testing {
namespace {

using PlanConversionTest = PlanFixture;

// Searches the steps one by one and returns null when none has the id, so callers must check the
// result before using it.
std::shared_ptr<POTStep> step_with_id(const POTPlan& plan, unsigned long id) {
    for (const auto& s : plan.steps())
        if (s->id == id) return s;
    return nullptr;
}

TEST_F(PlanConversionTest, EmptyTimeTriggeredPlanGivesEmptyPartialOrderPlan) {
    POTPlan pot(std::make_shared<TimeTriggeredPlan>(env));
    EXPECT_EQ(pot.size(), 0u);
    // Both headings are printed even when there is nothing to list.
    EXPECT_EQ(text(pot), "Steps to execute:\nSubject to:\n");
}

TEST_F(PlanConversionTest, StartTimesBecomeDelaysNumberedInTimeOrder) {
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    // Steps are added with starts 5, 0, 2 and 2 and get the ids 4, 1, 2 and 3: sorted by start,
    // with the tie at 2 kept in insertion order.
    tt->add_step(std::make_shared<TimeTriggeredStep>(5, move, std::vector<Node*>{a}, 1, nullptr, nullptr));
    // A step without a duration becomes one of duration 0, and its start 0 prints no delay.
    tt->add_step(std::make_shared<TimeTriggeredStep>(0, load, std::vector<Node*>{b}, nullptr, truck));
    tt->add_step(std::make_shared<TimeTriggeredStep>(2, move, std::vector<Node*>{p}, q(1, 2), nullptr, nullptr));
    tt->add_step(std::make_shared<TimeTriggeredStep>(2, load, std::vector<Node*>{}, 3, nullptr, nullptr));
    auto pot = to_partial_order_plan(tt);
    ASSERT_EQ(pot->size(), 4u);
    struct Expect {
        unsigned long id;
        std::string line;
    };
    const std::vector<Expect> expected = {
        {1, " 1) truck.load(b) with duration 0"},
        {2, " 2) move(p) with delay 2 with duration 1/2"},
        {3, " 3) load() with delay 2 with duration 3"},
        {4, " 4) move(a) with delay 5 with duration 1"},
    };
    const std::string out = text(*pot);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.line);
        auto s = step_with_id(*pot, e.id);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->has_duration);
        // Time order is carried by the delays alone; no step waits for another.
        EXPECT_TRUE(pot->predecessors_of(s).empty());
        // Each line is searched for separately, so the order in which steps print does not matter.
        EXPECT_NE(out.find(e.line + "\n"), std::string::npos) << out;
    }
    EXPECT_EQ(out.substr(out.find("Subject to:")), "Subject to:\n");
}

TEST_F(PlanConversionTest, PartialOrderCopyHasNewStepsAndSamePrecedences) {
    auto src = std::make_shared<POTPlan>(env);
    // Ids of the source need not be dense: add steps, then copy a copy.
    auto x = src->add_step(1, move, {a}, 2, nullptr, nullptr);
    auto y = src->add_step(0, load, {b}, nullptr, truck);
    auto z = src->add_step(0, move, {}, 4, nullptr, nullptr);
    src->add_precedence(x, y);
    src->add_precedence(z, y);
    POTPlan copy(src);
    ASSERT_EQ(copy.size(), 3u);
    std::vector<unsigned long> ids;
    for (const auto& s : copy.steps()) {
        EXPECT_EQ(src->steps().count(s), 0u);  // new objects
        EXPECT_TRUE(s->has_duration);
        ids.push_back(s->id);
    }
    // The ids are sorted first because the check is about which ids were given, not about the
    // order of iteration.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<unsigned long>{1, 2, 3}));
    // Find the copies by action and instance.
    std::shared_ptr<POTStep> cx, cy, cz;
    for (const auto& s : copy.steps()) {
        // y is the one step on truck and x the one with delay 1, so what remains is the copy of z.
        if (s->instance == truck) cy = s;
        else if (s->delay == rational(1)) cx = s;
        else cz = s;
    }
    ASSERT_TRUE(cx && cy && cz);
    EXPECT_EQ(cy->duration, rational(0));
    EXPECT_EQ(cy->parameters, (std::vector<Node*>{b}));
    // The precedences must name the copied steps; pointing at x and z would tie the copy to the
    // source.
    EXPECT_EQ(copy.predecessors_of(cy), (POTPlan::StepSet{cx, cz}));
    EXPECT_TRUE(copy.predecessors_of(cx).empty());
    EXPECT_TRUE(copy.predecessors_of(cz).empty());
    // The source is unchanged.
    EXPECT_EQ(src->size(), 3u);
    // The copy of y received duration 0, but y itself must stay without one.
    EXPECT_FALSE(y->has_duration);
}

TEST_F(PlanConversionTest, UnknownOrNullPlanCannotBeConverted) {
    for (std::shared_ptr<Plan> plan : {std::shared_ptr<Plan>(), std::shared_ptr<Plan>(std::make_shared<OtherPlan>(env))}) {
        try {
            POTPlan pot(plan);
            // Reached only if the constructor did not throw; FAIL also leaves the test, so later
            // plans are not tried.
            FAIL() << "expected InternalError";
        } catch (const InternalError& e) {
            EXPECT_STREQ(e.what(), "InternalError: No known conversion to POTPlan from the specified plan");
        }
    }
}

TEST_F(PlanConversionTest, RoundTripKeepsTheSchedule) {
    // Set before the plans are made, as the expected text shows the second start as the fraction
    // 7/2.
    env.configuration.set_value("rational-precision", true);
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(std::make_shared<TimeTriggeredStep>(0, move, std::vector<Node*>{a, b}, 2, nullptr, nullptr));
    tt->add_step(std::make_shared<TimeTriggeredStep>(q(7, 2), load, std::vector<Node*>{p}, 1, nullptr, truck));
    // Without precedences a delay counts from the start of the plan, so the delay 7/2 turns back
    // into the start time 7/2.
    auto back = to_time_triggered_plan(to_partial_order_plan(tt));
    EXPECT_EQ(text(*back), "0: move(a, b) [2]\n7/2: truck.load(p) [1]\n");
}

}  // namespace
}  // namespace ruvel::testing
