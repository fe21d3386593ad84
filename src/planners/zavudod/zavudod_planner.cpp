#include "planners/zavudod/zavudod_planner.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>

#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/free_var_params_compiler.h"
#include "compilers/grounder.h"
#include "compilers/set_compiler.h"
#include "compilers/statements_before_start.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "core/to_nnf.h"
#include "export/compiler_chain.h"
#include "heuristics/additive_heuristic.h"
#include "heuristics/custom_heuristic.h"
#include "heuristics/ff_heuristic.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/quantified_statements.h"
#include "model/time_anchors.h"
#include "model/time_triggered_plan.h"
#include "planners/common/compiler_steps.h"
#include "planners/zavudod/hlandmarks.h"
#include "planners/zavudod/hmax.h"
#include "planners/common/numeric_effects_compiler.h"

namespace ruvel::zavudod {

namespace {

// The error with the compiled action's name, where its text gives it ("in
// action a_0"), replaced by the caller's action and arguments.
InternalError naming_caller(const InternalError& error, const Planner& planner,
                            const std::shared_ptr<model::ActionImpl>& compiled, const Planner* outer) {
    std::string text = error.detail();
    const std::string named = "in action " + compiled->name();
    const std::size_t at = text.find(named);
    const std::size_t after = at + named.size();
    if (at != std::string::npos && (after == text.size() || text[after] == ')' || text[after] == ' '))
        text.replace(at, named.size(), "in action " + planning::caller_action_text(planner, compiled, outer));
    return InternalError(text);
}

}  // namespace

ZAvudodPlanner::ZAvudodPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem_,
                               std::size_t width_, CustomHeuristicFunction custom_heuristic, const Planner* outer)
    : Planner(env, std::move(problem_)), width(width_), outer_(outer) {
    compile(static_cast<bool>(custom_heuristic));
    // Timed effects are refused before timed conditions: the uncertainty
    // compiler puts a condition at the time of each timed effect that reads
    // a fluent an uncertain action writes.
    index_fluents();
    collect_goals_and_landmarks();
    const std::string heuristic_name = env.configuration.get_string_value("zavudod-heuristic");
    time_actions();
    find_written_positions();
    choose_heuristic(heuristic_name, std::move(custom_heuristic));
    gather_first_tests();
}

ZAvudodPlanner::~ZAvudodPlanner() = default;

void ZAvudodPlanner::choose_heuristic(const std::string& name, CustomHeuristicFunction custom_heuristic) {
    Environment& environment = env();
    if (custom_heuristic) {
        heuristic = std::make_shared<HCustom>(environment, interpretation, std::move(custom_heuristic));
    } else if (name == "blind") {
        heuristic.reset();
    } else if (name == "hadd" || name == "hff") {
        std::shared_ptr<HAdd> relaxed;
        if (name == "hadd")
            relaxed = std::make_shared<HAdd>(environment, interpretation, goal_dnf(), actions);
        else
            relaxed = std::make_shared<HFF>(environment, interpretation, goal_dnf(), actions);
        prune_actions(*relaxed);
        heuristic = std::move(relaxed);
    } else if (name == "hlandmarks") {
        heuristic = std::make_shared<HLandmarks>(environment, interpretation, goal_dnf(), actions, initial_state());
    } else if (name == "hmax") {
        heuristic = std::make_shared<HMax>(environment, interpretation, goals, landmarks, actions);
    } else {
        throw InternalError("Heuristic not implemented!");
    }
}

