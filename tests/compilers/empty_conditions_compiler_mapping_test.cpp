/*
 * Checks how EmptyConditionsCompiler carries plans and single actions between an input problem and
 * its split result. The fixture compiles one problem with two actions, and the tests hand it
 * time-triggered and partial-order plans built step by step. Going forward, a step's duration
 * picks the variant; going back, a variant is replaced by its source action, and an action from
 * the wrong side raises InternalError. Both directions read the tables that do_computation fills,
 * so the fixture runs it before it looks up the variants.
 */
#include "compilers/empty_conditions_compiler.h"
#include "model/partial_order_temporal_plan.h"
#include "model/time_triggered_plan.h"
#include "temporal_compiler_fixture.h"

namespace ruvel::model::testing {
namespace {

// An action a over [1, 10] with a condition over [start + 2, end - 3]: its
// variants a0 and a1 cover [1, 5) and [5, 10]; b has no threshold.
class EmptyConditionsMappingTest : public TemporalCompilerTest {
protected:
    // The split lies where start + 2 meets end - 3, at duration 2 + 3 = 5. do_computation has to
    // come before the lookups below, because before it the compiler has no entry for a or b.
    EmptyConditionsMappingTest() {
        a = action("a", {dur_ge(1), dur_le(10), closed(s(2), e(3), ref(p))});
        b = action("b", {at_time(start(), ref(q))});
        compiler = std::make_unique<EmptyConditionsCompiler>(problem({a, b}));
        compiler->do_computation();
        // Variants are read by position: index 0 is the shorter duration range, index 1 the longer
        // one. b is not split, yet it is copied because a changed, so it has a variant b1 of its
        // own.
        a0 = compiler->get_variants().at(a)[0].first;
        a1 = compiler->get_variants().at(a)[1].first;
        b1 = compiler->get_variants().at(b)[0].first;
    }

    // Gives the step a duration in each case, as the int is turned into a rational. Steps without
    // a duration are built by hand in the tests, with nullptr in that place.
    std::shared_ptr<TimeTriggeredStep> step(int start_time, ActionPtr act, int duration, Node* post = nullptr,
                                            std::shared_ptr<InstanceImpl> instance = nullptr) {
        return std::make_shared<TimeTriggeredStep>(rational(start_time), act, std::vector<Node*>{}, rational(duration),
                                                   post, instance);
    }

    // "<start> <action> <duration or -> <has post> <has instance>" per step in plan order.
    static std::vector<std::string> lines(const TimeTriggeredPlan& plan) {
        std::vector<std::string> result;
        // Start times come in ascending order, whatever the order of adding, and steps that share
        // a time keep the order in which they were added. The expected lists below rely on both.
        for (const auto& [start_time, steps] : plan.steps()) {
            for (const auto& st : steps) {
                std::ostringstream out;
                out << start_time << " " << st->action()->name() << " ";
                if (st->has_duration())
                    out << st->duration();
                else
                    out << "-";
                out << (st->post_condition() ? " post" : "") << (st->instance() ? " instance" : "");
                result.push_back(out.str());
            }
        }
        return result;
    }

    ActionPtr a, b, a0, a1, b1;
    std::unique_ptr<EmptyConditionsCompiler> compiler;
};

TEST_F(EmptyConditionsMappingTest, ForwardTakesTheFirstVariantWhoseConditionHolds) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // Forward drops the post condition and the instance of this step: its expected line is "0 a0
    // 4" with no suffix. The duration 4 is below 5, so a0 is taken, while 5 in the next step
    // already belongs to a1.
    plan->add_step(step(0, a, 4, ref(p), r1));
    plan->add_step(step(0, a, 5));
    // 12 lies outside [1, 10], so the condition of neither variant holds. The step is left out
    // without an error, which is why six steps become five.
    plan->add_step(step(1, a, 12));
    plan->add_step(step(2, a, 10));
    plan->add_step(step(3, b, 7));
    // A step without a duration is given duration 0 on the way forward, hence "4 b1 0" and not "4
    // b1 -".
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(4), b, std::vector<Node*>{}, nullptr, nullptr));
    auto forward = compiler->map_forward(plan);
    EXPECT_EQ(&forward->env(), &env);
    EXPECT_EQ(lines(*forward), (std::vector<std::string>{"0 a0 4", "0 a1 5", "2 a1 10", "3 b1 7", "4 b1 0"}));
    EXPECT_EQ(plan->size(), 6u);
}

