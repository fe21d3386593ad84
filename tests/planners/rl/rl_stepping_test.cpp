// Episodes of the simulator: steps and their cache, termination, action
// queries, rewards and the replay of plans into states.
#include <stdexcept>

#include "core/errors.h"
#include "model/time_triggered_plan.h"
#include "planners/rl/rl_fixture.h"

namespace ruvel::testing {
namespace {

using RLStepping = RLTest;

// Three independent actions, each running 2 units.
const std::string three_actions =
    "fluent boolean p := false;\nfluent boolean q := false;\nfluent boolean r := false;\n"
    "action a() { duration := 2; [end] p := true; };\n"
    "action b() { duration := 2; [end] q := true; };\n"
    "action c() { duration := 2; [end] r := true; };\n";

// Comparing handles tells a cached result from a recomputed one. `first` and `last` stay alive, so
// a recomputed state cannot turn up at their address and pass for a hit. With capacity 2, the step
// by index 2 pushes out index 0 and keeps 1 and 2; with capacity 0 even an immediate repeat is
// computed anew.
TEST_F(RLStepping, CacheKeepsTheMostRecentStepsByStateIdentity) {
    struct Case {
        std::size_t capacity;
        bool first_again_is_cached;
        bool last_again_is_cached;
    };
    // Steps from s0 by indexes 0, 1, 2, then index 0 and index 2 again.
    const Case cases[] = {{0, false, false}, {2, false, true}, {3, true, true}};
    for (const Case& c : cases) {
        auto sim = make(three_actions, Parts{}, 1200, c.capacity);
        auto s0 = sim->initial_state();
        auto first = sim->step(s0, 0, false);
        sim->step(s0, 1, false);
        auto last = sim->step(s0, 2, false);
        ASSERT_TRUE(first && last);
        EXPECT_EQ(sim->step(s0, 2, false) == last, c.last_again_is_cached) << c.capacity;
        EXPECT_EQ(sim->step(s0, 0, false) == first, c.first_again_is_cached) << c.capacity;
        // A recomputed step gives an equal state.
        EXPECT_EQ(sim->step(s0, 0, false)->assignments(), first->assignments());
    }
}

TEST_F(RLStepping, AHitProtectsItsEntryFromTheNextEviction) {
    auto sim = make(three_actions, Parts{}, 1200, 2);
    auto s0 = sim->initial_state();
    auto a = sim->step(s0, 0, false);
    auto b = sim->step(s0, 1, false);
    // This hit makes index 0 the most recently used entry. If eviction went by insertion order,
    // the next step would drop `a` instead of `b`.
    EXPECT_EQ(sim->step(s0, 0, false), a);
    sim->step(s0, 2, false);  // evicts b, the least recently used
    // Has to come before the query for index 1: that miss inserts an entry and would evict `a`, by
    // then the older of the two.
    EXPECT_EQ(sim->step(s0, 0, false), a);
    EXPECT_NE(sim->step(s0, 1, false), b);
}

// The cache is keyed by the state object, not by its values, so a caller gets hits only by passing
// the same state again. A key built from the assignments would return the first result for both
// calls.
TEST_F(RLStepping, EqualStatesDoNotShareCacheEntries) {
    auto sim = make(three_actions, Parts{});
    auto s0 = sim->initial_state();
    auto t0 = sim->initial_state();
    ASSERT_EQ(s0->assignments(), t0->assignments());
    EXPECT_NE(sim->step(s0, 0, false), sim->step(t0, 0, false));
}

TEST_F(RLStepping, IndexesPastTheActionsApplyPendingGroups) {
    auto sim = make(three_actions, Parts{});
    const std::size_t n = sim->action_list().size();
    auto s0 = sim->initial_state();
    ASSERT_TRUE(s0->todo_groups.empty());
    try {
        sim->step(s0, n, false);
        FAIL();
    } catch (const std::out_of_range& e) {
        // The text is that of libstdc++ for `vector::at`. It shows that n was turned into position
        // 0 of an empty vector, and it ties the test to that library.
        EXPECT_STREQ(e.what(), "vector::_M_range_check: __n (which is 0) >= this->size() (which is 0)");
    }
    // Opening the action leaves its end effect as the single pending group, which index n then
    // applies. With no goal and nothing left pending, the state counts as done.
    auto s1 = sim->step(s0, 0, false);
    ASSERT_EQ(s1->todo_groups.size(), 1u);
    auto s2 = sim->step(s1, n, false);
    ASSERT_TRUE(s2);
    EXPECT_TRUE(s2->todo_groups.empty());
    EXPECT_TRUE(sim->done(s2));
}

TEST_F(RLStepping, TheIndexOfARunningActionAdvancesIt) {
    auto sim = make(three_actions, Parts{});
    auto s0 = sim->initial_state();
    EXPECT_FALSE(sim->is_running(s0, 0));
    auto s1 = sim->step(s0, 0, false);
    EXPECT_TRUE(sim->is_running(s1, 0));
    EXPECT_FALSE(sim->is_running(s1, 1));
    auto s2 = sim->step(s1, 0, false);
    ASSERT_TRUE(s2);
    EXPECT_TRUE(s2->todo_groups.empty()) << "the end effect was applied, no second a was opened";
    // One for opening the action and one for applying its end effect: g grows by one per step
    // here, whatever the step does.
    EXPECT_EQ(s2->g(), 2.0);
}

TEST_F(RLStepping, QueriesByIndexTreatIndexesPastTheActionsAsGroups) {
    // A timed false condition removes its action when the problem is
    // compiled; a false statement of the action stays.
    auto sim = make(three_actions + "action broken() { duration := 1; false; };\n", Parts{});
    const std::size_t n = sim->action_list().size();
    auto s0 = sim->initial_state();
    // No pending group stands behind n + 5. The queries answer from the index range alone, whereas
    // `step` throws for a group that does not exist.
    for (std::size_t i : {n, n + 5}) {
        EXPECT_TRUE(sim->is_running(s0, i));
        EXPECT_TRUE(sim->is_applicable(s0, i));
        EXPECT_FALSE(sim->is_never_applicable(i));
    }
    EXPECT_TRUE(sim->is_never_applicable(action_index(*sim, "broken")));
    EXPECT_FALSE(sim->is_never_applicable(action_index(*sim, "a")));
    EXPECT_TRUE(sim->is_applicable(s0, action_index(*sim, "a")));
}

TEST_F(RLStepping, AnEpisodeIsDoneAtAGoalOrAtTheMaximumPlanSize) {
    // The third argument is the maximum plan size. It is 2 here, so the second step reaches it
    // although the end effects of both opened actions are still pending.
    auto sim = make(three_actions, Parts{}, 2);
    auto s0 = sim->initial_state();
    EXPECT_TRUE(sim->done(s0)) << "no goal: nothing pending";
    auto s1 = sim->step(s0, 0, false);
    EXPECT_FALSE(sim->done(s1));  // g = 1, a running
    auto s2 = sim->step(s1, 1, false);
    EXPECT_EQ(s2->g(), 2.0);
    EXPECT_TRUE(sim->done(s2)) << "g reached the maximum plan size";
}

TEST_F(RLStepping, HeuristicValuesAreComputedOnlyWhenAsked) {
    env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"hadd"});
    auto sim = make(three_actions + "goal [end] p;", Parts{});
    auto s0 = sim->initial_state();
    // p is still false, so this 0 is no estimate of the distance to the goal; it is what a state
    // holds that was never evaluated.
    EXPECT_EQ(sim->heuristic_value(s0), 0.0);
    auto evaluated = sim->step(s0, 0, true);
    ASSERT_TRUE(evaluated);
    EXPECT_GT(sim->heuristic_value(evaluated), 0.0);
    // Without evaluation the new state carries its parent's value on, so a value read from a state
    // may belong to an earlier one.
    auto copied = sim->step(evaluated, 1, false);
    EXPECT_EQ(sim->heuristic_value(copied), sim->heuristic_value(evaluated));