void ZAvudodPlanner::compile(bool custom_heuristic) {
    ruvel::refuse_times_read_from_state(*problem);
    problem = planning::with_problem_effects_as_assignments(problem);
    // The problem of a planner that runs this one is its compiled problem:
    // its actions are named, and judged, as the caller's actions they
    // stand for.
    if (outer_ != nullptr)
        planning::drop_ground_actions_that_never_run(*this, outer_);
    else
        problem = planning::without_actions_that_never_run(problem);
    // A custom heuristic reads the states through the caller's fluents and
    // objects, which flat types would replace: for it, only the member
    // constants of types that own nothing else are lifted, in place.
    if (custom_heuristic && model::needs_flattening(*problem))
        throw InternalError("Custom heuristic is not supported in non-flat problems!");
    if (model::flattens_before_reading(*problem))
        planning::apply_compiler(*this, model::flattener_before_reading(problem, custom_heuristic));
    if (problem->has_forall()) planning::apply_compiler(*this, std::make_shared<model::ForallCompiler>(problem));
    // What the problem states before time 0 is read in the initial state;
    // refusals name the statements it replaced.
    folded_.after = transformers.size();
    problem = model::fold_statements_before_start(problem, &folded_.written_as);
    // The search ignores plan-quality metrics, which the next compiler
    // refuses, and reads an untimed condition of the problem at its start.
    problem = planning::with_untimed_conditions_at_start(planning::without_metrics(problem));
    planning::apply_compiler(*this, std::make_shared<model::FreeVarParamsCompiler>(problem));
    if (problem->has_temporal_uncertainty())
        planning::apply_compiler(*this, std::make_shared<model::TemporalUncertaintyCompiler>(problem, false));
    if (!problem->is_ground(true)) planning::apply_compiler(*this, planning::action_grounder(problem));
    planning::drop_ground_actions_that_never_run(*this, outer_);
    if (problem->has_sets()) {
        if (custom_heuristic) throw InternalError("Custom heuristic is not supported in problems with sets!");
        // Its refusals name what the caller wrote, read back through the chains.
        planning::apply_compiler(
            *this, std::make_shared<model::SetCompiler>(
                       problem, model::SetCompiler::CallerNames{
                                    [this](Node* e) { return planning::in_caller_terms(*this, e, outer_, &folded_); },
                                    [this](const auto& a) { return planning::caller_action_text(*this, a, outer_); }}));
    }
    if (planning::has_numeric_effects(*problem)) planning::apply_compiler(*this, std::make_shared<planning::NumericEffectsCompiler>(problem));
    ruvel::refuse_continuous_change_and_processes(*problem);
}

void ZAvudodPlanner::collect_goals_and_landmarks() {
    model::ExpressionFactory& ef = env().expression_factory;
    model::ExpressionSimplifier simplify(env());
    model::ToNNF nnf(env());
    // The time of a point as (from the start, offset), or nothing for a
    // time that timing() cannot read.
    auto time_of = [&](Node* t) -> std::optional<std::pair<bool, rational>> {
        try {
            return timing(ef, t);
        } catch (const InternalError&) {
            return std::nullopt;
        }
    };
    auto is_at = [&](Node* t, bool start) {
        auto time = time_of(t);
        return time && time->first == start && time->second == rational(0);
    };
    auto spans_the_plan = [&](Node* interval) {
        return ef.is_closed_interval(interval) && is_at(interval->child(0), true) && is_at(interval->child(1), false);
    };
    // A contains over a window of one instant is the condition at that
    // instant, or false when the window leaves its instant out: the
    // instant, when the window has one time.
    auto one_instant = [&](Node* contains) -> std::optional<std::pair<bool, rational>> {
        if (contains->arity > 1 && contains->child(1) != nullptr) return std::nullopt;
        Node* window = contains->child(0);
        auto low = time_of(window->child(0));
        if (!low || window->arity < 2) return low;
        auto high = time_of(window->child(1));
        if (!high || *high != *low) return std::nullopt;
        return low;
    };
    InterruptionPoll poll;
    for (Node* e : problem->expressions) {
        poll();
        // Initial values take no part; a duration constraint does not make
        // an expression one.
        if (gives_a_value(ef, e)) continue;
        if (!ef.is_temporal_expression(e))
            throw InternalError("Found a problem statement without a time: ") << print_expression(e);
        Node* interval = e->child(0);
        Node* body = e->child(1);
        if (ef.is_contains(interval)) {
            if (auto instant = one_instant(interval); instant && instant->second == rational(0)) {
                Node* window = interval->child(0);
                if (window->arity > 1 && (ef.is_open_interval(window) || ef.is_left_open_interval(window)))
                    body = ef.make_boolean_constant(false);
                interval = ef.make_point_interval(window->child(0));
            }
        }
        if (ef.is_point_interval(interval) && is_at(interval->child(0), false)) {
            goals.push_back(simplify(nnf(body)));
        } else if (ef.is_point_interval(interval) && is_at(interval->child(0), true)) {
            initial_conditions.push_back(body);
        } else if (spans_the_plan(interval)) {
            invariants.push_back(body);
        } else if (ef.is_contains(interval) && spans_the_plan(interval->child(0)) &&
                   (interval->arity < 2 || interval->child(1) == nullptr)) {
            landmarks.push_back(body);
        } else {
            // The search sees no time between the plan's start and its end.
            throw InternalError("Search planner does not support the timed condition: ")
                << print_expression(planning::in_caller_terms(*this, e, outer_, &folded_));
        }
    }
}

