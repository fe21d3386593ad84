#include "planners/smt/smt_planner.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
#include <set>
#include <string>

#include "compilers/problem_parts.h"
#include "compilers/statements_before_start.h"
#include "compilers/basic_transformer.h"
#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/numeric_constant.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "core/log.h"
#include "export/compiler_chain.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/builtin_types.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/plan_epsilon.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"
#include "model/time_triggered_plan.h"
#include "model/type_scope.h"
#include "model/user_type.h"
#include "planners/smt/smt_solver.h"
#include "planners/smt/to_smt_walker.h"
#include "planners/common/close_timed_statements.h"
#include "planners/common/compiler_steps.h"

namespace ruvel::smt {

Node* find_node(Node* root, const std::function<bool(Node*)>& test) {
    Node* found = nullptr;
    for_each_distinct_node(
        root,
        [&](Node* n) {
            if (!test(n)) return NodeVisit::Descend;
            found = n;
            return NodeVisit::Stop;
        },
        ChildOrder::Reversed);
    return found;
}

SmtPlanner::SmtPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> input)
    : Planner(env, std::move(input)), smt_(env), free_vars_(std::make_unique<model::ExpressionFreeVars>(env)) {
    // The plan's last step is its end, which the encoding places anywhere
    // after the last happening; the validator places it one time unit after
    // it, so a condition timed before the end (end - 1) is refused, as the
    // forward planner refuses it.
    InterruptionPoll poll;
    for (Node* e : problem->expressions) {
        poll();
        if (is_condition_timed_before_end(env_.expression_factory, e))
            throw InternalError("SMT planner does not support the timed condition: ") << print_expression(e);
    }
    planning::RewrittenStatements folded;
    problem = planning::without_actions_that_never_run(
        planning::with_problem_effects_as_assignments(problem, &folded.before_chain));
    problem = planning::without_unread_set_fluents(problem);
    refuse_contains_with_duration(*problem);
    refuse_times_read_from_state(*problem);
    refuse_simulated_effects();
    refuse_numeric_effects();
    problem = compile_to_checked_form(problem, transformers);
    // Steps have no time before 0: what the problem states before then is
    // read in the initial state.
    folded.after = transformers.size();
    problem = model::fold_statements_before_start(problem, &folded.written_as);
    planning::refuse_timed_statements_read_at_one_instant(*this, &folded);
    planning::drop_ground_actions_that_never_run(*this);
    refuse_continuous_change_and_processes(*problem);

    // Instances are numbered before any statement is translated: leaving
    // out actions that never run already translates duration constraints,
    // which read instances through constants (dist(x) on o1).
    std::size_t k = 0;
    for (const auto& [name, o] : problem->instance_map) instances_[o] = smt_.make_rational_constant(rational(k++));

    auto& ef = env_.expression_factory;
    model::ExpressionSimplifier simplifier(env_);
    refuse_undeclared_fluents();
    drop_actions_that_never_run(simplifier);
    no_plan_ = std::any_of(problem->expressions.begin(), problem->expressions.end(),
                           [&](Node* e) { return never_holds(e, simplifier); });
    auto collect = [&](Node* e, const ActionPtr& a) {
        auto effect = get_effect(ef, simplifier(e), a);
        if (!effect) return;
        if (!a) refuse_untimed_problem_effect(e, *effect, simplifier);
        if (effect->arguments.size() != effect->fluent->arity()) throw mismatched_arguments(effect->fluent);
        effects_[effect->fluent].push_back(effect);
    };
    for (Node* e : problem->expressions) {
        poll();
        collect(e, nullptr);
    }
    for (const auto& [name, a] : problem->actions) {
        for (Node* e : a->expressions) {
            poll();
            collect(e, a);
        }
    }
    collect_own_writes(simplifier);
    count_timed_instants();
    find_state_variables_without_value(simplifier);
    has_contains_ = holds_contains();
    collect_happenings(simplifier);
    collect_timed_reads(simplifier);
    collect_copies_kept_apart();
}

SmtPlanner::~SmtPlanner() { walkers_.clear(); }

bool SmtPlanner::sets_initial_state(const ActionPtr& a, Node* time) const {
    return a == nullptr && smt_.is_rational_constant(time) && smt_.get_rational_constant(time) <= rational(0);
}

