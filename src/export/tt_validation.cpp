#include "export/tt_validation.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/flattener.h"
#include "compilers/grounding_substituters.h"
#include "compilers/missing_value.h"
#include "compilers/set_compiler.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/log.h"
#include "core/numeric_constant.h"
#include "core/undefined_value.h"
#include "export/active_conditions.h"
#include "export/close_timed_statements.h"
#include "export/compiler_chain.h"
#include "export/interfering_happenings.h"
#include "export/dur_simplifier.h"
#include "export/plan_for_problem.h"
#include "export/step_run.h"
#include "export/time_order.h"
#include "export/validation_event.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/closed_world.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/initial_values.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/plan_epsilon.h"
#include "model/problem_instance.h"
#include "model/search_state.h"
#include "model/step_fit.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"

namespace ruvel {

namespace {

// Times are compared after rounding to this many decimal digits.
constexpr std::size_t kDigits = 5;

// The allowance of duration comparisons: the double 1e-5 taken exactly, a
// hair above 10^-5, so that durations printed to 5 decimals are accepted.
const rational& duration_tolerance() {
    static const rational tolerance(1e-5);
    return tolerance;
}

// An expression as the validator's messages print it. A comparison with a
// duration that could not be decided before the simulation holds the
// tolerance, which printed exactly is a fraction with a denominator of 2^69;
// it is written as the decimal it stands for.
std::string printed(Node* expression) {
    static const std::string exact = duration_tolerance().str();
    static const std::string decimal = "0.00001";
    std::ostringstream out;
    out << print_expression(expression);
    std::string text = out.str();
    for (auto at = text.find(exact); at != std::string::npos; at = text.find(exact, at + decimal.size()))
        text.replace(at, exact.size(), decimal);
    return text;
}

// Whether a ground fluent reference names a state variable of the problem:
// each argument a value of its parameter's type. A reference on an argument
// of another type comes from an ill-typed step, not from a fluent without a
// value.
bool names_state_variable(model::ExpressionFactory& f, Node* reference) {
    const auto& parameters = f.get_fluent_from_reference(reference)->parameters();
    if (parameters.size() != reference->arity) return false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        Node* a = reference->child(i);
        auto type = parameters[i]->type();
        if (f.is_instance_reference(a)) {
            auto own = f.get_instance_from_reference(a)->type();
            if (static_cast<model::TypeBase*>(own.get()) != type.get() && !own->is_derived_from(type, true))
                return false;
        } else if (f.is_boolean_constant(a) ? !type->is_boolean()
                                            : !(type->is_integer() || type->is_rational()) || !check_domain(f, a, type)) {
            return false;
        }
    }
    return true;
}

// Raises InvalidParameterError for a step that does not fit its action: no
// planner could have made it, whether or not anything reads its arguments.
void refuse_misfit(model::ExpressionFactory& f, const model::TypeScope& problem, const TimeTriggeredStep& step) {
    const auto& arguments = step.parameters();
    if (arguments.size() != step.action()->parameters().size()) return;  // add_step_events names it
    const std::string misfit = model::step_misfit(f, problem, *step.action(), step.instance(), arguments);
    if (misfit.empty()) return;
    InvalidParameterError error("The step ");
    if (step.instance()) error << step.instance()->name() << ".";
    error << step.action()->name() << "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) error << (i > 0 ? ", " : "") << printed(arguments[i]);
    throw error << ") at time " << step.start_time() << " does not fit the problem: " << misfit;
}

[[noreturn]] void refuse_value(Node* expression, Node* value) {
    throw InvalidParameterError("Unable to simplify to a constant! ") << printed(expression) << " -> " << printed(value);
}

// Appends the events of one step starting at `time`, the plan's exact start,
// and moves `horizon` to its latest event. Each happening's time is computed
// exactly and then rounded, so that happenings the plan puts at one instant
// (a step starting where another ends) stay at one, in their order. A
// duration constraint the step breaks reports `duration_failure`.
void add_step_events(Environment& env, const TimeTriggeredStep& step, const rational& time, rational& horizon,
                     std::vector<Event>& events, const std::string* duration_failure, const std::string* owner,
                     const std::function<const EventOrigin*(Node*)>& origin_of) {
    model::ExpressionFactory& f = env.expression_factory;
    const auto& action = step.action();
    const auto& parameters = action->parameters();
    const auto& arguments = step.parameters();
    if (arguments.size() != parameters.size()) {
        throw InvalidParameterError("A step of action ")
            << action->name() << " has " << arguments.size() << " arguments for " << parameters.size()
            << " parameters";
    }
    const rational& duration = step.duration();
    const rational start = validation_time(time, kDigits);
    const rational end = validation_time(time + duration, kDigits);
    if (end > horizon) horizon = end;

    std::unordered_map<Node*, Node*> step_map{{f.make_start_anchor(), f.make_rational_constant(time)},
                                              {f.make_duration_anchor(), f.make_rational_constant(duration)},
                                              {f.make_end_anchor(), f.make_rational_constant(time + duration)}};
    for (std::size_t i = 0; i < parameters.size(); ++i)
        step_map[f.make_parameter_reference(parameters[i])] = arguments[i];
    DurSimplifier at_step(env, step_map, duration_tolerance());
    model::ExpressionSubstituter as_written(env, step_map, {}, false);
    model::CheckContainsWalker reads_duration(env, model::ExpressionKind::Duration);

    for (Node* expression : action->expressions) {
        // Each statement makes one event, named by what it stands for.
        const EventOrigin* origin = origin_of ? origin_of(expression) : nullptr;
        // An increase or decrease reads its fluent before the happening, as
        // the assignment it stands for does.
        Node* x = as_assignment(f, expression);
        auto effect = get_effect(f, x, action);
        if (!effect) {
            Node* c = at_step(x);
            if (!f.is_temporal_expression(c)) {
                events.emplace_back(start, start, c, nullptr, nullptr, true, true, false);
                if (reads_duration(x)) events.back().failure = duration_failure;
            } else if (f.is_point_interval(c->child(0))) {
                rational t = validation_time(model::numeric_value(f, c->child(0)->child(0)), kDigits);
                events.emplace_back(t, t, c->child(1), nullptr, nullptr, true, true, false);
            } else {
                // A contains condition has its interval as the first operand.
                Node* interval = c->child(0);
                const bool is_contains = f.is_contains(interval);
                if (is_contains) {
                    if (interval->arity > 1 && interval->child(1) != nullptr)
                        throw InternalError("Unsupported contains with duration: ")
                            << print_expression(expression) << " (in action " << action->name() << ")";
                    interval = interval->child(0);
                }
                events.push_back(interval_condition(f, interval, c->child(1), kDigits, is_contains));
                if (events.back().end > horizon) horizon = events.back().end;
            }
            events.back().origin = origin;
            events.back().statement = expression;
            events.back().owner = owner;
            events.back().as_written = as_written(x);
            continue;
        }
        std::vector<Node*> fluent_arguments;
        for (Node* a : effect->arguments) fluent_arguments.push_back(at_step(a));
        Node* fluent = f.make_fluent_reference(effect->fluent, fluent_arguments);
        rational t = validation_time(model::numeric_value(f, at_step(effect->time)), kDigits);
        if (t > horizon) horizon = t;
        events.emplace_back(t, t, at_step(effect->value), fluent, nullptr, true, true, true);
        events.back().origin = origin;
        events.back().statement = expression;
        events.back().owner = owner;
        events.back().as_written = as_written(x);
    }

    for (const auto& simulated : action->simulated_effects()) {
        rational t = validation_time(model::numeric_value(f, at_step(simulated->timing->child(0))), kDigits);
        if (t > horizon) horizon = t;
        auto bound = std::make_shared<model::SimulatedEffectImpl>();
        bound->timing = simulated->timing;
        for (Node* fluent : simulated->fluents) bound->fluents.push_back(at_step(fluent));
        bound->function = StepSimulatedEffect(simulated, arguments);
        events.emplace_back(t, t, nullptr, nullptr, std::move(bound), true, true, true);
        events.back().owner = owner;
    }
}

// The failure of a step one of whose statements, or its cost, has no value
// on its arguments and constants: it cannot be taken in any state
// (compilers/missing_value.h). Empty when each has one.
std::string missing_value_failure(Environment& env, const model::ProblemInstanceImpl& problem,
                                  const TimeTriggeredStep& step, const rational& start) {
    if (step.parameters().size() != step.action()->parameters().size()) return "";
    const model::MissingValue missing = model::missing_step_value(env, &problem, step.action(), step.parameters());
    if (!missing) return "";
    const std::string what = missing.is_cost ? "the cost " + printed(missing.statement) : printed(missing.statement);
    return model::missing_value_text(missing) + ", when " + what + " of " + step_text(step, start) + " " +
           model::missing_value_verb(missing) + " it!";
}

// The step itself, or, when its action's duration is uncertain and the step
// states a duration within the tolerance of the interval but outside it, a
// copy stating the nearest end: the interval is read within the tolerance at
// both ends, as other duration constraints are.
std::shared_ptr<TimeTriggeredStep> within_uncertain_bounds(const std::shared_ptr<TimeTriggeredStep>& step,
                                                           const model::ProblemInstanceImpl& problem) {
    if (!step->has_duration()) return step;
    auto bounds = uncertain_bounds(step->action()->env(), *step, &problem);
    if (!bounds) return step;
    const rational& d = step->duration();
    std::optional<rational> nearest;
    if (bounds->low && d < *bounds->low && *bounds->low - d <= duration_tolerance()) nearest = bounds->low;
    if (bounds->high && d > *bounds->high && d - *bounds->high <= duration_tolerance()) nearest = bounds->high;
    if (!nearest) return step;
    return std::make_shared<TimeTriggeredStep>(step->start_time(), step->action(), step->parameters(), *nearest,
                                               step->post_condition(), step->instance());
}

// Puts the events in event_cmp order (through compare_times, as exact
// rational comparisons would dominate the sort) and numbers the instants:
// the result gives each sorted event the number of its start time, counting
// the distinct times from 0.
std::vector<std::size_t> sort_events(std::vector<Event>& events) {
    std::vector<TimeKey> starts;
    starts.reserve(events.size());
    for (const Event& e : events) starts.emplace_back(e.start);
    std::vector<std::size_t> order(events.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        if (const int by_time = compare_times(starts[i], starts[j]); by_time != 0) return by_time < 0;
        const Event& x = events[i];
        const Event& y = events[j];
        if (x.left_closed != y.left_closed) return !x.left_closed;
        return !x.is_effect && y.is_effect;
    });
    std::vector<std::size_t> instants(order.size(), 0);
    for (std::size_t k = 1; k < order.size(); ++k)
        instants[k] = instants[k - 1] + (compare_times(starts[order[k - 1]], starts[order[k]]) != 0 ? 1 : 0);
    std::vector<Event> sorted;
    sorted.reserve(events.size());
    for (std::size_t i : order) sorted.push_back(std::move(events[i]));
    events = std::move(sorted);
    return instants;
}

