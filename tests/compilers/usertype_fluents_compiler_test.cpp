/*
 * Checks how a planning problem whose fluents hold objects is rewritten into one where each such
 * fluent is Boolean and takes the object as an extra last argument, and how plans for the new
 * problem are read back. The tests build a small problem or parse one, run the compiler, and
 * compare the rewritten fluents, actions, statements and metrics with nodes built by hand. The
 * mapping tests then pass plans over the rewritten actions to the same compiler, since it alone
 * knows which input action each of them came from. Refused input is checked by its full error
 * text.
 */
#include "compilers/usertype_fluents_compiler.h"

#include <functional>
#include <set>

#include "compilers/compiler_fixture.h"
#include "compilers/flattener.h"
#include "parsers/anmlparser.h"

namespace ruvel::testing {
namespace {

using model::UserTypeFluentsCompiler;

// Holds one small world that the tests share. There are three instances of obj, so an expanded
// assignment or comparison has three parts, and vehicle has car as a subtype, so that inherited
// instances can be told from a type's own.
class UserTypeFluentsCompilerTest : public CompilerFixture {
protected:
    UserTypeFluentsCompilerTest() {
        obj = user_type("obj");
        vehicle = user_type("vehicle");
        car = user_type("car");
        // Makes c1 a possible value of a vehicle fluent: ride expands over c1 and v1, whereas
        // car_ride expands over c1 alone.
        car->add_base_type(vehicle);
        o1 = instance("o1", obj);
        o2 = instance("o2", obj);
        o3 = instance("o3", obj);
        v1 = instance("v1", vehicle);
        c1 = instance("c1", car);
        // A constant without parameters whose value is o1. As the value assigned or compared it is
        // read as o1, but as an argument of a fluent it stays written as k in the expected
        // results.
        k = constant("k", obj, {}, std::make_shared<model::FunctionValueImpl>(oref(o1)));
        auto seat_counts = std::make_shared<model::FunctionValueImpl>();
        // The counts 1, 4 and 5 let a threshold pick out objects: above 2 leaves o2 and o3, above
        // 4 leaves o3 only.
        seat_counts->add_assignment({oref(o1)}, i(1));
        seat_counts->add_assignment({oref(o2)}, i(4));
        seat_counts->add_assignment({oref(o3)}, i(5));
        seats = constant("seats", integer_type(), {param("y", obj)}, seat_counts);
        fp = fluent("f", obj, {param("y", obj)});
        f0 = fluent("f0", obj);
        g0 = fluent("g0", obj);
        // h and flag hold no objects, so they show what the compiler has to leave alone; ride and
        // car_ride further down hold vehicles and cars.
        h = fluent("h", integer_type(), {param("y", obj)});
        ride = fluent("ride", vehicle);
        car_ride = fluent("car_ride", car);
        flag = fluent("flag", boolean);
    }

    // Builds the problem, compiles it and returns the result. The input and the compiler stay in
    // the fixture, so a test can compare against the input or map plans back afterwards; a second
    // call replaces both.
    std::shared_ptr<ProblemInstanceImpl> compile(const std::vector<std::shared_ptr<ActionImpl>>& actions,
                                                 const std::vector<Node*>& statements = {},
                                                 const std::vector<std::shared_ptr<model::PlanQualityMetric>>& metrics = {}) {
        // Every fluent is declared whether or not the actions use it, so each problem built here
        // has object fluents to rewrite.
        input = problem({actions, {fp, f0, g0, h, ride, car_ride, flag}, {k, seats}, {o1, o2, o3, v1, c1},
                         {obj, vehicle, car},
                         statements, metrics});
        compiler = std::make_shared<UserTypeFluentsCompiler>(input);
        return compiler->get_result_problem();
    }
    // Nodes are compared by pointer, which works only because ef hands out the same node for equal
    // expressions. As a set, the result says nothing about order or repeated expressions.
    static std::set<Node*> expressions_of(const std::shared_ptr<ActionImpl>& a) {
        return std::set<Node*>(a->expressions.begin(), a->expressions.end());
    }
    // The fluent f applied to the constant k, the usual object-valued operand in these tests.
    Node* fk() { return ref(fp, {cref(k)}); }
    Node* eq(Node* a, Node* b) { return ef.make_equals(a, b); }
    Node* conj(const std::vector<Node*>& xs) { return ef.make_and(xs); }

