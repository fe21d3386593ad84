// The agreement table's own check: a problem every planner solves, with a
// plan the validator must accept and one it must refuse.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

TEST(AgreementTest, EveryPlannerSolvesOneActionToTheGoal) {
    expect_agreement({"one action",
                      R"(
fluent boolean p := false;
action a() { duration := 1; [end] p := true; };
goal [end] p;
)",
                      {Answer::Plan},
                      {},
                      {{"0: a() [1]\n", true}, {"0: a() [2]\n", false}}});
}

}  // namespace
}  // namespace ruvel::testing
