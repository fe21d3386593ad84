// The validator refuses, as a plan that does not fit the problem, a step
// whose object or arguments lie outside their types, whether or not anything
// reads them: such a step cannot come from a plan file (the plan reader
// refuses it too) but can be built in code. It names a contradiction in an
// action's duration constraints instead of a duration equal to the one
// asked for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"
#include "export/export_test_support.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::parse_anml;
using testing::read_plan;

// Actions whose arguments nothing reads, of every kind of parameter, and an
// action of a user type.
const char* kUnread =
    "type T with { action go() { duration := 1; [end] g := true; }; };\n"
    "type U;\n"
    "instance T t1;\n"
    "instance U u1;\n"
    "fluent boolean g := false;\n"
    "action count(integer[0, 3] k) { duration := 1; [end] g := true; };\n"
    "action pick(T x) { duration := 1; [end] g := true; };\n"
    "action tilt(float[0, 2] r) { duration := 1; [end] g := true; };\n"
    "action flag(boolean q) { duration := 1; [end] g := true; };\n"
    "goal [end] g;\n";

// Gives each test the parsed kUnread problem and a way to build one-step plans in code. Building
// them here goes around the plan reader, which would refuse such steps before the validator saw
// them.
class ValidatorStepFitTest : public ::testing::Test {
protected:
    void SetUp() override { problem = parse_anml(env, kUnread); }

    // Without an object the action is looked up among the problem's own actions. With one it is
    // taken from type T, whatever the object's type is; that is how u1, an instance of U, ends up
    // in a step of go(). A null argument gives an empty argument list, not a list holding null.
    std::shared_ptr<TimeTriggeredPlan> plan_of(const char* action, Node* argument, const char* object = nullptr) {
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        std::shared_ptr<model::ActionImpl> a =
            object ? problem->user_types.at("T")->actions.at(action) : problem->actions.at(action);
        std::shared_ptr<model::InstanceImpl> instance = object ? problem->instance_map.at(object) : nullptr;
        std::vector<Node*> arguments;
        if (argument != nullptr) arguments.push_back(argument);
        // The step lasts 1, the duration that all actions of kUnread set, and its end effect
        // reaches the goal. A step that fits its types therefore makes a valid plan, and a refusal
        // can be put down to the object or the argument.
        plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, arguments, rational(1), nullptr, instance));
        return plan;
    }

    // Declared before the problem, so it is destroyed after it: members go in reverse order of
    // declaration.
    Environment env;
    std::shared_ptr<model::ProblemInstanceImpl> problem;
};

