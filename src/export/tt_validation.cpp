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
#include "compilers/temporal_uncertainty_compiler.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/log.h"
#include "core/numeric_constant.h"
#include "export/active_conditions.h"
#include "export/dur_simplifier.h"
#include "export/step_run.h"
#include "export/time_order.h"
#include "export/validation_event.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/initial_values.h"
#include "model/instance.h"
#include "model/parameter.h"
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

// Appends the events of one step starting at the rounded time `start` and
// moves `horizon` to its latest event. A duration constraint the step breaks
// reports `duration_failure`.
void add_step_events(Environment& env, const TimeTriggeredStep& step, const rational& start, rational& horizon,
                     std::vector<Event>& events, const std::string* duration_failure,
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
    const rational end = start + duration;
    if (end > horizon) horizon = end;

    std::unordered_map<Node*, Node*> step_map{{f.make_start_anchor(), f.make_rational_constant(start)},
                                              {f.make_duration_anchor(), f.make_rational_constant(duration)},
                                              {f.make_end_anchor(), f.make_rational_constant(end)}};
    for (std::size_t i = 0; i < parameters.size(); ++i)
        step_map[f.make_parameter_reference(parameters[i])] = arguments[i];
    DurSimplifier at_step(env, step_map, duration_tolerance());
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
                rational t = round_to_digits(model::numeric_value(f, c->child(0)->child(0)), kDigits);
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
            continue;
        }
        std::vector<Node*> fluent_arguments;
        for (Node* a : effect->arguments) fluent_arguments.push_back(at_step(a));
        Node* fluent = f.make_fluent_reference(effect->fluent, fluent_arguments);
        rational t = round_to_digits(model::numeric_value(f, at_step(effect->time)), kDigits);
        if (t > horizon) horizon = t;
        events.emplace_back(t, t, at_step(effect->value), fluent, nullptr, true, true, true);
        events.back().origin = origin;
    }

    for (const auto& simulated : action->simulated_effects()) {
        rational time = model::numeric_value(f, at_step(simulated->timing->child(0)));
        if (time > horizon) horizon = time;
        auto bound = std::make_shared<model::SimulatedEffectImpl>();
        bound->timing = simulated->timing;
        for (Node* fluent : simulated->fluents) bound->fluents.push_back(at_step(fluent));
        bound->function = StepSimulatedEffect(simulated, arguments);
        rational t = round_to_digits(time, kDigits);
        events.emplace_back(t, t, nullptr, nullptr, std::move(bound), true, true, true);
    }
}

