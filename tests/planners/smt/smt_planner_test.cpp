// The SMT planner end to end: set-up, the horizon loop, plan extraction and
// optimisation, with every plan checked by the plan validator and the replay.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "capi/capi_frame.h"
#include "compilers/grounder.h"
#include "compilers/set_compiler.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/model_factory.h"
#include "planners/smt/smt_planner_fixture.h"

namespace ruvel::smt::testing {
namespace {

// One action of duration 5 reaches the goal: steps 0, start, end and the
// final step make four, so the first plan is at horizon 4.
const char* kOneAction = R"(
fluent boolean done := false;
action work() { duration := 5; [end] done := true; };
goal [end] done;
)";

// Two independent actions; run in parallel they end at 4 + one gap.
const char* kTwoJobs = R"(
fluent boolean a_done := false;
fluent boolean b_done := false;
action job_a() { duration := 4; [end] a_done := true; };
action job_b() { duration := 4; [end] b_done := true; };
goal [end] a_done and b_done;
::("metric", "minimize-makespan");
)";

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SmtPlannerTest, NameIsFixed) {
    SmtPlanner planner(env, parse(kOneAction));
    EXPECT_EQ(planner.name(), "SMT Planner");
}

TEST_F(SmtPlannerTest, SolvesTheMatchExampleWithAValidPlan) {
    auto problem = parse(read_file(std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml"));
    auto plan = solve(problem);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->size(), 4u) << plan_text(*plan);
}

TEST_F(SmtPlannerTest, MembersOfUserTypesAreFlattenedAndMappedBack) {
    auto plan = solve(parse(R"(
type Robot with {
    fluent integer[0, 10] pos;
    action step() { duration := 2; [start] pos < 10; [end] pos := pos + 1; };
};
instance Robot r1, r2;
[start] r1.pos := 0;
[start] r2.pos := 3;
goal [end] r1.pos == 1 and r2.pos == 4;
)"));
    ASSERT_NE(plan, nullptr);
    std::string steps = plan_text(*plan);
    EXPECT_NE(steps.find("r1.step()"), std::string::npos) << steps;
    EXPECT_NE(steps.find("r2.step()"), std::string::npos) << steps;
    EXPECT_EQ(plan->size(), 2u) << steps;
}

TEST_F(SmtPlannerTest, GoalsHoldingInitiallyGiveAnEmptyPlanAtTheFirstHorizon) {
    CapturedLog log(INFO);
    auto plan = solve(parse("fluent boolean done := true;\ngoal [end] done;\n"));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->size(), 0u);
    EXPECT_EQ(log.count("[SMTPlanner] h: "), 1u) << log.text();
    EXPECT_EQ(log.count("[SMTPlanner] h: 2\n"), 1u);
}

TEST_F(SmtPlannerTest, HorizonsRunFromTwoWhileBelowTheBound) {
    struct Case {
        long bound;
        std::size_t horizons_tried;
        bool plan;
    };
    const std::vector<Case> cases = {{-5, 0, false}, {0, 0, false}, {1, 0, false}, {2, 0, false},
                                     {3, 1, false},  {4, 2, false}, {5, 3, true}};
    for (const auto& c : cases) {
        env.configuration.set_value("smt-max-horizon", c.bound);
        CapturedLog log(INFO);
        auto plan = solve(parse(kOneAction));
        EXPECT_EQ(log.count("[SMTPlanner] h: "), c.horizons_tried) << "bound " << c.bound;
        EXPECT_EQ(plan != nullptr, c.plan) << "bound " << c.bound;
    }
}

TEST_F(SmtPlannerTest, UnsolvableProblemsTryEveryHorizon) {
    env.configuration.set_value("smt-max-horizon", 6L);
    CapturedLog log(INFO);
    EXPECT_EQ(solve(parse("fluent boolean done := false;\ngoal [end] done;\n")), nullptr);
    EXPECT_EQ(log.count("[SMTPlanner] h: "), 4u);
}

// Timed effects of the problem at n instants need a step each, between the
// initial state and the end: horizons below n + 2 are not tried, also when
// optimising, where the concrete steps of a plan must hold them as well. With
// a bound that leaves no such horizon the answer is "no plan" at once, and a
// warning says why.
TEST_F(SmtPlannerTest, HorizonsBelowTheStepsOfTheTimedEffectsAreNotTried) {
    auto facts = [](int n, const std::string& metric) {
        std::string text = "fluent boolean done := false;\nfluent integer c := 0;\n";
        for (int i = 1; i <= n; ++i) text += "[" + std::to_string(i) + "] c :+= 1;\n";
        // Two effects at one instant take one step.
        text += "[" + std::to_string(n) + "] done := false;\n";
        return text + "action work() { duration := 1; [end] done := true; };\ngoal [end] done and c == " +
               std::to_string(n) + ";\n" + metric;
    };
    struct Variant {
        const char* name;
        bool optimal;
        std::string metric;
        // Timed effects at as many instants, so that each variant's warning
        // is a text of its own.
        int many;
    };
    const Variant variants[] = {{"plain", false, "", 120},
                                {"optimising", true, "", 121},
                                {"optimising the makespan", true, "::(\"metric\", \"minimize-makespan\");\n", 122}};
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        env.configuration.set_value("smt-optimal", v.optimal);
        {
            env.configuration.set_value("smt-max-horizon", 12L);
            CapturedLog log(INFO);
            EXPECT_NE(solve(parse(facts(4, v.metric))), nullptr);
            EXPECT_EQ(log.count("[SMTPlanner] h: 2\n"), 0u) << log.text();
            EXPECT_EQ(log.count("[SMTPlanner] h: 5\n"), 0u) << log.text();
            EXPECT_EQ(log.count("[SMTPlanner] h: 6\n"), 1u) << log.text();
        }
        const std::size_t warned = env.warnings.size();
        env.configuration.set_value("smt-max-horizon", 100L);
        CapturedLog log(INFO);
        EXPECT_EQ(solve(parse(facts(v.many, v.metric))), nullptr);
        EXPECT_EQ(log.count("[SMTPlanner] h: "), 0u);
        ASSERT_EQ(env.warnings.size(), warned + 1);
        EXPECT_EQ(env.warnings.warnings().back(),
                  "The problem's timed effects happen at " + std::to_string(v.many) + " instants: a plan needs at least " +
                      std::to_string(v.many + 2) + " steps, and the horizon bound 100 allows 99 at most: raise it to " +
                      std::to_string(v.many + 3) + " or more");
    }
    EXPECT_EQ(env.warnings.size(), 3u);
}

