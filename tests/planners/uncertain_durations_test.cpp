// Actions of uncertain duration through every planner that compiles them
// away: the plans state the duration they were made for, pass the validator
// and the replay, and read back from their printed text; an action whose
// duration cannot occur never runs.
#include <sstream>

#include "export/export_test_support.h"
#include "export/tt_validation.h"
#include "model/time_triggered_plan.h"
#include "planners/compiled_replay.h"
#include "planners/iw/iw_planner.h"
#include "planners/planner_fixture.h"
#include "planners/smt/smt_planner.h"
#include "planners/tp/ftp/ftp_planner.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::testing {
namespace {

struct Planner {
    const char* name;
    std::function<std::shared_ptr<Plan>(Environment&, const std::shared_ptr<model::ProblemInstanceImpl>&)> solve;
};

const std::vector<Planner>& planners() {
    static const std::vector<Planner> all = {
        {"ftp", [](Environment& env, const auto& p) { return tp::ftp::FtpPlanner(env, p, nullptr).solve(); }},
        {"smt", [](Environment& env, const auto& p) { return smt::SmtPlanner(env, p).solve(); }},
        {"zavudod", [](Environment& env, const auto& p) { return zavudod::ZAvudodPlanner(env, p, 0, {}).solve(); }},
        {"iw", [](Environment& env, const auto& p) { return iw::IWPlanner(env, p).solve(); }},
    };
    return all;
}

const std::vector<Planner>& time_triggered_planners() {
    static const std::vector<Planner> some(planners().begin(), planners().begin() + 2);
    return some;
}

// The plan as a time-triggered plan (partial-order plans scheduled).
std::shared_ptr<TimeTriggeredPlan> time_triggered(const std::shared_ptr<Plan>& plan) {
    if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) return tt;
    return std::make_shared<TimeTriggeredPlan>(plan);
}

class UncertainDurationsTest : public ::testing::Test {
protected:
    UncertainDurationsTest() {
        env.configuration.set_value("rational-precision", true);
        env.configuration.set_value("smt-max-horizon", 8L);
    }

    Environment env;
};

TEST_F(UncertainDurationsTest, PlansStateTheDurationTheyWereMadeForAndValidate) {
    struct Case {
        const char* name;
        const char* problem;
    };
    const Case cases[] = {
        {"one action", R"(
fluent boolean done := false;
action go() { duration :in [1, 3]; [end] done := true; };
goal [end] done;
)"},
        // use must wait for the latest end of go.
        {"a later action reads the uncertain end", R"(
fluent boolean p := false;
fluent boolean q := false;
action go() { duration :in [1, 3]; [end] p := true; };
action use() { duration := 1; [start] p; [end] q := true; };
goal [end] q;
)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto problem = parse_anml(env, c.problem);
        TTValidator validator(env, problem);
        // The simple planners take actions as instants and cannot place the
        // sigma copy's effect inside the action.
        for (const auto& planner : time_triggered_planners()) {
            SCOPED_TRACE(planner.name);
            auto plan = time_triggered(planner.solve(env, problem));
            ASSERT_NE(plan, nullptr);
            std::ostringstream text;
            plan->print(text);
            EXPECT_NE(text.str().find("go() [3]"), std::string::npos) << text.str();
            std::string reason;
            EXPECT_TRUE(validator.check_validity(plan, &reason)) << reason << "\n" << text.str();
            auto replay = replay_compiled(env, problem, plan);
            EXPECT_TRUE(replay.ok()) << replay.error << "\n" << text.str();
            EXPECT_TRUE(validator.check_validity(read_plan(env, problem, text.str()), &reason))
                << reason << "\n" << text.str();
        }
    }
}

// A stated duration inside the interval is checked as the longest, which the
// compiled problem plans for; one outside it is refused. (A plan text always
// states durations.)
TEST_F(UncertainDurationsTest, TheValidatorChecksAStepForEveryDurationOfItsInterval) {
    auto problem = parse_anml(env, R"(
fluent boolean p := false;
fluent boolean q := false;
action go() { duration :in [1, 3]; [end] p := true; };
action use() { duration := 1; [start] p; [end] q := true; };
goal [end] q;
)");
    TTValidator validator(env, problem);
    struct Case {
        const char* plan;
        bool valid;
    };
    const Case cases[] = {
        {"0: go() [2]\n4: use() [1]\n", true},
        {"0: go() [3]\n4: use() [1]\n", true},
        // p may come as late as 3.
        {"0: go() [2]\n2.5: use() [1]\n", false},
        {"0: go() [4]\n5: use() [1]\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        EXPECT_EQ(validator.check_validity(read_plan(env, problem, c.plan)), c.valid);
    }
}

// An effect that reads a fluent an uncertain action may or may not have
// written yet makes the plan invalid, and the reason names the fluent.
TEST_F(UncertainDurationsTest, TheValidatorNamesAReadThatDependsOnTheDuration) {
    auto problem = parse_anml(env, R"(
fluent boolean lit := false;
fluent boolean seen := false;
action a() { duration :in [1, 2]; [end] lit := true; };
action b() { duration := 1; [end] seen := lit; };
goal [end] seen;
)");
    TTValidator validator(env, problem);
    std::string reason;
    EXPECT_FALSE(validator.check_validity(read_plan(env, problem, "0: a() [2]\n1: b() [1]\n"), &reason));
    EXPECT_EQ(reason,
              "The value of lit read at time 2 by [end] (seen := lit) of step b() at time 1 depends on the duration "
              "of an uncertain action: [end] (lit := true) of step a() at time 0 may happen before or after it!");
}

TEST_F(UncertainDurationsTest, AnActionWhoseDurationCannotOccurNeverRuns) {
    struct Case {
        const char* duration;
        // Whether the planners that read durations only from the uncertainty
        // compiler are asked too: a fixed negative duration reaches each
        // planner's own handling.
        bool all_planners;
    };
    const Case cases[] = {
        {"duration :in [5, 2];", true},
        {"duration :in [-5, -2];", true},
        {"duration :in [-1, -1];", true},
        {"duration := -1;", false},
    };
    const std::string other = "action other() { duration := 2; [end] done := true; };\n";
    // The plan with other needs four steps.
    env.configuration.set_value("smt-max-horizon", 5L);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        const std::string base = std::string("fluent boolean done := false;\naction go() { ") + c.duration +
                                 " [start] done := true; };\ngoal [end] done;\n";
        for (const auto& planner : planners()) {
            if (!c.all_planners && std::string(planner.name) != "smt") continue;
            SCOPED_TRACE(planner.name);
            EXPECT_EQ(planner.solve(env, parse_anml(env, base)), nullptr);
            // With another way to the goal, the plan takes it.
            auto problem = parse_anml(env, base + other);
            auto plan = time_triggered(planner.solve(env, problem));
            ASSERT_NE(plan, nullptr);
            std::ostringstream text;
            plan->print(text);
            EXPECT_EQ(text.str().find("go("), std::string::npos) << text.str();
            EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << text.str();
            auto replay = replay_compiled(env, problem, plan);
            EXPECT_TRUE(replay.ok()) << replay.error << "\n" << text.str();
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