// "the simulated effect on x, y at [end]", its fluents written by `in_user_terms`.
std::string simulated_effect_text(const model::SimulatedEffectImpl& effect,
                                  const std::function<Node*(Node*)>& in_user_terms) {
    std::ostringstream text;
    text << "the simulated effect on ";
    for (std::size_t i = 0; i < effect.fluents.size(); ++i)
        text << (i ? ", " : "") << printed(in_user_terms(effect.fluents[i]));
    text << " at " << print_expression(effect.timing);
    return text.str();
}

// Walks sorted events against the state they change. A failure names what
// failed as the problem states it: the statement, the step it belongs to
// (or the problem) and the time.
class Simulation {
public:
    // `user_heads` renames compiled fluents in messages and `to_input`
    // (when given) then writes them as the input does (TTValidator).
    // `given_by` names the statement of each initial value.
    Simulation(Environment& env, ValidationState initial_state, const std::unordered_map<Node*, Node*>& user_heads,
               std::function<Node*(Node*)> to_input, std::unordered_map<Node*, Node*> given_by)
        : f_(env.expression_factory), state_(std::move(initial_state)),
          evaluate_(env, state_, duration_tolerance()), active_(env.expression_factory),
          to_user_(env, {}, user_heads, false), to_input_(std::move(to_input)), user_heads_(user_heads),
          given_by_(std::move(given_by)) {
        // Fluents with an initial value get positions, for simulated effects.
        std::size_t position = 0;
        for (const auto& [fluent, _] : state_) interpretation_[fluent] = position++;
    }