void SmtPlanner::count_timed_instants() {
    auto& ef = env_.expression_factory;
    std::set<rational> instants;
    for (const auto& [fluent, effects] : effects_) {
        for (const auto& effect : effects) {
            if (effect->action) continue;
            Node* time = effect->time;
            if (!ef.is_rational_constant(time) && !ef.is_integer_constant(time)) continue;
            rational at = ef.is_integer_constant(time) ? rational(ef.get_integer_constant(time))
                                                       : ef.get_rational_constant(time);
            if (at > rational(0)) instants.insert(std::move(at));
        }
    }
    least_steps_ = instants.size() + 2;
}

void SmtPlanner::refuse_undeclared_fluents() const {
    auto& ef = env_.expression_factory;
    auto check = [&](Node* e) {
        for (Node* reference : (*free_vars_)(e)) {
            auto f = ef.get_fluent_from_reference(reference);
            auto declared = problem->fluents.find(f->name());
            if (declared == problem->fluents.end() || declared->second != f) {
                throw InvalidParameterError("Found a fluent the problem does not declare: ") << f->name();
            }
        }
    };
    InterruptionPoll poll;
    for (Node* e : problem->expressions) {
        poll();
        check(e);
    }
    for (const auto& [name, a] : problem->actions) {
        for (Node* e : a->expressions) {
            poll();
            check(e);
        }
    }
    for (const auto& metric : problem->metrics) {
        if (metric->kind == model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE) {
            check(static_cast<const model::MinimizeExpressionOnFinalValue&>(*metric).expression);
        } else if (metric->kind == model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE) {
            check(static_cast<const model::MaximizeExpressionOnFinalValue&>(*metric).expression);
        } else if (metric->kind == model::MINIMIZE_ACTION_COST) {
            for (const auto& [a, cost] : static_cast<const model::MinimizeActionCost&>(*metric).costs) check(cost);
        }
    }
}

void SmtPlanner::refuse_simulated_effects() const {
    // A simulated effect computes its values by calling the host on a whole
    // state, which a formula over symbolic states cannot do: leaving it out
    // would plan as if the fluents it writes kept their values.
    for (const auto& [name, a] : problem->actions) {
        if (a->simulated_effects().empty()) continue;
        const auto& effect = *a->simulated_effects().front();
        std::ostringstream fluents;
        for (std::size_t i = 0; i < effect.fluents.size(); ++i)
            fluents << (i ? ", " : "") << print_expression(effect.fluents[i]);
        throw InternalError("SMT planner does not support the simulated effect of action ")
            << name << " on " << fluents.str() << " at " << print_expression(effect.timing);
    }
}

void SmtPlanner::refuse_numeric_effects() const {
    // Asked of the caller's problem, so that the statement and the action
    // are named as written, those of user types too.
    auto& ef = env_.expression_factory;
    InterruptionPoll poll;
    auto refuse = [&](const model::ActionImpl& a, const model::UserTypeImpl* type) {
        for (Node* e : a.expressions) {
            poll();
            Node* effect = find_node(e, [&](Node* n) { return ef.is_increase(n) || ef.is_decrease(n); });
            if (effect == nullptr) continue;
            // The translation's own text, then what it is about and the
            // assignment the encoding reads in its place.
            InternalError error(ef.is_increase(effect) ? "Increase operator is not supported"
                                                       : "Decrease operator is not supported");
            error << " by the SMT planner: " << print_expression(e) << " (in action " << a.name();
            if (type != nullptr) error << " of type " << type->name();
            error << ")";
            if (Node* assignment = as_assignment(ef, e); assignment != e)
                error << "; write it as " << print_expression(assignment);
            throw error;
        }
    };
    for (const auto& [name, a] : problem->actions) refuse(*a, nullptr);
    model::walk_nested_user_types(*problem, [&](const std::shared_ptr<model::UserTypeImpl>& type, std::size_t) {
        for (const auto& [name, a] : type->actions) refuse(*a, type.get());
    });
}

void SmtPlanner::refuse_untimed_problem_effect(Node* statement, const Effect& effect,
                                               model::ExpressionSimplifier& simplifier) const {
    // A timed effect of the problem happens at a fixed time; one timed by
    // the plan's end (or by anything else but a number) has no fixed time,
    // and the validator refuses it with the same text.
    auto& ef = env_.expression_factory;
    if (ef.is_start_anchor(effect.time)) return;
    model::ExpressionSubstituter at_start(env_, {{ef.make_start_anchor(), ef.make_rational_constant(rational(0))}},
                                          {}, false);
    if (!model::is_numeric_constant(ef, simplifier(at_start(effect.time)))) {
        throw InvalidParameterError("Unsupported timing for expression: ") << print_expression(statement);
    }
}

