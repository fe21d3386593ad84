// The solver adapter over Z3: one class serves as plain solver and, when
// made optimising, as optimiser with lexicographic objectives. Z3's handles
// live behind the pointer to Kit, so this header names no Z3 type.
//
// Z3 failures never end the process: every failed call raises
// SmtSolverError with Z3's own message. Model values are read with model
// completion, so a symbol no assertion mentions still gets a value.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/numbers.h"
#include "planners/smt/smt_solver.h"

namespace ruvel::smt {

class KuvoConverter;
class SmtFactory;

// The strict gap of optimising solvers: the time at which `validate` tells
// two instants apart, or "plan-epsilon" when that is smaller.
rational strict_gap(Environment& env);

class KuvoSolver : public SmtOptimizer {
public:
    // An optimising solver separates the two sides of every strict
    // comparison of reals by at least 10^-5, or "plan-epsilon" when smaller
    // (see kuvo_converter.h), unless made `exact`.
    KuvoSolver(Environment& env, SmtFactory& factory, bool optimising, bool exact = false);
    ~KuvoSolver() override;
    KuvoSolver(const KuvoSolver&) = delete;
    KuvoSolver& operator=(const KuvoSolver&) = delete;

    std::string version() override;
    void add_assertion(Node* formula) override;
    void push() override;
    void pop() override;
    Node* get_value(Node* formula) override;
    SolverResult solve() override;
    SolverResult solve(const std::vector<Node*>& assumptions) override;

    // Objectives and soft formulas raise SmtSolverError on a plain solver.
    void add_minimization_objective(Node* term) override;
    void add_maximization_objective(Node* term) override;
    // Z3 has no symbol that carries the cost of a group of soft formulas, so
    // the adapter keeps each group's penalty terms and, at every check,
    // equates the real variable named `id` with their sum.
    void assert_soft(Node* formula, Node* weight, const std::string& id) override;
    bool unbounded(Node* objective) override;

private:
    struct Kit;

    // A variable standing for a non-variable assumption; the first request
    // asserts that it implies the formula.
    Node* implicant_variable(Node* formula);
    // Asserts the side conditions the converter queued.
    void assert_side_conditions();
    void add_objective(Node* term, bool minimise);

    SmtFactory& factory_;
    KuvoConverter* converter_ = nullptr;
    std::unique_ptr<Kit> kit_;
    std::unordered_map<Node*, Node*> implicant_variables_;
    // Objective term -> its position among the objectives.
    std::unordered_map<Node*, std::size_t> objective_terms_;
};

}  // namespace ruvel::smt
