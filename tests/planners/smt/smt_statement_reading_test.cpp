// How the SMT planner reads statements whose instant is easy to get wrong:
// untimed conditions, durations and costs read from fluents (in the state
// before the start's effects), effects of the problem by their time,
// actions with no possible duration, fluents the problem does not declare,
// and the optimising search on a contains condition. Every plan is checked by the
// validator and the replay.
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/fluent.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "parsers/pddl_test_support.h"
#include "planners/smt/smt_planner_fixture.h"

namespace ruvel::smt::testing {
namespace {

using StatementReadingTest = SmtPlannerTest;

TEST_F(StatementReadingTest, UntimedConditionsAreReadBeforeTheStartEffects) {
    struct Case {
        const char* name;
        const char* problem;
        bool has_plan;
    };
    const std::vector<Case> cases = {
        // The condition holds before the start effect breaks it.
        {"broken by the start", R"(
fluent boolean p := true;
fluent boolean r := false;
action a() { duration := 1; p; [start] p := false; [end] r := true; };
goal [end] r;
)",
         true},
        // A start effect cannot make the action's own condition true.
        {"made true by the start", R"(
fluent boolean p := false;
fluent boolean r := false;
action a() { duration := 1; p; [start] p := true; [end] r := true; };
goal [end] r;
)",
         false},
        {"never true", R"(
fluent boolean q := false;
fluent boolean r := false;
action a() { duration := 1; q; [end] r := true; };
goal [end] r;
)",
         false},
        // Numeric: the condition reads the value before the start adds to it.
        {"numeric", R"(
fluent integer[0, 10] n := 1;
fluent boolean r := false;
action a() { duration := 1; n == 1; [start] n := n + 1; [end] r := true; };
goal [end] r;
)",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.configuration.set_value("smt-max-horizon", 6L);
        auto plan = solve(parse(c.problem));
        EXPECT_EQ(plan != nullptr, c.has_plan);
    }
}

TEST_F(StatementReadingTest, DurationsAreReadBeforeTheStartEffects) {
    struct Case {
        const char* name;
        std::string problem;
        bool pddl;
    };
    const std::vector<Case> cases = {
        {"assigned", R"(
fluent float d := 2;
fluent boolean done := false;
action a() { duration := d; [start] d := 5; [end] done := true; };
goal [end] done;
)",
         false},
        {"equal", R"(
fluent float d := 2;
fluent boolean done := false;
action a() { duration == d; [start] d := 5; [end] done := true; };
goal [end] done;
)",
         false},
        {"bounded", R"(
fluent float d := 2;
fluent boolean done := false;
action a() { duration >= d; duration <= d; [start] d := 5; [end] done := true; };
goal [end] done;
)",
         false},
        {"PDDL", R"(
(define (domain d6)
  (:requirements :durative-actions :fluents)
  (:predicates (done))
  (:functions (d))
  (:durative-action a
    :parameters ()
    :duration (= ?duration (d))
    :condition (and)
    :effect (and (at start (= (d) 5)) (at end (done)))))
(define (problem p6) (:domain d6)
  (:init (= (d) 2))
  (:goal (done)))
)",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto problem = c.pddl ? ruvel::testing::parse_pddl(env, c.problem) : parse(c.problem);
        env.configuration.set_value("smt-max-horizon", 6L);
        auto plan = solve(problem);
        ASSERT_NE(plan, nullptr);
        ASSERT_EQ(plan->size(), 1u) << plan_text(*plan);
        EXPECT_EQ(plan->steps().begin()->second.front()->duration(), rational(2)) << plan_text(*plan);
    }
}

// The cost of an action is read when it starts, before its start effects:
// a's cost is 1 although its start makes c 10, so a beats b, whose cost is
// 5; a cost read from the other fluent, which a's start lowers, is 9.
TEST_F(StatementReadingTest, CostsAreReadBeforeTheStartEffects) {
    struct Case {
        const char* name;
        const char* cost_of_a;
        const char* cheapest;
    };
    const Case cases[] = {
        {"the start raises the cost", "c", "a()"},
        {"the start lowers the cost", "e", "b()"},
    };
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-max-horizon", 5L);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = solve(parse(std::string(R"(
fluent integer[0, 10] c := 1;
fluent integer[0, 10] e := 9;
fluent boolean done := false;
action a() :: ("cost", )") + c.cost_of_a + R"() { duration := 1; [start] c := 10; [start] e := 0; [end] done := true; };
action b() :: ("cost", 5) { duration := 1; [end] done := true; };
goal [end] done;
::("metric", "minimize-action-cost", 1);
)"));
        ASSERT_NE(plan, nullptr);
        ASSERT_EQ(plan->size(), 1u) << plan_text(*plan);
        EXPECT_NE(plan_text(*plan).find(c.cheapest), std::string::npos) << plan_text(*plan);
    }
}

