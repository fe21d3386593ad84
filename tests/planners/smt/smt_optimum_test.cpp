// What the optimising SMT planner calls the best plan, and the plans its
// encoding leaves out: the makespan counts the actions' ends only, a longer
// plan with a step shorter than "plan-epsilon" may beat the plan in hand,
// and copies of one action never start at one instant, which a warning says
// wherever that bounds the answer.
#include <optional>
#include <string>
#include <vector>

#include "planners/smt/smt_planner_fixture.h"

namespace ruvel::smt::testing {
namespace {

const std::string kMakespanMetric = "::(\"metric\", \"minimize-makespan\");\n";

// f2 needs f1's end: 0 f1 [2], then f2 a plan epsilon later, ending at 5.01.
const std::string kChainBeforeTimedFact = R"(
fluent boolean x := false;
fluent boolean y := false;
fluent boolean junk := false;
action f1() { duration := 2; [end] x := true; };
action f2() { duration := 3; [start] x; [end] y := true; };
goal [end] y;
)";

// A statement of the problem timed after the best plan's end neither
// lengthens that plan nor stops the search for it: the plan with fewer steps
// ends where the timed fact is (its last end shares the fact's step), the
// better one takes a step more.
TEST_F(SmtPlannerTest, StatementsTimedAfterThePlanDoNotCountInItsMakespan) {
    struct Case {
        const char* name;
        std::string statement;
    };
    const std::vector<Case> cases = {
        {"a timed fact nothing reads", "[20] junk := true;\n"},
        {"a timed fact just after the best end", "[5.5] junk := true;\n"},
        {"a timed fact far later", "[100] junk := true;\n"},
        {"a goal at a later time", "[20] y;\n"},
    };
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-optimization-rounds", 2L);
    env.configuration.set_value("smt-max-horizon", 12L);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = solve(parse(kChainBeforeTimedFact + c.statement + kMakespanMetric));
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(makespan(*plan), rational(integer(501), integer(100))) << plan_text(*plan);
    }
}

// The optimiser keeps steps "plan-epsilon" apart; before it says that no
// longer plan can be better it asks again with exact comparisons, which
// find the plan whose short action takes less than that.
TEST_F(SmtPlannerTest, ALongerPlanWithAStepShorterThanPlanEpsilonIsNotMissed) {
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-optimization-rounds", 10L);
    CapturedLog log(INFO);
    auto plan = solve(parse(R"(
fluent boolean p := false;
fluent boolean g := false;
action slow() { duration := 1; [end] g := true; };
action short() { duration := 0.001; [end] p := true; };
action fin() { duration := 0.5; [start] p; [end] g := true; };
goal [end] g;
)" + kMakespanMetric));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan_text(*plan), "0: short() [1/1000]\n11/1000: fin() [1/2]\n");
    EXPECT_EQ(log.count("INFO: [SMTPlanner] No longer plan can be better: the plan is optimal.\n"), 1u) << log.text();
}

// work(r) writes only done(r): copies with other arguments touch nothing of
// each other, but the encoding gives an action one set of arguments per step.
// Copies that must start at one instant get "no plan" and the other warning
// (the agreement tests and the front end's warnings test).
const std::string kRobotsWorking = R"(
type Robot;
instance Robot r1, r2, r3;
fluent boolean done(Robot r) := false;
action work(Robot r) { duration := 1; [end] done(r) := true; };
goal [end] done(r1) and done(r2) and done(r3);
)";

const std::string kCopiesBestOfOthers =
    "The SMT planner never starts two copies of work at one instant: the plan is the best of the plans that do not";

TEST_F(SmtPlannerTest, CopiesOfOneActionNeverStartAtOneInstantAndAWarningSaysWhereItMatters) {
    struct Case {
        const char* name;
        std::string problem;
        bool optimal;
        // The plan's makespan where the metric fixes it, and the number of
        // instants at which its steps start.
        std::optional<rational> makespan;
        std::size_t instants;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        // All three at 0 would end at 1: the optimiser keeps them plan
        // epsilon apart (1.02) or, asked again with exact comparisons,
        // closer, but at three instants.
        {"the best makespan", kRobotsWorking + kMakespanMetric, true, std::nullopt, 3, {kCopiesBestOfOthers}},
        {"a plan of the plain run", kRobotsWorking, false, std::nullopt, 3, {}},
        // Without a metric -O returns the first plan, not a best one.
        {"-O without a metric", kRobotsWorking, true, std::nullopt, 3, {}},
        // Copies that write one fixed fluent at one instant interfere, so
        // they never start together in any plan.
        {"copies that write one fluent", R"(
type Robot;
instance Robot r1, r2;
fluent boolean done(Robot r) := false;
fluent integer calls := 0;
action work(Robot r) { duration := 1; [start] calls := calls + 1; [end] done(r) := true; };
goal [end] done(r1) and done(r2);
)" + kMakespanMetric,
         true, rational(integer(101), integer(100)), 2, {}},
        // With a duration of its own choice the copies' ends need not meet.
        {"copies whose end writes differ in time", R"(
type Robot;
instance Robot r1, r2;
fluent boolean done(Robot r) := false;
fluent boolean any := false;
action work(Robot r) { duration >= 1; duration <= 2; [end] any := true; [end] done(r) := true; };
goal [end] done(r1) and done(r2);
)" + kMakespanMetric,
         true, rational(integer(101), integer(100)), 2, {kCopiesBestOfOthers}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Warnings are kept for the environment's life: one per case.
        Environment own;
        own.configuration.set_value("rational-precision", true);
        own.configuration.set_value("smt-max-horizon", 10L);
        own.configuration.set_value("smt-optimization-rounds", 4L);
        own.configuration.set_value("smt-optimal", c.optimal);
        auto problem = ruvel::testing::parse_anml(own, c.problem);
        SmtPlanner planner(own, problem);
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
        ASSERT_NE(plan, nullptr);
        if (c.makespan) {
            EXPECT_EQ(makespan(*plan), *c.makespan) << plan_text(*plan);
        }
        EXPECT_EQ(plan->steps().size(), c.instants) << plan_text(*plan);
        std::string reason;
        EXPECT_TRUE(TTValidator(own, problem).check_validity(plan, &reason)) << reason;
        EXPECT_EQ(own.warnings.warnings(), c.warnings);
    }
}

}  // namespace
}  // namespace ruvel::smt::testing
