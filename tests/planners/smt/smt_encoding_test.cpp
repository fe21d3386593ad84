// The SMT encoding piece by piece: step symbols and their range formulas,
// the translation of statements, fluent references and constants, the frame
// axioms and the objectives, compared as formula texts.
#include <functional>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "planners/smt/formula_fixture.h"
#include "planners/smt/smt_planner_fixture.h"
#include "planners/smt/smt_solver.h"

namespace ruvel::smt::testing {
namespace {

// Records what the encoding gives a solver, as texts.
class RecordingSolver : public SmtOptimizer {
public:
    using SmtOptimizer::SmtOptimizer;

    // One log for assertions, objectives and soft formulas, in the order of the calls. Expected
    // lists are compared with it as whole vectors, so a reordered call in the encoding shows up as
    // a failure, and a test clears it to drop the output of an earlier phase.
    std::vector<std::string> lines;

    std::string version() override { return "recording"; }
    void add_assertion(Node* f) override { lines.push_back(formula_text(f)); }
    void push() override {}
    void pop() override {}
    // There is no model behind this solver, so reading a value throws instead of returning a
    // made-up node. A test that needs values has to take a solver from the factory, as the debug
    // dump test does.
    Node* get_value(Node*) override { throw InternalError("no model"); }
    // SAT is answered without looking at the recorded formulas, so the result says nothing about
    // whether they can be satisfied.
    SolverResult solve() override { return SAT; }
    SolverResult solve(const std::vector<Node*>&) override { return SAT; }
    // The prefixes "min ", "max " and "soft " are what objectives() selects by; a changed prefix
    // has to be changed there too.
    void add_minimization_objective(Node* t) override { lines.push_back("min " + formula_text(t)); }
    void add_maximization_objective(Node* t) override { lines.push_back("max " + formula_text(t)); }
    void assert_soft(Node* f, Node* w, const std::string& id) override {
        // Printed as formula, weight, id. The id comes last so that an expected list shows which
        // later "min" line belongs to the soft formula: both carry the same name, such as __fv_0.
        lines.push_back("soft " + formula_text(f) + " " + formula_text(w) + " " + id);
    }
    bool unbounded(Node*) override { return false; }

    // The objective and soft-formula lines, in order.
    std::vector<std::string> objectives() const {
        std::vector<std::string> result;
        for (const auto& l : lines) {
            // rfind with position 0 matches at the beginning of the line, so an assertion that has
            // such a word further inside is not taken for an objective.
            if (l.rfind("min ", 0) == 0 || l.rfind("max ", 0) == 0 || l.rfind("soft ", 0) == 0) result.push_back(l);
        }
        return result;
    }
};

// Holds one planner and one recorder for a test. The recorder is reachable under several pointer
// types, so a test can hand an encoding method the type it takes and then read the texts through
// `recorder`, which is the same object.
class SmtEncodingTest : public SmtPlannerTest {
protected:
    // Null until plan_for has run; action(), fluent() and statement() dereference it, so plan_for
    // comes first in every test that uses them.
    std::unique_ptr<SmtPlanner> planner;
    std::shared_ptr<RecordingSolver> recorder = std::make_shared<RecordingSolver>(env);
    std::shared_ptr<SmtSolver> solver = recorder;
    std::shared_ptr<SmtOptimizer> optimizer = recorder;

    // The fixture owns the planner and the result is a reference into it. A second call destroys
    // the first planner, which leaves earlier references to it dangling.
    SmtPlanner& plan_for(const std::string& anml) {
        planner = std::make_unique<SmtPlanner>(env, parse(anml));
        return *planner;
    }

    // The lookup goes to the problem held by the planner, which can have fewer actions than the
    // ANML text: one with a parameter whose type has no instances is gone from it.
    std::shared_ptr<model::ActionImpl> action(const std::string& name) { return planner->problem->actions.at(name); }
    std::shared_ptr<model::FluentImpl> fluent(const std::string& name) { return planner->problem->fluents.at(name); }