bool SmtPlanner::never_holds(Node* statement, model::ExpressionSimplifier& simplifier) const {
    auto& ef = env_.expression_factory;
    Node* x = simplifier(statement);
    if (ef.is_temporal_expression(x)) x = x->child(1);
    return ef.is_boolean_constant(x) && !ef.get_boolean_constant(x);
}

void SmtPlanner::drop_actions_that_never_run(model::ExpressionSimplifier& simplifier) {
    auto never_holds = [&](Node* e) { return this->never_holds(e, simplifier); };
    // A parameter of a user type without instances has no value to take.
    auto without_values = [&](const std::shared_ptr<model::ParameterImpl>& p) {
        return p->type()->kind() == model::TypeBase::USER_DEFINED && problem->instances(p->type()).empty();
    };
    std::vector<ActionPtr> live;
    InterruptionPoll poll;
    for (const auto& [name, a] : problem->actions) {
        poll();
        if (std::any_of(a->parameters().begin(), a->parameters().end(), without_values)) continue;
        if (std::any_of(a->expressions.begin(), a->expressions.end(), never_holds)) continue;
        // Statements outside every run, or writes that always meet: the
        // caller's actions of that kind are left out, with a warning, before
        // compiling.
        if (model::ActionRun(env_, *a).never_runs()) continue;
        if (!has_some_duration(a, simplifier)) {
            env_.warnings.warn("Action " + planning::caller_action_text(*this, a) +
                               " never runs: no duration meets its duration constraints");
            continue;
        }
        live.push_back(a);
    }
    if (live.size() == problem->actions.size()) return;
    problem = env_.model_factory->make_problem_instance(
        live, model::problem_fluents(*problem), model::problem_constants(*problem), model::problem_instances(*problem),
        model::problem_user_types(*problem), model::problem_expressions(*problem),
        model::problem_label_orderings(*problem), problem->metrics);
}

void SmtPlanner::collect_own_writes(model::ExpressionSimplifier& simplifier) {
    auto& ef = env_.expression_factory;
    auto time_of = [&](Node* t) -> std::optional<std::pair<bool, rational>> {
        try {
            return timing(ef, simplifier(t));
        } catch (const InternalError&) {
            return std::nullopt;
        }
    };
    // Two writes may meet unless their times differ by a number or an
    // argument differs by a constant.
    auto may_meet = [&](const Effect& x, const Effect& y) {
        auto tx = time_of(x.time);
        auto ty = time_of(y.time);
        if (tx && ty && tx->first == ty->first && tx->second != ty->second) return false;
        for (std::size_t k = 0; k < x.arguments.size() && k < y.arguments.size(); ++k) {
            Node* u = x.arguments[k];
            Node* v = y.arguments[k];
            auto fixed = [&](Node* n) { return ef.is_constant(n) || ef.is_instance_reference(n); };
            if (u != v && fixed(u) && fixed(v)) return false;
        }
        return true;
    };
    InterruptionPoll poll;
    for (const auto& [name, a] : problem->actions) {
        poll();
        const model::ActionRun run(env_, *a);
        RunLimits limits{{run.least_duration(), run.least_excluded()}, run.longest_duration()};
        if (limits.least.value > rational(0) || limits.least.strict || limits.most) run_limits_[a] = std::move(limits);
    }
    for (const auto& [fluent, effects] : effects_) {
        for (std::size_t i = 0; i < effects.size(); ++i) {
            const Effect& x = *effects[i];
            if (!x.action) continue;
            for (std::size_t j = i + 1; j < effects.size(); ++j) {
                poll();
                const Effect& y = *effects[j];
                if (y.action == x.action && may_meet(x, y)) own_writes_[x.action].push_back({&x, &y});
            }
        }
    }
}

