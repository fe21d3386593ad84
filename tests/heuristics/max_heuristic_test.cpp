#include "heuristics/max_heuristic.h"

#include "heuristic_fixture.h"

namespace ruvel::testing {
namespace {

class MaxTest : public HeuristicTest {
protected:
    std::vector<std::string> values_of(const PossibleValues& values, Node* reference) {
        auto it = values.find(reference);
        if (it == values.end()) return {"<none>"};
        return sorted_texts(it->second);
    }
};

TEST_F(MaxTest, CountsTheLayersUntilEveryGoalCanBeTrue) {
    Node* plus_one = set(nv(), ef.make_plus(nv(), i(1)));
    Node* plus_three = set(nv(), ef.make_plus(nv(), i(3)));
    // a, wrapped 50,000 times in "not not x and a": deeper than a recursive
    // walk could follow.
    Node* deep_a = v("a");
    for (int k = 0; k < 50000; ++k) deep_a = both(no(no(deep_a)), v("a"));
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::vector<Node*> goals;
        std::vector<std::string> true_in_state;
        double expected;
    };
    std::vector<Case> cases = {
        {"no goals", {{"x", {}, {add("a")}}}, {}, {}, 0},
        {"goals already possible", {{"x", {}, {add("a")}}}, {v("a"), no(v("b"))}, {"a"}, 0},
        {"chain of three", {{"x", {}, {add("a")}}, {"y", {v("a")}, {add("b")}}, {"z", {v("b")}, {add("c")}}},
         {v("c")}, {}, 3},
        {"goals possible apart but never together", {{"x", {}, {add("a")}}}, {v("a"), no(v("a"))}, {}, 1},
        {"unreachable goal", {{"x", {}, {add("a")}}}, {v("b")}, {}, -1},
        {"the deepest goal counts, not the sum", {{"x", {}, {add("a"), add("b")}}, {"y", {v("a"), v("b")}, {add("c")}}},
         {v("c"), v("a")}, {}, 2},
        {"values outside the type's bounds are dropped", {{"x", {}, {plus_one}}}, {ef.make_gt(nv(), i(5))}, {}, -1},
        {"numeric goal within bounds", {{"x", {}, {plus_one}}}, {eq(nv(), i(2))}, {}, 2},
        {"a jump past the bound adds nothing", {{"x", {}, {plus_three}}}, {ef.make_gt(nv(), i(3))}, {}, -1},
        {"self assignment makes both values possible", {{"x", {}, {set(v("a"), v("a"))}}}, {v("a")}, {}, 1},
        {"a deep goal", {{"x", {}, {add("a")}}}, {deep_a}, {}, 1},
        {"a deep condition", {{"x", {}, {add("a")}}, {"y", {deep_a}, {add("b")}}}, {v("b")}, {}, 2},
    };
    FluentIndex index = full_index();
    for (const auto& c : cases) {
        HMax h(env, index, c.goals, steps(c.steps));
        EXPECT_EQ(h(state(index, c.true_in_state)), c.expected) << c.name;
    }
}

// Numeric fluents without bounds gain values in every layer; the layers end
// once a fluent holds more than kMaxNumericValues numbers (or too large a
// one) and may then be any number. The count stays a lower bound of the
// exact one, and a goal is a dead end only when it cannot be true even so.
class UnboundedMaxTest : public MaxTest {
protected:
    UnboundedMaxTest() {
        x = mf.make_fluent("x", mf.make_integer_type(), {}, {});
        r = mf.make_fluent("r", mf.make_rational_type(), {}, {});
        y = mf.make_fluent("y", mf.make_integer_type(integer(0), integer(100000)), {}, {});
        index = full_index();
        for (Node* r : {xv(), rv(), yv()}) index.emplace(r, index.size());
    }
    Node* xv() { return ef.make_fluent_reference(x, {}); }
    Node* rv() { return ef.make_fluent_reference(r, {}); }
    Node* yv() { return ef.make_fluent_reference(y, {}); }
    SearchState start_with_x(long value) { return state(index, {}, {{xv(), i(value)}, {rv(), i(1)}, {yv(), i(0)}}); }

