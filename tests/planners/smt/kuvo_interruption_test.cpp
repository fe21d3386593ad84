// A solver check stops when the calling thread's interruption check asks it
// to, and leaves Ctrl-C to the process's own handler.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/interruption.h"
#include "planners/smt/formula_fixture.h"
#include "planners/smt/smt_solver.h"

namespace ruvel::smt::testing {
namespace {

class KuvoInterruption : public FormulaTest {
protected:
    void TearDown() override { set_interruption_check(nullptr, nullptr); }

    // Fifteen pigeons in fourteen holes: unsatisfiable, and more than a
    // minute of work for Z3.
    std::vector<Node*> pigeonhole() {
        const int holes = 14;
        std::vector<Node*> pigeons;
        std::vector<Node*> formulas;
        for (int i = 0; i <= holes; ++i) {
            Node* pigeon = f.make_variable("pigeon" + std::to_string(i), f.integer_type());
            formulas.push_back(f.make_ge(pigeon, num(0)));
            formulas.push_back(f.make_lt(pigeon, num(holes)));
            for (Node* other : pigeons) formulas.push_back(f.make_not(f.make_equals(pigeon, other)));
            pigeons.push_back(pigeon);
        }
        return formulas;
    }
};

// Asks to stop at its second call, some 100 ms into the check.
int stop_at_second_call(void* data) {
    return ++*static_cast<int*>(data) == 2 ? 1 : 0;
}

TEST_F(KuvoInterruption, AnInterruptionStopsAPlainAndAnOptimisingCheck) {
    for (bool optimising : {false, true}) {
        SCOPED_TRACE(optimising ? "optimising" : "plain");
        auto solver = f.make_smt_solver(optimising);
        for (Node* formula : pigeonhole()) solver->add_assertion(formula);
        int calls = 0;
        set_interruption_check(stop_at_second_call, &calls);
        EXPECT_THROW(solver->solve(), CallInterrupted);
        EXPECT_EQ(calls, 2);
    }
}

TEST_F(KuvoInterruption, ACheckThatNeverAsksLeavesTheAnswer) {
    set_interruption_check([](void*) { return 0; }, nullptr);
    auto solver = f.make_smt_solver(false);
    solver->add_assertion(f.make_and(f.make_equals(x, num(3)), f.make_lt(x, y)));
    EXPECT_EQ(solver->solve(), SAT);
    solver->add_assertion(f.make_lt(y, num(4)));
    EXPECT_EQ(solver->solve(), UNSAT);
}

volatile std::sig_atomic_t signals_seen = 0;

extern "C" void count_signal(int) { signals_seen = signals_seen + 1; }

// Sends SIGINT to this thread at its first call and asks to stop once the
// process's handler has seen it.
int send_ctrl_c(void*) {
    if (signals_seen == 0) std::raise(SIGINT);
    return signals_seen != 0 ? 1 : 0;
}

// Z3 does not take Ctrl-C for itself during a check (it would give the check
// up as if it had no answer, and the host would never see the signal).
TEST_F(KuvoInterruption, CtrlCDuringACheckReachesTheProcessHandler) {
    struct sigaction counting {};
    counting.sa_handler = count_signal;
    sigemptyset(&counting.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGINT, &counting, &previous), 0);
    signals_seen = 0;
    auto solver = f.make_smt_solver(false);
    for (Node* formula : pigeonhole()) solver->add_assertion(formula);
    set_interruption_check(send_ctrl_c, nullptr);
    EXPECT_THROW(solver->solve(), CallInterrupted);
    EXPECT_EQ(signals_seen, 1);
    sigaction(SIGINT, &previous, nullptr);
}

}  // namespace
}  // namespace ruvel::smt::testing