    // Another heuristic set-up gives states another number of f values:
    // the old states cannot be evaluated under it.
    env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"hadd", "hmax"});
    // The returned state is dropped; the call matters for what it does to the simulator between
    // the new setting and the next step.
    sim->initial_state();
    // `evaluated` holds one f value and two are now expected. The same step without evaluation
    // still works, as the next line shows.
    EXPECT_THROW(sim->step(evaluated, 2, true), InvalidParameterError);
    EXPECT_TRUE(sim->step(evaluated, 2, false));
}

// Four goal conjuncts; each action makes one true.
const std::string four_goals =
    "fluent integer[0, 3] w := 0;\nfluent integer[0, 3] x := 0;\n"
    "fluent integer[0, 3] y := 0;\nfluent integer[0, 3] z := 0;\n"
    "action wx() { duration := 1; [start] w := 1; [start] x := 1; };\n"
    "action y_up() { duration := 1; [start] y := 1; };\n"
    "action y_down() { duration := 1; [start] y := 0; };\n"
    "goal [end] w == 1;\ngoal [end] x == 1;\ngoal [end] y == 1;\ngoal [end] z == 1;\n";

// No action writes z, so the goal is never reached and the reward of 1 for a goal cannot mix with
// the subgoal rewards. At level 3, `y_up` earns 1/4 for y; `wx` then earns 3/4, because y still
// holds beside w and x.
TEST_F(RLStepping, RewardsFollowTheSubgoalLevel) {
    // Each action is opened and its start effects applied by a second step;
    // the reward is that of the second step.
    struct Case {
        long level;
        std::vector<const char*> actions;
        // One entry per action, read by the same index, so both lists need the same length.
        std::vector<double> rewards;
        bool reset_before_last = false;
    };
    const double quarter = 0.25 * 1e-5;
    const Case cases[] = {
        // Two of four conjuncts at once: 2 / 4 * 1e-5.
        {1, {"wx"}, {2 * quarter}},
        // Level 1: once per episode, again after a reset.
        {1, {"y_up", "y_down", "y_up"}, {quarter, 0, 0}},
        {1, {"y_up", "y_down", "y_up"}, {quarter, 0, quarter}, true},
        // Level 2: each time the conjunct becomes true.
        {2, {"y_up", "y_down", "y_up"}, {quarter, 0, quarter}},
        // Level 3: whenever it holds after the step.
        {3, {"y_up", "wx"}, {quarter, 3 * quarter}},
        {0, {"wx"}, {0}},
        {7, {"wx"}, {0}},
    };
    for (const Case& c : cases) {
        env.configuration.set_value("subgoals-reward", c.level);
        // Built anew for each case, after the level is set, so that conjuncts already rewarded in
        // one case do not count in the next.
        auto sim = make(four_goals, Parts{});
        ASSERT_EQ(sim->goal_conjuncts().size(), 4u);
        auto s = sim->initial_state();
        for (std::size_t i = 0; i < c.actions.size(); ++i) {
            // The record of rewarded conjuncts lives in the simulator, not in the state: after the
            // reset the episode goes on from the same `s`, yet y earns its reward again.
            if (c.reset_before_last && i + 1 == c.actions.size()) sim->reset();
            const std::size_t index = action_index(*sim, c.actions[i]);
            auto opened = sim->step(s, index, false);
            ASSERT_TRUE(opened) << c.actions[i];
            auto applied = sim->step(opened, index, false);
            ASSERT_TRUE(applied) << c.actions[i];
            // Nothing of the action is left pending, so a single step applied all its start
            // effects, both of them for `wx`.
            EXPECT_FALSE(sim->is_running(applied, index));
            EXPECT_NEAR(sim->reward(opened, applied), c.rewards[i], 1e-12) << "level " << c.level << " step " << i;
            s = applied;
        }
    }
}

