// Where the worlds of the uncertainty compiler show the states a step of
// uncertain duration gives its own conditions, where values neither shows
// may be read, and how spans join.
#include "compilers/uncertain_windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace ruvel::model {
namespace {

rational r(long n, long d = 1) { return rational(n) / rational(d); }

Span closed(const rational& a, const rational& b) { return {a, b, false, false}; }
Span left_open(const rational& a, const rational& b) { return {a, b, true, false}; }

}  // namespace

// Found by the test's messages, beside Span.
static std::ostream& operator<<(std::ostream& out, const Span& s) {
    return out << (s.from_open ? "(" : "[") << s.from << ", " << s.to << (s.to_open ? ")" : "]");
}

namespace {

const RunTime kEnd{true, rational(0)};
const RunTime kStart{false, rational(0)};
RunTime end_minus(long k) { return {true, rational(k)}; }

TEST(UncertainWindows, TheWorldsShowTheStatesOfTheStepsOwnRun) {
    struct Case {
        const char* what;
        rational shortest, longest;
        RunTime lower, upper;
        std::vector<rational> writes;
        std::vector<Span> late, early;
    };
    const Case cases[] = {
        // Read before its own end write: the early world shows it only at
        // the earliest end, before that write.
        {"[end] over an own write at the end", r(2), r(4), kEnd, kEnd, {r(0)}, {closed(r(2), r(4))},
         {closed(r(2), r(2))}},
        // The write at end - 2 always comes first: the late world shows it
        // only once it has written it there.
        {"[end - 1] over an own write at end - 2", r(2), r(4), end_minus(1), end_minus(1), {r(2)},
         {left_open(r(2), r(3))}, {closed(r(1), r(3))}},
        {"[end - 1] between own writes at end - 2 and the end", r(2), r(4), end_minus(1), end_minus(1),
         {r(2), r(0)}, {left_open(r(2), r(3))}, {closed(r(1), r(2))}},
        {"[all] over an own write at the end", r(2), r(4), kStart, kEnd, {r(0)}, {closed(r(0), r(4))},
         {closed(r(0), r(2))}},
        // Both values may be read inside the interval, whatever the duration.
        {"[all] over an own write at end - 1", r(2), r(4), kStart, kEnd, {r(1)}, {closed(r(0), r(4))},
         {closed(r(0), r(4))}},
        {"nothing written", r(1), r(3), kEnd, kEnd, {}, {closed(r(1), r(3))}, {closed(r(1), r(3))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldSpans w = world_spans(c.shortest, c.longest, c.lower, false, c.upper, false, c.writes);
        EXPECT_TRUE(w.between.empty());
        EXPECT_EQ(w.late, c.late);
        EXPECT_EQ(w.early, c.early);
    }
}

// Between two own writes whose windows overlap, a state of some duration
// shows neither's value in either world: the one that holds the first write
// and not the second.
TEST(UncertainWindows, AStateNeitherWorldShowsLiesBetweenTwoWrites) {
    WorldSpans w = world_spans(r(2), r(5), end_minus(1), false, end_minus(1), false, {r(2), r(0)});
    EXPECT_EQ(w.late, std::vector<Span>{left_open(r(3), r(4))});
    EXPECT_EQ(w.early, std::vector<Span>{closed(r(1), r(2))});
    EXPECT_EQ(w.between, (std::map<std::size_t, std::vector<Span>>{{1, {left_open(r(2), r(3))}}}));
}

TEST(UncertainWindows, ValuesNeitherWorldShowsLieBetweenOverlappingWrites) {
    struct Case {
        const char* what;
        rational shortest, longest;
        std::vector<rational> writes;
        std::vector<Span> hidden;
    };
    const Case cases[] = {
        {"windows that overlap", r(2), r(4), {r(1), r(0)}, {left_open(r(2), r(3))}},
        {"windows apart", r(2), r(3), {r(2), r(0)}, {}},
        {"three writes", r(1), r(5), {r(0), r(1), r(2)}, {left_open(r(0), r(4))}},
        {"one write", r(1), r(5), {r(1)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hidden_spans(c.shortest, c.longest, c.writes), c.hidden);
    }
}

TEST(UncertainWindows, SpansThatOverlapOrTouchAreJoined) {
    EXPECT_EQ(joined({closed(r(2), r(3)), closed(r(0), r(1)), closed(r(1), r(2))}), std::vector<Span>{closed(r(0), r(3))});
    // Open at the instant they share: that instant lies in neither.
    EXPECT_EQ(joined({{r(0), r(1), false, true}, {r(1), r(2), true, false}}),
              (std::vector<Span>{{r(0), r(1), false, true}, {r(1), r(2), true, false}}));
    EXPECT_EQ(joined({left_open(r(0), r(1)), left_open(r(1), r(2))}), std::vector<Span>{left_open(r(0), r(2))});
    EXPECT_EQ(joined({closed(r(0), r(4)), closed(r(1), r(2)), {r(3), r(3), true, false}}),
              std::vector<Span>{closed(r(0), r(4))});
}

}  // namespace
}  // namespace ruvel::model