// The optimiser assumes no value for a fluent nothing gave one: it prefers
// plans whose costs it can read (a longer one that gives the fluent a value
// first, or another action), and a plan must give the fluents an objective
// reads their values.
TEST_F(StatementReadingTest, CostsAndObjectivesReadOnlyFluentsWithValues) {
    struct Case {
        const char* name;
        const char* problem;
        const char* in_plan;
        const char* not_in_plan;
    };
    const Case cases[] = {
        {"a cost", R"(
fluent integer[0, 10] c;
fluent boolean done := false;
action a() :: ("cost", c) { duration := 1; [end] done := true; };
action b() :: ("cost", 5) { duration := 1; [end] done := true; };
goal [end] done;
::("metric", "minimize-action-cost", 1);
)",
         "b()", "a()"},
        {"a cost given its value first", R"(
fluent integer[0, 10] c;
fluent boolean done := false;
action give() { duration := 1; [end] c := 2; };
action a() :: ("cost", c) { duration := 1; [end] done := true; };
goal [end] done;
::("metric", "minimize-action-cost", 1);
)",
         "give()", ""},
        {"an objective", R"(
fluent integer[0, 10] c;
fluent integer[0, 10] e := 5;
fluent boolean done := false;
action a() { duration := 1; [end] done := true; };
action give() { duration := 1; [end] c := 3; };
goal [end] done;
::("metric", "minimize", c + e);
)",
         "give()", ""},
    };
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-max-horizon", 7L);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto problem = parse(c.problem);
        auto plan = solve(problem);
        ASSERT_NE(plan, nullptr);
        EXPECT_NE(plan_text(*plan).find(c.in_plan), std::string::npos) << plan_text(*plan);
        if (*c.not_in_plan != 0) {
            EXPECT_EQ(plan_text(*plan).find(c.not_in_plan), std::string::npos) << plan_text(*plan);
        }
    }
}

