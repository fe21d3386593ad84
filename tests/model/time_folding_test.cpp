// Times written as expressions of numbers and constants are read as the time
// they fold to: the model factory folds every statement's times, and
// anchored_time reads a time as an anchor and an offset, chains of `+` and
// `-` around one anchor included.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_folding.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::parse_anml;

// The one statement of action a, written `[TIME] p := true;`, as the model
// keeps it.
std::string folded(Environment& env, const std::string& time) {
    auto problem = parse_anml(env, "constant integer k := 7;\nfluent boolean p := false;\naction a() { [" + time +
                                       "] p := true; };\n");
    std::ostringstream out;
    out << print_expression(*problem->actions.at("a")->expressions.begin());
    return out.str();
}

TEST(TimeFoldingTest, FoldsATimeToAnAnchorAndOneOffset) {
    struct Case {
        const char* written;
        const char* kept;
    };
    const Case cases[] = {
        // Chains group from the left.
        {"end - 2 - 1", "[(end - 3)] (p := true)"},
        {"(end - 1) - 1", "[(end - 2)] (p := true)"},
        {"end - 6 - 2 - 1", "[(end - 9)] (p := true)"},
        {"start + 1 + 1", "[(start + 2)] (p := true)"},
        {"start + 3 - 1", "[(start + 2)] (p := true)"},
        {"start + 1 - 0", "[(start + 1)] (p := true)"},
        {"end - 2 - 0", "[(end - 2)] (p := true)"},
        {"2 + start", "[(start + 2)] (p := true)"},
        {"start - (0 - 2)", "[(start + 2)] (p := true)"},
        // The quotient of two integers truncates.
        {"end - 1/2 - 1/2", "[end] (p := true)"},
        {"end - 1.0/2 - 1.0/2", "[(end - 1.0)] (p := true)"},
        {"end - k / 2 - 1", "[(end - 4)] (p := true)"},
        // A chain may leave the run: read as the time outside it.
        {"start + 1 - 2", "[(start - 1)] (p := true)"},
        {"end + 1 - 2 + 2", "[(end + 1)] (p := true)"},
        {"start + 2 - 2", "[start] (p := true)"},
        // A time already plain stays as written, one of no anchor or of two
        // anchors is no chain to fold.
        {"end - 0", "[(end - 0)] (p := true)"},
        {"2 * 3 - 1", "[5] (p := true)"},
        {"end - start", "[(end - start)] (p := true)"},
        {"start + start - end", "[((start + start) - end)] (p := true)"},
    };
    for (const Case& c : cases) {
        Environment env;
        EXPECT_EQ(folded(env, c.written), c.kept) << c.written;
    }
}

TEST(TimeFoldingTest, ReadsATimeAsAnAnchorAndAnOffset) {
    Environment env;
    model::ExpressionFactory& f = env.expression_factory;
    model::ExpressionSimplifier simplify(env);
    Node* start = f.make_start_anchor();
    Node* end = f.make_end_anchor();
    auto n = [&](long v) { return f.make_integer_constant(integer(v)); };
    struct Case {
        const char* name;
        Node* time;
        std::optional<AnchoredTime> read;
    };
    const Case cases[] = {
        {"start", start, AnchoredTime{true, rational(0)}},
        {"a number", n(3), AnchoredTime{true, rational(3)}},
        {"end - 2 - 1", f.make_minus(f.make_minus(end, n(2)), n(1)), AnchoredTime{false, rational(3)}},
        {"end + 1", f.make_plus(end, n(1)), AnchoredTime{false, rational(-1)}},
        {"start - 1", f.make_minus(start, n(1)), AnchoredTime{true, rational(-1)}},
        {"-1 * (end - 4)", f.make_unary_minus(f.make_minus(end, n(4))), std::nullopt},
        {"2 - (end - 4) + 2 * end", f.make_plus(f.make_minus(n(2), f.make_minus(end, n(4))), f.make_times(n(2), end)),
         AnchoredTime{false, rational(-6)}},
        {"1/2 + start", f.make_plus(f.make_div(n(1), n(2)), start), AnchoredTime{true, rational(0)}},
        {"end - start", f.make_minus(end, start), std::nullopt},
        {"start * end", f.make_times(start, end), std::nullopt},
        {"the duration", f.make_duration_anchor(), std::nullopt},
    };
    for (const Case& c : cases) {
        auto read = anchored_time(f, simplify, c.time);
        ASSERT_EQ(read.has_value(), c.read.has_value()) << c.name;
        if (!read) continue;
        EXPECT_EQ(read->from_start, c.read->from_start) << c.name;
        EXPECT_EQ(read->offset, c.read->offset) << c.name;
    }
}

}  // namespace
}  // namespace ruvel
