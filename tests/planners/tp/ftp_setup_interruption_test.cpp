// Between grounding and its search the forward planner compiles the ground
// problem again and again (static facts, empty conditions, partial orders),
// builds its events, its relaxation and its heuristic tables: with tens of
// thousands of ground actions that takes seconds. Each of those passes asks
// the thread's interruption check every few hundred actions, and so does the
// expansion of a state with many openings, right after each heuristic value.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "compilers/grounder.h"
#include "core/interruption.h"
#include "counting_interruption_check.h"
#include "planners/tp/ftp_fixture.h"

namespace ruvel::testing {
namespace {

// `count` pegs and the count x count ground actions jump(a, b). A jump needs
// `ready`, which only a cycle of two actions that never starts would give,
// so that no pass can drop the jumps as never applicable while the goal
// stays out of reach.
std::string unreachable_jumps(int count) {
    std::string anml = "type Peg;\ninstance Peg";
    for (int i = 0; i < count; ++i) anml += (i == 0 ? " p" : ", p") + std::to_string(i);
    return anml +
           ";\nfluent boolean ready := false;\nfluent boolean armed := false;\n"
           "fluent boolean moved(Peg a, Peg b);\n"
           "action jump(Peg a, Peg b) { duration := 2; [start] ready; [start, end] ready; "
           "[end] moved(a, b) := true; };\n"
           "action arm() { duration := 1; [start] ready; [end] armed := true; };\n"
           "action prime() { duration := 1; [start] armed; [end] ready := true; };\n"
           "goal [end] moved(p0, p1);\n";
}

// `count` x `count` jumps that can all start at once, each giving a state of
// its own; the goal needs the unreachable `never`, which only arm() makes
// true, needing `armed`, which only disarm() writes (false): no pass tells
// before the search that `never` stays false.
std::string open_jumps(int count) {
    std::string anml = "type Peg;\ninstance Peg";
    for (int i = 0; i < count; ++i) anml += (i == 0 ? " p" : ", p") + std::to_string(i);
    return anml +
           ";\nfluent boolean moved(Peg a, Peg b);\nfluent boolean never := false;\n"
           "fluent boolean armed := false;\n"
           "action jump(Peg a, Peg b) { duration := 1; [end] moved(a, b) := true; };\n"
           "action arm() { duration := 1; [start] armed; [end] never := true; };\n"
           "action disarm() { duration := 1; [end] armed := false; };\n"
           "goal [end] never;\n";
}

class FtpSetupInterruption : public FtpTest {
protected:
    void TearDown() override { set_interruption_check(nullptr, nullptr); }

    // The problem ground before the planner sees it: every question the
    // planner asks then comes after grounding.
    std::shared_ptr<model::ProblemInstanceImpl> ground(const std::string& anml) {
        return model::Grounder(read(anml), false, true).get_result_problem();
    }
};

TEST_F(FtpSetupInterruption, TheStepsAfterGroundingAskTheCheckEveryFewHundredActions) {
    // 576 ground jumps; the goal is out of reach, so the planner stops at the
    // initial state, a dead end for the relaxed heuristics: every question
    // comes from the set-up. Each pass over the actions asks twice; the
    // compilers, the events and the fluent index make some forty passes, and
    // the relaxation, the reachability pruning and the tables of hadd as
    // many again.
    const int kActions = 24 * 24;
    auto problem = ground(unreachable_jumps(24));
    ASSERT_GE(problem->actions.size(), static_cast<std::size_t>(kActions));
    auto set_up = [&] {
        tp::ftp::FtpPlanner planner(env, problem, nullptr);
        return planner.solve();
    };
    struct Case {
        const char* heuristic;
        int passes;
    };
    const Case cases[] = {{"blind", 25}, {"hadd", 100}};
    int asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heuristic);
        env.configuration.set_value("ftp-heuristic", std::vector<std::string>{c.heuristic});
        CountingCheck counting;
        set_interruption_check(CountingCheck::answer, &counting);
        EXPECT_EQ(set_up(), nullptr);
        asked = counting.calls;
        EXPECT_GE(asked, c.passes * (kActions / 256));
    }

    // With hadd, a stop at any of the questions, a few spread over them,
    // ends the call at that question: no pass swallows the interruption.
    for (int stop_at = 1;; stop_at = std::min(stop_at + std::max(1, asked / 4), asked)) {
        CountingCheck stopping{0, stop_at};
        set_interruption_check(CountingCheck::answer, &stopping);
        EXPECT_THROW(set_up(), CallInterrupted) << "stopped at question " << stop_at << " of " << asked;
        EXPECT_EQ(stopping.calls, stop_at);
        if (stop_at == asked) break;
    }
}

TEST_F(FtpSetupInterruption, ExpandingAStateAsksTheCheckWhileItsOpeningsAreScored) {
    // 625 openings from the initial state, with the blind heuristic. The
    // check stops the search at its second question once a state is
    // expanded: one comes while the first state's successors are scored,
    // before any of them is queued.
    struct DuringExpansion {
        const tp::ftp::FtpPlanner* planner = nullptr;
        int asked = 0;
        static int answer(void* data) {
            auto* check = static_cast<DuringExpansion*>(data);
            if (check->planner->expanded_states() == 0) return 0;
            return ++check->asked == 2 ? 1 : 0;
        }
    };
    auto problem = ground(open_jumps(25));
    tp::ftp::FtpPlanner planner(env, problem, nullptr);
    DuringExpansion check{&planner};
    set_interruption_check(DuringExpansion::answer, &check);
    EXPECT_THROW(planner.solve(), CallInterrupted);
    EXPECT_EQ(planner.expanded_states(), 1u);
    EXPECT_EQ(planner.made_states(), 1u);
}

TEST_F(FtpSetupInterruption, EachHeuristicValueIsFollowedByAQuestion) {
    // The host's heuristic asks to stop while it computes its second value,
    // as a Python callable hit by Ctrl-C does: the search stops right after
    // that value instead of after the next few hundred.
    auto problem = ground(open_jumps(20));
    struct Stopper {
        int evaluations = 0;
        bool stop = false;
        static int answer(void* data) { return static_cast<Stopper*>(data)->stop ? 1 : 0; }
    } stopper;
    auto heuristic = [&stopper](const SearchState*, const FluentIndex&) {
        if (++stopper.evaluations == 2) stopper.stop = true;
        return 1.0;
    };
    tp::ftp::FtpPlanner planner(env, problem, heuristic);
    set_interruption_check(Stopper::answer, &stopper);
    EXPECT_THROW(planner.solve(), CallInterrupted);
    // The initial state's value and the first successor's.
    EXPECT_EQ(stopper.evaluations, 2);
}

}  // namespace
}  // namespace ruvel::testing