TEST_F(ValidatorStepFitTest, StepsOutsideTheirTypesAreErrorsEvenWhenNothingReadsThem) {
    auto& ef = env.expression_factory;
    Node* t1 = ef.make_instance_reference(problem->instance_map.at("t1"));
    Node* u1 = ef.make_instance_reference(problem->instance_map.at("u1"));
    struct Case {
        const char* action;
        Node* argument;
        const char* object;
        std::string error;  // empty: the plan is valid
    };
    // The opening words that the expected errors share. A row of the table holds the rest, and an
    // empty row stays empty so that it can mean a valid plan.
    const std::string misfit = "InvalidParameterError: The step ";
    // The rows probe both sides of a type. 3 is the upper bound of [0, 3] and belongs to it, while
    // 5 and -1 lie outside. 3/2 lies between the bounds but is no integer. The integer constant 2
    // is accepted for the float parameter r, whereas 1 is not accepted as a boolean. For u1 the
    // object is at fault, since go() belongs to T.
    const Case cases[] = {
        {"count", ef.make_integer_constant(3), nullptr, ""},
        {"count", ef.make_integer_constant(5), nullptr,
         "count(5) at time 0 does not fit the problem: the argument 5 is not a value of the type integer [0, 3] of "
         "parameter k"},
        {"count", ef.make_integer_constant(-1), nullptr,
         "count(-1) at time 0 does not fit the problem: the argument -1 is not a value of the type integer [0, 3] of "
         "parameter k"},
        {"count", ef.make_rational_constant(rational(integer(3), integer(2))), nullptr,
         "count(3/2) at time 0 does not fit the problem: the argument 3/2 is not a value of the type integer [0, 3] "
         "of parameter k"},
        {"count", ef.make_boolean_constant(true), nullptr,
         "count(true) at time 0 does not fit the problem: the argument true is not a value of the type integer [0, "
         "3] of parameter k"},
        {"count", t1, nullptr,
         "count(t1) at time 0 does not fit the problem: the argument t1 is not a value of the type integer [0, 3] of "
         "parameter k"},
        {"pick", t1, nullptr, ""},
        {"pick", u1, nullptr,
         "pick(u1) at time 0 does not fit the problem: the argument u1 is not a value of the type T of parameter x"},
        {"tilt", ef.make_integer_constant(2), nullptr, ""},
        {"tilt", ef.make_rational_constant(rational(integer(1), integer(2))), nullptr, ""},
        {"tilt", ef.make_rational_constant(rational(integer(5), integer(2))), nullptr,
         "tilt(5/2) at time 0 does not fit the problem: the argument 5/2 is not a value of the type float [0, 2] of "
         "parameter r"},
        {"flag", ef.make_boolean_constant(false), nullptr, ""},
        {"flag", ef.make_integer_constant(1), nullptr,
         "flag(1) at time 0 does not fit the problem: the argument 1 is not a value of the type boolean of parameter "
         "q"},
        {"go", nullptr, "t1", ""},
        {"go", nullptr, "u1",
         "u1.go() at time 0 does not fit the problem: the object u1 is not an instance of a type with the action go"},
    };
    // One validator serves the whole table, so a check that ended in an error must not change the
    // result of the next.
    TTValidator validator(env, problem);
    for (const Case& c : cases) {
        auto plan = plan_of(c.action, c.argument, c.object);
        if (c.error.empty()) {
            std::string reason;
            EXPECT_TRUE(validator.check_validity(plan, &reason)) << c.action << ": " << reason;
        } else {
            // A misfit is raised as an error, not returned as an invalid verdict with a reason.
            // error_text gives the error's kind and text as one string to compare.
            EXPECT_EQ(error_text([&] { validator.check_validity(plan); }), misfit + c.error) << c.action;
        }
    }
}

// An action whose duration is set to two numbers never runs: the failure of
// a step names the contradiction, not a duration equal to the one it holds.
TEST_F(ValidatorStepFitTest, ContradictoryDurationsAreNamed) {
    struct Case {
        const char* durations;
        const char* plan;
        std::string reason;
    };
    // Setting the duration to 1 and 2 can never be met, so the step is refused even at 1, a value
    // one of the constraints allows. In the second row the == constraint adds its 3 to the list.
    // The last row has a single set value, 2, beside a lower bound of 3; no list of values is
    // named there, just the plain message.
    const Case cases[] = {
        {"duration := 1; duration := 2;", "0: a() [1]\n",
         "The duration 1 of step a() at time 0 does not meet its duration constraints: they set the duration to 1 and "
         "2, so action a never runs!"},
        {"duration := 1; duration := 2; duration == 3;", "0: a() [2]\n",
         "The duration 2 of step a() at time 0 does not meet its duration constraints: they set the duration to 1, 2 "
         "and 3, so action a never runs!"},
        {"duration := 2;", "0: a() [3]\n", "The duration 3 of step a() at time 0 is not the action's duration 2!"},
        {"duration := 2; duration >= 3;", "0: a() [2]\n",
         "The duration 2 of step a() at time 0 does not meet its duration constraints!"},
    };
    for (const Case& c : cases) {
        // The row's text goes into the body of a() in front of the effect, so it must close its
        // own statements with semicolons.
        auto p = parse_anml(env, std::string("fluent boolean g := false;\naction a() { ") + c.durations +
                                     " [end] g := true; };\ngoal [end] g;\n");
        TTValidator validator(env, p);
        std::string reason;
        EXPECT_FALSE(validator.check_validity(read_plan(env, p, c.plan), &reason)) << c.durations;
        EXPECT_EQ(reason, c.reason) << c.durations;
    }
}

}  // namespace
}  // namespace ruvel
