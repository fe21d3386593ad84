// What the plan printer writes, the plan reader reads back to the same plan:
// every kind of argument a step of the problem can hold (Booleans, negative
// and huge integers, negative fractions and whole rationals, instances, an
// instance named true), steps of objects, and times and durations of every
// size, printed exactly and rounded.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"
#include "parsers/anml_test_support.h"
#include "parsers/ttp_parser.h"

namespace ruvel {
namespace {

// Builds a plan in memory, prints it, reads the text back and prints the result again, so that
// printer and reader check each other. The fixture's problem has an action for each kind of
// parameter, and the type R has one for steps of objects. Plan and reader share one environment
// and one problem, which is what lets the test compare arguments and instances by identity. The
// precision setting in that environment decides how times are printed, so it is set before each
// print.
class PlanTextRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        problem = testing::parse_anml(env, "type R with { action go(integer[-5, 5] k) { duration := 1; }; };"
                                           "instance R r, s;"
                                           "action flag(boolean b) { duration := 1; };"
                                           "action step(integer[-3, 3] k) { duration := 1; };"
                                           "action count(integer i) { duration := 1; };"
                                           "action tilt(float[-2, 1/2] x) { duration := 1; };"
                                           "action move(R a, R b) { duration := 1; };");
        // This name is spelled like the Boolean in flag(true), so the text move(r, true) must give
        // back an instance while flag(true) gives back a Boolean.
        problem->add_instance(env.model_factory->make_instance("true", problem->user_types.at("R")));
    }

    std::string printed(const TimeTriggeredPlan& plan) {
        std::ostringstream out;
        plan.print(out);
        return out.str();
    }

    std::shared_ptr<TimeTriggeredPlan> read(const std::string& text) {
        TTPParser parser(env, problem);
        std::istringstream in(text);
        return parser.parse(in);
    }

    // Without an object the action is looked up among the problem's own and the step's instance
    // stays null; with one, the action comes from type R and the instance from the problem. A
    // misspelt name throws from at() instead of adding a broken step.
    void add(TimeTriggeredPlan& plan, const rational& start, const char* action, std::vector<Node*> arguments,
             const rational& duration, const char* object = nullptr) {
        std::shared_ptr<model::ActionImpl> a;
        std::shared_ptr<model::InstanceImpl> instance;
        if (object != nullptr) {
            instance = problem->instance_map.at(object);
            a = problem->user_types.at("R")->actions.at(action);
        } else {
            a = problem->actions.at(action);
        }
        plan.add_step(std::make_shared<TimeTriggeredStep>(start, a, arguments, duration, nullptr, instance));
    }

    // Members are destroyed in reverse order, so the problem goes before the environment it was
    // built in.
    Environment env;
    std::shared_ptr<model::ProblemInstanceImpl> problem;
};

TEST_F(PlanTextRoundTripTest, PrintedPlansReadBackToTheSamePlan) {
    auto& ef = env.expression_factory;
    // Digits are passed as text because the values used below, such as 98765432109876543210, do
    // not fit in a 64-bit integer.
    auto integer_of = [&](const char* digits) { return ef.make_integer_constant(integer(digits)); };
    auto rational_of = [&](long n, long d) { return ef.make_rational_constant(rational(integer(n), integer(d))); };
    auto instance = [&](const char* name) { return ef.make_instance_reference(problem->instance_map.at(name)); };

    TimeTriggeredPlan plan(env);
    add(plan, 0, "flag", {ef.make_boolean_constant(true)}, 1);
    add(plan, 0, "flag", {ef.make_boolean_constant(false)}, 0);
    // A start of 1/3 has no finite decimal form, so only the exact printing can bring it back
    // unchanged.
    add(plan, rational(integer(1), integer(3)), "step", {ef.make_integer_constant(-3)}, rational(integer(7), integer(2)));
    add(plan, 2, "step", {ef.make_integer_constant(0)}, 1);
    add(plan, 2, "count", {integer_of("-123456789012345678901234567890")}, 1);
    add(plan, 2, "count", {integer_of("98765432109876543210")}, 1);
    add(plan, 3, "tilt", {rational_of(-3, 2)}, 1);
    // This value and the next are whole numbers for a float parameter, one made as a rational and
    // one as an integer. The exact pass wants the same node back for both. Here -2 is also the
    // lower end of the range, as 1/2 is the upper end.
    add(plan, 3, "tilt", {rational_of(-2, 1)}, 1);
    add(plan, 3, "tilt", {ef.make_integer_constant(-1)}, 1);
    add(plan, 3, "tilt", {rational_of(1, 2)}, 1);
    add(plan, 4, "move", {instance("r"), instance("true")}, 1);
    add(plan, 5, "go", {ef.make_integer_constant(-5)}, 1, "s");
    add(plan, 5, "go", {ef.make_integer_constant(5)}, 1, "true");
    add(plan, rational(integer("123456789012"), integer(7)), "flag", {ef.make_boolean_constant(true)},
        rational(integer("98765432109876"), integer(1000)));
    add(plan, rational(integer(1), integer(1000)), "flag", {ef.make_boolean_constant(false)}, 1);

    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "exact" : "rounded");
        env.configuration.set_value("rational-precision", exact);
        const std::string text = printed(plan);
        std::shared_ptr<TimeTriggeredPlan> again;
        // A fatal check, since a failed read would leave the pointer null for the lines below.
        ASSERT_NO_THROW(again = read(text)) << text;
        EXPECT_EQ(again->size(), plan.size());
        // Comparing texts works in both passes: a rounded time differs from the original, but once
        // read back it must print the same again.
        EXPECT_EQ(printed(*again), text);
        if (exact) {
            // Exact times and durations come back as they were, and each
            // argument as the very node.
            auto it = again->steps().begin();
            for (const auto& [start, steps] : plan.steps()) {
                // Both fatal checks in this loop guard what follows them: this one the use of the
                // iterator, the next one the indexing of its steps.
                ASSERT_NE(it, again->steps().end());
                EXPECT_EQ(it->first, start);
                ASSERT_EQ(it->second.size(), steps.size());
                for (std::size_t i = 0; i < steps.size(); ++i) {
                    EXPECT_EQ(it->second[i]->duration(), steps[i]->duration());
                    EXPECT_EQ(it->second[i]->parameters(), steps[i]->parameters()) << text;
                    EXPECT_EQ(it->second[i]->instance(), steps[i]->instance());
                }
                ++it;
            }
        }
    }
    // Rounded times are written in decimal, also when large.
    env.configuration.set_value("rational-precision", false);
    // 123456789012/7 is 17636684144.571..., printed as 17636684144.57, and 98765432109876/1000 is
    // 98765432109.876, printed as 98765432109.88. An exponent form or a lost digit would fail
    // here.
    EXPECT_NE(printed(plan).find("17636684144.57: flag(true) [98765432109.88]\n"), std::string::npos)
        << printed(plan);
}

}  // namespace
}  // namespace ruvel