// Horizons below the bound are tried: a bound equal to the steps the timed
// effects need is one too few, and the warning says which bound plans.
TEST_F(SmtPlannerTest, ABoundEqualToTheStepsTheTimedEffectsNeedIsOneTooFew) {
    const std::string problem = R"(
fluent boolean j1 := false;
fluent boolean j2 := false;
fluent boolean j3 := false;
fluent boolean g := false;
[1] j1 := true;
[2] j2 := true;
[3] j3 := true;
action a() { duration := 1; [end] g := true; };
goal [end] g;
)";
    for (bool optimal : {false, true}) {
        SCOPED_TRACE(optimal ? "-O" : "plain");
        env.configuration.set_value("smt-optimal", optimal);
        const std::string metric = optimal ? "::(\"metric\", \"minimize-makespan\");\n" : "";
        env.configuration.set_value("smt-max-horizon", 5L);
        EXPECT_EQ(solve(parse(problem + metric)), nullptr);
        const auto& warnings = env.warnings.warnings();
        EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                            "The problem's timed effects happen at 3 instants: a plan needs at least 5 steps, and the "
                            "horizon bound 5 allows 4 at most: raise it to 6 or more"),
                  warnings.end());
        env.configuration.set_value("smt-max-horizon", 6L);
        EXPECT_NE(solve(parse(problem + metric)), nullptr);
    }
}

// Every plan has two steps at least (the initial state and the end): a bound
// of 2 or less leaves no horizon for any problem, also one whose goal holds
// at once, and the warning says so as it does for the steps the timed
// effects need.
TEST_F(SmtPlannerTest, ABoundThatLeavesNoHorizonIsNamed) {
    const std::string holds = "fluent boolean g := true;\ngoal [end] g;\n";
    const std::string timed = "fluent boolean g := false;\nfluent boolean j1 := false;\nfluent boolean j2 := false;\n"
                              "[1] j1 := true;\n[2] j2 := true;\n"
                              "action a() { duration := 1; [end] g := true; };\ngoal [end] g;\n";
    struct Case {
        std::string problem;
        long bound;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {holds, 2, "A plan needs at least 2 steps, and the horizon bound 2 allows 1 at most: raise it to 3 or more"},
        {holds, 1, "A plan needs at least 2 steps, and the horizon bound 1 allows none: raise it to 3 or more"},
        {holds, 0, "A plan needs at least 2 steps, and the horizon bound 0 allows none: raise it to 3 or more"},
        {holds, -3, "A plan needs at least 2 steps, and the horizon bound -3 allows none: raise it to 3 or more"},
        {holds, 3, ""},
        {timed, 2,
         "The problem's timed effects happen at 2 instants: a plan needs at least 4 steps, and the horizon bound 2 "
         "allows 1 at most: raise it to 5 or more"},
        {timed, 0,
         "The problem's timed effects happen at 2 instants: a plan needs at least 4 steps, and the horizon bound 0 "
         "allows none: raise it to 5 or more"},
    };
    for (bool optimal : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.problem + "bound " + std::to_string(c.bound) + (optimal ? ", -O" : ""));
            Environment own;
            own.configuration.set_value("smt-optimal", optimal);
            own.configuration.set_value("smt-max-horizon", c.bound);
            SmtPlanner planner(own, ruvel::testing::parse_anml(own, c.problem));
            auto plan = planner.solve();
            EXPECT_EQ(plan != nullptr, c.warning.empty());
            EXPECT_EQ(own.warnings.warnings(),
                      c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
        }
    }
}

