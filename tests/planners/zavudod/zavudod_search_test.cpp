// The search of the simple planner: its records, uniform-cost and weighted
// search, dead ends, goal serialisation and novelty pruning.
#include "planners/zavudod/zavudod_fixture.h"

#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace ruvel::testing {
namespace {

using SearchTest = ZavudodTest;

// Two ways to b: make_a then a_to_b, or the direct but later-named route
// through c, c_to_d and d_to_b.
const char* const kTwoRoutes = R"(
fluent boolean a := false;
fluent boolean b := false;
fluent boolean c := false;
fluent boolean d := false;
action c_start() { duration := 1; [start] c := true; };
action c_to_d() { duration := 1; [start] c; [start] d := true; };
action d_to_b() { duration := 1; [start] d; [start] b := true; };
action make_a() { duration := 1; [start] a := true; };
action x_a_to_b() { duration := 1; [start] a; [start] b := true; };
goal [end] b;
)";

TEST_F(SearchTest, BlindSearchFindsAShortestPlanAndLogsItsWay) {
    LogCapture log;
    auto plan = solve(kTwoRoutes, "blind");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(step_names(*plan), (std::vector<std::string>{"make_a()", "x_a_to_b()"}));
    EXPECT_EQ(log.records(), (std::vector<std::string>{
                               "DEBUG: Start Zavudod",
                               "DEBUG: Goals 1",
                               "DEBUG: Landmarks 0",
                               "INFO: Initial H=0",
                               "INFO: Final depth: 2, Open size: 3, Closed size: 6, Ratio: 0.5, H: 0",
                               "DEBUG: Plan Found!",
                               "DEBUG: Explored 6 states",
                           }));
}

TEST_F(SearchTest, HeuristicSearchLogsTheHeuristicValues) {
    LogCapture log;
    auto plan = solve(kTwoRoutes, "hff");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->size(), 2u);
    EXPECT_EQ(log.records(), (std::vector<std::string>{
                               "DEBUG: Start Zavudod",
                               "DEBUG: Goals 1",
                               "DEBUG: Landmarks 0",
                               "INFO: Initial H=2",
                               "INFO: Final depth: 2, Open size: 2, Closed size: 3, Ratio: 0.666667, H: 0",
                               "DEBUG: Plan Found!",
                               "DEBUG: Explored 3 states",
                           }));
}

TEST_F(SearchTest, GoalThatHoldsInitiallyGivesAnEmptyPlan) {
    LogCapture log;
    auto plan = solve("fluent boolean a := true;\naction go() { duration := 1; [start] a := false; };\ngoal [end] a;\n",
                      "hmax");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->size(), 0u);
    EXPECT_EQ(log.records().back(), "DEBUG: Explored 1 states");
}

TEST_F(SearchTest, ExhaustedSearchReportsThatNoPlanExists) {
    LogCapture log;
    auto p = planner(R"(
fluent boolean a := false;
fluent boolean b := false;
action go() { duration := 1; [start] a := true; };
goal [end] b;
)");
    EXPECT_EQ(p->solve(), nullptr);
    EXPECT_EQ(p->explored_states(), 2u);
    EXPECT_EQ(log.records(), (std::vector<std::string>{
                               "DEBUG: Start Zavudod",
                               "DEBUG: Goals 1",
                               "DEBUG: Landmarks 0",
                               "INFO: Initial H=0",
                               "DEBUG: No Plan Exists!",
                               "DEBUG: Explored 2 states",
                           }));
}

