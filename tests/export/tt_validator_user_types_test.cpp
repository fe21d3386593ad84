// The validator's failures for problems whose user types own fluents and
// actions name the members as the problem writes them (r1.pos, a member
// action's own pos), not as the flattened problem the plan is checked on
// does; a step of a member action names its object, or is refused naming
// the action and its type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::parse_anml;
using testing::read_plan;

// Robots own their position and the step that moves them; arms another
// action named step. r3 starts without a position.
const char* kRobots = R"(
type Robot with {
    fluent integer[0, 10] pos;
    constant integer speed;
    action step() {
        duration := 2;
        [start] pos < 3;
        [end] pos :+= speed;
    };
};
type Arm with {
    fluent boolean up;
    action step() { duration := 1; [end] up := true; };
};
instance Robot r1, r2, r3;
instance Arm a1;
r1.speed := 1;
r2.speed := 1;
r3.speed := 1;
[start] r1.pos := 0;
[start] r2.pos := 3;
[start] a1.up := false;
goal [end] r1.pos == 2 and a1.up;
)";

TEST(ValidatorUserTypes, FailuresNameMembersAsTheProblemWritesThem) {
    struct Case {
        const char* name;
        const char* plan;
        std::string reason;  // empty: the plan is valid
    };
    const Case cases[] = {
        {"valid", "0: r1.step() [2]\n2.01: r1.step() [2]\n0: a1.step() [1]\n", ""},
        {"two writes of one member at one time", "0: r1.step() [2]\n0: r1.step() [2]\n0: a1.step() [1]\n",
         "Double effect on r1.pos: [end] (pos :+= speed) of step r1.step() at time 0 and [end] (pos :+= speed) of "
         "step r1.step() at time 0 both happen at time 2!"},
        {"a goal on members", "0: r1.step() [2]\n", "Condition [end] ((r1.pos == 2) and a1.up) of the problem is "
                                                    "violated at time 3!"},
        {"a member action's condition on its own member", "0: r2.step() [2]\n",
         "Condition [start] (pos < 3) of step r2.step() at time 0 is violated at time 0!"},
        {"a member without a value", "0: r3.step() [2]\n",
         "Fluent r3.pos has no value at time 0, when [start] (pos < 3) of step r3.step() at time 0 reads it!"},
    };
    for (const Case& c : cases) {
        Environment env;
        auto problem = parse_anml(env, kRobots);
        TTValidator validator(env, problem);
        std::string reason;
        EXPECT_EQ(validator.check_validity(read_plan(env, problem, c.plan), &reason), c.reason.empty()) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

// A step names its object's action: both types have a step, each read on
// its own objects.
TEST(ValidatorUserTypes, StepsOfMemberActionsNameTheirObject) {
    Environment env;
    auto problem = parse_anml(env, kRobots);
    auto plan = read_plan(env, problem, "0: a1.step() [1]\n");
    ASSERT_EQ(plan->size(), 1u);
    EXPECT_EQ(plan->steps().begin()->second.front()->action(), problem->user_types.at("Arm")->actions.at("step"));

    EXPECT_EQ(error_text([&] { read_plan(env, problem, "0: step() [2]\n"); }),
              "ParserError: The step does not fit the problem: the action step belongs to type Arm and the step "
              "names no object of it at line 1");

    // Built in code, without an object.
    auto code = std::make_shared<TimeTriggeredPlan>(env);
    code->add_step(std::make_shared<TimeTriggeredStep>(
        rational(0), problem->user_types.at("Robot")->actions.at("step"), std::vector<Node*>{}, rational(2), nullptr,
        nullptr));
    EXPECT_EQ(error_text([&] { TTValidator(env, problem).check_validity(code); }),
              "InvalidParameterError: The step step() at time 0 does not fit the problem: the action step belongs to "
              "type Robot and the step names no object of it");
}

}  // namespace
}  // namespace ruvel
