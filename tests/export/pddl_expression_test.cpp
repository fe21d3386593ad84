// Planning expressions in PDDL prefix syntax, numbers as PDDL reads them,
// and the kinds PDDL cannot carry.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "export/export_test_support.h"
#include "export/pddl_expression.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/user_type.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;

// Builds expression nodes by hand, turns each into PDDL text and compares it with the exact string
// expected. The fixture keeps one environment whose expression factory makes the nodes, and this
// helper prints a node through the stream form of the printer. Whatever the printer throws passes
// through the helper, so the tests of refusals wrap the call in error_text. Plain numbers, indents
// and the search for forbidden kinds are driven directly instead.
std::string pddl(Node* n) { return testing::printed_with<print_pddl_expression>(n); }

// The second and third lines of a condition split over start, middle and end are indented by this
// much. The second line of a pair of conditional effects is indented by twelve blanks, which its
// cases spell out.
const std::string kIndent(16, ' ');

// Holds a small vocabulary shared by the tests: Boolean fluents p and q without arguments, and a
// rational fluent f over the type t, applied to the object o.
class PddlExpressionTest : public ::testing::Test {
protected:
    // The order matters: the type is needed by the instance and the parameters, and a fluent must
    // exist before a reference to it is made.
    PddlExpressionTest() {
        auto& mf = *env.model_factory;
        type = mf.make_user_type("t");
        o = mf.make_instance("o", type);
        x = std::make_shared<model::ParameterImpl>("x", type);
        p_fluent = mf.make_fluent("p", mf.make_boolean_type(), {}, {});
        q_fluent = mf.make_fluent("q", mf.make_boolean_type(), {}, {});
        f_fluent = mf.make_fluent("f", mf.make_rational_type(), {}, {std::make_shared<model::ParameterImpl>("y", type)});
        // A fluent without arguments still prints in parentheses, "(p)", whereas f applied to o
        // prints as "(f o)".
        p = ef.make_fluent_reference(p_fluent, {});
        q = ef.make_fluent_reference(q_fluent, {});
        f_o = ef.make_fluent_reference(f_fluent, {ef.make_instance_reference(o)});
    }

    Node* number(int n) { return ef.make_integer_constant(integer(n)); }
    // Puts an expression under an interval. The same assignment prints differently with and
    // without one, so the cases use both forms.
    Node* timed(Node* interval, Node* e) { return ef.make_temporal_expression(interval, e); }

    // Must stay declared before ef, which binds to a member of it; members are initialised in the
    // order of their declaration.
    Environment env;
    model::ExpressionFactory& ef = env.expression_factory;
    std::shared_ptr<model::UserTypeImpl> type;
    std::shared_ptr<model::InstanceImpl> o;
    std::shared_ptr<model::ParameterImpl> x;
    // These pointers keep the fluents alive for the whole test. A reference node does not own its
    // fluent, and printing one whose fluent is gone throws.
    std::shared_ptr<model::FluentImpl> p_fluent, q_fluent, f_fluent;
    // Plain pointers to nodes made by the factory, set in the constructor body and not deleted
    // here.
    Node* p;
    Node* q;
    Node* f_o;
};