    // `instants` numbers the start time of each event (sort_events). A
    // condition or a value that reads a fluent nothing has given a value
    // makes the plan invalid: nothing makes the condition true or the value
    // a value.
    bool run(const std::vector<Event>& events, const std::vector<std::size_t>& instants) {
        try {
            return simulate_events(events, instants);
        } catch (const WithoutValue& read) {
            return fail_without_value("Fluent " + printed(user(read.fluent)) + " has no value at time ", "reads");
        } catch (const DivisionByZero& division) {
            // A statement whose divisor is 0 in the state it is read in
            // cannot happen there (core/undefined_value.h).
            return fail_without_value("Division by zero at time ", "computes",
                                      " in " + printed(user(division.quotient)));
        } catch (const ConstantWithoutValue& read) {
            // As a fluent without a value: nothing gives it one.
            return fail_without_value("Constant " + printed(user(read.constant)) + " has no value at time ", "reads");
        }
    }

    // Records "<what><now><after>, when <reader> <verb> it!", the reader
    // being the statement read at the failure, and returns false.
    bool fail_without_value(const std::string& what, const char* verb, const std::string& after = "") {
        std::ostringstream text;
        text << what << now_ << after;
        const std::string reader = reading_ != nullptr ? named(*reading_) : given(initial_);
        if (!reader.empty()) text << ", when " << reader << " " << verb << " it";
        text << "!";
        return fail_text(text.str());
    }

    // The failure that made the plan invalid, as logged.
    const std::string& reason() const { return reason_; }

    // False, with the failure recorded, when happenings of different steps
    // among `events` interfere closer than `epsilon`
    // (interfering_happenings.h); the bookkeeping of the compiler of
    // uncertain durations takes no part.
    bool keep_apart(Environment& env, const std::vector<Event>& events, const rational& epsilon) {
        const std::string failure = interfering_happenings(
            env, events, epsilon, [this](Node* r) { return to_user_(r); },
            [this](Node* r) { return printed(user(r)); }, [this](const Event& e) { return named(e); },
            [](const Event& e) { return e.origin == nullptr || e.origin->kind == EventOrigin::Kind::Statement; });
        return failure.empty() || fail_text(failure);
    }

    // An expression of the compiled problem in the problem's own terms.
    Node* user(Node* expression) const {
        Node* own = to_user_(expression);
        return to_input_ ? to_input_(own) : own;
    }

private:
    // Raised by an evaluation that reads `fluent`, a ground reference that
    // has no value.
    struct WithoutValue {
        Node* fluent;
    };

