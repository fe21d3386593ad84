/*
 * Checks how get_effect turns an assignment expression into an effect record holding time, fluent,
 * arguments, value and action. A bare assignment takes the start anchor as its time, and one
 * wrapped in a point interval takes that point. Other well-formed expressions give null, while an
 * assignment over a wider interval or to a constant raises InternalError. Expected nodes are often
 * built afresh and compared by pointer, so the tests depend on the factory returning the same node
 * for equal expressions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/effect.h"
#include "model_fixture.h"

namespace ruvel::testing {
namespace {

// level(r: robot): integer, and two actions to own the effects.
class Effects : public ModelFixture {
protected:
    // The order matters: target refers to level, and assignment refers to target, so each must
    // exist before the next is built. The result is level(r1) := 3.
    Effects() {
        level = mf.make_fluent("level", integer_type, {}, {param("r", robot)});
        go = mf.make_action("go", {}, false, {}, {}, {});
        stop = mf.make_action("stop", {}, false, {}, {}, {});
        target = ef.make_fluent_reference(level, {o1()});
        assignment = ef.make_assign(target, i(3));
    }

    // Calling this twice with the same number must yield the same pointer, since tests compare a
    // stored value with a fresh i(3).
    Node* i(long v) { return ef.make_integer_constant(integer(v)); }
    Node* o1() { return ef.make_instance_reference(r1); }
    Node* timed(Node* interval, Node* body) { return ef.make_temporal_expression(interval, body); }
    Node* at_point(Node* x, Node* body) { return timed(ef.make_point_interval(x), body); }

    std::shared_ptr<model::FluentImpl> level;
    std::shared_ptr<model::ActionImpl> go, stop;
    Node *target, *assignment;
};

TEST_F(Effects, UntimedAssignmentHappensAtStart) {
    // No timing wraps the assignment here, so the time has to be supplied by get_effect itself.
    auto e = get_effect(ef, assignment, go);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->time, ef.make_start_anchor());
    EXPECT_EQ(e->fluent, level);
    EXPECT_EQ(e->arguments, (std::vector<Node*>{o1()}));
    EXPECT_EQ(e->value, i(3));
    EXPECT_EQ(e->action, go);
    EXPECT_EQ(e->text, "");
}

TEST_F(Effects, TimedAssignmentTakesThePointUnevaluated) {
    // A compound time point must come back as the same sum node, neither simplified nor resolved
    // to a number.
    Node* later = ef.make_plus(ef.make_start_anchor(), i(5));
    struct Case {
        std::string label;
        Node* expression;
        Node* time;
    };
    std::vector<Case> cases = {
        {"at end", at_point(ef.make_end_anchor(), assignment), ef.make_end_anchor()},
        {"at start", at_point(ef.make_start_anchor(), assignment), ef.make_start_anchor()},
        {"at start + 5", at_point(later, assignment), later},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A null action is accepted and passed through to the record, so timing can be tested
        // without an owner.
        auto e = get_effect(ef, c.expression, nullptr);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->time, c.time);
        EXPECT_EQ(e->fluent, level);
        EXPECT_EQ(e->value, i(3));
        EXPECT_EQ(e->action, nullptr);
    }
}

TEST_F(Effects, EffectValuesAndArgumentsAreKeptAsWritten) {
    auto p = param("p", robot);
    Node* p_ref = ef.make_parameter_reference(p);
    Node* lifted_target = ef.make_fluent_reference(level, {p_ref});
    // The value reads the fluent being assigned, level(p) := level(p) + 1. Both the parameter and
    // the sum must survive without substitution or folding.
    Node* value = ef.make_plus(lifted_target, i(1));
    auto e = get_effect(ef, ef.make_assign(lifted_target, value), go);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->arguments, (std::vector<Node*>{p_ref}));
    EXPECT_EQ(e->value, value);
}

TEST_F(Effects, OnlyAssignmentsGiveRecords) {
    Node* start = ef.make_start_anchor();
    Node* duration = ef.make_duration_anchor();
    Node* condition = ef.make_fluent_reference(at, {o1()});
    // Null means "not an assignment effect", which is not an error. Duration constraints are also
    // built with make_assign, so the assigned target matters as well as the node kind. The nested
    // case shows that only one layer of timing is unwrapped.
    std::vector<std::pair<std::string, Node*>> cases = {
        {"increase", ef.make_increase(target, i(1))},
        {"timed increase", at_point(start, ef.make_increase(target, i(1)))},
        {"decrease", ef.make_decrease(target, i(1))},
        {"duration constraint", ef.make_assign(duration, i(10))},
        {"timed duration constraint", at_point(start, ef.make_assign(duration, i(10)))},
        {"duration interval", ef.make_in_assign(duration, ef.make_closed_interval(i(1), i(2)))},
        {"condition", condition},
        {"timed condition", at_point(start, condition)},
        {"condition over an interval", timed(ef.make_closed_interval(start, ef.make_end_anchor()), condition)},
        {"nested timing", at_point(start, at_point(start, assignment))},
    };
    for (const auto& [label, expression] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(get_effect(ef, expression, go), nullptr);
    }
}

TEST_F(Effects, MalformedAssignmentsAreInternalErrors) {
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    // The last interval has start at both ends but is left-open, so equal bounds alone do not make
    // an interval punctual.
    for (Node* interval : {ef.make_closed_interval(start, end), ef.make_open_interval(start, end),
                           ef.make_left_open_interval(start, start)}) {
        SCOPED_TRACE(text(print_expression(interval)));
        EXPECT_EQ(error_text<InternalError>([&] { get_effect(ef, timed(interval, assignment), go); }),
                  "InternalError: Found an effect over a non-punctual interval");
    }
    // The target is a constant reference, neither a fluent nor the duration, so this assignment
    // raises an error where a duration constraint would give null.
    Node* to_constant = ef.make_assign(ef.make_constant_reference(speed, {o1()}), i(1));
    Node* timed_to_constant = at_point(end, to_constant);
    // In the timed case the message must print the whole expression including its interval, not
    // just the inner assignment.
    for (Node* e : {to_constant, timed_to_constant}) {
        SCOPED_TRACE(text(print_expression(e)));
        EXPECT_EQ(error_text<InternalError>([&] { get_effect(ef, e, go); }),
                  "InternalError: Found an unknown effect kind: " + text(print_expression(e)));
    }
}

TEST_F(Effects, RecordsOfTwoActionsDifferOnlyInTheAction) {
    auto a = get_effect(ef, assignment, go);
    auto b = get_effect(ef, assignment, stop);
    ASSERT_TRUE(a && b);
    // The two results must be distinct records, although the fields compared below, other than the
    // action, are equal.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->action, go);
    EXPECT_EQ(b->action, stop);
    EXPECT_EQ(a->time, b->time);
    EXPECT_EQ(a->fluent, b->fluent);
    EXPECT_EQ(a->value, b->value);
    EXPECT_EQ(a->arguments, b->arguments);
}

}  // namespace
}  // namespace ruvel::testing
