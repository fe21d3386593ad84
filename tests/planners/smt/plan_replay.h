// A small replay of a time-triggered plan on a flat problem, for the SMT
// planner tests: it applies the plan's effects in time order and checks every
// condition in the states the plan passes through. It knows the statement
// forms of the test problems (timed and untimed assignments, conditions at a
// point or over an interval, fixed or bounded durations, goals at the end);
// the library's own validator is the full check.
//
// Semantics: a condition at p holds in the state current just before p; over
// an interval closed at its start it holds in the state just before the start
// and in every state that begins before the end; over an interval open at its
// start, in the state just after the start and every later state that
// begins before the end. Two effects on one fluent at one time are refused.
#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"

namespace ruvel::smt::testing {

class PlanReplay {
public:
    PlanReplay(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
        : env_(env), ef_(env.expression_factory), problem_(std::move(problem)) {}

    // "" when the plan is valid, else the first violation found.
    std::string check(const TimeTriggeredPlan& plan) {
        rational end = 0;
        for (const auto& [start, steps] : plan.steps()) {
            for (const auto& step : steps) {
                if (start <= rational(0)) return "a step starts at or before time 0";
                if (start + step->duration() > end) end = start + step->duration();
            }
        }
        end += rational(1);
        std::string error;
        for (Node* e : problem_->expressions) {
            error = add_statement(e, {{ef_.make_start_anchor(), number(0)}, {ef_.make_end_anchor(), number(end)}}, 0);
            if (!error.empty()) return error;
        }
        for (const auto& [start, steps] : plan.steps()) {
            for (const auto& step : steps) {
                std::unordered_map<Node*, Node*> bindings{
                    {ef_.make_start_anchor(), number(start)},
                    {ef_.make_end_anchor(), number(start + step->duration())},
                    {ef_.make_duration_anchor(), number(step->duration())}};
                const auto& parameters = step->action()->parameters();
                for (std::size_t i = 0; i < parameters.size(); ++i) {
                    bindings[ef_.make_parameter_reference(parameters[i])] = step->parameters()[i];
                }
                for (Node* e : step->action()->expressions) {
                    if ((ef_.is_assign(e) || ef_.is_equals(e)) && ef_.is_duration_anchor(e->child(0))) {
                        Node* value = instantiate(e->child(1), bindings);
                        if (!ef_.is_constant(value) || !same_number(value, number(step->duration()))) {
                            return "wrong duration of " + step->action()->name();
                        }
                        continue;
                    }
                    error = add_statement(e, bindings, start);
                    if (!error.empty()) return error;
                }
            }
        }
        return simulate();
    }

private:
    struct Effect {
        rational time;
        Node* target;
        Node* value;
    };
    struct Condition {
        rational lo;
        rational hi;
        bool interval;
        bool lo_closed;
        Node* body;
    };
    using State = std::unordered_map<Node*, Node*>;

    Node* number(const rational& q) { return ef_.make_rational_constant(q); }

    bool same_number(Node* a, Node* b) {
        model::ExpressionSimplifier simplify(env_);
        return simplify(ef_.make_equals(a, b)) == ef_.make_boolean_constant(true);
    }

    Node* instantiate(Node* e, const std::unordered_map<Node*, Node*>& bindings) {
        model::ExpressionSubstituter substitute(env_, bindings, {}, false);
        return model::ExpressionSimplifier(env_)(substitute(e));
    }

    rational time_of(Node* point) {
        if (ef_.is_integer_constant(point)) return rational(ef_.get_integer_constant(point));
        return ef_.get_rational_constant(point);
    }

    // An untimed statement belongs to `untimed`: the start of an action, or
    // time 0 for the problem, whose untimed conditions read the initial state.
    std::string add_statement(Node* e, const std::unordered_map<Node*, Node*>& bindings, const rational& untimed) {
        Node* s = instantiate(e, bindings);
        Node* interval = nullptr;
        Node* body = s;
        if (ef_.is_temporal_expression(s)) {
            interval = s->child(0);
            body = s->child(1);
        }
        if (ef_.is_assign(body)) {
            rational when = interval != nullptr ? time_of(interval->child(0)) : untimed;
            effects_.push_back({when, body->child(0), body->child(1)});
            return "";
        }
        if (interval == nullptr) {
            conditions_.push_back({untimed, untimed, false, untimed > rational(0), body});
        } else if (ef_.is_point_interval(interval)) {
            rational p = time_of(interval->child(0));
            conditions_.push_back({p, p, false, true, body});
        } else {
            bool lo_closed = ef_.is_closed_interval(interval) || ef_.is_right_open_interval(interval);
            conditions_.push_back({time_of(interval->child(0)), time_of(interval->child(1)), true, lo_closed, body});
        }
        return "";
    }

    Node* evaluate(Node* e, const State& state) {
        model::ExpressionFreeVars free_vars(env_);
        std::unordered_map<Node*, Node*> values;
        for (Node* reference : free_vars(e)) {
            auto it = state.find(reference);
            if (it != state.end()) values[reference] = it->second;
        }
        model::ExpressionSubstituter substitute(env_, values, {}, false);
        return model::ExpressionSimplifier(env_)(substitute(e));
    }

    std::string simulate() {
        std::map<rational, std::vector<Effect>> by_time;
        for (const auto& e : effects_) by_time[e.time].push_back(e);
        // The states in time order: each with the time its happenings occur.
        std::vector<std::pair<rational, State>> states{{rational(-1), State{}}};
        for (const auto& [time, happening] : by_time) {
            State next = states.back().second;
            std::unordered_map<Node*, int> written;
            for (const auto& e : happening) {
                if (++written[e.target] > 1) {
                    std::ostringstream out;
                    out << "two effects on " << print_expression(e.target) << " at " << time;
                    return out.str();
                }
                next[e.target] = evaluate(e.value, states.back().second);
            }
            states.emplace_back(time, std::move(next));
        }
        Node* yes = ef_.make_boolean_constant(true);
        for (const auto& c : conditions_) {
            std::vector<const State*> checked;
            // The state current just before lo, or just after lo when open.
            const State* entry = &states.front().second;
            for (const auto& [time, state] : states) {
                if (time < c.lo || (!c.lo_closed && time == c.lo)) entry = &state;
            }
            checked.push_back(entry);
            if (c.interval) {
                for (const auto& [time, state] : states) {
                    bool after_lo = c.lo_closed ? time >= c.lo : time > c.lo;
                    if (after_lo && time < c.hi) checked.push_back(&state);
                }
            }
            for (const State* state : checked) {
                if (evaluate(c.body, *state) != yes) {
                    std::ostringstream out;
                    out << "condition " << print_expression(c.body) << " fails at " << c.lo;
                    return out.str();
                }
            }
        }
        return "";
    }

    Environment& env_;
    model::ExpressionFactory& ef_;
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    std::vector<Effect> effects_;
    std::vector<Condition> conditions_;
};

// The largest end time of the plan's steps.
inline rational makespan(const TimeTriggeredPlan& plan) {
    rational end = 0;
    for (const auto& [start, steps] : plan.steps()) {
        for (const auto& step : steps) {
            if (start + step->duration() > end) end = start + step->duration();
        }
    }
    return end;
}

}  // namespace ruvel::smt::testing
