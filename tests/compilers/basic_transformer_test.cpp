/*
 * Checks the behaviour that the problem transformers share: the result problem is computed on
 * first request and then kept, and plans of the result are mapped back step by step. A small
 * transformer with a counter and a recognisable step mapping stands in for a real compiler in the
 * first two tests. The last test runs a table of the real compilers through their four mapping
 * operations with null or unknown input and compares the exact error texts, so a changed message
 * or a newly offered operation has to be entered in that table.
 */
#include "compilers/basic_transformer.h"

#include <functional>

#include "compilers/bounder.h"
#include "compilers/compiler_fixture.h"
#include "compilers/contains_compiler.h"
#include "compilers/empty_conditions_compiler.h"
#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/free_var_params_compiler.h"
#include "compilers/grounder.h"
#include "compilers/intermediate_effects_compiler.h"
#include "compilers/partial_order_compiler.h"
#include "compilers/plan_mapping.h"
#include "compilers/set_compiler.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "compilers/temporally_aware_relaxer.h"
#include "compilers/usertype_fluents_compiler.h"

namespace ruvel::testing {
namespace {

using model::BasicTransformer;
using model::PlanStepContent;

// Counts its computations; maps every step to the action "b" with the values
// reversed.
class CountingTransformer : public BasicTransformer {
public:
    // The image may be null as long as no plan step is mapped; the test that only counts
    // computations relies on this.
    CountingTransformer(const std::shared_ptr<ProblemInstanceImpl>& p, std::shared_ptr<ActionImpl> image)
        : BasicTransformer(p), image_(std::move(image)) {}

    // Hands the walk over the plan to map_plan and supplies just the content of each mapped step.
    // The last argument is the message map_plan fails with when it gets a plan it cannot convert,
    // null included.
    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override {
        return model::map_plan(
            plan,
            [&](const PlanStepContent& s) {
                // Start time and duration are not part of the returned content, so map_plan has to
                // carry them over itself. Reversing the arguments makes a step that was not mapped
                // easy to tell from one that was.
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
    // The base class calls this when the result is first asked for. Passing the input on as the
    // result lets the test compare pointers instead of problem contents.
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
    // Asking for the input must not start the computation. The two requests for the result after
    // it must together raise the counter to exactly 1.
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
    // The step at 1/2 is added first although it starts last, so the expected order can only come
    // from sorting by start time. The three steps at 0 then show that steps with equal starts stay
    // in the order they were added.
    const rational half = rational(1) / rational(2);
    plan->add_step(std::make_shared<TimeTriggeredStep>(half, a, std::vector<Node*>{t(), f()}, nullptr, nullptr));
    // The extra argument before the two null pointers is the duration, 5/2. The other steps use
    // the constructor without one and must still report no duration after mapping.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{i(1), i(2)},
                                                       rational(5) / rational(2), nullptr, nullptr));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{i(3), i(4)}, nullptr, nullptr));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{i(5), i(6)}, nullptr, nullptr));
    // The mapping returns a general plan, so the cast also checks that a time-triggered plan stays
    // time-triggered.
    auto mapped = std::dynamic_pointer_cast<TimeTriggeredPlan>(counter.map_back(plan));
    ASSERT_NE(mapped, nullptr);
    std::vector<std::string> lines;
    // Each step becomes one line of text with its start, action, arguments and, if present,
    // duration. For example, the step at 0 with arguments 1, 2 and duration 5/2 gives "0 b(2, 1)
    // [5/2]".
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

