// The solver adapter over Z3: conversion of every formula kind, results,
// model values, errors, assumptions, objectives and soft formulas.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "planners/smt/captured_log.h"
#include "planners/smt/formula_fixture.h"
#include "planners/smt/smt_solver.h"

namespace ruvel::smt::testing {
namespace {

// The helpers build a new solver on every call, so the assertions of one call cannot affect the
// next. The formulas belong to the fixture's factory and may be shared by several solvers within a
// test.
class KuvoSolverTest : public FormulaTest {
protected:
    // The verdict of a plain solver on the one formula.
    SolverResult verdict(Node* formula) {
        auto solver = f.make_smt_solver(false);
        solver->add_assertion(formula);
        return solver->solve();
    }

    // The model value of `term` for a plain solver on the formula.
    Node* value_under(Node* formula, Node* term) {
        auto solver = f.make_smt_solver(false);
        solver->add_assertion(formula);
        // EXPECT_EQ rather than ASSERT_EQ, because the fatal form returns without a value and
        // would not compile in a function returning Node*. A value can only be read after a check
        // that found a model.
        EXPECT_EQ(solver->solve(), SAT);
        return solver->get_value(term);
    }

    std::shared_ptr<SmtOptimizer> optimizer() {
        // The tests use the result without a null check, so they rely on make_smt_solver(true)
        // returning an SmtOptimizer; the cast gives null for another type.
        return std::dynamic_pointer_cast<SmtOptimizer>(f.make_smt_solver(true));
    }
};

// A list without operands stands for the neutral element of its operator: true for "and", false
// for "or", 0 for "plus". That is why the empty sum equals 0 but not 1.
TEST_F(KuvoSolverTest, EmptyListsAndSingleOperands) {
    EXPECT_EQ(verdict(f.make_and(std::vector<Node*>{})), SAT);
    EXPECT_EQ(verdict(f.make_or(std::vector<Node*>{})), UNSAT);
    EXPECT_EQ(verdict(f.make_and(std::vector<Node*>{f.make_boolean_constant(false)})), UNSAT);
    EXPECT_EQ(verdict(f.make_equals(f.make_plus(std::vector<Node*>{}), num(0))), SAT);
    EXPECT_EQ(verdict(f.make_equals(f.make_plus(std::vector<Node*>{}), num(1))), UNSAT);
    EXPECT_EQ(verdict(f.make_and(f.make_equals(r, num(4)), f.make_equals(f.make_times(r, r), num(16)))), SAT);
}

TEST_F(KuvoSolverTest, OperatorsMeanWhatTheySay) {
    struct Case {
        Node* formula;
        SolverResult expected;
    };
    Node* three = num(3);
    // Fixing x at 3 leaves each comparison with a single truth value, so the verdict shows what
    // the operator means. With x free, x < 3 and x <= 3 would both be satisfiable; here x < 3 is
    // UNSAT.
    Node* x_is_3 = f.make_equals(x, three);
    // The division row expects 3 / 2 to be exactly 3/2 although x is an integer variable: a
    // truncating division would give 1 and make the row UNSAT. The two "ite" rows take opposite
    // branches: p gives 1, not p gives 2.
    const std::vector<Case> cases = {
        {f.make_and(x_is_3, f.make_lt(x, num(4))), SAT},
        {f.make_and(x_is_3, f.make_lt(x, three)), UNSAT},
        {f.make_and(x_is_3, f.make_gt(x, num(2))), SAT},
        {f.make_and(x_is_3, f.make_gt(x, three)), UNSAT},
        {f.make_and(x_is_3, f.make_ge(x, three)), SAT},
        {f.make_and(x_is_3, f.make_ge(x, num(4))), UNSAT},
        {f.make_and(x_is_3, f.make_le(x, num(2))), UNSAT},
        {f.make_and(x_is_3, f.make_equals(f.make_minus(x, num(5)), num(-2))), SAT},
        {f.make_and(x_is_3, f.make_equals(f.make_unary_minus(x), num(-3))), SAT},
        {f.make_and(x_is_3, f.make_equals(f.make_div(x, f.make_rational_constant(rational(2))),
                                          f.make_rational_constant(rational(integer(3), integer(2))))),
         SAT},
        {f.make_and(p, f.make_imply(p, q), f.make_not(q)), UNSAT},
        {f.make_and(f.make_iff(p, q), p, f.make_not(q)), UNSAT},
        {f.make_and(f.make_equals(p, q), p, f.make_not(q)), UNSAT},
        {f.make_and(p, f.make_equals(f.make_ite(p, num(1), num(2)), num(2))), UNSAT},
        {f.make_and(f.make_not(p), f.make_equals(f.make_ite(p, num(1), num(2)), num(2))), SAT},
        // Integer and real terms compare.
        {f.make_and(x_is_3, f.make_equals(r, x), f.make_lt(r, num(3))), UNSAT},
    };
    // The row number is printed on failure, since the formulas carry no description of their own.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(verdict(cases[i].formula), cases[i].expected) << i;
}

TEST_F(KuvoSolverTest, DivisionOnlyByRationalConstants) {
    auto solver = f.make_smt_solver(false);
    try {
        // The divisor is a constant, but one built by make_integer_constant. Only rational
        // constants are accepted as divisors, so this 2 is refused where num(2) would be
        // converted.
        solver->add_assertion(f.make_equals(f.make_div(x, integer_num(2)), num(1)));
        FAIL() << "no error";
    } catch (const SmtSolverError& e) {
        EXPECT_STREQ(e.what(), "SmtSolverError: Non-Linear division found!");
    }
    EXPECT_THROW(solver->add_assertion(f.make_equals(f.make_div(x, r), num(1))), SmtSolverError);
    // Zero is a rational constant, so it is not reported as a non-linear division; a different
    // exception type is expected for it.
    EXPECT_THROW(solver->add_assertion(f.make_equals(f.make_div(x, num(0)), num(1))), std::overflow_error);
}

TEST_F(KuvoSolverTest, ModelValuesComeBackAsFactoryConstants) {
    Node* v = value_under(f.make_equals(x, num(3)), x);
    // Nodes are compared by address here, so the adapter must return the very node the factory
    // gives for an equal constant. The value of the integer variable x also comes back as a
    // rational constant, not an integer one.
    EXPECT_EQ(v, f.make_rational_constant(rational(3)));
    EXPECT_EQ(value_under(f.make_equals(r, f.make_rational_constant(rational(integer(-7), integer(2)))), r),
              f.make_rational_constant(rational(integer(-7), integer(2))));
    EXPECT_EQ(value_under(p, p), f.make_boolean_constant(true));
    EXPECT_EQ(value_under(f.make_not(p), p), f.make_boolean_constant(false));
    // Model completion: a symbol no assertion mentions still has a value.
    Node* free = f.make_variable("free", f.boolean_type());
    EXPECT_TRUE(f.is_boolean_constant(value_under(p, free)));
    // Compound terms are evaluated.
    EXPECT_EQ(value_under(f.make_equals(x, num(3)), f.make_plus(x, num(1))), num(4));
}

TEST_F(KuvoSolverTest, ValueWithoutModelIsASolverError) {
    auto solver = f.make_smt_solver(false);
    solver->add_assertion(f.make_boolean_constant(false));
    EXPECT_EQ(solver->solve(), UNSAT);
    // An UNSAT check leaves no model to read from, so even a plain Boolean variable has no value
    // here.
    EXPECT_THROW(solver->get_value(p), SmtSolverError);
}

TEST_F(KuvoSolverTest, SolverFailuresRaiseInsteadOfEndingTheProcess) {
    auto solver = f.make_smt_solver(false);
    // A Boolean and an integer under one conjunction: Z3 refuses the term.
    EXPECT_THROW(solver->add_assertion(f.make_and(p, x)), SmtSolverError);
    // No push came before, so there is no scope to remove.
    EXPECT_THROW(solver->pop(), SmtSolverError);
    SmtType odd(7, {});
    try {
        solver->add_assertion(f.make_variable("odd", &odd));
        FAIL() << "no error";
    } catch (const SmtSolverError& e) {
        EXPECT_STREQ(e.what(), "SmtSolverError: Unknown type found in conversion to Kuvo");
    }
    // The solver stays usable.
    solver->add_assertion(p);
    // The refused calls above must leave nothing behind that contradicts p, or this check could
    // not be SAT.
    EXPECT_EQ(solver->solve(), SAT);
}

TEST_F(KuvoSolverTest, FunctionSymbolsAreDeclaredOnce) {
    Node* g = f.make_variable("g", f.function_type({f.integer_type()}, f.integer_type()));
    Node* g1 = f.make_function_application(g, {num(1)});
    Node* g2 = f.make_function_application(g, {num(2)});
    auto solver = f.make_smt_solver(false);
    solver->add_assertion(f.make_equals(g1, num(5)));
    solver->add_assertion(f.make_equals(g2, num(6)));
    solver->add_assertion(f.make_equals(x, num(1)));
    ASSERT_EQ(solver->solve(), SAT);
    // g(x) appears in no assertion. The model has x = 1, so the application is evaluated as g(1),
    // which is 5; this works only if all applications refer to the same g.
    EXPECT_EQ(solver->get_value(f.make_function_application(g, {x})), num(5));
    EXPECT_EQ(verdict(f.make_and(f.make_equals(g1, num(5)), f.make_equals(f.make_function_application(g, {num(1)}),
                                                                          num(6)))),
              UNSAT);
}

TEST_F(KuvoSolverTest, PushAndPopScopeAssertions) {
    auto solver = f.make_smt_solver(false);
    solver->add_assertion(p);
    solver->push();
    solver->add_assertion(f.make_not(p));
    EXPECT_EQ(solver->solve(), UNSAT);
    // The pop removes not p with its scope, while p, asserted before the push, stays. If not p
    // survived, the next check would still be UNSAT.
    solver->pop();
    EXPECT_EQ(solver->solve(), SAT);
    // A formula converted inside the popped scope is used again afterwards.
    solver->add_assertion(f.make_not(q));
    EXPECT_EQ(solver->solve(), SAT);
}

TEST_F(KuvoSolverTest, AssumptionsHoldForOneCheck) {
    auto solver = f.make_smt_solver(false);
    solver->add_assertion(f.make_imply(p, q));
    // The variable "not_q" is unrelated to q despite its name, so assuming it causes no conflict.
    // Assuming p forces q through the implication.
    EXPECT_EQ(solver->solve({p, f.make_variable("not_q", f.boolean_type())}), SAT);
    EXPECT_EQ(solver->get_value(q), f.make_boolean_constant(true));
    solver->add_assertion(f.make_not(q));
    EXPECT_EQ(solver->solve({p}), UNSAT);
    // Without the assumption p may be false, which satisfies both p -> q and not q. An assumption
    // kept from the previous check would make this UNSAT.
    EXPECT_EQ(solver->solve(), SAT);
}

TEST_F(KuvoSolverTest, NonVariableAssumptionsAreTiedToTheirFormula) {
    auto solver = f.make_smt_solver(false);
    solver->add_assertion(f.make_equals(x, num(3)));
    // The stand-in variable implies the formula, so assuming a formula that
    // contradicts the assertions is unsatisfiable.
    EXPECT_EQ(solver->solve({f.make_gt(x, num(5))}), UNSAT);
    // This formula contradicts itself, so it fails whatever has been asserted.
    EXPECT_EQ(solver->solve({f.make_and(p, f.make_not(p))}), UNSAT);
    EXPECT_EQ(solver->solve({f.make_lt(x, num(5))}), SAT);
    // The stand-in only implies the formula: without the assumption the
    // formula may be false.
    EXPECT_EQ(solver->solve(), SAT);
}

TEST_F(KuvoSolverTest, ObjectivesRankInTheOrderTheyAreAdded) {
    Node* a = f.make_variable("a", f.integer_type());
    Node* b = f.make_variable("b", f.integer_type());
    // a and b in [0, 10] with a + b >= 8.
    auto bounded = [&] {
        // Each call makes a new optimizer, so the objectives of the first ranking do not carry
        // over to the second.
        auto opt = optimizer();
        opt->add_assertion(f.make_and(f.make_ge(a, num(0)), f.make_ge(b, num(0)), f.make_le(a, num(10)),
                                      f.make_le(b, num(10))));
        opt->add_assertion(f.make_ge(f.make_plus(a, b), num(8)));
        return opt;
    };
    auto opt = bounded();
    opt->add_minimization_objective(a);
    opt->add_maximization_objective(b);
    ASSERT_EQ(opt->solve(), SAT);
    // With a at its minimum 0, the sum needs b >= 8, and the largest such b within the bounds is
    // 10.
    EXPECT_EQ(opt->get_value(a), num(0));
    EXPECT_EQ(opt->get_value(b), num(10));

    auto other = bounded();
    other->add_maximization_objective(b);
    other->add_maximization_objective(a);
    ASSERT_EQ(other->solve(), SAT);
    EXPECT_EQ(other->get_value(a), num(10));
}

TEST_F(KuvoSolverTest, GroupCostIsTheWeightOfItsFalseSoftFormulas) {
    auto opt = optimizer();
    Node* a = f.make_variable("a", f.boolean_type());
    Node* b = f.make_variable("b", f.boolean_type());
    Node* c = f.make_variable("c", f.boolean_type());
    // At most one of the three may hold.
    opt->add_assertion(f.make_not(f.make_and(a, b)));
    opt->add_assertion(f.make_not(f.make_and(a, c)));
    opt->add_assertion(f.make_not(f.make_and(b, c)));
    // The variable's name identifies the group, which ties its value to the group's cost:
    // minimising it minimises the cost, and reading it returns the cost. It is real because one
    // weight is 1/2.
    Node* cost = f.make_fresh_variable(f.real_type());
    opt->assert_soft(a, integer_num(5), f.get_variable_name(cost));
    opt->assert_soft(b, num(2), f.get_variable_name(cost));
    opt->assert_soft(c, f.make_rational_constant(rational(integer(1), integer(2))), f.get_variable_name(cost));
    opt->add_minimization_objective(cost);
    ASSERT_EQ(opt->solve(), SAT);
    // Keeping a costs 2 + 1/2 = 5/2, keeping b costs 5 + 1/2 = 11/2 and keeping c costs 5 + 2 = 7,
    // so a wins. Keeping none would cost 15/2.
    EXPECT_EQ(opt->get_value(a), f.make_boolean_constant(true));
    EXPECT_EQ(opt->get_value(cost), f.make_rational_constant(rational(integer(5), integer(2))));

    // A formula added to the group after a check counts at the next one.
    opt->assert_soft(f.make_not(a), num(10), f.get_variable_name(cost));
    // Keeping a now also violates not a and costs 5/2 + 10 = 25/2. Keeping b still costs 11/2,
    // because not a then holds, and becomes the cheapest choice.
    ASSERT_EQ(opt->solve(), SAT);
    EXPECT_EQ(opt->get_value(b), f.make_boolean_constant(true));
    EXPECT_EQ(opt->get_value(cost), f.make_rational_constant(rational(integer(11), integer(2))));
}

TEST_F(KuvoSolverTest, PlainSolverRefusesObjectives) {
    auto solver = f.make_smt_solver(false);
    auto* as_optimizer = dynamic_cast<SmtOptimizer*>(solver.get());
    // The plain solver has the optimizer interface too, so the type does not rule out objectives;
    // the calls themselves must throw.
    ASSERT_NE(as_optimizer, nullptr);
    EXPECT_THROW(as_optimizer->add_minimization_objective(x), SmtSolverError);
    EXPECT_THROW(as_optimizer->assert_soft(p, num(1), "g"), SmtSolverError);
}

// Z3's optimiser reports the infimum of an objective bounded by a strict
// inequality as if the gap were 1; the adapter separates the two sides of a
// strict comparison by 10^-5, the time at which validation tells two instants
// apart, or by "plan-epsilon" when that is smaller.
TEST_F(KuvoSolverTest, StrictBoundsOptimiseToTheGap) {
    const rational resolution(integer(1), integer(100000));
    auto opt = optimizer();
    Node* t1 = f.make_variable("t1", f.real_type());
    Node* t2 = f.make_variable("t2", f.real_type());
    opt->add_assertion(f.make_lt(num(0), t1));
    opt->add_assertion(f.make_gt(t2, f.make_plus(t1, num(5))));
    opt->add_minimization_objective(t2);
    ASSERT_EQ(opt->solve(), SAT);
    EXPECT_EQ(opt->get_value(t1), f.make_rational_constant(resolution));
    // Each of the two strict comparisons adds one gap: t1 is at least 1/100000, and t2 is at least
    // t1 + 5 + 1/100000. Minimising t2 alone therefore also pushes t1 to its lower bound.
    EXPECT_EQ(opt->get_value(t2), f.make_rational_constant(rational(5) + resolution + resolution));

    // A strict comparison under negation keeps its meaning: not(t2 < 3)
    // is t2 >= 3, whose minimum is 3 itself.
    auto negated = optimizer();
    negated->add_assertion(f.make_not(f.make_lt(t2, num(3))));
    negated->add_minimization_objective(t2);
    ASSERT_EQ(negated->solve(), SAT);
    // Putting the gap inside the negation would turn t2 < 3 into t2 <= 3 - 1/100000, whose
    // negation lets t2 fall below 3.
    EXPECT_EQ(negated->get_value(t2), num(3));

    // A coarser plan epsilon leaves the gap alone; a finer one is the gap.
    for (const auto& [epsilon, least] : std::vector<std::pair<std::string, rational>>{
             {"0.5", rational(1) + resolution}, {"1/1000000", rational(1) + rational(integer(1), integer(1000000))}}) {
        SCOPED_TRACE(epsilon);
        // Set before the optimizer is made, with a new optimizer for each value. The gap is the
        // smaller of the two: 0.5 leaves it at 1/100000, while 1/1000000 replaces it.
        env.configuration.set_value("plan-epsilon", epsilon);
        auto other = optimizer();
        other->add_assertion(f.make_gt(t2, num(1)));
        other->add_minimization_objective(t2);
        ASSERT_EQ(other->solve(), SAT);
        EXPECT_EQ(other->get_value(t2), f.make_rational_constant(least));
    }
}

TEST_F(KuvoSolverTest, TraceLinesOnlyAtTrace) {
    CapturedLog log(DEBUG);
    auto opt = optimizer();
    opt->add_assertion(p);
    EXPECT_EQ(log.text(), "");
    // The optimizer was made at DEBUG, so the level has to be looked up when a call logs, not
    // stored at construction. CapturedLog restores the level it saved, so this direct change does
    // not outlast the test.
    Log::reporting_level_ = TRACE;
    opt->add_assertion(f.make_and(p, q));
    opt->add_minimization_objective(x);
    opt->add_maximization_objective(x);
    opt->assert_soft(q, num(1), "g");
    // No check is run: the lines are written as each formula or objective is added. A count of
    // exactly 1 also catches a line logged twice.
    EXPECT_EQ(log.count("TRACE: Kuvo Asserting: (p & q)\n"), 1u) << log.text();
    EXPECT_EQ(log.count("TRACE: Velkuvo asserting minimization objective: x\n"), 1u);
    EXPECT_EQ(log.count("TRACE: Velkuvo asserting maximization objective: x\n"), 1u);
    EXPECT_EQ(log.count("TRACE: Velkuvo asserting soft formula: q\n"), 1u);
}

TEST_F(KuvoSolverTest, VersionIsTheSolverLibraryText) {
    // The text depends on the Z3 library in use, so only its presence is checked.
    EXPECT_FALSE(f.make_smt_solver(false)->version().empty());
}

}  // namespace
}  // namespace ruvel::smt::testing
