// What the optimising SMT planner calls the best plan, and the plans its
// encoding leaves out: the makespan counts the actions' ends only, a longer
// plan with a step shorter than 10^-5 may beat the plan in hand, a plan may
// end just after a timed fact it does not touch, and copies of one action
// never start at one instant, which a warning says wherever that bounds the
// answer.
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
        // The best plan's steps lie closer than "plan-epsilon" to the fact,
        // which they do not touch.
        {"a timed fact just before the best end", "[5.005] junk := true;\n"},
        {"a timed fact just before the second start", "[2.005] junk := true;\n"},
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

// Timed facts that nothing reads stand beside the steps of the best plans:
// with a makespan or an action-cost metric, with or without further rounds,
// -O plans, and the rounds reach the plan that ends first.
TEST_F(SmtPlannerTest, OptimisingBesideTimedFactsNothingReads) {
    const std::string action = R"(
fluent boolean r := true;
fluent boolean q := false;
fluent boolean p := false;
fluent boolean junk := false;
action a() { duration := 1; [end] r; [end] q := true; };
goal [end] q;
)";
    struct Case {
        const char* name;
        std::string facts;
    };
    const std::vector<Case> cases = {
        {"a's end at the first fact's step would lie 0.005 after the second", "[2.005] p := false; [3] junk := true;\n"},
        {"the same facts in the other order", "[3] junk := true; [2.005] p := false;\n"},
        {"later facts", "[7.005] p := false; [8] junk := true;\n"},
        {"a's end would lie 0.005 before the second", "[2.995] p := true; [3] junk := true;\n"},
    };
    const std::vector<std::string> metrics = {kMakespanMetric, "::(\"metric\", \"minimize-action-cost\", 1);\n"};
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-max-horizon", 12L);
    for (const auto& c : cases) {
        for (const auto& metric : metrics) {
            for (long rounds : {0L, 6L}) {
                SCOPED_TRACE(std::string(c.name) + ", " + metric + ", rounds " + std::to_string(rounds));
                env.configuration.set_value("smt-optimization-rounds", rounds);
                auto plan = solve(parse(action + c.facts + metric));
                ASSERT_NE(plan, nullptr);
                EXPECT_EQ(plan->steps().size(), 1u) << plan_text(*plan);
                if (rounds > 0 && metric == kMakespanMetric) {
                    EXPECT_EQ(makespan(*plan), rational(1)) << plan_text(*plan);
                }
            }
        }
    }
}

// The optimiser keeps steps 10^-5 apart; before it says that no longer plan
// can be better it asks again with exact comparisons, which find the plan
// whose short action takes less than that.
TEST_F(SmtPlannerTest, ALongerPlanWithAStepShorterThanTheGapIsNotMissed) {
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-optimization-rounds", 10L);
    CapturedLog log(INFO);
    auto plan = solve(parse(R"(
fluent boolean p := false;
fluent boolean g := false;
action slow() { duration := 1; [end] g := true; };
action short() { duration := 0.000001; [end] p := true; };
action fin() { duration := 0.5; [start] p; [end] g := true; };
goal [end] g;
)" + kMakespanMetric));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan_text(*plan), "0: short() [1/1000000]\n10001/1000000: fin() [1/2]\n");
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
const std::string kCopiesMayBeBeaten =
    "The SMT planner never starts two copies of work at one instant: better plans that start them apart may exist";

// Copies of work with a duration of their own choice whose ends both write
// `any`: they end "plan-epsilon" apart, 1.01 at best, which a later horizon
// shows no plan can beat.
const std::string kCopiesEndingApart = R"(
type Robot;
instance Robot r1, r2;
fluent boolean done(Robot r) := false;
fluent boolean any := false;
action work(Robot r) { duration >= 1; duration <= 2; [end] any := true; [end] done(r) := true; };
goal [end] done(r1) and done(r2);
)";

// Two carts pushed for 2 each, which touch nothing of each other.
const std::string kCartsPushed = R"(
type Cart;
instance Cart c1, c2;
fluent boolean moved(Cart c) := false;
action push(Cart c) { duration := 2; [end] moved(c) := true; };
goal [end] moved(c1) and moved(c2);
)";