TEST_F(EmptyConditionsMappingTest, ForwardRefusesAnUnknownAction) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // a0 belongs to the result problem, so it is no valid input for the forward direction.
    plan->add_step(step(0, a0, 4));
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_forward(plan); }),
              "InternalError: Found an action that is unknown to the transformer!");
}

TEST_F(EmptyConditionsMappingTest, BackKeepsTimesDurationsPostConditionsAndInstances) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(step(2, a1, 6, ref(q), r1));
    plan->add_step(step(0, a0, 3));
    // Unlike the forward direction, mapping back leaves a missing duration missing: the expected
    // line is "2 b -".
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(2), b1, std::vector<Node*>{ref(x)}, nullptr, nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler->map_back(plan));
    ASSERT_TRUE(back);
    EXPECT_EQ(lines(*back), (std::vector<std::string>{"0 a 3", "2 a 6 post instance", "2 b -"}));
    const auto& at_two = back->steps().at(rational(2));
    EXPECT_EQ(at_two[0]->post_condition(), ref(q));
    EXPECT_EQ(at_two[0]->instance(), r1);
    EXPECT_EQ(at_two[1]->parameters(), std::vector<Node*>{ref(x)});
    // The comparison is by pointer: the mapped plan holds a new step and does not reuse the one
    // from the given plan.
    EXPECT_NE(at_two[0], plan->steps().at(rational(2))[0]);
}

TEST_F(EmptyConditionsMappingTest, BackRefusesAStepOverAnUnknownActionInEitherPlanKind) {
    // A time-triggered plan from another problem must not come back short
    // of steps as if it were mapped.
    auto timed = std::make_shared<TimeTriggeredPlan>(env);
    // The known step comes first, so the refusal must also happen after a step has already been
    // mapped. The second step uses the input action a, which is unknown on the result side.
    timed->add_step(step(0, a0, 3));
    timed->add_step(step(1, a, 3));
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(timed); }),
              "InternalError: Found an action that is unknown to the transformer!");
    auto ordered = std::make_shared<POTPlan>(env);
    ordered->add_step(rational(0), a, {}, rational(3), nullptr, nullptr);
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(ordered); }),
              "InternalError: Found an action that is unknown to the transformer!");
}

TEST_F(EmptyConditionsMappingTest, BackRenumbersPartialOrderStepsAndCarriesPrecedences) {
    auto plan = std::make_shared<POTPlan>(env);
    auto first = plan->add_step(rational(1), a0, {}, rational(3), ref(p), r1);
    auto second = plan->add_step(rational(0), b1, {}, nullptr, nullptr);
    plan->add_precedence(first, second);
    auto back = std::dynamic_pointer_cast<POTPlan>(compiler->map_back(plan));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    // The order of steps() is not relied on, so each step is put in its slot by its action.
    // Anything that is not a lands in new_second, which is why its action is checked against b
    // afterwards.
    POTPlan::StepPtr new_first, new_second;
    std::vector<unsigned long> ids;
    for (const auto& st : back->steps()) {
        ids.push_back(st->id);
        (st->action == a ? new_first : new_second) = st;
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<unsigned long>{1, 2}));
    ASSERT_TRUE(new_first && new_second);
    EXPECT_EQ(new_second->action, b);
    EXPECT_TRUE(new_first->has_duration);
    EXPECT_EQ(new_first->duration, rational(3));
    EXPECT_EQ(new_first->delay, rational(1));
    EXPECT_EQ(new_first->post_condition, ref(p));
    EXPECT_EQ(new_first->instance, r1);
    EXPECT_FALSE(new_second->has_duration);
    // The precedence must link the new steps with each other; a link that still named a step of
    // the given plan would fail here.
    EXPECT_EQ(back->predecessors_of(new_second), POTPlan::StepSet{new_first});
    EXPECT_TRUE(back->predecessors_of(new_first).empty());
}