// Integer parameters are integer symbols: their values come back as integer
// constants, as the problem's own integer values are.
TEST_F(SmtPlannerTest, IntegerParametersComeBackAsIntegerConstants) {
    auto problem = parse(R"(
fluent integer[0, 9] level := 0;
action set_level(integer[2, 4] n) { duration := 1; [end] level := n; };
goal [end] level == 3;
)");
    auto plan = solve(problem);
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->size(), 1u);
    const auto& step = plan->steps().begin()->second.front();
    ASSERT_EQ(step->parameters().size(), 1u);
    EXPECT_EQ(step->parameters()[0], env.expression_factory.make_integer_constant(integer(3)));
}

// A parameter that no statement reads still gets a legal value: its symbol
// and range formula exist at every step of the encoding. Instance numbers
// follow the names (a1 is 0, b1 is 1), so an unconstrained number 0 would
// name an object of the wrong type.
TEST_F(SmtPlannerTest, ParametersNoStatementReadsStillGetLegalValues) {
    auto problem = parse(R"(
type A;
type B;
instance A a1;
instance B b1;
fluent boolean done := false;
action touch(B x, integer[5, 7] k) { duration := 1; [end] done := true; };
goal [end] done;
)");
    auto plan = solve(problem);
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->size(), 1u);
    const auto& step = plan->steps().begin()->second.front();
    auto& ef = env.expression_factory;
    EXPECT_EQ(ef.get_instance_from_reference(step->parameters()[0])->name(), "b1");
    integer k = ef.get_integer_constant(step->parameters()[1]);
    EXPECT_TRUE(k >= integer(5) && k <= integer(7)) << k;
}

TEST_F(SmtPlannerTest, RefusesContinuousChangeAndProcesses) {
    auto& mf = *env.model_factory;
    auto& ef = env.expression_factory;
    auto real = mf.make_rational_type();
    auto x = mf.make_fluent("x", real, {}, {});
    Node* timed = ef.make_assign(ef.make_fluent_reference(x, {}), ef.make_time_anchor());
    auto continuous = mf.make_problem_instance({}, {x}, {}, {}, {}, {timed}, {}, {});
    EXPECT_EQ(ruvel::testing::error_text([&] { SmtPlanner planner(env, continuous); }),
              "InternalError: Continuous change is not supported!");
    auto process = mf.make_action("flow", {}, true, {}, {}, {});
    auto with_process = mf.make_problem_instance({process}, {x}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(ruvel::testing::error_text([&] { SmtPlanner planner(env, with_process); }),
              "InternalError: Processes are not supported!");
}

TEST_F(SmtPlannerTest, SetsAreCompiledWithoutGroundingWhenActionsHaveNoParameters) {
    auto problem = parse(R"(
type Item;
instance Item i1, i2;
fluent set(Item) held := {};
action grab() { duration := 1; [end] held := {i1, i2}; };
goal [end] i2 in held;
)");
    SmtPlanner planner(env, problem);
    ASSERT_EQ(planner.transformers.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<model::SetCompiler>(planner.transformers[0]), nullptr);
    auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->size(), 1u);
    expect_valid(problem, plan);
}

TEST_F(SmtPlannerTest, OptimalPlansReachTheKnownMakespan) {
    // Happenings that interfere are at least "plan-epsilon" (0.01) apart;
    // the first step may start at time 0.
    struct Case {
        const char* name;
        std::string problem;
        rational makespan;
    };
    std::string match = read_file(std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml") +
                        "::(\"metric\", \"minimize-makespan\");\n";
    const std::vector<Case> cases = {
        {"one action", std::string(kOneAction) + "::(\"metric\", \"minimize-makespan\");\n", rational(5)},
        {"two jobs in parallel", kTwoJobs, rational(4)},
        // The match lights for 8, a mend takes 5 and needs light throughout,
        // the hand mends one fuse at a time and the light flag cannot be set
        // and cleared at once: m lit at 0, first mend 3..8, second match lit
        // at 8.01, second mend 11.01..16.01.
        {"match and fuse", match, rational(integer(1601), integer(100))},
    };
    env.configuration.set_value("smt-optimal", true);
    // The optimum is found a step or two after the plan's own length.
    env.configuration.set_value("smt-max-horizon", 12L);
    for (const auto& c : cases) {
        auto plan = solve(parse(c.problem));
        ASSERT_NE(plan, nullptr) << c.name;
        EXPECT_EQ(makespan(*plan), c.makespan) << c.name << "\n" << plan_text(*plan);
    }
}

// A condition met by another action's end: the abstract step lets a relaxed
// model start b before a ends, which beats every plan on makespan at every
// horizon, so optimising must rank plans first.
const char* kChain = R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration := 3; [end] p := true; };
action b() { duration := 4; [start] p; [end] q := true; };
goal [end] q;
)";