TEST_F(StatementReadingTest, EffectsOfTheProblemNeedAFixedTime) {
    struct Case {
        const char* statement;
        // The refusal, or "" when the problem plans.
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"[end] q := false;", "InvalidParameterError: Unsupported timing for expression: [end] (q := false)"},
        {"[end - 1] q := false;", "InvalidParameterError: Unsupported timing for expression: [(end - 1)] (q := false)"},
        {"[5] q := false;", ""},
        {"[start + 5] q := false;", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        Environment local;
        local.configuration.set_value("rational-precision", true);
        local.configuration.set_value("smt-max-horizon", 6L);
        auto problem = ruvel::testing::parse_anml(local, std::string(R"(
fluent boolean p := false;
fluent boolean q := true;
action a() { duration := 3; [end] p := true; };
goal [end] p;
)") + c.statement + "\n");
        if (*c.refusal != '\0') {
            EXPECT_EQ(ruvel::testing::error_text([&] { SmtPlanner planner(local, problem); }), c.refusal);
            continue;
        }
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(SmtPlanner(local, problem).solve());
        ASSERT_NE(plan, nullptr);
        std::string reason;
        EXPECT_TRUE(TTValidator(local, problem).check_validity(plan, &reason)) << reason;
    }
}

// The encoding has assignments only: an increase or decrease effect of an
// action is refused naming it as written, its action (with its type for a
// member) and the assignment that plans in its place.
TEST_F(StatementReadingTest, IncreaseAndDecreaseEffectsOfActionsAreRefusedByName) {
    struct Case {
        const char* name;
        std::string problem;
        const char* refusal;
    };
    const std::string counters = "type L; instance L l1, l2;\nfluent integer[0, 9] n := 0;\nfluent integer[0, 9] "
                                 "c(L x) := 5;\nfluent boolean g := false;\n";
    const std::vector<Case> cases = {
        {"a decrease at the end", counters + "action a() { duration := 1; [end] n :-= 1; [end] g := true; };\n",
         "InternalError: Decrease operator is not supported by the SMT planner: [end] (n :-= 1) (in action a); write "
         "it as [end] (n := (n - 1))"},
        // The first action in name order, whatever the text's order.
        {"two actions", counters + "action b() { duration := 1; [start] n :+= 2; [end] g := true; };\n"
                                   "action a() { duration := 1; [end] c(l1) :-= 1; };\n",
         "InternalError: Decrease operator is not supported by the SMT planner: [end] (c(l1) :-= 1) (in action a); "
         "write it as [end] (c(l1) := (c(l1) - 1))"},
        {"within a forall", counters + "action a() { duration := 1; [end] forall(L y) { c(y) :+= 1; }; [end] g := "
                                       "true; };\n",
         "InternalError: Increase operator is not supported by the SMT planner: [end] forall (L y ) {(c(y) :+= 1);} "
         "(in action a)"},
        {"of an uncertain duration",
         counters + "action a() { duration :in [1, 2]; [end] n :+= 1; [end] g := true; };\n",
         "InternalError: Increase operator is not supported by the SMT planner: [end] (n :+= 1) (in action a); write "
         "it as [end] (n := (n + 1))"},
        {"a member action", R"(
type Robot with {
    fluent integer[0, 10] pos;
    action step() { duration := 2; [end] pos :+= 1; };
};
instance Robot r1;
[start] r1.pos := 0;
fluent boolean g := false;
)",
         "InternalError: Increase operator is not supported by the SMT planner: [end] (pos :+= 1) (in action step of "
         "type Robot); write it as [end] (pos := (pos + 1))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment local;
        auto problem = ruvel::testing::parse_anml(local, c.problem + "goal [end] g;\n");
        EXPECT_EQ(ruvel::testing::error_text([&] { SmtPlanner planner(local, problem); }), c.refusal);
    }
    // The assignment it suggests plans.
    auto plan = solve(parse(counters + "action a() { duration := 1; [end] n := n + 1; [end] g := true; };\n"
                                       "goal [end] g and n == 1;\n"));
    EXPECT_NE(plan, nullptr);
}

TEST_F(StatementReadingTest, ActionsWithoutAPossibleDurationNeverRunAndAreNamed) {
    struct Case {
        const char* constraints;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"duration := 1; duration := 2;", false},
        {"duration := -1;", false},
        {"duration >= 3; duration <= 2;", false},
        {"duration > 2; duration < 2;", false},
        {"duration < 0;", false},
        {"duration := 2; duration >= 1;", true},
        {"duration >= 1; duration <= 2;", true},
        {"duration := 0;", true},
        // Bounds read from fluents may allow a duration in another state.
        {"duration >= d; duration <= 2;", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.constraints);
        Environment local;
        local.configuration.set_value("rational-precision", true);
        local.configuration.set_value("smt-max-horizon", 6L);
        auto problem = ruvel::testing::parse_anml(local, std::string(R"(
fluent float d := 1;
fluent boolean p := false;
action go() { )") + c.constraints + R"( [end] p := true; };
goal [end] p;
)");
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(SmtPlanner(local, problem).solve());
        EXPECT_EQ(plan != nullptr, c.runs);
        const std::vector<std::string> never = {
            "Action go never runs: no duration meets its duration constraints"};
        EXPECT_EQ(local.warnings.warnings(), c.runs ? std::vector<std::string>{} : never);
        if (plan) {
            std::string reason;
            EXPECT_TRUE(TTValidator(local, problem).check_validity(plan, &reason)) << reason;
        }
    }
}

TEST_F(StatementReadingTest, AnEndEffectMayWriteTheDuration) {
    auto plan = solve(parse(R"(
fluent float f := 0;
fluent boolean p := false;
action a() { duration := 3; [end] f := duration; [end] p := true; };
goal [end] p and f == 3;
)"));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan_text(*plan), "0: a() [3]\n");
}

// Problems built through the model factory, as the C interface builds them,
// where a statement reads a fluent that the problem's fluent list lacks.
TEST_F(StatementReadingTest, FluentsTheProblemDoesNotDeclareAreRefusedByName) {
    auto& mf = *env.model_factory;
    auto& ef = env.expression_factory;
    auto boolean = mf.make_boolean_type();
    auto p = mf.make_fluent("p", boolean, {}, {});
    auto q = mf.make_fluent("q", boolean, {}, {});
    auto at_end = [&](Node* body) { return ef.make_temporal_expression(ef.make_point_interval(ef.make_end_anchor()), body); };
    auto ref = [&](const std::shared_ptr<model::FluentImpl>& f) { return ef.make_fluent_reference(f, {}); };
    Node* init_p = ef.make_assign(ref(p), ef.make_boolean_constant(false));
    struct Case {
        const char* name;
        std::vector<Node*> statements;
        std::vector<Node*> action_statements;
        const char* fluent;
    };
    const std::vector<Case> cases = {
        {"goal", {init_p, at_end(ref(q))}, {}, "q"},
        {"action condition", {init_p, at_end(ref(p))}, {ref(q)}, "q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Node*> action_statements = c.action_statements;
        action_statements.push_back(ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(integer(1))));
        action_statements.push_back(at_end(ef.make_assign(ref(p), ef.make_boolean_constant(true))));
        auto a = mf.make_action("a", {}, false, {}, action_statements, {});
        auto problem = mf.make_problem_instance({a}, {p}, {}, {}, {}, c.statements, {}, {});
        EXPECT_EQ(ruvel::testing::error_text([&] { SmtPlanner planner(env, problem); }),
                  std::string("InvalidParameterError: Found a fluent the problem does not declare: ") + c.fluent);
    }
}

TEST_F(StatementReadingTest, OptimisingWithAContainsConditionWarnsOnceAndPlans) {
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-optimization-rounds", 2L);
    auto plan = solve(parse(R"(
fluent boolean p := false;
fluent boolean q := false;
action slow() { duration := 5; [end] p := true; };
action a() { duration := 3; [end] p := true; };
action other() { duration := 1; [end] q := true; };
[all] contains p;
goal [end] q;
::("metric", "minimize-makespan");
)"));
    ASSERT_NE(plan, nullptr);
    // The best plan of the fewest steps: a() with other() beside it.
    EXPECT_LE(makespan(*plan), rational(3) + rational(1, 100)) << plan_text(*plan);
    ASSERT_EQ(env.warnings.size(), 1u);
    EXPECT_EQ(env.warnings.at(0),
              "The SMT planner cannot bound longer plans of a problem with a contains condition: the plan returned "
              "is the best among those with the fewest steps");
}

}  // namespace
}  // namespace ruvel::smt::testing