    std::shared_ptr<FluentImpl> x, r, y;
    FluentIndex index;
};

TEST_F(UnboundedMaxTest, LayersEndOnNumericFluentsWithoutBounds) {
    const double widened = static_cast<double>(kMaxNumericValues);
    Step inc{"inc", {}, {set(xv(), ef.make_plus(xv(), i(1)))}};
    Node* huge = ef.make_integer_constant(integer(2).pow(200));
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::vector<Node*> goals;
        long x;
        double expected;
    };
    std::vector<Case> cases = {
        {"a near value of a counter", {inc}, {eq(xv(), i(3))}, 0, 3},
        {"a far value: the layer in which the counter widens", {inc}, {eq(xv(), i(1000))}, 0, widened},
        {"a value an increasing counter never takes is no dead end", {inc}, {eq(xv(), i(-1))}, 0, widened},
        {"a condition on the widened counter", {inc, {"x", {eq(xv(), i(1))}, {add("a")}}}, {v("a")}, 2, widened + 1},
        {"a boolean no action adds stays a dead end beside a counter", {inc}, {v("a")}, 0, -1},
        {"counting down", {{"dec", {}, {set(xv(), ef.make_minus(xv(), i(1)))}}}, {eq(xv(), i(-5))}, 0, 5},
        {"doubling", {{"double", {}, {set(xv(), ef.make_times(i(2), xv()))}}}, {eq(xv(), i(3))}, 1, widened},
        // 1, 2^200, then 2^400: too many bits.
        {"growing by a large factor", {{"grow", {}, {set(xv(), ef.make_times(xv(), huge))}}}, {eq(xv(), i(3))}, 1, 2},
        {"halving a rational", {{"halve", {}, {set(rv(), ef.make_div(rv(), q(2, 1)))}}}, {eq(rv(), i(0))}, 0,
         widened},
        {"a counter of a large bounded type", {{"up", {}, {set(yv(), ef.make_plus(yv(), i(1)))}}},
         {eq(yv(), i(100000))}, 0, widened},
    };
    for (const auto& c : cases) {
        HMax h(env, index, c.goals, steps(c.steps));
        EXPECT_EQ(h(start_with_x(c.x)), c.expected) << c.name;
    }
}

TEST_F(UnboundedMaxTest, TheFixpointEndsWithTheCounterAnyNumber) {
    HMax h(env, index, {v("a")}, steps({{"inc", {}, {set(xv(), ef.make_plus(xv(), i(1)))}}}));
    auto reached = h.assignments(start_with_x(0));
    EXPECT_TRUE(reached.at(xv()).count(any_number(ef)));
    EXPECT_EQ(values_of(reached, v("a")), std::vector<std::string>{"false"});
}

// A simulated effect's fluent takes every value of its type, read from the
// type alone: an ordinary effect of the same action whose values cannot be
// listed (a decrease without bounds) is evaluated as any other.
TEST_F(UnboundedMaxTest, ASimulatedEffectBesideADecreaseWithoutBounds) {
    auto dec = action("dec", {at_start(set(xv(), ef.make_minus(xv(), i(1))))}, {simulated({v("a")})});
    HMax h(env, index, {no(v("a")), eq(xv(), i(-2))}, classical({dec}));
    EXPECT_EQ(h(start_with_x(0)), 2);
    EXPECT_EQ(h(state(index, {"a"}, {{xv(), i(0)}, {rv(), i(1)}, {yv(), i(0)}})), 2);
}

TEST_F(MaxTest, AStateWithoutValuesIsADeadEnd) {
    HMax h(env, {}, {v("a")}, steps({{"x", {}, {add("a")}}}));
    SearchState empty(0, 1);
    EXPECT_EQ(h(empty), -1);
    EXPECT_TRUE(h.assignments(empty).empty());
}