    bool simulate_events(const std::vector<Event>& events, const std::vector<std::size_t>& instants) {
        // Initial values read from other fluents read their initial values,
        // and so do the arguments of the references they give values to
        // (model/initial_values.h); one that reads a fluent without a value
        // cannot be given, and no plan can start.
        auto is_value = [&](Node* n) { return f_.is_constant(n) || f_.is_instance_reference(n); };
        auto settled = [&](const std::pair<Node* const, Node*>& entry) {
            return is_value(entry.second) && std::all_of(entry.first->begin(), entry.first->end(), is_value);
        };
        std::vector<Node*> read;
        std::vector<model::StartValue> start_values;
        for (const auto& entry : state_) {
            if (settled(entry)) continue;
            read.push_back(entry.first);
            start_values.push_back({entry.first, entry.second});
        }
        if (!read.empty()) {
            for (const auto& entry : state_)
                if (settled(entry)) start_values.push_back({entry.first, entry.second});
            const auto readings = model::read_start_values(evaluate_.env(), start_values);
            for (std::size_t i = 0; i < read.size(); ++i) {
                if (readings[i].has_value()) continue;
                initial_ = read[i];
                if (readings[i].quotient != nullptr) throw DivisionByZero(readings[i].quotient);
                if (readings[i].constant != nullptr) throw ConstantWithoutValue(readings[i].constant);
                throw WithoutValue{readings[i].unset};
            }
            for (std::size_t i = 0; i < read.size(); ++i) {
                Node* reference = readings[i].reference;
                if (reference != read[i]) {
                    state_.erase(read[i]);
                    if (auto it = given_by_.find(read[i]); it != given_by_.end()) given_by_.emplace(reference, it->second);
                    if (auto it = interpretation_.find(read[i]); it != interpretation_.end())
                        interpretation_.emplace(reference, it->second);
                }
                state_[reference] = readings[i].value;
            }
            evaluate_.clear_memoization();
        }
        for (const auto& [fluent, value] : state_)
            if (!within_type(fluent, value, nullptr)) return false;
        initial_ = nullptr;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Event& event = events[i];
            if (instants[i] != instant_) {
                if (!settle()) return false;
                // A contains window that closed before this time has failed
                // by now, before anything at this time can fail.
                while (const Event* a = active_.take_ended(TimeKey(event.start), true))
                    if (a->is_contains) return fail_contains(*a);
                now_ = event.start;
                now_key_ = TimeKey(now_);
                instant_ = instants[i];
            }
            RUVEL_LOG(DEBUG) << "Simulation Time: " << now_;
            if (Log::enabled(TRACE)) {
                for (const auto& [fluent, value] : state_) {
                    RUVEL_LOG(TRACE) << "Current State:";
                    RUVEL_LOG(TRACE) << print_expression(fluent) << " := " << print_expression(value);
                }
            }
            reading_ = &event;
            if (!event.is_effect) {
                if (!event.is_contains && compare_times(TimeKey(event.start), TimeKey(event.end)) == 0) {
                    // An interval of no length that leaves its start out,
                    // such as (start + 1, end) at duration 1, holds no
                    // instant.
                    if (event.left_closed && !truth(event.expression)) return fail_condition(event);
                } else if (!begin_interval(event)) {
                    return false;
                }
            } else if (event.simulated_effect) {
                if (!simulate(event)) return false;
            } else {
                Node* fluent = ground(event.fluent);
                Node* value = evaluate_(event.expression);
                if (!f_.is_constant(value) && !f_.is_instance_reference(value)) {
                    refuse_unset_read(value);
                    refuse_value(user(event.expression), user(value));
                }
                if (!assign(fluent, value, event)) return false;
            }
        }
        return finish();
    }

    // What an event stands for, as failures name it: "[start] p of step a()
    // at time 1", "[2] (p := true) of the problem", "the simulated effect on
    // x at [end] of step a() at time 0"; empty when unknown.
    std::string named(const Event& event) const {
        if (event.origin != nullptr) return event.origin->statement;
        const std::string owner = event.owner != nullptr ? *event.owner : "";
        if (event.simulated_effect)
            return simulated_effect_text(*event.simulated_effect, [this](Node* e) { return user(e); }) + owner;
        if (event.statement == nullptr) return "";
        return printed(user(event.statement)) + owner;
    }

    // The statement of the problem that gives `fluent` its initial value,
    // named as failures name it; empty when unknown.
    std::string given(Node* fluent) const {
        auto it = fluent == nullptr ? given_by_.end() : given_by_.find(fluent);
        if (it == given_by_.end()) return "";
        return printed(user(it->second)) + problem_owner();
    }

    // Records and logs why the plan is invalid.
    bool fail(const char* before, Node* expression, const char* after) {
        std::ostringstream text;
        text << before << printed(user(expression)) << after;
        return fail_text(text.str());
    }

    bool fail_text(const std::string& text) {
        reason_ = text;
        RUVEL_LOG(DEBUG) << reason_;
        return false;
    }

    // A point condition that does not hold, named by the failure it stands
    // for when it has one. The uncertainty compiler's condition that a
    // fluent an effect reads agrees with its sigma fluent reads as the fluent
    // on both sides in the user's terms: it is named by what it guards.
    bool fail_condition(const Event& event) {
        if (event.failure != nullptr) return fail_text(*event.failure);
        if (event.origin != nullptr && event.origin->kind != EventOrigin::Kind::Statement) return fail_made(event);
        Node* condition = event.expression;
        Node* own = user(condition);
        if (f_.is_equals(condition) && condition->child(0) != condition->child(1) && own->child(0) == own->child(1))
            return fail_read_between(own->child(0), event, ground(condition->child(1)));
        const std::string name = named(event);
        if (name.empty()) return fail("Condition ", condition, " is violated!");
        std::ostringstream text;
        text << "Condition " << name << " is violated at time " << now_ << "!";
        return fail_text(text.str());
    }

    // A contains condition never met over its window. Without its statement
    // it is named by its condition in the user's terms, where the variants
    // the uncertainty compiler joins over sigma fluents read as one: each
    // conjunct is named once.
    bool fail_contains(const Event& event) {
        const std::string name = named(event);
        if (name.empty()) {
            Node* own = user(event.expression);
            if (f_.is_and(own)) {
                std::vector<Node*> once;
                for (Node* c : *own)
                    if (std::find(once.begin(), once.end(), c) == once.end()) once.push_back(c);
                own = once.size() == 1 ? once.front() : f_.make_and(once);
            }
            return fail_text("Contains condition " + printed(own) + " is violated!");
        }
        std::ostringstream text;
        text << "Contains condition " << name << " is violated: ";
        if (event.start == event.end && event.left_closed && event.right_closed)
            text << "it does not hold at time " << event.start << "!";
        else
            text << "it holds at no instant of " << (event.left_closed ? "[" : "(") << event.start << ", "
                 << event.end << (event.right_closed ? "]" : ")") << "!";
        return fail_text(text.str());
    }

    // Two writes of `reference`, a ground reference, at the current time:
    // `first` the one met first (null when unknown).
    bool fail_double(const Event* first, const Event& second, Node* reference) {
        const std::string a = first != nullptr ? named(*first) : "";
        const std::string b = named(second);
        if (a.empty() || b.empty()) return fail("Double effect on ", reference, " at the same time!");
        std::ostringstream text;
        text << "Double effect on " << printed(user(reference)) << ": " << a << " and " << b << " both happen at time "
             << now_ << "!";
        return fail_text(text.str());
    }

    // Which of a lock's end effects is in force at the current time: the
    // statement, whether it writes the reference, and its window (null when
    // the lock does not tell its windows apart).
    struct Holder {
        const std::string* statement;
        bool writes;
        const EventOrigin::Window* window;
    };
    Holder in_force(const EventOrigin& origin) const {
        const EventOrigin::Window* found = nullptr;
        for (const auto& w : origin.windows) {
            if (now_ < w.from || w.to < now_) continue;
            if (found == nullptr || (w.writes && !found->writes)) found = &w;
        }
        if (found != nullptr) return {&found->statement, found->writes, found};
        return {&origin.statement, origin.writes, nullptr};
    }

    // Two statements that may meet on `reference`, a ground reference: `held`
    // the one there first (an end effect holding it over its window), `other`
    // the one meeting it; either may be unknown. An end effect that holds
    // what it reads is named with the window in force at the current time.
    bool fail_clash(const EventOrigin* held, const EventOrigin* other, Node* reference) {
        const std::string named = printed(user(reference));
        std::ostringstream text;
        if (held == nullptr || other == nullptr) {
            const EventOrigin* known = held != nullptr ? held : other;
            text << "Double effect on " << named << ": " << *in_force(*known).statement
                 << " may happen at the same time as another write of it!";
            return fail_text(text.str());
        }
        const Holder first = in_force(*held);
        const Holder second = in_force(*other);
        if (first.writes && second.writes) {
            text << "Double effect on " << named << ": " << *first.statement << " and " << *second.statement
                 << " may happen at the same time!";
        } else if (!first.writes && !second.writes) {
            text << "The windows of " << *first.statement << " and " << *second.statement << ", which both read "
                 << named << ", may not overlap: they meet at time " << now_ << "!";
        } else {
            const Holder& reader = first.writes ? second : first;
            const Holder& writer = first.writes ? first : second;
            text << "The value that " << *reader.statement << " writes depends on its duration: what it reads of "
                 << named;
            if (reader.window != nullptr)
                text << " over [" << reader.window->from << ", " << reader.window->to << "]";
            text << " may change at time " << now_ << ", where " << *writer.statement << " may happen!";
        }
        return fail_text(text.str());
    }

    // A condition the compiler of uncertain durations made that is false at
    // the current time, named by what it stands for.
    bool fail_made(const Event& event) {
        const EventOrigin& origin = *event.origin;
        std::ostringstream text;
        switch (origin.kind) {
            case EventOrigin::Kind::Window:
                text << "Condition " << origin.statement << " is violated at time " << now_
                     << ", where its uncertain duration may put it!";
                return fail_text(text.str());
            case EventOrigin::Kind::Kept:
                text << "The value that " << origin.statement
                     << " writes depends on its duration: what it reads changes at time " << now_ << "!";
                return fail_text(text.str());
            case EventOrigin::Kind::Lock: {
                // not lock(...): the lock is held.
                Node* lock = ground(event.expression->child(0));
                auto holder = holders_.find(lock);
                return fail_clash(holder == holders_.end() ? nullptr : holder->second, &origin, lock);
            }
            case EventOrigin::Kind::Hidden: {
                // not hide(...): a value neither world shows.
                Node* hidden = ground(event.expression->child(0));
                return fail_read_between(user(hidden), event, hidden);
            }
            default:
                text << "Condition " << origin.statement << " is violated at time " << now_ << "!";
                return fail_text(text.str());
        }
    }

    // A read of `fluent` (in the user's terms) by `event` at a time where its
    // value depends on which duration an uncertain step takes; `guard`, the
    // ground reference of the compiled fluent whose last write by such a
    // step shows it (a sigma or hide fluent), names that step's statement.
    bool fail_read_between(Node* fluent, const Event& event, Node* guard) {
        std::ostringstream text;
        text << "The value of " << printed(fluent) << " read at time " << now_;
        const std::string reader = named(event);
        if (!reader.empty()) text << " by " << reader;
        text << " depends on the duration of an uncertain action";
        auto writer = holders_.find(guard);
        if (writer != holders_.end()) text << ": " << writer->second->statement << " may happen before or after it";
        text << "!";
        return fail_text(text.str());
    }

    // A condition over an interval that is false at the current time.
    bool fail_over_interval(const Event& a) {
        if (a.origin != nullptr && a.origin->kind != EventOrigin::Kind::Statement) return fail_made(a);
        std::string name = named(a);
        if (name.empty()) name = printed(user(a.expression));
        std::ostringstream text;
        text << "Durative Condition " << name << " is violated at time " << now_;
        return fail_text(text.str());
    }

    // Writes the assignments of the current time, which later times see,
    // and wakes the conditions that read what changed.
    void apply_pending() {
        if (pending_.empty()) return;
        // A lock taken names its holder, a sigma or hide fluent the step of
        // uncertain duration that wrote it last.
        for (const auto& [fluent, writer] : pending_writers_) {
            const EventOrigin* origin = writer->origin;
            if (origin != nullptr && origin->kind == EventOrigin::Kind::Guard) holders_[fluent] = origin;
        }
        pending_writers_.clear();
        for (const auto& [fluent, value] : pending_) {
            Node*& stored = state_[fluent];
            if (stored == value) continue;
            stored = value;
            active_.changed(fluent);
            update_search_state(fluent, value);
        }
        evaluate_.clear_memoization();
        pending_.clear();
    }

    // The Boolean value of a condition in the current state.
    bool truth(Node* condition) const {
        Node* v = evaluate_(condition);
        if (!f_.is_boolean_constant(v)) {
            refuse_unset_read(v);
            refuse_value(user(condition), user(v));
        }
        return f_.get_boolean_constant(v);
    }

    // The fluent reference on its arguments evaluated in the current state.
    Node* ground(Node* fluent) const {
        if (fluent->arity == 0) return fluent;
        std::vector<Node*> arguments;
        for (Node* a : *fluent) {
            arguments.push_back(evaluate_(a));
            refuse_unset_read(arguments.back());
        }
        return f_.make_fluent_reference(f_.get_fluent_from_reference(fluent), arguments);
    }

    // Raises WithoutValue when what an evaluation left of an expression reads
    // a state variable, which the state then does not hold, and
    // ConstantWithoutValue when it reads a constant entry that has none.
    void refuse_unset_read(Node* evaluated) const {
        auto is_value = [&](Node* a) { return f_.is_constant(a) || f_.is_instance_reference(a); };
        std::vector<Node*> todo{evaluated};
        while (!todo.empty()) {
            Node* n = todo.back();
            todo.pop_back();
            if (f_.is_fluent_reference(n) && std::all_of(n->begin(), n->end(), is_value) &&
                names_state_variable(f_, n))
                throw WithoutValue{n};
            if (model::is_constant_without_value(f_, n)) throw ConstantWithoutValue(n);
            for (std::size_t i = n->arity; i > 0; --i)
                if (n->child(i - 1) != nullptr) todo.push_back(n->child(i - 1));
        }
    }

    // False, with the failure recorded, when `value` lies outside the bounds
    // of the numeric type of `fluent`, a ground reference; `writer` the
    // event that assigns it, null for an initial value.
    bool within_type(Node* fluent, Node* value, const Event* writer) {
        if (!f_.is_integer_constant(value) && !f_.is_rational_constant(value)) return true;
        auto type = f_.get_fluent_from_reference(fluent)->type();
        if ((!type->is_integer() && !type->is_rational()) || check_domain(f_, value, type)) return true;
        std::ostringstream text;
        text << "Fluent " << printed(user(fluent)) << " is assigned " << printed(value) << " at time " << now_;
        const std::string by = writer != nullptr ? named(*writer) : given(fluent);
        if (!by.empty()) text << " by " << by;
        text << ", outside its type " << type << "!";
        return fail_text(text.str());
    }

    // Writes `value` into `fluent` at the current time, for `writer`. Two
    // writes of a fluent the compiler of uncertain durations made for the
    // uncertainty are two statements that may meet.
    bool assign(Node* fluent, Node* value, const Event& writer) {
        if (pending_.count(fluent) != 0) {
            auto earlier = pending_writers_.find(fluent);
            const Event* first = earlier == pending_writers_.end() ? nullptr : earlier->second;
            const EventOrigin* first_origin = first != nullptr ? first->origin : nullptr;
            Node* head = f_.make_fluent_reference(f_.get_fluent_from_reference(fluent), {});
            if (user_heads_.count(head) != 0 && (first_origin != nullptr || writer.origin != nullptr))
                return fail_clash(first_origin, writer.origin, fluent);
            return fail_double(first, writer, fluent);
        }
        if (!within_type(fluent, value, &writer)) return false;
        RUVEL_LOG(DEBUG) << "Assigning " << print_expression(fluent) << " := " << print_expression(value);
        pending_.emplace(fluent, value);
        pending_writers_.emplace(fluent, &writer);
        return true;
    }

    // The state as simulated effects read it, positioned by the
    // interpretation; made at the first simulated effect and then kept up to
    // date, so that each effect does not copy the whole state.
    const SearchState& search_state() {
        if (!search_state_) {
            search_state_.emplace(interpretation_.size(), 0);
            for (const auto& [fluent, value] : state_) search_state_->set_value(interpretation_, fluent, value);
        }
        return *search_state_;
    }

    void update_search_state(Node* fluent, Node* value) {
        if (interpretation_.emplace(fluent, interpretation_.size()).second) {
            // A fluent given its first value: a position of its own, in a
            // state made again at the next simulated effect.
            search_state_.reset();
        } else if (search_state_) {
            search_state_->override_value(interpretation_, fluent, value);
        }
    }

    bool simulate(const Event& event) {
        const model::SimulatedEffectImpl& effect = *event.simulated_effect;
        std::vector<Node*> values;
        try {
            values = effect.function(&search_state(), interpretation_, {});
        } catch (const FluentWithoutValue& read) {
            if (read.fluent == nullptr) throw;
            throw WithoutValue{read.fluent};
        }
        if (values.size() != effect.fluents.size()) {
            throw InvalidParameterError("A simulated effect gave ")
                << values.size() << " values for " << effect.fluents.size() << " fluents";
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!assign(ground(effect.fluents[i]), values[i], event)) return false;
        return true;
    }

    // Reads a condition over an interval in the current state: an ordinary
    // one that is false breaks the plan, a contains one that is true is
    // `met`.
    bool read(const Event& a, bool& met) {
        met = false;
        reading_ = &a;
        if (!a.is_contains) return truth(a.expression) || fail_over_interval(a);
        // A contains condition needs one instant where it is true: an
        // instant where it reads a fluent without a value does not meet it.
        bool holds = false;
        try {
            holds = truth(a.expression);
        } catch (const WithoutValue&) {
            return true;
        }
        if (holds) {
            RUVEL_LOG(DEBUG) << "Contains condition " << print_expression(a.expression) << " satisfied at time "
                             << now_;
            met = true;
        }
        return true;
    }

    // A condition over an interval met at its start, the current time: read
    // there in the state before the time's effects when its interval
    // includes the start, else first read after them (settle). An interval
    // that ends before it starts holds no instant.
    bool begin_interval(const Event& event) {
        const bool empty = compare_times(TimeKey(event.end), now_key_) < 0;
        if (empty || !event.left_closed) {
            active_.add(event, false);
            return true;
        }
        bool met = false;
        if (!read(event, met)) return false;
        if (!met) active_.add(event, true);
        return true;
    }

    // Leaves the current time: writes its assignments, ends the conditions
    // whose interval ends at or before it, and reads those that go on past
    // it in the state it leaves, if they came into force or read a fluent
    // that changed. That state holds until the next event time, so a
    // condition broken here is broken at this time, whether or not anything
    // happens later inside its interval.
    bool settle() {
        apply_pending();
        while (const Event* a = active_.take_ended(now_key_))
            if (a->is_contains) return fail_contains(*a);
        for (std::size_t id : active_.take_due()) {
            bool met = false;
            if (!read(active_.condition(id), met)) return false;
            if (met) active_.remove(id);
        }
        return true;
    }

    // After the last event the state no longer changes: a contains condition
    // unmet in the state the plan leaves is never met.
    bool finish() {
        if (!settle()) return false;
        for (const Event* a : active_.remaining())
            if (a->is_contains) return fail_contains(*a);
        return true;
    }

    model::ExpressionFactory& f_;
    ValidationState state_;
    std::unordered_map<Node*, std::size_t> interpretation_;
    std::unordered_map<Node*, Node*> pending_;
    rational now_{0};
    TimeKey now_key_{now_};
    // The number of the current instant; none before the first event.
    std::size_t instant_ = static_cast<std::size_t>(-1);
    DurSimplifier evaluate_;
    ActiveConditions active_;
    std::optional<SearchState> search_state_;
    model::ExpressionSubstituter to_user_;
    std::function<Node*(Node*)> to_input_;
    const std::unordered_map<Node*, Node*>& user_heads_;
    // Each initial value's fluent reference -> the problem's statement.
    std::unordered_map<Node*, Node*> given_by_;
    // The event whose reads are being evaluated, and, before the first
    // event, the initial value being computed.
    const Event* reading_ = nullptr;
    Node* initial_ = nullptr;
    // The events that wrote each fluent at the current time.
    std::unordered_map<Node*, const Event*> pending_writers_;
    // Each lock, sigma or hide reference -> the statement of a step of
    // uncertain duration that wrote it last.
    std::unordered_map<Node*, const EventOrigin*> holders_;
    std::string reason_;
};

}  // namespace

