// The SMT planner end to end: set-up, the horizon loop, plan extraction and
// optimisation, with every plan checked by the plan validator.
#include <fstream>
#include <iterator>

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
    auto plan = solve_and_validate(problem);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->size(), 4u) << plan_text(*plan);
}

TEST_F(SmtPlannerTest, MembersOfUserTypesAreFlattenedAndMappedBack) {
    auto plan = solve_and_validate(parse(R"(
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
    auto plan = solve_and_validate(parse("fluent boolean done := true;\ngoal [end] done;\n"));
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

// Integer parameters are integer symbols: their values come back as integer
// constants, as the problem's own integer values are.
TEST_F(SmtPlannerTest, IntegerParametersComeBackAsIntegerConstants) {
    auto problem = parse(R"(
fluent integer[0, 9] level := 0;
action set_level(integer[2, 4] n) { duration := 1; [end] level := n; };
goal [end] level == 3;
)");
    auto plan = solve_and_validate(problem);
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
    auto plan = solve_and_validate(problem);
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
    EXPECT_TRUE(TTValidator(env, problem).check_validity(plan));
}

TEST_F(SmtPlannerTest, OptimalPlansReachTheKnownMakespan) {
    // Happenings are at least "plan-epsilon" (0.01) apart, and no action
    // starts at time 0 (step 0 is the initial state).
    struct Case {
        const char* name;
        std::string problem;
        rational makespan;
    };
    std::string match = read_file(std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml") +
                        "::(\"metric\", \"minimize-makespan\");\n";
    const std::vector<Case> cases = {
        {"one action", std::string(kOneAction) + "::(\"metric\", \"minimize-makespan\");\n",
         rational(integer(501), integer(100))},
        {"two jobs in parallel", kTwoJobs, rational(integer(401), integer(100))},
        // The match lights for 8, a mend takes 5 and needs light throughout,
        // the hand mends one fuse at a time and the light flag cannot be set
        // and cleared at once: m lit at 0.01, first mend 3.01..8.01, second
        // match lit at 8.02, second mend 11.02..16.02.
        {"match and fuse", match, rational(integer(1602), integer(100))},
    };
    env.configuration.set_value("smt-optimal", true);
    // The optimum is found a step or two after the plan's own length.
    env.configuration.set_value("smt-max-horizon", 12L);
    for (const auto& c : cases) {
        auto plan = solve_and_validate(parse(c.problem));
        ASSERT_NE(plan, nullptr) << c.name;
        EXPECT_EQ(makespan(*plan), c.makespan) << c.name << "\n" << plan_text(*plan);
    }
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

TEST_F(SmtPlannerTest, OptimalPlansMinimiseActionCost) {
    env.configuration.set_value("smt-optimal", true);
    auto plan = solve_and_validate(parse(R"(
fluent boolean done := false;
action cheap() :: ("cost", 1) { duration := 6; [end] done := true; };
action dear() :: ("cost", 5) { duration := 1; [end] done := true; };
goal [end] done;
::("metric", "minimize-action-cost", 1);
)"));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan_text(*plan), "1/100: cheap() [6]\n");
}

TEST_F(SmtPlannerTest, OptimalPlansOptimiseFinalValues) {
    env.configuration.set_value("smt-optimal", true);
    const char* problem = R"(
fluent integer[0, 9] level := 0;
action set_level(integer[2, 4] n) { duration := 1; [end] level := n; };
goal [end] level >= 2;
)";
    auto high = solve_and_validate(parse(std::string(problem) + "::(\"metric\", \"maximize\", level);\n"));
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
    EXPECT_EQ(steps.begin()->second.front()->action(), problem->actions.at("work"));
    ruvel_ttplan_destroy(plan);
    ruvel_problem_destroy(handle);
}

}  // namespace
}  // namespace ruvel::smt::testing