TEST_F(MaxTest, AnEffectOnAParametrisedFluentReachesEveryArgumentTuple) {
    auto pos2 = mf.make_fluent("pos2", robot, {}, {});
    auto link = mf.make_fluent("link", boolean, {},
                               {std::make_shared<model::ParameterImpl>("x", robot),
                                std::make_shared<model::ParameterImpl>("y", robot)});
    Node* pos2_ref = ef.make_fluent_reference(pos2, {});
    FluentIndex index = full_index();
    index.emplace(pos2_ref, index.size());
    auto actions = steps({{"move", {}, {set(posv(), inst(r2)), set(pos2_ref, inst(r2))}},
                          {"connect", {}, {set(ef.make_fluent_reference(link, {posv(), pos2_ref}), t())}}});
    HMax h(env, index, {v("h")}, actions);
    SearchState s = state(index, {}, {{pos2_ref, inst(r1)}});
    auto reached = h.assignments(s);
    for (Node* x : {inst(r1), inst(r2)}) {
        for (Node* y : {inst(r1), inst(r2)}) {
            Node* pair = ef.make_fluent_reference(link, {x, y});
            EXPECT_EQ(values_of(reached, pair), std::vector<std::string>{"true"}) << text(pair);
        }
    }
}

TEST_F(MaxTest, AssignmentsStopWhenTheGoalsCanFirstBeTrue) {
    auto actions = steps({{"x", {}, {add("a")}}, {"y", {v("a")}, {add("b")}}, {"z", {v("b")}, {add("c")}}});
    FluentIndex index = full_index();
    HMax stop_at_a(env, index, {v("a")}, actions);
    auto reached = stop_at_a.assignments(state(index, {}));
    EXPECT_EQ(values_of(reached, v("a")), (std::vector<std::string>{"false", "true"}));
    EXPECT_EQ(values_of(reached, v("b")), std::vector<std::string>{"false"});
    HMax fixpoint(env, index, {v("h")}, actions);
    reached = fixpoint.assignments(state(index, {}));
    EXPECT_EQ(values_of(reached, v("c")), (std::vector<std::string>{"false", "true"}));
    // Without the layer count, assigning a fluent itself adds nothing.
    HMax self(env, index, {v("h")}, steps({{"x", {}, {set(v("a"), v("a"))}}}));
    EXPECT_EQ(values_of(self.assignments(state(index, {})), v("a")), std::vector<std::string>{"false"});
}

// An unset fluent has no possible value until an action gives it one: what
// reads it cannot be true before, and the layers count the assignments
// made, not the positions.
TEST_F(MaxTest, AnUnsetValueHasNoPossibleValue) {
    FluentIndex index = full_index();
    SearchState s(index.size(), 1);
    s.set_value(index, v("b"), f());
    EXPECT_EQ(HMax(env, index, {v("a")}, steps({{"x", {}, {add("a")}}}))(s), 1.0);
    EXPECT_EQ(HMax(env, index, {v("a")}, steps({{"x", {no(v("b"))}, {add("c")}}, {"y", {v("c")}, {add("a")}}}))(s),
              2.0);
    // x reads the unset c, which nothing gives a value.
    EXPECT_EQ(HMax(env, index, {v("b")}, steps({{"x", {v("c")}, {add("b")}}}))(s), -1.0);
    EXPECT_EQ(HMax(env, index, {no(v("a"))}, steps({}))(s), -1.0);
}

// Seeds a fluent with a value the state does not hold, as the temporal
// planner's variant seeds its stage fluents.
class SeedingMax : public HMax {
public:
    using HMax::HMax;
    PossibleValues initial_assignments(const SearchState& state) override {
        PossibleValues values = HMax::initial_assignments(state);
        values[seeded].insert(env_.expression_factory.make_boolean_constant(true));
        return values;
    }
    Node* seeded = nullptr;
};

TEST_F(MaxTest, EvaluationsStartFromTheOverriddenSeed) {
    FluentIndex index = full_index();
    SeedingMax h(env, index, {v("b")}, steps({{"x", {v("a")}, {add("b")}}}));
    h.seeded = v("a");
    EXPECT_EQ(h(state(index, {})), 1);
    EXPECT_EQ(values_of(h.assignments(state(index, {})), v("b")), (std::vector<std::string>{"false", "true"}));
}

}  // namespace
}  // namespace ruvel::testing