TTValidator::TTValidator(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem_)
    : EnvObject(env), input(problem_), problem(model::with_closed_world_written_out(problem_)) {
    model::refuse_double_initialization(*problem);
    refuse_times_read_from_state(*problem);
    // A step of an action that cannot run for every duration it may take is
    // named by the check, and a step of one that cannot be checked for every
    // duration is refused, not the problem.
    problem = compile_to_checked_form(problem, compilers, true, true);
    refuse_continuous_change_and_processes(*problem);
    // The planners refuse two timed statements that plans read at one
    // instant otherwise than exactly; so is the problem refused here.
    refuse_timed_statements_read_at_one_instant(
        *problem, [this](Node* x) { return in_input_terms(compilers, x, 0, compilers.size()); });
    model::ExpressionFactory& f = env.expression_factory;
    for (const auto& compiler : compilers) {
        if (auto flat = std::dynamic_pointer_cast<model::Flattener>(compiler)) flattener = flat;
        if (auto sets = std::dynamic_pointer_cast<model::SetCompiler>(compiler)) set_compiler = sets;
        auto made = std::dynamic_pointer_cast<model::TemporalUncertaintyCompiler>(compiler);
        if (!made) continue;
        for (const auto* map : {&made->get_fluent_to_sigma(), &made->get_fluent_to_lock(), &made->get_fluent_to_hide()})
            for (const auto& [fluent, copy] : *map)
                user_heads[f.make_fluent_reference(copy, {})] = f.make_fluent_reference(fluent, {});
        if (compiler == compilers.back()) uncertainty = made;
    }
}