    std::shared_ptr<UserTypeImpl> obj, vehicle, car;
    std::shared_ptr<InstanceImpl> o1, o2, o3, v1, c1;
    std::shared_ptr<ConstantImpl> k, seats;
    std::shared_ptr<FluentImpl> fp, f0, g0, h, ride, car_ride, flag;
    std::shared_ptr<ProblemInstanceImpl> input;
    std::shared_ptr<UserTypeFluentsCompiler> compiler;
};

TEST_F(UserTypeFluentsCompilerTest, ObjectFluentsBecomeBooleanFluentsWithAnObjectParameter) {
    auto result = compile({});
    auto f2 = result->fluents.at("f");
    EXPECT_TRUE(f2->type()->is_boolean());
    ASSERT_EQ(f2->parameters().size(), 2u);
    EXPECT_EQ(f2->parameters()[0]->name(), "y");
    // The value parameter comes after the fluent's own parameters, so f(y) holding o becomes f(y,
    // o), and f0 holding o becomes f0(o).
    EXPECT_EQ(f2->parameters()[1]->name(), "ut");
    EXPECT_EQ(f2->parameters()[1]->type(), obj);
    auto f02 = result->fluents.at("f0");
    ASSERT_EQ(f02->parameters().size(), 1u);
    EXPECT_EQ(f02->parameters()[0]->name(), "ut");
    // These compare pointers: a fluent that holds no object is carried over as the same object,
    // not as an equal copy.
    EXPECT_EQ(result->fluents.at("h"), h);
    EXPECT_EQ(result->fluents.at("flag"), flag);
    EXPECT_EQ(result->constants, input->constants);
    EXPECT_EQ(result->instance_map, input->instance_map);
    EXPECT_EQ(result->user_types, input->user_types);
}

TEST_F(UserTypeFluentsCompilerTest, AssignmentsAndComparisonsAreExpandedOverInstances) {
    // Expectations are functions of the compiled problem because they refer to its new fluents,
    // which exist only once the compiler has run.
    struct Case {
        const char* name;
        std::function<std::vector<Node*>()> expressions;
        std::function<std::set<Node*>(const std::shared_ptr<ProblemInstanceImpl>&)> expected;
    };
    auto F = [](const std::shared_ptr<ProblemInstanceImpl>& p, const char* name) { return p->fluents.at(name); };
    const std::vector<Case> cases = {
        {"assignment at the start splits into one effect per object",
         [&] { return std::vector<Node*>{at_start(ef.make_assign(fk(), oref(o2)))}; },
         [&](const auto& p) {
             auto f2 = F(p, "f");
             // f(k) := o2 gives false, true, false for o1, o2, o3. The false effects matter as
             // much as the true one: without them the object held before would stay true beside
             // o2.
             return std::set<Node*>{at_start(ef.make_assign(ref(f2, {cref(k), oref(o1)}), f())),
                                    at_start(ef.make_assign(ref(f2, {cref(k), oref(o2)}), t())),
                                    at_start(ef.make_assign(ref(f2, {cref(k), oref(o3)}), f()))};
         }},
        {"untimed assignment of a fluent without parameters",
         [&] { return std::vector<Node*>{ef.make_assign(ref(f0), oref(o3))}; },
         [&](const auto& p) {
             auto f2 = F(p, "f0");
             // Without an interval on the input assignment, the three effects carry none either.
             return std::set<Node*>{ef.make_assign(ref(f2, {oref(o1)}), f()), ef.make_assign(ref(f2, {oref(o2)}), f()),
                                    ef.make_assign(ref(f2, {oref(o3)}), t())};
         }},
        {"comparison stays one condition",
         [&] { return std::vector<Node*>{at_start(eq(fk(), oref(o3)))}; },
         [&](const auto& p) {
             auto f2 = F(p, "f");
             // An assignment becomes several effects, but a comparison must stay a single
             // expression, so its three equalities are joined inside one interval. For o3 they are
             // false, false, true.
             return std::set<Node*>{at_start(conj({eq(ref(f2, {cref(k), oref(o1)}), f()),
                                                   eq(ref(f2, {cref(k), oref(o2)}), f()),
                                                   eq(ref(f2, {cref(k), oref(o3)}), t())}))};
         }},
        {"object on the left",
         [&] { return std::vector<Node*>{over_all(eq(oref(o3), fk()))}; },
         [&](const auto& p) {
             auto f2 = F(p, "f");
             // Swapping the operands gives the same conjunction as with the fluent on the left,
             // and the over-all interval is kept around it.
             return std::set<Node*>{over_all(conj({eq(ref(f2, {cref(k), oref(o1)}), f()),
                                                   eq(ref(f2, {cref(k), oref(o2)}), f()),
                                                   eq(ref(f2, {cref(k), oref(o3)}), t())}))};
         }},
        {"other fluents are unchanged",
         [&] {
             return std::vector<Node*>{at_start(ef.make_gt(ref(h, {cref(k)}), i(2))),
                                       at_end(ef.make_assign(ref(h, {cref(k)}), i(4)))};
         },
         [&](const auto&) {
             // h is an integer fluent, so both its comparison and its assignment come back as the
             // very same nodes, with the argument k untouched.
             return std::set<Node*>{at_start(ef.make_gt(ref(h, {cref(k)}), i(2))),
                                    at_end(ef.make_assign(ref(h, {cref(k)}), i(4)))};
         }},
        {"an assignment writes the subtypes' instances too",
         [&] { return std::vector<Node*>{at_end(ef.make_assign(ref(ride), oref(v1)))}; },
         [&](const auto& p) {
             auto r2 = F(p, "ride");
             // ride may have held c1, a car and thus a vehicle, so assigning v1 has to clear c1 as
             // well.
             return std::set<Node*>{at_end(ef.make_assign(ref(r2, {oref(c1)}), f())),
                                    at_end(ef.make_assign(ref(r2, {oref(v1)}), t()))};
         }},
        {"a comparison tests every value of the fluent's type, subtypes included",
         [&] { return std::vector<Node*>{at_start(eq(ref(ride), oref(v1)))}; },
         [&](const auto& p) {
             auto r2 = F(p, "ride");
             // Testing v1 alone would say that ride holds v1; the full conjunction also says that
             // it holds no other vehicle, here c1.
             return std::set<Node*>{at_start(conj({eq(ref(r2, {oref(c1)}), f()), eq(ref(r2, {oref(v1)}), t())}))};
         }},
        {"a comparison with an object of a base type tests the fluent's own values",
         [&] { return std::vector<Node*>{at_start(eq(ref(car_ride), oref(v1)))}; },
         [&](const auto& p) {
             // The conjuncts range over the values of car_ride, which are just c1. As v1 is not
             // among them, no conjunct asks for true, and the test holds only where car_ride does
             // not hold c1.
             return std::set<Node*>{at_start(conj({eq(ref(F(p, "car_ride"), {oref(c1)}), f())}))};
         }},
        {"an object of a subtype",
         [&] { return std::vector<Node*>{at_end(ef.make_assign(ref(ride), oref(c1)))}; },
         [&](const auto& p) {
             auto r2 = F(p, "ride");
             return std::set<Node*>{at_end(ef.make_assign(ref(r2, {oref(c1)}), t())),
                                    at_end(ef.make_assign(ref(r2, {oref(v1)}), f()))};
         }},
        // k holds o1: it is read as o1, assigned or compared on either side.
        {"a constant holding an object assigned",
         [&] { return std::vector<Node*>{at_end(ef.make_assign(ref(f0), cref(k)))}; },
         [&](const auto& p) {
             auto f2 = F(p, "f0");
             // k stands for o1, so the effect for o1 is the true one, exactly as if o1 had been
             // written in the assignment.
             return std::set<Node*>{at_end(ef.make_assign(ref(f2, {oref(o1)}), t())),
                                    at_end(ef.make_assign(ref(f2, {oref(o2)}), f())),
                                    at_end(ef.make_assign(ref(f2, {oref(o3)}), f()))};
         }},
        {"a constant holding an object compared",
         [&] { return std::vector<Node*>{at_start(eq(ref(f0), cref(k))), over_all(eq(cref(k), ref(f0)))}; },
         [&](const auto& p) {
             auto f2 = F(p, "f0");
             // Both operand orders give this one node; the two expected expressions differ only in
             // their interval.
             Node* test = conj({eq(ref(f2, {oref(o1)}), t()), eq(ref(f2, {oref(o2)}), f()),
                                eq(ref(f2, {oref(o3)}), f())});
             return std::set<Node*>{at_start(test), over_all(test)};
         }},
        // A condition that reads the object a fluent holds holds for one of
        // the objects, where the fluent holds it.
        {"a constant read through a user-type fluent in a condition",
         [&] { return std::vector<Node*>{at_start(ef.make_gt(cref(seats, {ref(f0)}), i(2)))}; },
         [&](const auto& p) {
             auto f2 = F(p, "f0");
             // Each object is put in place of f0: 1 > 2 fails for o1, while 4 > 2 and 5 > 2 hold
             // for o2 and o3. Decided comparisons vanish, leaving only the question of which
             // object f0 holds.
             return std::set<Node*>{at_start(ef.make_or(ref(f2, {oref(o2)}), ref(f2, {oref(o3)})))};
         }},
        {"the value of a Boolean effect read through a user-type fluent",
         [&] { return std::vector<Node*>{at_end(ef.make_assign(ref(flag), ef.make_gt(cref(seats, {ref(f0)}), i(4))))}; },
         [&](const auto& p) {
             // The value of a Boolean effect is treated like a condition. Only o3 has more than 4
             // seats, since 4 > 4 fails for o2, so the disjunction shrinks to the single atom
             // f0(o3), and the effect on flag stays one assignment.
             return std::set<Node*>{at_end(ef.make_assign(ref(flag), ref(F(p, "f0"), {oref(o3)})))};
         }},
        {"two user-type fluents compared",
         [&] { return std::vector<Node*>{at_start(ef.make_not(eq(ref(f0), ref(g0))))}; },
         [&](const auto& p) {
             auto f2 = F(p, "f0");
             auto g2 = F(p, "g0");
             std::vector<Node*> same;
             // The two fluents are equal when some object is held by both, hence one pair for each
             // object. With f0 at o1 and g0 at o2 no pair holds, and the negation around the
             // disjunction is true.
             for (const auto& o : {o1, o2, o3}) same.push_back(conj({ref(f2, {oref(o)}), ref(g2, {oref(o)})}));
             return std::set<Node*>{at_start(ef.make_not(ef.make_or(same)))};
         }},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // Each case gets a fresh action and its own compilation, so the new fluents of one case
        // are not those of the next.
        auto a = action("a", {}, cs.expressions());
        auto result = compile({a});
        EXPECT_EQ(expressions_of(result->actions.at("a")), cs.expected(result));
    }
}

// Initial assignments and goals at the problem level.
TEST_F(UserTypeFluentsCompilerTest, ProblemStatementsAreExpandedLikeActionExpressions) {
    auto a = action("a", {}, {});
    // The first statement is an initial assignment and the other two are goals without an
    // interval. The assignment splits into three statements, while each goal remains one, which
    // makes five in all.
    auto result = compile({a}, {at_start(ef.make_assign(fk(), oref(o2))), eq(ref(f0), oref(o1)),
                                ef.make_not(eq(ref(f0), oref(o2)))});
    auto f2 = result->fluents.at("f");
    auto f02 = result->fluents.at("f0");
    std::set<Node*> statements(result->expressions.begin(), result->expressions.end());
    Node* goal = conj({eq(ref(f02, {oref(o1)}), t()), eq(ref(f02, {oref(o2)}), f()), eq(ref(f02, {oref(o3)}), f())});
    // The negation stays outside the whole conjunction. Negating each equality instead would
    // change the meaning, because the goal fails to hold as soon as a single conjunct is false.
    Node* negated = ef.make_not(
        conj({eq(ref(f02, {oref(o1)}), f()), eq(ref(f02, {oref(o2)}), t()), eq(ref(f02, {oref(o3)}), f())}));
    EXPECT_EQ(statements, (std::set<Node*>{at_start(ef.make_assign(ref(f2, {cref(k), oref(o1)}), f())),
                                           at_start(ef.make_assign(ref(f2, {cref(k), oref(o2)}), t())),
                                           at_start(ef.make_assign(ref(f2, {cref(k), oref(o3)}), f())), goal,
                                           negated}));
}

TEST_F(UserTypeFluentsCompilerTest, ProblemWithoutObjectFluentsKeepsItsParts) {
    auto a = action("a", {}, {at_start(ref(flag)), at_end(ef.make_assign(ref(h, {oref(o1)}), i(1)))});
    // Built directly rather than through compile, which would declare the object fluents that this
    // problem must not have.
    input = problem({{a}, {h, flag}, {k}, {o1}, {obj}});
    compiler = std::make_shared<UserTypeFluentsCompiler>(input);
    auto result = compiler->get_result_problem();
    EXPECT_EQ(result->fluents, input->fluents);
    // The action is the same object as in the input, so nothing was rebuilt when there was nothing
    // to expand.
    EXPECT_EQ(result->actions.at("a"), a);
}

TEST_F(UserTypeFluentsCompilerTest, CostMetricIsRebuiltOverTheNewActions) {
    auto a = action("a", {}, {at_end(ef.make_assign(ref(f0), oref(o1)))});
    auto makespan = std::make_shared<model::MinimizeMakespan>();
    auto cost = std::make_shared<model::MinimizeActionCost>();
    // Costs are keyed by action. The action assigns f0 and is therefore rebuilt, so a metric still
    // keyed by the old action would have no entry for the new one.
    cost->add_cost(a, ref(h, {oref(o2)}));
    auto result = compile({a}, {}, {makespan, cost});
    ASSERT_EQ(result->metrics.size(), 2u);
    // A metric that names no action is passed on as the same object, and the order of the metrics
    // is kept.
    EXPECT_EQ(result->metrics[0], makespan);
    auto new_cost = std::static_pointer_cast<model::MinimizeActionCost>(result->metrics[1]);
    ASSERT_EQ(new_cost->kind, model::MINIMIZE_ACTION_COST);
    // The cost expression reads the integer fluent h and needs no expansion, so only its key
    // changes.
    EXPECT_EQ(new_cost->costs.at(result->actions.at("a")), ref(h, {oref(o2)}));
}

// A user type with an action of its own, beside a fluent whose values are
// objects.
const char* const kRobotWithCosts =
    "type Robot with { fluent boolean moved; action step() :: (\"cost\", 2) {"
    "  duration := 1; [end] moved := true; }; };"
    "instance Robot r1; fluent Robot leader := r1; [start] r1.moved := false;"
    "action wait() :: (\"cost\", 1) { duration := 1; [start] leader == r1; };"
    "goal [end] r1.moved;"
    "::(\"metric\", \"minimize-action-cost\", 1);";

// Parses the text above into a problem built in env. Both callers declare env first, so it is
// destroyed after the problem and the compiler that use it.
std::shared_ptr<ProblemInstanceImpl> read_robot_with_costs(Environment& env) {
    AnmlParser parser(env);
    std::istringstream in(kRobotWithCosts);
    return parser.parse(in);
}

// The actions of user types stay in their types and keep their costs, so
// that the flattener finds a cost for each of them.
TEST(UserTypeFluentsCompilerAnml, ActionsOfUserTypesKeepTheirCosts) {
    Environment env;
    auto input = read_robot_with_costs(env);
    UserTypeFluentsCompiler compiler(input);
    auto result = compiler.get_result_problem();
    ASSERT_EQ(result->metrics.size(), 1u);
    const auto& costs = std::static_pointer_cast<model::MinimizeActionCost>(result->metrics[0])->costs;
    // Taken from the input on purpose: the same pointer must be found in the result's type and
    // serve as a key in the rebuilt costs.
    auto step = input->user_types.at("Robot")->actions.at("step");
    EXPECT_EQ(result->user_types.at("Robot")->actions.at("step"), step);
    // One entry is for step, which touches no object fluent, and one for wait, which compares
    // leader with r1 and is rebuilt. Both must survive in the one metric.
    ASSERT_EQ(costs.size(), 2u);
    EXPECT_EQ(text(costs.at(step)), "2");
    EXPECT_EQ(text(costs.at(result->actions.at("wait"))), "1");

    // Flattening moves step out of Robot and names it _Robot_step; its cost of 2 can only follow
    // if the compiled problem still lists a cost for the action inside the type.
    model::Flattener flattener(result);
    auto flat = flattener.get_result_problem();
    const auto& flat_costs = std::static_pointer_cast<model::MinimizeActionCost>(flat->metrics[0])->costs;
    EXPECT_EQ(text(flat_costs.at(flat->actions.at("_Robot_step"))), "2");
}

// A step of an action of a user type maps back to itself, on its object; a
// rebuilt action to the input's.
TEST(UserTypeFluentsCompilerAnml, StepsOfActionsOfUserTypesMapBackToThemselves) {
    Environment env;
    auto input = read_robot_with_costs(env);
    UserTypeFluentsCompiler compiler(input);
    auto result = compiler.get_result_problem();
    auto step = input->user_types.at("Robot")->actions.at("step");
    auto r1 = input->instance_map.at("r1");
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // The last two arguments are the post-condition and the instance. A problem-level action such
    // as wait has no instance, whereas the step of Robot below needs r1.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), result->actions.at("wait"), std::vector<Node*>{},
                                                       rational(1), nullptr, nullptr));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(2), step, std::vector<Node*>{}, rational(1), nullptr,
                                                       r1));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(plan));
    ASSERT_TRUE(back);
    std::vector<std::pair<std::shared_ptr<ActionImpl>, std::shared_ptr<InstanceImpl>>> steps;
    // Steps are grouped by start time, so walking the groups yields wait at 0 before step at 2,
    // the order expected below.
    for (const auto& [_, at_time] : back->steps())
        for (const auto& s : at_time) steps.emplace_back(s->action(), s->instance());
    EXPECT_EQ(steps, (std::vector<std::pair<std::shared_ptr<ActionImpl>, std::shared_ptr<InstanceImpl>>>{
                         {input->actions.at("wait"), nullptr}, {step, r1}}));
}

