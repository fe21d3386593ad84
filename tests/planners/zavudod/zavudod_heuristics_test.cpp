// The simple planner's own heuristics: the max heuristic with goal and
// landmark penalties, and the landmark count kept per state.
#include "planners/zavudod/zavudod_fixture.h"

#include "model/expression_evaluator.h"
#include "planners/zavudod/hlandmarks.h"
#include "planners/zavudod/hmax.h"

namespace ruvel::testing {
namespace {

class HeuristicsTest : public ZavudodTest {
protected:
    // The successor of `state` under the named action (which must apply).
    std::unique_ptr<zavudod::SearchState> after(Planner& p, zavudod::SearchState& state, const std::string& name) {
        for (auto& a : p.actions) {
            if (a.action()->name() != name) continue;
            ExpressionEvaluator evaluator(env, p.interpretation, state);
            auto next = p.apply(a, &state, evaluator);
            if (!next) throw std::runtime_error(name + " does not apply");
            return next;
        }
        throw std::runtime_error("no action " + name);
    }
};

// Goals a and b; a holds from the start and b is one layer away. Landmark c
// is reached by make_c, which also unlocks nothing else.
const char* const kTwoGoals = R"(
fluent boolean a := true;
fluent boolean b := false;
fluent boolean c := false;
fluent boolean stuck := false;
action make_b() { duration := 1; [start] b := true; };
action make_c() { duration := 1; [start] c := true; };
action lose_c() { duration := 1; [start] c := false; };
action block() { duration := 1; [start] stuck := true; [start] a := false; };
action unblock() { duration := 1; [start] not stuck; [start] a := true; };
goal [end] a;
goal [end] b;
)";

TEST_F(HeuristicsTest, MaxHeuristicAddsAHundredPerMissingGoal) {
    auto p = planner(kTwoGoals, "hmax");
    auto& h = *p->heuristic;
    auto s = p->initial_state();
    EXPECT_EQ(h(*s), 101);
    auto goal = after(*p, *s, "make_b");
    EXPECT_EQ(h(*goal), 0);
    // block makes a unreachable: a dead end.
    auto blocked = after(*p, *s, "block");
    EXPECT_EQ(h(*blocked), -1);
}

TEST_F(HeuristicsTest, MaxHeuristicCountsLandmarksReachedOnThePath) {
    auto p = planner(std::string(kTwoGoals) + "[all] contains c;\n", "hmax");
    auto& h = *p->heuristic;
    auto s = p->initial_state();
    EXPECT_EQ(h(*s), 201);
    auto with_c = after(*p, *s, "make_c");
    EXPECT_EQ(h(*with_c), 101);
    // c no longer holds, but the path reached it.
    auto lost = after(*p, *with_c, "lose_c");
    EXPECT_EQ(h(*lost), 101);
    // A goal state is 0 whatever landmarks are missing.
    auto goal = after(*p, *s, "make_b");
    EXPECT_EQ(h(*goal), 0);
}

TEST_F(HeuristicsTest, MaxHeuristicEndsOnACounterPastTheValueAConditionNeeds) {
    auto p = planner(R"(
fluent integer x := 0;
fluent boolean done := false;
action inc() { duration := 1; [end] x := x + 1; };
action finish() { duration := 1; [start] x == 1; [end] done := true; };
goal [end] done;
)", "hmax");
    auto& h = *p->heuristic;
    auto s = p->initial_state();
    auto one = after(*p, *s, "inc");
    auto two = after(*p, *one, "inc");
    EXPECT_EQ(h(*s), 102);
    EXPECT_EQ(h(*one), 101);
    // The relaxation counts x up from 2 until it may be any number; finish
    // applies in the layer after. No dead end is claimed.
    EXPECT_EQ(h(*two), 100 + static_cast<double>(kMaxNumericValues) + 1);
}

TEST_F(HeuristicsTest, LandmarkCountFollowsThePathThroughParents) {
    auto p = planner(R"(
fluent boolean a := false;
fluent boolean b := false;
action make_a() { duration := 1; [start] a := true; };
action make_b() { duration := 1; [start] a; [start] b := true; };
goal [end] b;
)", "hlandmarks");
    auto& h = *p->heuristic;
    auto s = p->initial_state();
    const double at_start = h(*s);
    EXPECT_GT(at_start, 0);
    auto with_a = after(*p, *s, "make_a");
    EXPECT_LT(h(*with_a), at_start);
    auto goal = after(*p, *with_a, "make_b");
    EXPECT_EQ(h(*goal), 0);
    // A state whose parent was never evaluated has no path to follow.
    auto orphan = std::make_unique<zavudod::SearchState>(*with_a);
    zavudod::SearchState stranger(*s);
    orphan->set_parent(&stranger);
    EXPECT_EQ(error_text([&] { h(*orphan); }),
              "InternalError: The landmarks of a state's parent were never computed");
}

TEST_F(HeuristicsTest, LandmarkHeuristicSolvesWithSerialisation) {
    env.configuration.set_value("zavudod-goals-serialization", true);
    auto plan = solve(R"(
fluent boolean a := false;
fluent boolean b := false;
action make_a() { duration := 1; [start] a := true; };
action make_b() { duration := 1; [start] a; [start] b := true; };
goal [end] a;
goal [end] b;
)", "hlandmarks");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(step_names(*plan), (std::vector<std::string>{"make_a()", "make_b()"}));
}

}  // namespace
}  // namespace ruvel::testing
