// An independent check of time-triggered plans for the planner tests and
// benchmarks: replays a plan through its problem and reports the first thing
// that goes wrong. It knows nothing of the planner's events or networks.
//
// The plan's actions are ground by the grounder (no pruning) when the problem
// has parameters. Every step becomes happenings at absolute times: effects at
// their instants, point conditions, conditions over intervals, and its
// duration constraints read at its start. At one instant, point conditions
// and closed interval ends are read in the state before the instant's
// effects; all effects of the instant are computed in that state and written
// together (two different values for one fluent fail); conditions in force
// over an interval are read after every instant inside it. The problem's
// initial values, timed effects (timed literals) and timed conditions take
// part the same way; its goals at the end are read in the final state, and
// "end" of the problem is the end of the last step.
#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "compilers/grounder.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/free_vars.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"
#include "model/time_triggered_plan.h"

namespace ruvel::testing {

struct ReplayResult {
    // Empty when the plan is valid.
    std::string error;
    // The end of the last step.
    rational makespan;

    bool ok() const { return error.empty(); }
};

class PlanReplay {
public:
    PlanReplay(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
        : env_(env), f_(env.expression_factory), problem_(std::move(problem)) {}

    ReplayResult run(const std::shared_ptr<Plan>& plan) {
        ReplayResult result;
        try {
            auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
            if (!tt) throw Failure("not a time-triggered plan");
            auto ground = problem_;
            if (!problem_->is_ground(true)) {
                model::Grounder grounder(problem_, false, false);
                ground = grounder.get_result_problem();
                tt = grounder.map_forward(tt);
            }
            collect(*ground, *tt, result.makespan);
            simulate();
        } catch (const Failure& e) {
            result.error = e.text;
        } catch (const std::exception& e) {
            result.error = e.what();
        }
        return result;
    }

private:
    struct Failure {
        explicit Failure(std::string t) : text(std::move(t)) {}
        std::string text;
    };
    struct Interval {
        rational lower, upper;
        bool left_open, right_open;
        Node* condition;
        std::string owner;
    };
    struct Instant {
        std::vector<std::pair<Node*, std::string>> conditions;
        std::vector<std::pair<Node*, std::string>> effects;
        // (constraint, duration, owner) read at the step's start.
        std::vector<std::tuple<Node*, rational, std::string>> durations;
    };

    std::string text(Node* n) const {
        std::ostringstream out;
        out << print_expression(n);
        return out.str();
    }

    // The absolute time of `time` for something that starts at `start` and
    // ends at `end`.
    rational absolute(Node* time, const rational& start, const rational& end) const {
        auto [anchored, offset] = timing(f_, time);
        return anchored ? start + offset : end - offset;
    }

    void add_timed(Node* x, const rational& start, const rational& end, const std::string& owner) {
        Node* interval = x->child(0);
        Node* body = x->child(1);
        if (f_.is_increase(body) || f_.is_decrease(body)) throw Failure("increase/decrease is not replayed");
        if (f_.is_point_interval(interval)) {
            Instant& at = instants_[absolute(interval->child(0), start, end)];
            (f_.is_assign(body) ? at.effects : at.conditions).emplace_back(body, owner);
            return;
        }
        Interval i{absolute(interval->child(0), start, end), absolute(interval->child(1), start, end),
                   f_.is_left_open_interval(interval) || f_.is_open_interval(interval),
                   f_.is_right_open_interval(interval) || f_.is_open_interval(interval), body, owner};
        instants_[i.lower];
        instants_[i.upper];
        intervals_.push_back(i);
    }

    void collect(model::ProblemInstanceImpl& ground, const TimeTriggeredPlan& plan, rational& makespan) {
        model::CheckContainsWalker has_duration(env_, model::ExpressionKind::Duration);
        makespan = rational(0);
        for (const auto& [time, steps] : plan.steps()) {
            for (const auto& step : steps) {
                const rational end = time + step->duration();
                if (end > makespan) makespan = end;
            }
        }
        for (const auto& [time, steps] : plan.steps()) {
            for (const auto& step : steps) {
                if (!step->parameters().empty()) throw Failure("a step keeps parameters");
                const std::string owner = step->action()->name();
                const rational end = time + step->duration();
                instants_[time];
                instants_[end];
                for (Node* x : step->action()->expressions) {
                    if (has_duration(x)) {
                        instants_[time].durations.emplace_back(x, step->duration(), owner);
                    } else if (f_.is_temporal_expression(x)) {
                        add_timed(x, time, end, owner);
                    } else {
                        Instant& at = instants_[time];
                        (f_.is_assign(x) ? at.effects : at.conditions).emplace_back(x, owner);
                    }
                }
            }
        }
        for (Node* x : ground.expressions) {
            auto effect = get_effect(f_, x, nullptr);
            if (effect && (f_.is_start_anchor(effect->time) || f_.is_zero(effect->time))) {
                std::vector<Node*> args;
                if (!effect->arguments.empty()) args = effect->arguments;
                initial_.emplace_back(f_.make_fluent_reference(effect->fluent, args), effect->value);
                continue;
            }
            if (!f_.is_temporal_expression(x)) throw Failure("untimed problem statement " + text(x));
            Node* interval = x->child(0);
            if (f_.is_point_interval(interval) && f_.is_end_anchor(interval->child(0)) && !f_.is_assign(x->child(1))) {
                goals_.push_back(x->child(1));
                continue;
            }
            add_timed(x, rational(0), makespan, "problem");
        }
    }

    void check(const ExpressionEvaluatorFromMap::ValueMap& state, Node* condition, const rational& time,
               const std::string& owner) {
        ExpressionEvaluatorFromMap evaluator(env_, state);
        Node* v = evaluator(condition);
        if (!f_.is_boolean_constant(v) || !f_.get_boolean_constant(v)) {
            std::ostringstream out;
            out << owner << ": " << print_expression(condition) << " fails at " << time;
            throw Failure(out.str());
        }
    }

    void check_duration(const ExpressionEvaluatorFromMap::ValueMap& state, Node* constraint, const rational& d,
                        const std::string& owner) {
        ExpressionEvaluatorFromMap evaluator(env_, state);
        Bound<rational> lower{rational(0), false};
        Bound<rational> upper{rational(-1), false};
        update_duration_bound(f_, evaluator(constraint), lower, upper);
        const bool low_ok = lower.strict ? d > lower.value : d >= lower.value;
        const bool up_ok = upper.value == rational(-1) || (upper.strict ? d < upper.value : d <= upper.value);
        if (!low_ok || !up_ok) {
            std::ostringstream out;
            out << owner << ": duration " << d << " breaks " << print_expression(constraint);
            throw Failure(out.str());
        }
    }

    void simulate() {
        // Initial values in statement order; one may read an earlier one.
        ExpressionEvaluatorFromMap::ValueMap state;
        for (const auto& [r, v] : initial_) state[r] = ExpressionEvaluatorFromMap(env_, state)(v);
        for (const auto& [time, at] : instants_) {
            for (const auto& [c, owner] : at.conditions) check(state, c, time, owner);
            for (const auto& [c, d, owner] : at.durations) check_duration(state, c, d, owner);
            for (const Interval& i : intervals_) {
                if (!i.left_open && i.lower == time) check(state, i.condition, time, i.owner);
                if (!i.right_open && i.upper == time) check(state, i.condition, time, i.owner);
            }
            std::unordered_map<Node*, Node*> writes;
            {
                ExpressionEvaluatorFromMap evaluator(env_, state);
                for (const auto& [e, owner] : at.effects) {
                    auto effect = get_effect(f_, e, nullptr);
                    std::vector<Node*> args;
                    for (Node* a : effect->arguments) args.push_back(evaluator(a));
                    Node* target = f_.make_fluent_reference(effect->fluent, args);
                    Node* value = evaluator(effect->value);
                    auto [it, fresh] = writes.emplace(target, value);
                    if (!fresh && it->second != value) {
                        std::ostringstream out;
                        out << owner << ": conflicting writes of " << print_expression(target) << " at " << time;
                        throw Failure(out.str());
                    }
                }
            }
            for (const auto& [t, v] : writes) state[t] = v;
            for (const Interval& i : intervals_)
                if (i.lower <= time && time < i.upper) check(state, i.condition, time, i.owner);
        }
        for (Node* goal : goals_) check(state, goal, rational(-1), "goal");
    }

    Environment& env_;
    model::ExpressionFactory& f_;
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    std::vector<std::pair<Node*, Node*>> initial_;
    std::map<rational, Instant> instants_;
    std::vector<Interval> intervals_;
    std::vector<Node*> goals_;
};

inline ReplayResult replay_plan(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem,
                                const std::shared_ptr<Plan>& plan) {
    return PlanReplay(env, std::move(problem)).run(plan);
}

}  // namespace ruvel::testing
