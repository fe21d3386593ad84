/*
 * Prepares a planner's problem step by step and translates results back to what the caller wrote.
 * The rewriting functions build a new problem and return the given one when they have nothing to
 * change, so pointer equality tells whether anything happened. Compilers applied to the planner
 * are kept in the order they ran, and the functions that name actions, statements or plans for the
 * caller undo them from last to first. Where an outer planner is given, its compilers ran before
 * the planner's own and are undone after them.
 */
#include "planners/common/compiler_steps.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <unordered_set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/free_var_params_compiler.h"
#include "compilers/grounder.h"
#include "compilers/missing_value.h"
#include "compilers/problem_parts.h"
#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/interruption.h"
#include "core/log.h"
#include "core/undefined_value.h"
#include "export/compiler_chain.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/closed_world.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/planner.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"

namespace ruvel::planning {

// The list of compilers is handed over along with the problem, because mapping back later depends
// on both having advanced together.
void apply_compiler(Planner& planner, std::shared_ptr<model::BasicTransformer> compiler) {
    planner.problem = ruvel::apply_compiler(std::move(compiler), &planner.transformers);
}

std::shared_ptr<model::Grounder> action_grounder(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                                 bool prune) {
    return std::make_shared<model::Grounder>(problem, false, prune, model::ClosedWorld::kept);
}

namespace {

// A problem with the members and label orderings of `problem`, the given
// statements and metrics, and its actions or those `kept`.
std::shared_ptr<model::ProblemInstanceImpl> rebuilt(const model::ProblemInstanceImpl& problem,
                                                    const std::vector<Node*>& expressions,
                                                    const std::vector<std::shared_ptr<model::PlanQualityMetric>>& metrics,
                                                    const std::vector<std::shared_ptr<model::ActionImpl>>* kept = nullptr) {
    // A null `kept` means the problem's own actions, while an empty vector means a problem with no
    // actions at all.
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    if (kept != nullptr)
        actions = *kept;
    else
        for (const auto& [_, action] : problem.actions) actions.push_back(action);
    return problem.env().model_factory->make_problem_instance(
        actions, model::problem_fluents(problem), model::problem_constants(problem), model::problem_instances(problem),
        model::problem_user_types(problem), expressions, model::problem_label_orderings(problem), metrics);
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> without_metrics(const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    if (problem->metrics.empty()) return problem;
    std::vector<std::shared_ptr<model::PlanQualityMetric>> kept;
    // An action cost can lack a value, and a step with such a cost cannot be taken. The cost
    // metric then affects which plans exist, not just how good they are, so it stays while the
    // other metrics go.
    if (model::costs_may_miss_values(*problem)) {
        for (const auto& metric : problem->metrics)
            if (metric->kind == model::MINIMIZE_ACTION_COST) kept.push_back(metric);
    }
    if (kept.size() == problem->metrics.size()) return problem;
    return rebuilt(*problem, model::problem_expressions(*problem), kept);
}

std::shared_ptr<model::ProblemInstanceImpl> without_unread_set_fluents(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    if (!problem->has_sets()) return problem;
    model::ExpressionFactory& f = problem->env().expression_factory;
    // Starts from every set fluent and strikes out those mentioned anywhere but in their own start
    // value. With a := {x} and b := {y} at the start and an action that tests b, b is struck out
    // and only a is removed.
    std::unordered_set<const model::FluentImpl*> sets;
    for (const auto& [_, fluent] : problem->fluents)
        if (fluent->type()->is_set()) sets.insert(fluent.get());
    // The set fluent a statement gives its value at the start, or null.
    auto start_value_of = [&](Node* x) -> const model::FluentImpl* {
        if (!f.is_temporal_expression(x) || !f.is_assign(x->child(1))) return nullptr;
        Node* target = x->child(1)->child(0);
        if (!f.is_fluent_reference(target) || target->arity != 0 || !f.is_constant(x->child(1)->child(1)))
            return nullptr;
        const model::FluentImpl* fluent = f.get_fluent_from_reference(target).get();
        return sets.count(fluent) != 0 ? fluent : nullptr;
    };
    auto drop_read = [&](Node* x) {
        for_each_distinct_node(x, [&](Node* n) {
            // Any mention counts, including as the target of an effect, since removing the fluent
            // would leave that statement referring to something the problem no longer has.
            if (f.is_fluent_reference(n)) sets.erase(f.get_fluent_from_reference(n).get());
            return NodeVisit::Descend;
        });
    };
    for (Node* x : problem->expressions)
        if (start_value_of(x) == nullptr) drop_read(x);
    for (const auto& [_, action] : problem->actions)
        for (Node* x : action->expressions) drop_read(x);
    if (sets.empty()) return problem;
    std::vector<Node*> expressions;
    // The start value goes together with its fluent. A fluent struck from the set keeps its start
    // value, as does any statement of another form.
    for (Node* x : problem->expressions)
        if (const model::FluentImpl* fluent = start_value_of(x); fluent == nullptr || sets.count(fluent) == 0)
            expressions.push_back(x);
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
    for (const auto& fluent : model::problem_fluents(*problem))
        if (sets.count(fluent.get()) == 0) fluents.push_back(fluent);
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    for (const auto& [_, action] : problem->actions) actions.push_back(action);
    return problem->env().model_factory->make_problem_instance(
        actions, fluents, model::problem_constants(*problem), model::problem_instances(*problem),
        model::problem_user_types(*problem), expressions, model::problem_label_orderings(*problem), problem->metrics);
}

std::shared_ptr<model::ProblemInstanceImpl> with_read_closed_world_written_out(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, bool keep_all) {
    if (!model::has_closed_world(*problem)) return problem;
    model::ExpressionFactory& f = problem->env().expression_factory;
    // Candidates are the fluents that have a value for unset starts. Leaving out the unread ones
    // before the closed world is written out spares their facts: a fluent over three arguments of
    // 100 objects each could need up to 1,000,000 of them.
    std::unordered_set<const model::FluentImpl*> unread;
    for (const auto& [_, fluent] : problem->fluents)
        if (model::unset_start_value(f, *fluent) != nullptr) unread.insert(fluent.get());
    // Metrics and simulated effects are not searched for reads below, so the presence of either
    // keeps every fluent.
    keep_all = keep_all || !problem->metrics.empty();
    for (const auto& [_, action] : problem->actions) keep_all = keep_all || !action->simulated_effects().empty();
    // The fluent a statement gives a plain value at the start, through a
    // target whose arguments are values; null for any other statement.
    auto start_fact_of = [&](Node* x) -> const model::FluentImpl* {
        if (!f.is_temporal_expression(x) || !f.is_point_interval(x->child(0)) || !f.is_assign(x->child(1)))
            return nullptr;
        Node* time = x->child(0)->child(0);
        Node* target = x->child(1)->child(0);
        if ((!f.is_start_anchor(time) && !f.is_zero(time)) || !f.is_fluent_reference(target) ||
            !f.is_constant(x->child(1)->child(1)))
            return nullptr;
        // An argument that is itself a fluent is a read of that fluent. Returning null sends the
        // whole statement to drop_read, which keeps both the target and the fluent in its
        // argument.
        for (Node* a : *target)
            if (!f.is_constant(a) && !f.is_instance_reference(a)) return nullptr;
        return f.get_fluent_from_reference(target).get();
    };
    auto drop_read = [&](Node* x) {
        for_each_distinct_node(x, [&](Node* n) {
            if (f.is_fluent_reference(n)) unread.erase(f.get_fluent_from_reference(n).get());
            return NodeVisit::Descend;
        });
    };
    InterruptionPoll poll;
    if (!keep_all) {
        for (Node* x : problem->expressions) {
            poll();
            if (start_fact_of(x) == nullptr) drop_read(x);
        }
        for (const auto& [_, action] : problem->actions) {
            poll();
            for (Node* x : action->expressions) drop_read(x);
        }
    }
    // With nothing to leave out, the given problem is written out directly and no intermediate
    // copy is built.
    if (keep_all || unread.empty()) return model::with_closed_world_written_out(problem);
    std::vector<Node*> expressions;
    for (Node* x : problem->expressions) {
        poll();
        if (const model::FluentImpl* fluent = start_fact_of(x); fluent == nullptr || unread.count(fluent) == 0)
            expressions.push_back(x);
    }
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
    for (const auto& fluent : model::problem_fluents(*problem))
        if (unread.count(fluent.get()) == 0) fluents.push_back(fluent);
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    for (const auto& [_, action] : problem->actions) actions.push_back(action);
    // The smaller problem is built first and written out second; in the other order the facts of
    // the unread fluents would be made and then thrown away.
    return model::with_closed_world_written_out(problem->env().model_factory->make_problem_instance(
        actions, fluents, model::problem_constants(*problem), model::problem_instances(*problem),
        model::problem_user_types(*problem), expressions, model::problem_label_orderings(*problem), problem->metrics));
}

std::shared_ptr<model::ProblemInstanceImpl> with_untimed_conditions_at_start(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    model::ExpressionFactory& f = problem->env().expression_factory;
    // A bare condition has no time of its own. Bare assignments, increases and decreases are
    // effects rather than conditions, so they pass through unwrapped.
    auto untimed = [&f](Node* x) {
        return !f.is_temporal_expression(x) && !f.is_assign(x) && !f.is_increase(x) && !f.is_decrease(x);
    };
    if (std::none_of(problem->expressions.begin(), problem->expressions.end(), untimed)) return problem;
    Node* at_start = f.make_point_interval(f.make_start_anchor());
    std::vector<Node*> expressions;
    for (Node* x : problem->expressions) expressions.push_back(untimed(x) ? f.make_temporal_expression(at_start, x) : x);
    return rebuilt(*problem, expressions, problem->metrics);
}

std::shared_ptr<model::ProblemInstanceImpl> with_problem_effects_as_assignments(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem, std::unordered_map<Node*, Node*>* written_as) {
    model::ExpressionFactory& f = problem->env().expression_factory;
    std::vector<Node*> expressions;
    bool changed = false;
    for (Node* x : problem->expressions) {
        expressions.push_back(as_assignment(f, x));
        // An untouched statement comes back as the same node, so comparing pointers is enough to
        // see a change. If two statements become the same assignment, emplace keeps the first as
        // its written form.
        if (expressions.back() == x) continue;
        changed = true;
        if (written_as != nullptr) written_as->emplace(expressions.back(), x);
    }
    return changed ? rebuilt(*problem, expressions, problem->metrics) : problem;
}

namespace {

// The problem without the actions that `never_runs` gives a text for, each
// text that is not empty warned of; the problem itself when there is none.
std::shared_ptr<model::ProblemInstanceImpl> without_actions(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem,
    const std::function<std::optional<std::string>(const std::shared_ptr<model::ActionImpl>&)>& never_runs) {
    std::vector<std::shared_ptr<model::ActionImpl>> kept;
    InterruptionPoll poll;
    for (const auto& [_, action] : problem->actions) {
        poll();
        // Three answers are possible: no value keeps the action, a text drops it with that
        // warning, and an empty text drops it silently, for callers that have already logged the
        // reason.
        std::optional<std::string> warning = never_runs(action);
        if (!warning)
            kept.push_back(action);
        else if (!warning->empty())
            problem->env().warnings.warn(*warning);
    }
    if (kept.size() == problem->actions.size()) return problem;
    return rebuilt(*problem, model::problem_expressions(*problem), problem->metrics, &kept);
}

}  // namespace

std::shared_ptr<model::ProblemInstanceImpl> without_actions_that_never_run(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    // A statement or a cost that has no value on constants alone (`6 / z`,
    // z := 0) stops every step of the action, before any compiler reads it:
    // left out as the grounder leaves out its ground steps.
    const auto kept = model::without_actions_missing_values(problem);
    return without_actions(kept, [&](const std::shared_ptr<model::ActionImpl>& action) -> std::optional<std::string> {
        std::string reason = model::never_runs_reason(kept->env(), *action, {}, kept.get());
        if (reason.empty()) return std::nullopt;
        return "Action " + action->name() + " never runs: " + reason;
    });
}

const std::unordered_set<const model::FluentImpl*>* named_through_fluents(
    const Planner& planner, const std::shared_ptr<model::ActionImpl>& compiled) {
    // If several such compilers ran, the last one counts. Its position matters because the action
    // has to be traced back to exactly the form that compiler produced.
    std::size_t at = 0;
    const model::FreeVarParamsCompiler* lifting = nullptr;
    for (std::size_t i = 0; i < planner.transformers.size(); ++i) {
        if (auto* c = dynamic_cast<const model::FreeVarParamsCompiler*>(planner.transformers[i].get())) {
            lifting = c;
            at = i;
        }
    }
    if (lifting == nullptr || !lifting->names_through_fluents()) return nullptr;
    // The action the compiler made: a one-step plan mapped back through the
    // compilers after it.
    model::ExpressionFactory& ef = planner.problem->env().expression_factory;
    std::vector<Node*> own;
    // The action's own parameters serve as the arguments, so the step is well formed without
    // choosing objects for them.
    for (const auto& p : compiled->parameters()) own.push_back(ef.make_parameter_reference(p));
    auto one = std::make_shared<TimeTriggeredPlan>(planner.problem->env());
    one->add_step(std::make_shared<TimeTriggeredStep>(rational(0), compiled, own, nullptr, nullptr));
    std::shared_ptr<Plan> plan = one;
    try {
        // Stops short of the lifting compiler itself. With four compilers and the lifting one at
        // index 1, the plan goes back through index 3 and then 2, which leaves the action as index
        // 1 put it out.
        for (std::size_t i = planner.transformers.size(); i > at + 1; --i)
            plan = planner.transformers[i - 1]->map_back(plan);
    } catch (const RuvelError&) {
        return nullptr;  // a compiler that maps no single step back
    }
    auto mapped = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
    // A compiled step can map back to no step or to several, and then there is no single action to
    // look up. The caller gets null here, as it does when the set of fluents is empty.
    if (!mapped || mapped->size() != 1) return nullptr;
    const auto& fluents = lifting->named_through_fluents(mapped->steps().begin()->second.front()->action().get());
    return fluents.empty() ? nullptr : &fluents;
}

std::shared_ptr<const TimeTriggeredStep> caller_step(const Planner& planner,
                                                   const std::shared_ptr<model::ActionImpl>& compiled,
                                                   const Planner* outer) {
    // The planner's own compilers come first in the list because they ran last. The result can be
    // null, which drop_ground_actions_that_never_run tests before using the step.
    return step_in_input_terms(planner.problem->env(),
                               {&planner.transformers, outer != nullptr ? &outer->transformers : nullptr}, compiled);
}

// Gives the input of the first compiler that ran, the outer planner's if there is one. Without
// compilers this is a reference to the planner's own problem member, so it follows any later
// assignment to that member.
const std::shared_ptr<model::ProblemInstanceImpl>& caller_problem(const Planner& planner, const Planner* outer) {
    const Planner& first = outer != nullptr ? *outer : planner;
    return first.transformers.empty() ? first.problem : first.transformers.front()->get_input_problem();
}

std::string caller_action_text(const Planner& planner, const std::shared_ptr<model::ActionImpl>& compiled,
                               const Planner* outer) {
    return action_in_input_terms(planner.problem->env(),
                                 {&planner.transformers, outer != nullptr ? &outer->transformers : nullptr}, compiled);
}

void drop_ground_actions_that_never_run(Planner& planner, const Planner* outer) {
    Environment& env = planner.problem->env();
    // The assignment takes place after the whole pass, so the callback sees the old problem for
    // every action it judges.
    planner.problem = without_actions(planner.problem, [&](const std::shared_ptr<model::ActionImpl>& ground)
                                                           -> std::optional<std::string> {
        // A statement that has no value on constants alone (`6 / c` with
        // c := 0) stops every step of the action: no plan takes it. The
        // grounder leaves out those it makes; these were ground before. So
        // does a cost that has none.
        if (model::MissingValue missing = model::missing_step_value(env, planner.problem.get(), ground)) {
            RUVEL_LOG(DEBUG) << "Leaving out action " << ground->name() << ": " << model::missing_value_text(missing);
            // The empty text drops the action without a warning; the reason goes to the debug log
            // alone.
            return std::string();
        }
        std::string reason = model::never_runs_reason(env, *ground);
        if (reason.empty()) return std::nullopt;
        // The caller's action and arguments, whose own statements the reason
        // names: a plan of the one step maps back through every compiler.
        if (auto step = caller_step(planner, ground, outer)) {
            // The caller's action runs: what its compiled form breaks is
            // left to the compiler that made it (an empty uncertain duration
            // interval, warned of there).
            const model::ProblemInstanceImpl* caller = caller_problem(planner, outer).get();
            // The compiled action gave a reason, but the caller's action decides. If the compiled
            // action still has parameters, its arguments are open and the caller's action is
            // judged without any. Otherwise the step's arguments are filled in, so an action
            // ground from move(a, b) is judged as move with exactly a and b.
            reason = ground->has_parameters()
                         ? model::never_runs_reason(env, *step->action(), {}, caller)
                         : model::never_runs_reason(env, *step->action(), step->parameters(), caller);
            if (reason.empty()) return std::nullopt;
        }
        return "Action " + caller_action_text(planner, ground, outer) + " never runs: " + reason;
    });
}

// Undoes the planner's compilers on one statement, then those of the outer planner. A rewriting
// made between compilers has to be undone at its own place in the chain: with five compilers and
// `after` = 2, the statement goes back through indices 4 to 2, is swapped for its written form,
// then goes back through 1 and 0. A change made before the first compiler is looked up last.
// Statements found in neither map pass on unchanged.
Node* in_caller_terms(const Planner& planner, Node* statement, const Planner* outer,
                      const RewrittenStatements* rewritten) {
    for (const Planner* p : {&planner, outer}) {
        if (p == nullptr) continue;
        std::size_t last = p->transformers.size();
        if (p == &planner && rewritten != nullptr) {
            statement = in_input_terms(p->transformers, statement, rewritten->after, last);
            // The lookup is by node, so it works only once the statement is back in the exact form
            // it had right after the rewriting.
            auto found = rewritten->written_as.find(statement);
            if (found != rewritten->written_as.end()) statement = found->second;
            // The compilers from `after` on are already undone and must not be applied again.
            last = rewritten->after;
        }
        statement = in_input_terms(p->transformers, statement, 0, last);
        if (p == &planner && rewritten != nullptr) {
            auto found = rewritten->before_chain.find(statement);
            if (found != rewritten->before_chain.end()) statement = found->second;
        }
    }
    return statement;
}

void without_statements_that_have_no_value(Planner& planner, const Planner* outer,
                                           const RewrittenStatements* rewritten) {
    std::vector<model::MissingValue> dropped;
    // Statements are dropped before they are reported. This adds no compiler to the chain, so the
    // dropped nodes still map back correctly afterwards.
    planner.problem = model::without_statements_missing_values(planner.problem, &dropped);
    for (const model::MissingValue& m : dropped) {
        auto as_written = [&](Node* e) { return in_caller_terms(planner, e, outer, rewritten); };
        std::ostringstream warning;
        // The same translation is used for the statement and for the reason, so both parts of the
        // warning use the caller's names.
        warning << "The statement " << print_expression(as_written(m.statement))
                << " of the problem holds in no plan: " << model::missing_value_text(m, as_written);
        planner.problem->env().warnings.warn(warning.str());
    }
}

// A compiler understands plans for the problem it produced, so the last to run maps back first:
// after A, B and C, the plan passes through C, B and A. An outer planner's compilers are not
// included, and with no compilers the plan comes back as given.
std::shared_ptr<Plan> map_back_through_chain(const Planner& planner, std::shared_ptr<Plan> plan) {
    for (auto it = planner.transformers.rbegin(); it != planner.transformers.rend(); ++it) {
        plan = (*it)->map_back(std::move(plan));
    }
    return plan;
}

}  // namespace ruvel::planning
