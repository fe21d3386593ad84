/*
 * Tests what an action reports about itself: whether its duration is uncertain, which of its
 * expressions are timed off the start and end anchors, whether a quantifier or continuous change
 * occurs in it, and how it prints, sorts, hashes and compares. Small helpers build expression
 * nodes, and action() wraps a list of them into a named action whose queries are then checked.
 * GoogleTest builds the fixture afresh for each test, so the members one test changes do not carry
 * over to the next. Some checks turn on whether two nodes are the same node, not merely equal in
 * value.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model_fixture.h"

namespace ruvel::testing {
namespace {

class Actions : public ModelFixture {
protected:
    std::shared_ptr<model::ActionImpl> action(const std::string& name, const std::vector<Node*>& expressions) {
        return mf.make_action(name, {}, false, {}, expressions, {});
    }
    Node* num(long v) { return ef.make_integer_constant(integer(v)); }
    Node* start() { return ef.make_start_anchor(); }
    Node* end() { return ef.make_end_anchor(); }
    // Builds `duration :in [lo, hi]` with both bounds included. The bounds are handed on as they
    // are, so passing the same value twice gives an interval of one duration.
    Node* in_duration(Node* lo, Node* hi) {
        return ef.make_in_assign(ef.make_duration_anchor(), ef.make_closed_interval(lo, hi));
    }
    Node* at_r1() { return ef.make_fluent_reference(at, {ef.make_instance_reference(r1)}); }
};

TEST_F(Actions, TemporalUncertaintyDependsOnTheIntervalBounds) {
    // With false, an `:in` on the duration is enough to count; with true, its bounds must differ
    // as well. So [5, 10] is uncertain both ways, while [5, 5] is uncertain only under false.
    auto uncertain = action("a", {in_duration(num(5), num(10))});
    EXPECT_TRUE(uncertain->is_temporally_uncertain(false));
    EXPECT_TRUE(uncertain->is_temporally_uncertain(true));
    auto certain = action("b", {in_duration(num(5), num(5))});
    EXPECT_TRUE(certain->is_temporally_uncertain(false));
    EXPECT_FALSE(certain->is_temporally_uncertain(true));
    // Equal in value but different nodes: uncertain.
    auto mixed = action("c", {in_duration(num(5), ef.make_rational_constant(rational(5)))});
    EXPECT_TRUE(mixed->is_temporally_uncertain(true));
    // The `:in` sits below a timing here and must still be found.
    auto timed = action("d", {ef.make_temporal_expression(ef.make_point_interval(start()), in_duration(num(1), num(2)))});
    EXPECT_TRUE(timed->is_temporally_uncertain(true));
    // A point interval has one bound serving as both ends, so it answers as [5, 5] does.
    auto point = action("e", {ef.make_in_assign(ef.make_duration_anchor(), ef.make_point_interval(num(4)))});
    EXPECT_TRUE(point->is_temporally_uncertain(false));
    EXPECT_FALSE(point->is_temporally_uncertain(true));
    EXPECT_FALSE(action("f", {at_r1()})->is_temporally_uncertain(false));
}

TEST_F(Actions, IntermediateEffectsAreTimedAwayFromTheAnchors) {
    auto cond = ef.make_temporal_expression(ef.make_closed_interval(start(), end()), at_r1());
    auto effect = ef.make_temporal_expression(ef.make_point_interval(end()),
                                              ef.make_assign(at_r1(), ef.make_boolean_constant(false)));
    // Opening the lower end does not move the bound off its anchor, so (start, end] counts no more
    // than [start, end].
    auto left_open = ef.make_temporal_expression(ef.make_left_open_interval(start(), end()), at_r1());
    auto untimed = ef.make_assign(at_r1(), ef.make_boolean_constant(true));
    auto plain = action("plain", {cond, effect, left_open, untimed});
    EXPECT_FALSE(plain->has_intermediate_effects());
    EXPECT_TRUE(plain->intermediate_expressions().empty());

    auto late_cond = ef.make_temporal_expression(ef.make_closed_interval(ef.make_plus(start(), num(1)), end()), at_r1());
    auto mid_effect = ef.make_temporal_expression(ef.make_point_interval(ef.make_plus(start(), num(2))),
                                                  ef.make_assign(at_r1(), ef.make_boolean_constant(true)));
    // An assignment over [start, end - 1] counts by its first bound only.
    auto assign_over = ef.make_temporal_expression(ef.make_closed_interval(start(), ef.make_minus(end(), num(1))),
                                                   ef.make_assign(at_r1(), ef.make_boolean_constant(true)));
    // Unlike the assignment over the same interval, a condition is judged by its upper bound too,
    // so end - 1 makes this one intermediate.
    auto cond_early_end =
        ef.make_temporal_expression(ef.make_closed_interval(start(), ef.make_minus(end(), num(1))), at_r1());
    auto busy = action("busy", {cond, late_cond, mid_effect, assign_over, cond_early_end});
    EXPECT_TRUE(busy->has_intermediate_effects());
    auto set = busy->intermediate_expressions();
    // Of the five expressions, cond stays on the anchors and assign_over begins at start, which
    // leaves late_cond (start + 1), mid_effect (start + 2) and cond_early_end (end - 1).
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.count(late_cond), 1u);
    EXPECT_EQ(set.count(mid_effect), 1u);
    EXPECT_EQ(set.count(cond_early_end), 1u);
    EXPECT_EQ(set.count(assign_over), 0u);
}

TEST_F(Actions, ForallAndContinuousChangeAreSearchedInEveryExpression) {
    auto x = param("x", robot);
    // The quantifier lies under a negation and in the second expression, so a search that looked
    // only at top nodes or at the first expression would miss it.
    auto quantified = ef.make_not(ef.make_forall({x}, {ef.make_fluent_reference(at, {ef.make_parameter_reference(x)})}));
    auto a = action("a", {at_r1(), quantified});
    EXPECT_TRUE(a->has_forall());
    EXPECT_FALSE(a->has_continuous_change());
    // Nothing is increased or assigned here: the time anchor inside a comparison is enough to
    // count.
    auto b = action("b", {ef.make_le(ef.make_time_anchor(), num(4))});
    EXPECT_TRUE(b->has_continuous_change());
    EXPECT_FALSE(b->has_forall());
}

TEST_F(Actions, ParametersKeepTheirOrderAndRefuseRepeatedNames) {
    // y is added before x so that the order of adding can be told from the alphabetical one.
    model::ActionImpl a(env, "a", {}, false);
    a.add_parameter(param("y", robot));
    a.add_parameter(param("x", robot));
    EXPECT_EQ(a.parameters()[0]->name(), "y");
    EXPECT_EQ(a.parameters()[1]->name(), "x");
    // The name alone decides: a boolean x is refused although the x already there is a robot. The
    // refused parameter must not be left in the list.
    EXPECT_EQ(error_text<RedefinitionError>([&] { a.add_parameter(param("x", boolean)); }),
              "RedefinitionError: Parameter 'x' already defined for this action");
    EXPECT_EQ(a.parameters().size(), 2u);
}

TEST_F(Actions, ActionTextListsTypedParametersAndExpressionsInNodeOrder) {
    EXPECT_EQ(text(action("idle", {})), "action idle() {\n};");
    auto first = at_r1();
    auto second = ef.make_assign(at_r1(), ef.make_boolean_constant(false));
    auto p = param("r", robot);
    auto q = param("n", integer_type);
    // The expressions are passed in reverse, yet the text must show first before second, so the
    // order of passing has no say. The parameters do keep the order given, r before n.
    auto go = mf.make_action("go", {}, false, {p, q}, {second, first}, {});
    std::ostringstream expected;
    expected << "action go(robot r, integer n) {\n"
             << print_expression(first) << ";\n"
             << print_expression(second) << ";\n"
             << "};";
    EXPECT_EQ(text(go), expected.str());
}

TEST_F(Actions, ActionLtIsByteOrderOfNames) {
    // Bytes put capitals before small letters, so "Move" precedes "a", and a prefix comes before
    // the longer name, "mov" before "move".
    std::vector<std::shared_ptr<model::ActionImpl>> v{action("move", {}), action("Move", {}), action("mov", {}),
                                                      action("a", {})};
    std::sort(v.begin(), v.end(), model::ActionLt{});
    std::vector<std::string> names;
    for (const auto& a : v) names.push_back(a->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Move", "a", "mov", "move"}));
}

TEST_F(Actions, HashIgnoresProcessFlagButEqualityDoesNot) {
    model::ActionImpl a(env, "a", {"robot"}, false);
    model::ActionImpl b(env, "a", {"robot"}, true);
    // Equal hashes for unequal actions are only a collision, which equality settles. Equal actions
    // with different hashes would break hashed containers.
    EXPECT_EQ(model::ActionHash{}(&a), model::ActionHash{}(&b));
    EXPECT_FALSE(model::ActionEquality{}(&a, &b));
    model::ActionImpl c(env, "a", {"robot"}, false);
    EXPECT_TRUE(model::ActionEquality{}(&a, &c));
    // Expressions take part in equality, so an action altered while it is a key compared this way
    // no longer matches its former equals.
    c.add_expression(at_r1());
    EXPECT_FALSE(model::ActionEquality{}(&a, &c));
}

}  // namespace
}  // namespace ruvel::testing