TEST_F(PddlExpressionTest, WritesExpressionsInPrefixSyntax) {
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    struct Case {
        Node* node;
        std::string text;
    };
    // An assignment is written by its place and its value. Bare, one to a number gives "=", as in
    // "(= ?duration 5)"; at a point it gives "(assign (f o) 2)". A constant Boolean value gives a
    // literal, "(p)" or "(not (p))". For p := q at the end, two conditional effects are needed:
    // with q true only the first fires, with q false only the second, so p is set either way. A
    // closed interval gives three parts, start, middle and end; each open end drops the part at
    // that end.
    const std::vector<Case> cases = {
        // Every connective and operation on one line, a blank after the
        // operator, however deep (a negative number is no part of `*`).
        {ef.make_and(p, q), "(and (p) (q))"},
        {ef.make_or(std::vector<Node*>{p, q, p}), "(or (p) (q) (p))"},
        {ef.make_or(ef.make_and(p, q), ef.make_not(ef.make_or(q, p))), "(or (and (p) (q)) (not (or (q) (p))))"},
        {ef.make_and(std::vector<Node*>{}), "(and)"},
        {ef.make_or(std::vector<Node*>{}), "(or)"},
        {ef.make_or(std::vector<Node*>{ef.make_or(std::vector<Node*>{}), p}), "(or (or) (p))"},
        {ef.make_plus(f_o, number(3)), "(+ (f o) 3)"},
        {ef.make_times(f_o, number(2)), "(* (f o) 2)"},
        {ef.make_times(number(-2), ef.make_duration_anchor()), "(* -2 ?duration)"},
        {ef.make_times(std::vector<Node*>{ef.make_plus(f_o, number(1)), ef.make_rational_constant(rational(-3, 2)),
                                          f_o}),
         "(* (+ (f o) 1) -1.5 (f o))"},
        {ef.make_not(p), "(not (p))"},
        {ef.make_imply(p, q), "(imply (p) (q))"},
        {ef.make_assign(p, ef.make_boolean_constant(true)), "(p)"},
        {ef.make_assign(p, ef.make_boolean_constant(false)), "(not (p))"},
        {ef.make_equals(f_o, number(3)), "(= (f o) 3)"},
        // PDDL compares terms only: an equivalence is its two implications.
        {ef.make_iff(p, q), "(and (imply (p) (q)) (imply (q) (p)))"},
        {ef.make_iff(p, ef.make_boolean_constant(false)), "(not (p))"},
        {ef.make_lt(f_o, number(1)), "(< (f o) 1)"},
        {ef.make_le(f_o, number(1)), "(<= (f o) 1)"},
        {ef.make_gt(f_o, number(1)), "(> (f o) 1)"},
        {ef.make_ge(f_o, number(1)), "(>= (f o) 1)"},
        {ef.make_div(f_o, number(2)), "(/ (f o) 2)"},
        {ef.make_minus(f_o, number(2)), "(- (f o) 2)"},
        {ef.make_assign(ef.make_duration_anchor(), number(5)), "(= ?duration 5)"},
        {ef.make_parameter_reference(x), "?x"},
        {ef.make_boolean_constant(true), "true"},
        // Effects and conditions at a point, each ending its line.
        {timed(ef.make_point_interval(start), ef.make_assign(p, ef.make_boolean_constant(false))),
         "(at start (not (p)))\n"},
        {timed(ef.make_point_interval(start), p), "(at start (p))\n"},
        {timed(ef.make_point_interval(end), ef.make_ge(f_o, number(1))), "(at end (>= (f o) 1))\n"},
        // A numeric effect is an assign, as PDDL 2.1 writes it; the Boolean
        // effect of a value read from the state is the two conditional
        // effects that make it true or false, one line under the other (the
        // negation of a negated value is the value's operand).
        {timed(ef.make_point_interval(end), ef.make_assign(f_o, number(2))), "(at end (assign (f o) 2))\n"},
        {timed(ef.make_point_interval(end), ef.make_assign(p, q)),
         "(when (at end (q)) (at end (p)))\n" + std::string(12, ' ') +
             "(when (at end (not (q))) (at end (not (p))))\n"},
        {timed(ef.make_point_interval(start), ef.make_assign(p, ef.make_not(q))),
         "(when (at start (not (q))) (at start (p)))\n" + std::string(12, ' ') +
             "(when (at start (q)) (at start (not (p))))\n"},
        // Conditions over the whole action, by the closedness of its ends.
        {timed(ef.make_open_interval(start, end), p), "(over all (p))\n"},
        {timed(ef.make_closed_interval(start, end), p),
         "(and (at start (p))\n" + kIndent + "(over all (p))\n" + kIndent + "(at end (p)))\n"},
        {timed(ef.make_right_open_interval(start, end), p), "(and (at start (p))\n" + kIndent + "(over all (p)))\n"},
        {timed(ef.make_left_open_interval(start, end), p), "(and (over all (p))\n" + kIndent + "(at end (p)))\n"},
    };
    // The node's own text is added to a failure, since the cases carry no names.
    for (const Case& c : cases) EXPECT_EQ(pddl(c.node), c.text) << print_expression(c.node);
}

