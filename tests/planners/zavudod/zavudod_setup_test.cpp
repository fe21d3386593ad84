// Set-up of the simple planner: the compiler chain, refusals, goals,
// landmarks, the fluent index, the classical actions and the heuristic.
#include "planners/zavudod/zavudod_fixture.h"

#include "heuristics/additive_heuristic.h"
#include "heuristics/custom_heuristic.h"
#include "heuristics/ff_heuristic.h"
#include "model/model_factory.h"
#include "planners/zavudod/hlandmarks.h"
#include "planners/zavudod/hmax.h"

namespace ruvel::testing {
namespace {

using SetupTest = ZavudodTest;

// Builds planners from small problem texts through helpers of the ZavudodTest fixture and checks
// what construction leaves in them: the compiler chain, the heuristic object, goals, landmarks,
// the initial state's values and the action list. Problems the search can't take must fail with an
// exact error text. Cases in a table that build planners get an Environment each, so options and
// problems of one case don't reach the next. A few tests go on to solve the problem and look at
// the plan's steps. The text below is the plain case they share: a starts false and one action
// without parameters makes it true.
const char* const kGround = R"(
fluent boolean a := false;
action go() { duration := 1; [start] a := true; };
goal [end] a;
)";

TEST_F(SetupTest, CompilerChainFollowsWhatTheProblemNeeds) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> chain;
    };
    // Each text brings in one feature, so the extra entries in its chain can be put down to that
    // feature. The order counts, since whole vectors are compared: flattening and quantifiers come
    // before the free-variable entry, which is in every chain, while grounding, uncertain
    // durations, sets and numeric effects come after it. The member action of R is grounded
    // although it declares no parameter, whereas the quantified action needs no grounding.
    const std::vector<Case> cases = {
        {"ground problem", kGround, {"free-variable parameters"}},
        {"parameterised action",
         R"(type T; instance T t1;
            fluent boolean done(T x);
            [start] done(t1) := false;
            action go(T x) { duration := 1; [start] done(x) := true; };
            goal [end] done(t1);)",
         {"free-variable parameters", "grounding"}},
        {"user type owning a fluent and an action",
         R"(type R with { fluent boolean on; action go() { duration := 1; [start] on := true; }; };
            instance R r;
            [start] r.on := false;
            goal [end] r.on;)",
         {"flattening", "free-variable parameters", "grounding"}},
        // Its member is read through the object, as a lifted constant.
        {"user type owning only a constant",
         R"(type R with { constant integer size; };
            instance R r;
            r.size := 3;
            fluent boolean a := false;
            action go() { duration := 1; [start] a := true; };
            goal [end] a;)",
         {"flattening", "free-variable parameters"}},
        {"quantifier",
         R"(type T; instance T t1, t2;
            fluent boolean done(T x);
            [start] { done(t1) := false; done(t2) := false; };
            action go() { duration := 1; forall(T x) { [start] done(x) := true; }; };
            goal [end] done(t1);)",
         {"quantifiers", "free-variable parameters"}},
        {"uncertain duration",
         R"(fluent boolean a := false;
            action go() { duration :in [1, 3]; [start] a := true; };
            goal [end] a;)",
         {"free-variable parameters", "uncertain durations"}},
        {"set fluent",
         R"(type I; instance I i1;
            fluent set(I) held;
            [start] held := {};
            action take() { duration := 1; [start] held := {i1}; };
            goal [end] i1 in held;)",
         {"free-variable parameters", "sets"}},
        {"increase effect",
         R"(fluent integer[0, 5] n := 0;
            action up() { duration := 1; [start] n :+= 1; };
            goal [end] n == 2;)",
         {"free-variable parameters", "numeric effects"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the planner is made, so it outlives the planner, a temporary that is
        // gone at the end of the next statement.
        Environment own;
        EXPECT_EQ(chain(*planner_in(own, c.text)), c.chain);
    }
}

