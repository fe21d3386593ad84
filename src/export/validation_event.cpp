/*
 * Turns the problem's own statements into a starting state and a list of events, and supplies the
 * ordering and the time rounding that plan validation relies on. Timed statements pass through
 * validation_time, so times that differ only beyond the kept digits compare equal in event_cmp.
 * fill_initial_state appends events in statement order, effects before conditions, and does not
 * sort them, so they still have to be ordered with event_cmp before they are walked. Events hold
 * plain pointers to their statement, owner and origin, which must outlive them.
 */
#include "export/validation_event.h"

#include <utility>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/numeric_constant.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/problem_instance.h"

namespace ruvel {

// The failure, origin, statement, owner and as_written fields keep their null defaults here;
// whoever builds the event fills them in afterwards.
Event::Event(rational start_, rational end_, Node* expression_, Node* fluent_,
             std::shared_ptr<model::SimulatedEffectImpl> simulated_effect_, bool left_closed_, bool right_closed_,
             bool is_effect_, bool is_contains_)
    : start(std::move(start_)),
      end(std::move(end_)),
      expression(expression_),
      fluent(fluent_),
      simulated_effect(std::move(simulated_effect_)),
      left_closed(left_closed_),
      right_closed(right_closed_),
      is_effect(is_effect_),
      is_contains(is_contains_) {}

// The string is a function-local static because events keep its address without owning it; a
// temporary would leave them dangling.
const std::string& problem_owner() {
    static const std::string owner = " of the problem";
    return owner;
}

// Equal events compare false both ways, which sorting requires. Effects built in this file are
// left-closed, so at a shared start they pass the second test level with closed conditions and the
// last line puts them behind.
bool event_cmp(const Event& a, const Event& b) {
    if (a.start < b.start) return true;
    if (a.start != b.start) return false;
    if (a.left_closed != b.left_closed) return !a.left_closed;
    return !a.is_effect && b.is_effect;
}

integer ceil(const rational& x) {
    const integer truncated = x.numerator() / x.denominator();
    return rational(truncated) == x ? truncated : truncated + integer(1);
}

// For 2.5 both distances are 0.5, so the strict comparison fails and 3 is returned. For -2.7 the
// truncated value is -2 and ceil gives -1; low is -0.7 and high 1.7, so -2 wins, as the truncated
// value does for every negative fraction.
rational round(const rational& x) {
    const integer truncated = x.numerator() / x.denominator();
    const integer up = ceil(x);
    const rational low = x - rational(truncated);
    const rational high = rational(up) - x;
    return high > low ? rational(truncated) : rational(up);
}

rational round_to_digits(const rational& x, std::size_t digits) {
    // From zero up both roundings go to the nearest value with halves going
    // up; the library's digit rounding works on the digits directly.
    if (x >= rational(0)) return ruvel::round(x, static_cast<unsigned long>(digits));
    // Only negative values get here. With 5 digits, -0.000017 scales to -1.7, rounds to -1 and
    // comes back as -0.00001.
    const rational scale(integer(10).pow(digits));
    return round(x * scale) / scale;
}

rational validation_time(const rational& x, std::size_t digits) {
    return x < rational(0) ? x : round_to_digits(x, digits);
}

Event interval_condition(model::ExpressionFactory& factory, Node* interval, Node* condition, std::size_t digits,
                         bool is_contains) {
    // A contains condition over one instant ([t] contains p) reads the
    // closed span [t, t].
    const bool point = factory.is_point_interval(interval);
    rational lower = validation_time(model::numeric_value(factory, interval->child(0)), digits);
    rational upper = point ? lower : validation_time(model::numeric_value(factory, interval->child(1)), digits);
    // A right-open interval includes its left end and a left-open one its right end, hence the
    // crossed names: [2, 5) gives left_closed true and right_closed false.
    bool left_closed = point || factory.is_closed_interval(interval) || factory.is_right_open_interval(interval);
    bool right_closed = point || factory.is_closed_interval(interval) || factory.is_left_open_interval(interval);
    return Event(lower, upper, condition, nullptr, nullptr, left_closed, right_closed, false, is_contains);
}

void fill_initial_state(const std::shared_ptr<model::ProblemInstanceImpl>& problem, rational horizon,
                        std::size_t digits, ValidationState& state, std::vector<Event>& events,
                        const std::function<const EventOrigin*(Node*)>& origin_of,
                        std::unordered_map<Node*, Node*>* given_by) {
    // Labels the event appended last, so it must run directly after each append. It takes the
    // original statement, not the substituted and simplified one.
    auto named = [&](Node* statement) {
        Event& made = events.back();
        made.statement = statement;
        made.as_written = as_assignment(problem->env().expression_factory, statement);
        made.owner = &problem_owner();
        if (origin_of) made.origin = origin_of(statement);
    };
    Environment& env = problem->env();
    model::ExpressionFactory& f = env.expression_factory;
    Node* zero = f.make_rational_constant(rational(0));
    const std::unordered_map<Node*, Node*> no_heads;
    // Only the start anchor is replaced in the first pass, since the end anchor has no value until
    // every timed effect has been seen.
    model::ExpressionSubstituter at_start(env, {{f.make_start_anchor(), zero}}, no_heads, false);
    model::ExpressionSimplifier simplify(env);

    // Initial values and timed effects first: the latest timed effect moves
    // the end anchor.
    // Each condition beside the statement it comes from.
    std::vector<std::pair<Node*, Node*>> conditions;
    for (Node* x : problem->expressions) {
        // An increase or decrease reads its fluent before its instant, as
        // the assignment it stands for does.
        Node* y = simplify(at_start(as_assignment(f, x)));
        auto effect = get_effect(f, y, nullptr);
        if (!effect) {
            conditions.emplace_back(y, x);
            continue;
        }
        Node* fluent = f.make_fluent_reference(effect->fluent, effect->arguments);
        Node* time = effect->time;
        if (f.is_start_anchor(time) || f.is_zero(time)) {
            // A later statement for the same fluent replaces the earlier value, and given_by
            // follows it.
            state[fluent] = effect->value;
            if (given_by != nullptr) (*given_by)[fluent] = x;
        } else if (model::is_numeric_constant(f, time)) {
            rational t = validation_time(model::numeric_value(f, time), digits);
            // With a plan horizon of 7 and a timed effect at 10, the horizon becomes 10 and the
            // end anchor 11.
            if (t > horizon) horizon = t;
            events.emplace_back(t, t, effect->value, fluent, nullptr, true, true, true);
            named(x);
        } else {
            throw InvalidParameterError("Unsupported timing for expression: ") << print_expression(x);
        }
    }

    // The end anchor lies one time unit after every event.
    Node* end = f.make_rational_constant(horizon + rational(1));
    model::ExpressionSubstituter at_both_ends(env, {{f.make_start_anchor(), zero}, {f.make_end_anchor(), end}},
                                              no_heads, false);
    for (const auto& [y, statement] : conditions) {
        // Simplifying again folds bounds that use the end anchor into the constants numeric_value
        // needs: with the end at 11, end - 2 becomes 9.
        Node* z = simplify(at_both_ends(y));
        if (!f.is_temporal_expression(z)) {
            // An untimed condition holds at the start.
            events.emplace_back(rational(0), rational(0), z, nullptr, nullptr, true, true, false);
            named(statement);
            continue;
        }
        Node* interval = z->child(0);
        Node* condition = z->child(1);
        if (f.is_point_interval(interval)) {
            rational t = validation_time(model::numeric_value(f, interval->child(0)), digits);
            events.emplace_back(t, t, condition, nullptr, nullptr, true, true, false);
            named(statement);
            continue;
        }
        bool is_contains = f.is_contains(interval);
        // A contains interval wraps the real one in its first child, with an optional duration as
        // the second. It is unwrapped before its bounds are read, and the flag passed on keeps the
        // event from being treated as a condition that must hold throughout.
        if (is_contains) {
            if (interval->arity > 1 && interval->child(1) != nullptr)
                throw InternalError("Unsupported contains with duration: ") << print_expression(statement);
            interval = interval->child(0);
        }
        events.push_back(interval_condition(f, interval, condition, digits, is_contains));
        named(statement);
    }
}

StepSimulatedEffect::StepSimulatedEffect(std::shared_ptr<model::SimulatedEffectImpl> effect,
                                         std::vector<Node*> arguments)
    : effect_(std::move(effect)), arguments_(std::move(arguments)) {}

// The unnamed last parameter is the caller's argument list, dropped in favour of the step's own
// arguments. The effect given to the constructor must not be null.
std::vector<Node*> StepSimulatedEffect::operator()(const SearchState* state,
                                                   const std::unordered_map<Node*, std::size_t>& index,
                                                   const std::vector<Node*>&) const {
    return effect_->function(state, index, arguments_);
}

}  // namespace ruvel