void SmtPlanner::encode_run(const ActionPtr& a, std::size_t i, std::size_t h, bool abstract,
                            std::vector<Node*>& formulas) {
    if (auto limits = run_limits_.find(a); limits != run_limits_.end()) {
        const auto& [least, most] = limits->second;
        Node* shortest = smt_.make_rational_constant(least.value);
        formulas.push_back(least.strict ? smt_.make_gt(dur(a, i), shortest) : smt_.make_ge(dur(a, i), shortest));
        if (most) {
            Node* longest = smt_.make_rational_constant(most->value);
            formulas.push_back(most->strict ? smt_.make_lt(dur(a, i), longest) : smt_.make_le(dur(a, i), longest));
        }
    }
    auto writes = own_writes_.find(a);
    if (writes == own_writes_.end()) return;
    for (const OwnWrites& w : writes->second) {
        // Arguments read from the state are left to the validator.
        std::vector<Node*> same{smt_.make_equals(to_smt(a, w.first->time, i, i, i, h, abstract),
                                                 to_smt(a, w.second->time, i, i, i, h, abstract))};
        bool stateful = false;
        for (std::size_t k = 0; k < w.first->arguments.size() && k < w.second->arguments.size(); ++k) {
            Node* u = w.first->arguments[k];
            Node* v = w.second->arguments[k];
            if (u == v) continue;
            stateful = stateful || !(*free_vars_)(u).empty() || !(*free_vars_)(v).empty();
            same.push_back(smt_.make_equals(to_smt(a, u, i, i, i, h, abstract), to_smt(a, v, i, i, i, h, abstract)));
        }
        if (!stateful) formulas.push_back(smt_.make_not(smt_.make_and(same)));
    }
}

bool SmtPlanner::holds_contains() const {
    auto& ef = env_.expression_factory;
    std::vector<Node*> statements(problem->expressions.begin(), problem->expressions.end());
    for (const auto& [name, a] : problem->actions)
        statements.insert(statements.end(), a->expressions.begin(), a->expressions.end());
    InterruptionPoll poll;
    return for_each_distinct_node(statements, [&](Node* n) {
        poll();
        return ef.is_contains(n) ? NodeVisit::Stop : NodeVisit::Descend;
    });
}

bool SmtPlanner::has_some_duration(const ActionPtr& a, model::ExpressionSimplifier& simplifier) {
    auto& ef = env_.expression_factory;
    Node* fixed = fixed_duration(a);
    if (fixed != nullptr && smt_.get_rational_constant(fixed) < rational(0)) return false;
    auto reads_duration = [&](Node* e) {
        return find_node(e, [&](Node* n) { return ef.is_duration_anchor(n); }) != nullptr;
    };
    // The untimed duration constraints that read no fluent: they allow the
    // same durations in every state, so their having none is final.
    std::vector<Node*> constraints;
    for (Node* raw : a->expressions) {
        Node* e = simplifier(raw);
        if (ef.is_temporal_expression(e) || get_effect(ef, e, a) || !reads_duration(e)) continue;
        if ((*free_vars_)(e).empty()) constraints.push_back(e);
    }
    if (constraints.empty()) return true;
    // The common case: one constant duration, known not to be negative.
    if (constraints.size() == 1 && fixed != nullptr && (ef.is_assign(constraints[0]) || ef.is_equals(constraints[0])) &&
        ef.is_duration_anchor(constraints[0]->child(0))) {
        return true;
    }
    std::shared_ptr<SmtSolver> solver = smt_.make_smt_solver(false);
    solver->add_assertion(smt_.make_ge(dur(a, 1), smt_.make_rational_constant(0)));
    for (Node* c : constraints) solver->add_assertion(to_smt(a, c, 0, 1, 0, 2, false));
    return solver->solve() != UNSAT;
}

ToSmtWalker* SmtPlanner::to_smt_walker(const ActionPtr& a, std::size_t x, std::size_t y, std::size_t z,
                                       std::size_t h, bool abstract) {
    auto& walker = walkers_[{a, x, y, z, h, abstract}];
    if (!walker) walker = std::make_unique<ToSmtWalker>(*this, a, x, y, z, h, abstract);
    return walker.get();
}

Node* SmtPlanner::to_smt(const ActionPtr& a, Node* e, std::size_t x, std::size_t y, std::size_t z, std::size_t h,
                         bool abstract) {
    return (*to_smt_walker(a, x, y, z, h, abstract))(e);
}

std::vector<Node*> SmtPlanner::simplified(const model::ExpressionScope& scope,
                                          model::ExpressionSimplifier& simplifier) const {
    std::vector<Node*> result;
    result.reserve(scope.expressions.size());
    for (Node* e : scope.expressions) result.push_back(simplifier(e));
    return result;
}

