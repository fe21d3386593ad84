/*
 * Checks how time expressions and duration constraints are reduced to plain numbers. One half
 * passes expression nodes to timing, which yields an anchor flag and an offset, or an
 * InternalError for a form it does not read. The other half passes constraints to
 * update_duration_bound, which narrows a lower and an upper bound in place, so successive calls on
 * one pair accumulate. An upper value of -1 stands for no upper bound yet. Nodes come from the
 * fixture's factory, and tables of cases are run in loops that name the failing case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/expression_printer.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/time_anchors.h"

namespace ruvel {
namespace {

using B = Bound<rational>;

rational q(long n, long d = 1) { return rational(integer(n), integer(d)); }

class TimeAnchorsTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so env and f must stay declared before the
    // anchors built from them. The fluent and its reference follow in the body because x needs the
    // finished fluent.
    TimeAnchorsTest()
        : f(env.expression_factory),
          start(f.make_start_anchor()),
          end(f.make_end_anchor()),
          dur(f.make_duration_anchor()) {
        // A rational fluent without parameters gives the tests a well-typed operand that cannot be
        // folded to a number.
        fluent = env.model_factory->make_fluent("x", env.model_factory->make_rational_type(), {}, {});
        x = f.make_fluent_reference(fluent, {});
    }

    // The two helpers build different constant nodes, and the difference matters under division:
    // num(3) over num(2) folds to 1, while rat(3) over num(2) folds to 3/2.
    Node* rat(long n, long d = 1) { return f.make_rational_constant(q(n, d)); }
    Node* num(long n) { return f.make_integer_constant(integer(n)); }

    Environment env;
    model::ExpressionFactory& f;
    Node *start, *end, *dur;
    std::shared_ptr<model::FluentImpl> fluent;
    Node* x;
};

TEST_F(TimeAnchorsTest, TimingReadsAnchorAndOffset) {
    struct Case {
        std::string name;
        Node* expression;
        bool from_start;
        rational offset;
    };
    // The offset is a distance from the anchor, not a signed shift: end - 1/2 reads as from_start
    // false with offset 1/2. A bare constant counts from the start, so 5 reads like start + 5.
    const std::vector<Case> cases = {
        {"Start", start, true, 0},
        {"End", end, false, 0},
        {"Constant", rat(5), true, 5},
        {"IntegerConstant", num(5), true, 5},
        {"StartPlus", f.make_plus(start, rat(2)), true, 2},
        {"StartPlusInteger", f.make_plus(start, num(3)), true, 3},
        {"EndMinus", f.make_minus(end, rat(1, 2)), false, q(1, 2)},
        {"EndMinusInteger", f.make_minus(end, num(4)), false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [from_start, offset] = timing(f, c.expression);
        EXPECT_EQ(from_start, c.from_start);
        EXPECT_EQ(offset, c.offset);
    }
}

TEST_F(TimeAnchorsTest, TimingRefusesOtherForms) {
    struct Case {
        std::string name;
        Node* expression;
    };
    // The reading goes by shape, not by meaning: 2 + start is refused although start + 2 is
    // accepted. The more lenient anchored_time does read end + 1, giving offset -1.
    const std::vector<Case> cases = {
        {"EndPlus", f.make_plus(end, rat(2))},
        {"StartMinus", f.make_minus(start, rat(2))},
        {"ConstantFirst", f.make_plus(rat(2), start)},
        {"FluentOffset", f.make_plus(start, x)},
        {"Condition", f.make_le(x, rat(2))},
        {"Duration", dur},
        {"EmptySum", f.make_plus(std::vector<Node*>{})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            timing(f, c.expression);
            // FAIL() returns from the whole test, so the first form that is wrongly accepted also
            // stops the remaining cases.
            FAIL() << "expected InternalError";
        } catch (const InternalError& e) {
            // The expected text is built with the same printer, so the test fixes the wording of
            // the message without fixing how expressions are printed.
            std::ostringstream printed;
            printed << print_expression(c.expression);
            EXPECT_EQ(std::string(e.what()),
                      "InternalError: A time must be start, end, a constant, start + c or end - c, found: " +
                          printed.str());
        }
    }
}

TEST_F(TimeAnchorsTest, DurationConstraintsTightenTheInterval) {
    using Make = std::function<Node*()>;
    struct Case {
        std::string name;
        B lower, upper;  // before
        std::vector<Make> constraints;
        B lower_after, upper_after;
    };
    // The returned closure must copy c: it runs later, in the loop below, when the parameter of le
    // is already gone. The same holds for the three helpers that follow.
    auto le = [&](long c) { return Make([=, this] { return f.make_le(dur, rat(c)); }); };
    auto lt = [&](long c) { return Make([=, this] { return f.make_lt(dur, rat(c)); }); };
    auto ge = [&](long c) { return Make([=, this] { return f.make_ge(dur, rat(c)); }); };
    auto gt = [&](long c) { return Make([=, this] { return f.make_gt(dur, rat(c)); }); };
    // Since -1 marks a missing upper bound, it must not be compared as a number: le(100) has to
    // replace it although 100 is larger.
    const B fresh_lo{0, false}, fresh_up{-1, false};
    // At equal values the strict bound wins in either order: > 3 followed by >= 3 stays {3, true},
    // and so does the reverse. At different values the tighter one wins with its own strictness,
    // so <= 10 followed by < 7 gives {7, true}. The absent upper is recognised by its value even
    // when its strict flag is set.
    const std::vector<Case> cases = {
        {"Assign", fresh_lo, fresh_up, {[&] { return f.make_assign(dur, rat(5)); }}, {5, false}, {5, false}},
        {"Equals", fresh_lo, fresh_up, {[&] { return f.make_equals(dur, num(5)); }}, {5, false}, {5, false}},
        {"NonStrictPair", fresh_lo, fresh_up, {ge(2), le(7)}, {2, false}, {7, false}},
        {"StrictPair", fresh_lo, fresh_up, {gt(2), lt(7)}, {2, true}, {7, true}},
        {"Conjunction", fresh_lo, fresh_up,
         {[&] { return f.make_and(f.make_ge(dur, num(2)), f.make_lt(dur, rat(15, 2))); }}, {2, false},
         {q(15, 2), true}},
        {"NonStrictAfterStrictLower", fresh_lo, fresh_up, {gt(3), ge(3)}, {3, true}, fresh_up},
        {"StrictAfterNonStrictLower", fresh_lo, fresh_up, {ge(3), gt(3)}, {3, true}, fresh_up},
        {"NonStrictAfterStrictUpper", fresh_lo, fresh_up, {lt(3), le(3)}, fresh_lo, {3, true}},
        {"StrictAfterNonStrictUpper", fresh_lo, fresh_up, {le(3), lt(3)}, fresh_lo, {3, true}},
        {"LooserUpperIgnored", fresh_lo, fresh_up, {le(7), le(10)}, fresh_lo, {7, false}},
        {"LooserLowerIgnored", fresh_lo, fresh_up, {ge(2), ge(1)}, {2, false}, fresh_up},
        {"TighterUpperTaken", fresh_lo, fresh_up, {le(10), lt(7)}, fresh_lo, {7, true}},
        {"GeZeroLeavesFreshLower", fresh_lo, fresh_up, {ge(0)}, {0, false}, fresh_up},
        {"GtZeroMakesLowerStrict", fresh_lo, fresh_up, {gt(0)}, {0, true}, fresh_up},
        {"StrictAbsentUpperReplaced", fresh_lo, {-1, true}, {le(100)}, fresh_lo, {100, false}},
        {"AbsentUpperReplacedByStrict", fresh_lo, fresh_up, {lt(100)}, fresh_lo, {100, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Local copies are needed because the call writes through its bound arguments and the case
        // is const.
        B lower = c.lower, upper = c.upper;
        for (const auto& make : c.constraints) update_duration_bound(f, make(), lower, upper);
        EXPECT_EQ(lower, c.lower_after) << lower.value << " " << lower.strict;
        EXPECT_EQ(upper, c.upper_after) << upper.value << " " << upper.strict;
    }
}

// A bound written as an expression of numbers is read as the number the
// library's arithmetic folds it to: integers divide as integers.
TEST_F(TimeAnchorsTest, BoundsThatFoldToANumberAreReadAsIt) {
    // Truncation happens at each division: 15 / 2 gives 7 before the second one, where exact
    // arithmetic would end at 15/4.
    Node* three = f.make_div(f.make_div(num(15), num(2)), num(2));  // 7 / 2 = 3
    // 7 / 2 truncates to 3 and the sum is 4, not 9/2.
    Node* four = f.make_plus(f.make_div(num(7), num(2)), num(1));
    Node* half = f.make_div(rat(3), num(2));  // a rational divides as rationals
    struct Case {
        std::string name;
        Node* constraint;
        B lower, upper;
    };
    const std::vector<Case> cases = {
        {"Assign", f.make_assign(dur, three), {3, false}, {3, false}},
        {"Pair", f.make_and(f.make_ge(dur, f.make_minus(three, num(1))), f.make_lt(dur, four)), {2, false}, {4, true}},
        {"Rational", f.make_le(dur, half), {0, false}, {q(3, 2), false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        B lower{0, false}, upper{-1, false};
        std::vector<Node*> unreadable;
        // With a list passed in, constraints that cannot be read are collected there instead of
        // raising; an empty list therefore shows that the constraint was read in full.
        update_duration_bound(f, c.constraint, lower, upper, &unreadable);
        EXPECT_TRUE(unreadable.empty());
        EXPECT_EQ(lower, c.lower) << lower.value;
        EXPECT_EQ(upper, c.upper) << upper.value;
    }
    // A bound that reads a fluent is still read from the state.
    B lower{0, false}, upper{-1, false};
    std::vector<Node*> unreadable;
    Node* from_state = f.make_le(dur, f.make_div(x, num(2)));
    update_duration_bound(f, f.make_and(f.make_ge(dur, three), from_state), lower, upper, &unreadable);
    // The list receives the whole comparison, not just its right-hand side, and the readable
    // operand of the same conjunction still raises the lower bound to 3.
    EXPECT_EQ(unreadable, std::vector<Node*>{from_state});
    EXPECT_EQ(lower, (B{3, false}));
    EXPECT_EQ(duration_bound_value(f, f.make_div(x, num(2))), std::nullopt);
}

TEST_F(TimeAnchorsTest, UnreadableDurationConstraintRaisesWithItsText) {
    struct Case {
        std::string name;
        Node* constraint;
    };
    // The duration has to be the left operand: 5 <= duration is refused, not turned round into
    // duration >= 5. Without a list argument, a fluent bound raises too.
    const std::vector<Case> cases = {
        {"DurationSecond", f.make_le(rat(5), dur)},
        {"FluentBound", f.make_le(dur, x)},
        {"OtherComparison", f.make_le(start, rat(5))},
        {"NotAComparison", f.make_plus(dur, rat(1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        B lower{0, false}, upper{-1, false};
        std::ostringstream printed;
        printed << print_expression(c.constraint);
        try {
            update_duration_bound(f, c.constraint, lower, upper);
            FAIL() << "expected InternalError";
        } catch (const InternalError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "InternalError: A duration constraint must compare the duration with a number, found: " +
                          printed.str());
        }
        // A refused single constraint must leave both bounds as they were.
        EXPECT_EQ(lower, (B{0, false}));
        EXPECT_EQ(upper, (B{-1, false}));
    }
}

// There is no rollback: >= 2 is applied, the fluent bound raises, and <= 9 is not reached, so the
// upper bound stays absent. A caller that catches the error holds partly updated bounds.
TEST_F(TimeAnchorsTest, ConjunctionAppliesOperandsBeforeTheFailingOne) {
    B lower{0, false}, upper{-1, false};
    Node* c = f.make_and(std::vector<Node*>{f.make_ge(dur, rat(2)), f.make_le(dur, x), f.make_le(dur, rat(9))});
    EXPECT_THROW(update_duration_bound(f, c, lower, upper), InternalError);
    EXPECT_EQ(lower, (B{2, false}));
    EXPECT_EQ(upper, (B{-1, false}));
}

TEST_F(TimeAnchorsTest, DeeplyNestedConjunctionsAreReadInOrder) {
    // Nested deeper than a recursive reading survives under the sanitizers.
    B lower{0, false}, upper{-1, false};
    Node* c = f.make_le(dur, rat(9));
    // Each pass wraps the previous conjunction, with lower bounds cycling through 1, 2 and 3, so
    // the tightest is 3. The innermost <= 9 is then tightened by the outer < 5, which shows that
    // both ends of the nesting are read.
    for (int i = 0; i < 40000; ++i) c = f.make_and(f.make_ge(dur, rat(1 + i % 3)), c);
    update_duration_bound(f, f.make_and(c, f.make_lt(dur, rat(5))), lower, upper);
    EXPECT_EQ(lower, (B{3, false}));
    EXPECT_EQ(upper, (B{5, true}));
}

}  // namespace
}  // namespace ruvel