TEST_F(EmptyConditionsMappingTest, EmptyPlansMapToEmptyPlansOfTheSameKind) {
    auto timed = std::make_shared<TimeTriggeredPlan>(env);
    auto ordered = std::make_shared<POTPlan>(env);
    EXPECT_EQ(compiler->map_forward(timed)->size(), 0u);
    auto back_timed = compiler->map_back(timed);
    auto back_ordered = compiler->map_back(ordered);
    EXPECT_TRUE(std::dynamic_pointer_cast<TimeTriggeredPlan>(back_timed));
    EXPECT_TRUE(std::dynamic_pointer_cast<POTPlan>(back_ordered));
    EXPECT_EQ(back_timed->size() + back_ordered->size(), 0u);
}

TEST_F(EmptyConditionsMappingTest, NullPlansAreRefused) {
    const std::string message = "InternalError: Unknown plan kind to be converted by the transformer";
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(std::shared_ptr<Plan>()); }), message);
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_forward(std::shared_ptr<TimeTriggeredPlan>()); }),
              message);
}

TEST_F(EmptyConditionsMappingTest, SingleActionsMapToTheirSourceAndToEveryVariant) {
    std::vector<Node*> args{ref(x)};
    auto [instance, source, params] = compiler->map_back(r1, a1, args);
    EXPECT_EQ(instance, r1);
    EXPECT_EQ(source, a);
    EXPECT_EQ(params, args);
    // A single action comes without a duration to choose by, so all variants are returned, each
    // with its duration condition as the fourth element for the caller to test.
    auto images = compiler->map_forward(r1, a, args);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(std::get<1>(images[0]), a0);
    EXPECT_EQ(std::get<1>(images[1]), a1);
    EXPECT_EQ(std::get<0>(images[1]), r1);
    EXPECT_EQ(std::get<2>(images[1]), args);
    EXPECT_EQ(std::get<3>(images[1]), compiler->get_variants().at(a)[1].second);
    const std::string unknown = "InternalError: Found an action that is unknown to the transformer!";
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(nullptr, a, {}); }), unknown);
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_forward(nullptr, a0, {}); }), unknown);
}

TEST_F(EmptyConditionsMappingTest, BeforeComputingNothingIsKnown) {
    // do_computation is left out on purpose: mapping does not start the computation by itself. An
    // empty plan still passes, since it has no action to look up.
    EmptyConditionsCompiler fresh(problem({a}));
    auto timed = std::make_shared<TimeTriggeredPlan>(env);
    timed->add_step(step(0, a, 3));
    const std::string unknown = "InternalError: Found an action that is unknown to the transformer!";
    EXPECT_EQ(error_text<InternalError>([&] { fresh.map_forward(timed); }), unknown);
    EXPECT_EQ(error_text<InternalError>([&] { fresh.map_back(timed); }), unknown);
    EXPECT_EQ(error_text<InternalError>([&] { fresh.map_forward(nullptr, a, {}); }), unknown);
    EXPECT_EQ(fresh.map_back(std::make_shared<TimeTriggeredPlan>(env))->size(), 0u);
}

TEST_F(EmptyConditionsMappingTest, UnchangedProblemMapsEveryStepToItself) {
    EmptyConditionsCompiler unchanged(problem({b}));
    unchanged.do_computation();
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(step(1, b, 9, ref(p), r1));
    auto forward = unchanged.map_forward(plan);
    // Even when b maps to itself, the forward direction drops the post condition and the instance,
    // while the way back keeps both.
    EXPECT_EQ(lines(*forward), std::vector<std::string>{"1 b 9"});
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(unchanged.map_back(plan));
    EXPECT_EQ(lines(*back), std::vector<std::string>{"1 b 9 post instance"});
}

}  // namespace
}  // namespace ruvel::model::testing