namespace {

// What a statement the compiler of uncertain durations made stands for, as
// the validator's failures name it; `owner` follows the statement (" of step
// a() at time 0", " of the problem"), and the windows of a lock's end effects
// are placed after `start`, the step's exact start, and rounded as its
// happenings are.
EventOrigin event_origin(const model::TemporalUncertaintyCompiler::Origin& origin, const std::string& owner,
                         const model::Flattener* flattener, const rational& start = rational(0)) {
    using Role = model::TemporalUncertaintyCompiler::Origin::Role;
    auto named = [&](Node* statement) {
        return printed(flattener != nullptr ? flattener->in_input_terms(statement) : statement) + owner;
    };
    EventOrigin made{EventOrigin::Kind::Statement, named(origin.statement), true};
    if (origin.simulated != nullptr) {
        auto in_input = [&](Node* e) { return flattener != nullptr ? flattener->in_input_terms(e) : e; };
        made.statement = simulated_effect_text(*origin.simulated, in_input) + owner;
    }
    for (const auto& w : origin.windows)
        made.windows.push_back({named(w.statement), w.writes, validation_time(start + w.from, kDigits),
                                validation_time(start + w.to, kDigits)});
    switch (origin.role) {
        case Role::Window:
            made.kind = EventOrigin::Kind::Window;
            break;
        case Role::Kept:
            made.kind = EventOrigin::Kind::Kept;
            break;
        case Role::LockTaken:
        case Role::LockChecked:
            made.kind = EventOrigin::Kind::Lock;
            made.writes = origin.writes;
            break;
        case Role::Sigma:
        case Role::LockSet:
        case Role::LockReleased:
        case Role::LockFreed:
        case Role::HideSet:
        case Role::HideReleased:
            made.kind = EventOrigin::Kind::Guard;
            made.writes = origin.writes;
            break;
        case Role::Hidden:
            made.kind = EventOrigin::Kind::Hidden;
            break;
        case Role::Statement:
        case Role::Agreement:
            break;
    }
    return made;
}

}  // namespace

