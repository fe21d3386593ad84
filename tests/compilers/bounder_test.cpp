/*
 * Tests the bounder, which pads a problem to the instances of a larger bounding problem so that
 * both have the same objects. Instances that only the bounding problem has are inactive: activity
 * constants mark them false, actions demand active arguments, and fluents over them get fixed
 * initial values. The fixture's bound() builds the input and the bounder and returns the result;
 * the tests then inspect that result or send plans over its actions back through the same bounder.
 * The last tests, on parsed ANML text, add types with members, the printed result and quantified
 * statements.
 */
#include "compilers/bounder.h"

#include <algorithm>
#include <functional>
#include <set>

#include "compilers/compiler_fixture.h"
#include "compilers/flattener.h"
#include "parsers/anmlparser.h"
#include "parsers/anml_test_support.h"

namespace ruvel::testing {
namespace {

using model::Bounder;

// The hand-built world of the tests. The bounding problem has i1, i2, i3, r1 and r2, the input
// only i1, i2 and r1, so i3 and r2 are the inactive instances throughout.
class BounderTest : public CompilerFixture {
protected:
    BounderTest() {
        item = user_type("item");
        robot = user_type("robot");
        tool = user_type("tool");
        i1 = instance("i1", item);
        i2 = instance("i2", item);
        i3 = instance("i3", item);
        r1 = instance("r1", robot);
        r2 = instance("r2", robot);
        at = fluent("at", item, {param("r", robot)});
        on = fluent("on", boolean, {param("x", item)});
        count = fluent("count", int_range(0, 9), {param("x", item)});
        // Two arguments of different types, so that a ground fluent can have one inactive argument
        // or two.
        weight = fluent("weight", mf.make_rational_type(rational(0), rational(9)), {param("x", item), param("r", robot)});
        flag = fluent("flag", boolean);
        r = param("r", robot);
        x = param("x", item);
        // Uses its parameters in a condition, as a fluent argument and as an assigned value, so
        // each of these places has to be rewritten when the action gets new parameters.
        move = action("move", {r, x}, {at_start(ref(on, {pref(x)})), at_end(ef.make_assign(ref(at, {pref(r)}), pref(x)))});
        tick = action("tick", {}, {at_end(ef.make_assign(ref(flag), t()))});
        // Carries only instances and types, with no actions or fluents: nothing else is needed to
        // pad an input. The type tool is left out here and in parts(), and tests add it where they
        // need a type without instances.
        bounding = problem({{}, {}, {}, {i1, i2, i3, r1, r2}, {item, robot}});
    }

    // Returns a fresh value on each call, so a test can append fluents, types or metrics without
    // touching what other calls get.
    ProblemParts parts() { return {{move, tick}, {at, on, count, weight, flag}, {}, {i1, i2, r1}, {item, robot}}; }
    // Replaces the members input and bounder on each call. added_statements() and later plan
    // mappings therefore refer to the latest call, and a result from an earlier one must be
    // examined before calling this again.
    std::shared_ptr<ProblemInstanceImpl> bound(const ProblemParts& p, std::shared_ptr<ProblemInstanceImpl> by) {
        input = problem(p);
        bounder = std::make_shared<Bounder>(input, by);
        return bounder->get_result_problem();
    }
    // The problem-level statements of `result` that `input` lacks.
    std::set<Node*> added_statements(const std::shared_ptr<ProblemInstanceImpl>& result) {
        // Compares nodes by address. This works because the expression factory gives the same node
        // for equal expressions, which the set comparisons against freshly built nodes in these
        // tests depend on as well.
        std::set<Node*> out;
        for (Node* e : result->expressions)
            if (input->expressions.count(e) == 0) out.insert(e);
        return out;
    }
    Node* start_assign(Node* target, Node* value) { return at_start(ef.make_assign(target, value)); }

