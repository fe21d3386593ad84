// Reading conditions and writing effects through a fluent index, and the
// bound test of numeric values.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/user_type.h"
#include "planners/tp/ftp/ftp_search_state.h"
#include "planners/tp/tp_state.h"

namespace ruvel::tp {
namespace {

// Tests how conditions are checked against a planner state and how effects are written into it,
// first through the general functions check, apply and check_bounds, then through their compiled
// counterparts. The fixture builds a handful of fluents, numbers their ground references in an
// index and creates an empty state of that size. Each test sets the values it needs, runs a
// condition or an effect, and reads the state back through the same index. The compiled forms are
// held to the general ones: the same answer, the same refusals and the same assignments.
class TpStateTest : public ::testing::Test {
protected:
    TpStateTest() : mf(*env.model_factory), f(env.expression_factory) {
        // The range includes both ends and is shared by x, y and g, which is why the tests below
        // use 11 and -1 as values that don't fit.
        auto small = mf.make_integer_type(integer(0), integer(10));
        x = mf.make_fluent("x", small, {}, {});
        y = mf.make_fluent("y", small, {}, {});
        b = mf.make_fluent("b", mf.make_boolean_type(), {}, {});
        thing = mf.make_user_type("thing");
        a1 = mf.make_instance("a1", thing);
        a2 = mf.make_instance("a2", thing);
        sel = mf.make_fluent("sel", thing, {}, {});
        g = mf.make_fluent("g", small, {}, {std::make_shared<model::ParameterImpl>("t", thing)});
        // Each reference gets the index size before its own insertion, so the numbers run from 0
        // for x to 5 for g(a2). The keys are node pointers: a later ref(x) finds its entry because
        // the factory hands back the same node for the same expression.
        for (Node* r : {ref(x), ref(y), ref(b), ref(sel), ga(a1), ga(a2)}) index.emplace(r, index.size());
        // The state takes its size from the index, so the index must be filled before this line.
        state = std::make_unique<ftp::SearchState<double>>(index.size(), 1, rational(1, 100));
    }

    Node* ref(const std::shared_ptr<model::FluentImpl>& fl) { return f.make_fluent_reference(fl, {}); }
    Node* ga(const std::shared_ptr<model::InstanceImpl>& i) {
        return f.make_fluent_reference(g, {f.make_instance_reference(i)});
    }
    Node* num(long v) { return f.make_integer_constant(integer(v)); }
    // Writes the value directly, without an effect, to prepare the state a test starts from.
    void set(Node* r, Node* v) { state->override_value(index, r, v); }
    Node* get(Node* r) { return state->value(index, r); }

