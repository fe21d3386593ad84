/*
 * Checks how Grounder carries actions and whole plans between a lifted problem and its ground
 * form. The fixture grounds a small problem once; the tests then build steps over ground actions
 * and map them back, or over lifted actions and map them forward, and mostly compare printed text.
 * Both directions look actions up in tables that grounding fills, so get_result_problem has to run
 * before a plan with steps can be mapped. Errors are compared by their exact message.
 */
#include <ostream>

#include "compilers/compiler_fixture.h"
#include "compilers/grounder.h"
#include "model/other_plan.h"

namespace ruvel::testing {
namespace {

using model::Grounder;

// A null action is printed as "<null>", so a mapping that yields no action shows up as a text
// difference and not as a crash.
std::string step_text(const std::shared_ptr<ActionImpl>& action, const std::vector<Node*>& params) {
    std::string out = action ? action->name() : "<null>";
    out += "(";
    for (std::size_t k = 0; k < params.size(); ++k) out += (k ? ", " : "") + text(params[k]);
    return out + ")";
}

// "start: action(args) [duration] post instance" per step, in plan order.
std::vector<std::string> steps_text(const TimeTriggeredPlan& plan) {
    std::vector<std::string> out;
    // Steps are grouped by start time, so a line takes its start from the group and the rest from
    // the step.
    for (const auto& [start, steps] : plan.steps()) {
        for (const auto& s : steps) {
            std::string line = text(start) + ": " + step_text(s->action(), s->parameters());
            // Duration, condition and instance are optional and are printed when present. A step
            // that loses or gains one of them in a mapping therefore gives a different line.
            if (s->has_duration()) line += " [" + text(s->duration()) + "]";
            if (s->post_condition()) line += " post " + text(s->post_condition());
            if (s->instance()) line += " on " + s->instance()->name();
            out.push_back(line);
        }
    }
    return out;
}

// Grounds one problem whose three actions cover the kinds of parameter lists: move mixes a finite
// and an infinite parameter, tick has none, and flip has a finite one alone.
class GrounderMappingTest : public CompilerFixture {
protected:
    GrounderMappingTest() {
        robot = user_type("robot");
        r1 = instance("r1", robot);
        r2 = instance("r2", robot);
        // move(r: robot, d: rational), tick(), flip(b: boolean)
        auto x = param("x", robot);
        at = fluent("at", boolean, {x});
        move = action("move", {param("r", robot), param("d", rational_type())}, {});
        tick = action("tick", {}, {});
        flip = action("flip", {param("b", boolean)}, {});
        input = problem({{move, tick, flip}, {at}, {}, {r1, r2}, {robot}});
        // The first flag grounds the fluents too, which turns at into at_0 and at_1; the second
        // turns pruning on.
        grounder = std::make_shared<Grounder>(input, true, true);
        // This call does the grounding and fills the tables behind map_back and map_forward, so it
        // belongs in the constructor, ahead of the test bodies.
        result = grounder->get_result_problem();
    }

    // Looks up a ground action by its numbered name. The numbers follow the order of the values:
    // move_0 is r1 and move_1 is r2, flip_0 is true and flip_1 is false.
    const std::shared_ptr<ActionImpl>& ground(const char* name) { return result->actions.at(name); }