// Numbers are written so that the PDDL reader reads back the same value.
TEST_F(PddlExpressionTest, NumbersAreWrittenAsPddlReadsThem) {
    struct Case {
        rational value;
        const char* text;
    };
    // A fraction is written as a decimal only if that decimal ends, that is, if its reduced
    // denominator has no prime factors but 2 and 5. So 7/20 gives 0.35 and 12345/100, which is
    // 2469/20, gives 123.45, while 1/3 would have to be rounded and becomes a division. The sign
    // of a negative division goes to its numerator: "(/ -1 3)".
    const Case cases[] = {
        {rational(3), "3"},
        {rational(0), "0"},
        {rational(5, 2), "2.5"},
        {rational(1, 8), "0.125"},
        {rational(7, 20), "0.35"},
        {rational(1, 1000), "0.001"},
        {rational(12345, 100), "123.45"},
        {rational(1, 3), "(/ 1 3)"},
        {rational(-3), "-3"},
        {rational(-1, 2), "-0.5"},
        {rational(-21, 2), "-10.5"},
        {rational(-1, 3), "(/ -1 3)"},
    };
    // Calls the number writer alone, so that a failure here is not mixed up with the printing of
    // expressions.
    for (const Case& c : cases) {
        std::ostringstream out;
        write_pddl_number(out, c.value);
        EXPECT_EQ(out.str(), c.text) << c.value;
    }
    // The same forms must come out when the number is an operand inside an expression.
    EXPECT_EQ(pddl(ef.make_assign(f_o, ef.make_rational_constant(rational(5, 2)))), "(= (f o) 2.5)");
    EXPECT_EQ(pddl(ef.make_assign(f_o, number(-4))), "(= (f o) -4)");
}

// Three different refusals are covered: a kind without a PDDL form, an effect that spans an
// interval, and a condition whose interval of more than one point has bounds other than the start
// and end of the action.
TEST_F(PddlExpressionTest, RefusesWhatPddlCannotState) {
    const std::string unknown = "InternalError: Unknown Node type Encountered in Pddl Expression Printing";
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    auto& mf = *env.model_factory;
    auto c = mf.make_constant("c", mf.make_integer_type(), {}, {}, {});
    struct Case {
        Node* node;
        std::string error;
    };
    // Each kind without a PDDL form is named by its text.
    const std::vector<Case> cases = {
        {ef.make_increase(f_o, number(1)), unknown + ": (f(o) :+= 1)"},
        {ef.make_decrease(f_o, number(1)), unknown + ": (f(o) :-= 1)"},
        {ef.make_sqrt(f_o, number(2)), unknown + ": (sqrt(f(o), 2))"},
        {ef.make_constant_reference(c, {}), unknown + ": c"},
        {ef.make_set_constant({ef.make_instance_reference(o)}), unknown + ": {o}"},
        {timed(ef.make_closed_interval(start, end), ef.make_assign(p, ef.make_boolean_constant(true))),
         "InternalError: Temporal expression of an effect must has only point interval!"},
        {timed(ef.make_closed_interval(number(1), number(2)), p),
         "InternalError: Intervals with arity greater than 1 must have START and END as bounds!"},
    };
    // The printed text is dropped; only the message of the exception counts. The whole message is
    // compared, so a change in its wording or in the text of the node fails here.
    for (const Case& k : cases) EXPECT_EQ(error_text([&] { pddl(k.node); }), k.error) << print_expression(k.node);

    // Text written before the error stays in the stream.
    std::ostringstream out;
    // The first operand can be written and the second cannot, so the exception comes when the
    // operator, "(p)" and the blank after it are already out. A caller that catches the error must
    // not take the stream's content for a whole expression.
    EXPECT_NE(error_text([&] { out << print_pddl_expression(ef.make_and(p, ef.make_increase(f_o, number(1)))); }),
              "no error");
    EXPECT_EQ(out.str(), "(and (p) ");
}

