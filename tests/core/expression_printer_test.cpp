/*
 * Checks the text that print_expression writes, from a table of small cases up to trees tens of
 * thousands of levels deep. The printer writes to the stream as it goes, so an error on the way
 * leaves the text up to that point behind. How rationals are written is a setting of the stream,
 * held by a guard object, and not of the expression. Two failure tests build a reference to a
 * fluent and then drop the fluent from the fixture's map.
 */
#include "core/errors.h"
#include "expression_fixture.h"
#include "long_text.h"

namespace ruvel::model::testing {
namespace {

using ruvel::testing::same_long_text;

TEST_F(ExpressionTest, PrintsEveryKind) {
    // Also fills parameters["a"], which a forall case below uses directly; without this call that
    // entry would be a null pointer.
    Node* a = p("a");
    Node* b = p("b");
    Node* c = p("c");
    Node* start = f.make_start_anchor();
    Node* end = f.make_end_anchor();
    auto action = std::make_shared<ActionImpl>(env, "move", std::vector<std::string>{}, false);
    // Made by hand because p gives integer parameters, and the forall cases need the type name
    // robot in their text.
    auto x = std::make_shared<ParameterImpl>("x", robot);
    struct Case {
        Node* node;
        const char* text;
    };
    // The text does not tell all kinds apart: equals and iff both print as ==, and the unary minus
    // of a prints as a product with -1. An interval from start to end is shortened to all, while
    // one from end to start is written out. A rational with denominator 1 prints as 5.0, which
    // sets it apart from the integer 5.
    const Case cases[] = {
        {f.make_and(std::vector<Node*>{a, b, c}), "(a and b and c)"},
        {f.make_and(std::vector<Node*>{a}), "(a)"},
        // An operation of no operands is the constant it equals.
        {f.make_and(std::vector<Node*>{}), "true"},
        {f.make_or(std::vector<Node*>{}), "false"},
        {f.make_or(std::vector<Node*>{f.make_or(std::vector<Node*>{}), a}), "(false or a)"},
        {f.make_and(f.make_not(f.make_and(std::vector<Node*>{})), a), "((not true) and a)"},
        {f.make_or(a, b), "(a or b)"},
        {f.make_not(a), "(not a)"},
        {f.make_imply(a, b), "(a implies b)"},
        {f.make_equals(a, b), "(a == b)"},
        {f.make_iff(a, b), "(a == b)"},
        {f.make_lt(a, b), "(a < b)"},
        {f.make_le(a, b), "(a <= b)"},
        {f.make_gt(a, b), "(a > b)"},
        {f.make_ge(a, b), "(a >= b)"},
        {f.make_times(std::vector<Node*>{a, b, c}), "(a * b * c)"},
        {f.make_times(std::vector<Node*>{}), "1"},
        {f.make_plus(std::vector<Node*>{f.make_plus(std::vector<Node*>{}), a}), "(0 + a)"},
        {f.make_unary_minus(a), "(a * -1)"},
        {f.make_plus(a, b), "(a + b)"},
        {f.make_div(a, b), "(a / b)"},
        {f.make_minus(a, b), "(a - b)"},
        {f.make_sqrt(a, i(3)), "(sqrt(a, 3))"},
        {f.make_assign(a, b), "(a := b)"},
        {f.make_increase(a, b), "(a :+= b)"},
        {f.make_decrease(a, b), "(a :-= b)"},
        {f.make_in_assign(f.make_duration_anchor(), f.make_closed_interval(a, b)), "(duration :in [a, b])"},
        {f.make_closed_interval(start, end), "[all]"},
        {f.make_open_interval(start, end), "(all)"},
        {f.make_left_open_interval(start, end), "(all]"},
        {f.make_right_open_interval(a, b), "[a, b)"},
        {f.make_closed_interval(end, start), "[end, start]"},
        {f.make_point_interval(start), "[start]"},
        {f.make_temporal_expression(f.make_point_interval(end), a), "[end] a"},
        {f.make_duration_anchor(), "duration"},
        {f.make_time_anchor(), "#t"},
        {f.make_scoping(o1(), fr("g")), "r1.g"},
        {t(), "true"},
        {fl(), "false"},
        {q(5, 1), "5.0"},
        {q(-1, 3), "-1/3"},
        {i(5), "5"},
        {i(-5), "-5"},
        {sym("s"), "unresolved<s>"},
        {sym("s", {a, i(1)}), "unresolved<s>(a, 1)"},
        {fr("g"), "g"},
        {fr("g", {o1(), o2()}), "g(r1, r2)"},
        {cr("k", {i(2)}), "k(2)"},
        {o1(), "r1"},
        {f.make_label_reference("l"), "start(l)"},
        {f.make_action_status_is(action, "done"), "move.action_status_is(done)"},
        {f.make_action_status_is(r2, action, "done"), "r2.move.action_status_is(done)"},
        {f.make_contains(f.make_closed_interval(start, end), a, "l"), "[all] contains [a] l:"},
        {f.make_contains(f.make_closed_interval(start, end), nullptr, ""), "[all] contains"},
        {f.make_in(a, b), "(a in b)"},
        {f.make_subset(a, b), "(a subset b)"},
        {f.make_union(a, b), "(a union b)"},
        {f.make_intersection(a, b), "(a intersection b)"},
        {f.make_difference(a, b), "(a \\ b)"},
        {f.make_set_constant({o1(), o2()}), "{r1, r2}"},
        {f.make_set_constant({}), "{}"},
        {f.make_forall({x}, {a}), "forall (robot x ) {a;}"},
        {f.make_forall({x, parameters["a"]}, {a, b}), "forall (robot x, integer a ) {a;b;}"},
        {f.make_and(f.make_not(f.make_lt(a, i(1))), f.make_plus(a, q(1, 2))), "((not (a < 1)) and (a + 1/2))"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.node), c.text);
}

TEST_F(ExpressionTest, PrinterLeavesStreamFormatAlone) {
    std::ostringstream out;
    // 255 comes out as ff, so the hex setting is still in force after the expression was printed.
    out << std::hex << print_expression(f.make_plus(p("a"), i(1))) << 255;
    EXPECT_EQ(out.str(), "(a + 1)ff");
}

// Problem texts write rationals so that the reader gets the same value back;
// messages keep the fraction.
TEST_F(ExpressionTest, ReadableRationalsHoldWhileTheGuardLives) {
    // -3/2 has a finite decimal form and becomes -1.5, and 4/1 becomes 4.0. 1/3 has none, so it is
    // written as the division (1.0 / 3).
    Node* e = f.make_plus(f.make_times(q(-3, 2), p("a")), f.make_plus(q(1, 3), q(4, 1)));
    std::ostringstream out;
    {
        // The inner block ends the life of the guard, after which the same stream writes 1/50
        // again and not 0.02.
        ReadableRationals readable(out);
        out << print_expression(e) << " " << print_expression(q(1, 50));
    }
    out << " " << print_expression(q(1, 50));
    EXPECT_EQ(out.str(), "((-1.5 * a) + ((1.0 / 3) + 4.0)) 0.02 1/50");
    // text prints to a stream of its own, which the guard did not touch.
    EXPECT_EQ(text(e), "((-3/2 * a) + (1/3 + 4.0))");
}

TEST_F(ExpressionTest, PrintingADeadReferenceFailsAfterWhatWasWritten) {
    Node* dead = f.make_plus(i(1), fr("gone"));
    // Destroys the fluent, as the map held its last owner; the node remains and now refers to
    // nothing.
    fluents.erase("gone");
    std::ostringstream out;
    try {
        out << print_expression(dead);
        ADD_FAILURE();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "InternalError: Trying to lock an expired weak_ptr!");
    }
    EXPECT_EQ(out.str(), "(1 + ");
}

// The printer keeps its own stack: expressions this deep overflow the call
// stack of a recursive printer under the sanitizers.
TEST_F(ExpressionTest, PrintsVeryDeepExpressions) {
    const int depth = 80000;
    // Three shapes reach the depth in different ways: through a lone child, through the left
    // operand and through the right one. The sum writes its opening brackets first and the rest on
    // the way out, the conjunction writes "(true and " on the way in. Two rounds give ((0 + 1) +
    // 1) and (true and (true and false)).
    Node* negations = t();
    Node* sum = i(0);
    Node* conjunction = fl();
    std::string negations_open, sum_open, sum_close, conjunction_open, close;
    for (int k = 0; k < depth; ++k) {
        negations = f.make_not(negations);
        sum = f.make_plus(sum, i(1));
        conjunction = f.make_and(t(), conjunction);
        negations_open += "(not ";
        sum_open += "(";
        sum_close += " + 1)";
        conjunction_open += "(true and ";
        close += ")";
    }
    EXPECT_TRUE(same_long_text(text(negations), negations_open + "true" + close));
    EXPECT_TRUE(same_long_text(text(sum), sum_open + "0" + sum_close));
    EXPECT_TRUE(same_long_text(text(conjunction), conjunction_open + "false" + close));
}

TEST_F(ExpressionTest, DeepPrintingFailsAfterWhatWasWritten) {
    Node* deep = f.make_plus(i(1), fr("gone"));
    // The dead reference sits below 50000 negations, so the error has to leave from the bottom of
    // the printer's stack, with the openings already written.
    for (int k = 0; k < 50000; ++k) deep = f.make_not(deep);
    fluents.erase("gone");
    std::ostringstream out;
    EXPECT_THROW(out << print_expression(deep), InternalError);
    std::string written;
    for (int k = 0; k < 50000; ++k) written += "(not ";
    EXPECT_EQ(out.str(), written + "(1 + ");
}

TEST(ExpressionPrinter, RefusesUnknownKinds) {
    NodeManager manager;
    ExpressionPayload bogus(45);
    // The manager makes a node for this payload without objecting to its kind, so the refusal
    // comes from the printer.
    Node* n = manager.make_node(&bogus);
    std::ostringstream out;
    try {
        out << print_expression(n);
        ADD_FAILURE();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "InternalError: Unknown Node type Encountered in Expression Printing");
    }
}

}  // namespace
}  // namespace ruvel::model::testing