    std::shared_ptr<UserTypeImpl> item, robot, tool;
    std::shared_ptr<InstanceImpl> i1, i2, i3, r1, r2;
    std::shared_ptr<FluentImpl> at, on, count, weight, flag;
    std::shared_ptr<ParameterImpl> r, x;
    std::shared_ptr<ActionImpl> move, tick;
    std::shared_ptr<ProblemInstanceImpl> bounding, input;
    std::shared_ptr<Bounder> bounder;
};

// The result has the instances of the bounding problem but keeps the fluents and types of the
// input. For each user type with instances there is one Boolean constant telling which of them the
// input had.
TEST_F(BounderTest, InstancesOfTheBoundingProblemAreTakenWithActivityConstants) {
    auto result = bound(parts(), bounding);
    EXPECT_EQ(result->instance_map, bounding->instance_map);
    EXPECT_EQ(result->fluents, input->fluents);
    EXPECT_EQ(result->user_types, input->user_types);

    auto active_item = result->constants.at("_is_active_item");
    ASSERT_EQ(active_item->parameters().size(), 1u);
    EXPECT_EQ(active_item->parameters()[0]->name(), "p");
    EXPECT_EQ(active_item->parameters()[0]->type(), item);
    EXPECT_TRUE(active_item->type()->is_boolean());
    // There is no default value, so the table must list every instance, including the false ones.
    EXPECT_EQ(active_item->value()->default_value(), nullptr);
    EXPECT_EQ(active_item->value()->assignments(),
              (model::FunctionValueImpl::Table{{{oref(i1)}, t()}, {{oref(i2)}, t()}, {{oref(i3)}, f()}}));
    // The input has r1 only, so r2 is the false entry.
    EXPECT_EQ(result->constants.at("_is_active_robot")->value()->assignments(),
              (model::FunctionValueImpl::Table{{{oref(r1)}, t()}, {{oref(r2)}, f()}}));

}

// The activity constant and its parameter take names the input leaves free.
TEST_F(BounderTest, ActivityConstantsAvoidTheInputsNames) {
    auto p = parts();
    // Both names the bounder would choose first are taken here: that of the constant for item and
    // that of its parameter. The expected answer is the same name with 0 appended.
    p.fluents.push_back(fluent("_is_active_item", boolean));
    p.fluents.push_back(fluent("p", boolean));
    auto result = bound(p, bounding);
    auto active_item = result->constants.at("_is_active_item0");
    EXPECT_EQ(active_item->parameters()[0]->name(), "p0");
    // The two renamings are independent: the constant for robot keeps its name, as nothing clashes
    // with it, while its parameter still has to avoid the fluent p.
    EXPECT_EQ(result->constants.at("_is_active_robot")->parameters()[0]->name(), "p0");
    // The condition added to move must refer to the renamed constant, applied to the second
    // parameter, the one of type item.
    EXPECT_EQ(result->actions.at("move")->expressions.count(
                  at_start(cref(active_item, {pref(result->actions.at("move")->parameters()[1])}))),
              1u);
}

// A type without instances in the bounding problem gets no activity constant
// (one without any value could not be written down), and a parameter of that
// type no activity condition: no object can bind it.
TEST_F(BounderTest, TypeWithoutInstancesGetsNoActivityConstant) {
    auto p = parts();
    // The type is declared but has no instance in either problem. That is accepted; a parameter of
    // a type that is not declared at all is refused, as a later test shows.
    p.types.push_back(tool);
    p.actions.push_back(action("use", {param("t", tool), r}, {at_end(ef.make_assign(ref(flag), t()))}));
    auto with_tool = bound(p, bounding);
    EXPECT_EQ(with_tool->constants.count("_is_active_tool"), 0u);
    EXPECT_EQ(with_tool->user_types.count("tool"), 1u);
    auto use = with_tool->actions.at("use");
    // Copied into an ordered set so that the comparison depends only on which statements there
    // are, not on how the action stores them.
    std::set<Node*> expressions(use->expressions.begin(), use->expressions.end());
    // Only the robot parameter gets a condition, and it is the second one, so conditions have to
    // be matched to parameters by type and not by position alone.
    EXPECT_EQ(expressions,
              (std::set<Node*>{at_start(cref(with_tool->constants.at("_is_active_robot"), {pref(use->parameters()[1])})),
                               at_end(ef.make_assign(ref(flag), t()))}));
}

// A parameter of a base type takes the instances of derived types too, so
// the base type's activity table holds them as well.
TEST_F(BounderTest, ActivityOfABaseTypeCoversDerivedInstances) {
    auto crate = user_type("crate");
    crate->add_base_type(item);
    auto c1 = instance("c1", crate);
    auto c2 = instance("c2", crate);
    // The instance c2 is new in the bounding problem, while c1 is in both. As crate derives from
    // item, c2 must be false in the tables of both types, and the table of item has three entries
    // against two for crate.
    auto by = problem({{}, {}, {}, {i1, c1, c2, r1}, {item, robot, crate}});
    auto result = bound({{move}, {at, on}, {}, {i1, c1, r1}, {item, robot, crate}}, by);
    EXPECT_EQ(result->constants.at("_is_active_item")->value()->assignments(),
              (model::FunctionValueImpl::Table{{{oref(c1)}, t()}, {{oref(c2)}, f()}, {{oref(i1)}, t()}}));
    EXPECT_EQ(result->constants.at("_is_active_crate")->value()->assignments(),
              (model::FunctionValueImpl::Table{{{oref(c1)}, t()}, {{oref(c2)}, f()}}));
}

// The rewritten action keeps the names and order of the parameters, but the parameter objects are
// new. Everything that mentioned the old objects must use the new ones, or the action would refer
// to parameters it does not have.
TEST_F(BounderTest, ActionsRequireActiveParametersOverNewParameterObjects) {
    auto result = bound(parts(), bounding);
    auto bounded = result->actions.at("move");
    ASSERT_EQ(bounded->parameters().size(), 2u);
    auto r_new = bounded->parameters()[0];
    auto x_new = bounded->parameters()[1];
    EXPECT_NE(r_new, r);
    EXPECT_NE(x_new, x);
    EXPECT_EQ(r_new->name(), "r");
    EXPECT_EQ(x_new->name(), "x");
    // Four statements are expected: the condition and the effect of the input, rewritten, and one
    // activity condition at the start for each of the two parameters.
    std::set<Node*> expressions(bounded->expressions.begin(), bounded->expressions.end());
    EXPECT_EQ(expressions,
              (std::set<Node*>{at_start(cref(result->constants.at("_is_active_robot"), {pref(r_new)})),
                               at_start(cref(result->constants.at("_is_active_item"), {pref(x_new)})),
                               at_start(ref(on, {pref(x_new)})),
                               at_end(ef.make_assign(ref(at, {pref(r_new)}), pref(x_new)))}));
    // Without user-typed parameters nothing is added.
    EXPECT_EQ(result->actions.at("tick"), tick);
}

// Fixing the fluents that have an inactive argument leaves no open initial values for objects the
// input never had. The value fits the fluent's type: false, zero, or an instance for a user-typed
// fluent. The fluent flag has no arguments and gets nothing.
TEST_F(BounderTest, FluentsOverInactiveInstancesGetFixedInitialValues) {
    auto result = bound(parts(), bounding);
    // A rational fluent gets a rational constant, which is a different node from the integer 0
    // expected for count.
    Node* zero = ef.make_rational_constant(rational(0));
    // For weight there are 3 items times 2 robots, 6 ground fluents; (i1, r1) and (i2, r1) are
    // active, which leaves 4 to fix. With one each for at, on and count that makes 7 statements.
    EXPECT_EQ(added_statements(result),
              (std::set<Node*>{start_assign(ref(at, {oref(r2)}), oref(i1)), start_assign(ref(on, {oref(i3)}), f()),
                               start_assign(ref(count, {oref(i3)}), i(0)),
                               start_assign(ref(weight, {oref(i3), oref(r1)}), zero),
                               start_assign(ref(weight, {oref(i1), oref(r2)}), zero),
                               start_assign(ref(weight, {oref(i2), oref(r2)}), zero),
                               // Two inactive arguments, one assignment.
                               start_assign(ref(weight, {oref(i3), oref(r2)}), zero)}));

    // A bounding problem with the input's own instances adds no value.
    auto same = problem({{}, {}, {}, {i1, i2, r1}, {item, robot}});
    // This call also replaces the member input, so the added statements below are measured against
    // the new input and not the one above.
    auto unchanged = bound(parts(), same);
    EXPECT_TRUE(added_statements(unchanged).empty());
    EXPECT_EQ(unchanged->constants.at("_is_active_item")->value()->assignments(),
              (model::FunctionValueImpl::Table{{{oref(i1)}, t()}, {{oref(i2)}, t()}}));
    // The rewritten move still has 4 statements, two of its own and two activity conditions: the
    // conditions are added even when every instance is active.
    EXPECT_EQ(unchanged->actions.at("move")->expressions.size(), 4u);
}

TEST_F(BounderTest, CostMetricIsRebuiltLast) {
    auto makespan = std::make_shared<model::MinimizeMakespan>();
    auto cost = std::make_shared<model::MinimizeActionCost>();
    // The cost of move depends on its parameter x, so it has to be rewritten over the new
    // parameter, not just attached to the new action.
    cost->add_cost(move, ref(count, {pref(x)}));
    cost->add_cost(tick, i(1));
    auto final_value = std::make_shared<model::MaximizeExpressionOnFinalValue>(ref(count, {oref(i1)}));
    auto p = parts();
    // The cost metric stands in the middle on purpose. In the result it comes last, because it is
    // rebuilt for the new actions, while the other two are passed on as the same objects in their
    // old order.
    p.metrics = {makespan, cost, final_value};
    auto result = bound(p, bounding);
    ASSERT_EQ(result->metrics.size(), 3u);
    EXPECT_EQ(result->metrics[0], makespan);
    EXPECT_EQ(result->metrics[1], final_value);
    auto new_cost = std::static_pointer_cast<model::MinimizeActionCost>(result->metrics[2]);
    // The static cast above checks nothing at run time, so the kind has to be confirmed before the
    // costs are read.
    ASSERT_EQ(new_cost->kind, model::MINIMIZE_ACTION_COST);
    auto bounded = result->actions.at("move");
    // The costs are looked up by action object, so at() throws if the entry is still filed under
    // the input's move.
    EXPECT_EQ(new_cost->costs.at(bounded), ref(count, {pref(bounded->parameters()[1])}));
}

TEST_F(BounderTest, RefusedProblemsNameTheirFault) {
    // Its value type has no instances, so once r2 is inactive there is nothing that holder(r2)
    // could be set to.
    auto holder = fluent("holder", tool, {param("r", robot)});
    auto cost_all = std::make_shared<model::MinimizeActionCost>();
    cost_all->add_cost(move, i(1));
    cost_all->add_cost(tick, i(1));
    auto cost_move = std::make_shared<model::MinimizeActionCost>();
    cost_move->add_cost(move, i(1));
    // A type that owns a fluent makes the problem not flat. It is called crate because the
    // expected message quotes that name.
    auto nested = user_type("crate");
    nested->add_fluent(fluent("open", boolean));

    struct Case {
        const char* name;
        // A function and not a ready value, so that each case builds its parts when it runs. The
        // lambdas refer to the locals above by reference, which is fine as long as the table is
        // used within this test.
        std::function<ProblemParts()> parts;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"parameter of a type the problem does not declare",
         [&] {
             auto p = parts();
             p.actions.push_back(action("use", {param("t", tool)}, {at_start(ref(flag))}));
             return p;
         },
         "InternalError: Found a parameter of a user type unknown to the bounder: tool"},
        {"not flat",
         [&] {
             auto p = parts();
             p.types.push_back(nested);
             return p;
         },
         "InternalError: The bounding phase can be only applied to flattened models! "
         "(bounder: the type crate owns the fluent open; flatten first (the flattener transformer))"},
        {"two action-cost metrics",
         [&] {
             auto p = parts();
             p.metrics = {cost_all, cost_move};
             return p;
         },
         "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
        {"action without a cost",
         [&] {
             auto p = parts();
             p.metrics = {cost_move};
             return p;
         },
         "InternalError: The following action does not have a cost: tick"},
        {"user-typed fluent over an inactive instance without a value of its type",
         [&] {
             auto p = parts();
             p.fluents.push_back(holder);
             p.types.push_back(tool);
             return p;
         },
         "InternalError: No instance of type tool to give the fluent holder over an inactive instance"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // Building the problem, building the bounder and asking for the result all happen inside
        // the lambda, so the refusal is caught whichever of these steps raises it.
        EXPECT_EQ(error_text([&] { bound(cs.parts(), bounding); }), cs.error);
    }
}

TEST_F(BounderTest, RefusesBoundingProblemsTheInputCannotBePaddedTo) {
    Environment other_env;
    // The foreign problem has an item and an i1 as well, but made by another environment. Equal
    // names are not enough to match two problems.
    auto& other = *other_env.model_factory;
    auto other_item = other.make_user_type("item");
    auto foreign = other.make_problem_instance({}, {}, {}, {other.make_instance("i1", other_item)}, {other_item}, {},
                                               {}, {});
    struct Case {
        const char* name;
        std::shared_ptr<ProblemInstanceImpl> bounding;
        const char* error;
    };
    // The bounding problem must contain every instance of the input under the same name and with
    // the same type, and may add instances only of types the input knows. Each row breaks one of
    // these demands or the demand for a bounding problem of the same environment.
    const std::vector<Case> cases = {
        {"instance of a type the input lacks", problem({{}, {}, {}, {i1, i2, r1, instance("t1", tool)}, {item, tool}}),
         "InvalidParameterError: The instance t1 of the bounding problem has the type tool, which is not a user "
         "type of the problem to bound"},
        // The statements of the input name its instances: none may go.
        {"an instance of the input missing", problem({{}, {}, {}, {i1, r1, r2}, {item, robot}}),
         "InvalidParameterError: The instance i2 of the problem to bound is missing from the bounding problem"},
        {"an instance of the input with another type", problem({{}, {}, {}, {i1, instance("i2", robot), r1}, {item, robot}}),
         "InvalidParameterError: The instance i2 of the problem to bound has the type item, and the instance of "
         "that name in the bounding problem the type robot"},
        {"another environment", foreign,
         "InvalidParameterError: The bounding problem belongs to another environment than the problem to bound"},
        {"no bounding problem", nullptr, "InvalidParameterError: No bounding problem was given to the bounder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text([&] { bound(parts(), c.bounding); }), c.error);
    }
}

TEST_F(BounderTest, PlansMapBackWithoutInactiveConjuncts) {
    auto result = bound(parts(), bounding);
    // Plans to be mapped back consist of actions of the result, so the action is taken from there
    // and not from the fixture, whose move is what the mapping must return.
    auto bounded = result->actions.at("move");
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // Four conjuncts, of which only the first mentions an inactive instance, i3. The other three
    // must survive in the same order, also the one that is a plain fluent and not a comparison.
    Node* mixed = ef.make_and(std::vector<Node*>{ef.make_equals(ref(on, {oref(i3)}), f()),
                                                 ef.make_equals(ref(on, {oref(i1)}), t()),
                                                 ef.make_equals(ref(flag), t()), ref(flag)});
    // Its single conjunct is about r2, so nothing is left after mapping. The expected result is a
    // conjunction without members, not a null post-condition.
    Node* inactive_only = ef.make_and(std::vector<Node*>{ef.make_equals(ref(at, {oref(r2)}), oref(i1))});
    // This step has a duration of 2 and r1 as the instance it belongs to. The duration must come
    // back; the instance is expected to be null afterwards.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), bounded, std::vector<Node*>{oref(r1), oref(i1)},
                                                       rational(2), mixed, r1));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), bounded, std::vector<Node*>{oref(r1), oref(i2)},
                                                       inactive_only, nullptr));
    // No arguments, no duration and no post-condition: a post-condition that was null must stay
    // null and not turn into an empty conjunction.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(3), tick, std::vector<Node*>{}, nullptr, nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(bounder->map_back(plan));
    ASSERT_TRUE(back);
    // Two steps share the start 0, and the checks by index below need them in the order in which
    // they were added.
    const auto& at_zero = back->steps().at(rational(0));
    ASSERT_EQ(at_zero.size(), 2u);
    EXPECT_EQ(at_zero[0]->action(), move);
    EXPECT_EQ(at_zero[0]->parameters(), (std::vector<Node*>{oref(r1), oref(i1)}));
    EXPECT_EQ(at_zero[0]->duration(), rational(2));
    EXPECT_EQ(at_zero[0]->instance(), nullptr);
    EXPECT_EQ(at_zero[0]->post_condition(),
              ef.make_and(std::vector<Node*>{ef.make_equals(ref(on, {oref(i1)}), t()), ef.make_equals(ref(flag), t()),
                                             ref(flag)}));
    EXPECT_FALSE(at_zero[1]->has_duration());
    EXPECT_EQ(at_zero[1]->post_condition(), ef.make_and(std::vector<Node*>{}));
    EXPECT_EQ(back->steps().at(rational(3)).at(0)->action(), tick);
    EXPECT_EQ(back->steps().at(rational(3)).at(0)->post_condition(), nullptr);
}