// Ten independent switches give 1024 states: one progress record, after the
// thousandth explored state.
TEST_F(SearchTest, ProgressIsLoggedEveryThousandStates) {
    std::ostringstream text;
    text << "fluent boolean never := false;\n";
    for (int i = 0; i < 10; ++i) {
        text << "fluent boolean s" << i << " := false;\n";
        text << "action on" << i << "() { duration := 1; [start] s" << i << " := true; };\n";
    }
    text << "goal [end] never;\n";
    LogCapture log(INFO);
    EXPECT_EQ(solve(text.str()), nullptr);
    const auto lines = log.records();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "INFO: Initial H=0");
    EXPECT_EQ(lines[1].rfind("INFO: Current depth: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(", Closed size: 1000, Ratio: "), std::string::npos) << lines[1];
}

TEST_F(SearchTest, DeadEndsAreDiscardedButTheInitialStateIsExpanded) {
    int calls = 0;
    auto custom = [&](double value) {
        return [&calls, value](const SearchState*, const FluentIndex&) {
            ++calls;
            return value;
        };
    };
    // Every successor is a dead end: only the initial state is explored.
    {
        LogCapture log;
        auto p = planner(kTwoRoutes, "blind", 0, custom(-1));
        EXPECT_EQ(p->solve(), nullptr);
        EXPECT_EQ(log.records().back(), "DEBUG: Explored 1 states");
        EXPECT_EQ(log.records()[3], "INFO: Initial H=-1");
        EXPECT_EQ(calls, 3);  // the initial state and its two successors
    }
    // +infinity is a dead end too.
    {
        LogCapture log;
        auto p = planner(kTwoRoutes, "blind", 0, custom(std::numeric_limits<double>::infinity()));
        EXPECT_EQ(p->solve(), nullptr);
        EXPECT_EQ(log.records().back(), "DEBUG: Explored 1 states");
    }
    // A value that is not a number is no dead end but an error of the host.
    {
        auto p = planner(kTwoRoutes, "blind", 0, custom(std::nan("")));
        EXPECT_THROW(p->solve(), InvalidParameterError);
    }
}

// The trap reaches goal g1 at once but loses the key that g2 needs. With
// serialisation the search restarts from the trap's state, drops every other
// open state and fails; without it the plan goes through prep and get_g2.
TEST_F(SearchTest, GoalSerialisationRestartsFromProgressAndCanLoseThePlan) {
    const std::string text = R"(
fluent boolean g1 := false;
fluent boolean g2 := false;
fluent boolean key := true;
fluent boolean ready := false;
action trap() { duration := 1; [start] g1 := true; [start] key := false; };
action prep() { duration := 1; [start] ready := true; };
action get_g2() { duration := 1; [start] ready; [start] key; [start] g2 := true; };
goal [end] g1;
goal [end] g2;
)";
    auto plan = solve(text);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(step_names(*plan), (std::vector<std::string>{"prep()", "get_g2()", "trap()"}));

    env.configuration.set_value("zavudod-goals-serialization", true);
    LogCapture log;
    EXPECT_EQ(solve(text), nullptr);
    EXPECT_EQ(log.records().back(), "DEBUG: Explored 4 states");
}

// Serialisation keeps the path: the plan runs from the initial state through
// every restart.
TEST_F(SearchTest, GoalSerialisationKeepsThePathThroughRestarts) {
    env.configuration.set_value("zavudod-goals-serialization", true);
    auto plan = solve(R"(
fluent boolean a := false;
fluent boolean b := false;
fluent boolean c := false;
action make_a() { duration := 1; [start] a := true; };
action make_b() { duration := 1; [start] a; [start] b := true; };
action make_c() { duration := 1; [start] b; [start] c := true; };
goal [end] a;
goal [end] b;
goal [end] c;
)", "hmax");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(step_names(*plan), (std::vector<std::string>{"make_a()", "make_b()", "make_c()"}));
}

TEST_F(SearchTest, WidthLargerThanTheStateLeavesOnlyTheInitialState) {
    const std::string text = R"(
fluent boolean a := false;
action go() { duration := 1; [start] a := true; };
goal [end] a;
)";
    EXPECT_NE(solve(text, "blind", 1), nullptr);
    LogCapture log;
    EXPECT_EQ(solve(text, "blind", 2), nullptr);
    EXPECT_EQ(log.records().back(), "DEBUG: Explored 1 states");
}