// Per compiler, what each mapping operation answers for a null plan or an
// unknown action: the compiler's plan-kind message, or the fixed refusal of
// an operation it does not offer ("-" where the operation is offered and
// needs a real action).
TEST_F(BasicTransformerTest, EveryCompilerRefusesNullPlansAndUnofferedMappings) {
    using Make = std::function<std::shared_ptr<BasicTransformer>(const std::shared_ptr<ProblemInstanceImpl>&)>;
    // The four texts belong, in order, to mapping a plan back, an action back, an action forward
    // and a plan forward. They leave out the prefix "InternalError: ", which the loop adds.
    struct Case {
        const char* name;
        Make make;
        const char* back_plan;
        const char* back_action;
        const char* forward_action;
        const char* forward_plan;
    };
    const std::string kind = "Unknown plan kind to be converted by ";
    // The table keeps bare pointers obtained with c_str(), so these strings must be declared
    // before it, outlive it and stay unchanged.
    const std::string grounder = kind + "grounder", flattener = kind + "flattener",
                      transformer = kind + "the transformer", set = kind + "the set compiler",
                      uncertainty = kind + "the temporal uncertainty compiler", bounder = kind + "bounder",
                      usertype = kind + "the usertype fluents compiler",
                      effects = kind + "intermediate effects compiler";
    // Add a row for a new compiler here. The bounder needs a second problem and gets the same one
    // again, which is enough because no row looks at a result.
    const std::vector<Case> cases = {
        {"grounder", [](auto p) { return std::make_shared<model::Grounder>(p, false, true); }, grounder.c_str(), "-",
         "-", grounder.c_str()},
        {"flattener", [](auto p) { return std::make_shared<model::Flattener>(p); }, flattener.c_str(), "-", "-",
         flattener.c_str()},
        {"forall", [](auto p) { return std::make_shared<model::ForallCompiler>(p); }, transformer.c_str(),
         "Not implemented yet!", "Not implemented yet!", transformer.c_str()},
        {"set", [](auto p) { return std::make_shared<model::SetCompiler>(p); }, set.c_str(), "-", "-", set.c_str()},
        {"free variables", [](auto p) { return std::make_shared<model::FreeVarParamsCompiler>(p); },
         transformer.c_str(), "-", "Not supported!", "Not supported!"},
        {"bounder", [](auto p) { return std::make_shared<model::Bounder>(p, p); }, bounder.c_str(), "Not supported!",
         "Not supported!", "Not supported!"},
        {"usertype fluents", [](auto p) { return std::make_shared<model::UserTypeFluentsCompiler>(p); },
         usertype.c_str(), "Not supported!", "Not supported!", "Not supported!"},
        {"empty conditions", [](auto p) { return std::make_shared<model::EmptyConditionsCompiler>(p); },
         transformer.c_str(), "-", "-", transformer.c_str()},
        {"partial order", [](auto p) { return std::make_shared<model::PartialOrderCompiler>(p); },
         transformer.c_str(), "-", "-", transformer.c_str()},
        {"temporal uncertainty", [](auto p) { return std::make_shared<model::TemporalUncertaintyCompiler>(p); },
         uncertainty.c_str(), "-", "-", uncertainty.c_str()},
        {"intermediate effects",
         [](auto p) { return std::make_shared<model::IntermediateEffectsCompiler>(p, rational(1)); },
         effects.c_str(), "Not supported!", "Not supported!", "Not supported!"},
        {"contains", [](auto p) { return std::make_shared<model::ContainsCompiler>(p); }, transformer.c_str(),
         "Not implemented yet!", "Not implemented yet!", "Not supported!"},
        {"relaxer", [](auto p) { return std::make_shared<model::TemporallyAwareRelaxer>(p); },
         "Map back not implemented!", "Map back not implemented!", "Map forward not implemented!",
         "Not supported!"},
    };
    auto a = action("a", {}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every compiler gets a problem of its own around the shared action. The test never asks
        // for the result problem, so the refusals must also come from a compiler that has only
        // been constructed.
        auto compiler = c.make(problem({{a}}));
        const std::string prefix = "InternalError: ";
        EXPECT_EQ(error_text([&] { compiler->map_back(std::shared_ptr<Plan>()); }), prefix + c.back_plan);
        EXPECT_EQ(error_text([&] { compiler->map_forward(std::shared_ptr<TimeTriggeredPlan>()); }),
                  prefix + c.forward_plan);
        // The conversion to std::string makes this a comparison of text; comparing the two char
        // pointers would compare addresses.
        if (std::string(c.back_action) != "-") {
            EXPECT_EQ(error_text([&] { compiler->map_back(nullptr, a, {}); }), prefix + c.back_action);
        }
        if (std::string(c.forward_action) != "-") {
            EXPECT_EQ(error_text([&] { compiler->map_forward(nullptr, a, {}); }), prefix + c.forward_action);
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