TEST_F(PddlExpressionTest, AnObjectThatNoLongerLivesIsReported) {
    auto& mf = *env.model_factory;
    // Declared outside the block so that the node outlives the only shared pointer the test holds
    // to its fluent.
    Node* gone = nullptr;
    {
        auto fluent = mf.make_fluent("gone", mf.make_boolean_type(), {}, {});
        gone = ef.make_fluent_reference(fluent, {});
    }
    // The printer has to lock the fluent to learn its name, so the loss is reported as an error
    // instead of being read through a dangling pointer.
    EXPECT_EQ(error_text([&] { pddl(gone); }), "InternalError: Trying to lock an expired weak_ptr!");
}

TEST_F(PddlExpressionTest, ForbiddenKindsAreFoundAnywhereInAnExpression) {
    // One checker serves all the calls below on purpose: what it remembers from one expression
    // must not change the answer for the next.
    PddlForbiddenKinds check;
    const std::string forbidden = "InternalError: The problem contains an expression operator kind that is forbidden!";
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    // The message says what the kind is and names the statement holding it
    // and its owner: the problem's, or an action's as given.
    struct Case {
        Node* expression;
        std::string what;
    };
    // The order of the entries matters, since later checks pick the unresolved symbol as entry 1
    // and the uncertain duration as entry 2.
    const Case refused[] = {
        {timed(ef.make_contains(ef.make_closed_interval(start, end), nullptr, ""), p),
         " (a contains condition in the statement [all] contains p of the problem)"},
        {ef.make_and(p, ef.make_unresolved_symbol("mystery", {})),
         " (an unresolved symbol in the statement (p and unresolved<mystery>) of the problem)"},
        {ef.make_in_assign(ef.make_duration_anchor(), ef.make_closed_interval(number(1), number(2))),
         " (an uncertain duration in the statement (duration :in [1, 2]) of the problem)"},
        {ef.make_not(ef.make_scoping(ef.make_instance_reference(o), p)),
         " (a scoped reference in the statement (not o.p) of the problem)"},
    };
    // With no owner given, the message names the problem as the holder of the statement.
    for (const Case& c : refused)
        EXPECT_EQ(error_text([&] { check.check(c.expression, nullptr); }), forbidden + c.what)
            << print_expression(c.expression);
    // The action's name is asked for only to refuse.
    int asked = 0;
    // Counts its calls, because making an action's name is work that a passing check should not
    // cost.
    const std::function<std::string()> action = [&] {
        ++asked;
        return std::string("a(o1)");
    };
    // This node was refused once already by the same checker. It must be refused again, now with
    // the action as its owner.
    EXPECT_EQ(error_text([&] { check.check(refused[2].expression, action); }),
              forbidden + " (an uncertain duration in the statement (duration :in [1, 2]) of the action a(o1))");
    EXPECT_EQ(asked, 1);
    Node* fine = timed(ef.make_point_interval(start), ef.make_and(p, q));
    EXPECT_EQ(error_text([&] { check.check(fine, action); }), "no error");
    // Still one: the expression that passed did not ask for the name.
    EXPECT_EQ(asked, 1);
    // A part found clean before does not hide a forbidden kind elsewhere.
    Node* mixed = ef.make_or(fine, refused[1].expression);
    // The expected statement is taken from the expression printer, because the message names the
    // whole statement and not just the forbidden part.
    std::ostringstream mixed_text;
    mixed_text << print_expression(mixed);
    // The first operand has just passed the same checker, so skipping known parts must not end the
    // search before the second operand is reached.
    EXPECT_EQ(error_text([&] { check.check(mixed, nullptr); }),
              forbidden + " (an unresolved symbol in the statement " + mixed_text.str() + " of the problem)");
}

// The first number is the level and the second the blanks for each level: {2, 4} gives eight. A
// zero in either place gives no blanks at all.
TEST(PddlIndentTest, WritesLevelsTimesBlanks) {
    struct Case {
        indent i;
        std::string text;
    };
    for (const Case& c : {Case{{4, 4}, std::string(16, ' ')}, Case{{2, 4}, std::string(8, ' ')},
                          Case{{0, 4}, ""}, Case{{3, 0}, ""}}) {
        std::ostringstream out;
        out << c.i;
        EXPECT_EQ(out.str(), c.text);
    }
}

}  // namespace
}  // namespace ruvel