TEST_F(RLStepping, AStepIntoAGoalEarnsOneAndNoGoalConjunctsEarnZero) {
    for (long level : {0L, 1L, 3L}) {
        env.configuration.set_value("subgoals-reward", level);
        auto sim = make("fluent boolean p := false;\naction a() { duration := 1; [start] p := true; };\ngoal [end] p;",
                        Parts{});
        // A bare Boolean goal is not counted as a conjunct, which leaves the divisor of the
        // subgoal reward at zero.
        EXPECT_TRUE(sim->goal_conjuncts().empty());
        auto s0 = sim->initial_state();
        auto s1 = sim->step(s0, 0, false);
        // Not a goal yet (the end goal is pending) and no goal conjunct:
        // 0, not 0 / 0.
        EXPECT_EQ(sim->reward(s0, s1), 0.0);
        auto s2 = sim->step(s1, 0, false);  // p := true
        // The problem has one action, so index 1 means pending group 0. That is the end goal, the
        // only group left once the effect of `a` is applied.
        auto s3 = sim->step(s2, 1, false);  // the goal at the end
        ASSERT_TRUE(s3);
        EXPECT_TRUE(sim->done(s3));
        EXPECT_EQ(sim->reward(s2, s3), 1.0);
    }
}

// A plan of the compiled problem replayed into a state.
TimeTriggeredPlan plan_of(Environment& env, const tp::ftp::RLSimulator& sim,
                          const std::vector<std::pair<int, std::string>>& steps) {
    TimeTriggeredPlan plan(env);
    for (const auto& [start, name] : steps) {
        for (const auto& action : sim.action_list()) {
            // Steps must refer to the simulator's own compiled actions, hence the lookup by name.
            // A name that matches none adds no step and raises no error.
            if (action->name() != name) continue;
            // Every step lasts 1, so the helper fits only problems whose actions have that
            // duration.
            plan.add_step(std::make_shared<TimeTriggeredStep>(rational(start), action, std::vector<Node*>(),
                                                              rational(1), nullptr, nullptr));
        }
    }
    return plan;
}