Node* SmtPlanner::bound_before_end(Node* temporal_expression) const {
    auto& ef = env_.expression_factory;
    Node* interval = temporal_expression->child(0);
    if (ef.is_contains(interval)) interval = interval->child(0);
    if (ef.is_point_interval(interval)) {
        Node* point = interval->child(0);
        return is_plan_end(ef, point) ? nullptr : point;
    }
    // An interval of the plan's end alone ([end, end] contains p) is read
    // there, as a point at the end is.
    if (!is_plan_end(ef, interval->child(1))) return interval->child(1);
    return is_plan_end(ef, interval->child(0)) ? nullptr : interval->child(0);
}

std::shared_ptr<Plan> SmtPlanner::solve() {
    model::ExpressionSimplifier simplifier(env_);
    auto& configuration = env_.configuration;
    // Refuses a plan epsilon of zero or less before any work, also for a
    // problem whose encoding never reads it.
    plan_epsilon(configuration);
    if (no_plan_) return nullptr;
    const long bound = configuration.get_integer_value("smt-max-horizon");
    // Under a metric the first plan is the best with its number of steps;
    // "smt-optimization-rounds" more horizons are asked for a better plan
    // with more steps. With a makespan or cost metric ranking first the
    // search ends early when even the relaxed formula has none; with a
    // minimize or maximize metric first nothing bounds longer plans, and
    // every round is run.
    const long rounds = configuration.get_integer_value("smt-optimization-rounds");
    std::shared_ptr<Plan> best;
    std::vector<rational> best_quality;
    long first_plan = 0;
    if (least_steps_ > 2 && bound > 2 && static_cast<long>(least_steps_) >= bound) {
        // Horizons below the bound are tried: a bound of n steps allows n - 1.
        env_.warnings.warn("The problem's timed effects happen at " + std::to_string(least_steps_ - 2) +
                           " instants: a plan needs at least " + std::to_string(least_steps_) +
                           " steps, and the horizon bound " + std::to_string(bound) + " allows " +
                           std::to_string(bound - 1) + " at most: raise it to " + std::to_string(least_steps_ + 1) +
                           " or more");
    }
    for (long horizon = 2; horizon < bound; ++horizon) {
        if (best && horizon - first_plan > rounds) {
            warn_copies_kept_apart(CopiesAnswer::UNPROVEN);
            return best;
        }
        stop_if_interrupted();
        auto h = static_cast<std::size_t>(horizon);
        bool optimal = configuration.get_boolean_value("smt-optimal");
        // A horizon with fewer steps than the timed effects need has no
        // plan: no solver is asked. With the abstract step its formula may
        // have a model, but not one whose concrete steps hold every timed
        // effect, which the concrete goal asks for.
        if (h < least_steps_) continue;
        RUVEL_LOG(INFO) << "[SMTPlanner] h: " << h;
        std::shared_ptr<SmtSolver> solver;
        bool abstract = false;
        auto ask = [&](bool exact) {
            solver = smt_.make_smt_solver(optimal, exact);
            abstract = false;
            if (optimal) {
                auto optimizer = std::dynamic_pointer_cast<SmtOptimizer>(solver);
                abstract = encode_optimization_objectives(h, optimizer, simplifier);
            }
            encode(h, solver, simplifier, abstract);
            if (best && exact) keep_copies_apart(h, solver);
            if (best) solver->add_assertion(better_than(best_quality));
            return solver->solve();
        };
        // The optimiser keeps the two sides of every strict comparison of
        // times at least 10^-5 apart or in the other order, steps included
        // (kuvo_converter.h), so that its optima are exact. That holds of
        // every comparison the formula makes, also of the times of actions
        // a model does not run, so a plan whose compared times lie closer (a
        // step shorter than that, an action's end that close to a timed
        // fact's step) is no model. Before a plan is found, a plain solver
        // with exact comparisons says whether this horizon has a plan, or no
        // horizon has, and the optimiser is asked only where one is, so that
        // -O plans wherever the plain run does, with no more steps; the
        // plain solver is also quicker than the optimiser at the horizons
        // without a plan. The optimiser's formula is asked again with exact
        // comparisons, whose answer is final, when it has no model, so that
        // a better plan with such a step is not missed when no longer plan
        // is said to be better, and when its optimum is no plan where a
        // plan is known to be.
        if (optimal && !best && has_abstract_step()) {
            const FirstPlan first = first_plan_at(h, simplifier);
            if (first == FirstPlan::LATER) continue;
            if (first == FirstPlan::NONE) {
                RUVEL_LOG(INFO) << "[SMTPlanner] The formula with the abstract step is unsatisfiable: problem "
                                   "unsolvable.";
                warn_copies_kept_apart(CopiesAnswer::NO_PLAN);
                return nullptr;
            }
        }
        if (optimal && best) {
            const FirstPlan better = better_plan_at(h, best_quality, simplifier);
            if (better == FirstPlan::NONE && bounded_quality_ != nullptr) {
                RUVEL_LOG(INFO) << "[SMTPlanner] No longer plan can be better: the plan is optimal.";
                warn_copies_kept_apart(CopiesAnswer::BEST);
                return best;
            }
            if (better != FirstPlan::HERE) continue;
        }
        SolverResult result = ask(false);
        if (optimal && result == UNSAT) {
            result = ask(true);
        } else if (optimal && result == SAT && abstract && !best && !smt_.is_true(solver->get_value(concrete_goal_))) {
            result = ask(true);
        }
        const bool bounded = abstract && bounded_quality_ != nullptr;
        if (abstract) {
            if (result != SAT && best && !bounded) continue;
            if (result != SAT) {
                if (best) {
                    RUVEL_LOG(INFO) << "[SMTPlanner] No longer plan can be better: the plan is optimal.";
                    warn_copies_kept_apart(CopiesAnswer::BEST);
                    return best;
                }
                RUVEL_LOG(INFO) << "[SMTPlanner] The formula with the abstract step is unsatisfiable: problem "
                                   "unsolvable.";
                warn_copies_kept_apart(CopiesAnswer::NO_PLAN);
                return nullptr;
            }
            if (!smt_.is_true(solver->get_value(concrete_goal_))) continue;
        } else if (result != SAT) {
            continue;
        }
        if (optimal) {
            // Costable models rank first, so an optimum that runs an action
            // without its cost means no plan of this horizon better than
            // the best one found can be costed: the best one stays.
            std::string unreadable = unreadable_cost(h, abstract, solver);
            if (!unreadable.empty()) {
                if (!best) throw InvalidParameterError(unreadable);
                continue;
            }
        }
        std::shared_ptr<Plan> plan = build_plan(h, solver);
        for (auto it = transformers.rbegin(); it != transformers.rend(); ++it) plan = (*it)->map_back(plan);
        if (!bounded && (!optimal || ranking_.empty() || rounds <= 0 || has_contains_)) {
            // Under a metric the plan is the best of its horizon, which
            // says nothing of longer plans. A contains condition keeps the
            // rounds from being asked, as its warning says.
            if (optimal && !problem->metrics.empty()) warn_copies_kept_apart(CopiesAnswer::UNPROVEN);
            return plan;
        }
        best = plan;
        best_quality.clear();
        for (const Measure& m : ranking_) best_quality.push_back(model_value(solver, m.term));
        if (first_plan == 0) first_plan = horizon;
    }
    warn_copies_kept_apart(best ? CopiesAnswer::UNPROVEN : CopiesAnswer::NO_PLAN);
    return best;
}