TEST_F(UserTypeFluentsCompilerTest, RefusedExpressionsAndProblemsNameTheirFault) {
    auto x = param("x", obj);
    auto simulated = std::make_shared<model::SimulatedEffectImpl>();
    // The simulated effect changes only flag, which holds no object; the problem is refused all
    // the same.
    simulated->fluents = {ref(flag)};
    // Shared start of the messages about misplaced object fluents. It breaks off inside the
    // parenthesis, and a case appends the printed statement and the reason.
    const std::string misuse =
        "InternalError: The UserTypeFluentsSubstituter supports a user-type fluent only as the target of an "
        "assignment of an object, compared with an object or read in a condition (in the statement ";
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ActionImpl>()> action;
        std::string error;
    };
    const std::string variable = "InternalError: The UserTypeFluentsSubstituter works only with fluents with constant "
                                 "parameters! (in the statement ";
    // Named v so that the message, which prints the variable, can be told from the fluents' own
    // parameter y.
    auto y = param("v", obj);
    // h holds no object, yet a quantified argument is refused here too, because the rule on
    // constant arguments covers fluents of every type.
    Node* quantified = at_start(ef.make_forall({y}, {ef.make_gt(ref(h, {pref(y)}), i(0))}));
    const std::vector<Case> cases = {
        {"fluent assigned from a fluent", [&] { return action("a", {}, {ef.make_assign(ref(f0), ref(g0))}); },
         "InternalError: The UserTypeFluentsSubstituter supports only constant value as right-value assignment! (in "
         "the statement (f0 := g0) of the action a; the value g0 is read from the state)"},
        {"a number assigned to a user-type fluent", [&] { return action("a", {}, {ef.make_assign(ref(f0), i(3))}); },
         "InternalError: The UserTypeFluentsSubstituter supports only constant value as right-value assignment! (in "
         "the statement (f0 := 3) of the action a; the value 3 is not an object)"},
        {"fluent as an argument", [&] { return action("a", {}, {at_start(ef.make_gt(ref(h, {ref(f0)}), i(0)))}); },
         variable + text(at_start(ef.make_gt(ref(h, {ref(f0)}), i(0)))) +
             " of the action a; the argument f0 is read from the state: make it a parameter of the action and "
             "ground the actions first (the free-var-params-compiler and action-grounder transformers))"},
        {"quantified variable as an argument", [&] { return action("a", {}, {quantified}); },
         variable + text(quantified) +
             " of the action a; the argument v is a quantified variable: expand the quantifiers first (the "
             "forall-compiler transformer))"},
        {"parameters", [&] { return action("a", {x}, {at_start(ref(flag))}); },
         "InternalError: UserTypeFluentsCompiler transformer only works with ground actions! The action a(obj x) has "
         "parameters: ground the actions first (the action-grounder transformer)"},
        {"simulated effects", [&] { return action("a", {}, {at_start(ref(flag))}, {simulated}); },
         "InternalError: Usertype fluents compiler cannot be applied to problem with simulated effects"},
        // A number read through the object a fluent holds is no condition:
        // the integer fluent has no finite set of values for the free
        // variable compiler to make a parameter of.
        {"a number read through a user-type fluent",
         [&] { return action("a", {}, {at_end(ef.make_assign(ref(h, {cref(k)}), cref(seats, {ref(f0)})))}); },
         misuse + text(at_end(ef.make_assign(ref(h, {cref(k)}), cref(seats, {ref(f0)})))) +
             " of the action a; the object f0 holds is read outside a condition)"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // The action is built and compiled inside the callback, so an error raised at either point
        // is caught and compared as a whole, including its advice on which transformer to run
        // first.
        EXPECT_EQ(error_text([&] { compile({cs.action()}); }), cs.error);
    }

    // Statements of the problem: a fluent declared with a value for every
    // argument, and a fluent read as an argument.
    struct ProblemCase {
        const char* name;
        Node* statement;
        std::string error;
    };
    // The assignment under this quantifier targets f itself, while the next statement nests f0
    // inside h. Neither belongs to an action, so their messages name none.
    auto z = param("z", obj);
    Node* every = at_start(ef.make_forall({z}, {ef.make_assign(ref(fp, {pref(z)}), oref(o1))}));
    Node* nested = at_end(ef.make_gt(ref(h, {ref(f0)}), i(0)));
    // The second message ends without advice: turning f0 into a parameter needs an action, and a
    // statement of the problem has none.
    const ProblemCase problem_cases[] = {
        {"a value for every argument", every,
         variable + text(every) +
             "; the argument z is a quantified variable: expand the quantifiers first (the forall-compiler "
             "transformer))"},
        {"fluent as an argument", nested, variable + text(nested) + "; the argument f0 is read from the state)"},
    };
    for (const ProblemCase& cs : problem_cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(error_text([&] { compile({}, {cs.statement}); }), cs.error);
    }

    auto a = action("a", {}, {});
    auto b = action("b", {}, {});
    auto cost_a = std::make_shared<model::MinimizeActionCost>();
    cost_a->add_cost(a, i(1));
    auto cost_b = std::make_shared<model::MinimizeActionCost>();
    // cost_a lacks b and cost_b is empty, yet the error is about the number of metrics, so that is
    // found before any missing cost.
    EXPECT_EQ(error_text([&] { compile({a, b}, {}, {cost_a, cost_b}); }),
              "InternalError: Multiple MINIMIZE_ACTION_COST metrics");
    // A cost metric has to cover each action of the problem, even one like b that has no
    // expressions.
    EXPECT_EQ(error_text([&] { compile({a, b}, {}, {cost_a}); }),
              "InternalError: The following action does not have a cost: b");
}

