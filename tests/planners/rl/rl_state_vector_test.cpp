// The simulator's indexes and the state vector built from them.
#include <sstream>

#include "core/errors.h"
#include "core/expression_printer.h"
#include "model/time_triggered_plan.h"
#include "planners/rl/rl_fixture.h"

namespace ruvel::testing {
namespace {

// Two actions: `a` runs 10 units with a condition over its whole run, a
// condition and an effect at its end (1 + 2 + 1 + 1 = 5 network slots);
// `b` has an effect at its start (2 slots).
const std::string two_actions =
    "fluent integer[0, 10] f := 0;\n"
    "fluent boolean done := false;\n"
    "action a() { duration := 10; [all] f >= 0; [end] f >= 0; [end] f := 3; };\n"
    "action b() { duration := 2; [start] done := true; };\n";

using RLStateVector = RLTest;

// The position of a fluent in the states' values, by its printed name.
std::size_t position(const tp::ftp::RLSimulator& sim, const std::string& name) {
    for (const auto& [reference, p] : sim.fluent_index) {
        std::ostringstream out;
        out << print_expression(reference);
        if (out.str() == name) return p;
    }
    ADD_FAILURE() << "no fluent " << name;
    return 0;
}

TEST_F(RLStateVector, AllPartsOffGiveAnEmptyVector) {
    auto sim = make(two_actions + "goal [end] f == 3;", Parts{});
    EXPECT_EQ(sim->get_state_size(), 0u);
    for (std::size_t n : {sim->fluents_number(), sim->actions_number(), sim->is_applicable_number(),
                          sim->was_applied_number(), sim->will_be_applicable_number(), sim->constants_number(),
                          sim->goals_number(), sim->tn_vec_size()}) {
        EXPECT_EQ(n, 0u);
    }
    EXPECT_TRUE(sim->get_state_as_float_vec(sim->initial_state()).empty());
    try {
        sim->get_goal_index("f");
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "InternalError: Found an unknown fluent: f");
    }
}

TEST_F(RLStateVector, PartsComeInTheirFixedOrderWithTheirLengths) {
    Parts all{true, true, true, true, true, true, true, true, true, true};
    auto sim = make(two_actions + "constant integer[0, 4] k := 1;\ngoal [end] f == 3;", all);
    EXPECT_EQ(sim->fluents_number(), 2u);
    EXPECT_EQ(sim->actions_number(), 3u);
    EXPECT_EQ(sim->is_applicable_number(), 2u);
    EXPECT_EQ(sim->was_applied_number(), 2u);
    EXPECT_EQ(sim->will_be_applicable_number(), 2u);
    EXPECT_EQ(sim->constants_number(), 1u);
    EXPECT_EQ(sim->goals_number(), 2u);
    EXPECT_EQ(sim->tn_vec_size(), 7u);
    EXPECT_EQ(sim->get_state_size(), 2u + 3 + 2 + 2 + 2 + 1 + 2 + 7 + 1 + 1);

    auto s0 = sim->initial_state();
    const std::size_t a = action_index(*sim, "a");
    auto s1 = sim->step(s0, a, true);
    ASSERT_TRUE(s1);
    const std::vector<float> v = sim->get_state_as_float_vec(s1);
    ASSERT_EQ(v.size(), sim->get_state_size());
    const std::size_t f = position(*sim, "f");
    const std::size_t done = position(*sim, "done");
    std::vector<float> expected(2);
    expected[f] = 0.0f;
    expected[done] = 0.0f;
    // Actions part: the end goal waits in the global group; `a` has three
    // events pending (its [all] condition closing, its end condition and its
    // end effect).
    std::vector<float> acts(3, 0.0f);
    acts[0] = 1;
    acts[1 + a] = 3;
    expected.insert(expected.end(), acts.begin(), acts.end());
    expected.insert(expected.end(), 2, 1.0f);  // both can start
    std::vector<float> applied(2, 0.0f);
    applied[a] = 1;
    expected.insert(expected.end(), applied.begin(), applied.end());
    expected.insert(expected.end(), 2, 1.0f);  // both can start later
    expected.push_back(0.25f);                // k = 1 in [0, 4]
    std::vector<float> goals(2, -1.0f);
    goals[f] = 0.3f;
    expected.insert(expected.end(), goals.begin(), goals.end());
    expected.insert(expected.end(), 7, 0.0f);  // nothing happened before a's start
    expected.push_back(11.01f);                // the plan ends 1 + epsilon after a
    expected.push_back(1.0f);                  // blind: f = g = 1
    ASSERT_EQ(v.size(), expected.size());
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], expected[i], 1e-5) << "entry " << i;
}