void ZAvudodPlanner::time_actions() {
    timeline_context_ = std::make_unique<TimelineContext>(env(), interpretation);
    for (Node* invariant : invariants) {
        timeline_context_->watch(invariant);
        invariant_tests_.push_back(timeline_context_->test(invariant));
    }
    compile_progress_tests();
    actions.clear();
    timed_.clear();
    timed_.reserve(problem->actions.size());
    InterruptionPoll poll(64);
    for (const auto& [_, action] : problem->actions) {
        poll();
        refuse_contains(action);
        try {
            TimedAction timed(*timeline_context_, action);
            // An action whose constant duration is negative or breaks its
            // duration constraints, or puts a happening outside its run,
            // never runs.
            if (timed.never_runs()) {
                if (timed.has_no_duration())
                    env().warnings.warn("Action " + planning::caller_action_text(*this, action, outer_) +
                                        " never runs: no duration meets its duration constraints");
                continue;
            }
            // The heuristics see each action as one instant with the outcome
            // of its run.
            actions.emplace_back(problem, timed.instantaneous(), algorithm());
            timed_.push_back(std::move(timed));
        } catch (const InternalError& e) {
            throw naming_caller(e, *this, action, outer_);
        }
    }
}

void ZAvudodPlanner::refuse_contains(const std::shared_ptr<model::ActionImpl>& action) const {
    model::ExpressionFactory& ef = problem->env().expression_factory;
    // A window of one instant without a duration is read as the condition at
    // that instant (see TimedAction); any other contains is refused.
    // The caller's action may still hold it inside a forall.
    auto first_contains = [&ef](const model::ActionImpl& a) -> Node* {
        return model::find_statement(ef, a.expressions, [&ef](Node* e) {
            if (!ef.is_temporal_expression(e) || !ef.is_contains(e->child(0))) return false;
            Node* interval = e->child(0);
            Node* window = interval->child(0);
            const bool one_instant = window->arity < 2 || window->child(0) == window->child(1);
            return !one_instant || (interval->arity > 1 && interval->child(1) != nullptr);
        });
    };
    Node* statement = first_contains(*action);
    if (statement == nullptr) return;
    // The compilers rewrite its window (an uncertain duration's shortest
    // value stands for the end): the caller's own statement is named.
    if (auto step = planning::caller_step(*this, action, outer_))
        if (Node* own = first_contains(*step->action())) statement = own;
    throw InternalError("Search planner does not support the timed condition: ")
        << print_expression(statement) << " (in action " << planning::caller_action_text(*this, action, outer_) << ")";
}