const std::string kOptimal = "INFO: [SMTPlanner] No longer plan can be better: the plan is optimal.\n";

// The warning says what the run showed: that the plan is the best of the
// plans that keep copies apart only where no such plan is better, not where
// the rounds ran out or were not asked for, nor where copies started closer
// than 10^-5 beat it (they may start ever closer, so that no plan is the
// best). The run logs that the plan is optimal only where it is.
TEST_F(SmtPlannerTest, CopiesOfOneActionNeverStartAtOneInstantAndAWarningSaysWhereItMatters) {
    struct Case {
        const char* name;
        std::string problem;
        bool optimal;
        long rounds;
        // The plan's makespan where the metric fixes it, and the number of
        // instants at which its steps start.
        std::optional<rational> makespan;
        std::size_t instants;
        std::vector<std::string> warnings;
        bool said_optimal;
    };
    const std::vector<Case> cases = {
        // All three at 0 would end at 1: the rounds keep the copies 10^-5
        // apart, as the first plan has them, and find no plan that beats
        // 1.00002 so; starting them closer does, without end.
        {"three copies", kRobotsWorking + kMakespanMetric, true, 4, rational(integer(50001), integer(50000)), 3,
         {kCopiesMayBeBeaten}, false},
        {"three copies, more rounds", kRobotsWorking + kMakespanMetric, true, 8,
         rational(integer(50001), integer(50000)), 3, {kCopiesMayBeBeaten}, false},
        {"two carts", kCartsPushed + kMakespanMetric, true, 4, rational(integer(200001), integer(100000)), 2,
         {"The SMT planner never starts two copies of push at one instant: better plans that start them apart may "
          "exist"},
         false},
        {"-O alone", kRobotsWorking + kMakespanMetric, true, 0, std::nullopt, 3, {kCopiesMayBeBeaten}, false},
        {"a plan of the plain run", kRobotsWorking, false, 4, std::nullopt, 3, {}, false},
        // Without a metric -O returns the first plan, not a best one.
        {"-O without a metric", kRobotsWorking, true, 4, std::nullopt, 3, {}, false},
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
         true, 4, rational(integer(101), integer(100)), 2, {}, true},
        // With a duration of their own choice the copies' ends need not
        // meet, but must lie "plan-epsilon" apart: 1.01 is the best of all
        // plans that start them apart.
        {"copies whose end writes differ in time", kCopiesEndingApart + kMakespanMetric, true, 4,
         rational(integer(101), integer(100)), 2, {kCopiesBestOfOthers}, true},
        // -O alone: the best plan of the fewest steps, whose starts and ends
        // share steps.
        {"the same without rounds", kCopiesEndingApart + kMakespanMetric, true, 0, rational(2), 2,
         {kCopiesMayBeBeaten}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Warnings are kept for the environment's life: one per case.
        Environment own;
        own.configuration.set_value("rational-precision", true);
        own.configuration.set_value("smt-max-horizon", 10L);
        own.configuration.set_value("smt-optimization-rounds", c.rounds);
        own.configuration.set_value("smt-optimal", c.optimal);
        auto problem = ruvel::testing::parse_anml(own, c.problem);
        SmtPlanner planner(own, problem);
        CapturedLog log(INFO);
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
        ASSERT_NE(plan, nullptr);
        if (c.makespan) {
            EXPECT_EQ(makespan(*plan), *c.makespan) << plan_text(*plan);
        }
        EXPECT_EQ(plan->steps().size(), c.instants) << plan_text(*plan);
        // Copies start at least 10^-5 apart, which validate tells apart.
        std::optional<rational> previous;
        for (const auto& [start, steps] : plan->steps()) {
            if (previous) {
                EXPECT_GE(start - *previous, rational(integer(1), integer(100000))) << plan_text(*plan);
            }
            previous = start;
        }
        std::string reason;
        EXPECT_TRUE(TTValidator(own, problem).check_validity(plan, &reason)) << reason;
        EXPECT_EQ(own.warnings.warnings(), c.warnings);
        EXPECT_EQ(log.count(kOptimal), c.said_optimal ? 1u : 0u) << log.text();
    }
}

