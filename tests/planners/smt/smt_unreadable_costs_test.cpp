// An action's cost that reads a fluent without a value: the optimising SMT
// planner keeps the best plan it found, whose cost it could read, whatever
// number of further horizons it is asked to look at, and refuses only when
// the best plan of the first horizon with one cannot be costed.
#include <string>

#include "core/errors.h"
#include "planners/smt/smt_planner_fixture.h"

namespace ruvel::smt::testing {
namespace {

// a costs c, which only setc gives a value; a alone is a plan whose cost is
// not known, and longer horizons hold such plans beside the costed one.
const char* kSetThenRun = R"(
fluent integer[0, 10] c;
fluent boolean done := false;
action setc() { duration := 1; [end] c := 0; };
action a() :: ("cost", c) { duration := 1; [end] done := true; };
goal [end] done;
::("metric", "minimize-action-cost", 1);
)";

TEST_F(SmtPlannerTest, FurtherHorizonsKeepTheCostedPlan) {
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-max-horizon", 12L);
    auto problem = parse(kSetThenRun);
    for (long rounds : {0L, 1L, 2L, 3L, 5L}) {
        SCOPED_TRACE("rounds " + std::to_string(rounds));
        env.configuration.set_value("smt-optimization-rounds", rounds);
        std::shared_ptr<TimeTriggeredPlan> plan;
        EXPECT_NO_THROW(plan = solve(problem));
        ASSERT_NE(plan, nullptr);
        const std::string text = plan_text(*plan);
        EXPECT_NE(text.find("setc() [1]"), std::string::npos) << text;
        EXPECT_NE(text.find("a() [1]"), std::string::npos) << text;
        EXPECT_EQ(plan->size(), 2u) << text;
    }
}

// Without an action that gives c a value, the first plan's cost is unknown:
// refused, further horizons or not.
TEST_F(SmtPlannerTest, TheFirstPlanWithoutACostIsRefused) {
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-max-horizon", 8L);
    auto problem = parse(R"(
fluent integer[0, 10] c;
fluent boolean done := false;
action a() :: ("cost", c) { duration := 1; [end] done := true; };
goal [end] done;
::("metric", "minimize-action-cost", 1);
)");
    for (long rounds : {0L, 2L}) {
        env.configuration.set_value("smt-optimization-rounds", rounds);
        EXPECT_THROW(
            {
                try {
                    solve(problem);
                } catch (const InvalidParameterError& e) {
                    EXPECT_NE(std::string(e.what()).find("The cost of action a reads c, which has no value"),
                              std::string::npos)
                        << e.what();
                    throw;
                }
            },
            InvalidParameterError);
    }
}

}  // namespace
}  // namespace ruvel::smt::testing