Node* SmtPlanner::better_than(const std::vector<Measure>& measures, const std::vector<rational>& values) {
    // Lexicographic: equal on the measures before one, better on that one.
    std::vector<Node*> ways;
    std::vector<Node*> equal;
    for (std::size_t k = 0; k < measures.size() && k < values.size(); ++k) {
        Node* term = measures[k].term;
        Node* value = smt_.make_rational_constant(values[k]);
        std::vector<Node*> way = equal;
        way.push_back(measures[k].minimise ? smt_.make_lt(term, value) : smt_.make_gt(term, value));
        ways.push_back(way.size() == 1 ? way.front() : smt_.make_and(way));
        equal.push_back(smt_.make_equals(term, value));
    }
    return ways.size() == 1 ? ways.front() : smt_.make_or(ways);
}

SmtPlanner::FirstPlan SmtPlanner::better_plan_at(std::size_t h, const std::vector<rational>& best,
                                                  model::ExpressionSimplifier& simplifier) {
    const bool abstract = has_abstract_step();
    std::shared_ptr<SmtSolver> solver = smt_.make_smt_solver(false);
    encode(h, solver, simplifier, abstract);
    keep_copies_apart(h, solver);
    solver->add_assertion(better_than(plain_ranking(h, *solver, abstract, simplifier), best));
    if (!abstract) return solver->solve() == SAT ? FirstPlan::HERE : FirstPlan::LATER;
    if (solver->solve({concrete_goal_}) == SAT) return FirstPlan::HERE;
    return solver->solve() == UNSAT ? FirstPlan::NONE : FirstPlan::LATER;
}