// slow() [10] against f1() [2] then f2() [3], which needs f1's end: the pair
// ends at 5.01 but takes more steps.
const std::string kSlowOrPair = R"(
fluent boolean a := false;
fluent boolean b := false;
fluent integer[0, 9] n := 5;
action f1() :: ("cost", 1) { duration := 2; [end] a := true; };
action f2() :: ("cost", 1) { duration := 3; [start] a; [end] b := true; };
action slow() :: ("cost", 5) { duration := 10; [end] b := true; };
goal [end] b;
)";

// The rounds run whatever metric ranks first. A minimize or maximize metric
// on what no action writes ties every plan, so the makespan or cost after it
// ranks them and bounds longer plans as when it is alone; one on what the
// plans change bounds nothing, and every round is asked for a better plan.
TEST_F(SmtPlannerTest, TheRoundsRunForEveryMetric) {
    struct Case {
        const char* name;
        std::string metrics;
    };
    const std::vector<Case> cases = {
        {"makespan", kMakespanMetric},
        {"minimize n, then makespan", "::(\"metric\", \"minimize\", n);\n" + kMakespanMetric},
        {"maximize n, then makespan", "::(\"metric\", \"maximize\", n);\n" + kMakespanMetric},
        {"minimize n, then action cost", "::(\"metric\", \"minimize\", n);\n::(\"metric\", \"minimize-action-cost\", 1);\n"},
    };
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-max-horizon", 16L);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.configuration.set_value("smt-optimization-rounds", 0L);
        auto first = solve(parse(kSlowOrPair + c.metrics));
        ASSERT_NE(first, nullptr);
        EXPECT_NE(plan_text(*first).find("slow()"), std::string::npos) << plan_text(*first);
        env.configuration.set_value("smt-optimization-rounds", 6L);
        auto plan = solve(parse(kSlowOrPair + c.metrics));
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->size(), 2u) << plan_text(*plan);
        EXPECT_EQ(plan_text(*plan).find("slow()"), std::string::npos) << plan_text(*plan);
    }

    // dec lowers n by 1; fin gives the goal. The rounds find plans with
    // more decs, each ranking above the last, with the makespan after n or
    // without it.
    const std::string dec = R"(
fluent integer[0, 9] n := 5;
fluent boolean g := false;
action dec() { duration := 1; [start] n >= 1; [end] n := n - 1; };
action fin() { duration := 1; [end] g := true; };
goal [end] g;
::("metric", "minimize", n);
)";
    auto decs = [](const TimeTriggeredPlan& plan) {
        std::size_t count = 0;
        for (const auto& [start, steps] : plan.steps())
            for (const auto& step : steps) count += step->action()->name() == "dec" ? 1 : 0;
        return count;
    };
    for (const std::string& problem : {dec + kMakespanMetric, dec}) {
        SCOPED_TRACE(problem);
        env.configuration.set_value("smt-optimization-rounds", 0L);
        auto first = solve(parse(problem));
        ASSERT_NE(first, nullptr);
        env.configuration.set_value("smt-optimization-rounds", 4L);
        CapturedLog log(INFO);
        auto plan = solve(parse(problem));
        ASSERT_NE(plan, nullptr);
        EXPECT_GT(decs(*plan), decs(*first)) << plan_text(*first) << plan_text(*plan);
        EXPECT_EQ(log.count("No longer plan can be better"), 0u) << log.text();
    }
}

