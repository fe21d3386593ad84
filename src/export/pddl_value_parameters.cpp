#include "export/pddl_value_parameters.h"

#include <algorithm>
#include <string>
#include <vector>

#include "compilers/grounder.h"
#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/problem_instance.h"

namespace ruvel {

namespace {

bool is_builtin(const model::TypeBase& type) {
    return type.is_boolean() || type.is_integer() || type.is_rational() || type.is_string();
}

// Whether one of the owner's parameters is of a built-in type; raises for
// one whose type has no finite set of values.
template <typename Owner>
bool has_value_parameters(const char* what, const std::string& name, const Owner& owner) {
    bool found = false;
    for (const auto& p : owner.parameters()) {
        if (!is_builtin(*p->type())) continue;
        if (!p->type()->is_finite_domain()) {
            throw InvalidParameterError("The ")
                << what << " " << name << " cannot be written in PDDL: its parameter " << p->name() << " is of type "
                << p->type()->reference_name() << ", which has no finite set of values to write the " << what
                << " for, and a PDDL parameter stands for an object";
        }
        found = true;
    }
    return found;
}

// Whether one of the statements reads a constant with arguments: PDDL has no
// such constants, and the grounder puts the constant's value in its place.
bool reads_constant_with_arguments(model::ExpressionFactory& f, const model::Statements& statements) {
    // Expressions share their nodes: each is looked at once.
    DistinctNodeWalk walk;
    auto reads = [&](Node* n) {
        return f.is_constant_reference(n) && n->arity > 0 ? NodeVisit::Stop : NodeVisit::Descend;
    };
    return std::any_of(statements.begin(), statements.end(), [&](Node* x) { return walk(x, reads); });
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> ground_pddl_value_parameters(
    std::shared_ptr<model::ProblemInstanceImpl> problem, CompilerChain& chain) {
    bool actions = false;
    for (const auto& [name, action] : problem->actions) actions = has_value_parameters("action", name, *action) || actions;
    model::ExpressionFactory& f = problem->env().expression_factory;
    for (const auto& [name, action] : problem->actions)
        actions = actions || reads_constant_with_arguments(f, action->expressions);
    bool fluents = false;
    for (const auto& [name, fluent] : problem->fluents) fluents = has_value_parameters("fluent", name, *fluent) || fluents;
    if (!actions && !fluents) return problem;
    return apply_compiler(std::make_shared<model::Grounder>(problem, fluents, true), &chain);
}

}  // namespace ruvel
