#include "planners/tp/tp_planner.h"

#include <memory>
#include <utility>

#include "compilers/contains_compiler.h"
#include "compilers/empty_conditions_compiler.h"
#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/free_var_params_compiler.h"
#include "compilers/grounder.h"
#include "compilers/partial_order_compiler.h"
#include "compilers/set_compiler.h"
#include "compilers/statements_before_start.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "compilers/temporally_aware_relaxer.h"
#include "core/errors.h"
#include "core/interruption.h"
#include "core/log.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/to_nnf.h"
#include "export/compiler_chain.h"
#include "heuristics/classical_action.h"
#include "heuristics/custom_heuristic.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"
#include "planners/tp/hsize.h"
#include "planners/tp/static_facts_compiler.h"
#include "planners/tp/temporal_heuristics.h"
#include "planners/common/compiler_steps.h"
#include "planners/common/numeric_effects_compiler.h"
#include "planners/tp/tp_state.h"

namespace ruvel::tp {

TpPlanner::TpPlanner(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                     CustomHeuristic custom)
    : Planner(env, problem, model::ClosedWorld::kept), custom_heuristic(std::move(custom)) {
    apply_transformers();
    InterruptionPoll poll;
    for (const auto& [_, action] : this->problem->actions) {
        poll();
        actions.insert(action);
    }
}

TpPlanner::~TpPlanner() = default;

void TpPlanner::refuse_statements_timed_by_end() const {
    // The caller's effects anchored at the plan's end are refused: the end is
    // placed by the search, one time unit after everything else, so such an
    // effect has no time a validator could check it at. The check runs before
    // the compilers, whose statements are not the caller's. The caller's conditions timed before the end (end - 1) are refused too: a
    // validator puts the end one time unit after the last happening, an
    // instant that the search, which places the end itself, does not plan
    // for.
    model::ExpressionFactory& f = env_.expression_factory;
    InterruptionPoll poll;
    for (Node* x : problem->expressions) {
        poll();
        if (is_condition_timed_before_end(f, x))
            throw InternalError("Forward planner does not support the timed condition: ") << print_expression(x);
        if (!f.is_temporal_expression(x) || !f.is_point_interval(x->child(0))) continue;
        Node* body = x->child(1);
        if (!f.is_assign(body) && !f.is_increase(body) && !f.is_decrease(body)) continue;
        Node* time = x->child(0)->child(0);
        if (!f.is_start_anchor(time) && !f.is_zero(time) && !timing(f, time).first)
            throw InvalidParameterError("Unsupported timing for expression: ") << print_expression(x);
    }
}

void TpPlanner::apply_transformers() {
    refuse_times_read_from_state(*problem);
    refuse_statements_timed_by_end();
    problem = planning::without_actions_that_never_run(
        planning::with_problem_effects_as_assignments(problem, &folded_.before_chain));
    refuse_contains_with_duration(*problem);
    // Each compiler works on the result of the one before, and each condition
    // is asked of that result.
    auto apply = [this](std::shared_ptr<model::BasicTransformer> compiler) {
        problem = compiler->get_result_problem();
        transformers.push_back(std::move(compiler));
    };
    // A custom heuristic reads the states through the caller's fluents and
    // objects, which flat types would replace: for it, only the member
    // constants of types that own nothing else are lifted, in place.
    if (custom_heuristic && model::needs_flattening(*problem))
        throw InternalError("Custom heuristic is not supported in non-flat problems!");
    if (model::flattens_before_reading(*problem))
        apply(model::flattener_before_reading(problem, static_cast<bool>(custom_heuristic)));
    if (problem->has_forall()) apply(std::make_shared<model::ForallCompiler>(problem));
    // What the problem states before time 0 is read in the initial state.
    folded_.after = transformers.size();
    planning::without_statements_that_have_no_value(*this, nullptr, &folded_);
    problem = model::fold_statements_before_start(problem, &folded_.written_as);
    // The search looks for any plan and reads no plan-quality metric, which
    // the next compiler would refuse; its events are timed, an untimed
    // condition of the problem at the start.
    problem = planning::with_untimed_conditions_at_start(planning::without_metrics(problem));
    apply(std::make_shared<model::FreeVarParamsCompiler>(problem, model::ClosedWorld::kept));
    if (problem->has_temporal_uncertainty()) apply(std::make_shared<model::TemporalUncertaintyCompiler>(problem));
    if (!problem->is_ground(true)) {
        const bool prune = !env_.configuration.get_boolean_value("disable-prune-actions");
        auto grounder = planning::action_grounder(problem, prune);
        // The actions the static facts compiler removes are not made at all.
        grounder->set_filter(std::make_shared<StaticFactsFilter>(*problem));
        problem = grounder->get_result_problem();
        if (!problem->is_ground(true)) throw InternalError("Not able to ground the problem!");
        transformers.push_back(std::move(grounder));
    }
    planning::drop_ground_actions_that_never_run(*this);
    // Static facts go into the ground actions before the temporal compilers
    // make variants of them; the compiler joins the chain only when it changed
    // something.
    std::vector<Node*> discarded_targets;
    if (auto* grounder = transformers.empty() ? nullptr : dynamic_cast<model::Grounder*>(transformers.back().get()))
        discarded_targets = grounder->discarded_targets();
    auto statics = std::make_shared<StaticFactsCompiler>(problem, std::move(discarded_targets));
    statics->set_named_through_fluents([this](const std::shared_ptr<model::ActionImpl>& action) {
        return planning::named_through_fluents(*this, action);
    });
    auto simplified = statics->get_result_problem();
    if (statics->changed()) {
        problem = simplified;
        transformers.push_back(std::move(statics));
    }
    // The search and its heuristics read initial values as statements; a
    // predicate only the static facts read is gone from the actions now.
    problem = planning::with_read_closed_world_written_out(problem, static_cast<bool>(custom_heuristic));
    if (problem->has_sets()) {
        if (custom_heuristic) throw InternalError("Custom heuristic is not supported in problems with sets!");
        // Its refusals name what the caller wrote, read back through the chain.
        apply(std::make_shared<model::SetCompiler>(
            problem, model::SetCompiler::CallerNames{
                         [this](Node* e) { return planning::in_caller_terms(*this, e, nullptr, &folded_); },
                         [this](const auto& a) { return planning::caller_action_text(*this, a); }}));
    }
    // The classical relaxation and the state updates know only assignments:
    // f :+= e becomes f := f + e, read in the state before its happening.
    if (planning::has_numeric_effects(*problem)) apply(std::make_shared<planning::NumericEffectsCompiler>(problem));
    if (problem->has_contains()) apply(std::make_shared<model::ContainsCompiler>(problem));
    apply(std::make_shared<model::EmptyConditionsCompiler>(problem));
    apply(std::make_shared<model::PartialOrderCompiler>(problem));
    if (problem->has_continuous_change()) throw InternalError("Continuous change is not supported!");
    if (problem->has_processes()) throw InternalError("Processes are not supported!");
}

std::shared_ptr<Plan> TpPlanner::solve() {
    initialize_heuristic();
    const bool weak = env_.configuration.get_boolean_value("weak-equality");
    auto plan = _solve(weak);
    if (!weak || plan) return plan;
    RUVEL_LOG(INFO) << "Weak Equality detected unsolvability. Resorting to tree-search!";
    return _solve(false);
}

void TpPlanner::initialize_heuristic() {
    heuristics.clear();
    const auto& option = env_.configuration.get_vector_string_value("ftp-heuristic");
    const std::set<std::string> names(option.begin(), option.end());
    auto asked = [&](const char* name) { return names.count(name) != 0; };
    if (custom_heuristic) heuristics.push_back(std::make_shared<HCustom>(env_, fluent_index, custom_heuristic));
    if (asked("blind")) heuristics.push_back(nullptr);
    if (asked("hsize")) heuristics.push_back(std::make_shared<HSize>(env_));
    if (!asked("hadd") && !asked("hff") && !asked("hmax") && !asked("hlandmarks")) return;

    model::ExpressionFactory& f = env_.expression_factory;
    // Released at the end with a question right after: its tables over tens
    // of thousands of actions take a while to free.
    auto relaxer = std::make_unique<model::TemporallyAwareRelaxer>(problem);
    auto relaxed = relaxer->get_result_problem();
    const StageMap& stages = relaxer->get_new_fluent();

    // The goals: the relaxed problem's conditions at the end, and every action
    // back at rest.
    model::ToNNF nnf(env_);
    model::ExpressionSimplifier simplifier(env_);
    std::vector<Node*> goals;
    std::vector<Node*> needed_earlier;
    InterruptionPoll poll;
    for (Node* x : relaxed->expressions) {
        poll();
        if (gives_a_value(f, x)) continue;
        if (f.is_temporal_expression(x) && f.is_point_interval(x->child(0)) && f.is_end_anchor(x->child(0)->child(0)))
            goals.push_back(simplifier(nnf(x->child(1))));
        else
            needed_earlier.push_back(x);
    }
    // In the order of the action names, not of the table's pointer keys: a
    // conjunction in another order would be a new node on every call.
    for (const auto& [_, action] : problem->actions) {
        poll();
        auto stage = stages.find(action);
        if (stage == stages.end()) continue;
        for (const auto& [k, reference] : stage->second)
            goals.push_back(simplifier(nnf(k == 1 ? reference : f.make_not(reference))));
    }

    std::vector<ClassicalAction> classical;
    classical.reserve(relaxed->actions.size());
    for (const auto& [_, action] : relaxed->actions) {
        poll();
        classical.emplace_back(relaxed, action);
    }
    auto goal_dnf = [&] { return model::ToDNF(env_)(f.make_and(goals)); };

    if (asked("hadd") || asked("hff")) {
        const auto dnf = goal_dnf();
        std::shared_ptr<HAdd> pruner;
        if (asked("hff")) {
            pruner = std::make_shared<HFF>(env_, stages, fluent_index, dnf, classical);
            heuristics.push_back(pruner);
        }
        if (asked("hadd")) {
            pruner = std::make_shared<HAdd>(env_, stages, fluent_index, dnf, classical);
            heuristics.push_back(pruner);
        }
        // Only actions whose every part is reachable from the initial state
        // and one part of which leads towards the goal are opened. The parts
        // lack their action's duration and simulated effects, so they are
        // told what it reads there.
        std::unique_ptr<SearchState> initial(_initial_state());
        if (initial) {
            pruner->set_also_needed(needed_earlier);
            pruner->additive(*initial, true);
            const auto& reachable = pruner->reachable();
            const auto& parts = relaxer->get_new_action();
            const auto useful = pruner->useful_actions(parts);
            actions.clear();
            for (const auto& [_, action] : problem->actions) {
                poll();
                const auto& made = parts.at(action);
                if (made.empty()) continue;
                bool all_reachable = true;
                bool any_useful = false;
                for (const auto& part : made) {
                    all_reachable = all_reachable && reachable.count(part) != 0;
                    any_useful = any_useful || useful.count(part) != 0;
                }
                if (all_reachable && any_useful) actions.insert(action);
            }
        }
    }
    if (asked("hlandmarks")) {
        // Without an initial state the search ends at once: no landmarks.
        if (std::unique_ptr<SearchState> initial{_initial_state()})
            heuristics.push_back(
                std::make_shared<HLandmarks>(env_, stages, fluent_index, goal_dnf(), classical, std::move(initial)));
    }
    if (asked("hmax")) heuristics.push_back(std::make_shared<HMax>(env_, stages, fluent_index, goals, classical));
    relaxer.reset();
    stop_if_interrupted();
    // The heuristics keep copies: tens of thousands of classical actions take
    // a while to release, still asking the check.
    while (!classical.empty()) {
        poll();
        classical.pop_back();
    }
}

bool TpPlanner::set_heuristics(SearchState* state) {
    if (score(*state)) return true;
    delete state;
    return false;
}

void TpPlanner::prepare_heuristics(const SearchState& parent) {
    for (const auto& h : heuristics)
        if (h) h->prepare(parent);
}

bool TpPlanner::score(SearchState& state) {
    const double g = state.g();
    if (heuristics.empty()) {
        state.set_f(g, 0);
        return true;
    }
    for (std::size_t i = 0; i < heuristics.size(); ++i) {
        Heuristic* h = heuristics[i].get();
        if (h == nullptr) {
            state.set_f(g, i);
            continue;
        }
        const double value = (*h)(state);
        // A relaxed heuristic over thousands of actions takes a while: the
        // check is asked after each value, as the search scores each
        // successor of an expanded state.
        stop_if_interrupted();
        const double w = h->weight();
        // Outside [0, 1] the priority stops weighing g against h, and a NaN
        // leaves the open lists without an order.
        if (!(w >= 0 && w <= 1))
            throw InvalidParameterError("The option \"weight\" must be within [0, 1], found: ") << w;
        if (value == -1) return false;
        state.set_f((1 - w) * g + w * value, i);
    }
    return true;
}

}  // namespace ruvel::tp
