/*
 * Collects the names a problem already uses and hands out new ones that avoid them. Names go into
 * two sets, one for symbols and one for parameters and quantified variables. A new symbol is
 * tested against both sets, a new parameter only against the symbols and the parameters beside it.
 * What is handed out joins the sets, so later requests see it. Seeding happens on the first
 * request, which is why each entry point passes through seed() before it looks anything up.
 */
#include "compilers/fresh_names.h"

#include <unordered_set>

#include "core/distinct_nodes.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/metrics.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// Gathers the names of quantified variables: each node once, without
// recursion, as statements can be deep and share their subexpressions.
class BoundVariables {
public:
    BoundVariables(ExpressionFactory& factory, std::unordered_set<std::string>& names)
        : factory_(factory), names_(names) {}

    void operator()(Node* root) {
        // A factory that has never made a quantifier has no bound variables to find, so the walk
        // over the statements is skipped.
        if (!factory_.has_made_forall()) return;
        walk_(root, [&](Node* n) {
            if (factory_.is_forall(n)) {
                for (const auto& p : factory_.get_parameters_from_forall(n)) names_.insert(p->name());
            }
            return NodeVisit::Descend;
        });
    }

private:
    ExpressionFactory& factory_;
    std::unordered_set<std::string>& names_;
    DistinctNodeWalk walk_;
};

}  // namespace

// When the constructor left a problem pending, seed() gathers that one first. It clears the
// pending pointer before it calls back here, so the nested call returns from seed() at once
// instead of recursing.
void FreshNames::reserve_names_of(const ProblemInstanceImpl& problem) {
    seed();
    BoundVariables bound(problem.env().expression_factory, parameters_);
    auto parameters_of = [&](const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
        for (const auto& p : parameters) parameters_.insert(p->name());
    };
    // Serves the problem and each nested user type alike, as both are read as a TypeScope. The
    // names of instances, labels and metrics' variables belong to the problem alone and are
    // gathered after it.
    auto scope = [&](const TypeScope& s) {
        for (const auto& [name, _] : s.user_types) reserve(name);
        for (const auto& [name, fluent] : s.fluents) {
            reserve(name);
            parameters_of(fluent->parameters());
        }
        for (const auto& [name, constant] : s.constants) {
            reserve(name);
            parameters_of(constant->parameters());
        }
        for (const auto& [name, action] : s.actions) {
            reserve(name);
            parameters_of(action->parameters());
            for (Node* e : action->expressions) bound(e);
        }
    };
    scope(problem);
    walk_nested_user_types(problem, [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t) { scope(*type); });
    for (const auto& [name, _] : problem.instance_map) reserve(name);
    for (const auto& [name, _] : problem.labels) reserve(name);
    for (Node* e : problem.expressions) bound(e);
    for (const auto& metric : problem.metrics) {
        switch (metric->kind) {
            case MINIMIZE_ACTION_COST:
                for (const auto& [_, cost] : static_cast<const MinimizeActionCost&>(*metric).costs) bound(cost);
                break;
            case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
                bound(static_cast<const MinimizeExpressionOnFinalValue&>(*metric).expression);
                break;
            case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
                bound(static_cast<const MaximizeExpressionOnFinalValue&>(*metric).expression);
                break;
            case MINIMIZE_MAKESPAN:
                break;
        }
    }
}

// The counter is left at the number handed out, not one past it: with `move0` taken and the
// counter at 0 this gives `move1` and leaves 1, and the next call finds `move1` taken and goes on
// to `move2`.
const std::string& FreshNames::numbered(const std::string& base, unsigned long& counter) {
    std::string candidate = base + std::to_string(counter);
    while (is_taken(candidate)) candidate = base + std::to_string(++counter);
    return take(candidate);
}

const std::string& FreshNames::plain_or_numbered(const std::string& base, unsigned long& counter) {
    if (!is_taken(base)) return take(base);
    return numbered(base, counter);
}

// Does not look at the gathered parameter names, so two actions may each have a parameter `x`;
// within one scope the caller's list keeps them apart.
bool FreshNames::is_free_parameter(const std::string& name,
                                   const std::vector<std::shared_ptr<ParameterImpl>>& others) {
    seed();
    if (symbols_.count(name) != 0) return false;
    for (const auto& p : others)
        if (p->name() == name) return false;
    return true;
}

std::string FreshNames::parameter(const std::string& base,
                                  const std::vector<std::shared_ptr<ParameterImpl>>& others) {
    if (!is_free_parameter(base, others)) {
        unsigned long counter = 0;
        return numbered_parameter(base, counter, others);
    }
    parameters_.insert(base);
    return base;
}

// The name given out is not tested against earlier results, only against `others`. A caller that
// asks again with the same base and counter has to add the new parameter to `others` first, or it
// gets the same name back.
std::string FreshNames::numbered_parameter(const std::string& base, unsigned long& counter,
                                           const std::vector<std::shared_ptr<ParameterImpl>>& others) {
    std::string candidate = base + std::to_string(counter);
    while (!is_free_parameter(candidate, others)) candidate = base + std::to_string(++counter);
    parameters_.insert(candidate);
    return candidate;
}

}  // namespace ruvel::model
