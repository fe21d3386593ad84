// Constants read on an action's parameters wherever a statement may read
// them (a duration, a condition, an effect's value, a fluent's argument, a
// cost), run through every planner variant: each reads the constant's value
// for the argument the step takes, as the validator does.
#include <algorithm>
#include <string>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// Two objects at distances 2 and 3, each a place of its own: the cases add
// an action go(x) that reads the constants and a goal.
std::string with_objects(const std::string& rest) {
    return R"(
type Obj;
instance Obj o1, o2;
constant integer dist(Obj x);
dist(o1) := 2;
dist(o2) := 3;
constant Obj next(Obj x);
next(o1) := o2;
next(o2) := o1;
fluent boolean here(Obj x);
[start] here(o1) := false;
[start] here(o2) := false;
)" + rest;
}

TEST(ParameterConstantsAgreement, ReadForTheStepsArguments) {
    const std::string duration =
        with_objects("action go(Obj x) { duration := dist(x); [end] here(x) := true; };\ngoal [end] here(o1);\n");
    const std::string computed_duration = with_objects(
        "action go(Obj x) { duration := 2 * dist(x) - 1; [end] here(x) := true; };\ngoal [end] here(o2);\n");
    const std::string condition = with_objects(
        "action go(Obj x) { duration := 1; [start] dist(x) <= 2; [end] here(x) := true; };\ngoal [end] here(o1);\n");
    const std::string condition_never_met = with_objects(
        "action go(Obj x) { duration := 1; [start] dist(x) <= 2; [end] here(x) := true; };\ngoal [end] here(o2);\n");
    const std::string value = with_objects(R"(
fluent integer[0, 5] n := 0;
action go(Obj x) { duration := 1; [end] n := dist(x); };
goal [end] n == 3;
)");
    const std::string argument = with_objects(
        "action go(Obj x) { duration := dist(x); [end] here(next(x)) := true; };\ngoal [end] here(o2);\n");
    const std::string cost = with_objects(R"(
action go(Obj x) :: ("cost", dist(x)) { duration := 1; [end] here(x) := true; };
goal [end] here(o1) or here(o2);
::("metric", "minimize-action-cost", 1);
)");
    const AgreementCase cases[] = {
        {"a duration", duration.c_str(),
         {Answer::Plan},
         {},
         {{"0: go(o1) [2]\n", true}, {"0: go(o1) [3]\n", false}}},
        {"a duration computed from it", computed_duration.c_str(),
         {Answer::Plan},
         {},
         {{"0: go(o2) [5]\n", true}, {"0: go(o2) [3]\n", false}}},
        {"a condition", condition.c_str(), {Answer::Plan}, {}, {{"0: go(o1) [1]\n", true}}},
        {"a condition no argument meets", condition_never_met.c_str(),
         {Answer::NoPlan},
         {},
         {{"0: go(o2) [1]\n", false}}},
        {"an effect's value", value.c_str(),
         {Answer::Plan},
         {},
         {{"0: go(o2) [1]\n", true}, {"0: go(o1) [1]\n", false}}},
        {"a fluent's argument", argument.c_str(),
         {Answer::Plan},
         {},
         {{"0: go(o1) [2]\n", true}, {"0: go(o2) [3]\n", false}}},
        {"a cost", cost.c_str(), {Answer::Plan}, {}, {{"0: go(o1) [1]\n", true}, {"0: go(o2) [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The optimising SMT planner reads the cost of each step for its argument:
// the cheaper object wins.
TEST(ParameterConstantsAgreement, OptimisedCostsReadTheArguments) {
    Environment env;
    env.configuration.set_value("smt-optimal", true);
    env.configuration.set_value("smt-max-horizon", 6L);
    auto problem = parse_anml(env, with_objects(R"(
action go(Obj x) :: ("cost", dist(x)) { duration := 1; [end] here(x) := true; };
goal [end] here(o1) or here(o2);
::("metric", "minimize-action-cost", 1);
)"));
    auto plan = as_time_triggered(smt::SmtPlanner(env, problem).solve());
    ASSERT_TRUE(plan);
    std::ostringstream text;
    plan->print(text);
    EXPECT_NE(text.str().find("go(o1)"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("go(o2)"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace ruvel::testing
