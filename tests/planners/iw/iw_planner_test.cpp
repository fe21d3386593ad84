// Iterated width: the width loop, its records, its compiler chain and the
// plans it maps back.
#include "planners/iw/iw_planner.h"

#include "planners/zavudod/zavudod_fixture.h"

namespace ruvel::testing {
namespace {

// Runs the iterated width planner on small problems written as text and checks which widths its
// loop starts, which width it reports and which plan comes back. Most solving tests go through one
// helper, which parses the text, solves it, keeps the log lines that announce a width and passes
// the plan to the fixture's check. Its two members hold the outcome of the latest helper call, so
// a test reads them before it solves again. Tests that look at the compiler chain, a set fluent or
// an error build the planner themselves and leave those members alone.
class IWTest : public ZavudodTest {
protected:
    // Solves the text with iterated width; the "Start IW" records go to
    // `records`.
    std::shared_ptr<POTPlan> solve_iw(const std::string& text) {
        // The capture starts before the planner is built and run, so that the lines logged during
        // the solve are in it.
        LogCapture log(INFO);
        auto problem = parse(text);
        iw::IWPlanner planner(env, problem);
        auto found = planner.solve();
        solved_width = planner.solved_width();
        // Tests call this helper in a loop: without the clear, the widths of an earlier case would
        // count for the next one.
        records.clear();
        for (const auto& line : log.records()) {
            // A search from the end that may only match at position 0 is a prefix test. The whole
            // line is kept, so the expected texts include the width, as in "INFO: Start IW(2)".
            if (line.rfind("INFO: Start IW(", 0) == 0) records.push_back(line);
        }
        // A null plan comes back as null, which the unsolvable cases rely on.
        return checked(env, problem, found);
    }
    std::vector<std::string> records;
    std::size_t solved_width = 0;
};

TEST_F(IWTest, WidthGrowsUntilAPlanIsFound) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> records;
        std::size_t plan_size;  // 0: no plan
    };
    // In the second case n must reach 2 with a false again: flip_on, flip_off, flip_on, flip_off,
    // finish make 5 steps. After the first flip_off, a = false and n = 1 have each been seen, only
    // not together, so width 1 prunes that state and width 2 keeps it.
    const std::vector<Case> cases = {
        {"width 1 suffices",
         R"(fluent boolean a := false;
            fluent boolean b := false;
            action make_a() { duration := 1; [start] a := true; };
            action make_b() { duration := 1; [start] a; [start] b := true; };
            goal [end] b;)",
         {"INFO: Start IW(1)"},
         2},
        {"width 2 needed",
         R"(fluent boolean a := false;
            fluent integer[0, 2] n := 0;
            fluent boolean b := false;
            action flip_on() { duration := 1; [start] not a; [start] a := true; [start] n := n + 1; };
            action flip_off() { duration := 1; [start] a; [start] a := false; };
            action finish() { duration := 1; [start] n == 2; [start] not a; [start] b := true; };
            goal [end] b;)",
         {"INFO: Start IW(1)", "INFO: Start IW(2)"},
         5},
        // Width 1 prunes only the duplicate a = true: it met every state.
        {"unsolvable, width 1 sees everything",
         R"(fluent boolean a := false;
            fluent boolean b := false;
            fluent boolean c := false;
            action make_a() { duration := 1; [start] a := true; };
            goal [end] c;)",
         {"INFO: Start IW(1)"},
         0},
        // Width 1 prunes the new state a = false, n = 1; width 2 prunes none.
        {"unsolvable, width 2 sees everything",
         R"(fluent boolean a := false;
            fluent integer[0, 3] n := 0;
            action flip_on() { duration := 1; [start] not a; [start] n < 2; [start] a := true; [start] n := n + 1; };
            action flip_off() { duration := 1; [start] a; [start] a := false; };
            goal [end] n == 3;)",
         {"INFO: Start IW(1)", "INFO: Start IW(2)"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = solve_iw(c.text);
        EXPECT_EQ(records, c.records);
        // Widths start at 1 and grow by one, so the number of records is the width that solved:
        // two records mean width 2. Without a plan the width is 0.
        EXPECT_EQ(solved_width, plan ? c.records.size() : 0u);
        EXPECT_EQ(plan ? plan->size() : 0u, c.plan_size);
        // Tells no plan from an empty one, which the size check above cannot: both give 0 there.
        EXPECT_EQ(plan != nullptr, c.plan_size != 0);
    }
}