    std::shared_ptr<UserTypeImpl> robot;
    std::shared_ptr<InstanceImpl> r1, r2;
    std::shared_ptr<FluentImpl> at;
    std::shared_ptr<ActionImpl> move, tick, flip;
    std::shared_ptr<ProblemInstanceImpl> input, result;
    std::shared_ptr<Grounder> grounder;
};

TEST_F(GrounderMappingTest, SingleActionMapsBackWithMergedValues) {
    struct Case {
        const char* action;
        // Values for the parameters the ground action still has. Their count must match exactly:
        // move_1 still has d and takes one value, tick takes none.
        std::vector<Node*> remaining;
        const char* expected;
    };
    // In the first row move_1 already fixes r to r2, and the value 5/2 fills the open parameter d,
    // which gives move(r2, 5/2).
    const std::vector<Case> cases = {
        {"move_1", {ef.make_rational_constant(rational(5) / rational(2))}, "move(r2, 5/2)"},
        {"move_0", {i(3)}, "move(r1, 3)"},
        {"tick", {}, "tick()"},
        {"flip_1", {}, "flip(false)"},
        {"move_1", {}, "InternalError: Missing parameters initialization in grounder map-back!"},
        {"move_1", {i(1), i(2)}, "InternalError: Missing parameters initialization in grounder map-back!"},
        {"tick", {i(1)}, "InternalError: Missing parameters initialization in grounder map-back!"},
    };
    for (const Case& c : cases) {
        std::string outcome;
        std::string error = error_text([&] {
            auto [instance_out, action, values] = grounder->map_back(r1, ground(c.action), c.remaining);
            // The instance is passed through unchanged when a single action is mapped back. Whole
            // plans differ: their mapped steps carry no instance.
            EXPECT_EQ(instance_out, r1);
            outcome = step_text(action, values);
        });
        // error_text yields "no error" when nothing was thrown, so one expected string can hold
        // either the mapped step or the message.
        EXPECT_EQ(error == "no error" ? outcome : error, c.expected);
    }
    // The lifted move is not a ground action, so the lookup fails before its missing values
    // matter.
    EXPECT_EQ(error_text([&] { grounder->map_back(nullptr, move, {}); }),
              "InternalError: Found an action that is unknown to the transformer!");
}

TEST_F(GrounderMappingTest, MergeFollowsTheDeclarationOrderOfTheParameters) {
    auto x = param("x", int_range(0, 1));
    auto y = param("y", boolean);
    auto z = param("z", rational_type());
    auto xyz = action("xyz", {x, y, z}, {});
    // The infinite z stands first here and last in xyz. The same tuple and the same value 7 must
    // land in other positions, which a mapping that just appends the open values would get wrong.
    auto zxy = action("zxy", {param("z", rational_type()), param("x", int_range(0, 1)), param("y", boolean)}, {});
    auto p = problem({{xyz, zxy}});
    Grounder g(p, false, true);
    // With x in 0..1 and y in true, false, the tuples 0 to 3 are (0, true), (1, true), (0, false)
    // and (1, false).
    const auto& actions = g.get_result_problem()->actions;
    // Tuple (1, false) is number 3: x varies fastest.
    auto back = g.map_back(nullptr, actions.at("xyz_3"), {i(7)});
    EXPECT_EQ(step_text(std::get<1>(back), std::get<2>(back)), "xyz(1, false, 7)");
    back = g.map_back(nullptr, actions.at("zxy_3"), {i(7)});
    EXPECT_EQ(step_text(std::get<1>(back), std::get<2>(back)), "zxy(7, 1, false)");
}

TEST_F(GrounderMappingTest, SingleActionMapsForwardOnlyWithoutRemainingParameters) {
    // false is the second boolean value, so flip(false) leads to flip_1 with no values left over.
    auto images = grounder->map_forward(r1, flip, {f()});
    ASSERT_EQ(images.size(), 1u);
    // r1 was passed in, but the ground action is returned without an instance.
    EXPECT_EQ(std::get<0>(images[0]), nullptr);
    EXPECT_EQ(std::get<1>(images[0]), ground("flip_1"));
    EXPECT_TRUE(std::get<2>(images[0]).empty());
    EXPECT_EQ(std::get<3>(images[0]), nullptr);
    EXPECT_EQ(std::get<1>(grounder->map_forward(nullptr, tick, {})[0]), ground("tick"));
    const std::string refused = "InternalError: Grounder map forward works only with action with only finite parameters!";
    // move is refused although its finite parameter has a value, because d would stay open. The
    // plan version of map_forward accepts such a step. A flip without its value and an action that
    // is already ground end in the same message.
    EXPECT_EQ(error_text([&] { grounder->map_forward(nullptr, move, {oref(r1)}); }), refused);
    EXPECT_EQ(error_text([&] { grounder->map_forward(nullptr, flip, {}); }), refused);
    EXPECT_EQ(error_text([&] { grounder->map_forward(nullptr, ground("flip_0"), {}); }), refused);
    // Rebuilt with the same content, a parameterless action is its lifted action.
    EXPECT_EQ(ground("tick"), tick);
}

TEST_F(GrounderMappingTest, TimeTriggeredPlanMapsBackStepByStep) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // The condition is written over the ground fluents. Mapping back has to turn at_1 into at(r2)
    // and at_0 into at(r1).
    Node* post = ef.make_and(ef.make_equals(ref(result->fluents.at("at_1")), t()),
                             ef.make_equals(ref(result->fluents.at("at_0")), f()));
    // Adds a step over a ground action. The two branches use the two constructors, with the fixed
    // duration 5/2 or with none at all.
    auto add = [&](int start, const char* name, std::vector<Node*> params, Node* post_condition,
                   std::shared_ptr<InstanceImpl> on, bool with_duration) {
        if (with_duration) {
            plan->add_step(std::make_shared<TimeTriggeredStep>(rational(start), ground(name), params,
                                                               rational(5) / rational(2), post_condition, on));
        } else {
            plan->add_step(std::make_shared<TimeTriggeredStep>(rational(start), ground(name), params,
                                                               post_condition, on));
        }
    };
    // The step at time 1 is added first on purpose: the expected text has the steps at time 0
    // ahead of it, and those three in the order they were added.
    add(1, "tick", {}, nullptr, nullptr, false);
    // This step is given the instance r2, but its expected line has no "on r2": the mapped step
    // has no instance.
    add(0, "move_1", {i(3)}, post, r2, true);
    add(0, "flip_0", {}, nullptr, nullptr, true);
    add(0, "tick", {}, nullptr, nullptr, false);
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(grounder->map_back(plan));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(&back->env(), &env);
    EXPECT_EQ(steps_text(*back), (std::vector<std::string>{
                                     "0: move(r2, 3) [5/2] post ((at(r2) == true) and (at(r1) == false))",
                                     "0: flip(true) [5/2]",
                                     "0: tick()",
                                     "1: tick()",
                                 }));
    // Mapping builds a new plan, and the given one keeps its four steps.
    EXPECT_EQ(plan->size(), 4u);
}

TEST_F(GrounderMappingTest, PartialOrderPlanMapsBackWithNewIdsAndTheSamePrecedences) {
    auto plan = std::make_shared<POTPlan>(env);
    auto a = plan->add_step(rational(0), ground("flip_0"), {}, rational(2), nullptr, nullptr);
    // A step without a duration and with an instance, to check below that no duration appears and
    // that the instance is dropped.
    auto b = plan->add_step(rational(1), ground("move_0"), {i(4)}, nullptr, r1);
    auto c = plan->add_step(rational(3), ground("tick"), {}, rational(1), nullptr, nullptr);
    plan->add_precedence(a, c);
    plan->add_precedence(b, c);
    auto back = std::dynamic_pointer_cast<POTPlan>(grounder->map_back(plan));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->size(), 3u);
    // The steps come from a set, so they are found by their printed text and not by position.
    std::map<std::string, std::shared_ptr<POTStep>> by_text;
    std::set<unsigned long> ids;
    for (const auto& s : back->steps()) {
        by_text[step_text(s->action, s->parameters)] = s;
        ids.insert(s->id);
        EXPECT_EQ(s->instance, nullptr);
    }
    // The new plan numbers its steps itself, starting at 1.
    EXPECT_EQ(ids, (std::set<unsigned long>{1, 2, 3}));
    ASSERT_EQ(by_text.size(), 3u);
    const auto& fa = by_text.at("flip(true)");
    const auto& mb = by_text.at("move(r1, 4)");
    const auto& tc = by_text.at("tick()");
    EXPECT_TRUE(fa->has_duration);
    EXPECT_EQ(fa->duration, rational(2));
    EXPECT_FALSE(mb->has_duration);
    EXPECT_EQ(mb->delay, rational(1));
    // The precedences must link the new steps: c had a and b before it, so tick() has flip(true)
    // and move(r1, 4).
    EXPECT_EQ(back->predecessors_of(tc), (POTPlan::StepSet{fa, mb}));
    EXPECT_TRUE(back->predecessors_of(fa).empty());
    EXPECT_TRUE(back->predecessors_of(mb).empty());
    // Ids follow the iteration order of the given plan's step set.
    unsigned long expected = 1;
    for (const auto& s : plan->steps()) {
        // Mapping the step alone gives the key of its counterpart, so the k-th step of the given
        // plan must have produced the step with id k.
        std::string key = step_text(std::get<1>(grounder->map_back(nullptr, s->action, s->parameters)),
                                    std::get<2>(grounder->map_back(nullptr, s->action, s->parameters)));
        EXPECT_EQ(by_text.at(key)->id, expected++);
    }
}