TEST_F(SetupTest, RefusesWhatTheSearchCannotHandle) {
    // Its result plays no part in the expected errors; what matters is whether a function is given
    // at all.
    CustomHeuristicFunction custom = [](const SearchState*, const FluentIndex&) { return 0.0; };
    struct Case {
        const char* name;
        std::string text;
        std::string heuristic;
        bool with_custom;
        std::string error;
    };
    // In each case the rest of the set-up is acceptable, so that the message has one possible
    // source. The custom-function cases name hmax, a heuristic that exists, the timed value and
    // the process use blind, and the unknown name is paired with kGround, which other tests plan
    // without trouble.
    const std::vector<Case> cases = {
        {"custom heuristic on a problem that needs flattening",
         R"(type R with { fluent boolean on; }; instance R r; [start] r.on := false; goal [end] r.on;)", "hmax",
         true, "InternalError: Custom heuristic is not supported in non-flat problems!"},
        {"custom heuristic on a problem with sets",
         R"(type I; instance I i1; fluent set(I) held; [start] held := {}; goal [end] i1 in held;)", "hmax", true,
         "InternalError: Custom heuristic is not supported in problems with sets!"},
        {"initial value at a later time",
         R"(fluent boolean a; [start] a := false; [5] a := true; goal [end] a;)", "blind", false,
         "InternalError: Search planner does not support TILs!"},
        {"process",
         R"(fluent boolean a := false; process p() { [start] a := true; }; goal [end] a;)", "blind", false,
         "InternalError: Processes are not supported!"},
        {"unknown heuristic name", kGround, "hnone", false, "InternalError: Heuristic not implemented!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment own;
        // Without a custom function nullptr is converted to an empty CustomHeuristicFunction, and
        // the option named in the case then decides.
        EXPECT_EQ(error_text([&] { planner_in(own, c.text, c.heuristic, 0, c.with_custom ? custom : nullptr); }),
                  c.error);
    }
}

// A second, different initial value of a fluent is refused when the planner
// is made, as every planner refuses it.
TEST_F(SetupTest, SecondInitialValueOfAFluentIsRefused) {
    // The assignment to b stands between the two values of a, so the clash has to be found across
    // other entries and not just between neighbours. The message must name a.
    EXPECT_EQ(error_text([&] {
                  planner(R"(fluent boolean a; fluent boolean b; [start] { a := false; b := false; a := true; }; goal [end] a;)");
              }),
              "InvalidParameterError: Found a double-initialization of fluent: a");
}

// Continuous change is refused before processes.
TEST_F(SetupTest, RefusesContinuousChange) {
    // The second pass adds a process to the same problem. The expected message does not change,
    // and that is what fixes the order of the two checks.
    for (bool with_process : {false, true}) {
        SCOPED_TRACE(with_process ? "with a process" : "alone");
        Environment own;
        auto parsed = parse_anml(own, with_process ? "fluent float x := 0; process p() { [start] x := 1; };"
                                                   : "fluent float x := 0;");
        auto& mf = *own.model_factory;
        auto& f = own.expression_factory;
        Node* x = f.make_fluent_reference(parsed->fluents.at("x"), {});
        // At its end go assigns the time anchor to x, so the new value depends on time itself. The
        // action is put together with the factories, and the parsed text supplies x.
        auto go = mf.make_action("go", {}, false, {},
                                 {f.make_temporal_expression(f.make_point_interval(f.make_end_anchor()),
                                                             f.make_assign(x, f.make_time_anchor()))},
                                 {});
        std::vector<std::shared_ptr<model::ActionImpl>> actions{go};
        for (const auto& [_, a] : parsed->actions) actions.push_back(a);
        // The parsed problem does not contain go, so a new instance is made that takes over the
        // parsed actions and expressions next to it.
        auto problem = mf.make_problem_instance(actions, {parsed->fluents.at("x")}, {}, {}, {},
                                                std::vector<Node*>(parsed->expressions.begin(), parsed->expressions.end()),
                                                {}, {});
        // Planner is constructed directly here, without the helper that takes a heuristic name, so
        // the option must be set before the constructor runs.
        own.configuration.set_value("zavudod-heuristic", std::string("blind"));
        EXPECT_EQ(error_text([&] { Planner(own, problem, 0, {}); }), "InternalError: Continuous change is not supported!");
    }
}

TEST_F(SetupTest, CustomHeuristicIgnoresTheHeuristicOption) {
    // The name hnone is refused when no function is given, so getting a planner at all shows that
    // the option was not consulted.
    auto p = planner(kGround, "hnone", 0, [](const SearchState*, const FluentIndex&) { return 0.0; });
    EXPECT_NE(dynamic_cast<HCustom*>(p->heuristic.get()), nullptr);
}

TEST_F(SetupTest, HeuristicOptionChoosesTheHeuristic) {
    // Blind search has no heuristic object; code that uses this pointer must expect null.
    EXPECT_EQ(planner(kGround, "blind")->heuristic, nullptr);
    EXPECT_NE(dynamic_cast<zavudod::HMax*>(planner(kGround, "hmax")->heuristic.get()), nullptr);
    EXPECT_NE(dynamic_cast<zavudod::HLandmarks*>(planner(kGround, "hlandmarks")->heuristic.get()), nullptr);
    // Kept in a variable so that both casts look at the same object. A cast to HAdd would also
    // succeed for a class derived from it, so the second check is needed to tell hadd from hff.
    auto additive = planner(kGround, "hadd");
    EXPECT_NE(dynamic_cast<HAdd*>(additive->heuristic.get()), nullptr);
    EXPECT_EQ(dynamic_cast<HFF*>(additive->heuristic.get()), nullptr);
    EXPECT_NE(dynamic_cast<HFF*>(planner(kGround, "hff")->heuristic.get()), nullptr);
}

TEST_F(SetupTest, GoalsAndLandmarksComeFromEndGoalsAndContainsStatements) {
    auto p = planner(R"(
fluent boolean a := false;
fluent boolean b := true;
fluent boolean c := false;
action go() { duration := 1; [start] a := true; };
[all] contains c;
goal [end] not (a and b);
goal [end] b;
[start] b;
)");
    // The negation is pushed inwards, so not (a and b) is stored as a disjunction of negated
    // literals. Goals keep the order of the text, and the condition on b at start is not among
    // them.
    EXPECT_EQ(texts(p->goals), (std::vector<std::string>{"((not a) or (not b))", "b"}));
    // No action makes c true, yet it is listed: landmarks are collected from the statements
    // without asking whether they can be reached.
    EXPECT_EQ(texts(p->landmarks), (std::vector<std::string>{"c"}));
}

TEST_F(SetupTest, ProblemWithoutGoalsHasAnEmptyGoalListAndAnEmptyPlan) {
    auto p = planner("fluent boolean a := false;\n", "hadd");
    EXPECT_TRUE(p->goals.empty());
    auto plan = solve("fluent boolean a := false;\n", "hadd");
    // A null plan would mean that none was found. With no goal to meet, the result must be a plan
    // object with zero steps.
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->size(), 0u);
}

