// The values a host heuristic may return, read the same way by the simple
// planner and by the forward planner: -1 and +infinity are dead ends, a
// finite value of zero or more is an estimate, any other value fails the
// planning call with an error that names it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "heuristics/custom_heuristic.h"
#include "planners/planner_fixture.h"
#include "planners/tp/ftp/ftp_planner.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::testing {
namespace {

// Two steps are needed, so both planners evaluate successors of the initial
// state.
const char* const kTwoSteps = R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration := 1; [end] p := true; };
action b() { duration := 1; [start] p; [end] q := true; };
goal [end] q;
)";

// "plan", "no plan" or the error text of one planning call.
template <typename Solve>
std::string outcome(Solve solve) {
    try {
        return solve() ? "plan" : "no plan";
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(HostHeuristicValuesTest, BothPlannersReadEveryValueTheSameWay) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string refused = "InvalidParameterError: The custom heuristic returned ";
    struct Case {
        double value;
        std::string expected;
    };
    const Case cases[] = {
        {0, "plan"},
        {2.5, "plan"},
        {1e300, "plan"},
        {-0.0, "plan"},
        {-1, "no plan"},
        {inf, "no plan"},
        {-5, refused + "-5"},
        {-0.5, refused + "-0.5"},
        {-inf, refused + "-inf"},
        {std::nan(""), refused + "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value));
        // The first call answers 0, so that a dead end or an error comes
        // from the successors too, not only from the initial state.
        auto host = [&c, calls = 0](const SearchState*, const FluentIndex&) mutable {
            return calls++ == 0 ? 0.0 : c.value;
        };
        {
            Environment env;
            auto problem = parse_anml(env, kTwoSteps);
            const std::string got = outcome([&] { return zavudod::ZAvudodPlanner(env, problem, 0, host).solve(); });
            EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << "simple planner: " << got;
        }
        {
            Environment env;
            env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"blind"});
            auto problem = parse_anml(env, kTwoSteps);
            const std::string got = outcome([&] { return tp::ftp::FtpPlanner(env, problem, host).solve(); });
            EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << "forward planner: " << got;
        }
    }
}

TEST(HostHeuristicValuesTest, ARefusedValueOfTheInitialStateFailsTheCall) {
    // The simple planner keeps an initial state the heuristic calls a dead
    // end, but a value outside the rule is an error wherever it comes.
    auto host = [](const SearchState*, const FluentIndex&) { return std::nan(""); };
    Environment env;
    auto problem = parse_anml(env, kTwoSteps);
    EXPECT_NE(outcome([&] { return zavudod::ZAvudodPlanner(env, problem, 0, host).solve(); }).find("returned nan"),
              std::string::npos);
}

}  // namespace
}  // namespace ruvel::testing