TEST_F(RLStateVector, OnlyMakespanAndHeuristicPutTheMakespanFirst) {
    Parts p;
    p.heuristic = true;
    p.makespan = true;
    auto sim = make(two_actions, p);
    auto s1 = sim->step(sim->initial_state(), action_index(*sim, "b"), true);
    const std::vector<float> v = sim->get_state_as_float_vec(s1);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0], 3.01f, 1e-5);
    EXPECT_EQ(v[1], 1.0f);
}

TEST_F(RLStateVector, FluentsAreScaledByTheirTypes) {
    Parts p;
    p.fluents = true;
    auto sim = make(
        "type T;\ntype U;\ninstance T t1, t2;\ninstance U u1;\n"
        "fluent boolean yes := true;\n"
        "fluent boolean no := false;\n"
        "fluent integer[1, 5] i := 3;\n"
        "fluent float[0.0, 2.0] r := 0.5;\n"
        // A user-type fluent ranges over every instance of the problem.
        "fluent U which := u1;\n"
        "fluent T other := t2;\n"
        "fluent integer[3, 3] fixed := 3;\n"
        // Only fluents something writes have a position: the others are
        // compiled into the actions.
        "action update() { duration := 1; [end] yes := true; [end] no := false; [end] i := 3; [end] r := 0.5; "
        "[end] which := u1; [end] other := t2; [end] fixed := 3; };\n",
        p);
    const std::vector<float> v = sim->get_state_as_float_vec(sim->initial_state());
    ASSERT_EQ(v.size(), sim->fluents_number());
    struct Case {
        const char* fluent;
        float expected;
    };
    // Instances are numbered by name over all types: t1 0, t2 1, u1 2.
    const Case cases[] = {{"yes", 1}, {"no", 0},         {"i", 0.5f},     {"r", 0.25f},
                          {"which", 2.0f / 3}, {"other", 1.0f / 3}, {"fixed", 0}};
    for (const Case& c : cases) EXPECT_NEAR(v.at(position(*sim, c.fluent)), c.expected, 1e-6) << c.fluent;
}

TEST_F(RLStateVector, AFluentWithoutBoundsIsRefusedOnlyWhenScaled) {
    const std::string problem =
        "fluent integer n := 0;\nfluent boolean b := false;\n"
        "action up() { duration := 1; [start] n := n + 1; [end] b := true; };\n";
    Parts fluents;
    fluents.fluents = true;
    Parts goals;
    goals.goals = true;
    for (const Parts& p : {fluents, goals}) {
        try {
            make(problem, p);
            FAIL();
        } catch (const InvalidParameterError& e) {
            EXPECT_NE(std::string(e.what()).find("cannot scale the fluent n"), std::string::npos) << e.what();
        }
    }
    Parts others;
    others.actions = true;
    EXPECT_EQ(make(problem, others)->get_state_size(), 2u);
}

TEST_F(RLStateVector, GoalVectorHoldsTheScaledGoalValuePerFluent) {
    Parts p;
    p.goals = true;  // without the fluents part the goals still have a length
    auto sim = make(two_actions + "goal [end] f == 3;\ngoal [end] done;", p);
    EXPECT_EQ(sim->goals_number(), 2u);
    EXPECT_EQ(sim->get_state_size(), 2u);
    const std::vector<float> v = sim->get_state_as_float_vec(sim->initial_state());
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[sim->get_goal_index("f")], 0.3f, 1e-6);
    // A bare Boolean goal is no goal conjunct.
    EXPECT_EQ(v[sim->get_goal_index("done")], -1.0f);
    EXPECT_EQ(sim->goal_conjuncts().size(), 1u);
}

