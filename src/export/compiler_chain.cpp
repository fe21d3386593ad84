/*
 * Runs compilers one after another on a problem and keeps them in a chain, so that what a later
 * stage produced can be told again in the terms of the first input. Problems move forward through
 * the chain, each compiler reading the result of the one before; statements, actions and plans are
 * read back from its end. The order in the vector is therefore what every backward reading relies
 * on. The refusals walk statements without changing the problem and throw at the first one they
 * find.
 */
#include "export/compiler_chain.h"

#include <sstream>
#include <string>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/grounder.h"
#include "compilers/set_compiler.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/problem_instance.h"
#include "model/quantified_statements.h"
#include "model/time_triggered_plan.h"
#include "model/type_scope.h"
#include "model/user_type.h"

namespace ruvel {

std::shared_ptr<model::ProblemInstanceImpl> apply_compiler(std::shared_ptr<model::BasicTransformer> compiler,
                                                           CompilerChain* chain) {
    // The compiler's work happens here and may throw, so the chain grows only once a result exists
    // and a failed compiler is never left in it.
    auto result = compiler->get_result_problem();
    if (!result) throw InternalError("The compiler produced no problem");
    if (chain) chain->push_back(std::move(compiler));
    return result;
}

// Every test below asks the problem as the previous stage left it, so a feature that one compiler
// introduces or removes counts for the next. A problem with a forall and sets that is not ground,
// and needs nothing else, leaves the chain forall compiler, grounder, set compiler. When no test
// holds, the chain stays as it came and the same pointer is returned.
std::shared_ptr<model::ProblemInstanceImpl> compile_to_checked_form(std::shared_ptr<model::ProblemInstanceImpl> problem,
                                                                    CompilerChain& chain, bool uncertainty,
                                                                    bool per_step) {
    if (model::flattens_before_reading(*problem)) problem = apply_compiler(model::flattener_before_reading(problem), &chain);
    if (problem->has_forall()) problem = apply_compiler(std::make_shared<model::ForallCompiler>(problem), &chain);
    if (uncertainty && problem->has_temporal_uncertainty()) {
        auto compiler = std::make_shared<model::TemporalUncertaintyCompiler>(problem);
        // These settings must precede apply_compiler, which asks for the result and so fixes how
        // such actions are treated.
        if (per_step) {
            compiler->keep_actions_that_cannot_run_throughout();
            compiler->leave_out_actions_that_cannot_be_checked();
        }
        problem = apply_compiler(compiler, &chain);
    }
    if (problem->has_sets()) {
        if (!problem->is_ground(true))
            problem = apply_compiler(std::make_shared<model::Grounder>(problem, false, true), &chain);
        // The set compiler reads the chain while it runs, before apply_compiler appends it, so a
        // refusal it raises is read back through the earlier compilers and not through itself.
        problem = apply_compiler(set_compiler_after(problem, chain), &chain);
    }
    return problem;
}

Node* first_contains_with_duration(model::ExpressionFactory& f, const model::Statements& statements) {
    return model::find_statement(f, statements, [&f](Node* statement) {
        // The duration is the second child of the contains window. It may be absent or null, so
        // both the arity and the pointer are tested; a contains without a duration is not matched.
        if (!f.is_temporal_expression(statement)) return false;
        Node* window = statement->child(0);
        return f.is_contains(window) && window->arity > 1 && window->child(1) != nullptr;
    });
}

namespace {

// A type is given only together with its action, because the action opens the parenthesis that the
// type's name stands in.
[[noreturn]] void refuse_contains(Node* statement, const model::ActionImpl* action, const model::UserTypeImpl* type) {
    InternalError error("Unsupported contains with duration: ");
    error << print_expression(statement);
    if (action != nullptr) error << " (in action " << action->name();
    if (type != nullptr) error << " of type " << type->name();
    if (action != nullptr) error << ")";
    throw error;
}

}  // namespace

void refuse_contains_with_duration(const model::ProblemInstanceImpl& problem) {
    model::ExpressionFactory& f = problem.env().expression_factory;
    if (Node* statement = first_contains_with_duration(f, problem.expressions))
        refuse_contains(statement, nullptr, nullptr);
    for (const auto& [name, action] : problem.actions) {
        if (Node* statement = first_contains_with_duration(f, action->expressions))
            refuse_contains(statement, action.get(), nullptr);
    }
    // The actions of user types, named with their type before the flattener
    // renames them.
    model::walk_nested_user_types(problem, [&](const std::shared_ptr<model::UserTypeImpl>& type, std::size_t) {
        for (const auto& [name, action] : type->actions) {
            if (Node* statement = first_contains_with_duration(f, action->expressions))
                refuse_contains(statement, action.get(), type.get());
        }
    });
}

// The types are walked only after a statement is found, since the owner serves the message alone.
// It stays null for an action of the problem itself, and the message then names no type.
void refuse_contains_with_duration(const model::ProblemInstanceImpl& problem, const model::ActionImpl& action) {
    Node* statement = first_contains_with_duration(problem.env().expression_factory, action.expressions);
    if (statement == nullptr) return;
    const model::UserTypeImpl* owner = nullptr;
    // Members are compared by address, not by name, so equally named actions of two types are told
    // apart.
    model::walk_nested_user_types(problem, [&](const std::shared_ptr<model::UserTypeImpl>& type, std::size_t) {
        for (const auto& [name, member] : type->actions)
            if (member.get() == &action) owner = type.get();
    });
    refuse_contains(statement, &action, owner);
}

namespace {

// The first fluent reference that `time` reads, null when none.
Node* fluent_read(model::ExpressionFactory& f, Node* time) {
    // An explicit stack gives a walk from parent to children, left to right: children are pushed
    // last to first, so for children a and b, a is popped before b. A reference is returned before
    // its arguments are looked at, so of a fluent whose argument is another fluent the outer one
    // is named.
    std::vector<Node*> todo{time};
    while (!todo.empty()) {
        Node* x = todo.back();
        todo.pop_back();
        if (x == nullptr) continue;
        if (f.is_fluent_reference(x)) return x;
        for (std::size_t i = x->arity; i-- > 0;) todo.push_back(x->child(i));
    }
    return nullptr;
}

// The parenthesis is opened with the statement, so it is closed whether or not an action and a
// type follow. An empty action name means a statement of the problem itself.
[[noreturn]] void refuse_time(Node* time, Node* fluent, Node* statement, const std::string& action,
                              const model::UserTypeImpl* type) {
    InvalidParameterError error("A time must be start, end, a constant, start + c or end - c, found: ");
    error << print_expression(time) << ", which reads the fluent " << print_expression(fluent)
          << ", known only in a state (in the statement " << print_expression(statement);
    if (!action.empty()) error << " of the action " << action;
    if (type != nullptr) error << " of type " << type->name();
    throw error << ")";
}

// Refuses the first time of `statement`, under any quantifier or timing,
// that reads a fluent.
void refuse_time_read_from_state(model::ExpressionFactory& f, Node* statement, const std::string& action,
                                 const model::UserTypeImpl* type) {
    std::vector<Node*> todo{statement};
    while (!todo.empty()) {
        Node* x = todo.back();
        todo.pop_back();
        if (x == nullptr) continue;
        if (f.is_temporal_expression(x)) {
            Node* interval = x->child(0);
            // A contains window wraps its interval, so the times lie one level deeper.
            if (f.is_contains(interval)) interval = interval->child(0);
            for (Node* time : *interval)
                if (Node* fluent = fluent_read(f, time)) refuse_time(time, fluent, statement, action, type);
        }
        // The walk goes on below a timed expression too, which reaches timings nested under other
        // nodes.
        for (std::size_t i = x->arity; i-- > 0;) todo.push_back(x->child(i));
    }
}

void refuse_action_times_read_from_state(model::ExpressionFactory& f, const model::ActionImpl& action,
                                         const model::UserTypeImpl* type) {
    for (Node* statement : action.expressions) refuse_time_read_from_state(f, statement, action.name(), type);
    for (const auto& effect : action.simulated_effects()) {
        // Simulated effects are kept apart from the action's expressions and need their own pass.
        // One without a timing, or with an empty one, has no time to check; otherwise the timing
        // stands in for the statement in the message.
        Node* time = effect->timing != nullptr && effect->timing->arity > 0 ? effect->timing->child(0) : nullptr;
        if (Node* fluent = time != nullptr ? fluent_read(f, time) : nullptr)
            refuse_time(time, fluent, effect->timing, action.name(), type);
    }
}

}  // namespace

void refuse_times_read_from_state(const model::ProblemInstanceImpl& problem) {
    model::ExpressionFactory& f = problem.env().expression_factory;
    for (Node* statement : problem.expressions) refuse_time_read_from_state(f, statement, "", nullptr);
    for (const auto& [name, action] : problem.actions) refuse_action_times_read_from_state(f, *action, nullptr);
    model::walk_nested_user_types(problem, [&](const std::shared_ptr<model::UserTypeImpl>& type, std::size_t) {
        for (const auto& [name, action] : type->actions) refuse_action_times_read_from_state(f, *action, type.get());
    });
}

void refuse_continuous_change_and_processes(const model::ProblemInstanceImpl& problem) {
    // A problem with both gets the message on continuous change, as this test comes first.
    if (problem.has_continuous_change()) throw InternalError("Continuous change is not supported!");
    if (problem.has_processes()) throw InternalError("Processes are not supported!");
}

Node* in_input_terms(const CompilerChain& chain, Node* statement, std::size_t first, std::size_t last) {
    // The index runs one above the element it reads, so the unsigned counter can stop at `first`
    // even when that is 0. With first 0 and last 3, elements 2, 1 and 0 are read; an empty range
    // returns the statement unchanged. `last` must not exceed the chain's size. A compiler of none
    // of the kinds below, such as the grounder, leaves the statement as it is.
    for (std::size_t i = last; i > first; --i) {
        const auto& compiler = chain[i - 1];
        if (auto flattener = std::dynamic_pointer_cast<model::Flattener>(compiler)) {
            statement = flattener->in_input_terms(statement);
        } else if (auto forall = std::dynamic_pointer_cast<model::ForallCompiler>(compiler)) {
            statement = forall->in_input_terms(statement);
        } else if (auto uncertainty = std::dynamic_pointer_cast<model::TemporalUncertaintyCompiler>(compiler)) {
            // No origin means the statement passes on unchanged.
            if (const auto* origin = uncertainty->origin(nullptr, statement)) statement = origin->statement;
        } else if (auto sets = std::dynamic_pointer_cast<model::SetCompiler>(compiler)) {
            statement = sets->in_input_terms(statement);
        }
    }
    return statement;
}

std::shared_ptr<model::SetCompiler> set_compiler_after(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                                       const CompilerChain& chain) {
    Environment& env = problem->env();
    // Both functions hold the chain by reference and take its size when called, not when made, so
    // they see the compilers it holds at that moment.
    model::SetCompiler::CallerNames names{
        [&chain](Node* e) { return in_input_terms(chain, e, 0, chain.size()); },
        [&env, &chain](const std::shared_ptr<model::ActionImpl>& a) { return action_in_input_terms(env, {&chain}, a); }};
    return std::make_shared<model::SetCompiler>(problem, std::move(names));
}

std::shared_ptr<const TimeTriggeredStep> step_in_input_terms(Environment& env,
                                                             std::initializer_list<const CompilerChain*> chains,
                                                             const std::shared_ptr<model::ActionImpl>& compiled) {
    // The mapping back works on plans, so the action is wrapped in a plan of one step at time 0.
    // Its own parameters serve as arguments, which gives an action that is not ground something to
    // carry through the mapping.
    model::ExpressionFactory& ef = env.expression_factory;
    std::vector<Node*> own;
    for (const auto& p : compiled->parameters()) own.push_back(ef.make_parameter_reference(p));
    auto one_step = std::make_shared<TimeTriggeredPlan>(env);
    one_step->add_step(std::make_shared<TimeTriggeredStep>(rational(0), compiled, own, nullptr, nullptr));
    std::shared_ptr<Plan> plan = one_step;
    try {
        // The plan that one chain maps back is handed to the next, so the chain whose result holds
        // `compiled` must come first and the one nearest the caller's problem last.
        for (const CompilerChain* chain : chains) {
            if (chain == nullptr) continue;
            for (auto it = chain->rbegin(); it != chain->rend(); ++it) plan = (*it)->map_back(std::move(plan));
        }
    } catch (const RuvelError&) {
        return nullptr;  // a compiler that maps no single step back
    }
    auto mapped = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
    // A step may vanish on the way back or the plan may become another kind; this test also
    // ensures that there is a first step to take below.
    if (!mapped || mapped->size() != 1) return nullptr;
    return mapped->steps().begin()->second.front();
}

std::string action_in_input_terms(Environment& env, std::initializer_list<const CompilerChain*> chains,
                                  const std::shared_ptr<model::ActionImpl>& compiled) {
    auto step = step_in_input_terms(env, chains, compiled);
    if (!step) return compiled->name();
    std::ostringstream text;
    if (step->instance()) text << step->instance()->name() << ".";
    text << step->action()->name();
    // An action that keeps parameters is named alone, as the caller's is.
    if (compiled->has_parameters()) return text.str();
    // Here the compiled action has no parameters, so any arguments were recovered by the mapping:
    // an action grounded from one with two parameters reads "a(o1, o2)". Without arguments, the
    // empty parentheses are written only after an instance.
    const auto& arguments = step->parameters();
    if (arguments.empty() && !step->instance()) return text.str();
    text << "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) text << (i == 0 ? "" : ", ") << print_expression(arguments[i]);
    text << ")";
    return text.str();
}

}  // namespace ruvel