TTValidator::~TTValidator() = default;

bool TTValidator::check_validity(std::shared_ptr<TimeTriggeredPlan> plan, std::string* reason) const {
    // A plan made for another reading of the problem names its steps' objects by name.
    plan = plan_for_problem(*input, plan);

    // A statement of the problem that has no value on its constants holds
    // in no plan (compilers/missing_value.h).
    const auto missing = model::problem_statements_without_value(env_, *problem);
    if (!missing.empty()) {
        auto as_written = [this](Node* e) { return in_input_terms(compilers, e, 0, compilers.size()); };
        const model::MissingValue& first = missing.front();
        const std::string failure = model::missing_value_text(first, as_written) + ", when " +
                                    printed(as_written(first.statement)) + problem_owner() + " " +
                                    model::missing_value_verb(first) + " it!";
        RUVEL_LOG(DEBUG) << failure;
        if (reason) *reason = failure;
        return false;
    }

    // Each step is mapped forward on its own, so that its events can name
    // the caller's step; the failures and owners they name live in the
    // deques.
    model::ExpressionFactory& f = env_.expression_factory;
    std::vector<Event> events;
    std::deque<std::string> failures;
    std::deque<std::string> owners;
    std::deque<EventOrigin> origins;
    StepRunCheck run_check(env_, duration_tolerance(), input.get());
    rational horizon(0);
    for (const auto& [time, steps] : plan->steps()) {
        // The step's happenings are timed from its exact start; failures
        // name it at its rounded start.
        const rational& exact = time;
        const rational start = validation_time(exact, kDigits);
        for (const auto& step : steps) {
            refuse_misfit(f, *input, *step);
            std::string cannot_run = missing_value_failure(env_, *input, *step, start);
            if (cannot_run.empty()) cannot_run = run_check.failure(*step, start);
            if (!cannot_run.empty()) {
                // The step is refused for what it is: nothing of it happens,
                // and an action the compilers left out for it, one that never
                // runs, has nothing to map it to.
                events.emplace_back(start, start, f.make_boolean_constant(false), nullptr, nullptr, true, true, false);
                events.back().failure = &failures.emplace_back(std::move(cannot_run));
                continue;
            }
            // Named as its action writes it, not as the compilers rewrote it.
            refuse_contains_with_duration(*input, *step->action());
            const std::string* duration = &failures.emplace_back(duration_failure(env_, *step, start));
            auto single = std::make_shared<TimeTriggeredPlan>(env_);
            single->add_step(within_uncertain_bounds(step, *input));
            for (const auto& compiler : compilers) single = compiler->map_forward(single);
            const std::string& owner = owners.emplace_back(" of " + step_text(*step, start));
            for (const auto& [_, compiled] : single->steps()) {
                for (const auto& c : compiled) {
                    auto origin_of = [&](Node* statement) -> const EventOrigin* {
                        const auto* origin = uncertainty->origin(c->action().get(), statement);
                        if (origin == nullptr) return nullptr;
                        return &origins.emplace_back(event_origin(*origin, owner, flattener.get(), exact));
                    };
                    add_step_events(env_, *c, exact, horizon, events, duration, &owner,
                                    uncertainty ? origin_of : std::function<const EventOrigin*(Node*)>());
                }
            }
        }
    }
    ValidationState state;
    std::function<const EventOrigin*(Node*)> problem_origin;
    if (uncertainty) {
        problem_origin = [&](Node* statement) -> const EventOrigin* {
            const auto* origin = uncertainty->origin(nullptr, statement);
            if (origin == nullptr) return nullptr;
            return &origins.emplace_back(event_origin(*origin, problem_owner(), flattener.get()));
        };
    }
    // The problem's statements are named as written, not as the compilers
    // rewrote them.
    refuse_contains_with_duration(*input);
    std::unordered_map<Node*, Node*> given_by;
    fill_initial_state(problem, horizon, kDigits, state, events, problem_origin, &given_by);
    const std::vector<std::size_t> instants = sort_events(events);
    std::function<Node*(Node*)> to_input;
    if (flattener || set_compiler) {
        to_input = [this](Node* e) {
            if (set_compiler) e = set_compiler->in_input_terms(e);
            return flattener ? flattener->in_input_terms(e) : e;
        };
    }
    Simulation simulation(env_, std::move(state), user_heads, std::move(to_input), std::move(given_by));
    bool valid = simulation.run(events, instants) && simulation.keep_apart(env_, events, plan_epsilon(env_.configuration));
    if (reason) *reason = simulation.reason();
    return valid;
}

}  // namespace ruvel