// The value parameter's name is taken already by a parameter of the fluent:
// the new one is numbered.
TEST_F(UserTypeFluentsCompilerTest, ValueParameterAvoidsTheFluentsOwnParameters) {
    auto taken = fluent("u", obj, {param("ut", obj)});
    input = problem({{}, {taken}, {}, {o1}, {obj}});
    compiler = std::make_shared<UserTypeFluentsCompiler>(input);
    const auto& parameters = compiler->get_result_problem()->fluents.at("u")->parameters();
    ASSERT_EQ(parameters.size(), 2u);
    // The fluent's own parameter keeps its name, since existing arguments refer to that position;
    // only the added one gives way, and numbering starts at 0.
    EXPECT_EQ(parameters[0]->name(), "ut");
    EXPECT_EQ(parameters[1]->name(), "ut0");
}

// Compiles one action once, so that its input form a and rebuilt form a2 can be compared. A test
// must not call compile again before mapping, as that would replace the compiler that knows a2.
class UserTypeFluentsMappingTest : public UserTypeFluentsCompilerTest {
protected:
    UserTypeFluentsMappingTest() {
        // Assigning an object fluent forces a rebuild, which makes a2 a different object from a.
        a = action("a", {}, {at_end(ef.make_assign(fk(), oref(o2)))});
        result = compile({a});
        a2 = result->actions.at("a");
        f2 = result->fluents.at("f");
    }
    std::shared_ptr<ActionImpl> a, a2;
    std::shared_ptr<FluentImpl> f2;
    std::shared_ptr<ProblemInstanceImpl> result;
};

