// The simple planner and iterated width ask the thread's interruption check
// in every long phase, not only once per expanded state: a state with tens of
// thousands of actions, each successor evaluated by the heuristic, and the
// moves of a novelty table of a hundred million tuples each take seconds.
// An interruption at any of those questions ends the call cleanly.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/interruption.h"
#include "counting_interruption_check.h"
#include "compilers/grounder.h"
#include "planners/iw/iw_planner.h"
#include "planners/zavudod/novelty_table.h"
#include "planners/zavudod/zavudod_fixture.h"

namespace ruvel::testing {
namespace {

using zavudod::NoveltyTable;

// The type Peg with `count` instances p0, p1, ...
std::string pegs(int count) {
    std::string anml = "type Peg;\ninstance Peg";
    for (int i = 0; i < count; ++i) anml += (i == 0 ? " p" : ", p") + std::to_string(i);
    return anml;
}

// `count` ground actions jump(p), each applicable from the start and giving
// a state of its own (where `any_moved` holds); the goal is `goal`, by
// default the unreachable `never`.
std::string many_jumps(int count, const std::string& goal = "never") {
    return pegs(count) +
           ";\nfluent boolean moved(Peg p);\nfluent boolean never := false;\n"
           "fluent boolean armed := false;\nfluent boolean any_moved := false;\n"
           "action jump(Peg p) { duration := 1; [end] moved(p) := true; "
           "[end] any_moved := true; };\n"
           "action arm() { duration := 1; [start] armed; [end] never := true; };\n"
           "goal [end] " + goal + ";\n";
}

// The same actions, none applicable at the start: jump(p) needs `ready`,
// which only the inapplicable `arm` would give.
std::string many_blocked_jumps(int count) {
    return pegs(count) +
           ";\nfluent boolean moved(Peg p);\nfluent boolean ready := false;\n"
           "fluent boolean armed := false;\n"
           "action jump(Peg p) { duration := 1; [start] ready; [end] moved(p) := true; };\n"
           "action arm() { duration := 1; [start] armed; [end] ready := true; };\n"
           "goal [end] moved(p0);\n";
}

class ZavudodInterruption : public ZavudodTest {
protected:
    void TearDown() override { set_interruption_check(nullptr, nullptr); }
};

TEST_F(ZavudodInterruption, ExpandingAStateAsksTheCheckWhileItsActionsRun) {
    // One state, 1000 actions that all fail at once: the search ends without
    // a plan after asking the check once for the state and once every few
    // hundred actions.
    auto planner = this->planner(many_blocked_jumps(1000));
    CountingCheck check;
    set_interruption_check(CountingCheck::answer, &check);
    EXPECT_EQ(planner->solve(), nullptr);
    EXPECT_EQ(planner->explored_states(), 1u);
    EXPECT_GE(check.calls, 1 + 1000 / 256);
}

TEST_F(ZavudodInterruption, EachHeuristicEvaluationIsFollowedByAQuestion) {
    // The first state has 300 successors, each evaluated by the host's
    // heuristic; the check stops the search at its second question, right
    // after the first evaluation instead of after the last.
    int evaluations = 0;
    auto counted = [&evaluations](const SearchState*, const FluentIndex&) {
        ++evaluations;
        return 1.0;
    };
    auto planner = this->planner(many_jumps(300), "blind", 0, counted);
    evaluations = 0;
    CountingCheck check{0, 2};
    set_interruption_check(CountingCheck::answer, &check);
    EXPECT_THROW(planner->solve(), CallInterrupted);
    // The initial state's evaluation and the first successor's.
    EXPECT_EQ(evaluations, 2);
}

TEST_F(ZavudodInterruption, AnInterruptionAtAnyQuestionEndsTheCallCleanly) {
    // The questions the planners ask on the way, from the compilers through
    // the tables and heuristics to the search and the plan, are made to stop
    // them in turn: each stop raises CallInterrupted and leaves nothing
    // behind (the sanitizers watch the unwinding).
    struct Case {
        const char* name;
        std::string heuristic;
        bool iterated;
    };
    const Case cases[] = {
        {"blind", "blind", false}, {"hff", "hff", false}, {"hmax", "hmax", false},
        {"hlandmarks", "hlandmarks", false}, {"iw", "hmax", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&] {
            Environment environment;
            environment.configuration.set_value("zavudod-heuristic", c.heuristic);
            auto problem = parse_anml(environment, many_jumps(260, "any_moved"));
            if (c.iterated) return iw::IWPlanner(environment, problem).solve() != nullptr;
            return zavudod::ZAvudodPlanner(environment, problem, 0, {}).solve() != nullptr;
        };
        CountingCheck counting;
        set_interruption_check(CountingCheck::answer, &counting);
        ASSERT_TRUE(run());
        const int asked = counting.calls;
        ASSERT_GE(asked, 5);
        // A few stops spread over the questions, the last included.
        for (int stop_at = 1;; stop_at = std::min(stop_at + std::max(1, asked / 6), asked)) {
            CountingCheck stopping{0, stop_at};
            set_interruption_check(CountingCheck::answer, &stopping);
            EXPECT_THROW(run(), CallInterrupted) << "stopped at question " << stop_at << " of " << asked;
            EXPECT_EQ(stopping.calls, stop_at);
            if (stop_at == asked) break;
        }
        set_interruption_check(nullptr, nullptr);
    }
}

TEST_F(ZavudodInterruption, TheModelQueriesOfThePlannersAskTheCheck) {
    // The queries that walk every action of a ground problem before the
    // search starts.
    auto ground = model::Grounder(parse(many_blocked_jumps(600)), false, true).get_result_problem();
    struct Case {
        const char* name;
        std::function<bool()> query;
    };
    const Case cases[] = {
        {"continuous change", [&] { return ground->has_continuous_change(); }},
        {"forall", [&] { return ground->has_forall(); }},
        {"contains", [&] { return ground->has_contains(); }},
        {"temporal uncertainty", [&] { return ground->has_temporal_uncertainty(); }},
        {"numeric effects", [&] { return planning::has_numeric_effects(*ground); }},
        {"ground fluents", [&] { return ground->all_ground_fluents(false).empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingCheck counting;
        set_interruption_check(CountingCheck::answer, &counting);
        EXPECT_FALSE(c.query());
        EXPECT_GE(counting.calls, 2);
        CountingCheck stopping{0, 1};
        set_interruption_check(CountingCheck::answer, &stopping);
        EXPECT_THROW(c.query(), CallInterrupted);
        set_interruption_check(nullptr, nullptr);
    }
}

// Tuples of two atoms among 300, numbered from `first`.
std::vector<NoveltyTable::Atom> pairs(NoveltyTable& table, std::size_t first, std::size_t count) {
    std::vector<NoveltyTable::Atom> atoms;
    for (std::size_t k = first; k < first + count; ++k) {
        atoms.push_back(table.atom(k / 300, nullptr));
        atoms.push_back(table.atom(300 + k % 300, nullptr));
    }
    return atoms;
}

class NoveltyTableInterruption : public ::testing::Test {
protected:
    void TearDown() override { set_interruption_check(nullptr, nullptr); }
};

TEST_F(NoveltyTableInterruption, AMoveAsksTheCheckAndAnInterruptedMoveKeepsTheTable) {
    // 32768 tuples fill half of 65536 slots: the next new tuple moves them
    // into a bigger array, and a tuple of four atoms moves them into wider
    // keys. Both moves ask the check; stopped, they leave the table
    // holding what it held.
    struct Case {
        const char* name;
        std::size_t size;
    };
    const Case cases[] = {{"bigger array", 2}, {"wider keys", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoveltyTable table;
        const auto held = pairs(table, 0, 32768);
        ASSERT_TRUE(table.insert(held.data(), 2, 32768));
        const std::vector<NoveltyTable::Atom> fresh = {table.atom(900, nullptr), table.atom(901, nullptr),
                                                       table.atom(902, nullptr), table.atom(903, nullptr)};
        CountingCheck stopping{0, 1};
        set_interruption_check(CountingCheck::answer, &stopping);
        EXPECT_THROW(table.insert(fresh.data(), c.size, 1), CallInterrupted);
        EXPECT_EQ(stopping.calls, 1);
        set_interruption_check(nullptr, nullptr);
        EXPECT_EQ(table.size(), 32768u);
        // A check that does not ask to stop is asked, and the move is made.
        CountingCheck counting;
        set_interruption_check(CountingCheck::answer, &counting);
        EXPECT_TRUE(table.insert(fresh.data(), c.size, 1));
        EXPECT_GE(counting.calls, 1);
        set_interruption_check(nullptr, nullptr);
        EXPECT_EQ(table.size(), 32769u);
        EXPECT_FALSE(table.insert(held.data(), 2, 32768));
        EXPECT_FALSE(table.insert(fresh.data(), c.size, 1));
    }
}

}  // namespace
}  // namespace ruvel::testing