SmtPlanner::FirstPlan SmtPlanner::first_plan_at(std::size_t h, model::ExpressionSimplifier& simplifier) {
    std::shared_ptr<SmtSolver> solver = smt_.make_smt_solver(false);
    encode(h, solver, simplifier, true);
    if (solver->solve({concrete_goal_}) == SAT) return FirstPlan::HERE;
    return solver->solve() == UNSAT ? FirstPlan::NONE : FirstPlan::LATER;
}

void SmtPlanner::encode(std::size_t h, std::shared_ptr<SmtSolver>& solver, model::ExpressionSimplifier& simplifier,
                        bool abstract) {
    auto& ef = env_.expression_factory;
    const std::size_t n = abstract ? h : h - 1;
    // Step 1 may share time 0 with the initial state: a plan may start an
    // action at 0, reading the initial state as a step at any later time
    // reads the state before it. Later steps have times of their own.
    solver->add_assertion(smt_.make_le(t(0), t(1)));
    for (std::size_t k = 1; k < n; ++k) solver->add_assertion(smt_.make_lt(t(k), t(k + 1)));

    auto statement = [&](const ActionPtr& a, Node* e, std::size_t i) {
        // An untimed condition of an action (a duration constraint too) is
        // read at its start, in the state before the start's effects: the
        // state of step i - 1. Effects and problem statements are read at
        // their own step. What a condition reads must have a value.
        const bool untimed_condition = !ef.is_temporal_expression(e) && !ef.is_assign(e);
        const std::size_t x = a != nullptr && untimed_condition ? i - 1 : i;
        Node* formula = to_smt(a, e, x, i, x, h, abstract);
        if (formula == nullptr) throw InternalError("Found a statement that has no formula: ") << print_expression(e);
        return untimed_condition ? to_smt_condition(a, e, x, i, x, h, abstract) : formula;
    };
    for (Node* e : simplified(*problem, simplifier)) solver->add_assertion(statement(nullptr, e, 0));
    // A horizon of a large problem takes long to encode.
    InterruptionPoll poll(64);
    for (const auto& [name, a] : problem->actions) {
        std::vector<Node*> statements = simplified(*a, simplifier);
        for (std::size_t i = 1; i <= n; ++i) {
            poll();
            // Every parameter gets its symbol, and so its range formula, here:
            // a parameter no statement reads must still hold a legal value
            // when the plan is read from the model.
            for (const auto& p : a->parameters()) parameter(p, i);
            std::vector<Node*> formulas;
            for (Node* e : statements) formulas.push_back(statement(a, e, i));
            encode_run(a, i, h, abstract, formulas);
            // No action runs backwards in time.
            Node* d = dur(a, i);
            if (!smt_.is_constant(d) || smt_.get_rational_constant(d) < rational(0)) {
                formulas.push_back(smt_.make_ge(d, smt_.make_rational_constant(0)));
            }
            solver->add_assertion(smt_.make_imply(action(a, i), smt_.make_and(formulas)));
        }
    }
    stop_if_interrupted();
    encode_frame_axioms(h, solver, abstract);
    stop_if_interrupted();
    encode_interference(h, solver, abstract);
    stop_if_interrupted();
    if (abstract) {
        encode_mod_formula(h, solver, true);
        encode_concrete_goal(h, simplifier);
        encode_density_formula(h, solver);
    } else {
        Node* last = t(h - 1);
        for (const auto& [name, a] : problem->actions) {
            for (std::size_t i = 1; i < h; ++i) {
                solver->add_assertion(
                    smt_.make_imply(action(a, i), smt_.make_lt(smt_.make_plus(t(i), dur(a, i)), last)));
            }
        }
        for (Node* e : problem->expressions) {
            if (!ef.is_temporal_expression(e)) continue;
            if (Node* x = bound_before_end(e)) {
                solver->add_assertion(smt_.make_lt(to_smt(nullptr, x, 0, 0, 0, h, false), last));
            }
        }
        encode_busy_steps(h, solver);
    }
    for (Node* range : type_constraints_) solver->add_assertion(range);
}