TEST_F(GrounderMappingTest, PlanKindAndUnknownActionErrors) {
    // A null plan is reported like a plan of a foreign kind.
    EXPECT_EQ(error_text([&] { grounder->map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by grounder");
    EXPECT_EQ(error_text([&] { grounder->map_back(std::make_shared<OtherPlan>(env)); }),
              "InternalError: Unknown plan kind to be converted by grounder");
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // A lifted action inside a plan is unknown to the mapping. The message names the grounder
    // here, while the single-action call names the transformer.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), move, std::vector<Node*>{}, nullptr, nullptr));
    EXPECT_EQ(error_text([&] { grounder->map_back(plan); }),
              "InternalError: Found an action that is unknown to the grounder!");
}

TEST_F(GrounderMappingTest, EmptyPlansMapToEmptyPlansEvenBeforeComputation) {
    // get_result_problem is not called on this grounder, so its tables are still empty.
    Grounder fresh(input, false, true);
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    auto pot = std::make_shared<POTPlan>(env);
    auto tt_back = std::dynamic_pointer_cast<TimeTriggeredPlan>(fresh.map_back(tt));
    auto pot_back = std::dynamic_pointer_cast<POTPlan>(fresh.map_back(pot));
    ASSERT_NE(tt_back, nullptr);
    ASSERT_NE(pot_back, nullptr);
    EXPECT_EQ(tt_back->size(), 0u);
    EXPECT_EQ(pot_back->size(), 0u);
    // Even an empty plan comes back as a new object and not as the one passed in.
    EXPECT_NE(tt_back, tt);
    EXPECT_EQ(fresh.map_forward(tt)->size(), 0u);
    // ground("tick") is the same object as the lifted tick, yet it is unknown here because this
    // grounder has not run.
    EXPECT_EQ(error_text([&] { fresh.map_back(nullptr, ground("tick"), {}); }),
              "InternalError: Found an action that is unknown to the transformer!");
}

TEST_F(GrounderMappingTest, TimeTriggeredPlanMapsForward) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    Node* post = ef.make_equals(ref(at, {oref(r1)}), t());
    // The step has a duration, a condition and an instance. In the expected line r1 has gone into
    // the name move_0, 3 and the duration are kept, and the condition and the instance are gone.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(2), move, std::vector<Node*>{oref(r1), i(3)},
                                                       rational(4), post, r2));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), flip, std::vector<Node*>{f()}, nullptr, nullptr));
    auto forward = grounder->map_forward(plan);
    EXPECT_EQ(steps_text(*forward), (std::vector<std::string>{"0: flip_1()", "2: move_0(3) [4]"}));

    struct Case {
        std::shared_ptr<ActionImpl> action;
        std::vector<Node*> params;
        const char* expected;
    };
    // The first two rows give too few values. flip(3) has the right count, but no tuple was made
    // for 3, so the lookup fails. flip_0 is already ground and is no lifted action.
    const std::vector<Case> cases = {
        {move, {oref(r1)}, "InternalError: Missing parameters initialization in grounder map-forward!"},
        {flip, {}, "InternalError: Missing parameters initialization in grounder map-forward!"},
        {flip, {i(3)}, "InternalError: Found an action that is unknown to the grounder!"},
        {ground("flip_0"), {}, "InternalError: Found an action that is unknown to the grounder!"},
    };
    for (const Case& c : cases) {
        auto bad = std::make_shared<TimeTriggeredPlan>(env);
        bad->add_step(std::make_shared<TimeTriggeredStep>(rational(0), c.action, c.params, nullptr, nullptr));
        EXPECT_EQ(error_text([&] { grounder->map_forward(bad); }), c.expected);
    }
}

TEST_F(GrounderMappingTest, PlansMapBackThroughAChainToTheCallersActions) {
    // A second grounder over the ground problem leaves the actions as they
    // are; mapping back through both reaches the caller's actions.
    Grounder second(result, false, true);
    auto twice = second.get_result_problem();
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), twice->actions.at("move_1"),
                                                       std::vector<Node*>{i(2)}, nullptr, nullptr));
    // The grounder applied last is undone first: second leads back to move_1 of the first ground
    // problem, and grounder turns that into move with r2.
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(grounder->map_back(second.map_back(plan)));
    ASSERT_NE(back, nullptr);
    const auto& step = back->steps().begin()->second.front();
    // This compares pointers, so the step must hold the very action object the fixture made.
    EXPECT_EQ(step->action(), move);
    EXPECT_EQ(names(step->parameters()), "r2, 2");
}

}  // namespace
}  // namespace ruvel::testing
