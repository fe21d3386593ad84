// States of the simple planner: the initial state, the goal test,
// applicability and successors.
#include "planners/zavudod/zavudod_fixture.h"

#include "model/expression_evaluator.h"
#include "model/model_factory.h"

namespace ruvel::testing {
namespace {

// Checks single search steps without running a search: a state comes from initial_state, an action
// is built by hand, and apply gives a successor or null. The helpers work on the planner in p,
// which SetUp builds from kText, and they read p when called. A test that needs another problem
// therefore replaces p first and only then asks for states, references and actions. Values are
// compared in index order, and landmarks by their position in the planner's list. Successors keep
// a plain pointer to their parent, so the parent state has to stay alive as long as they are used.
class StatesTest : public ZavudodTest {
protected:
    // A problem with a boolean pair, a bounded counter, an object-valued
    // fluent and a landmark, solved by nothing in particular.
    const std::string kText = R"(
type T; instance T t1, t2;
fluent boolean a := false;
fluent boolean b := true;
fluent integer[0, 5] n := 4;
fluent T pick := t2;
fluent boolean on(T x);
[start] on(t1) := false;
[start] on(t2) := false;
[all] contains b;
[all] contains a;
goal [end] b;
goal [end] a;
)";

    // Runs before each test on a new fixture object, so a test may replace p or change its width
    // without touching the others.
    void SetUp() override { p = planner(kText); }

    // The name is looked up in the problem p holds at the time of the call. After p is replaced,
    // nodes made earlier still belong to the old problem.
    Node* ref(const std::string& name, const std::vector<Node*>& args = {}) {
        return ef.make_fluent_reference(p->problem->fluents.at(name), args);
    }
    Node* inst(const std::string& name) { return ef.make_instance_reference(p->problem->instance_map.at(name)); }
    Node* at_start(Node* body) { return ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()), body); }
    // A classical action of the planner's problem with the given conditions
    // and effects, all at start.
    ClassicalAction action(const std::string& name, const std::vector<Node*>& conditions,
                           const std::vector<Node*>& effects,
                           const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& simulated = {}) {
        // Every action gets duration 1. Conditions and effects then go into one list with the same
        // timing, and what tells them apart is that an effect is an assignment.
        std::vector<Node*> expressions{ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(1))};
        for (Node* c : conditions) expressions.push_back(at_start(c));
        for (Node* e : effects) expressions.push_back(at_start(e));
        return ClassicalAction(p->problem, env.model_factory->make_action(name, {}, false, {}, expressions, simulated));
    }
    // The evaluator must be bound to the same state that is passed as parent, since conditions,
    // assigned values and fluent arguments are all read from it. Null means there is no successor:
    // a condition failed, a value left its bounds or, with a width set, nothing in the state was
    // new.
    std::unique_ptr<zavudod::SearchState> successor(ClassicalAction& a, zavudod::SearchState& parent) {
        ExpressionEvaluator evaluator(env, p->interpretation, parent);
        return p->apply(a, &parent, evaluator);
    }
    // Evaluates the conditions alone; no successor is built, so effects that would fail go
    // unnoticed here.
    bool applicable(ClassicalAction& a, zavudod::SearchState& state) {
        ExpressionEvaluator evaluator(env, p->interpretation, state);
        return p->is_applicable(a, evaluator);
    }

    std::unique_ptr<Planner> p;
};

TEST_F(StatesTest, InitialStateHoldsTheInitialValuesLandmarksAndGoalCount) {
    auto s = p->initial_state();
    EXPECT_EQ(values(*p, *s), (std::vector<std::string>{"a=false", "b=true", "n=4", "pick=t2", "on(t1)=false",
                                                        "on(t2)=false"}));
    // Landmarks are numbered in the order of the contains statements, so 0 is b and 1 is a.
    // Initially b is true and a is false, which gives the set {0} and one goal reached out of two;
    // check is therefore false.
    EXPECT_EQ(s->achieved_landmarks(), (std::set<std::size_t>{0}));
    EXPECT_EQ(s->achieved_goals(), 1u);
    EXPECT_EQ(s->g(), 0);
    EXPECT_EQ(s->parent(), nullptr);
    EXPECT_EQ(s->last_action(), nullptr);
    EXPECT_FALSE(p->check(*s));
}

