// Validation events: their order, the rounding of times, and the initial
// state and events made from a problem's own statements.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "export/validation_event.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/search_state.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::parse_anml;

// Pins down the validator's building blocks on exact rationals: rounding helpers, the order
// event_cmp puts on events, what fill_initial_state derives from a parsed problem, and how a
// simulated effect is bound to a step's arguments. The ordering tests build events by hand with
// null expressions, since the comparison does not look at them. The InitialStateTest cases instead
// go from ANML text through fill, which renders the resulting state and events as sorted strings,
// so that each expectation is a plain list of text.
TEST(ValidationRoundingTest, RoundsAndCeils) {
    struct Case {
        rational x;
        rational rounded;
        integer ceiling;
    };
    // A positive half goes up, so 5/2 gives 3, while 24999/10000 lies just under the half and
    // gives 2. A whole number such as 2 is its own ceiling, but 21/10 already needs 3.
    const Case cases[] = {
        {rational(5, 2), rational(3), integer(3)},
        {rational(24999, 10000), rational(2), integer(3)},
        {rational(-5, 2), rational(-2), integer(-1)},
        {rational(-27, 10), rational(-2), integer(-1)},
        {rational(-3, 2), rational(-1), integer(0)},
        {rational(2), rational(2), integer(2)},
        {rational(21, 10), rational(2), integer(3)},
        {rational(0), rational(0), integer(0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(round(c.x), c.rounded) << c.x;
        EXPECT_EQ(ceil(c.x), c.ceiling) << c.x;
    }
    // Scaling by 10^5 gives 12345.6, which rounds to 12346 before the scale is divided out again.
    EXPECT_EQ(round_to_digits(rational(123456, 1000000), 5), rational(12346, 100000));
    EXPECT_EQ(round_to_digits(rational(1, 3), 5), rational(33333, 100000));
    // The smallest positive value that survives five digits: scaled it is exactly 0.5 and goes up
    // to 1, whereas 4/1000000 scales to 0.4 and vanishes.
    EXPECT_EQ(round_to_digits(rational(5, 1000000), 5), rational(1, 100000));
    EXPECT_EQ(round_to_digits(rational(4, 1000000), 5), rational(0));
    // Below zero the digits are truncated toward zero, as round does.
    EXPECT_EQ(round_to_digits(rational(-1, 3), 5), rational(-33333, 100000));
    EXPECT_EQ(round_to_digits(rational(-5, 1000000), 5), rational(0));
    // With zero digits the scale is 1, so the result agrees with the -27/10 row of the table
    // above.
    EXPECT_EQ(round_to_digits(rational(-27, 10), 0), rational(-2));
}

// A condition over one time unit, closed on the right. Only the left bound varies, so any
// difference in order between two of these at one start comes from the opening.
Event condition_at(int start, bool left_closed) {
    return Event(rational(start), rational(start + 1), nullptr, nullptr, nullptr, left_closed, true, false);
}

// Start and end coincide, and the last flag, false in condition_at, marks the event as an effect.
Event effect_at(int start) { return Event(rational(start), rational(start), nullptr, nullptr, nullptr, true, true, true); }

TEST(ValidationEventOrderTest, OrdersByTimeThenOpeningThenEffects) {
    Event left_open = condition_at(1, false);
    Event instantaneous(rational(1), rational(1), nullptr, nullptr, nullptr, true, true, false);
    Event left_closed = condition_at(1, true);
    Event effect = effect_at(1);
    Event earlier_effect = effect_at(0);
    // Time outranks everything else: an effect at 0 comes before even a left-open condition at 1,
    // although effects come last among events at the same time.
    EXPECT_TRUE(event_cmp(earlier_effect, left_open));
    EXPECT_TRUE(event_cmp(left_open, instantaneous));
    EXPECT_TRUE(event_cmp(instantaneous, effect));
    EXPECT_TRUE(event_cmp(left_open, effect));
    // The reversed pair must be false, as a sort needs a strict order; equivalence shows below as
    // false in both directions.
    EXPECT_FALSE(event_cmp(effect, instantaneous));
    // An instantaneous condition and a left-closed interval condition are
    // equivalent.
    EXPECT_FALSE(event_cmp(instantaneous, left_closed));
    EXPECT_FALSE(event_cmp(left_closed, instantaneous));
    // The end, the expressions and the contains flag are not compared.
    Event contains(rational(1), rational(9), nullptr, nullptr, nullptr, true, true, false, true);
    // This event ends at 9 and the other at 2, yet neither comes before the other.
    EXPECT_FALSE(event_cmp(contains, left_closed));
    EXPECT_FALSE(event_cmp(left_closed, contains));
}

// The events and initial state a problem's own statements give.
class InitialStateTest : public ::testing::Test {
protected:
    struct Result {
        std::vector<std::string> state;   // "fluent := value", sorted
        std::vector<std::string> events;  // "[start, end] expr" with flags, sorted
    };

    // Parses the problem and collects what fill_initial_state makes of it. The horizon stands for
    // the end of the plan; the state and the event list start empty, so everything in the result
    // comes from the problem's own statements.
    Result fill(const std::string& anml, rational horizon) {
        auto problem = parse_anml(env, anml);
        ValidationState state;
        std::vector<Event> events;
        // The 5 is the number of decimal digits times are rounded to, which is why 0.333333 shows
        // up as 33333/100000 in the tests.
        fill_initial_state(problem, horizon, 5, state, events);
        Result r;
        for (const auto& [fluent, value] : state) {
            std::ostringstream s;
            s << print_expression(fluent) << " := " << print_expression(value);
            r.state.push_back(s.str());
        }
        for (const Event& e : events) {
            std::ostringstream s;
            s << (e.left_closed ? "[" : "(") << e.start << ", " << e.end << (e.right_closed ? "]" : ")") << " ";
            // Conditions have no fluent, so only effects are printed as assignments.
            if (e.fluent) s << print_expression(e.fluent) << " := ";
            s << print_expression(e.expression);
            if (e.is_contains) s << " contains";
            r.events.push_back(s.str());
        }
        // Sorting makes the expectations independent of the order in which the state is iterated
        // and the events were made. It compares characters, so "(" comes before "[" and "[0, 10]"
        // before "[1, 2)".
        std::sort(r.state.begin(), r.state.end());
        std::sort(r.events.begin(), r.events.end());
        return r;
    }

    // GoogleTest builds a new fixture for each test, so problems share expressions only with those
    // filled in the same test.
    Environment env;
};

TEST_F(InitialStateTest, InitialValuesAloneGiveNoEvents) {
    Result r = fill("fluent boolean p;\nfluent integer n;\n[start] p := true;\nn := 3;\n[0] p := false;\n", rational(2));
    // A later statement on the same fluent wins; untimed and time-0
    // assignments are initial values.
    EXPECT_EQ(r.state, (std::vector<std::string>{"n := 3", "p := false"}));
    EXPECT_TRUE(r.events.empty());
}

TEST_F(InitialStateTest, TimedEffectsMoveTheEndOfThePlan) {
    const std::string anml = "fluent boolean p := false;\n[3.7] p := true;\ngoal [end] p;\n";
    // The effect at 3.7 lies beyond the horizon of 2, so the end moves to 3.7 and the goal is
    // checked one unit later, at 47/10. With a horizon of 5 the plan ends last and the goal lands
    // on 6.
    EXPECT_EQ(fill(anml, rational(2)).events,
              (std::vector<std::string>{"[37/10, 37/10] p := true", "[47/10, 47/10] p"}));
    EXPECT_EQ(fill(anml, rational(5)).events, (std::vector<std::string>{"[37/10, 37/10] p := true", "[6, 6] p"}));
    // With no plan and no timed effect the goals are checked at time 1.
    EXPECT_EQ(fill("fluent boolean p := false;\ngoal [end] p;\n", rational(0)).events,
              (std::vector<std::string>{"[1, 1] p"}));
}

TEST_F(InitialStateTest, ConditionsAndTheirIntervals) {
    // The untimed condition is placed at time 0 and gives "[0, 0] p". The horizon of 0 does not
    // clip the intervals: the contains condition still reaches 10.
    Result r = fill(
        "fluent boolean p := true;\n"
        "p;\n"
        "[0.333333] not p;\n"
        "[1, 2] p;\n"
        "(1, 2] p;\n"
        "[1, 2) p;\n"
        "(1, 2) p;\n"
        "[0, 10] contains p;\n"
        "[0.000004] p := false;\n",
        rational(0));
    EXPECT_EQ(r.events, (std::vector<std::string>{
                            "(1, 2) p",
                            "(1, 2] p",
                            // Rounded to 0, but an event: the zero test reads the time as written.
                            "[0, 0] p",
                            "[0, 0] p := false",
                            "[0, 10] p contains",
                            "[1, 2) p",
                            "[1, 2] p",
                            "[33333/100000, 33333/100000] (not p)",
                        }));
}

TEST_F(InitialStateTest, RefusesTimingsItCannotPlace) {
    // A goal may refer to the end, as the tests above show, but an effect there is refused.
    EXPECT_EQ(error_text([&] { fill("fluent boolean p;\n[end] p := true;\n", rational(0)); }),
              "InvalidParameterError: Unsupported timing for expression: [end] (p := true)");
    EXPECT_EQ(error_text([&] { fill("fluent boolean p := true;\n[0, 10] contains [3] p;\n", rational(0)); }),
              "InternalError: Unsupported contains with duration: [0, 10] contains [3] p");
}

TEST(StepSimulatedEffectTest, CallsTheEffectWithTheStepsArguments) {
    Environment env;
    auto& ef = env.expression_factory;
    Node* one = ef.make_integer_constant(integer(1));
    Node* two = ef.make_integer_constant(integer(2));
    auto effect = std::make_shared<model::SimulatedEffectImpl>();
    std::vector<Node*> seen;
    // The lambda records the arguments it receives, to show which of the two lists offered below
    // gets through.
    effect->function = [&](const SearchState*, const std::unordered_map<Node*, std::size_t>&,
                           const std::vector<Node*>& arguments) {
        seen = arguments;
        return std::vector<Node*>{two};
    };
    StepSimulatedEffect bound(effect, {one, two});
    SearchState state(0, 0);
    // The call passes {two}, but the function must see {one, two}, the list bound at construction.
    // Its return value comes back unchanged.
    EXPECT_EQ(bound(&state, {}, {two}), std::vector<Node*>{two});
    EXPECT_EQ(seen, (std::vector<Node*>{one, two}));

    // An effect without a function can be bound; only calling it fails, with the exception an
    // empty std::function throws.
    StepSimulatedEffect empty(std::make_shared<model::SimulatedEffectImpl>(), {});
    EXPECT_THROW(empty(&state, {}, {}), std::bad_function_call);
}

}  // namespace
}  // namespace ruvel
