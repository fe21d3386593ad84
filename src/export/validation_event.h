// The events of plan validation and the initial state they start from.
//
// The validator checks a time-triggered plan by discrete-event simulation:
// every condition, assignment effect and simulated effect of the plan's
// steps and of the problem's own statements becomes an event, the events are
// put in time order and walked against a state that maps each ground fluent
// reference to its value. Times are exact rationals rounded to a number of
// decimal digits (5 in the validator), so that times computed along
// different paths meet.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"
#include "model/action.h"

namespace ruvel {

namespace model {
class ExpressionFactory;
class ProblemInstanceImpl;
}  // namespace model

// What a condition or an effect stands for when the compiler of uncertain
// durations made it for a statement, so that a failure names the clash and
// the statement instead of a condition the problem does not have.
struct EventOrigin {
    enum class Kind {
        // The statement itself, or its copy over the fluents standing for an
        // early end.
        Statement,
        // A condition at end - k of a step of uncertain duration, read over
        // the times the duration may put it at.
        Window,
        // The value an end effect of such a step writes must not change over
        // the times it may happen at.
        Kept,
        // A check that no end effect of such a step holds a reference over
        // its times: by another write of it, or by an end effect taking it.
        Lock,
        // A write marking a reference held or free, or hiding it.
        Guard,
        // A read of a reference that may hold a value no end of such a
        // step's duration shows.
        Hidden,
    };
    Kind kind;
    // "[end] (p := false) of step a() at time 0", "[2] (p := false) of the
    // problem".
    std::string statement;
    // For Lock and Guard: whether the statement writes the reference
    // concerned (else it only reads it).
    bool writes = false;
    // For Lock and Guard, when known: the end effects whose windows the
    // lock's span joins, each named as `statement` is, with its window (the
    // rounded times it may happen at), so that a clash names the one in force.
    struct Window {
        std::string statement;
        bool writes;
        rational from, to;
    };
    std::vector<Window> windows = {};
};

// One thing that happens, or must hold, during a plan.
struct Event {
    Event(rational start, rational end, Node* expression, Node* fluent,
          std::shared_ptr<model::SimulatedEffectImpl> simulated_effect, bool left_closed, bool right_closed,
          bool is_effect, bool is_contains = false);

    // The time of the event; for a condition over an interval its lower bound.
    rational start;
    // `start` for an instantaneous event; the upper bound of an interval.
    rational end;
    // A condition's Boolean expression or an assignment's value; null for a
    // simulated effect.
    Node* expression;
    // The assigned fluent reference of an assignment effect, else null.
    Node* fluent;
    // A simulated effect bound to its step, else empty.
    std::shared_ptr<model::SimulatedEffectImpl> simulated_effect;
    // Whether the interval includes `start` (and `end`; the latter is kept
    // but not consulted by the simulation).
    bool left_closed;
    bool right_closed;
    // The event changes the state.
    bool is_effect;
    // The condition must become true at least once within the interval
    // instead of holding throughout.
    bool is_contains;
    // For a condition that stands for a rule on a step (its duration
    // constraints, the times of its statements): the failure to report when
    // it does not hold, instead of naming the condition. Not owned.
    const std::string* failure = nullptr;
    // What it stands for, when the compiler of uncertain durations made it;
    // not owned.
    const EventOrigin* origin = nullptr;
    // The statement it comes from, as the action or the problem that holds
    // it states it (null for a simulated effect and a rule on a step), and
    // whose it is (" of step a() at time 0", " of the problem"): failures
    // name both. Not owned.
    Node* statement = nullptr;
    const std::string* owner = nullptr;
    // The statement with the step's times and arguments put in, nothing
    // folded: what it reads as written (`c or q` reads q even where the
    // constant c decides it). Null when unknown.
    Node* as_written = nullptr;
};

// " of the problem": the owner of the problem's own statements.
const std::string& problem_owner();

using ValidationState = std::unordered_map<Node*, Node*>;

// The simulation order: earlier start first; at one start, conditions over
// intervals that exclude their start, then instantaneous conditions and
// conditions that include their start, then effects. Nothing else is
// compared.
bool event_cmp(const Event& a, const Event& b);

// Let t be x truncated toward zero. ceil(x) is t when x is an integer, else
// t + 1 (the ceiling for x >= 0; ceil(-1.5) = 0).
integer ceil(const rational& x);
// The nearest integer with halves going up for x >= 0 (round(2.5) = 3);
// below zero the value truncated toward zero (round(-2.7) = -2).
rational round(const rational& x);
// x rounded to `digits` decimal digits with the one-argument round:
// 1/3 gives 33333/100000 at 5 digits.
rational round_to_digits(const rational& x, std::size_t digits);

// The time at which a validation reads a happening the problem or a plan
// puts at `x`: x rounded to `digits` digits, so that happenings a plan puts
// at one instant meet, and x itself before 0, where no step happens and the
// problem's own statements come in their exact order before every step
// (rounding would move one just before 0 to 0, beside the steps there).
rational validation_time(const rational& x, std::size_t digits);

// The condition event of `condition` over `interval`, whose bounds must be
// numeric constants (read at their validation_time); a point interval is
// the closed span of its one instant.
Event interval_condition(model::ExpressionFactory& factory, Node* interval, Node* condition, std::size_t digits,
                         bool is_contains);

// Adds the initial values of the problem's own statements to `state` and
// appends one event per timed effect, timed condition and untimed condition
// to `events`. In these statements the start anchor stands for time 0 and the
// end anchor for one time unit after `horizon` (the latest time of the plan's
// events) or after the latest timed effect, whichever is later. Times are
// read at their validation_time. An assignment timed other than at the start or
// at a number raises InvalidParameterError "Unsupported timing for
// expression: "; a contains condition with a duration raises InternalError
// "Unsupported contains with duration". On error both outputs stay partly
// filled. `origin_of`, when given, names what a statement of the problem
// stands for (null for none). Each event names its statement, owned by the
// problem; `given_by`, when given, receives for each initial value the
// statement that gives it.
void fill_initial_state(const std::shared_ptr<model::ProblemInstanceImpl>& problem, rational horizon,
                        std::size_t digits, ValidationState& state, std::vector<Event>& events,
                        const std::function<const EventOrigin*(Node*)>& origin_of = {},
                        std::unordered_map<Node*, Node*>* given_by = nullptr);

// A simulated effect of an action bound to the arguments of one step: called
// with any argument list, it calls the action's effect function with the
// step's arguments. An empty effect function raises std::bad_function_call.
class StepSimulatedEffect {
public:
    StepSimulatedEffect(std::shared_ptr<model::SimulatedEffectImpl> effect, std::vector<Node*> arguments);

    std::vector<Node*> operator()(const SearchState* state, const std::unordered_map<Node*, std::size_t>& index,
                                  const std::vector<Node*>& ignored) const;

private:
    std::shared_ptr<model::SimulatedEffectImpl> effect_;
    std::vector<Node*> arguments_;
};

}  // namespace ruvel