std::string SmtPlanner::unreadable_cost(std::size_t h, bool abstract, std::shared_ptr<SmtSolver>& solver) {
    for (const CostRead& read : cost_reads_) {
        if (!smt_.is_true(solver->get_value(action(read.action, read.step))) ||
            smt_.is_true(solver->get_value(read.valued)))
            continue;
        const std::size_t i = read.step;
        Node* fluent = nullptr;
        for (Node* reference : (*free_vars_)(read.cost)) {
            if (!smt_.is_true(solver->get_value(reads_values(read.action, reference, i - 1, i, i - 1, h, abstract)))) {
                fluent = reference;
                break;
            }
        }
        std::ostringstream text;
        text << "The cost of action " << read.action->name() << " reads "
             << print_expression(fluent != nullptr ? fluent : read.cost) << ", which has no value when it starts at time "
             << model_value(solver, t(i)) << ": the SMT planner cannot optimise a plan whose cost is not known";
        return text.str();
    }
    return {};
}

rational SmtPlanner::model_value(std::shared_ptr<SmtSolver>& solver, Node* term) {
    return smt_.get_rational_constant(solver->get_value(term));
}

Node* SmtPlanner::model_parameter_value(std::shared_ptr<SmtSolver>& solver,
                                        const std::shared_ptr<model::ParameterImpl>& p, std::size_t i) {
    auto& ef = env_.expression_factory;
    Node* v = solver->get_value(parameter(p, i));
    auto type = p->type();
    switch (type->kind()) {
        case model::TypeBase::BOOLEAN: return ef.make_boolean_constant(smt_.is_true(v));
        case model::TypeBase::INTEGER:
            // Integer parameters are integer symbols, so their values are
            // whole numbers, which the plan holds as integer constants.
            if (smt_.is_integer_constant(v)) return ef.make_integer_constant(smt_.get_integer_constant(v));
            if (smt_.get_rational_constant(v).denominator() == integer(1)) {
                return ef.make_integer_constant(smt_.get_rational_constant(v).numerator());
            }
            return ef.make_rational_constant(smt_.get_rational_constant(v));
        case model::TypeBase::RATIONAL:
            if (smt_.is_integer_constant(v)) return ef.make_integer_constant(smt_.get_integer_constant(v));
            return ef.make_rational_constant(smt_.get_rational_constant(v));
        case model::TypeBase::USER_DEFINED:
            for (const auto& [o, node] : instances_) {
                if (node == v) return ef.make_instance_reference(o);
            }
            throw InvalidParameterError("Found an unknown instance ")
                << "in the SMT model: " << user_parameter_name(p->name());
        default: throw InvalidParameterError("Unknown parameter type: ") << user_parameter_name(p->name());
    }
}

std::shared_ptr<TimeTriggeredPlan> SmtPlanner::build_plan(std::size_t h, std::shared_ptr<SmtSolver>& solver) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env_);
    for (std::size_t i = 1; i < h; ++i) {
        rational start = model_value(solver, t(i));
        for (const auto& [name, a] : problem->actions) {
            if (!smt_.is_true(solver->get_value(action(a, i)))) continue;
            rational duration = model_value(solver, dur(a, i));
            std::vector<Node*> arguments;
            for (const auto& p : a->parameters()) arguments.push_back(model_parameter_value(solver, p, i));
            plan->add_step(std::make_shared<TimeTriggeredStep>(start, a, arguments, duration, nullptr, nullptr));
        }
    }
    return plan;
}

void SmtPlanner::print_debug_information(std::shared_ptr<SmtSolver>& solver) {
    auto line = [](const auto&... parts) {
        ((std::cout << parts), ...);
        std::cout << std::endl;
    };
    auto entries = [&](const char* title, const auto& table, bool first) {
        if (!first) line("");
        line(title);
        for (const auto& entry : table) {
            Node* symbol = entry.second;
            line(print_formula(symbol), " = ", print_formula(solver->get_value(symbol)));
        }
    };
    line("");
    line(std::string(40, '/'));
    entries("T FORMULAE:", times_, true);
    entries("DUR FORMULAE:", durations_, false);
    entries("FLUENT FORMULAE:", fluents_, false);
    entries("FLUENT FUNCTION FORMULAE:", fluent_functions_, false);
    entries("PARAM FORMULAE:", parameters_, false);
    entries("ACTION FORMULAE:", actions_, false);
    line("");
    line("INSTANCES:");
    for (const auto& [o, node] : instances_) line(o->name(), " = ", print_formula(solver->get_value(node)));
    line("");
    line("CONCRETE GOAL:");
    if (concrete_goal_ != nullptr) line(print_formula(concrete_goal_));
    entries("MOD FLUENTS:", mod_fluents_, false);
    entries("MOD FLUENT FUNCTIONS:", mod_fluent_functions_, false);
    line(std::string(40, '/'));
    line("");
}

}  // namespace ruvel::smt