// -O returns a plan at least as good as the plain run's at the same horizon:
// an action whose duration is a range (a0, 1 to 2) beside a slower one gives
// its shortest run at once, also beside a timed condition, and the rounds
// keep it.
TEST_F(SmtPlannerTest, OptimisingIsNeverWorseThanThePlainRunAtItsHorizon) {
    const std::string a0 = "fluent boolean q := false;\naction a0() { duration >= 1; duration <= 2; [end] q := true; };\n";
    struct Case {
        const char* name;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"beside a slow action", a0 + "action slow() { duration := 3; [end] q := true; };\ngoal [end] q;\n"},
        {"beside a slower one", a0 + "action slow() { duration := 10; [end] q := true; };\ngoal [end] q;\n"},
        {"beside a timed condition",
         a0 + "action slow() { duration := 3; [end] q := true; };\ngoal [end] q;\ngoal [0.9999] not q;\n"},
        {"a fixed duration (control)",
         "fluent boolean q := false;\naction a0() { duration := 1; [end] q := true; };\n"
         "action slow() { duration := 3; [end] q := true; };\ngoal [end] q;\n"},
    };
    env.configuration.set_value("smt-max-horizon", 12L);
    for (const auto& c : cases) {
        for (long rounds : {0L, 1L, 2L}) {
            SCOPED_TRACE(std::string(c.name) + ", rounds " + std::to_string(rounds));
            env.configuration.set_value("smt-optimal", true);
            env.configuration.set_value("smt-optimization-rounds", rounds);
            auto plan = solve(parse(c.problem + kMakespanMetric));
            ASSERT_NE(plan, nullptr);
            EXPECT_EQ(plan_text(*plan), "0: a0() [1]\n");
        }
    }
}

// a0 (2.5 to 3.5) gives q, which a1 needs at its start; two timed facts that
// nothing reads lie at 2.510001, just after the best start of a1 (2.51). The
// optimiser keeps its compared times 10^-5 apart, which leaves that plan out
// of its models; the round that the plain solver finds a better plan in asks
// again with exact comparisons and reaches it.
TEST_F(SmtPlannerTest, RoundsReachTheBestPlanBesideTimedFactsCloserThanTheGap) {
    const std::string problem = R"(
fluent boolean q := false;
fluent boolean g := false;
fluent boolean junk := false;
fluent boolean junk2 := false;
fluent integer[0, 9] c := 5;
[2.510001] junk := true;
[2.510001] junk2 := true;
action a0() { duration >= 2.5; duration <= 3.5; [end] q := true; };
action a1() { duration := 2; [start] q; [end] g := true; };
goal [end] g;
)";
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-optimization-rounds", 6L);
    env.configuration.set_value("smt-max-horizon", 12L);
    for (const std::string& metrics : {kMakespanMetric, "::(\"metric\", \"minimize\", c);\n" + kMakespanMetric}) {
        SCOPED_TRACE(metrics);
        auto plan = solve(parse(problem + metrics));
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan_text(*plan), "0: a0() [5/2]\n251/100: a1() [2]\n");
    }
}