// The first horizon with a plan gives the best plan with that many steps;
// "smt-optimization-rounds" more horizons may give a better one with more
// steps (the fast pair needs six steps, slow alone four).
TEST_F(SmtPlannerTest, OptimisingReturnsThePlanOfTheFirstHorizonThatHasOne) {
    const std::string metric = "::(\"metric\", \"minimize-makespan\");\n";
    const std::string slow_or_fast = R"(
fluent boolean p := false;
fluent boolean q := false;
action slow() { duration := 10; [end] q := true; };
action fast1() { duration := 2; [end] p := true; };
action fast2() { duration := 3; [start] p; [end] q := true; };
goal [end] q;
)" + metric;
    struct Case {
        const char* name;
        std::string problem;
        long rounds;
        // Plain mode's first plan needs this many steps.
        long steps;
        const char* plan;
    };
    const std::vector<Case> cases = {
        // a at 0, b a plan epsilon after a's end.
        {"end effect feeds a start condition", kChain + metric, 0, 6, "0: a() [3]\n301/100: b() [4]\n"},
        {"one slow action or two fast ones", slow_or_fast, 0, 4, "0: slow() [10]\n"},
        {"the same, two more horizons", slow_or_fast, 2, 4, "0: fast1() [2]\n201/100: fast2() [3]\n"},
        // The relaxed model writes q after the last concrete step with the
        // cheap action, which writes the wrong value.
        {"the cheap action undoes the goal", R"(
fluent boolean q := false;
action bad() :: ("cost", 1) { duration := 1; [end] q := false; };
action good() :: ("cost", 5) { duration := 1; [end] q := true; };
goal [end] q;
::("metric", "minimize-action-cost", 1);
)",
         0, 4, "0: good() [1]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto problem = parse(c.problem);
        env.configuration.set_value("smt-max-horizon", c.steps + c.rounds + 1);
        env.configuration.set_value("smt-optimal", false);
        EXPECT_NE(solve(problem), nullptr);
        env.configuration.set_value("smt-optimal", true);
        env.configuration.set_value("smt-optimization-rounds", c.rounds);
        auto plan = solve(problem);
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan_text(*plan), c.plan);
    }
}

// Further horizons stop as soon as the formula with the abstract step has no
// model better than the plan in hand: even a longer plan cannot be better.
TEST_F(SmtPlannerTest, FurtherHorizonsStopWhenNoLongerPlanCanBeBetter) {
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-optimization-rounds", 50L);
    CapturedLog log(INFO);
    auto plan = solve(parse(std::string(kOneAction) + "::(\"metric\", \"minimize-makespan\");\n"));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan_text(*plan), "0: work() [5]\n");
    EXPECT_EQ(log.count("[SMTPlanner] h: "), 4u) << log.text();
    EXPECT_EQ(log.count("INFO: [SMTPlanner] No longer plan can be better: the plan is optimal.\n"), 1u);
}

// PDDL 2.1's rule: a condition and an effect that falsifies it, or an effect
// and a condition that reads it, of different steps lie at least
// "plan-epsilon" apart; the replay refuses anything closer.
TEST_F(SmtPlannerTest, InterferingHappeningsArePlanEpsilonApart) {
    struct Case {
        const char* name;
        std::string problem;
        bool optimal;
        bool plan;
        std::optional<rational> makespan;  // checked when given
    };
    const std::string metric = "::(\"metric\", \"minimize-makespan\");\n";
    // calibrate needs pointing at its start, turn clears it at its start.
    const std::string turn = R"(
fluent boolean pointing := true;
fluent boolean calibrated := false;
fluent boolean turned := false;
action calibrate() { duration := 5; [start] pointing; [end] calibrated := true; };
action turn() { duration := 5; [start] pointing := false; [end] turned := true; };
goal [end] calibrated and turned;
)";
    // q must hold at 7.005: b would have to start less than an epsilon
    // after a's end gives it p.
    std::string deadline = kChain;
    deadline.replace(deadline.find("goal [end] q;"), 13, "[7.005] q;");
    // Two actions that take a robot for their duration: on two robots they
    // may run at once, on one they follow each other by an epsilon.
    const std::string robots = R"(
