// Plan quality for the optimising SMT planner: the problem's metrics become
// objectives of the optimiser, in the problem's order, and the concrete goal
// says when an optimum with the abstract step is a plan of its own.
//
// Concrete models rank first (after the costs below): the abstract step
// relaxes every condition that lies after the last concrete step (it holds
// when something it reads may still change), so a relaxed model can beat
// every plan on makespan or cost (a start condition met by an end effect
// that the relaxation lets come later) at every horizon. Ranking concreteness first makes the optimum of a
// horizon the best plan of that horizon whenever it has one. The relaxed
// optimum still bounds every plan with more steps, so the horizon loop goes
// on while a longer plan may be better (SmtPlanner::solve).
//
// The makespan is measured as the latest end of a started action, not as the
// time of the last concrete step, so that idle steps after the plan's end
// cost nothing. The problem's own timed statements do not count: a timed
// fact or goal after the last action's end does not make a plan longer, and
// counting it would rank every plan that ends before it alike, so that a
// plan with fewer steps stretched up to it would be called optimal.
//
// An action's cost read from fluents is read when the action starts; a plan
// may run it where such a fluent has no value, since costs take no part in a
// plan's validity, but then the plan has no cost to rank. Models without
// such occurrences (the abstract step's included) rank first, before
// concreteness, so that a longer plan
// that gives the fluent a value first wins over a shorter one without a
// cost; an optimum that still holds one is refused (SmtPlanner::unreadable_cost),
// unless a plan was found at a shorter horizon, which then stays the best.
#include <algorithm>
#include <sstream>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/free_vars.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/metrics.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"
#include "planners/smt/smt_planner.h"
#include "planners/smt/smt_solver.h"