TEST_F(UserTypeFluentsMappingTest, PostConditionsAreReadBackAsObjectValues) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // Describes f(k) through its Boolean form, beside two equalities on fluents that were not
    // rewritten. The false one for o1 adds nothing once o2 is true, so mapping back drops it and
    // turns the true one into f(k) == o2.
    Node* post = conj({eq(ref(f2, {cref(k), oref(o1)}), f()), eq(ref(f2, {cref(k), oref(o2)}), t()),
                       eq(ref(h, {oref(o1)}), i(3)), eq(ref(flag), t())});
    // The step carries a parameter and an instance although a2 takes neither; both are expected to
    // be gone after mapping, while start time and duration are kept.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(1), a2, std::vector<Node*>{oref(o1)}, rational(2), post, o1));
    // A step without duration or post-condition at the same time. Both steps share one group, and
    // their order in it is kept.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(1), a2, std::vector<Node*>{}, nullptr, nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler->map_back(plan));
    ASSERT_TRUE(back);
    const auto& steps = back->steps().at(rational(1));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]->action(), a);
    EXPECT_TRUE(steps[0]->parameters().empty());
    EXPECT_EQ(steps[0]->instance(), nullptr);
    EXPECT_EQ(steps[0]->duration(), rational(2));
    EXPECT_EQ(steps[0]->post_condition(),
              conj({eq(fk(), oref(o2)), eq(ref(h, {oref(o1)}), i(3)), eq(ref(flag), t())}));
    // A missing post-condition stays missing instead of becoming an empty conjunction.
    EXPECT_EQ(steps[1]->post_condition(), nullptr);

    // A single equality is read as a conjunction of one; a conjunct that is
    // no equality stays.
    auto shapes = std::make_shared<TimeTriggeredPlan>(env);
    shapes->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a2, std::vector<Node*>{},
                                                         eq(ref(f2, {cref(k), oref(o3)}), t()), nullptr));
    shapes->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a2, std::vector<Node*>{},
                                                         conj({ref(flag), eq(ref(f2, {cref(k), oref(o1)}), f())}),
                                                         nullptr));
    auto shaped = std::static_pointer_cast<TimeTriggeredPlan>(compiler->map_back(shapes))->steps().at(rational(0));
    // f(k, o3) == true becomes f(k) == o3, wrapped in a conjunction of one because the result is
    // put together as a conjunction.
    EXPECT_EQ(shaped.at(0)->post_condition(), conj({eq(fk(), oref(o3))}));
    // The false equality for o1 names no object held, so it disappears and flag is left alone in
    // its conjunction.
    EXPECT_EQ(shaped.at(1)->post_condition(), conj({ref(flag)}));
}