// The search reads a set fluent as one fluent per element, after the simple
// planner's set compiler: a goal over two elements needs width 2, which the
// loop reaches. (The replay of the fixture reads no sets: the validator
// alone checks the plan.)
TEST_F(IWTest, WidthsReachTheElementsOfASetFluent) {
    LogCapture log(INFO);
    auto problem = parse(R"(
type L;
instance L l1, l2;
fluent set(L) held := {};
action take(L x) { duration := 1; [end] held := held union {x}; };
goal [end] l1 in held and l2 in held;
)");
    iw::IWPlanner planner(env, problem);
    auto plan = planner.solve();
    ASSERT_NE(plan, nullptr);
    // Once each single take has been seen, the state holding both l1 and l2 is new only as a pair,
    // hence width 2.
    EXPECT_EQ(planner.solved_width(), 2u);
    // The planner gives a partially ordered plan; the validator needs times, so it is scheduled
    // first.
    auto scheduled = std::make_shared<TimeTriggeredPlan>(plan);
    std::string reason;
    EXPECT_TRUE(TTValidator(env, problem).check_validity(scheduled, &reason)) << reason;
    EXPECT_EQ(scheduled->size(), 2u);
}

// Without ground fluents a goal that holds from the start still gives the
// empty plan: width 1 is always tried.
TEST_F(IWTest, ProblemWithoutGroundFluentsIsTriedAtWidthOne) {
    struct Case {
        const char* name;
        std::string text;
        bool plan;
    };
    const std::vector<Case> cases = {
        {"no goal", "action idle() { duration := 1; };\n", true},
        {"true goal", "goal [end] true;\n", true},
        {"false goal", "goal [end] false;\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = solve_iw(c.text);
        // The false goal also gets just one record: with no ground fluents there is no wider
        // search to start.
        EXPECT_EQ(records, (std::vector<std::string>{"INFO: Start IW(1)"}));
        ASSERT_EQ(plan != nullptr, c.plan);
        if (plan) {
            EXPECT_EQ(plan->size(), 0u);
        }
    }
}

// Here fluents exist but no action does, and the width 1 record is still expected: the empty plan
// comes out of the loop's first search.
TEST_F(IWTest, GoalThatHoldsInitiallyGivesTheEmptyPlan) {
    auto plan = solve_iw("fluent boolean a := true;\nfluent boolean b := false;\ngoal [end] a;\n");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->size(), 0u);
    EXPECT_EQ(records, (std::vector<std::string>{"INFO: Start IW(1)"}));
}

TEST_F(IWTest, GroundsLiftedActionsAndMapsThePlanBack) {
    const std::string text = R"(
type Room; instance Room hall, kitchen;
fluent Room at := hall;
fluent boolean cleaned(Room r);
[start] cleaned(hall) := false;
[start] cleaned(kitchen) := false;
action move(Room from, Room to) { duration := 2; [start] at == from; [start] at := to; };
action clean(Room r) { duration := 1; [start] at == r; [start] cleaned(r) := true; };
goal [end] cleaned(kitchen);
)";
    auto problem = parse(text);
    iw::IWPlanner planner(env, problem);
    // No type here owns fluents or actions, so grounding is the only compiler; compare the chain
    // of the next test.
    EXPECT_EQ(chain(planner), (std::vector<std::string>{"grounding"}));
    auto plan = checked(env, problem, planner.solve());
    ASSERT_NE(plan, nullptr);
    // The steps are not listed in the order they run: clean stands first, though move must come
    // before it. The bracket is the duration, 2 for move and 1 for clean.
    EXPECT_EQ(describe(*plan).steps, (std::vector<std::string>{"clean(kitchen) [1]", "move(hall, kitchen) [2]"}));
    // clean reads at == kitchen at its start and move writes it, so this one precedence carries
    // the order.
    EXPECT_EQ(describe(*plan).precedences, (std::vector<std::string>{"move(hall, kitchen) < clean(kitchen)"}));
}

TEST_F(IWTest, ChainFlattensUserTypes) {
    auto problem = parse(R"(
type R with { fluent boolean on; action go() { duration := 1; [start] on := true; }; };
instance R r;
[start] r.on := false;
goal [end] r.on;
)");
    iw::IWPlanner planner(env, problem);
    EXPECT_EQ(chain(planner), (std::vector<std::string>{"flattening", "grounding"}));
    auto plan = checked(env, problem, planner.solve());
    ASSERT_NE(plan, nullptr);
    // The step is named through its instance, as in the problem before flattening.
    EXPECT_EQ(describe(*plan).steps, (std::vector<std::string>{"r.go() [1]"}));
}

TEST_F(IWTest, RefusesProcessesAndPassesSimplePlannerErrorsOn) {
    // The constructor itself must throw here; solve is not called.
    EXPECT_EQ(error_text([&] {
                  iw::IWPlanner(env, parse("fluent boolean a := false;\nprocess p() { [start] a := true; };\n"));
              }),
              "InternalError: Processes are not supported!");
    env.configuration.set_value("zavudod-heuristic", std::string("hnone"));
    // Built outside error_text on purpose: an unknown heuristic must not stop construction, only
    // the solve below.
    iw::IWPlanner planner(env, parse("fluent boolean a := false;\ngoal [end] a;\n"));
    EXPECT_EQ(error_text([&] { planner.solve(); }), "InternalError: Heuristic not implemented!");
    EXPECT_EQ(planner.name(), "IW");
}

}  // namespace
}  // namespace ruvel::testing