namespace ruvel::smt {

namespace {

bool is_numeric(const std::shared_ptr<model::TypeBase>& type) { return type->is_integer() || type->is_rational(); }

// Whether some metric is a makespan or an action cost, whose optimum over
// the formula with the abstract step bounds every longer plan.
bool has_makespan_or_cost(const model::ProblemInstanceImpl& problem) {
    return std::any_of(problem.metrics.begin(), problem.metrics.end(), [](const auto& metric) {
        return metric->kind == model::MINIMIZE_MAKESPAN || metric->kind == model::MINIMIZE_ACTION_COST;
    });
}

}  // namespace

bool SmtPlanner::has_abstract_step() const {
    // A contains condition has no encoding with the abstract step: the
    // optimum is then taken among the plans of this horizon only.
    return has_makespan_or_cost(*problem) && !has_contains_;
}

bool SmtPlanner::encode_optimization_objectives(std::size_t h, std::shared_ptr<SmtOptimizer>& optimizer,
                                                model::ExpressionSimplifier& simplifier) {
    auto& ef = env_.expression_factory;
    const bool relaxed = has_makespan_or_cost(*problem);
    const bool abstract = has_abstract_step();
    if (relaxed && has_contains_ && !warned_contains_) {
        warned_contains_ = true;
        env_.warnings.warn(
            "The SMT planner cannot bound longer plans of a problem with a contains condition: the plan returned is "
            "the best among those with the fewest steps");
    }
    // The concrete steps, and the abstract one when there is one.
    const std::size_t last = abstract ? h : h - 1;
    // The measure of the first metric when that is a makespan or an action
    // cost: its optimum over a formula with the abstract step bounds every
    // plan of this horizon and of longer ones.
    bounded_quality_ = nullptr;
    ranking_.clear();
    // A metric that every plan ties ranks nothing: the ranking starts with
    // the first other one.
    const model::PlanQualityMetric* first = nullptr;
    for (const auto& metric : problem->metrics) {
        if (!ties_every_plan(*metric)) {
            first = metric.get();
            break;
        }
    }
    const bool ranks_first =
        first != nullptr && (first->kind == model::MINIMIZE_MAKESPAN || first->kind == model::MINIMIZE_ACTION_COST);
    auto objective = [&](Node* measure, const model::PlanQualityMetric& metric) {
        optimizer->add_minimization_objective(measure);
        ranking_.push_back({measure, true, &metric});
        if (ranks_first) bounded_quality_ = measure;
    };
    cost_reads_.clear();
    // The action costs of the metric that the walk below reaches, in action
    // name order, so that the formulas do not depend on the addresses the
    // cost table is hashed by. Actions left out as never running cost
    // nothing: their occurrences would be free symbols that a negative cost
    // makes worth setting.
    const std::vector<std::pair<ActionPtr, Node*>> costs = ranked_costs();
    // Read when the action starts, in the state before its start effects, as
    // its duration is. An occurrence at the abstract step counts too: a
    // longer plan that it stands for would need the fluent's value as well.
    Node* unreadable = nullptr;
    for (const auto& [a, c] : costs) {
        for (std::size_t i = 1; i <= last; ++i) {
            Node* valued = reads_values(a, c, i - 1, i, i - 1, h, abstract);
            if (smt_.is_true(valued)) continue;
            if (i < h) cost_reads_.push_back({a, c, i, valued});
            if (unreadable == nullptr) unreadable = smt_.make_fresh_variable(smt_.real_type(), nullptr);
            optimizer->assert_soft(smt_.make_imply(action(a, i), valued), smt_.make_integer_constant(integer(1)),
                                   smt_.get_variable_name(unreadable));
        }
    }
    if (unreadable != nullptr) optimizer->add_minimization_objective(unreadable);
    if (abstract) prefer_concrete_plans(h, optimizer, simplifier);
    for (const auto& metric : problem->metrics) {
        switch (metric->kind) {
            case model::MINIMIZE_MAKESPAN: {
                // The latest end of a started action, then the fewest
                // actions at the abstract step.
                objective(latest_end(h, *optimizer, abstract), *metric);
                if (!abstract) return false;
                Node* count = smt_.make_fresh_variable(smt_.real_type(), nullptr);
                for (const auto& [name, a] : problem->actions) {
                    optimizer->assert_soft(smt_.make_not(action(a, h)), smt_.make_integer_constant(integer(1)),
                                           smt_.get_variable_name(count));
                }
                optimizer->add_minimization_objective(count);
                return true;
            }
            case model::MINIMIZE_ACTION_COST: {
                bool all_constant = true;
                std::vector<Node*> cost_terms;
                std::vector<std::pair<Node*, Node*>> soft;
                for (const auto& [a, c] : costs) {
                    auto type = env_.type_checker(c);
                    if (!is_numeric(type)) {
                        throw InternalError("Impossible to minimize cost of type ")
                            << type << ": " << print_expression(c);
                    }
                    if (!ef.is_rational_constant(c) && !ef.is_integer_constant(c)) all_constant = false;
                    for (std::size_t i = 1; i <= last; ++i) {
                        Node* k = to_smt(a, c, i - 1, i, i - 1, h, abstract);
                        // An occurrence without its cost adds nothing: such
                        // an optimum is refused.
                        Node* valued = reads_values(a, c, i - 1, i, i - 1, h, abstract);
                        Node* counted = smt_.is_true(valued) ? action(a, i) : smt_.make_and(action(a, i), valued);
                        cost_terms.push_back(smt_.make_ite(counted, k, smt_.make_integer_constant(integer(0))));
                        soft.emplace_back(smt_.make_not(action(a, i)), k);
                    }
                }
                if (!all_constant) {
                    objective(smt_.make_plus(cost_terms), *metric);
                } else {
                    Node* total = smt_.make_fresh_variable(smt_.real_type(), nullptr);
                    for (const auto& [formula, weight] : soft) {
                        optimizer->assert_soft(formula, weight, smt_.get_variable_name(total));
                    }
                    objective(total, *metric);
                }
                return abstract;
            }
            case model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            case model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE: {
                bool minimise = metric->kind == model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE;
                Node* e = minimise ? static_cast<const model::MinimizeExpressionOnFinalValue&>(*metric).expression
                                   : static_cast<const model::MaximizeExpressionOnFinalValue&>(*metric).expression;
                auto type = env_.type_checker(e);
                if (!is_numeric(type)) {
                    throw InternalError(minimise ? "Impossible to minimize objective of type "
                                                 : "Impossible to maximize objective of type ")
                        << type << ": " << print_expression(e);
                }
                Node* final_value = to_smt(nullptr, simplifier(e), h - 1, h - 1, h - 1, h, false);
                // A plan that leaves a fluent the objective reads without a
                // value has no measure to rank it by.
                Node* valued = has_a_value(nullptr, simplifier(e), h - 1, h - 1, h - 1, h, false);
                if (!smt_.is_true(valued)) optimizer->add_assertion(valued);
                if (minimise) {
                    optimizer->add_minimization_objective(final_value);
                } else {
                    optimizer->add_maximization_objective(final_value);
                }
                if (!ties_every_plan(*metric)) ranking_.push_back({final_value, minimise, metric.get()});
                break;
            }
            default: break;
        }
    }
    return false;
}

std::vector<std::pair<SmtPlanner::ActionPtr, Node*>> SmtPlanner::ranked_costs() const {
    std::vector<std::pair<ActionPtr, Node*>> costs;
    for (const auto& metric : problem->metrics) {
        if (metric->kind == model::MINIMIZE_MAKESPAN) break;
        if (metric->kind != model::MINIMIZE_ACTION_COST) continue;
        for (const auto& [a, c] : static_cast<const model::MinimizeActionCost&>(*metric).costs) {
            auto held = problem->actions.find(a->name());
            if (held != problem->actions.end() && held->second == a) costs.emplace_back(a, c);
        }
        std::sort(costs.begin(), costs.end(),
                  [](const auto& a, const auto& b) { return a.first->name() < b.first->name(); });
        break;
    }
    return costs;
}

std::vector<SmtPlanner::Measure> SmtPlanner::plain_ranking(std::size_t h, SmtSolver& solver, bool abstract,
                                                           model::ExpressionSimplifier& simplifier) {
    // The measures of encode_optimization_objectives, as terms that a
    // solver without objectives can compare.
    std::vector<Measure> measures;
    const std::size_t last = abstract ? h : h - 1;
    for (const auto& metric : problem->metrics) {
        if (ties_every_plan(*metric)) continue;
        switch (metric->kind) {
            case model::MINIMIZE_MAKESPAN:
                measures.push_back({latest_end(h, solver, abstract), true, metric.get()});
                return measures;
            case model::MINIMIZE_ACTION_COST: {
                std::vector<Node*> terms{smt_.make_integer_constant(integer(0))};
                for (const auto& [a, c] : ranked_costs()) {
                    for (std::size_t i = 1; i <= last; ++i) {
                        Node* valued = reads_values(a, c, i - 1, i, i - 1, h, abstract);
                        Node* counted = smt_.is_true(valued) ? action(a, i) : smt_.make_and(action(a, i), valued);
                        terms.push_back(smt_.make_ite(counted, to_smt(a, c, i - 1, i, i - 1, h, abstract),
                                                      smt_.make_integer_constant(integer(0))));
                    }
                }
                measures.push_back({smt_.make_plus(terms), true, metric.get()});
                return measures;
            }
            case model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            case model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE: {
                const bool minimise = metric->kind == model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE;
                Node* e = minimise ? static_cast<const model::MinimizeExpressionOnFinalValue&>(*metric).expression
                                   : static_cast<const model::MaximizeExpressionOnFinalValue&>(*metric).expression;
                Node* valued = has_a_value(nullptr, simplifier(e), h - 1, h - 1, h - 1, h, false);
                if (!smt_.is_true(valued)) solver.add_assertion(valued);
                measures.push_back({to_smt(nullptr, simplifier(e), h - 1, h - 1, h - 1, h, false), minimise, metric.get()});
                break;
            }
            default: break;
        }
    }
    return measures;
}

const model::PlanQualityMetric* SmtPlanner::metric_without_best(SmtOptimizer& optimizer) const {
    for (const Measure& m : ranking_)
        if (optimizer.unbounded(m.term)) return m.metric;
    return nullptr;
}

void SmtPlanner::warn_no_best_value(const model::PlanQualityMetric& metric, std::size_t h) {
    std::ostringstream text;
    text << "The metric ";
    switch (metric.kind) {
        case model::MINIMIZE_MAKESPAN: text << "minimize-makespan"; break;
        case model::MINIMIZE_ACTION_COST: text << "minimize-action-cost"; break;
        case model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            text << "minimize " << print_expression(static_cast<const model::MinimizeExpressionOnFinalValue&>(metric).expression);
            break;
        case model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
            text << "maximize " << print_expression(static_cast<const model::MaximizeExpressionOnFinalValue&>(metric).expression);
            break;
    }
    text << " has no best value: each plan of " << h << " steps (the initial state and the end included) is "
         << "beaten by another, and the plan returned is not the best";
    env_.warnings.warn(text.str());
}

bool SmtPlanner::ties_every_plan(const model::PlanQualityMetric& metric) const {
    Node* e = model::final_value_expression(metric);
    if (e == nullptr) return false;
    // Every plan holds the problem's timed effects before its end: only an
    // action's write, or a timed effect whose value reads the state, sets
    // a final value that another plan may not share.
    auto& ef = env_.expression_factory;
    for (Node* n : (*free_vars_)(e)) {
        if (!ef.is_fluent_reference(n)) continue;
        auto written = effects_.find(ef.get_fluent_from_reference(n));
        if (written == effects_.end()) continue;
        for (const auto& x : written->second)
            if (x->action || !(*free_vars_)(x->value).empty()) return false;
    }
    return true;
}

Node* SmtPlanner::latest_end(std::size_t h, SmtSolver& optimizer, bool abstract) {
    Node* end = smt_.make_fresh_variable(smt_.real_type(), nullptr);
    optimizer.add_assertion(smt_.make_ge(end, smt_.make_rational_constant(0)));
    const std::size_t last = abstract ? h : h - 1;
    for (const auto& [name, a] : problem->actions) {
        for (std::size_t i = 1; i <= last; ++i) {
            optimizer.add_assertion(
                smt_.make_imply(action(a, i), smt_.make_ge(end, smt_.make_plus(t(i), dur(a, i)))));
        }
    }
    return end;
}

void SmtPlanner::prefer_concrete_plans(std::size_t h, std::shared_ptr<SmtOptimizer>& optimizer,
                                       model::ExpressionSimplifier& simplifier) {
    encode_concrete_goal(h, simplifier);
    Node* relaxed = smt_.make_fresh_variable(smt_.real_type(), nullptr);
    optimizer->assert_soft(concrete_goal_, smt_.make_integer_constant(integer(1)), smt_.get_variable_name(relaxed));
    optimizer->add_minimization_objective(relaxed);
}

void SmtPlanner::encode_concrete_goal(std::size_t h, model::ExpressionSimplifier& simplifier) {
    auto& ef = env_.expression_factory;
    Node* last = t(h - 1);
    std::vector<Node*> goal;
    for (Node* e : problem->expressions) {
        if (!ef.is_temporal_expression(e)) continue;
        // A statement at the plan's end alone is read in its last state.
        if (Node* bound = bound_before_end(e)) {
            goal.push_back(smt_.make_lt(to_smt(nullptr, bound, 0, 0, 0, h, true), last));
        } else {
            goal.push_back(to_smt_condition(nullptr, simplifier(e->child(1)), h - 1, 0, h - 1, h, true));
        }
    }
    for (const auto& [name, a] : problem->actions) {
        for (std::size_t i = 1; i < h; ++i) {
            goal.push_back(smt_.make_imply(action(a, i), smt_.make_lt(smt_.make_plus(t(i), dur(a, i)), last)));
        }
    }
    concrete_goal_ = smt_.make_and(goal);
}

}  // namespace ruvel::smt