// The step itself, or, when its action's duration is uncertain and the step
// states a duration within the tolerance of the interval but outside it, a
// copy stating the nearest end: the interval is read within the tolerance at
// both ends, as other duration constraints are.
std::shared_ptr<TimeTriggeredStep> within_uncertain_bounds(const std::shared_ptr<TimeTriggeredStep>& step) {
    if (!step->has_duration()) return step;
    auto bounds = uncertain_bounds(step->action()->env(), *step);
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

// Walks sorted events against the state they change.
class Simulation {
public:
    // `user_heads` renames compiled fluents in messages and `to_input`
    // (when given) then writes them as the input does (TTValidator).
    Simulation(Environment& env, ValidationState initial_state, const std::unordered_map<Node*, Node*>& user_heads,
               std::function<Node*(Node*)> to_input)
        : f_(env.expression_factory), state_(std::move(initial_state)),
          evaluate_(env, state_, duration_tolerance()), active_(env.expression_factory),
          to_user_(env, {}, user_heads, false), to_input_(std::move(to_input)), user_heads_(user_heads) {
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
            std::ostringstream text;
            text << "Fluent " << printed(user(read.fluent)) << " has no value at time " << now_ << "!";
            reason_ = text.str();
            RUVEL_LOG(DEBUG) << reason_;
            return false;
        }
    }

    // The failure that made the plan invalid, as logged.
    const std::string& reason() const { return reason_; }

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
        // Initial values read from other fluents are read in the initial
        // state; one that reads a fluent without a value cannot be given, and
        // no plan can start.
        bool evaluated = false;
        for (auto& [fluent, value] : state_) {
            if (f_.is_constant(value) || f_.is_instance_reference(value)) continue;
            value = evaluate_(value);
            refuse_unset_read(value);
            evaluated = true;
        }
        if (evaluated) evaluate_.clear_memoization();
        for (const auto& [fluent, value] : state_)
            if (!within_type(fluent, value)) return false;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Event& event = events[i];
            if (instants[i] != instant_) {
                if (!settle()) return false;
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
                if (!simulate(*event.simulated_effect)) return false;
            } else {
                Node* fluent = ground(event.fluent);
                Node* value = evaluate_(event.expression);
                if (!f_.is_constant(value) && !f_.is_instance_reference(value)) {
                    refuse_unset_read(value);
                    refuse_value(user(event.expression), user(value));
                }
                if (!assign(fluent, value, event.origin)) return false;
            }
        }
        return finish();
    }

    // Records and logs why the plan is invalid.
    bool fail(const char* before, Node* expression, const char* after) {
        std::ostringstream text;
        text << before << printed(user(expression)) << after;
        reason_ = text.str();
        RUVEL_LOG(DEBUG) << reason_;
        return false;
    }

    // A point condition that does not hold, named by the failure it stands
    // for when it has one. The uncertainty compiler's condition that a
    // fluent an effect reads agrees with its sigma fluent reads as the fluent
    // on both sides in the user's terms: it is named by what it guards.
    bool fail_condition(const Event& event) {
        if (event.failure != nullptr) {
            reason_ = *event.failure;
            RUVEL_LOG(DEBUG) << reason_;
            return false;
        }
        if (event.origin != nullptr && event.origin->kind != EventOrigin::Kind::Statement) return fail_made(event);
        Node* condition = event.expression;
        Node* own = user(condition);
        if (!f_.is_equals(condition) || condition->child(0) == condition->child(1) || own->child(0) != own->child(1))
            return fail("Condition ", condition, " is violated!");
        std::ostringstream text;
        text << "The value of " << printed(own->child(0)) << " read at time " << now_
             << " depends on the duration of an uncertain action!";
        reason_ = text.str();
        RUVEL_LOG(DEBUG) << reason_;
        return false;
    }

    // Records and logs `text` as why the plan is invalid.
    // A contains condition never met, in the user's terms: the uncertainty
    // compiler joins its variants over sigma fluents, which read as the
    // same condition there, so each conjunct is named once.
    bool fail_contains(Node* expression) {
        Node* own = user(expression);
        if (f_.is_and(own)) {
            std::vector<Node*> once;
            for (Node* c : *own)
                if (std::find(once.begin(), once.end(), c) == once.end()) once.push_back(c);
            own = once.size() == 1 ? once.front() : f_.make_and(once);
        }
        return fail_text("Contains condition " + printed(own) + " is violated!");
    }

    bool fail_text(const std::string& text) {
        reason_ = text;
        RUVEL_LOG(DEBUG) << reason_;
        return false;
    }

    // Two statements that may meet on `reference`, a ground reference: `held`
    // the one there first (an end effect holding it over its window), `other`
    // the one meeting it; either may be unknown.
    bool fail_clash(const EventOrigin* held, const EventOrigin* other, Node* reference) {
        const std::string named = printed(user(reference));
        std::ostringstream text;
        if (held == nullptr || other == nullptr) {
            const EventOrigin* known = held != nullptr ? held : other;
            text << "Double effect on " << named << ": " << known->statement
                 << " may happen at the same time as another write of it!";
        } else if (held->writes && other->writes) {
            text << "Double effect on " << named << ": " << held->statement << " and " << other->statement
                 << " may happen at the same time!";
        } else {
            const EventOrigin* reader = held->writes ? other : held;
            const EventOrigin* writer = reader == held ? other : held;
            text << "The value of " << named << " read by " << reader->statement
                 << " depends on its duration: " << writer->statement << " may happen at the same time!";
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
            case EventOrigin::Kind::Hidden:
                text << "The value of " << printed(user(ground(event.expression->child(0)))) << " read at time "
                     << now_ << " depends on the duration of an uncertain action!";
                return fail_text(text.str());
            default:
                return fail("Condition ", event.expression, " is violated!");
        }
    }

    // A condition over an interval that is false at the current time.
    bool fail_over_interval(const Event& a) {
        if (a.origin != nullptr && a.origin->kind != EventOrigin::Kind::Statement) return fail_made(a);
        std::ostringstream text;
        text << "Durative Condition " << printed(user(a.expression)) << " is violated at time " << now_;
        reason_ = text.str();
        RUVEL_LOG(DEBUG) << reason_;
        return false;
    }

    // Writes the assignments of the current time, which later times see,
    // and wakes the conditions that read what changed.
    void apply_pending() {
        if (pending_.empty()) return;
        // A lock taken names its holder.
        for (const auto& [fluent, origin] : pending_origins_)
            if (origin->kind == EventOrigin::Kind::Guard && pending_.at(fluent) == f_.make_boolean_constant(true))
                holders_[fluent] = origin;
        pending_origins_.clear();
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
    // a state variable, which the state then does not hold.
    void refuse_unset_read(Node* evaluated) const {
        auto is_value = [&](Node* a) { return f_.is_constant(a) || f_.is_instance_reference(a); };
        std::vector<Node*> todo{evaluated};
        while (!todo.empty()) {
            Node* n = todo.back();
            todo.pop_back();
            if (f_.is_fluent_reference(n) && std::all_of(n->begin(), n->end(), is_value) &&
                names_state_variable(f_, n))
                throw WithoutValue{n};
            for (std::size_t i = n->arity; i > 0; --i)
                if (n->child(i - 1) != nullptr) todo.push_back(n->child(i - 1));
        }
    }

    // False, with the failure recorded, when `value` lies outside the bounds
    // of the numeric type of `fluent`, a ground reference.
    bool within_type(Node* fluent, Node* value) {
        if (!f_.is_integer_constant(value) && !f_.is_rational_constant(value)) return true;
        auto type = f_.get_fluent_from_reference(fluent)->type();
        if ((!type->is_integer() && !type->is_rational()) || check_domain(f_, value, type)) return true;
        std::ostringstream text;
        text << "Fluent " << printed(user(fluent)) << " is assigned " << printed(value) << " at time " << now_
             << ", outside its type " << type << "!";
        reason_ = text.str();
        RUVEL_LOG(DEBUG) << reason_;
        return false;
    }

    // `origin` names the statement the write stands for, when the compiler
    // of uncertain durations made it: two writes of a fluent it made for the
    // uncertainty are two statements that may meet.
    bool assign(Node* fluent, Node* value, const EventOrigin* origin = nullptr) {
        if (pending_.count(fluent) != 0) {
            auto earlier = pending_origins_.find(fluent);
            const EventOrigin* first = earlier == pending_origins_.end() ? nullptr : earlier->second;
            Node* head = f_.make_fluent_reference(f_.get_fluent_from_reference(fluent), {});
            if (user_heads_.count(head) != 0 && (first != nullptr || origin != nullptr))
                return fail_clash(first, origin, fluent);
            return fail("Double effect on ", fluent, " at the same time!");
        }
        if (!within_type(fluent, value)) return false;
        RUVEL_LOG(DEBUG) << "Assigning " << print_expression(fluent) << " := " << print_expression(value);
        pending_.emplace(fluent, value);
        if (origin != nullptr) pending_origins_.emplace(fluent, origin);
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

    bool simulate(const model::SimulatedEffectImpl& effect) {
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
            if (!assign(ground(effect.fluents[i]), values[i])) return false;
        return true;
    }

    // Reads a condition over an interval in the current state: an ordinary
    // one that is false breaks the plan, a contains one that is true is
    // `met`.
    bool read(const Event& a, bool& met) {
        met = false;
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
            if (a->is_contains) return fail_contains(a->expression);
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
            if (a->is_contains) return fail_contains(a->expression);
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
    // What the writes of the current time stand for, when known.
    std::unordered_map<Node*, const EventOrigin*> pending_origins_;
    // Each lock reference taken -> the statement that took it last.
    std::unordered_map<Node*, const EventOrigin*> holders_;
    std::string reason_;
};

}  // namespace

TTValidator::TTValidator(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem_)
    : EnvObject(env), input(problem_), problem(std::move(problem_)) {
    model::refuse_double_initialization(*problem);
    // A step of an action that cannot run for every duration it may take is
    // named by the check, not the problem refused.
    problem = compile_to_checked_form(problem, compilers, true, false);
    refuse_continuous_change_and_processes(*problem);
    model::ExpressionFactory& f = env.expression_factory;
    for (const auto& compiler : compilers) {
        if (auto flat = std::dynamic_pointer_cast<model::Flattener>(compiler)) flattener = flat;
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
// a() at time 0", or nothing for the problem's statements).
EventOrigin event_origin(const model::TemporalUncertaintyCompiler::Origin& origin, const std::string& owner,
                         const model::Flattener* flattener) {
    using Role = model::TemporalUncertaintyCompiler::Origin::Role;
    Node* statement = flattener != nullptr ? flattener->in_input_terms(origin.statement) : origin.statement;
    EventOrigin made{EventOrigin::Kind::Statement, printed(statement) + owner, true};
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

    // Each step is mapped forward on its own, so that its events can name
    // the caller's step; the failures they name live in `failures`.
    model::ExpressionFactory& f = env_.expression_factory;
    std::vector<Event> events;
    std::deque<std::string> failures;
    std::deque<EventOrigin> origins;
    StepRunCheck run_check(env_, duration_tolerance(), input.get());
    rational horizon(0);
    for (const auto& [time, steps] : plan->steps()) {
        const rational start = round_to_digits(time, kDigits);
        for (const auto& step : steps) {
            refuse_misfit(f, *input, *step);
            std::string cannot_run = run_check.failure(*step, start);
            if (!cannot_run.empty()) {
                events.emplace_back(start, start, f.make_boolean_constant(false), nullptr, nullptr, true, true, false);
                events.back().failure = &failures.emplace_back(std::move(cannot_run));
            }
            const std::string* duration = &failures.emplace_back(duration_failure(env_, *step, start));
            auto single = std::make_shared<TimeTriggeredPlan>(env_);
            single->add_step(within_uncertain_bounds(step));
            for (const auto& compiler : compilers) single = compiler->map_forward(single);
            const std::string owner = " of " + step_text(*step, start);
            for (const auto& [_, compiled] : single->steps()) {
                for (const auto& c : compiled) {
                    auto origin_of = [&](Node* statement) -> const EventOrigin* {
                        const auto* origin = uncertainty->origin(c->action().get(), statement);
                        return origin == nullptr ? nullptr : &origins.emplace_back(event_origin(*origin, owner, flattener.get()));
                    };
                    add_step_events(env_, *c, start, horizon, events, duration,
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
            return origin == nullptr ? nullptr : &origins.emplace_back(event_origin(*origin, "", flattener.get()));
        };
    }
    fill_initial_state(problem, horizon, kDigits, state, events, problem_origin);
    const std::vector<std::size_t> instants = sort_events(events);
    std::function<Node*(Node*)> to_input;
    if (flattener) to_input = [this](Node* e) { return flattener->in_input_terms(e); };
    Simulation simulation(env_, std::move(state), user_heads, std::move(to_input));
    bool valid = simulation.run(events, instants);
    if (reason) *reason = simulation.reason();
    return valid;
}

}  // namespace ruvel