    // The statement of the action (or of the problem, for "") whose text is
    // `printed`.
    Node* statement(const std::string& owner, const std::string& printed) {
        // Both branches are cast to the common base because a conditional needs one type for its
        // two operands. The pointer returned by action() is a temporary, but the problem's own map
        // keeps the action alive while the reference is in use.
        const auto& scope = owner.empty() ? static_cast<model::ExpressionScope&>(*planner->problem)
                                          : static_cast<model::ExpressionScope&>(*action(owner));
        for (Node* e : scope.expressions) {
            std::ostringstream out;
            out << print_expression(e);
            // The match is on the printer's exact text, not on the ANML source. The source
            // `[start] hand_free := false`, for example, is found as `[start] (hand_free :=
            // false)`, with the parentheses the printer adds.
            if (out.str() == printed) return e;
        }
        ADD_FAILURE() << "no statement " << printed;
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and a harmless constant is returned. The caller then goes on without a null
        // node.
        return env.expression_factory.make_boolean_constant(true);
    }
};

// A small problem with a condition at the start, one over the whole action, and effects at both
// ends. The duration 5 appears in expected formulas as `t_1 + 5`. The goal is already true
// initially, and the debug dump test relies on that to have a plan without actions.
const char* kMend = R"(
fluent boolean hand_free := true;
fluent boolean light := false;
action mend() { duration := 5; [start] hand_free; [start] hand_free := false; [all] light; [end] hand_free := true; };
goal [end] hand_free;
)";

TEST_F(SmtEncodingTest, StepSymbolsAndTheirRanges) {
    auto& p = plan_for(R"(
type T;
type U;
instance T b1, a1;
instance U c1;
fluent integer[0, 10] level := 0;
fluent boolean flag := false;
fluent float amount := 0;
action fixed(T x) { duration := 5; [end] flag := true; };
action ranged() { [start] duration >= 2; [start] duration <= 4; };
)");
    auto& f = p.factory();
    // Step 0 lies at the constant time 0, so no variable t_0 is made; expected formulas therefore
    // show a plain 0 where the time of step 0 is read.
    EXPECT_EQ(p.t(0), f.make_rational_constant(0));
    EXPECT_FALSE(f.has_variable("t_0"));
    EXPECT_EQ(formula_text(p.t(1)), "t_1");
    // A duration fixed by `:=` is the same constant at every step asked for here, while a duration
    // given by bounds gets a variable of its own per step, as dur_ranged_3 shows.
    EXPECT_EQ(p.dur(action("fixed"), 1), f.make_rational_constant(5));
    EXPECT_EQ(p.dur(action("fixed"), 4), f.make_rational_constant(5));
    EXPECT_EQ(formula_text(p.dur(action("ranged"), 3)), "dur_ranged_3");
    EXPECT_EQ(formula_text(p.action(action("ranged"), 2)), "action_ranged_2");
    // Nodes are compared by pointer: the second request has to return the symbol made by the
    // first, or formulas built at different moments would speak of different markers.
    EXPECT_EQ(p.mod_fluent(fluent("flag")), p.mod_fluent(fluent("flag")));
    EXPECT_EQ(formula_text(p.mod_fluent(fluent("flag"))), "mod_fluent_flag");

    // Taken after the requests above, since those may have recorded formulas of their own; the
    // checks below look just at what is added from here on.
    std::size_t before = p.type_constraints().size();
    EXPECT_EQ(formula_text(p.fluent(fluent("level"), 3)), "fluent_level_3");
    EXPECT_EQ(f.get_variable_type(p.fluent(fluent("level"), 3)), f.integer_type());
    // Neither a plain boolean nor an unbounded float has a range to record. These two requests are
    // made so that the count below, two more than before, proves that level and x alone added
    // formulas.
    p.fluent(fluent("flag"), 3);
    p.fluent(fluent("amount"), 3);
    Node* x = p.parameter(action("fixed")->parameters()[0], 1);
    EXPECT_EQ(formula_text(x), "param_fixed_x_1");
    // Range formulas are recorded once per symbol, when it is made.
    p.fluent(fluent("level"), 3);
    // Fatal on purpose: the next lines index the two new entries, which must exist.
    ASSERT_EQ(p.type_constraints().size(), before + 2);
    EXPECT_EQ(formula_text(p.type_constraints()[before]), "((fluent_level_3 >= 0) & (fluent_level_3 <= 10))");
    // T's instances are a1 (number 0) and b1 (1); c1 of U is 2.
    EXPECT_EQ(formula_text(p.type_constraints()[before + 1]), "((param_fixed_x_1 == 0) | (param_fixed_x_1 == 1))");
}

TEST_F(SmtEncodingTest, TypesWithoutInstancesLeaveNothingToEncode) {
    auto& p = plan_for(R"(
type Spare;
fluent Spare holder;
action use(Spare s) { duration := 1; };
action wait() { duration := 1; };
)");
    // An action with a parameter that has no value to take never runs.
    EXPECT_EQ(p.problem->actions.count("use"), 0u);
    // The removal concerns the one action that cannot be given an argument; its neighbour without
    // parameters stays.
    EXPECT_EQ(p.problem->actions.count("wait"), 1u);
    // A state variable of the type has no value to range over.
    std::size_t before = p.type_constraints().size();
    // The variable is still made, but without a range formula. A choice over no instances would be
    // an empty disjunction, which is false, and asserting it would rule out every plan, even one
    // that does not touch the fluent.
    EXPECT_EQ(formula_text(p.fluent(fluent("holder"), 1)), "fluent_holder_1");
    EXPECT_EQ(p.type_constraints().size(), before);
}

TEST_F(SmtEncodingTest, SymbolErrors) {
    auto& p = plan_for(kMend);
    auto& mf = *env.model_factory;
    // Made through the model factory but not part of the parsed problem, so the planner has no
    // number for it. The lookup reports that as an error and does not hand out a new number.
    auto stranger = mf.make_instance("z9", mf.make_user_type("Z"));
    EXPECT_EQ(ruvel::testing::error_text([&] { p.instance(stranger); }),
              "InternalError: Found an instance 'z9' that has not been translated");
    auto text_type = std::make_shared<model::StringTypeBase>();
    // Just the beginning is compared, because the rest of the message describes the type object.
    EXPECT_EQ(ruvel::testing::error_text([&] { p.smt_type(text_type); }).rfind("InternalError: Unsupported Type: ", 0),
              0u);
}

// Symbols whose names from the problem's names run together stay apart.
TEST_F(SmtEncodingTest, SymbolsWhoseNamesMeetStayApart) {
    // Grounding p with o1 joins the names to p_o1, which is also the name of the second fluent. If
    // both ended in one variable, setting one fluent would set the other.
    auto& p = plan_for(R"(
type O;
instance O o1;
fluent boolean p(O x);
fluent boolean p_o1 := false;
[start] p(o1) := false;
)");
    auto& ef = env.expression_factory;
    // The order of the two requests decides the expected texts: the first to ask gets the plain
    // name, the second gets the suffix #1.
    Node* on_o1 = p.fluent_function(fluent("p"), {ef.make_instance_reference(p.problem->instance_map.at("o1"))}, 0);
    Node* plain = p.fluent(fluent("p_o1"), 0);
    EXPECT_NE(on_o1, plain);
    EXPECT_EQ(formula_text(on_o1), "fluent_p_o1_0");
    EXPECT_EQ(formula_text(plain), "fluent_p_o1_0#1");
    // A name taken by another variable of the factory too.
    Node* taken = p.factory().make_variable("t_7", p.factory().boolean_type());
    EXPECT_NE(p.t(7), taken);
    EXPECT_EQ(formula_text(p.t(7)), "t_7#1");
}

TEST_F(SmtEncodingTest, StatementsAtTheirPositions) {
    auto& p = plan_for(kMend);
    auto mend = action("mend");
    // An empty owner stands for the problem itself. `statement` is the printed text to look up,
    // `abstract` says whether an extra step after the concrete ones is encoded, and `formula` is
    // the expected text.
    struct Case {
        std::string owner;
        std::string statement;
        bool abstract;
        std::string formula;
    };
    // With three steps a condition reads the state before the first step at or after its point.
    // Take `[start] hand_free` with t_1 = 3: 0 < 3 and 3 >= 3 hold, so fluent_hand_free_0 must be
    // true, and the second implication is idle. With t_1 = 0 neither implication applies, which is
    // why `t_1 == 0` has a clause of its own. For the end effect with t_1 = 0 and t_2 = 5 the
    // second disjunct applies. With t_2 = 4 no disjunct does, and the formula is satisfiable just
    // in the abstract form, through `t_2 < t_1 + 5`.
    const std::vector<Case> cases = {
        // A condition at start holds in the state before the start step.
        {"mend", "[start] hand_free", false,
         "((t_2 >= t_1) & ((((0 < t_1) & (t_1 >= t_1)) -> fluent_hand_free_0) & (((t_1 < t_1) & (t_2 >= t_1)) -> "
         "fluent_hand_free_1)) & ((t_1 == 0) -> fluent_hand_free_0))"},
        // An effect lands on the step whose time is its point, the new value
        // computed in the state before.
        {"mend", "[start] (hand_free := false)", false,
         "(((t_1 == t_1) & (fluent_hand_free_1 == false)) | ((t_2 == t_1) & (fluent_hand_free_2 == false)))"},
        {"mend", "[end] (hand_free := true)", false,
         "(((t_1 == (t_1 + 5)) & (fluent_hand_free_1 == true)) | ((t_2 == (t_1 + 5)) & (fluent_hand_free_2 == "
         "true)))"},
        {"mend", "[end] (hand_free := true)", true,
         "(((t_1 == (t_1 + 5)) & (fluent_hand_free_1 == true)) | ((t_2 == (t_1 + 5)) & (fluent_hand_free_2 == "
         "true)) | (t_2 < (t_1 + 5)))"},
        {"mend", "[all] light", false,
         "((t_2 >= (t_1 + 5)) & ((((0 < t_1) & (t_1 >= t_1)) -> fluent_light_0) & (((t_1 < t_1) & (t_2 >= t_1)) -> "
         "fluent_light_1)) & ((((t_1 < (t_1 + 5)) & (t_1 >= t_1)) -> fluent_light_1) & (((t_2 < (t_1 + 5)) & (t_2 "
         ">= t_1)) -> fluent_light_2)) & ((t_1 == 0) -> fluent_light_0))"},
        // The initial value fixes state 0, and no later step that shares
        // its time.
        {"", "[start] (hand_free := true)", false, "(fluent_hand_free_0 == true)"},
        // The goal at the end: the state before the last step.
        {"", "[end] hand_free", false,
         "((t_2 >= t_2) & ((((0 < t_2) & (t_1 >= t_2)) -> fluent_hand_free_0) & (((t_1 < t_2) & (t_2 >= t_2)) -> "
         "fluent_hand_free_1)) & ((t_2 == 0) -> fluent_hand_free_0))"},
        // With the abstract step the goal lies at t_3 and may hold after the
        // last concrete step when hand_free may still change.
        {"", "[end] hand_free", true,
         "(((((0 < t_3) & (t_1 >= t_3)) -> fluent_hand_free_0) & (((t_1 < t_3) & (t_2 >= t_3)) -> "
         "fluent_hand_free_1)) & ((t_3 == 0) -> fluent_hand_free_0) & ((t_2 < t_3) -> (fluent_hand_free_2 | "
         "mod_fluent_hand_free)))"},
    };
    model::ExpressionSimplifier simplify(env);
    for (const auto& c : cases) {
        Node* e = simplify(statement(c.owner, c.statement));
        // Statements of the problem are anchored at step 0, whose time is 0; those of mend are
        // encoded for an occurrence at step 1.
        std::size_t step = c.owner.empty() ? 0 : 1;
        auto owner = c.owner.empty() ? nullptr : mend;
        // The count 3 means the concrete steps 0, 1 and 2. The end of the problem is therefore
        // t_2, or t_3 once the abstract step is added, as the two goal cases show.
        EXPECT_EQ(formula_text(p.to_smt(owner, e, step, step, step, 3, c.abstract)), c.formula) << c.statement;
    }
}

TEST_F(SmtEncodingTest, FluentReferencesChooseAmongGroundedVariables) {
    auto& p = plan_for(R"(
type Place;
instance Place home, shop;
type Empty;
fluent boolean g(boolean b);
fluent boolean at(Place l);
fluent boolean never(Empty e);
)");
    auto& f = p.factory();
    Node* x = f.make_variable("x", f.boolean_type());
    std::vector<Node*> symbolic{x};
    // The last candidate is the else branch and is not tested: x false selects fluent_g_false_1,
    // anything else fluent_g_true_1. This is right as long as the argument stays within its
    // values, which for action parameters is the job of the recorded range formulas.
    EXPECT_EQ(formula_text(p.fluent_encoding(fluent("g"), symbolic, 1, false)),
              "(((x == false)) ? fluent_g_false_1 : fluent_g_true_1)");
    std::vector<Node*> constant{f.make_boolean_constant(false)};
    // A constant argument picks its grounded variable directly, so no choice is left in the
    // formula.
    EXPECT_EQ(formula_text(p.fluent_encoding(fluent("g"), constant, 1, false)), "fluent_g_false_1");
    // Instances are represented by numbers, here home 0 and shop 1, so a symbolic place is a
    // numeric variable compared with them.
    std::vector<Node*> place{f.make_variable("where", f.real_type())};
    EXPECT_EQ(formula_text(p.fluent_encoding(fluent("at"), place, 2, false)),
              "(((where == 1)) ? fluent_at_shop_2 : fluent_at_home_2)");
    // The argument itself is irrelevant: e has no instance to be compared with, so there is no
    // grounded variable to choose and the call throws.
    std::vector<Node*> nothing{x};
    EXPECT_EQ(ruvel::testing::error_text([&] { p.fluent_encoding(fluent("never"), nothing, 1, false); }),
              "InternalError: A parameter have no possible instances: e in fluent never");
}

TEST_F(SmtEncodingTest, ConstantsBecomeTheirValues) {
    auto& p = plan_for("type Place;\ninstance Place home, shop;\n");
    auto& mf = *env.model_factory;
    auto& ef = env.expression_factory;
    auto place = p.problem->user_types.at("Place");
    auto home = p.problem->instance_map.at("home");
    // The table answers 0 unless an assignment matches; the next line adds 5 for home.
    auto table = std::make_shared<model::FunctionValueImpl>(ef.make_integer_constant(integer(0)));
    table->add_assignment({ef.make_instance_reference(home)}, ef.make_integer_constant(integer(5)));
    auto param = std::make_shared<model::ParameterImpl>("l", place);
    auto distance = mf.make_constant("distance", mf.make_integer_type(), {}, {param}, {{"", table}});
    auto shop = p.problem->instance_map.at("shop");
    Node* reference = ef.make_constant_reference(distance, {ef.make_instance_reference(shop)});
    // The assignment for home (0) is compared with the argument shop (1), so `0 == 1` fails and 5
    // is not taken. The default follows with an empty condition, printed as `()`, and 0 in both
    // branches, so the value is 0. Nothing is folded, even though every part is constant.
    EXPECT_EQ(formula_text(p.to_smt(nullptr, reference, 0, 0, 0, 2, false)), "(((0 == 1)) ? 5 : (() ? 0 : 0))");

    // A constant without a value stands for any value here: a step is
    // taken only where its statements' values do not depend on it
    // (reads_values).
    auto unset = mf.make_constant("unset", mf.make_integer_type(), {}, {}, {});
    EXPECT_EQ(formula_text(p.to_smt(nullptr, ef.make_constant_reference(unset, {}), 0, 0, 0, 2, false)), "1");
    auto three = mf.make_constant("three", mf.make_integer_type(), {}, {},
                                  {{"", std::make_shared<model::FunctionValueImpl>(ef.make_integer_constant(integer(3)))}});
    // Integer constants become rational ones, so a division by one is
    // linear; a quotient of two integers is computed, truncated toward 0.
    auto three_over = [&](Node* divisor) {
        // Divides the integer constant by a divisor whose kind decides between a kept division and
        // a computed quotient.
        return p.to_smt(nullptr, ef.make_div(ef.make_constant_reference(three, {}), divisor), 0, 0, 0, 2, false);
    };
    Node* formula = three_over(ef.make_rational_constant(rational(2)));
    EXPECT_EQ(formula_text(formula), "(3 / 2)");
    // The text cannot tell an integer 2 from a rational 2, as both print as "2", so the kind of
    // the divisor node is checked separately.
    EXPECT_TRUE(p.factory().is_rational_constant(formula->child(1)));
    EXPECT_EQ(formula_text(three_over(ef.make_integer_constant(integer(2)))), "1");
    // 3 / -2 is -1.5; rounding down would give -2, so this case tells truncation toward 0 apart
    // from it.
    EXPECT_EQ(formula_text(three_over(ef.make_integer_constant(integer(-2)))), "-1");
}

TEST_F(SmtEncodingTest, UntranslatableExpressionsAreRefused) {
    auto& p = plan_for(kMend);
    auto& ef = env.expression_factory;
    // Used as a filler operand. Many expressions below would make no sense as typed ones, such as
    // a union of two booleans, but it is the operator that gets refused.
    Node* yes = ef.make_boolean_constant(true);
    Node* flag = ef.make_fluent_reference(fluent("light"), {});
    Node* set = ef.make_set_constant({});
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    // `abstract` matters where the refusal depends on the encoding mode, as with `contains`;
    // `error` is the complete text, including the name of the exception type.
    struct Case {
        Node* expression;
        bool abstract;
        std::string error;
    };
    // The three `contains` and interval cases differ in small ways: an effect needs a single
    // point, `contains` without a duration is refused together with the abstract step, and
    // `contains` with a duration is refused without it as well. The last case passes a boolean
    // where an interval belongs.
    const std::vector<Case> cases = {
        {ef.make_sqrt(ef.make_integer_constant(integer(2)), ef.make_integer_constant(integer(3))), false,
         "InternalError: Sqrt operator is not supported"},
        {ef.make_increase(flag, yes), false, "InternalError: Increase operator is not supported"},
        {ef.make_decrease(flag, yes), false, "InternalError: Decrease operator is not supported"},
        {ef.make_time_anchor(), false, "InternalError: #t is not supported"},
        {ef.make_scoping(yes, yes), false, "InternalError: The model is assumed to be flat"},
        {ef.make_unresolved_symbol("u", {}), false, "InternalError: The model is assumed to be resolved"},
        {ef.make_label_reference("l"), false, "InternalError: Label is not supported"},
        {ef.make_action_status_is(action("mend"), "running"), false, "InternalError: Action status is not supported"},
        {ef.make_in(yes, yes), false, "InternalError: Set operators are not supported"},
        {ef.make_subset(yes, yes), false, "InternalError: Set operators are not supported"},
        {ef.make_union(yes, yes), false, "InternalError: Set operators are not supported"},
        {ef.make_intersection(yes, yes), false, "InternalError: Set operators are not supported"},
        {ef.make_difference(yes, yes), false, "InternalError: Set operators are not supported"},
        {set, false, "InternalError: Sets are not supported"},
        {ef.make_temporal_expression(ef.make_closed_interval(start, end), ef.make_assign(flag, yes)), false,
         "InternalError: Effects on non-point intervals are not supported"},
        {ef.make_temporal_expression(ef.make_contains(ef.make_closed_interval(start, end), nullptr, "c"), flag),
         true, "InternalError: Unsupported abstract step encoding with contains"},
        {ef.make_temporal_expression(
             ef.make_contains(ef.make_closed_interval(start, end), ef.make_integer_constant(integer(1)), "c"), flag),
         false, "InternalError: Unsupported contains with duration: [all] contains [1] c: light"},
        {ef.make_temporal_expression(yes, flag), false, "InternalError: Unreachable code: unexpected type of interval found"},
    };
    for (const auto& c : cases) {
        // No action is given and the steps are 0, so the outcome rests on the expression and the
        // abstract flag alone.
        EXPECT_EQ(ruvel::testing::error_text([&] { p.to_smt(nullptr, c.expression, 0, 0, 0, 3, c.abstract); }),
                  c.error);
    }
}

TEST_F(SmtEncodingTest, FrameAxiomsExplainEveryChange) {
    auto& p = plan_for(R"(
fluent boolean g := false;
fluent boolean idle := true;
fluent boolean still;
action a1() { duration := 2; [start] g := true; };
action a2() { duration := 2; [start] g := true; };
action late() { duration := 3; [end] g := false; };
)");
    // Two steps leave a single transition, from state 0 to state 1, so each fluent gets one axiom.
    p.encode_frame_axioms(2, solver, false);
    // Step 1 may lie at time 0, but the initial values give no reason for a
    // change there: they are the values of step 0.
    const std::string by_a1 = "(action_a1_1 & (t_1 == t_1))";
    const std::string by_a2 = "(action_a2_1 & (t_1 == t_1))";
    // The end of late is t_1 + 3, which cannot equal t_1. The reason is still listed, since the
    // encoding does not simplify it away, and it takes part in the exclusions too.
    const std::string by_late = "(action_late_1 & (t_1 == (t_1 + 3)))";
    // Any two writers of a fluent are kept from landing on the same step, whatever they write: a1
    // and a2 both set g to true and still exclude each other. Three reasons give three pairs.
    auto excluded = [](const std::string& a, const std::string& b) { return "(! (" + a + " & " + b + "))"; };
    // A fluent with reasons gets "changed implies one of them". Without any, the implication
    // shrinks to the negated change, hence the double negation. The order is that of the recorded
    // lines and is part of the check.
    const std::vector<std::string> expected = {
        "((! (fluent_g_0 == fluent_g_1)) -> (" + by_a1 + " | " + by_a2 + " | " + by_late + "))",
        excluded(by_a1, by_a2),
        excluded(by_a1, by_late),
        excluded(by_a2, by_late),
        // Only its initial value writes it, or no effect at all: its value
        // never changes.
        "(! (! (fluent_idle_0 == fluent_idle_1)))",
        "(! (! (fluent_still_0 == fluent_still_1)))",
    };
    EXPECT_EQ(recorder->lines, expected);
}

TEST_F(SmtEncodingTest, ModificationMarkersAndDensity) {
    auto& p = plan_for(R"(
fluent boolean g := false;
action a1() { duration := 2; [end] g := true; };
goal [end] g;
::("metric", "minimize-makespan");
)");
    model::ExpressionSimplifier simplify(env);
    // Its assertions are covered by the test above and cleared on the next line, so the expected
    // list begins with the marker formula.
    p.encode_frame_axioms(2, solver, true);
    recorder->lines.clear();
    p.encode_mod_formula(2, solver, true);
    // Adds no line to the recorder; the result is read through concrete_goal(). It runs before the
    // density formula because that one contains the negated goal.
    p.encode_concrete_goal(2, simplify);
    p.encode_density_formula(2, solver);
    // The marker is true exactly when a write of g falls after t_1, the last concrete step. With
    // t_1 = 3, the initial value (0 > 3) is no reason, but a1 started at 3 ends at 5 and is one.
    // The third reason is an a1 placed on the abstract step 2.
    const std::string marker_reasons =
        "((0 > t_1) | (action_a1_1 & ((t_1 + 2) > t_1)) | (action_a1_2 & ((t_2 + 2) > t_1)))";
    // The initial value's time lies before the end, the goal holds at the
    // last concrete step and every action ends before it.
    const std::string goal = "((0 < t_1) & fluent_g_1 & (action_a1_1 -> ((t_1 + 2) < t_1)))";
    // The density line says that unless the goal is reached, step 1 has to be used: an effect of
    // a1 lands on it or a1 starts there. Idle steps are thereby excluded while the goal is still
    // open.
    const std::vector<std::string> expected = {
        "(mod_fluent_g <-> " + marker_reasons + ")",
        "((! " + goal + ") -> (((action_a1_1 & (t_1 == (t_1 + 2))) | action_a1_1)))",
    };
    EXPECT_EQ(recorder->lines, expected);
    EXPECT_EQ(formula_text(p.concrete_goal()), goal);
}

TEST_F(SmtEncodingTest, ObjectivesFollowTheMetrics) {
    // Spare has no instances, so `never` can take no argument; its negative cost is there to show
    // that it does not reach the objectives.
    const char* actions = R"(
type Spare;
fluent integer[0, 9] level := 0;
action a1() :: ("cost", 2) { duration := 1; [end] level := 1; };
action a2() :: ("cost", 3) { duration := 1; [end] level := 2; };
action never(Spare s) :: ("cost", -4) { duration := 1; [end] level := 3; };
)";
    model::ExpressionSimplifier simplify(env);
    auto& ef = env.expression_factory;
    // `metrics` fills a freshly parsed problem. `abstract` is the expected return value, which
    // tells whether these metrics use the abstract step.
    struct Case {
        const char* name;
        std::function<void(model::ProblemInstanceImpl&)> metrics;
        bool abstract;
        std::vector<std::string> objectives;
    };
    // The reference is built from the problem passed in, because each case parses its own and the
    // fluent objects are not shared between them.
    auto level = [&](model::ProblemInstanceImpl& problem) {
        return ef.make_fluent_reference(problem.fluents.at("level"), {});
    };
    // With two steps an action started at step 1 would have to satisfy t_1 + 1 < t_1, which is
    // impossible. At this horizon a concrete model is therefore one that starts no action at step
    // 1.
    const std::string concrete = "((0 < t_1) & (action_a1_1 -> ((t_1 + 1) < t_1)) & (action_a2_1 -> ((t_1 + 1) < t_1)))";
    // Concrete models rank first whenever the abstract step is used.
    const std::vector<std::string> makespan = {
        "soft " + concrete + " 1 __fv_0", "min __fv_0", "min __fv_1", "soft (! action_a1_2) 1 __fv_2",
        "soft (! action_a2_2) 1 __fv_2", "min __fv_2"};
    auto with_expression_first = makespan;
    // Index 2 is just after the concrete group and before the makespan. The objective reads level
    // at step 1, the last concrete one, and needs no fresh name, so the numbering of the rest
    // stays as it is.
    with_expression_first.insert(with_expression_first.begin() + 2, "max fluent_level_1");
    const std::vector<Case> cases = {
        {"none", [](model::ProblemInstanceImpl&) {}, false, {}},
        {"makespan", [](model::ProblemInstanceImpl& pr) { pr.add_metric(std::make_shared<model::MinimizeMakespan>()); },
         true, makespan},
        {"expression then makespan",
         [&](model::ProblemInstanceImpl& pr) {
             pr.add_metric(std::make_shared<model::MaximizeExpressionOnFinalValue>(level(pr)));
             pr.add_metric(std::make_shared<model::MinimizeMakespan>());
         },
         true, with_expression_first},
        {"makespan then expression",
         [&](model::ProblemInstanceImpl& pr) {
             pr.add_metric(std::make_shared<model::MinimizeMakespan>());
             // Coming after the makespan, this metric adds no objective: the expected list is the
             // one for the makespan alone.
             pr.add_metric(std::make_shared<model::MinimizeExpressionOnFinalValue>(level(pr)));
         },
         true, makespan},
        {"expression only",
         [&](model::ProblemInstanceImpl& pr) {
             // A final value alone does without the abstract step, so neither the soft formula for
             // concrete models nor a fresh name appears.
             pr.add_metric(std::make_shared<model::MinimizeExpressionOnFinalValue>(level(pr)));
         },
         false, {"min fluent_level_1"}},
        {"constant action costs",
         [&](model::ProblemInstanceImpl& pr) {
             auto costs = std::make_shared<model::MinimizeActionCost>();
             // Added in the order a2, a1, yet a1 is expected first, so the objectives do not
             // follow the order of these calls. Constant costs become weights under one shared id:
             // a1 at step 1 and a2 at step 2 together cost 2 + 3 = 5.
             costs->add_cost(pr.actions.at("a2"), ef.make_integer_constant(integer(3)));
             costs->add_cost(pr.actions.at("a1"), ef.make_integer_constant(integer(2)));
             pr.add_metric(costs);
         },
         true,
         {"soft " + concrete + " 1 __fv_0", "min __fv_0", "soft (! action_a1_1) 2 __fv_1",
          "soft (! action_a1_2) 2 __fv_1", "soft (! action_a2_1) 3 __fv_1", "soft (! action_a2_2) 3 __fv_1",
          "min __fv_1"}},
        // Read when the action starts, before its start effects.
        {"a cost that reads a fluent",
         [&](model::ProblemInstanceImpl& pr) {
             auto costs = std::make_shared<model::MinimizeActionCost>();
             // A cost that depends on the state cannot serve as a fixed weight, so one sum is
             // minimized instead, with 0 for a step where a1 does not start.
             costs->add_cost(pr.actions.at("a1"), level(pr));
             pr.add_metric(costs);
         },
         true,
         {"soft " + concrete + " 1 __fv_0", "min __fv_0",
          "min ((action_a1_1 ? fluent_level_0 : 0) + (action_a1_2 ? fluent_level_1 : 0))"}},
        // An action with a parameter of a type without instances never runs
        // and costs nothing.
        {"the cost of an action that never runs",
         [&](model::ProblemInstanceImpl& pr) {
             auto costs = std::make_shared<model::MinimizeActionCost>();
             costs->add_cost(pr.actions.at("a1"), ef.make_integer_constant(integer(2)));
             // No line is expected for `never`, and none for a2 either, since this metric gives it
             // no cost.
             costs->add_cost(pr.actions.at("never"), ef.make_integer_constant(integer(-4)));
             pr.add_metric(costs);
         },
         true,
         {"soft " + concrete + " 1 __fv_0", "min __fv_0", "soft (! action_a1_1) 2 __fv_1",
          "soft (! action_a1_2) 2 __fv_1", "min __fv_1"}},
    };
    for (const auto& c : cases) {
        auto problem = parse(actions);
        // Removes whatever metrics parsing has put there, so that the case's own metrics alone
        // shape the objectives.
        problem->metrics.clear();
        c.metrics(*problem);
        SmtPlanner p(env, problem);
        // A new planner and recorder per case make the fresh names start at __fv_0 again and keep
        // the lines of one case out of the next.
        auto recording = std::make_shared<RecordingSolver>(env);
        std::shared_ptr<SmtOptimizer> opt = recording;
        EXPECT_EQ(p.encode_optimization_objectives(2, opt, simplify), c.abstract) << c.name;
        // Compares just the objective and soft lines; other assertions made on the way are
        // ignored.
        EXPECT_EQ(recording->objectives(), c.objectives) << c.name;
    }
}