TEST_F(UserTypeFluentsMappingTest, PartialOrderPlansKeepTheirPrecedences) {
    auto pot = std::make_shared<POTPlan>(env);
    auto first = pot->add_step(rational(0), a2, {}, nullptr, nullptr);
    // Differs from the first step only in having a duration of 1, which is what tells the two
    // images apart below.
    auto second = pot->add_step(rational(0), a2, {}, rational(1), nullptr, nullptr);
    pot->add_precedence(first, second);
    auto back = std::dynamic_pointer_cast<POTPlan>(compiler->map_back(pot));
    ASSERT_TRUE(back);
    std::set<unsigned long> ids;
    std::shared_ptr<POTStep> image_first, image_second;
    // Mapping makes new step objects, so the precedence has to be checked between the images and
    // not between the steps created above.
    for (const auto& st : back->steps()) {
        ids.insert(st->id);
        EXPECT_EQ(st->action, a);
        (st->has_duration ? image_second : image_first) = st;
    }
    EXPECT_EQ(ids, (std::set<unsigned long>{1, 2}));
    // The second step has exactly one predecessor, the image of the first, so the precedence was
    // carried over and none was added.
    EXPECT_EQ(back->predecessors_of(image_second), POTPlan::StepSet{image_first});
}

TEST_F(UserTypeFluentsMappingTest, UnsupportedAndUnknownMappingsAreRefused) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // Uses the input action a where a2 is expected. Mapping back looks actions up by their rebuilt
    // form, so even the compiler's own input action counts as unknown.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{}, nullptr, nullptr));
    EXPECT_EQ(error_text([&] { compiler->map_back(plan); }),
              "InternalError: Found an action that is unknown to the usertype fluents compiler!");
    // A null plan matches no supported kind and ends in the same refusal as a plan of a foreign
    // type.
    EXPECT_EQ(error_text([&] { compiler->map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the usertype fluents compiler");
    // Translation runs from the rewritten problem to the input only; the other direction is
    // refused even for an empty plan.
    EXPECT_EQ(error_text([&] { compiler->map_forward(std::make_shared<TimeTriggeredPlan>(env)); }),
              "InternalError: Not supported!");
    // The overloads that take a single action are refused in both directions, although a2 and a
    // are actions this compiler knows.
    EXPECT_EQ(error_text([&] { compiler->map_back(nullptr, a2, {}); }), "InternalError: Not supported!");
    EXPECT_EQ(error_text([&] { compiler->map_forward(nullptr, a, {}); }), "InternalError: Not supported!");
}

TEST(UserTypeFluentsCompilerAnml, ParsedProblemLosesItsObjectFluents) {
    Environment env;
    AnmlParser parser(env);
    // Declares hill before crater and gives rover_at a default value, so the printed result shows
    // both the order of the expansion and what becomes of a default.
    std::istringstream in(R"(type Location;
instance Location base, hill, crater;
fluent Location rover_at := base;
action go() {
    duration := 3;
    [start] rover_at == base;
    [end] rover_at := hill;
};
[end] rover_at == hill;
)");
    UserTypeFluentsCompiler compiler(parser.parse(in));
    std::ostringstream out;
    out << compiler.get_result_problem();
    // Instances come out by name, crater before hill despite the declaration order. The default
    // base turns into three start statements, true for base and false for the others, so that each
    // Boolean value is defined initially.
    EXPECT_EQ(out.str(),
              "fluent boolean rover_at(Location ut);\n\ntype Location;\n\naction go() {\n(duration := 3);\n"
              "[start] ((rover_at(base) == true) and (rover_at(crater) == false) and (rover_at(hill) == false));\n"
              "[end] (rover_at(base) := false);\n[end] (rover_at(crater) := false);\n[end] (rover_at(hill) := true);\n"
              "};\n\ninstance Location base;\ninstance Location crater;\ninstance Location hill;\n\n"
              "[start] (rover_at(base) := true);\n[start] (rover_at(crater) := false);\n[start] (rover_at(hill) := false);\n"
              "[end] ((rover_at(base) == false) and (rover_at(crater) == false) and (rover_at(hill) == true));\n");
}

}  // namespace
}  // namespace ruvel::testing