void ZAvudodPlanner::keep_actions(const std::function<bool(const ClassicalAction&, TimedAction&)>& keep) {
    std::size_t kept = 0;
    InterruptionPoll poll;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        poll();
        if (!keep(actions[i], timed_[i])) continue;
        if (kept != i) {
            actions[kept] = std::move(actions[i]);
            timed_[kept] = std::move(timed_[i]);
        }
        ++kept;
    }
    // The dropped actions go one by one: freeing tens of thousands of them
    // takes a good part of a second.
    while (actions.size() > kept) {
        poll();
        actions.pop_back();
        timed_.pop_back();
    }
}

void ZAvudodPlanner::for_each_initial_value(model::ExpressionSimplifier& evaluate,
                                            const std::function<void(Node*, const Effect&)>& visit) {
    model::ExpressionFactory& ef = env().expression_factory;
    // A problem may give millions of initial values.
    InterruptionPoll poll;
    for (Node* e : problem->expressions) {
        poll();
        auto effect = get_effect(ef, e, nullptr);
        if (!effect) continue;
        // The plan's end is no time of its own here: the search has no state
        // after its last step.
        if (ef.is_end_anchor(effect->time))
            throw InvalidParameterError("Unsupported timing for expression: ") << print_expression(e);
        if (!ef.is_start_anchor(effect->time) && !ef.is_zero(evaluate(effect->time)))
            throw InternalError("Search planner does not support TILs!");
        std::vector<Node*> arguments;
        arguments.reserve(effect->arguments.size());
        for (Node* a : effect->arguments) arguments.push_back(evaluate(a));
        visit(ef.make_fluent_reference(effect->fluent, arguments), *effect);
    }
}

void ZAvudodPlanner::index_fluents() {
    model::ExpressionSimplifier simplify(env());
    // A reference given a second initial value keeps its position, so that
    // positions stay below the number of entries; building the initial state
    // refuses the second value.
    for_each_initial_value(simplify, [&](Node* reference, const Effect&) {
        interpretation.emplace(reference, interpretation.size());
    });
    // The other ground references that the statements read or write follow,
    // in the order of their printed texts: unset until an action gives them
    // a value, and read as no value meanwhile.
    model::ExpressionFactory& ef = env().expression_factory;
    model::ExpressionFreeVars free_vars(env());
    std::map<std::string, Node*> unset;
    auto note = [&](Node* reference) {
        if (!ef.is_fluent_reference(reference) || interpretation.count(reference) != 0) return;
        for (Node* argument : *reference)
            if (!ef.is_constant(argument) && !ef.is_instance_reference(argument)) return;
        std::ostringstream text;
        text << print_expression(reference);
        unset.emplace(text.str(), reference);
    };
    auto note_all = [&](Node* statement) {
        for (Node* reference : free_vars(statement)) note(reference);
    };
    InterruptionPoll poll;
    for (Node* e : problem->expressions) {
        poll();
        note_all(e);
    }
    for (const auto& [_, action] : problem->actions) {
        poll();
        for (Node* e : action->expressions) note_all(e);
        for (const auto& simulated : action->simulated_effects())
            for (Node* reference : simulated->fluents) note(reference);
    }
    for (const auto& [_, reference] : unset) interpretation.emplace(reference, interpretation.size());
}

std::vector<std::unordered_set<Node*>> ZAvudodPlanner::goal_dnf() {
    return model::ToDNF(env())(env().expression_factory.make_and(goals));
}

void ZAvudodPlanner::prune_actions(HAdd& relaxed) {
    auto root = initial_state();
    relaxed(*root, true);
    const HAdd::ActionSet& reachable = relaxed.reachable();
    const HAdd::ActionSet useful = relaxed.useful_actions();
    keep_actions([&](const ClassicalAction& a, TimedAction&) {
        return reachable.count(a.action()) != 0 && useful.count(a.action()) != 0;
    });
}

}  // namespace ruvel::zavudod
