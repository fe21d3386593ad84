#include "export/pddl_initial_values.h"

#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/problem_instance.h"
#include "model/builtin_types.h"

namespace ruvel {

namespace {

using FluentStatements = std::map<std::string, std::pair<std::shared_ptr<model::FluentImpl>, Node*>>;

// Records in `reads` each Boolean fluent that `statement` reads otherwise
// than as the body of a condition or a conjunct of it, with the first such
// statement. A write's target is no read; its value and arguments are.
void gather_reads(model::ExpressionFactory& f, Node* statement, FluentStatements& reads) {
    Node* body = f.is_temporal_expression(statement) ? statement->child(1) : statement;
    // (node, whether a plain conjunct of a condition)
    std::vector<std::pair<Node*, bool>> pending;
    if (f.is_assign(body) || f.is_increase(body) || f.is_decrease(body)) {
        for (Node* argument : *body->child(0)) pending.emplace_back(argument, false);
        pending.emplace_back(body->child(1), false);
    } else {
        pending.emplace_back(body, true);
    }
    std::unordered_set<Node*> seen;
    while (!pending.empty()) {
        auto [n, plain] = pending.back();
        pending.pop_back();
        if (!seen.insert(n).second && !plain) continue;
        if (f.is_fluent_reference(n) && !plain) {
            auto fluent = f.get_fluent_from_reference(n);
            if (fluent->type()->is_boolean()) reads.emplace(fluent->name(), std::make_pair(fluent, statement));
        }
        const bool conjunct = plain && f.is_and(n);
        for (Node* child : *n) pending.emplace_back(child, conjunct);
    }
}

}  // namespace

void check_unset_predicates(const model::ProblemInstanceImpl& problem) {
    Environment& env = problem.env();
    model::ExpressionFactory& f = env.expression_factory;
    FluentStatements reads;
    std::unordered_set<Node*> initialised;
    for (const auto& [_, action] : problem.actions)
        for (Node* x : action->expressions) gather_reads(f, x, reads);
    for (Node* x : problem.expressions) {
        if (f.is_temporal_expression(x) && f.is_assign(x->child(1)))
            initialised.insert(x->child(1)->child(0));
        else
            gather_reads(f, x, reads);
    }
    model::DomainCache domains;
    for (const auto& [name, entry] : reads) {
        // Named apart, not as a structured binding: the lambda below reads
        // the fluent, and clang 14 refuses to capture a binding.
        const auto& fluent = entry.first;
        Node* statement = entry.second;
        // PDDL parameters are objects; other references cannot be listed.
        const auto types = model::listable_types(fluent->parameters());
        if (!types) continue;
        Node* unset = nullptr;
        model::for_each_value_tuple(env, problem.instance_map, domains, *types, [&](const std::vector<Node*>& values) {
            Node* reference = f.make_fluent_reference(fluent, values);
            if (unset == nullptr && initialised.count(reference) == 0) unset = reference;
        });
        if (unset != nullptr)
            throw InvalidParameterError("The fluent reference ")
                << print_expression(unset) << " has no initial value, which PDDL would make false, and "
                << print_expression(statement) << " reads it";
    }
}

}  // namespace ruvel