TEST_F(SetupTest, FluentIndexFollowsTheInitialValues) {
    auto p = planner(R"(
type T; instance T t1, t2;
fluent boolean on(T x);
fluent integer[0, 3] n;
[start] n := 2;
[start] on(t2) := true;
[start] on(t1) := false;
)");
    auto state = p->initial_state();
    // Positions follow the order of the initial assignments, not of the declarations or instances:
    // n is declared after on but assigned first, and t2 is assigned before t1.
    EXPECT_EQ(values(*p, *state), (std::vector<std::string>{"n=2", "on(t2)=true", "on(t1)=false"}));
}

TEST_F(SetupTest, InitialValueAtTimeZeroIsNoTimedLiteral) {
    // The same form with [5] is refused as a timed literal; at [0] the value simply becomes part
    // of the initial state.
    auto p = planner("fluent boolean a; [0] a := true; goal [end] a;\n");
    auto state = p->initial_state();
    EXPECT_EQ(values(*p, *state), (std::vector<std::string>{"a=true"}));
}

// hadd and hff keep only the actions reachable from the initial state that
// can affect a goal fluent; the other heuristics keep every action.
TEST_F(SetupTest, AdditiveHeuristicsPruneTheActions) {
    // All three actions can run from the initial state, as locked starts true. What sets make_b
    // apart is its effect: it writes b, while the goal reads a alone.
    const std::string text = R"(
fluent boolean a := false;
fluent boolean b := false;
fluent boolean c := false;
fluent boolean locked := true;
action make_a() { duration := 1; [start] a := true; };
action make_b() { duration := 1; [start] b := true; };
action locked_a() { duration := 1; [start] locked; [start] a := true; };
goal [end] a;
)";
    const std::vector<std::string> all = {"locked_a", "make_a", "make_b"};
    for (const char* h : {"hadd", "hff"}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(action_names(*planner(text, h)), (std::vector<std::string>{"locked_a", "make_a"}));
    }
    for (const char* h : {"hmax", "hlandmarks", "blind"}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(action_names(*planner(text, h)), all);
    }
}

// The free-variable-parameters compiler refuses plan-quality metrics; the
// planner looks for any plan and drops them first.
TEST_F(SetupTest, ProblemWithAMetricIsSolved) {
    auto plan = solve(R"(
fluent boolean a := false;
action go() :: ("cost", 3) { duration := 1; [start] a := true; };
goal [end] a;
::("metric", "minimize-action-cost", 1);
)");
    ASSERT_NE(plan, nullptr);
    // One step is needed because a starts false. The cost of 3 and the metric leave no trace in
    // the plan.
    EXPECT_EQ(step_names(*plan), (std::vector<std::string>{"go()"}));
}

}  // namespace
}  // namespace ruvel::testing
