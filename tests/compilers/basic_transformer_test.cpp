#include "compilers/basic_transformer.h"

#include "compilers/compiler_fixture.h"
#include "compilers/plan_mapping.h"

namespace ruvel::testing {
namespace {

using model::BasicTransformer;
using model::PlanStepContent;

// Counts its computations; maps every step to the action "b" with the values
// reversed.
class CountingTransformer : public BasicTransformer {
public:
    CountingTransformer(const std::shared_ptr<ProblemInstanceImpl>& p, std::shared_ptr<ActionImpl> image)
        : BasicTransformer(p), image_(std::move(image)) {}

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override {
        return model::map_plan(
            plan,
            [&](const PlanStepContent& s) {
                return PlanStepContent{image_, {s.parameters.rbegin(), s.parameters.rend()}, s.post_condition, s.instance};
            },
            "Unknown plan kind to be converted by the counter");
    }
    ActionTuple map_back(std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>, std::vector<Node*>) const override {
        throw InternalError("Not supported!");
    }
    std::vector<ActionImage> map_forward(std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
                                         std::vector<Node*>) const override {
        throw InternalError("Not supported!");
    }
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan>) const override {
        throw InternalError("Not supported!");
    }
    void do_computation() override {
        ++computations;
        result_problem = input_problem;
    }

    int computations = 0;

private:
    std::shared_ptr<ActionImpl> image_;
};

class BasicTransformerTest : public CompilerFixture {};

TEST_F(BasicTransformerTest, TheResultIsComputedOnceAndOnlyWhenAsked) {
    auto p = problem({});
    CountingTransformer counter(p, nullptr);
    EXPECT_EQ(counter.computations, 0);
    EXPECT_EQ(counter.get_input_problem(), p);
    EXPECT_EQ(counter.get_result_problem(), p);
    EXPECT_EQ(counter.get_result_problem(), p);
    EXPECT_EQ(counter.computations, 1);
}

TEST_F(BasicTransformerTest, TimeTriggeredStepsKeepTimesDurationsAndOrder) {
    auto a = action("a", {param("x", boolean), param("y", boolean)}, {});
    auto b = action("b", {}, {});
    CountingTransformer counter(problem({{a, b}}), b);
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    const rational half = rational(1) / rational(2);
    plan->add_step(std::make_shared<TimeTriggeredStep>(half, a, std::vector<Node*>{t(), f()}, nullptr, nullptr));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{i(1), i(2)},
                                                       rational(5) / rational(2), nullptr, nullptr));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{i(3), i(4)}, nullptr, nullptr));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{i(5), i(6)}, nullptr, nullptr));
    auto mapped = std::dynamic_pointer_cast<TimeTriggeredPlan>(counter.map_back(plan));
    ASSERT_NE(mapped, nullptr);
    std::vector<std::string> lines;
    for (const auto& [start, steps] : mapped->steps()) {
        for (const auto& s : steps) {
            lines.push_back(text(start) + " " + s->action()->name() + "(" + names(s->parameters()) + ")" +
                            (s->has_duration() ? " [" + text(s->duration()) + "]" : ""));
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"0 b(2, 1) [5/2]", "0 b(4, 3)", "0 b(6, 5)", "1/2 b(false, true)"}));
    EXPECT_EQ(error_text([&] { counter.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the counter");
}

}  // namespace
}  // namespace ruvel::testing