type Robot;
instance Robot r1, r2;
fluent boolean free(Robot r);
fluent boolean done(Robot r);
fluent boolean painted(Robot r);
[start] free(r1) := true;
[start] free(r2) := true;
[start] done(r1) := false;
[start] done(r2) := false;
[start] painted(r1) := false;
[start] painted(r2) := false;
action work(Robot r) { duration := 2; [start] free(r); [start] free(r) := false; [end] free(r) := true;
                       [end] done(r) := true; };
action paint(Robot r) { duration := 2; [start] free(r); [start] free(r) := false; [end] free(r) := true;
                        [end] painted(r) := true; };
)" + metric;
    const std::vector<Case> cases = {
        {"a start condition and a start effect", turn + metric, true, true, rational(integer(501), integer(100))},
        {"two robots at once", robots + "goal [end] done(r1) and painted(r2);\n", true, true, rational(2)},
        {"one robot after the other", robots + "goal [end] done(r1) and painted(r1);\n", true, true,
         rational(integer(401), integer(100))},
        {"the same, first plan", turn, false, true, std::nullopt},
        {"an end effect and a start condition", kChain + metric, true, true, rational(integer(701), integer(100))},
        {"no room for the epsilon, first plan", deadline, false, false, std::nullopt},
        {"no room for the epsilon, optimising", deadline + metric, true, false, std::nullopt},
    };
    // Six steps for the chain; the pair started an epsilon apart takes six
    // too, one more than the plan that starts turn when calibrate ends.
    env.configuration.set_value("smt-max-horizon", 7L);
    env.configuration.set_value("smt-optimization-rounds", 1L);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.configuration.set_value("smt-optimal", c.optimal);
        auto plan = solve(parse(c.problem));
        ASSERT_EQ(plan != nullptr, c.plan) << (plan ? plan_text(*plan) : "");
        if (c.makespan) {
            EXPECT_EQ(makespan(*plan), *c.makespan) << plan_text(*plan);
        }
    }
}

TEST_F(SmtPlannerTest, ANonPositivePlanEpsilonIsRefused) {
    for (bool optimal : {false, true}) {
        for (const char* epsilon : {"0", "-1"}) {
            SCOPED_TRACE(epsilon);
            env.configuration.set_value("smt-optimal", optimal);
            env.configuration.set_value("plan-epsilon", std::string(epsilon));
            // Also for a problem whose encoding has nothing to keep apart.
            for (const char* problem : {kChain, "fluent boolean done := true;\ngoal [end] done;\n"}) {
                EXPECT_EQ(ruvel::testing::error_text([&] { solve(parse(problem)); }),
                          std::string("InvalidParameterError: The option \"plan-epsilon\" must be positive, found: ") +
                              epsilon);
            }
        }
    }
}

// A reference with fewer arguments than its fluent has parameters, which the
// readers and the C interface refuse, built here through the model factory.
TEST_F(SmtPlannerTest, AFluentReferenceWithTheWrongArgumentsIsRefused) {
    auto& mf = *env.model_factory;
    auto& ef = env.expression_factory;
    auto item = mf.make_user_type("Item");
    auto i1 = mf.make_instance("i1", item);
    auto x = std::make_shared<model::ParameterImpl>("x", item);
    auto held = mf.make_fluent("held", mf.make_boolean_type(), {}, {x});
    Node* bare = ef.make_fluent_reference(held, {});
    Node* goal = ef.make_temporal_expression(ef.make_point_interval(ef.make_end_anchor()), bare);
    auto problem = mf.make_problem_instance({}, {held}, {}, {i1}, {item}, {goal}, {}, {});
    // The message names the mismatch and then the fluent.
    const std::string text = ruvel::testing::error_text([&] { solve(problem); });
    const std::string start =
        "InternalError: Found a fluent function applied to parameters that do not match the formal ";
    EXPECT_EQ(text.rfind(start, 0), 0u) << text;
    ASSERT_GE(text.size(), start.size() + 6) << text;
    EXPECT_EQ(text.substr(text.size() - 6), ": held") << text;
}

TEST_F(SmtPlannerTest, ActionsOfOneStepShareItsTimeInNameOrder) {
    env.configuration.set_value("smt-optimal", true);
    auto plan = solve(parse(kTwoJobs));
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->steps().size(), 1u) << plan_text(*plan);
    const auto& steps = plan->steps().begin()->second;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]->action()->name(), "job_a");
    EXPECT_EQ(steps[1]->action()->name(), "job_b");
}

TEST_F(SmtPlannerTest, OptimalSearchOnAnUnsolvableProblemStopsAtTheFirstHorizon) {
    env.configuration.set_value("smt-optimal", true);
    CapturedLog log(INFO);
    EXPECT_EQ(solve(parse("fluent boolean done := false;\ngoal [end] done;\n::(\"metric\", \"minimize-makespan\");\n")),
              nullptr);
    EXPECT_EQ(log.count("[SMTPlanner] h: "), 1u) << log.text();
    EXPECT_EQ(log.count("INFO: [SMTPlanner] The formula with the abstract step is unsatisfiable: problem "
                        "unsolvable.\n"),
              1u);
}