TEST_F(RLStepping, ReplayOfAPlanAppliesItsEffectsInTimeOrder) {
    auto sim = make(
        "fluent integer[0, 9] c := 0;\n"
        "action inc() { duration := 1; [start] c := c + 1; };\n"
        "action dbl() { duration := 1; [end] c := c * 2; };\n",
        Parts{});
    // inc at 0 (c = 1), dbl at 2 ends at 3 (c = 2), inc at 4 (c = 3).
    std::unique_ptr<tp::ftp::SearchState<double>> s(
        sim->replay_compiled_plan(plan_of(env, *sim, {{0, "inc"}, {2, "dbl"}, {4, "inc"}})));
    // c is the only fluent, so it has position 0. The result depends on the order: both increments
    // before the doubling would give 4, the doubling first would give 2.
    EXPECT_EQ(env.expression_factory.get_integer_constant(s->value(0)), integer(3));
    std::size_t path = 0;
    // The path is linked from the last event back to the first, so it is counted by following the
    // parents.
    for (const tp::ftp::StatePath* p = s->path.get(); p != nullptr; p = p->parent_ptr()) ++path;
    EXPECT_EQ(path, 6u) << "three starts and three effects";
}

TEST_F(RLStepping, ReplayRefusesAnEffectThatLeavesItsFluentsBounds) {
    auto sim = make("fluent integer[0, 1] c := 0;\naction inc() { duration := 1; [start] c := c + 1; };\n",
                    Parts{});
    try {
        // The caller owns the returned state; `delete` frees it if the expected exception does not
        // come. The first `inc` brings c to its upper bound 1, and the second would make it 2.
        delete sim->replay_compiled_plan(plan_of(env, *sim, {{0, "inc"}, {2, "inc"}}));
        FAIL();
    } catch (const InvalidParameterError& e) {
        EXPECT_NE(std::string(e.what()).find("(c := (c + 1))"), std::string::npos) << e.what();
    }
}

TEST_F(RLStepping, GoalStateMapsThePlanThroughTheCompilerChainFirst) {
    // The chain's free-variable compiler carries no plan forward.
    auto sim = make(three_actions, Parts{});
    // An empty plan is enough: the chain refuses before any step is looked at.
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    try {
        delete sim->goal_state(plan);
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "InternalError: Not supported!");
    }
}

TEST_F(RLStepping, ProblemWithoutInitialStateGivesNoStateAndNoReplay) {
    auto sim = make("fluent boolean p := false;\n[start] p;\naction a() { duration := 1; [start] p := true; };\n",
                    Parts{});
    // `[start] p` contradicts the initial value of p. `initial_state` reports this with a null
    // state, which callers must check, while the replay throws even for a plan without steps.
    EXPECT_FALSE(sim->initial_state());
    EXPECT_THROW(delete sim->replay_compiled_plan(plan_of(env, *sim, {})), InternalError);
}

}  // namespace
}  // namespace ruvel::testing
