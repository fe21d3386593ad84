#include "export/pddl_constant_conditions.h"

#include <sstream>
#include <string>
#include <vector>

#include "compilers/problem_parts.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "export/pddl_durations.h"
#include "export/pddl_names.h"
#include "export/pddl_statements.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/function_value.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"

namespace ruvel {

namespace {

// The fact a goal that never holds is written as, when the problem has no
// name like it.
const char* const kUnreachableGoal = "goal_never_holds";

// Whether an expression holds an and or an or of no operands (PDDL's `(and)`
// and `(or)`, as read), which are the constants true and false.
class EmptyConnectiveWalker : public model::CheckContainsWalker {
public:
    // The kind given is only ever met as an and or an or, walked below.
    explicit EmptyConnectiveWalker(Environment& env) : CheckContainsWalker(env, model::ExpressionKind::And) {}

    bool walk_and(Node* n) const override { return connective(n); }
    bool walk_or(Node* n) const override { return connective(n); }

private:
    bool connective(Node* n) const {
        if (n->arity == 0) return true;
        for (Node* c : *n)
            if (memoized_value(c)) return true;
        return false;
    }
};

// Settles the conditions of one owner (an action or the problem).
class ConditionSettler {
public:
    explicit ConditionSettler(Environment& env)
        : f_(env.expression_factory), simplify_(env), has_true_(env, model::ExpressionKind::True),
          has_false_(env, model::ExpressionKind::False), has_empty_connective_(env) {}

    // Whether `x` is a timed condition holding a Boolean constant, or a
    // timed effect whose value holds one without being one (q := p or true);
    // an empty and or or counts as a constant.
    bool settles(Node* x) const {
        if (!f_.is_temporal_expression(x)) return false;
        Node* body = x->child(1);
        if (f_.is_assign(body)) {
            Node* value = body->child(1);
            return !f_.is_boolean_constant(value) && holds_constant(value);
        }
        return holds_constant(body);
    }

    // The condition simplified, null when it always holds; the effect with
    // its value simplified.
    Node* settled(Node* x) const {
        if (f_.is_assign(x->child(1))) {
            Node* assignment = x->child(1);
            return f_.make_temporal_expression(x->child(0),
                                               f_.make_assign(assignment->child(0), simplify_(assignment->child(1))));
        }
        Node* body = simplify_(x->child(1));
        if (f_.is_boolean_constant(body) && f_.get_boolean_constant(body)) return nullptr;
        return body == x->child(1) ? x : f_.make_temporal_expression(x->child(0), body);
    }

    bool never_holds(Node* x) const {
        Node* body = x->child(1);
        return f_.is_boolean_constant(body) && !f_.get_boolean_constant(body);
    }

private:
    bool holds_constant(Node* n) const { return has_true_(n) || has_false_(n) || has_empty_connective_(n); }

    model::ExpressionFactory& f_;
    model::ExpressionSimplifier simplify_;
    model::CheckContainsWalker has_true_;
    model::CheckContainsWalker has_false_;
    EmptyConnectiveWalker has_empty_connective_;
};

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> with_constant_values(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    Environment& env = problem->env();
    model::ExpressionFactory& f = env.expression_factory;
    std::unordered_map<Node*, Node*> values;
    for (const auto& [_, constant] : problem->constants) {
        if (constant->has_parameters()) continue;
        auto table = constant->value();
        if (Node* value = table ? table->default_value() : nullptr)
            values.emplace(f.make_constant_reference(constant, {}), value);
    }
    if (values.empty()) return problem;
    model::ExpressionSubstituter substitute(env, values, {}, false);
    return with_rewritten_statements(problem, [&](Node* x, const std::shared_ptr<model::ActionImpl>&) {
        return substitute(x);
    });
}

std::shared_ptr<model::ProblemInstanceImpl> settle_constant_conditions(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, const ActionNamer& name_of) {
    Environment& env = problem->env();
    model::ExpressionFactory& f = env.expression_factory;
    ConditionSettler settler(env);

    RebuiltActions actions(problem);
    bool changed = false;
    for (const auto& [_, action] : problem->actions) {
        bool settles = false;
        for (Node* x : action->expressions) settles = settles || settler.settles(x);
        if (!settles) {
            actions.keep(action);
            continue;
        }
        changed = true;
        std::vector<Node*> expressions;
        Node* never = nullptr;
        for (Node* x : action->expressions) {
            Node* kept = settler.settles(x) ? settler.settled(x) : x;
            if (kept == nullptr) continue;
            if (settler.never_holds(kept)) {
                never = x;
                break;
            }
            expressions.push_back(kept);
        }
        if (never != nullptr) {
            std::ostringstream warning;
            warning << "Action " << name_of(action) << " never runs: its condition " << print_expression(never)
                    << " never holds";
            env.warnings.warn(warning.str());
            continue;
        }
        actions.remake(action, expressions);
    }

    std::vector<Node*> expressions;
    std::vector<Node*> unreachable;
    for (Node* x : problem->expressions) {
        if (!settler.settles(x)) {
            expressions.push_back(x);
            continue;
        }
        changed = true;
        Node* kept = settler.settled(x);
        if (kept == nullptr) continue;
        if (settler.never_holds(kept))
            unreachable.push_back(kept);
        else
            expressions.push_back(kept);
    }
    if (!changed) return problem;
    auto fluents = model::problem_fluents(*problem);
    if (!unreachable.empty()) {
        // PDDL readers take no empty disjunction: a goal that never holds is
        // a fact that is false at the start and that no action makes true.
        model::ModelFactory& mf = *env.model_factory;
        auto fluent = mf.make_fluent(free_pddl_name(*problem, kUnreachableGoal), mf.make_boolean_type(), {}, {});
        fluents.push_back(fluent);
        Node* fact = f.make_fluent_reference(fluent, {});
        expressions.push_back(f.make_temporal_expression(f.make_point_interval(f.make_start_anchor()),
                                                         f.make_assign(fact, f.make_boolean_constant(false))));
        for (Node* goal : unreachable) expressions.push_back(f.make_temporal_expression(goal->child(0), fact));
    }
    return actions.problem(fluents, expressions);
}

}  // namespace ruvel