// The optimiser keeps strict comparisons of times 10^-5 apart, steps
// included; a step shorter than that, one whose own writes lie closer, or
// timed facts whose steps the duration of an action would put closer, still
// plan (the solver asks again with exact comparisons), with and without a
// makespan to minimise, and at the horizon the plain run plans at.
TEST_F(SmtPlannerTest, OptimisingPlansWhereTheGapLeavesNoPlan) {
    struct Case {
        const char* name;
        const char* problem;
        rational makespan;
    };
    const std::vector<Case> cases = {
        {"a step shorter than the gap writes one fluent at its start and end", R"(
fluent boolean p := false; fluent boolean done := false;
action a() { duration := 0.000005; [start] p := true; [end] p := false; [end] done := true; };
goal [end] done;
)",
         rational(integer(1), integer(200000))},
        {"a short step's end enables another step", R"(
fluent boolean r := false; fluent boolean g := false;
action a() { duration := 0.000001; [end] r := true; };
action b() { duration := 1; [start] r; [end] g := true; };
goal [end] g;
)",
         rational(integer(1010001), integer(1000000))},
        {"one step's writes closer than the gap", R"(
fluent integer n := 0; fluent boolean g := false;
action a() { duration := 1; [start] n := n + 1; [start + 0.000001] g := true; };
goal [end] g;
)",
         rational(1)},
        // A step at each timed fact: a's end term read at the first fact's
        // step lies within the gap of the second fact, which leaves the
        // gapped formula no plan at any horizon. The first horizon with a
        // plan has a step for each fact and a's start: a ends at 2.000005.
        {"an action's end 5 millionths after a timed fact nothing reads", R"(
fluent boolean r := true; fluent boolean q := false; fluent boolean p := false; fluent boolean junk := false;
[2.000005] p := false;
[3] junk := true;
action a() { duration := 1; [end] r; [end] q := true; };
goal [end] q;
)",
         rational(integer(400001), integer(200000))},
    };
    env.configuration.set_value("smt-max-horizon", 8L);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.configuration.set_value("smt-optimal", false);
        CapturedLog plain_log(INFO);
        ASSERT_NE(solve(parse(c.problem)), nullptr);
        const auto horizons = plain_log.count("[SMTPlanner] h: ");
        env.configuration.set_value("smt-optimal", true);
        {
            CapturedLog log(INFO);
            EXPECT_NE(solve(parse(c.problem)), nullptr);
            EXPECT_EQ(log.count("[SMTPlanner] h: "), horizons) << log.text();
        }
        auto plan = solve(parse(std::string(c.problem) + "::(\"metric\", \"minimize-makespan\");\n"));
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(makespan(*plan), c.makespan) << plan_text(*plan);
    }
}