TEST_F(RLStateVector, GoalLookupsLeaveTheFluentIndexAsItWas) {
    Parts p;
    p.goals = true;
    // The fluent on the right; a goal over a fluent that never has a value,
    // whose position holds none.
    struct Case {
        std::string goals;
        float f_entry;
        std::size_t positions;
    };
    const std::vector<Case> cases = {
        {"goal [end] 3 == f;", 0.3f, 2},
        {"fluent integer[0, 10] never;\ngoal [end] never == 4;\ngoal [end] f == 3;", 0.3f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goals);
        auto sim = make(two_actions + c.goals, p);
        // Reading a goal adds no entry.
        EXPECT_EQ(sim->fluent_index.size(), c.positions);
        for (const auto& [reference, position] : sim->fluent_index)
            EXPECT_TRUE(env.expression_factory.is_fluent_reference(reference)) << print_expression(reference);
        const std::vector<float> v = sim->get_state_as_float_vec(sim->initial_state());
        ASSERT_EQ(v.size(), c.positions);
        EXPECT_NEAR(v[sim->get_goal_index("f")], c.f_entry, 1e-6);
        EXPECT_EQ(v[sim->get_goal_index("done")], -1.0f);
        EXPECT_EQ(sim->fluent_index.size(), c.positions);
    }
}

TEST_F(RLStateVector, ConstantsAreListedByNameAndArgumentAndIndexedByVectorPosition) {
    Parts p;
    p.constants = true;
    auto sim = make(
        "type T;\ntype E;\ninstance T t1, t2;\n"
        "constant integer[0, 10] a := 5;\n"
        "constant boolean c(boolean x);\nc(true) := false;\nc(false) := true;\n"
        "constant integer[0, 4] d(T x);\nd(t1) := 1;\nd(t2) := 4;\n"
        // No instance of E: e contributes nothing.
        "constant boolean e(E x);\ne(*) := true;\n",
        p);
    const std::vector<float> v = sim->get_state_as_float_vec(sim->initial_state());
    EXPECT_EQ(v, (std::vector<float>{0.5f, 0, 1, 0.25f, 1}));
    struct Case {
        const char* name;
        std::size_t index;
    };
    const Case cases[] = {{"a", 0}, {"c(true)", 1}, {"c(false)", 2}, {"d(t1)", 3}, {"d(t2)", 4}};
    for (const Case& c : cases) EXPECT_EQ(sim->get_constant_index(c.name), c.index) << c.name;
    EXPECT_THROW(sim->get_constant_index("e(t1)"), InternalError);
}

TEST_F(RLStateVector, EveryActionGetsOneNetworkSlotPerEvent) {
    struct Case {
        const char* body;
        std::size_t slots;
    };
    const Case cases[] = {
        {"[start] p;", 1},                              // part of the start event
        {"[start] p := true;", 2},                      // one effect instant
        {"[start] p := true; [start] q := true;", 2},   // merged into one effect
        {"[end] p;", 2},                                // a condition at the end
        {"[all] p;", 3},                                // opened and closed
        {"[all] p; [end] q; [end] p := false;", 5},
        {"[start + 1] q; [end - 1] p := true;", 3},
    };
    Parts p;
    p.tn = true;
    for (const Case& c : cases) {
        // `w` writes p and q, so that conditions on them stay in x; it has
        // slots of its own (a start and one effect instant).
        auto sim = make(std::string("fluent boolean p := true;\nfluent boolean q := true;\n"
                                    "action w() { duration := 1; [start] p := true; [start] q := true; };\n"
                                    "action x() { duration := 5; ") +
                            c.body + " };",
                        p);
        EXPECT_EQ(sim->tn_vec_size(), c.slots + 2) << c.body;
        EXPECT_EQ(sim->tn_representation(sim->initial_state().get()), std::vector<float>(c.slots + 2, 0.0f))
            << c.body;
    }
}