    // Runs fn and returns the text of the exception it throws, or an empty string when it throws
    // nothing, so a comparison with an expected message also fails if no error comes. The result
    // of fn is dropped.
    template <typename F>
    std::string error(F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    // Declared before mf and f, which refer to factories reached through it: members are
    // initialised in declaration order and destroyed in reverse.
    Environment env;
    model::ModelFactory& mf;
    model::ExpressionFactory& f;
    std::shared_ptr<model::FluentImpl> x, y, b, sel, g;
    std::shared_ptr<model::UserTypeImpl> thing;
    std::shared_ptr<model::InstanceImpl> a1, a2;
    FluentIndex index;
    std::unique_ptr<ftp::SearchState<double>> state;
};

TEST_F(TpStateTest, ChecksConditionsAndRefusesWhatIsNotBoolean) {
    set(ref(x), num(5));
    EXPECT_TRUE(check(env, *state, f.make_gt(ref(x), num(3)), index));
    EXPECT_FALSE(check(env, *state, f.make_gt(ref(x), num(7)), index));
    // A condition whose value depends on the unset y does not hold; one that
    // the other operand decides is read without y.
    EXPECT_FALSE(check(env, *state, f.make_gt(ref(y), num(3)), index));
    // The negation fails just as the plain comparison above does, so an unset y is not simply read
    // as making y > 3 false; that would make this condition hold.
    EXPECT_FALSE(check(env, *state, f.make_not(f.make_gt(ref(y), num(3))), index));
    // With x at 5, x > 7 is false and the disjunction hangs on the unset y.
    EXPECT_FALSE(check(env, *state, f.make_or(f.make_gt(ref(x), num(7)), f.make_gt(ref(y), num(2))), index));
    EXPECT_FALSE(check(env, *state, f.make_not(f.make_and(f.make_gt(ref(x), num(3)), f.make_gt(ref(y), num(2)))),
                       index));
    EXPECT_TRUE(check(env, *state, f.make_or(f.make_gt(ref(x), num(3)), f.make_gt(ref(y), num(2))), index));
    // Here x > 7 is false, which settles the conjunction as false whatever y is, and the negation
    // holds.
    EXPECT_TRUE(check(env, *state, f.make_not(f.make_and(f.make_gt(ref(x), num(7)), f.make_gt(ref(y), num(2)))),
                      index));
    set(ref(x), num(2));
    // With x at 2 the sum evaluates to 3, and the message shows that value rather than the
    // expression x + 1.
    EXPECT_EQ(error([&] { check(env, *state, f.make_plus(ref(x), num(1)), index); }),
              "InternalError: A boolean constant was expected: 3");
    // rfind with position 0 matches only at the start, so a result of 0 means the message begins
    // with this text. What follows the colon is left open.
    EXPECT_EQ(error([&] { check(env, *state, f.make_increase(ref(x), num(1)), index); }).rfind(
                  "InternalError: A boolean constant was expected: ", 0),
              0u);
}

TEST_F(TpStateTest, AppliesTheAssignmentsOfOneHappeningTogether) {
    set(ref(x), num(1));
    set(ref(y), num(2));
    // Both values are read before either is written: a swap.
    EXPECT_TRUE(apply(env, *state, f.make_and(f.make_assign(ref(x), ref(y)), f.make_assign(ref(y), ref(x))), index));
    // From x = 1 and y = 2, writing one assignment before reading the other would leave both
    // fluents at 2.
    EXPECT_EQ(get(ref(x)), num(2));
    EXPECT_EQ(get(ref(y)), num(1));
    // Of two assignments to one fluent the later wins.
    EXPECT_TRUE(apply(env, *state, f.make_and(f.make_assign(ref(x), num(1)), f.make_assign(ref(x), num(2))), index));
    EXPECT_EQ(get(ref(x)), num(2));
    // A value out of bounds writes nothing at all.
    EXPECT_FALSE(apply(env, *state, f.make_and(f.make_assign(ref(x), num(5)), f.make_assign(ref(y), num(11))), index));
    // The 5 for x fits and comes first, yet x keeps its 2: the 11 for y must be found out of
    // bounds before anything is written.
    EXPECT_EQ(get(ref(x)), num(2));
    EXPECT_EQ(get(ref(y)), num(1));
    // Nor does a value read from a fluent without a value.
    EXPECT_FALSE(apply(env, *state, f.make_and(f.make_assign(ref(x), num(1)), f.make_assign(ref(y), ga(a1))), index));
    EXPECT_EQ(get(ref(x)), num(2));
    // A single assignment.
    EXPECT_TRUE(apply(env, *state, f.make_assign(ref(b), f.make_boolean_constant(true)), index));
    EXPECT_EQ(get(ref(b)), f.make_boolean_constant(true));
}

TEST_F(TpStateTest, EvaluatesTheTargetsArgumentsInTheStateBefore) {
    set(ref(sel), f.make_instance_reference(a1));
    set(ga(a1), num(0));
    set(ga(a2), num(0));
    // The index holds g(a1) and g(a2) but not g(sel), so apply has to evaluate sel to find which
    // entry to write.
    Node* target = f.make_fluent_reference(g, {ref(sel)});
    EXPECT_TRUE(apply(env, *state,
                      f.make_and(f.make_assign(target, num(7)),
                                 f.make_assign(ref(sel), f.make_instance_reference(a2))),
                      index));
    // sel was a1 before the happening, so the 7 goes to g(a1) although the same effect moves sel
    // to a2.
    EXPECT_EQ(get(ga(a1)), num(7));
    EXPECT_EQ(get(ga(a2)), num(0));
}

TEST_F(TpStateTest, TestsTheBoundsOfNumericFluents) {
    // The cases below take 1/2 as the smallest value allowed: 1/2 itself fits, 1/3 does not, and a
    // value as large as 1000000 does.
    auto half = mf.make_fluent("h", mf.make_rational_type(rational(1, 2), true), {}, {});
    struct Case {
        std::shared_ptr<model::FluentImpl> fluent;
        Node* value;
        bool fits;
    };
    const Case cases[] = {
        {x, num(0), true},
        {x, num(10), true},
        {x, num(-1), false},
        {x, num(11), false},
        {x, f.make_rational_constant(rational(10)), true},
        {half, f.make_rational_constant(rational(1, 2)), true},
        {half, num(1000000), true},
        {half, f.make_rational_constant(rational(1, 3)), false},
        {b, f.make_boolean_constant(false), true},
        {sel, f.make_instance_reference(a1), true},
    };
    for (const Case& c : cases) EXPECT_EQ(check_bounds(env, c.fluent, c.value), c.fits) << print_expression(c.value);
    // A value of the wrong kind for a numeric fluent is an error, not a plain "does not fit".
    EXPECT_EQ(error([&] { check_bounds(env, x, f.make_boolean_constant(true)); }),
              "InvalidParameterError: A rational constant was expected, got true");
}

// A compiled condition answers as check in every state, or leaves the answer
// to check: for the forms it reads, whenever a value it reads is set and of
// the constant's kind; never for the others.
TEST_F(TpStateTest, CompiledConditionsAnswerAsCheck) {
    Node* t = f.make_boolean_constant(true);
    Node* fa = f.make_boolean_constant(false);
    Node* i1 = f.make_instance_reference(a1);
    Node* i2 = f.make_instance_reference(a2);
    struct Case {
        const char* name;
        Node* condition;
        // Whether the compiled form is expected to read this condition; where it is false, the
        // compiled form must give no answer in any of the states.
        bool compiled;
    };
    const Case cases[] = {
        {"fluent", ref(b), true},
        {"negation", f.make_not(ref(b)), true},
        {"equality", f.make_equals(ref(sel), i1), true},
        {"equality written backwards", f.make_equals(i2, ref(sel)), true},
        {"inequality", f.make_not(f.make_equals(ref(sel), i2)), true},
        {"equality with a boolean", f.make_equals(ref(b), fa), true},
        {"nested conjunctions", f.make_and(f.make_and(ref(b), f.make_equals(ref(sel), i1)), t), true},
        {"the constant false", f.make_and(ref(b), fa), true},
        {"comparison", f.make_gt(ref(x), num(3)), false},
        {"equality with a number", f.make_equals(ref(x), num(3)), false},
        {"disjunction", f.make_or(ref(b), f.make_equals(ref(sel), i1)), false},
        {"fluent outside the index", f.make_not(ref(mf.make_fluent("other", mf.make_boolean_type(), {}, {}))), false},
    };
    // b and sel in turn unset, false/true and a1/a2.
    const std::vector<std::pair<Node*, Node*>> states = {
        {nullptr, i1}, {t, nullptr}, {t, i1}, {t, i2}, {fa, i1}, {fa, i2}};
    for (const Case& c : cases) {
        CompiledCondition compiled(env, c.condition, index);
        for (const auto& [bv, sv] : states) {
            std::ostringstream trace;
            // An unset value is printed as false or a1 followed by "unset", so a null pointer
            // never reaches print_expression.
            trace << c.name << " with b " << (bv ? print_expression(bv) : print_expression(fa))
                  << (bv ? "" : " unset") << ", sel " << print_expression(sv ? sv : i1) << (sv ? "" : " unset");
            SCOPED_TRACE(trace.str());
            ftp::SearchState<double> s(index.size(), 1, rational(1, 100));
            if (bv) s.override_value(index, ref(b), bv);
            if (sv) s.override_value(index, ref(sel), sv);
            // x has a value, so a missing answer for the comparison and the equality with a number
            // comes from their form and not from an unset fluent.
            s.override_value(index, ref(x), num(5));
            // An empty answer leaves the decision to check; it is different from an answer of
            // false.
            const auto answer = compiled.holds(s);
            if (!c.compiled) {
                EXPECT_FALSE(answer.has_value());
            }
            std::string expected_error;
            bool expected = false;
            // check may throw for a condition in some state. The text is kept, because the
            // compiled form must then stay without an answer instead of hiding the error.
            try {
                expected = check(env, s, c.condition, index);
            } catch (const std::exception& e) {
                expected_error = e.what();
            }
            if (!expected_error.empty()) {
                EXPECT_FALSE(answer.has_value()) << expected_error;
            } else if (answer) {
                // The branch tests whether an answer is present, not its value, so an answer of
                // false is compared too.
                EXPECT_EQ(*answer, expected);
            } else {
                // Left to check only when a value it reads is unset.
                EXPECT_TRUE(!c.compiled || !bv || !sv);
            }
        }
    }
}

// A compiled effect writes what apply writes and refuses what it refuses;
// effects with computed values or targets are not compiled.
TEST_F(TpStateTest, CompiledEffectsWriteAsApply) {
    Node* t = f.make_boolean_constant(true);
    Node* i2 = f.make_instance_reference(a2);
    struct Case {
        const char* name;
        Node* effect;
        bool compiled;
    };
    const Case cases[] = {
        {"one assignment", f.make_assign(ref(b), t), true},
        {"several", f.make_and(f.make_assign(ref(sel), i2), f.make_assign(ref(x), num(7))), true},
        {"later assignment wins", f.make_and(f.make_assign(ref(x), num(1)), f.make_assign(ref(x), num(2))), true},
        {"value out of bounds", f.make_and(f.make_assign(ref(y), num(4)), f.make_assign(ref(x), num(11))), true},
        {"fluent with arguments", f.make_assign(ga(a2), num(3)), true},
        {"computed value", f.make_assign(ref(x), f.make_plus(ref(y), num(1))), false},
        {"computed target", f.make_assign(f.make_fluent_reference(g, {ref(sel)}), num(1)), false},
        {"rational value", f.make_assign(ref(x), f.make_rational_constant(rational(1, 2))), false},
        {"boolean into a number", f.make_assign(ref(x), t), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledEffect compiled(env, c.effect, index);
        EXPECT_EQ(compiled.compiled(), c.compiled);
        // An effect that was not compiled has nothing to run, so the comparison with apply is
        // skipped.
        if (!compiled.compiled()) continue;
        ftp::SearchState<double> general(index.size(), 1, rational(1, 100));
        // b is left out and stays unset, so the single assignment to b is also tried on a fluent
        // without a value.
        for (Node* r : {ref(x), ref(y), ga(a1), ga(a2)}) general.override_value(index, r, num(0));
        general.override_value(index, ref(sel), f.make_instance_reference(a1));
        // Copied before either effect runs, so both start from equal assignments and neither sees
        // what the other writes.
        ftp::SearchState<double> mine(general);
        EXPECT_EQ(compiled.apply_to(mine), apply(env, general, c.effect, index));
        // Compares the whole state, not just the fluents the effect names. For y := 4 with x := 11
        // both sides refuse, and a y already written by one of them would show up here.
        EXPECT_EQ(mine.assignments(), general.assignments());
    }
}

TEST_F(TpStateTest, CopiesAreIndependent) {
    set(ref(x), num(3));
    state->set_g(4);
    ftp::SearchState<double> copy(*state);
    EXPECT_EQ(copy.assignments(), state->assignments());
    EXPECT_EQ(copy.g(), 4);
    // Writing to the copy must leave x at 3 in the original; the comparison of compiled effects
    // with apply depends on this independence.
    copy.override_value(index, ref(x), num(9));
    EXPECT_EQ(get(ref(x)), num(3));
}

}  // namespace
}  // namespace ruvel::tp