TEST_F(SmtEncodingTest, DebugDumpListsEverySymbolWithItsValue) {
    auto& p = plan_for(kMend);
    model::ExpressionSimplifier simplify(env);
    // The dump asks for the value of every symbol, which the recording solver refuses, so a solver
    // from the factory is used here.
    auto real_solver = p.factory().make_smt_solver(false);
    // The goal holds at once: the empty plan of two steps.
    p.encode(2, real_solver, simplify, false);
    // Without a model there are no values to print, so the test stops here if the solver does not
    // answer SAT.
    ASSERT_EQ(real_solver->solve(), SAT);
    ::testing::internal::CaptureStdout();
    p.print_debug_information(real_solver);
    // The leading `::` is needed: inside ruvel::smt::testing a plain `testing::` would name that
    // namespace and not the one of GoogleTest.
    std::string dump = ::testing::internal::GetCapturedStdout();
    const std::string rule(40, '/');
    EXPECT_EQ(dump.rfind("\n" + rule + "\nT FORMULAE:\n", 0), 0u) << dump;
    for (const char* heading : {"\n\nDUR FORMULAE:\n", "\n\nFLUENT FORMULAE:\n", "\n\nFLUENT FUNCTION FORMULAE:\n",
                                "\n\nPARAM FORMULAE:\n", "\n\nACTION FORMULAE:\n", "\n\nINSTANCES:\n",
                                "\n\nCONCRETE GOAL:\n", "\n\nMOD FLUENTS:\n", "\n\nMOD FLUENT FUNCTIONS:\n"}) {
        // Each heading is searched on its own, so their order in the dump is not checked; the
        // heading in the message tells which one is absent.
        EXPECT_NE(dump.find(heading), std::string::npos) << heading;
    }
    // The solver is free to choose the time, so just the label is checked. The value of hand_free
    // at step 0 is fixed by the initial value and can be compared in full.
    EXPECT_NE(dump.find("\nt_1 = "), std::string::npos);
    EXPECT_NE(dump.find("fluent_hand_free_0 = true\n"), std::string::npos);
    // The tail is the 40 slashes and two line breaks, 42 characters in all.
    EXPECT_EQ(dump.substr(dump.size() - rule.size() - 2), rule + "\n\n");
}

}  // namespace
}  // namespace ruvel::smt::testing