TEST_F(BounderTest, UnsupportedAndUnknownMappingsAreRefused) {
    auto result = bound(parts(), bounding);
    // Never part of any problem, so the bounder has no action to map it back to and must fail
    // instead of passing it through.
    auto stranger = action("stranger", {}, {at_start(ref(flag))});
    auto plan = std::make_shared<POTPlan>(env);
    plan->add_step(rational(0), stranger, {}, nullptr, nullptr);
    EXPECT_EQ(error_text([&] { bounder->map_back(plan); }), "InternalError: Found an action that is unknown to the bounder!");
    EXPECT_EQ(error_text([&] { bounder->map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by bounder");
    // The plan here is a real one, though empty, so this refusal is about the direction of the
    // mapping and not about null input. Single actions are refused in both directions too.
    EXPECT_EQ(error_text([&] { bounder->map_forward(std::make_shared<TimeTriggeredPlan>(env)); }),
              "InternalError: Not supported!");
    EXPECT_EQ(error_text([&] { bounder->map_back(nullptr, tick, {}); }), "InternalError: Not supported!");
    EXPECT_EQ(error_text([&] { bounder->map_forward(nullptr, tick, {}); }), "InternalError: Not supported!");
}

// Each read of a type with members makes a type of its own: a type owning
// constants only is flattened in both problems before bounding, also where
// the problem bounds itself, and a plan maps back to the input's actions; a
// bounding problem whose types own fluents is flattened to meet a flattened
// input.
TEST(BounderAnml, TypesWithMembersReadApartAreFlattenedBeforeBounding) {
    const std::string type = "type Vehicle with { constant integer seats; };\n";
    const std::string statements =
        "b1.seats := 3;\nb2.seats := 1;\n"
        "fluent boolean ok := false;\n"
        "action go(Vehicle v) { duration := 1; [start] v.seats > 2; [end] ok := true; };\n"
        "goal [end] ok;\n";
    // Both problems are parsed into one environment, since the bounder refuses a bounding problem
    // from another. The input is parsed once and must serve both rounds of the loop unchanged.
    Environment env;
    auto input = parse_anml(env, type + "instance Vehicle b1, b2;\n" + statements);
    // The first round adds b3, the second bounds the input by its own text read again. Even then
    // the two Vehicle types are different objects, so equality of type objects cannot be what
    // matches them.
    for (const std::string& bounds :
         {type + "instance Vehicle b1, b2, b3;\n" + statements + "b3.seats := 5;\n",
          type + "instance Vehicle b1, b2;\n" + statements}) {
        SCOPED_TRACE(bounds);
        Bounder bounder(input, parse_anml(env, bounds));
        auto result = bounder.get_result_problem();
        ASSERT_EQ(result->user_types.size(), 1u);
        const auto& [flat_name, flat_type] = *result->user_types.begin();
        // The new name and the missing constants show that the type was flattened: its member
        // seats no longer belongs to it.
        EXPECT_EQ(flat_name, "_Vehicle");
        EXPECT_TRUE(flat_type->constants.empty());
        // The size is 3 when the bounds declare b3 and 2 when they repeat the input.
        EXPECT_EQ(result->instance_map.size(), bounds.find("b3") == std::string::npos ? 2u : 3u);
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        // The action and the argument both come from the result. The instance b1 there belongs to
        // the flattened type and must be turned back into the b1 of the input.
        plan->add_step(std::make_shared<TimeTriggeredStep>(
            rational(0), result->actions.at("go"),
            std::vector<Node*>{env.expression_factory.make_instance_reference(result->instance_map.at("b1"))},
            rational(1), nullptr, nullptr));
        auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(bounder.map_back(plan));
        ASSERT_TRUE(back);
        const auto& step = back->steps().at(rational(0)).at(0);
        // The plan must return to the input as it was given, past the bounding and the flattening
        // before it, so the comparison is with the unflattened problem.
        EXPECT_EQ(step->action(), input->actions.at("go"));
        EXPECT_EQ(step->parameters(),
                  std::vector<Node*>{env.expression_factory.make_instance_reference(input->instance_map.at("b1"))});
    }
    const std::string members = "type Vehicle with { fluent boolean used; constant integer seats; };\n";
    // With a fluent in the type the input has to be flattened beforehand. The bounding problem is
    // handed over unflattened, and the bounder must flatten it itself to make the types match.
    auto flat = model::Flattener(parse_anml(env, members + "instance Vehicle b1, b2;\n" + statements))
                    .get_result_problem();
    Bounder bounder(flat,
                    parse_anml(env, members + "instance Vehicle b1, b2, b3;\n" + statements + "b3.seats := 5;\n"));
    EXPECT_EQ(bounder.get_result_problem()->instance_map.size(), 3u);
}

TEST(BounderAnml, ParsedProblemIsPaddedToTheBoundingInstances) {
    Environment env;
    auto input = parse_anml(env, R"(type Location;
instance Location base, hill;
fluent Location rover_at := base;
fluent boolean sampled(Location l);
action take_sample(Location l) {
    duration := 4;
    [all] rover_at == l;
    [end] sampled(l) := true;
};
)");
    // Names the instances only. The one addition is crater, so it is the only inactive instance.
    auto bounding = parse_anml(env, "type Location;\ninstance Location base, hill, crater;\n");
    Bounder bounder(input, bounding);
    std::ostringstream out;
    out << bounder.get_result_problem();
    // The printed text shows the whole change at once: the activity constant with its three
    // values, the condition at the start of take_sample, and sampled(crater) fixed to false. The
    // fluent rover_at has no arguments and keeps just its own initial value.
    EXPECT_EQ(out.str(),
              "constant boolean _is_active_Location(Location p);\n\nfluent Location rover_at;\nfluent boolean sampled(Location l);\n\n"
              "type Location;\n\naction take_sample(Location l) {\n(duration := 4);\n[start] _is_active_Location(l);\n"
              "[all] (rover_at == l);\n[end] (sampled(l) := true);\n};\n\n"
              "instance Location base;\ninstance Location crater;\ninstance Location hill;\n\n"
              "_is_active_Location(hill) := true;\n_is_active_Location(crater) := false;\n"
              "_is_active_Location(base) := true;\n\n[start] (rover_at := base);\n[start] (sampled(crater) := false);\n");
}

// A quantified statement over a type with inactive instances stands for
// what it stands for over the active ones, in the problem and in an action;
// one over types without inactive instances stays. A fluent declared with a
// value for every argument keeps it for the active instances, and each
// ground fluent gets one initial value.
TEST(BounderAnml, QuantifiersRangeOverTheActiveInstances) {
    // Only p has an initial value for every argument, and it is written as a quantified statement
    // over Obj. The bounding problem adds o3 to Obj and nothing to Col, so only quantifiers that
    // involve Obj have to change.
    const char* const declarations =
        "type Obj; type Col; instance Obj o1, o2; instance Col c1;\n"
        "fluent boolean p(Obj x) := false;\n"
        "fluent boolean q(Col y);\n";
    struct Case {
        const char* name;
        const char* statements;
        std::vector<std::string> problem;
        std::vector<std::string> action;
    };
    // The form the initial value of p would have if it were left quantified. It would then also
    // cover o3, which is given its value separately by the statement below.
    const std::string p_false = "[start] forall (Obj x ) {(p(x) := false);}";
    const std::string p_fixed = "[start] (p(o3) := false)";
    const std::string activity = "[start] _is_active_Obj(x)";
    // In the nested case the outer quantifier over Col is written out too, giving q(c1), because
    // its body ranges over Obj. The quantifier that involves Col alone stays as it is. In the
    // actions v is replaced by o1 and o2, while the parameter x remains and gets an activity
    // condition.
    const Case cases[] = {
        {"a quantified goal", "goal [end] forall(Obj v) { p(v); };\n",
         {"[start] (p(o1) := false)", "[start] (p(o2) := false)", p_fixed, "[end] p(o1)", "[end] p(o2)"}, {}},
        {"a nested quantified goal", "goal [end] forall(Col w) { forall(Obj v) { p(v) or q(w); }; };\n",
         {"[start] (p(o1) := false)", "[start] (p(o2) := false)", p_fixed, "[end] (p(o1) or q(c1))",
          "[end] (p(o2) or q(c1))"},
         {}},
        {"a quantifier over a type without inactive instances", "goal [end] forall(Col w) { q(w); };\n",
         {"[start] (p(o1) := false)", "[start] (p(o2) := false)", p_fixed, "[end] forall (Col w ) {q(w);}"}, {}},
        {"a quantified condition of an action",
         "action b(Obj x) { duration := 1; [all] forall(Obj v) { p(v) or v == x; }; };\n",
         {"[start] (p(o1) := false)", "[start] (p(o2) := false)", p_fixed},
         {activity, "(duration := 1)", "[all] (p(o1) or (o1 == x))", "[all] (p(o2) or (o2 == x))"}},
        {"a quantified effect of an action",
         "action b(Obj x) { duration := 1; [end] forall(Obj v) { p(v) := true; }; };\n",
         {"[start] (p(o1) := false)", "[start] (p(o2) := false)", p_fixed},
         {activity, "(duration := 1)", "[end] (p(o1) := true)", "[end] (p(o2) := true)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        auto input = parse_anml(env, std::string(declarations) + c.statements);
        auto bounding = parse_anml(env, "type Obj; type Col; instance Obj o1, o2, o3; instance Col c1;\n");
        Bounder bounder(input, bounding);
        auto result = bounder.get_result_problem();
        std::vector<std::string> problem;
        for (Node* e : result->expressions) problem.push_back(text(e));
        // Both lists are sorted before comparing, as the order of the statements is not what is
        // tested. A duplicate would still show, since the lists keep repeated texts.
        std::sort(problem.begin(), problem.end());
        std::vector<std::string> expected = c.problem;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(problem, expected);
        EXPECT_EQ(std::count(problem.begin(), problem.end(), p_false), 0);
        std::vector<std::string> action;
        // The goal cases have no action b, so the list stays empty and must equal the empty
        // expectation in their rows.
        if (result->actions.count("b") != 0)
            for (Node* e : result->actions.at("b")->expressions) action.push_back(text(e));
        std::sort(action.begin(), action.end());
        expected = c.action;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(action, expected);
    }
}

}  // namespace
}  // namespace ruvel::testing