// b can only be set after a toggles twice; at width 1 the second toggle
// brings a back to a value already seen and is pruned, at width 2 the pair
// (a, counter) is new.
TEST_F(SearchTest, NoveltyPruningNeedsTheRightWidth) {
    const std::string text = R"(
fluent boolean a := false;
fluent integer[0, 2] n := 0;
fluent boolean b := false;
action flip_on() { duration := 1; [start] not a; [start] a := true; [start] n := n + 1; };
action flip_off() { duration := 1; [start] a; [start] a := false; };
action finish() { duration := 1; [start] n == 2; [start] not a; [start] b := true; };
goal [end] b;
)";
    EXPECT_EQ(solve(text, "blind", 1), nullptr);
    auto plan = solve(text, "blind", 2);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->size(), 5u);
}

class NoveltyTest : public ZavudodTest {
public:
    // Fluents a, b, c are written by actions; s never is.
    void SetUp() override {
        build(R"(
fluent boolean a := false;
fluent boolean b := false;
fluent boolean c := false;
fluent boolean s := false;
action go() { duration := 1; [start] a := true; [start] b := true; [start] c := true; };
)");
    }
    void build(const char* text) {
        p = planner(text);
        state = std::make_unique<zavudod::SearchState>(p->interpretation.size());
        for (std::size_t i = 0; i < state->size(); ++i) state->override_value(p->interpretation, reference(i), f());
    }
    Node* t() { return ef.make_boolean_constant(true); }
    Node* f() { return ef.make_boolean_constant(false); }
    Node* reference(std::size_t position) {
        for (const auto& [r, i] : p->interpretation) {
            if (i == position) return r;
        }
        return nullptr;
    }
    // Sets the state's values at positions 0..3 (a, b, c, s).
    void set(std::vector<bool> bits) {
        for (std::size_t i = 0; i < bits.size(); ++i) state->override_value(p->interpretation, reference(i), bits[i] ? t() : f());
    }
    bool add(std::size_t k, std::size_t position, bool with_value = true) {
        return p->add_all_tuple_combinations(state.get(), k, position, with_value ? state->value(position) : nullptr);
    }

    std::unique_ptr<Planner> p;
    std::unique_ptr<zavudod::SearchState> state;
};

TEST_F(NoveltyTest, SinglePairsAtWidthOne) {
    EXPECT_TRUE(add(1, 0));
    EXPECT_FALSE(add(1, 0));
    EXPECT_TRUE(add(1, 1));
    set({true});
    EXPECT_TRUE(add(1, 0));
    EXPECT_FALSE(add(1, 1));
}

TEST_F(NoveltyTest, RegisteringAWholeStateCoversItsPairs) {
    EXPECT_TRUE(add(2, 0, false));
    EXPECT_FALSE(add(2, 0, false));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(add(2, i)) << i;
    // a = true with the old b, c and s: three new pairs.
    set({true});
    EXPECT_TRUE(add(2, 0));
    EXPECT_FALSE(add(2, 0));
    // b = true next to a = true is new; next to c = false and s too.
    set({true, true});
    EXPECT_TRUE(add(2, 1));
    // Back to a = false with b = true: (a=false, b=true) was never seen.
    set({false, true});
    EXPECT_TRUE(add(2, 1));
    EXPECT_FALSE(add(2, 0));
}

TEST_F(NoveltyTest, WidthBeyondTheNumberOfPositionsFormsNoTuple) {
    EXPECT_FALSE(add(5, 0));
    EXPECT_FALSE(add(5, 0, false));
    // The only tuple of four pairs is the whole state.
    EXPECT_TRUE(add(4, 0));
    EXPECT_FALSE(add(4, 0, false));
    EXPECT_FALSE(add(4, 1));
}