TEST_F(StatesTest, ApplicabilityFollowsTheConditions) {
    auto s = p->initial_state();
    struct Case {
        const char* name;
        std::vector<Node*> conditions;
        bool applicable;
    };
    // The values to test against are a=false, b=true, n=4 and pick=t2. The empty list holds
    // trivially, n >= 4 sits exactly on its limit, and the pair b, a makes sure that evaluation
    // goes on after a first condition that holds.
    const std::vector<Case> cases = {
        {"no condition", {}, true},
        {"true literal", {ref("b")}, true},
        {"false literal", {ref("a")}, false},
        {"false literal after a true one", {ref("b"), ref("a")}, false},
        {"negated literal", {ef.make_not(ref("a"))}, true},
        {"object equality", {ef.make_equals(ref("pick"), inst("t2"))}, true},
        {"other object", {ef.make_equals(ref("pick"), inst("t1"))}, false},
        {"comparison", {ef.make_ge(ref("n"), ef.make_integer_constant(4))}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The action has no effects, so a null successor below can't come from a value out of
        // bounds.
        auto a = action("go", c.conditions, {});
        EXPECT_EQ(applicable(a, *s), c.applicable);
        // The search's own path through apply agrees.
        EXPECT_EQ(successor(a, *s) != nullptr, c.applicable);
    }
}

TEST_F(StatesTest, ConditionThatIsNoBooleanIsAnError) {
    auto s = p->initial_state();
    // The condition evaluates to 4, neither true nor false. It has to raise an error and not count
    // as a condition that fails.
    auto a = action("go", {ref("n")}, {});
    EXPECT_EQ(error_text([&] { applicable(a, *s); }), "InvalidParameterError: A boolean constant was expected");
}

// An argument outside its parameter's domain makes the action inapplicable
// instead of failing: f(n) with n = 4 on a parameter of integer[0, 2]. An
// effect on such a reference names a fluent the index lacks.
TEST_F(StatesTest, ArgumentOutsideItsDomainMakesTheActionInapplicable) {
    auto problem = parse(R"(
fluent integer[0, 5] n := 4;
fluent boolean f(integer[0, 2] i);
[start] f(0) := true;
[start] f(1) := true;
[start] f(2) := true;
)");
    env.configuration.set_value("zavudod-heuristic", std::string("blind"));
    // From here on ref looks names up in the new problem, so the planner must be replaced before
    // the first action is built.
    p = std::make_unique<Planner>(env, problem, 0, CustomHeuristicFunction{});
    auto s = p->initial_state();
    // With n = 4 the condition reads f(4), outside integer[0, 2]. That counts as a condition that
    // fails, so both paths report the action as inapplicable without throwing.
    auto reads = action("reads", {ref("f", {ref("n")})}, {});
    EXPECT_FALSE(applicable(reads, *s));
    EXPECT_EQ(successor(reads, *s), nullptr);
    // No condition stands in the way here, so apply gets as far as the effect. Its target also
    // becomes f(4), which has no position to write to, and the result is an error where the read
    // gave null.
    auto writes = action("writes", {}, {ef.make_assign(ref("f", {ref("n")}), ef.make_boolean_constant(false))});
    EXPECT_EQ(error_text([&] { successor(writes, *s); }), "InternalError: Found an unexpected fluent: f(4)");
}

TEST_F(StatesTest, SuccessorCarriesValuesPathAndProgress) {
    auto s = p->initial_state();
    // The last two effects depend on the parent's values: n becomes 4 + 1 = 5, still within its
    // bound, and on(pick) is resolved through pick=t2, so it writes on(t2) and leaves on(t1)
    // alone.
    auto a = action("go", {}, {ef.make_assign(ref("a"), ef.make_boolean_constant(true)),
                               ef.make_assign(ref("b"), ef.make_boolean_constant(false)),
                               ef.make_assign(ref("n"), ef.make_plus(ref("n"), ef.make_integer_constant(1))),
                               ef.make_assign(ref("on", {ref("pick")}), ef.make_boolean_constant(true))});
    auto next = successor(a, *s);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(values(*p, *next), (std::vector<std::string>{"a=true", "b=false", "n=5", "pick=t2", "on(t1)=false",
                                                           "on(t2)=true"}));
    EXPECT_EQ(next->parent(), s.get());
    EXPECT_EQ(next->last_action(), a.action());
    EXPECT_EQ(next->g(), 1);
    // Landmark b held in the parent and stays reached; a is reached now. Only
    // goal a holds.
    EXPECT_EQ(next->achieved_landmarks(), (std::set<std::size_t>{0, 1}));
    // The count is taken anew from the current values: a was gained and b lost, so it stays at 1.
    // The landmark set, in contrast, only grows along a path.
    EXPECT_EQ(next->achieved_goals(), 1u);
    EXPECT_FALSE(p->check(*next));
    // The parent is unchanged.
    EXPECT_EQ(values(*p, *s)[0], "a=false");
}

TEST_F(StatesTest, IntegerFluentLeavingItsBoundsGivesNoSuccessor) {
    auto s = p->initial_state();
    struct Case {
        long value;
        bool kept;
    };
    // Both bounds belong to the range: 5 and 0 are kept, 6 and -1 are dropped. Leaving the range
    // gives null and no error, so the search can just skip such an action.
    for (const Case& c : {Case{5, true}, Case{6, false}, Case{0, true}, Case{-1, false}}) {
        SCOPED_TRACE(c.value);
        auto a = action("set", {}, {ef.make_assign(ref("n"), ef.make_integer_constant(c.value))});
        EXPECT_EQ(successor(a, *s) != nullptr, c.kept);
    }
}

TEST_F(StatesTest, EffectOnAFluentWithoutInitialValueIsAnError) {
    // The fluent free is declared but never given a value. Positions come from the initial values,
    // so it has none, and writing to it fails even though the problem knows the fluent.
    auto problem = parse("fluent boolean a := false;\nfluent boolean free;\n");
    env.configuration.set_value("zavudod-heuristic", std::string("blind"));
    p = std::make_unique<Planner>(env, problem, 0, CustomHeuristicFunction{});
    auto s = p->initial_state();
    auto a = action("go", {}, {ef.make_assign(ref("free"), ef.make_boolean_constant(true))});
    EXPECT_EQ(error_text([&] { successor(a, *s); }), "InternalError: Found an unexpected fluent: free");
}

TEST_F(StatesTest, ActionsWithEqualEffectsGiveEqualSuccessors) {
    auto s = p->initial_state();
    auto first = action("first", {}, {ef.make_assign(ref("a"), ef.make_boolean_constant(true))});
    // It differs from first in name and in a condition that holds in s. Neither may show in the
    // result, because the states are compared by values and landmarks and not by the action that
    // led to them.
    auto second = action("second", {ref("b")}, {ef.make_assign(ref("a"), ef.make_boolean_constant(true))});
    auto x = successor(first, *s);
    auto y = successor(second, *s);
    ASSERT_TRUE(x && y);
    EXPECT_TRUE(zavudod::SSEquality()(x.get(), y.get()));
    EXPECT_EQ(zavudod::SSHasher()(x.get()), zavudod::SSHasher()(y.get()));
}

// The search tells states apart by the positions actions may write (given
// a list, hash and equality read only the positions in it) and by the
// landmarks their paths reached.
TEST_F(StatesTest, HashAndEqualityReadChosenPositionsAndReachedLandmarks) {
    auto s = p->initial_state();
    auto set_n = action("set_n", {}, {ef.make_assign(ref("n"), ef.make_integer_constant(5))});
    auto x = successor(set_n, *s);
    ASSERT_TRUE(x);
    // The position is taken from the planner's own index, so the test does not rely on where n
    // happens to be.
    const std::size_t n = p->interpretation.at(ref("n"));
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < s->size(); ++i) {
        if (i != n) others.push_back(i);
    }
    // Lists every position explicitly, to be set against others. The hash and equality objects
    // below take the address of these vectors, which must outlive them.
    const std::vector<std::size_t> all = [&] {
        std::vector<std::size_t> v(s->size());
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = i;
        return v;
    }();
    // The states differ in n alone, 5 against 4, and both have reached landmark 0. Without n in
    // the list they are equal and must hash alike; with it they are told apart.
    EXPECT_TRUE((zavudod::SSEquality{&others})(x.get(), s.get()));
    EXPECT_EQ((zavudod::SSHasher{&others})(x.get()), (zavudod::SSHasher{&others})(s.get()));
    EXPECT_FALSE((zavudod::SSEquality{&all})(x.get(), s.get()));
    EXPECT_NE((zavudod::SSHasher{&all})(x.get()), (zavudod::SSHasher{&all})(s.get()));
    // Without a list the whole state is compared, so the change of n is seen.
    EXPECT_FALSE(zavudod::SSEquality()(x.get(), s.get()));
    // A path that reached another landmark makes another search node.
    zavudod::SearchState y(*s);
    // The copy starts out equal to s in values and landmarks. Marking landmark 1 turns {0} into
    // {0, 1} while every value stays the same, so the difference below comes from the landmarks
    // alone.
    y.set_landmark_achieved(1);
    EXPECT_FALSE((zavudod::SSEquality{&all})(&y, s.get()));
    EXPECT_NE((zavudod::SSHasher{&all})(&y), (zavudod::SSHasher{&all})(s.get()));
}

