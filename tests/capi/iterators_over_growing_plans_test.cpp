// Iterators over plans that grow while they are walked: an iterator yields
// exactly the steps its plan held when it was made, whatever is added later
// (a step list that reallocates, a step set that rehashes), and a new
// iterator sees the additions.
#include <set>
#include <string>
#include <vector>

#include "capi_fixture.h"

namespace capi_test {
namespace {

class GrowingPlansTest : public CapiTest {
protected:
    void SetUp() override {
        CapiTest::SetUp();
        go = action("go");
        truth = ruvel_expr_make_true(env);
    }

    // Start times of the steps an iterator yields, destroying each step.
    static std::vector<std::string> start_times(ruvel_ttplan_step_iter it) {
        std::vector<std::string> result;
        for (ruvel_ttplan_step s = ruvel_ttplan_step_iter_next(it); !ruvel_ttplan_step_is_error(s);
             s = ruvel_ttplan_step_iter_next(it)) {
            result.push_back(take_text(ruvel_ttplan_step_get_start_time(s)));
            ruvel_ttplan_step_destroy(s);
        }
        return result;
    }

    // Ids of the steps an iterator yields, destroying each step.
    static std::set<long> ids(ruvel_potplan_step_iter it) {
        std::set<long> result;
        for (ruvel_potplan_step s = ruvel_potplan_step_iter_next(it); !ruvel_potplan_step_is_error(s);
             s = ruvel_potplan_step_iter_next(it)) {
            result.insert(ruvel_potplan_step_get_id(s));
            ruvel_potplan_step_destroy(s);
        }
        return result;
    }

    ruvel_potplan_step add_pot_step(ruvel_potplan plan) {
        ruvel_potplan_step s = ruvel_potplan_add_step(plan, "1", go, nullptr, 0, "1", truth);
        EXPECT_FALSE(ruvel_potplan_step_is_error(s)) << last_error();
        return s;
    }

    ruvel_action go{nullptr};
    ruvel_expr truth{nullptr};
};

TEST_F(GrowingPlansTest, TimeTriggeredIteratorWalksTheStepsItWasMadeOver) {
    ruvel_ttplan plan = ruvel_ttplan_new(env);
    ruvel_ttplan_step at0 = ruvel_ttplan_step_new("0", go, nullptr, 0, "1", truth);
    ruvel_ttplan_step at2 = ruvel_ttplan_step_new("2", go, nullptr, 0, "1", truth);
    ASSERT_EQ(ruvel_ttplan_add_step(plan, at0), 0);
    ASSERT_EQ(ruvel_ttplan_add_step(plan, at2), 0);

    // One iterator made before anything is walked, one after its first step.
    ruvel_ttplan_step_iter untouched = ruvel_ttplan_get_steps(plan);
    ruvel_ttplan_step_iter started = ruvel_ttplan_get_steps(plan);
    ruvel_ttplan_step first = ruvel_ttplan_step_iter_next(started);
    ASSERT_FALSE(ruvel_ttplan_step_is_error(first));
    EXPECT_EQ(take_text(ruvel_ttplan_step_get_start_time(first)), "0");
    ruvel_ttplan_step_destroy(first);

    // Many steps at the start time being walked (the list under the
    // iterator's position reallocates), before it and at a new time.
    ruvel_ttplan_step at1 = ruvel_ttplan_step_new("1", go, nullptr, 0, "1", truth);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(ruvel_ttplan_add_step(plan, at0), 0);
    ASSERT_EQ(ruvel_ttplan_add_step(plan, at1), 0);
    ASSERT_EQ(ruvel_ttplan_add_step(plan, at2), 0);

    EXPECT_EQ(start_times(started), (std::vector<std::string>{"2"}));
    EXPECT_EQ(start_times(untouched), (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(last_error(), "");

    ruvel_ttplan_step_iter fresh = ruvel_ttplan_get_steps(plan);
    EXPECT_EQ(start_times(fresh).size(), 44u);

    for (auto it : {untouched, started, fresh}) ruvel_ttplan_step_iter_destroy(it);
    for (auto s : {at0, at1, at2}) ruvel_ttplan_step_destroy(s);
    ruvel_ttplan_destroy(plan);
}

TEST_F(GrowingPlansTest, PartialOrderIteratorWalksTheStepsItWasMadeOver) {
    ruvel_potplan plan = ruvel_potplan_new(env);
    std::vector<ruvel_potplan_step> steps;
    for (int i = 0; i < 3; ++i) steps.push_back(add_pot_step(plan));

    ruvel_potplan_step_iter untouched = ruvel_potplan_get_steps(plan);
    ruvel_potplan_step_iter started = ruvel_potplan_get_steps(plan);
    ruvel_potplan_step first = ruvel_potplan_step_iter_next(started);
    ASSERT_FALSE(ruvel_potplan_step_is_error(first));
    const long first_id = ruvel_potplan_step_get_id(first);
    ruvel_potplan_step_destroy(first);
    ruvel_potplan_step_iter predecessors = ruvel_potplan_get_predecessors(plan, steps[0]);

    // Enough steps that the plan's step set rehashes several times.
    for (int i = 0; i < 200; ++i) steps.push_back(add_pot_step(plan));

    EXPECT_EQ(ids(untouched), (std::set<long>{1, 2, 3}));
    std::set<long> rest = ids(started);
    rest.insert(first_id);
    EXPECT_EQ(rest, (std::set<long>{1, 2, 3}));
    EXPECT_EQ(ids(predecessors), std::set<long>{});
    EXPECT_EQ(last_error(), "");

    ruvel_potplan_step_iter fresh = ruvel_potplan_get_steps(plan);
    EXPECT_EQ(ids(fresh).size(), 203u);

    for (auto it : {untouched, started, predecessors, fresh}) ruvel_potplan_step_iter_destroy(it);
    for (auto s : steps) ruvel_potplan_step_destroy(s);
    ruvel_potplan_destroy(plan);
}

}  // namespace
}  // namespace capi_test