// The same answers as registering every full tuple: at width 3 over a, b,
// c and the unwritten s, a state is new when its values at a, b and c were
// never seen together with any one of them, s completing every tuple.
TEST_F(NoveltyTest, UnwrittenPositionsCompleteTuples) {
    EXPECT_TRUE(add(3, 0, false));
    set({true, true});
    EXPECT_TRUE(add(3, 0));   // (a=T, b=T, *) is new
    EXPECT_TRUE(add(3, 1));   // (b=T, c=F, s=F) is new
    EXPECT_FALSE(add(3, 1));
    set({true, false, true});
    EXPECT_TRUE(add(3, 2));   // (a=T, c=T) is new
    set({false, true, true});
    EXPECT_TRUE(add(3, 1));   // (b=T, c=T) is new
    set({true, true, true});
    EXPECT_TRUE(add(3, 0));   // (a=T, b=T, c=T) is new
    EXPECT_FALSE(add(3, 0));
    set({false, false, true});
    EXPECT_TRUE(add(3, 2));   // (a=F, b=F, c=T) is new
    set({true, false, true});
    EXPECT_FALSE(add(3, 2));  // every tuple with c=T was seen with it
}

// Against registering every full tuple in a plain set: random states over
// the first `written` positions (the others keep their values) and random
// calls agree, for every width up to `widest`.
void agrees_with_registering_every_full_tuple(NoveltyTest& t, std::size_t written, std::size_t widest) {
    using Tuple = std::vector<std::pair<std::size_t, Node*>>;
    std::set<Tuple> seen;
    auto reference_add = [&](std::size_t k, std::size_t position, Node* value) {
        bool added = false;
        const std::size_t n = t.state->size();
        // Every k-subset of the positions, as a bit mask.
        for (unsigned mask = 0; mask < (1u << n); ++mask) {
            if (static_cast<std::size_t>(__builtin_popcount(mask)) != k) continue;
            if (value != nullptr && !(mask & (1u << position))) continue;
            Tuple tuple;
            for (std::size_t i = 0; i < n; ++i) {
                if (mask & (1u << i)) tuple.push_back({i, t.state->value(i)});
            }
            added = seen.insert(tuple).second || added;
        }
        return added;
    };
    unsigned seed = 7;
    auto next = [&seed](unsigned bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (std::size_t k = 1; k <= widest; ++k) {
        seen.clear();
        t.p->tuples.clear();
        t.set(std::vector<bool>(written, false));
        EXPECT_EQ(t.add(k, 0, false), reference_add(k, 0, nullptr));
        for (int round = 0; round < 40; ++round) {
            std::vector<bool> bits(written);
            for (std::size_t i = 0; i < written; ++i) bits[i] = next(2) == 1;
            t.set(bits);
            const std::size_t position = next(static_cast<unsigned>(written));
            SCOPED_TRACE(::testing::Message() << "k=" << k << " round " << round);
            EXPECT_EQ(t.add(k, position), reference_add(k, position, t.state->value(position)));
        }
    }
}

TEST_F(NoveltyTest, AgreesWithRegisteringEveryFullTuple) { agrees_with_registering_every_full_tuple(*this, 3, 4); }

// Seven written positions and two unwritten ones (named apart from the
// fixture's fluents, so that positions follow the order written here): long
// runs of combinations that share their leading pairs, with the named pair
// at every place in them.
TEST_F(NoveltyTest, AgreesWithRegisteringEveryFullTupleOverManyPositions) {
    build(R"(
fluent boolean w1 := false;
fluent boolean w2 := false;
fluent boolean w3 := false;
fluent boolean w4 := false;
fluent boolean w5 := false;
fluent boolean w6 := false;
fluent boolean w7 := false;
fluent boolean u1 := false;
fluent boolean u2 := false;
action go() { duration := 1; [start] w1 := true; [start] w2 := true; [start] w3 := true; [start] w4 := true;
              [start] w5 := true; [start] w6 := true; [start] w7 := true; };
)");
    agrees_with_registering_every_full_tuple(*this, 7, 5);
}

TEST_F(NoveltyTest, ClearingTheTableForgetsEverything) {
    EXPECT_TRUE(add(2, 0, false));
    p->tuples.clear();
    EXPECT_TRUE(add(2, 0, false));
}

}  // namespace
}  // namespace ruvel::testing