TEST_F(StatesTest, SimulatedEffectWritesItsValuesAndCountsForNovelty) {
    std::vector<const SearchState*> seen;
    auto effect = std::make_shared<model::SimulatedEffectImpl>();
    effect->timing = ef.make_start_anchor();
    // The function returns one value for each fluent listed here, matched by position.
    effect->fluents = {ref("n")};
    // The callback holds seen by reference, so the effect must not be run after this test ends.
    // Its arguments are empty because the action has no parameters.
    effect->function = [&](const SearchState* state, const FluentIndex&, const std::vector<Node*>& args) {
        seen.push_back(state);
        EXPECT_TRUE(args.empty());
        return std::vector<Node*>{ef.make_integer_constant(2)};
    };
    auto a = action("sim", {}, {}, {effect});
    auto s = p->initial_state();
    auto next = successor(a, *s);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(values(*p, *next)[2], "n=2");
    // One entry means that apply ran the function once, and it was given the parent state and not
    // the successor being built.
    EXPECT_EQ(seen, (std::vector<const SearchState*>{s.get()}));

    // With a width, what the simulated effect wrote makes the successor new
    // the first time only.
    p->width = 1;
    EXPECT_NE(successor(a, *s), nullptr);
    EXPECT_EQ(successor(a, *s), nullptr);
}

}  // namespace
}  // namespace ruvel::testing
