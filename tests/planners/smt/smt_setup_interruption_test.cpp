// Before its first horizon the SMT planner walks the problem's statements in
// several passes (its refusals, the effects, the state variables without a
// value, the happenings); a problem with thousands of initial values takes a
// good part of a second there. Each pass asks the interruption check every
// few hundred statements.
#include <algorithm>
#include <string>

#include "core/interruption.h"
#include "counting_interruption_check.h"
#include "planners/smt/smt_planner_fixture.h"

namespace ruvel::smt::testing {
namespace {

using ruvel::testing::CountingCheck;

// `count` Boolean fluents without parameters, each with its initial value:
// many statements, no ground tuples to list.
std::string many_initial_values(int count) {
    std::string anml;
    for (int i = 0; i < count; ++i) anml += "fluent boolean f" + std::to_string(i) + " := false;\n";
    return anml + "action flip() { duration := 1; [start] f0 == false; [end] f1 := true; };\ngoal [end] f1;\n";
}

class SmtSetupInterruption : public SmtPlannerTest {
protected:
    void TearDown() override { set_interruption_check(nullptr, nullptr); }
};

TEST_F(SmtSetupInterruption, ThePassesOverTheStatementsAskTheCheck) {
    const int kStatements = 600;
    auto problem = parse(many_initial_values(kStatements));
    CountingCheck counting;
    set_interruption_check(CountingCheck::answer, &counting);
    { SmtPlanner planner(env, problem); }
    const int asked = counting.calls;
    EXPECT_GE(asked, 4 * (kStatements / 256)) << "asked " << asked;

    // A stop at any of them ends the construction at that question.
    for (int stop_at = 1;; stop_at = std::min(stop_at + std::max(1, asked / 5), asked)) {
        CountingCheck stopping{0, stop_at};
        set_interruption_check(CountingCheck::answer, &stopping);
        EXPECT_THROW(SmtPlanner(env, problem), CallInterrupted) << "stopped at question " << stop_at;
        EXPECT_EQ(stopping.calls, stop_at);
        if (stop_at == asked) break;
    }
}

}  // namespace
}  // namespace ruvel::smt::testing