// A quotient of integers that reads an action's parameters takes the value
// the library computes for their values in the step: planned up to 1024
// values of the parameters together, refused beyond, and refused when it
// reads a fluent, whose value no step fixes. Values that divide by zero make
// a ground action that takes no step, as in the other planners.
TEST_F(SmtPlannerTest, IntegerQuotientsOfParametersArePlannedUpToABound) {
    auto problem = [](const std::string& parameters, const std::string& condition) {
        return "fluent boolean g := false;\nfluent integer[0, 9] n := 4;\naction a(" + parameters +
               ") { duration := 1; [start] " + condition + "; [end] g := true; };\ngoal [end] g;\n";
    };
    env.configuration.set_value("smt-max-horizon", 5L);
    auto plan = solve(parse(problem("integer[0, 1023] k", "k / 2 == 511 and k > 1022")));
    ASSERT_NE(plan, nullptr);
    EXPECT_NE(plan_text(*plan).find(": a(1023) [1]\n"), std::string::npos) << plan_text(*plan);
    struct DividingByZero {
        std::string text, step;
    };
    const std::vector<DividingByZero> dividing = {
        // The condition holds wherever the quotient has a value.
        {problem("integer[0, 2] j", "4 / j > -1 and j < 2"), "a(1) [1]\n"},
        {problem("integer[0, 3] k, integer[-1, 1] j", "k / j == -3"), "a(3, -1) [1]\n"},
        {R"(
type Obj;
instance Obj o1, o2;
constant integer cap(Obj x);
cap(o1) := 0;
cap(o2) := 2;
fluent boolean g := false;
action a(Obj x) { duration := 1; [start] 6 / cap(x) > -1; [end] g := true; };
goal [end] g;
)",
         "a(o2) [1]\n"},
        // Every value divides by zero: the action never runs.
        {R"(
type Obj;
instance Obj o1;
constant integer cap(Obj x);
cap(o1) := 0;
fluent boolean g := false;
action a(Obj x) { duration := 1; [start] 6 / cap(x) > -1; [end] g := true; };
goal [end] g;
)",
         ""},
    };
    for (const auto& c : dividing) {
        SCOPED_TRACE(c.text);
        // Checked by the validator, which reads the steps of the plan only.
        auto parsed = parse(c.text);
        SmtPlanner planner(env, parsed);
        auto found = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
        if (c.step.empty()) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        const std::string text = plan_text(*found);
        EXPECT_EQ(text.substr(text.find(':') + 2), c.step);
        std::string reason;
        EXPECT_TRUE(TTValidator(env, parsed).check_validity(found, &reason)) << reason;
    }
    struct Refusal {
        std::string parameters, condition, error;
    };
    const std::vector<Refusal> refusals = {
        {"integer[0, 1024] k", "k / 2 == 2",
         "SmtSolverError: SMT planner does not support the integer division: (k / 2) in [start] ((k / 2) == 2) (in "
         "action a), whose parameters take more than 1024 values together"},
        {"integer[0, 31] k, integer[1, 33] j", "k / j == 2",
         "SmtSolverError: SMT planner does not support the integer division: (k / j) in [start] ((k / j) == 2) (in "
         "action a), whose parameters take more than 1024 values together"},
        {"integer k", "k / 2 == 2",
         "SmtSolverError: SMT planner does not support the integer division: (k / 2) in [start] ((k / 2) == 2) (in "
         "action a)"},
        {"integer[0, 3] k", "n / 2 == k",
         "SmtSolverError: SMT planner does not support the integer division: (n / 2) in [start] ((n / 2) == k) (in "
         "action a)"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.parameters + ": " + r.condition);
        EXPECT_EQ(ruvel::testing::error_text([&] { solve(parse(problem(r.parameters, r.condition))); }), r.error);
        // A set fluent nothing reads changes neither the refusal nor its
        // speed: it is not ground for.
        EXPECT_EQ(ruvel::testing::error_text([&] {
                      solve(parse("type V;\ninstance V v1;\nfluent set(V) used := {};\n" +
                                  problem(r.parameters, r.condition)));
                  }),
                  r.error);
    }
}

// The solver divides only by numbers. A real quotient whose divisor reads
// an action's parameters (directly or through a constant with arguments) is
// the dividend divided by each value the divisor takes, in every place a
// number stands; the step never takes values that make the divisor 0. One
// whose divisor reads the state or a duration of its own choice is refused,
// naming the quotient, the statement and the action.
TEST_F(SmtPlannerTest, RealQuotientsByParametersArePlannedAndOthersRefusedByName) {
    const std::string head = R"(
type Obj;
instance Obj o1, o2;
constant float cap(Obj x);
cap(o1) := 0;
cap(o2) := 4;
fluent boolean g := false;
fluent float f := 0;
fluent float z := 2;
)";
    struct Case {
        const char* name;
        std::string action;
        // The step the plan holds, or the refusal.
        std::string step, error;
    };
    const std::vector<Case> cases = {
        {"an effect", "action a(integer[1, 2] k) { duration := 1; [end] f := 6.0 / k; [end] g := true; };\ngoal [end] f == 3;",
         "a(2) [1]", ""},
        {"an effect dividing a fluent",
         "action a(integer[1, 2] k) { duration := 1; [end] f := z / k; [start] k > 1; [end] g := true; };",
         "a(2) [1]", ""},
        {"a condition that only one value meets",
         "action a(integer[1, 3] k) { duration := 1; [start] 6.0 / k == 3; [end] g := true; };", "a(2) [1]", ""},
        {"a duration", "action a(integer[1, 2] k) { duration := 6.0 / k; [start] k > 1; [end] g := true; };",
         "a(2) [3]", ""},
        {"a divisor 0 for one value", "action a(integer[0, 1] k) { duration := 1; [start] 1.0 / k > 0; [end] g := true; };",
         "a(1) [1]", ""},
        {"a constant with arguments, 0 for one object",
         "action a(Obj x) { duration := 1; [end] f := 6.0 / cap(x); [end] g := true; };", "a(o2) [1]", ""},
        {"a divisor read from the state",
         "action a() { duration := 1; [end] f := 6 / z; [end] g := true; };", "",
         "SmtSolverError: Non-Linear division found! (6 / z) in [end] (f := (6 / z)) (in action a), whose divisor is "
         "neither a number nor read from the parameters of an action"},
        {"a duration of the plan's choice",
         "action a() { duration >= 1; duration <= 2; [end] f := 6.0 / duration; [end] g := true; };", "",
         "SmtSolverError: Non-Linear division found! (6.0 / duration) in [end] (f := (6.0 / duration)) (in action a), "
         "whose divisor is neither a number nor read from the parameters of an action"},
        {"too many values", "action a(integer[1, 1025] k) { duration := 1; [end] f := 6.0 / k; [end] g := true; };",
         "",
         "SmtSolverError: Non-Linear division found! (6.0 / k) in [end] (f := (6.0 / k)) (in action a), whose "
         "parameters take more than 1024 values together"},
    };
    for (bool optimal : {false, true}) {
        env.configuration.set_value("smt-optimal", optimal);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (optimal ? ", -O" : ""));
            const std::string text = head + c.action + "\ngoal [end] g;\n";
            if (!c.error.empty()) {
                EXPECT_EQ(ruvel::testing::error_text([&] { solve(parse(text)); }), c.error);
                continue;
            }
            auto plan = solve(parse(text));
            ASSERT_NE(plan, nullptr);
            // Without a metric the step may start at any time.
            const std::string steps = plan_text(*plan);
            EXPECT_EQ(steps.substr(steps.find(':') + 2), c.step + "\n");
        }
    }
    // An action cost divided by a parameter, which -O ranks plans by.
    env.configuration.set_value("smt-optimal", true);
    auto plan = solve(parse(R"(
fluent boolean g := false;
action a(integer[1, 4] k) :: ("cost", 6.0 / k) { duration := 1; [end] g := true; };
goal [end] g;
::("metric", "minimize-action-cost", 1);
)"));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan_text(*plan), "0: a(4) [1]\n");
}

