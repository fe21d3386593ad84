#include "capi/capi_statements.h"

#include <sstream>
#include <string>
#include <unordered_set>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression.h"
#include "core/expression_printer.h"
#include "core/lock_or_throw.h"
#include "model/action.h"
#include "model/assignment_targets.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/problem_instance.h"
#include "model/user_type.h"

namespace ruvel::capi {

namespace {

using model::ExpressionKind;
using model::expression_kind;

// Raises TypeCheckingError for a statement that is neither boolean nor void,
// or that assigns what cannot be given a value in `place`.
void check_statement_type(Environment& env, const char* owner, Node* statement, model::StatementPlace place) {
    model::refuse_unassignable_targets(env.expression_factory, statement, place);
    auto type = env.type_checker(statement);
    if (type && (type->is_boolean() || type->is_void())) return;
    throw TypeCheckingError("The ") << owner << " statement '" << shown_expression(statement)
                                    << "' should be boolean or void, but it is "
                                    << (type ? type->reference_name() : std::string("untyped"));
}

// The fluents and constants declared in a problem, at any depth of its user
// types, and the actions whose statements use them.
struct Declared {
    std::unordered_set<const model::FluentImpl*> fluents;
    std::unordered_set<const model::ConstantImpl*> constants;
    std::unordered_set<const model::InstanceImpl*> instances;
    std::vector<const model::ActionImpl*> actions;
};

Declared declared_in(const model::ProblemInstanceImpl& problem) {
    Declared declared;
    for (const auto& [_, i] : problem.instance_map) declared.instances.insert(i.get());
    std::vector<const model::TypeScope*> scopes{&problem};
    std::unordered_set<const model::TypeScope*> seen{&problem};
    while (!scopes.empty()) {
        const model::TypeScope* scope = scopes.back();
        scopes.pop_back();
        for (const auto& [_, f] : scope->fluents) declared.fluents.insert(f.get());
        for (const auto& [_, c] : scope->constants) declared.constants.insert(c.get());
        for (const auto& [_, a] : scope->actions) declared.actions.push_back(a.get());
        for (const auto& [_, t] : scope->user_types)
            if (seen.insert(t.get()).second) scopes.push_back(t.get());
    }
    return declared;
}

// Walks statements, each node once over all of them, and refuses a
// reference to a fluent, constant or instance the problem does not declare.
class SymbolCheck {
public:
    explicit SymbolCheck(const Declared& declared) : declared_(declared) {}

    void operator()(Node* statement) {
        walk_(
            statement,
            [&](Node* n) {
                const ExpressionKind kind = expression_kind(n);
                if (kind == ExpressionKind::FluentReference) {
                    auto fluent = lock_or_throw(static_cast<const model::FluentPayload*>(n->payload)->fluent);
                    if (declared_.fluents.count(fluent.get()) == 0) refuse("fluent", fluent->name(), statement);
                } else if (kind == ExpressionKind::ConstantReference) {
                    auto constant = lock_or_throw(static_cast<const model::ConstantPayload*>(n->payload)->constant);
                    if (declared_.constants.count(constant.get()) == 0)
                        refuse("constant", constant->name(), statement);
                } else if (kind == ExpressionKind::InstanceReference) {
                    auto instance = lock_or_throw(static_cast<const model::InstancePayload*>(n->payload)->instance);
                    if (declared_.instances.count(instance.get()) == 0)
                        refuse("instance", instance->name(), statement);
                }
                return NodeVisit::Descend;
            },
            ChildOrder::Reversed);
    }

private:
    [[noreturn]] static void refuse(const char* what, const std::string& name, Node* statement) {
        throw InvalidParameterError("The ") << what << " '" << name << "' is not declared in the problem, but '"
                                            << shown_expression(statement) << "' refers to it";
    }

    const Declared& declared_;
    DistinctNodeWalk walk_;
};

}  // namespace

std::string shown_expression(Node* expression) {
    constexpr std::size_t kShown = 200;
    std::ostringstream out;
    out << print_expression(expression);
    std::string text = out.str();
    if (text.size() > kShown) text = text.substr(0, kShown) + "...";
    return text;
}

void check_action_statements(Environment& env, const std::vector<Node*>& statements) {
    // An untimed condition holds at the action's start and an untimed
    // assignment happens there, as every planner and the validator read them.
    for (Node* statement : statements) check_statement_type(env, "action", statement, model::StatementPlace::Action);
}

void check_problem_statements(Environment& env, const std::vector<Node*>& statements) {
    // An untimed condition holds at the plan's start and an untimed
    // assignment gives an initial value, as every planner and the validator
    // read them.
    for (Node* statement : statements)
        check_statement_type(env, "problem", statement, model::StatementPlace::BuiltProblem);
}

void check_declared_symbols(const model::ProblemInstanceImpl& problem) {
    const Declared declared = declared_in(problem);
    SymbolCheck check(declared);
    for (Node* statement : problem.expressions) check(statement);
    for (const model::ActionImpl* action : declared.actions) {
        for (Node* statement : action->expressions) check(statement);
        for (const auto& effect : action->simulated_effects())
            for (Node* fluent : effect->fluents) check(fluent);
    }
}

}  // namespace ruvel::capi