// A metric that has no best value among the plans of a horizon: the
// optimiser finds it unbounded, and the run says so, naming the metric,
// instead of returning its arbitrary model as the best; the rounds, which
// could only find better plans without end, are not run.
TEST_F(SmtPlannerTest, AMetricWithoutABestValueIsNamed) {
    struct Case {
        const char* name;
        std::string problem;
        std::string warning;
    };
    const std::string head = "fluent boolean g := false;\nfluent float f := 0;\n";
    const std::string no_best = " has no best value: each plan of 4 steps (the initial state and the end included) "
                                "is beaten by another, and the plan returned is not the best";
    const std::vector<Case> cases = {
        {"maximize a duration without an upper bound",
         head + "action a() { duration >= 2; [end] f := duration; [end] g := true; };\ngoal [end] g;\n"
                "::(\"metric\", \"maximize\", f);\n",
         "The metric maximize f" + no_best},
        {"minimize its negation",
         head + "action a() { duration >= 2; [end] f := 0 - duration; [end] g := true; };\ngoal [end] g;\n"
                "::(\"metric\", \"minimize\", f);\n",
         "The metric minimize f" + no_best},
        {"an action cost that falls without end",
         "fluent boolean g := false;\naction a() :: (\"cost\", 0 - duration) { duration >= 2; [end] g := true; };\n"
         "goal [end] g;\n::(\"metric\", \"minimize-action-cost\", 1);\n",
         "The metric minimize-action-cost" + no_best},
        {"with an upper bound (control)",
         head + "action a() { duration >= 2; duration <= 1000; [end] f := duration; [end] g := true; };\n"
                "goal [end] g;\n::(\"metric\", \"maximize\", f);\n",
         ""},
    };
    for (const auto& c : cases) {
        for (long rounds : {0L, 6L}) {
            SCOPED_TRACE(std::string(c.name) + ", rounds " + std::to_string(rounds));
            Environment own;
            own.configuration.set_value("smt-optimal", true);
            own.configuration.set_value("smt-optimization-rounds", rounds);
            own.configuration.set_value("smt-max-horizon", 14L);
            auto problem = ruvel::testing::parse_anml(own, c.problem);
            SmtPlanner planner(own, problem);
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
            ASSERT_NE(plan, nullptr);
            std::string reason;
            EXPECT_TRUE(TTValidator(own, problem).check_validity(plan, &reason)) << reason;
            if (c.warning.empty()) {
                EXPECT_TRUE(own.warnings.warnings().empty());
                EXPECT_EQ(plan_text(*plan), "0: a() [1000]\n");
            } else {
                EXPECT_EQ(own.warnings.warnings(), std::vector<std::string>{c.warning});
                EXPECT_EQ(plan->size(), 1u) << plan_text(*plan);
            }
        }
    }
}

// -O ranks plans by the metrics in their order: a plan better on a later
// metric is no better when it is worse on an earlier one. minimize n ranks
// first: the plan that lowers n with dec beats the shorter fin() alone.
TEST_F(SmtPlannerTest, PlansRankByTheMetricsInTheirOrder) {
    const std::string problem = R"(
fluent integer[0, 9] n := 1;
fluent boolean g := false;
action dec() { duration := 3; [start] n >= 1; [end] n := n - 1; };
action fin() { duration := 1; [end] g := true; };
goal [end] g;
)";
    struct Case {
        const char* name;
        std::string metrics;
        std::string plan;
    };
    const std::vector<Case> cases = {
        {"minimize n, then the makespan", "::(\"metric\", \"minimize\", n);\n" + kMakespanMetric,
         "0: dec() [3]\n0: fin() [1]\n"},
        {"the makespan alone", kMakespanMetric, "0: fin() [1]\n"},
        {"maximize n, then the makespan", "::(\"metric\", \"maximize\", n);\n" + kMakespanMetric, "0: fin() [1]\n"},
    };
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-optimization-rounds", 4L);
    env.configuration.set_value("smt-max-horizon", 16L);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = solve(parse(problem + c.metrics));
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan_text(*plan), c.plan);
    }
}

// The rounds ask a plain solver first whether a horizon holds a better plan,
// in the metric's direction: a maximize metric on a counter that each inc
// raises finds a plan with more incs in every round.
TEST_F(SmtPlannerTest, TheRoundsLookForHigherValuesOfAMaximizeMetric) {
    const std::string problem = R"(
fluent integer[0, 9] n := 0;
action inc() { duration := 1; [end] n := n + 1; };
goal [end] n >= 1;
::("metric", "maximize", n);
)";
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-max-horizon", 12L);
    env.configuration.set_value("smt-optimization-rounds", 0L);
    auto first = solve(parse(problem));
    ASSERT_NE(first, nullptr);
    env.configuration.set_value("smt-optimization-rounds", 4L);
    auto plan = solve(parse(problem));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->size(), first->size() + 4) << plan_text(*first) << plan_text(*plan);
}

}  // namespace
}  // namespace ruvel::smt::testing
