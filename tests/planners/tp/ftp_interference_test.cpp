// Happenings of different steps where one writes what the other reads or
// writes are at least the plan epsilon apart, whichever ordering policy the
// search and the plan building use. Each plan found is checked by the
// validator and by the replay, which refuses such happenings closer than
// epsilon.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/free_vars.h"
#include "export/export_test_support.h"
#include "planners/tp/ftp_fixture.h"

namespace ruvel::testing {
namespace {

class FtpInterference : public FtpTest {
protected:
    // The ordering policies a user may choose: the total order, deordering in
    // search and plan building, deordering in plan building only, and the
    // events of one instant applied together.
    static std::vector<std::string> policies() {
        return {"", "ftp-deordering", "ftp-deordering-plan", "simultaneity"};
    }
    void use(const std::string& option) {
        for (const std::string& o : policies())
            if (!o.empty()) env.configuration.set_value(o, o == option);
    }
};

TEST_F(FtpInterference, KeepsHappeningsOfDifferentStepsOnOneFluentApart) {
    struct Case {
        const char* what;
        std::string problem;
        bool solvable;
    };
    const Case cases[] = {
        {"a start condition and another step's effect at its start",
         "fluent boolean pointing := true;\nfluent boolean seen := false;\nfluent boolean away := false;\n"
         "action look() { duration := 5; [start] pointing; [end] seen := true; };\n"
         "action turn() { duration := 5; [start] pointing := false; [end] away := true; };\n"
         "goal [end] seen and away;\n",
         true},
        {"an end condition and another step's effect at its end",
         "fluent boolean p := true;\nfluent boolean a_done := false;\nfluent boolean b_done := false;\n"
         "action a() { duration := 2; [end] p; [end] a_done := true; };\n"
         "action b() { duration := 2; [end] p := false; [end] b_done := true; };\n"
         "goal [end] a_done and b_done;\n",
         true},
        {"the end of a condition over an interval and another step's effect",
         "fluent boolean p := true;\nfluent boolean a_done := false;\nfluent boolean b_done := false;\n"
         "action a() { duration := 4; [all] p; [end] a_done := true; };\n"
         "action b() { duration := 1; [start] p := false; [end] b_done := true; };\n"
         "goal [end] a_done and b_done;\n",
         true},
        {"the start of a condition over an interval open on the left and another step's effect",
         "fluent boolean p := false;\nfluent boolean done := false;\n"
         "action raise() { duration := 1; [start] p := true; };\n"
         "action hold() { duration := 3; (start, end] p; [end] done := true; };\n"
         "goal [end] done;\n",
         true},
        {"a duration read at the start and another step's effect on what it reads",
         "fluent integer[0, 10] length := 2;\nfluent boolean done := false;\nfluent boolean grown := false;\n"
         "action grow() { duration := 1; [start] length := 3; [end] grown := true; };\n"
         "action work() { duration == length; [end] done := true; };\n"
         "goal [end] done and grown and length == 3;\n",
         true},
        {"a timed effect at the instant of a step's condition",
         // work can only start once ready holds, 1 + epsilon, and would end
         // exactly when w is falsified: not a valid plan.
         "fluent boolean w := true;\nfluent boolean ready := false;\nfluent boolean done := false;\n"
         "[1] ready := true;\n[5] w := false;\n"
         "action work() { duration := 3.99; [start] ready; [end] w; [end] done := true; };\n"
         "goal [end] done;\n",
         false},
    };
    for (const Case& c : cases) {
        for (const std::string& policy : policies()) {
            SCOPED_TRACE(std::string(c.what) + " with " + policy);
            use(policy);
            EXPECT_EQ(static_cast<bool>(solve(c.problem)), c.solvable);
        }
    }
}

TEST_F(FtpInterference, AcceptsAnEffectWhereAnotherStepsConditionOpensOnTheLeft) {
    // Opening hold and then raise ties their starts to one instant (what is
    // pending follows each start); raise's effect on p then happens where
    // hold's condition on p begins, which reads nothing at its instant: it
    // holds from just after, once p is true.
    tp::ftp::FtpPlanner p(env,
                          read("fluent boolean p := false;\nfluent boolean done := false;\n"
                               "action raise() { duration := 1; [start] p := true; };\n"
                               "action hold() { duration := 3; (start, end] p; [end] done := true; };\n"
                               "goal [end] done;\n"),
                          nullptr);
    model::ExpressionFreeVars fv(env);
    std::unique_ptr<tp::ftp::SearchState<double>> s0(p.initial_state<double>());
    std::unique_ptr<tp::ftp::SearchState<double>> held(
        p.get_new_state(s0.get(), p.problem->actions.at("hold"), fv, false));
    ASSERT_TRUE(held);
    std::unique_ptr<tp::ftp::SearchState<double>> both(
        p.get_new_state(held.get(), p.problem->actions.at("raise"), fv, false));
    ASSERT_TRUE(both);
    const auto raise_effect = both->todo_groups.back().front();
    std::unique_ptr<tp::ftp::SearchState<double>> raised(p.get_new_state(both.get(), raise_effect, fv, false));
    ASSERT_TRUE(raised);
    // hold's condition opens after it, at the same instant.
    const auto hold = p.problem->actions.at("hold").get();
    auto chain = std::find_if(raised->todo_groups.begin(), raised->todo_groups.end(),
                              [&](const auto& g) { return g.front().first->action_ptr() == hold; });
    ASSERT_NE(chain, raised->todo_groups.end());
    const auto hold_opening = chain->front();
    ASSERT_TRUE(hold_opening.first->is_start_durative());
    EXPECT_TRUE(std::unique_ptr<tp::ftp::SearchState<double>>(p.get_new_state(raised.get(), hold_opening, fv, false)));
}

TEST_F(FtpInterference, OpensAConditionAtTheInstantThatMakesItTrue) {
    // A condition over an interval open on the left holds from just after its
    // instant: what its own action, or the problem for a timed condition,
    // writes there is one happening with it, no gap needed.
    struct Case {
        const char* what;
        std::string problem;
        std::string plan;
    };
    const Case cases[] = {
        {"the action's own start",
         "fluent boolean p := false;\nfluent boolean done := false;\n"
         "action a() { duration := 4; [start] p := true; (start, end] p; [end] done := true; };\n"
         "goal [end] done;\n",
         "0: a() [4]\n"},
        {"a step's end under a timed condition",
         "fluent boolean p := false;\nfluent boolean done := false;\n(5, 10] p;\n"
         "action raise() { duration := 5; [end] p := true; [end] done := true; };\n"
         "goal [end] done;\n",
         "0: raise() [5]\n"},
    };
    for (const Case& c : cases) {
        for (const std::string& policy : policies()) {
            SCOPED_TRACE(std::string(c.what) + " with " + policy);
            use(policy);
            EXPECT_EQ(text(solve(c.problem)), c.plan);
        }
    }
}

TEST_F(FtpInterference, SolvesTheSatelliteCompetitionProblemWithDeordering) {
    // Without the gap, deordering started a calibration (which needs the
    // pointing at its start) and a turn away (which ends it at its start) at
    // one instant. The competition tests cover the total order.
    const auto root = benchmarks_dir();
    if (root.empty()) GTEST_SKIP() << no_benchmarks_reason();
    const std::string folder = (root / "pddl/ipc2002-satellite-time-simple-automatic").string();
    env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"hadd"});
    for (const std::string policy : {"ftp-deordering", "ftp-deordering-plan"}) {
        use(policy);
        EXPECT_TRUE(solve(read_pddl_files(env, folder + "/domain.pddl", folder + "/instance-1.pddl"))) << policy;
    }
}

}  // namespace
}  // namespace ruvel::testing
