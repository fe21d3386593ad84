// What the SMT planner needs of a solver: assertions of formulas of its
// SmtFactory, satisfiability checks and model values read back as formulas;
// an optimiser also takes objectives and weighted soft formulas.
#pragma once

#include <string>
#include <vector>

#include "core/env_object.h"
#include "core/node.h"

namespace ruvel::smt {

// The verdict of a satisfiability check.
enum SolverResult : int { SAT = 0, UNSAT = 1, UNKNOWN = 2 };

class SmtSolver : public EnvObject {
public:
    using EnvObject::EnvObject;
    ~SmtSolver() override = default;

    virtual std::string version() = 0;
    virtual void add_assertion(Node* formula) = 0;
    virtual void push() = 0;
    virtual void pop() = 0;
    // The value of the formula in the model of the last satisfiable check,
    // as a Boolean or rational constant of the factory.
    virtual Node* get_value(Node* formula) = 0;
    virtual SolverResult solve() = 0;
    // The check under Boolean assumptions, which hold for this check only.
    virtual SolverResult solve(const std::vector<Node*>& assumptions) = 0;
};

class SmtOptimizer : public SmtSolver {
public:
    using SmtSolver::SmtSolver;
    ~SmtOptimizer() override = default;

    // Objectives rank in the order they are added.
    virtual void add_minimization_objective(Node* term) = 0;
    virtual void add_maximization_objective(Node* term) = 0;
    // A soft formula of the group `id`: in every model the real variable
    // named `id` equals the total weight of the group's false soft formulas.
    virtual void assert_soft(Node* formula, Node* weight, const std::string& id) = 0;
    // Whether the last satisfiable check found no best value of the
    // objective on `objective` (one added before it): the objectives before
    // it allow models whose values on it grow without end, and the model is
    // then one of them, not a best one.
    virtual bool unbounded(Node* objective) = 0;
};

}  // namespace ruvel::smt