TEST_F(SmtPlannerTest, OptimalPlansMinimiseActionCost) {
    env.configuration.set_value("smt-optimal", true);
    auto plan = solve(parse(R"(
fluent boolean done := false;
action cheap() :: ("cost", 1) { duration := 6; [end] done := true; };
action dear() :: ("cost", 5) { duration := 1; [end] done := true; };
goal [end] done;
::("metric", "minimize-action-cost", 1);
)"));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan_text(*plan), "0: cheap() [6]\n");
}

TEST_F(SmtPlannerTest, OptimalPlansOptimiseFinalValues) {
    env.configuration.set_value("smt-optimal", true);
    const char* problem = R"(
fluent integer[0, 9] level := 0;
action set_level(integer[2, 4] n) { duration := 1; [end] level := n; };
goal [end] level >= 2;
)";
    auto high = solve(parse(std::string(problem) + "::(\"metric\", \"maximize\", level);\n"));
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->steps().begin()->second.front()->parameters()[0],
              env.expression_factory.make_integer_constant(integer(4)));
}

TEST_F(SmtPlannerTest, MetricsOfNonNumericTypesAreRefused) {
    env.configuration.set_value("smt-optimal", true);
    EXPECT_EQ(ruvel::testing::error_text([&] {
                  solve(parse(R"(
fluent boolean done := false;
action work() :: ("cost", true) { duration := 1; [end] done := true; };
goal [end] done;
::("metric", "minimize-action-cost", 1);
)"));
              }),
              "InternalError: Impossible to minimize cost of type boolean: true");
    EXPECT_EQ(ruvel::testing::error_text([&] {
                  solve(parse("fluent boolean done := true;\ngoal [end] done;\n::(\"metric\", \"minimize\", done);\n"));
              }),
              "InternalError: Impossible to minimize objective of type boolean: done");
    EXPECT_EQ(ruvel::testing::error_text([&] {
                  solve(parse("fluent boolean done := true;\ngoal [end] done;\n::(\"metric\", \"maximize\", done);\n"));
              }),
              "InternalError: Impossible to maximize objective of type boolean: done");
}

// The C call writes its horizon into the problem's environment, where it
// stays and governs later SMT planning.
TEST_F(SmtPlannerTest, TheCCallStoresItsHorizon) {
    auto problem = parse(kOneAction);
    auto handle = capi::make_handle<ruvel_problem>(problem);
    ruvel_ttplan none = ruvel_do_smt_planning(handle, 4);
    EXPECT_TRUE(ruvel_ttplan_is_error(none));
    EXPECT_EQ(env.configuration.get_integer_value("smt-max-horizon"), 4);
    ruvel_ttplan plan = ruvel_do_smt_planning(handle, 9);
    ASSERT_FALSE(ruvel_ttplan_is_error(plan));
    EXPECT_EQ(env.configuration.get_integer_value("smt-max-horizon"), 9);
    // The plan refers to the caller's own action.
    auto steps = capi::TO_CXX_PTR(plan)->steps();
    ASSERT_EQ(steps.size(), 1u);
    expect_valid(problem, capi::TO_CXX_PTR(plan));
    EXPECT_EQ(steps.begin()->second.front()->action(), problem->actions.at("work"));
    ruvel_ttplan_destroy(plan);
    ruvel_problem_destroy(handle);
}

}  // namespace
}  // namespace ruvel::smt::testing