// An action placed at time 2 by a plan replay: its start slot counts from
// the last moment no action was open, until that action has ended.
TEST_F(RLStateVector, NetworkPartMeasuresEventsFromTheLastIdleMoment) {
    // `w` writes p, so that x keeps its end condition; w's two slots come
    // before x's.
    const std::string action =
        "fluent boolean p := true;\nfluent boolean q := false;\n"
        "action w() { duration := 1; [start] p := true; };\n"
        "action x() { duration := 8; [start + 3] q := true; [end] p; };\n";
    struct Case {
        const char* goal;
        std::vector<float> slots;  // start, effect, end condition
    };
    const Case cases[] = {
        // The last replayed event is x's end condition at 10, the reference
        // time, which is not recorded; x opened at 2 is still open: its start
        // reads 1 + 0 and its effect 1 + 3.
        {"", {1, 4, 0}},
        // The goal at the end of the plan comes after x ended at 10: the base
        // moves to 10, the start and the effect read 0 and the end condition,
        // at the base time, 1.
        {"goal [end] q;", {0, 0, 1}},
    };
    Parts p;
    p.tn = true;
    for (const Case& c : cases) {
        auto sim = make(action + c.goal, p);
        TimeTriggeredPlan plan(env);
        plan.add_step(std::make_shared<TimeTriggeredStep>(rational(2), sim->action_list().at(1), std::vector<Node*>(),
                                                          rational(8), nullptr, nullptr));
        std::unique_ptr<tp::ftp::SearchState<double>> s(sim->replay_compiled_plan(plan));
        const std::vector<float> v = sim->get_state_as_float_vec(s.get());
        ASSERT_EQ(v.size(), 5u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(v[2 + i], c.slots[i], 1e-5) << c.goal << " slot " << i;
    }
}

TEST_F(RLStateVector, ActionsAppliedAndApplicablePartsFollowTheState) {
    Parts p;
    p.actions = true;
    p.is_applicable = true;
    p.was_applied = true;
    p.will_be_applicable = true;
    // `late` needs q, which only `a` gives; `never` needs r, which only
    // `never` itself gives. The reachability analysis runs until the goal
    // can hold, which takes `a` and then `late`.
    auto sim = make(
        "fluent boolean q := false;\nfluent boolean r := false;\nfluent boolean s := false;\n"
        "action a() { duration := 2; [end] q := true; };\n"
        "action late() { duration := 2; [start] q; [end] s := true; };\n"
        "action never() { duration := 2; [all] r; [end] r := true; };\n"
        "goal [end] s;\n",
        p);
    const std::size_t a = action_index(*sim, "a");
    const std::size_t late = action_index(*sim, "late");
    const std::size_t never = action_index(*sim, "never");
    auto part = [&](const std::vector<float>& v, std::size_t which, std::size_t i) {
        // actions part: 4 entries, then three parts of 3.
        return which == 0 ? v.at(i) : v.at(4 + 3 * (which - 1) + i);
    };
    auto s0 = sim->initial_state();
    std::vector<float> v = sim->get_state_as_float_vec(s0);
    ASSERT_EQ(v.size(), sim->get_state_size());
    EXPECT_EQ(part(v, 0, 0), 1.0f) << "the goal waits for the end";
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(part(v, 0, i), 0.0f) << "no action running";
    EXPECT_EQ(part(v, 1, a), 1.0f);
    EXPECT_EQ(part(v, 1, late), 0.0f);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(part(v, 2, i), 0.0f) << "nothing applied";
    EXPECT_EQ(part(v, 3, a), 1.0f);
    EXPECT_EQ(part(v, 3, late), 1.0f);
    EXPECT_EQ(part(v, 3, never), 0.0f);

    auto s1 = sim->step(s0, a, false);
    ASSERT_TRUE(s1);
    v = sim->get_state_as_float_vec(s1);
    EXPECT_EQ(part(v, 0, 1 + a), 1.0f) << "a's end effect is pending";
    EXPECT_EQ(part(v, 2, a), 1.0f);
    EXPECT_EQ(part(v, 2, late), 0.0f);
}

// A fluent without a value reads as -1, and what reads it, directly or as
// the argument of another fluent, is neither applicable nor reachable, under
// every heuristic the simulator can be given.
TEST_F(RLStateVector, FluentsWithoutAValueAreToldApartAndMakeNothingApplicable) {
    Parts p;
    p.fluents = true;
    p.is_applicable = true;
    p.will_be_applicable = true;
    p.heuristic = true;
    const std::string problem =
        "type Obj;\ninstance Obj o1, o2;\nfluent integer[0, 5] n(Obj x);\nn(o1) := 1;\n"
        "fluent Obj w;\nfluent boolean u;\nfluent boolean g := false;\nfluent boolean h := false;\n"
        "action put() { duration := 1; [end] w := o2; };\n"
        "action go() { duration := 1; [start] n(w) > 0; [end] g := true; };\n"
        "action use() { duration := 1; [start] u; [end] g := true; };\n"
        "action give() { duration := 1; [start] h; [end] u := true; };\n"
        "goal [end] g;\n";
    for (const char* heuristic : {"blind", "hff", "hadd", "hmax", "hlandmarks", "hsize"}) {
        SCOPED_TRACE(heuristic);
        env.configuration.set_value("ftp-heuristic", std::vector<std::string>{heuristic});
        auto sim = make(problem, p);
        auto s0 = sim->initial_state();
        ASSERT_TRUE(s0);
        std::vector<float> v = sim->get_state_as_float_vec(s0);
        ASSERT_EQ(v.size(), sim->get_state_size());
        EXPECT_EQ(v.at(position(*sim, "w")), -1.0f);
        EXPECT_EQ(v.at(position(*sim, "u")), -1.0f);
        const auto& actions = sim->action_list();
        const std::size_t applicable = sim->fluent_index.size();
        const std::size_t reachable = applicable + actions.size();
        for (std::size_t i = 0; i < actions.size(); ++i) {
            SCOPED_TRACE(actions[i]->name());
            const float expected = actions[i]->name() == "put" ? 1.0f : 0.0f;  // give needs h, never true
            EXPECT_EQ(v.at(applicable + i), expected);
            EXPECT_EQ(v.at(reachable + i), expected);
        }
        auto s1 = sim->step(s0, action_index(*sim, "put"), false);
        ASSERT_TRUE(s1);
        EXPECT_NO_THROW(sim->get_state_as_float_vec(s1));
    }
}

TEST_F(RLStateVector, ReadingAStateLeavesItsNetworkAndTheInterpreterAlone) {
    Parts p;
    p.tn = true;
    p.makespan = true;
    auto sim = make(two_actions, p);
    auto s1 = sim->step(sim->initial_state(), action_index(*sim, "a"), false);
    // A path whose last occurrence the network has never met.
    tp::ftp::SearchState<double> odd(*s1);
    odd.add_to_path(tp::ftp::EventInstance(sim->end_plan_event, 99));
    const std::size_t ids = sim->interpreter.ids.size();
    const std::size_t labels = odd.tn->labels.size();
    const std::vector<float> v = sim->get_state_as_float_vec(&odd);
    EXPECT_EQ(sim->interpreter.ids.size(), ids);
    EXPECT_EQ(odd.tn->labels.size(), labels);
    // Read as time 0: nothing happened before it.
    EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 7), std::vector<float>(7, 0.0f));
}

TEST_F(RLStateVector, InstancesAreNumberedByName) {
    auto sim = make("type T;\ninstance T b, a;\nfluent T x := b;\n", Parts{});
    model::ExpressionFactory& f = env.expression_factory;
    auto number = [&](const char* name) {
        return f.get_rational_constant(sim->instance(f.make_instance_reference(sim->problem->instance_map.at(name))));
    };
    EXPECT_EQ(number("a"), rational(0));
    EXPECT_EQ(number("b"), rational(1));
    try {
        sim->instance(f.make_integer_constant(integer(1)));
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "InternalError: Found an instance '1' that has not been translated");
    }
}

}  // namespace
}  // namespace ruvel::testing
