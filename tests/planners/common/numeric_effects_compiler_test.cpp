// Increase and decrease effects become assignments for the simple planner.
#include "planners/common/numeric_effects_compiler.h"

#include "model/action.h"
#include "model/time_triggered_plan.h"
#include "planners/zavudod/zavudod_fixture.h"

namespace ruvel::testing {
namespace {

using NumericEffectsTest = ZavudodTest;

// The fuel admits two drives: energy goes 25, 15, 5, and a third would need -5, outside the
// fluent's range. The bound of 5 on trips is never what stops a plan here. rest() has no increase
// or decrease, so it serves as the action the rewriting must leave alone.
const char* const kEnergy = R"(
fluent integer[0, 100] energy := 25;
fluent integer[0, 5] trips := 0;
fluent boolean home := false;
action drive() { duration := 10; [start] energy :-= 10; [end] trips :+= 1; };
action rest() { duration := 1; [start] home := true; };
goal [end] trips == 2;
)";

TEST_F(NumericEffectsTest, RewritesActionEffectsAndKeepsOtherActions) {
    auto input = parse(kEnergy);
    EXPECT_TRUE(planning::has_numeric_effects(*input));
    planning::NumericEffectsCompiler compiler(input);
    auto result = compiler.get_result_problem();
    std::vector<std::string> drive;
    for (Node* e : result->actions.at("drive")->expressions) drive.push_back(text(e));
    EXPECT_EQ(drive, (std::vector<std::string>{"(duration := 10)", "[start] (energy := (energy - 10))",
                                               "[end] (trips := (trips + 1))"}));
    // Unlike drive, which is compared as text, rest and the problem's expressions are compared
    // with the input's own entries.
    EXPECT_EQ(result->actions.at("rest"), input->actions.at("rest"));
    EXPECT_EQ(result->expressions, input->expressions);
    // Plans come back over the input's actions.
    auto plan = std::make_shared<POTPlan>(env);
    // The step names the rewritten drive, so the check below passes only if map_back exchanges it
    // for the input's action.
    plan->add_step(rational(0), result->actions.at("drive"), {}, rational(10), nullptr, nullptr);
    auto back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(plan));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ((*back->steps().begin())->action, input->actions.at("drive"));
}

TEST_F(NumericEffectsTest, SimplePlannerSolvesWithTheRewrittenEffects) {
    auto plan = solve(kEnergy, "hmax");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(step_names(*plan), (std::vector<std::string>{"drive()", "drive()"}));
    // A third trip would take the energy below 0: no plan.
    std::string three(kEnergy);
    // 10 is the length of "trips == 2"; if kEnergy stops containing that text, find gives npos and
    // replace throws.
    three.replace(three.find("trips == 2"), 10, "trips == 3");
    // A separate environment keeps this heuristic setting out of the fixture's one, which the
    // first solve used.
    Environment own;
    own.configuration.set_value("zavudod-heuristic", std::string("blind"));
    EXPECT_EQ(Planner(own, parse_anml(own, three), 0, {}).solve(), nullptr);
}

}  // namespace
}  // namespace ruvel::testing
