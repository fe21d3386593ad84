/*
 * Checks the flattener, which turns user types with members into plain types and moves the members
 * to the top level, where the owning object becomes the first argument. The walker tests look at
 * the rewriting of single expressions. The problem tests parse short models, ask for the flat
 * problem and compare its texts and the identity of its objects. The mapping tests then carry
 * plans and actions between the two problems. The flat problem is computed when get_result_problem
 * is called, so tests that need flat actions or objects call it first. In a chain of compilers,
 * plans go back through them in reverse order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "compiler_fixture.h"
#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/instantiation_walker.h"
#include "compilers/problem_parts.h"
#include "compilers/transformer_factory.h"
#include "model/function_value.h"
#include "parsers/anmlparser.h"
#include "model/other_plan.h"

namespace ruvel::testing {
namespace {

using model::Flattener;
using model::InstantiateWalker;

// Adds to the compiler fixture a way to build problems from source text and to read results as
// text. Problems parsed in one test share the fixture's environment, so types and nodes can be
// compared by pointer.
class FlattenerTest : public CompilerFixture {
protected:
    std::shared_ptr<ProblemInstanceImpl> parse(const std::string& source) {
        AnmlParser parser(env);
        std::istringstream in(source);
        return parser.parse(in);
    }
    // A file that cannot be opened is not reported here. The source is then the empty text, and
    // the mistake shows up only later, in the parser or in the comparisons of the test.
    std::shared_ptr<ProblemInstanceImpl> parse_example(const std::string& name) {
        std::ifstream in(std::string(RUVEL_SOURCE_DIR) + "/examples/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return parse(text.str());
    }
    static std::string problem_text(const std::shared_ptr<ProblemInstanceImpl>& p) { return text(p); }
    // Keeps the order in which the scope holds its expressions. A test that compares the whole
    // vector therefore also fixes that order, and not just the set of statements.
    static std::vector<std::string> statements(const model::ExpressionScope& scope) {
        std::vector<std::string> out;
        for (Node* e : scope.expressions) out.push_back(text(e));
        return out;
    }
    // The value of a constant for the given arguments.
    static std::string value_of(const std::shared_ptr<ConstantImpl>& c, const std::vector<Node*>& args) {
        // A constant may have no top-level value, in which case value() is null. The marker text
        // makes such a case fail as a readable mismatch instead of a crash.
        auto v = c->value();
        return v ? text(v->assignment(args)) : "<no value>";
    }
};

// ---------------------------------------------------------------------------
// Instantiation walker

class InstantiateWalkerTest : public CompilerFixture {
protected:
    // f and k are members of Robot, and lifted_f and lifted_k are their top-level counterparts,
    // written out by hand with the object as an extra first parameter. g is entered in neither
    // map, so the walker has to treat it as an ordinary top-level fluent.
    InstantiateWalkerTest() {
        robot = user_type("Robot");
        r1 = instance("r1", robot);
        f = mf.make_fluent("f", boolean, {"Robot"}, {param("x", int_range(0, 3))});
        lifted_f = fluent("_Robot_f", boolean, {param("object", robot), param("x", int_range(0, 3))});
        k = mf.make_constant("k", int_range(0, 3), {"Robot"}, {}, {});
        lifted_k = constant("_Robot_k", int_range(0, 3), {param("object", robot)}, nullptr);
        g = fluent("g", boolean, {param("y", boolean)});
        fluents[f] = lifted_f;
        constants[k] = lifted_k;
    }
    std::shared_ptr<UserTypeImpl> robot;
    std::shared_ptr<InstanceImpl> r1;
    std::shared_ptr<FluentImpl> f, lifted_f, g;
    std::shared_ptr<ConstantImpl> k, lifted_k;
    // These maps lead from a member to its lifted form. Tests that need further pairs add them
    // before they construct a walker.
    InstantiateWalker::FluentsMap fluents;
    InstantiateWalker::ConstantsMap constants;
};

TEST_F(InstantiateWalkerTest, RewritesScopingsAndReferencesWithoutObject) {
    auto p = param("p", robot);
    Node* object = pref(p);
    struct Case {
        const char* name;
        Node* input;
        Node* object_node;
        std::string expected;
    };
    // The first case shows the rule: in r1.f(2) the object r1 moves in front of the arguments,
    // giving _Robot_f(r1, 2). A member without a written object uses the object node if there is
    // one and is left as it stands otherwise. A written object wins over the object node, as the
    // last case shows with r1 and p.
    const std::vector<Case> cases = {
        {"member through an instance", ef.make_scoping(oref(r1), ref(f, {i(2)})), nullptr, "_Robot_f(r1, 2)"},
        {"member through a parameter", ef.make_scoping(object, ref(f, {i(1)})), nullptr, "_Robot_f(p, 1)"},
        {"constant member", ef.make_scoping(oref(r1), cref(k)), nullptr, "_Robot_k(r1)"},
        {"scoping inside a top-level fluent", ref(g, {ef.make_scoping(oref(r1), ref(f, {i(0)}))}), nullptr,
         "g(_Robot_f(r1, 0))"},
        {"member without object and no object node", ref(f, {i(1)}), nullptr, "f(1)"},
        {"member without object gets the object node", ef.make_and(ref(f, {i(1)}), cref(k)), object,
         "(_Robot_f(p, 1) and _Robot_k(p))"},
        {"top-level fluent keeps its own arguments", ref(g, {t()}), object, "g(true)"},
        {"scoping ignores the object node", ef.make_scoping(oref(r1), ref(f, {i(3)})), object, "_Robot_f(r1, 3)"},
    };
    for (const auto& c : cases) {
        // The object node is given at construction, so each case needs a walker of its own.
        InstantiateWalker walker(env, fluents, constants, c.object_node);
        EXPECT_EQ(text(walker(c.input)), c.expected) << c.name;
    }
}

TEST_F(InstantiateWalkerTest, ScopingOfScopingPassesTheInnerMemberAsObject) {
    auto arm = user_type("Arm");
    auto hand = mf.make_fluent("hand", arm, {"Robot"}, {});
    auto lifted_hand = fluent("_Robot_hand", arm, {param("object", robot)});
    auto grip = mf.make_fluent("grip", boolean, {"Arm"}, {});
    auto lifted_grip = fluent("_Arm_grip", boolean, {param("object", arm)});
    fluents[hand] = lifted_hand;
    fluents[grip] = lifted_grip;
    InstantiateWalker walker(env, fluents, constants, nullptr);
    // This is r1.hand.grip. The inner scoping becomes _Robot_hand(r1), and that whole call then
    // serves as the object of grip. The left side of a scoping must therefore be rewritten before
    // it is used as an argument.
    Node* e = ef.make_scoping(ef.make_scoping(oref(r1), ref(hand)), ref(grip));
    EXPECT_EQ(text(walker(e)), "_Arm_grip(_Robot_hand(r1))");
}

TEST_F(InstantiateWalkerTest, SharedSubexpressionIsRewrittenOnce) {
    InstantiateWalker walker(env, fluents, constants, nullptr);
    Node* shared = ef.make_scoping(oref(r1), ref(f, {i(1)}));
    Node* a = walker(ef.make_not(shared));
    Node* b = walker(ef.make_and(shared, t()));
    // The comparison is by pointer: both calls to the same walker must yield one node for the
    // shared part. It also relies on make_and keeping the literal true as an operand, as otherwise
    // child(0) would be something else.
    EXPECT_EQ(a->child(0), b->child(0));
}

TEST_F(InstantiateWalkerTest, RefusesBadScopings) {
    struct Case {
        const char* name;
        Node* input;
        std::string expected;
    };
    auto r2 = instance("r2", robot);
    // A chain is accepted only when it is nested on the left, as in the test above. On the right
    // side there must be a fluent or constant reference whose symbol is in the maps, so
    // r1.(r2.f(1)) and r1.g(true) are both refused, with different messages.
    const std::vector<Case> cases = {
        {"instance on the right", ef.make_scoping(oref(r1), oref(r2)),
         "InternalError: Invalid right-hand side in scoping: r1.r2"},
        {"scoping on the right", ef.make_scoping(oref(r1), ef.make_scoping(oref(r2), ref(f, {i(1)}))),
         "InternalError: Invalid right-hand side in scoping: r1.r2.f(1)"},
        {"member never lifted", ef.make_scoping(oref(r1), ref(g, {t()})),
         "InternalError: Found a scoping to a member that was not lifted: r1.g(true)"},
    };
    for (const auto& c : cases) {
        InstantiateWalker walker(env, fluents, constants, nullptr);
        EXPECT_EQ(error_text([&] { walker(c.input); }), c.expected) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Flattener: problems

TEST_F(FlattenerTest, RobotsExampleBecomesFlatTypeWithLiftedMembers) {
    auto input = parse_example("robots.anml");
    // The text of the input is taken before flattening and compared afterwards, because the
    // flattener has to build new objects and leave the given problem as it was.
    const std::string before = problem_text(input);
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    EXPECT_EQ(problem_text(input), before);

    // Inside the member action, pos stands for the field of the acting robot, so it becomes
    // _Robot_pos(object) and the action gains object as its parameter. wait is declared outside
    // the type and keeps its name and its empty parameter list.
    EXPECT_EQ(actions_text(flat),
              "action _Robot_step(_Robot object) {\n(duration := 2);\n[start] (_Robot_pos(object) < 10);\n"
              "[end] (_Robot_pos(object) :+= 1);\n};\n"
              "action wait() {\n(duration := 1);\n};\n");
    EXPECT_EQ(statements(*flat),
              (std::vector<std::string>{"[start] (_Robot_pos(r1) := 0)", "[start] (_Robot_pos(r2) := 3)",
                                        "[end] ((_Robot_pos(r1) == 2) and (_Robot_pos(r2) == 4))"}));
    ASSERT_EQ(flat->user_types.size(), 1u);
    auto robot = flat->user_types.at("_Robot");
    EXPECT_TRUE(robot->fluents.empty() && robot->actions.empty() && robot->constants.empty());
    // Objects keep their names but are new: each one has the flat type, and the input's objects
    // are not reused. Lookups in the flat problem must therefore go through its own instance_map.
    for (const auto& [name, o] : flat->instance_map) {
        EXPECT_EQ(o->type(), robot) << name;
        EXPECT_NE(o, input->instance_map.at(name)) << name;
    }
    auto speed = flat->constants.at("_Robot_speed");
    // The input gives speed once per robot. Flattened, this is a single function of the object,
    // which yields 1 for r1 and 2 for r2, and its arguments must be the flat instances.
    EXPECT_EQ(value_of(speed, {oref(flat->instance_map.at("r1"))}), "1");
    EXPECT_EQ(value_of(speed, {oref(flat->instance_map.at("r2"))}), "2");
    EXPECT_TRUE(speed->path().empty());
    EXPECT_EQ(speed->parameters().at(0)->name(), "object");

    ASSERT_EQ(flat->metrics.size(), 1u);
    // The rebuilt cost metric must be keyed by the flat actions; a table still keyed by the
    // input's actions would make these lookups throw.
    auto costs = std::static_pointer_cast<model::MinimizeActionCost>(flat->metrics[0])->costs;
    EXPECT_EQ(text(costs.at(flat->actions.at("_Robot_step"))), "2");
    EXPECT_EQ(text(costs.at(flat->actions.at("wait"))), "1");
}

TEST_F(FlattenerTest, NestedAndSiblingTypesGetPathNames) {
    // Three members share the name f. Their flat names stay apart because each one carries the
    // path of its type: A, B and C nested give _A_B_C_f, while the two outer ones become _A_f and
    // _D_f.
    auto input = parse(
        "type A with { type B with { type C with { fluent boolean f; }; }; fluent integer[0, 3] f; };"
        "type D with { fluent integer[0, 3] f; };"
        "instance A a;");
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    EXPECT_EQ(problem_text(flat),
              "fluent boolean _A_B_C_f(_A_B_C object);\n"
              "fluent integer [0, 3] _A_f(_A object);\n"
              "fluent integer [0, 3] _D_f(_D object);\n\n"
              "type _A;\ntype _A_B;\ntype _A_B_C;\ntype _D;\n\n"
              "instance _A a;\n");
}

TEST_F(FlattenerTest, MemberConstantsWithAndWithoutParametersGetTheObjectFirst) {
    auto input = parse(
        "type T with { constant integer c(integer[0, 5] x); constant integer k; };"
        "instance T a, b; a.c(3) := 7; a.k := 1; b.k := 2;");
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    Node* a = oref(flat->instance_map.at("a"));
    Node* b = oref(flat->instance_map.at("b"));
    auto c = flat->constants.at("_T_c");
    ASSERT_EQ(c->parameters().size(), 2u);
    EXPECT_EQ(c->parameters()[0]->name(), "object");
    EXPECT_EQ(c->parameters()[0]->type(), flat->user_types.at("_T"));
    EXPECT_EQ(c->parameters()[1]->name(), "x");
    // The statement a.c(3) := 7 becomes an entry for the arguments (a, 3), with the object in
    // front. b.c was never given a value, so the function has this one assignment and no entry for
    // b.
    EXPECT_EQ(value_of(c, {a, i(3)}), "7");
    EXPECT_EQ(c->value()->assignments().size(), 1u);
    auto k = flat->constants.at("_T_k");
    EXPECT_EQ(value_of(k, {a}), "1");
    EXPECT_EQ(value_of(k, {b}), "2");
    // The values were stored per owner in the input. After lifting there is one function for both
    // a and b, so only a single value entry may remain.
    EXPECT_EQ(k->all_values().size(), 1u);
}

// Lifted in place, member constants read through objects become top-level
// constants over the type itself; the types, objects, fluents and simulated
// effects are the input's, and plans map back to the input's actions.
TEST_F(FlattenerTest, MemberConstantsLiftedInPlaceKeepTheCallersStates) {
    // k is declared in T, but a is an instance of the subtype U. The lifted constant still takes a
    // T, and a must be accepted as its argument.
    auto input = parse(
        "type T with { constant integer k; };"
        "type U < T;"
        "instance U a;"
        "a.k := 3;"
        "fluent boolean moved(T x) := false;"
        "action go(T x) { duration := 1; [start] a.k > 2 and x.k > 2; [end] moved(x) := true; };"
        "goal [end] moved(a);");
    auto sim = std::make_shared<model::SimulatedEffectImpl>();
    sim->timing = ef.make_point_interval(ef.make_end_anchor());
    const auto& go = input->actions.at("go");
    std::vector<Node*> go_statements(go->expressions.begin(), go->expressions.end());
    auto with_sim = mf.make_action("go", {}, false, go->parameters(), go_statements, {sim});
    // The source text gives go no simulated effect, so the problem is put together again from its
    // own parts, with only the action replaced. Both versions are then run through the same
    // checks.
    auto simulated = mf.make_problem_instance({with_sim}, model::problem_fluents(*input),
                                              model::problem_constants(*input), model::problem_instances(*input),
                                              model::problem_user_types(*input), model::problem_expressions(*input),
                                              {}, {});
    for (const std::shared_ptr<ProblemInstanceImpl>& given : {input, simulated}) {
        // The second argument is true for the parsed problem and false for the one with a
        // simulated effect. Both calls must give a flattener that lifts constants in place.
        auto flattener = model::flattener_before_reading(given, given == input);
        auto lifted = flattener->get_result_problem();
        // These comparisons are by pointer. In contrast to a full flattening, states and objects
        // that the caller built for the given problem stay usable with the lifted one, because
        // types, objects and fluents are the same.
        EXPECT_EQ(lifted->user_types.at("T"), given->user_types.at("T"));
        EXPECT_EQ(lifted->user_types.at("U"), given->user_types.at("U"));
        EXPECT_EQ(lifted->instance_map.at("a"), given->instance_map.at("a"));
        EXPECT_EQ(lifted->fluents.at("moved"), given->fluents.at("moved"));
        auto k = lifted->constants.at("_T_k");
        ASSERT_EQ(k->parameters().size(), 1u);
        EXPECT_EQ(k->parameters()[0]->type(), given->user_types.at("T"));
        EXPECT_EQ(value_of(k, {oref(given->instance_map.at("a"))}), "3");
        // Only the action is made anew, since its condition reads k. The constant gets its object
        // from whatever stood before the dot: a.k becomes _T_k(a) and x.k becomes _T_k(x).
        const auto& remade = lifted->actions.at("go");
        EXPECT_EQ(remade->parameters(), given->actions.at("go")->parameters());
        EXPECT_THAT(statements(*remade), ::testing::Contains("[start] ((_T_k(a) > 2) and (_T_k(x) > 2))"));
        EXPECT_EQ(remade->simulated_effects(), given->actions.at("go")->simulated_effects());

        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        const std::vector<Node*> arguments{oref(given->instance_map.at("a"))};
        // The step uses the remade action with an argument from the input. No object parameter was
        // added to go, so mapping back only has to exchange the action.
        plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), remade, arguments, nullptr, nullptr));
        auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(flattener->map_back(plan));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->steps().begin()->second.front()->action(), given->actions.at("go"));
    }
    // A full flattener still refuses the simulated effect; in place, a type
    // that owns fluents is refused.
    EXPECT_EQ(error_text([&] { Flattener(simulated).get_result_problem(); }),
              "InternalError: Flattening cannot be applied to problem with simulated effects");
    auto owner = parse("type R with { fluent boolean on; }; instance R r;");
    EXPECT_EQ(error_text([&] { Flattener::lifting_constants_only(owner); }),
              "InternalError: Only the constants of user types that own nothing else can be lifted in place");
}

TEST_F(FlattenerTest, MemberActionReadsItsOwnMembersThroughTheObjectParameter) {
    auto input = parse(
        "type Box with { fluent boolean heavy; };"
        "type Robot with { fluent boolean busy; constant integer[0, 9] power;"
        "  action push(Box b, integer[0, 2] n) { duration := n; [start] b.heavy and not busy and power > n;"
        "    [end] b.heavy := false; }; };"
        "instance Box x; instance Robot r; r.power := 3;");
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    auto push = flat->actions.at("_Robot_push");
    // The members read without an object, busy and power, receive object, while b.heavy keeps b as
    // its argument. n is a parameter of the action and no member, so it stays as it is.
    EXPECT_EQ(text(push),
              "action _Robot_push(_Robot object, _Box b, integer [0, 2] n) {\n(duration := n);\n"
              "[start] (_Box_heavy(b) and ((not _Robot_busy(object)) and (_Robot_power(object) > n)));\n"
              "[end] (_Box_heavy(b) := false);\n};");
    // The lifted action has the object in front, so each parameter moves up by one: index 2 here
    // is n, which is index 1 in the member.
    auto member = input->user_types.at("Robot")->actions.at("push");
    // Every parameter of a lifted action is new, the integer one included.
    EXPECT_NE(push->parameters()[2], member->parameters()[1]);
    EXPECT_EQ(push->parameters()[1]->type(), flat->user_types.at("_Box"));
    EXPECT_TRUE(push->path().empty());
}

TEST_F(FlattenerTest, MemberActionMayReadMembersOfLaterAndNestedTypes) {
    // A is handled before B and before its own nested type Eye: every member
    // fluent and constant is lifted before any action is rewritten.
    auto input = parse(
        "type A with { type Eye with { fluent boolean open; }; action look(B b, Eye e) { duration := 1;"
        "  [start] b.seen and e.open and b.level > 0; }; };"
        "type B with { fluent boolean seen; constant integer[0, 5] level; }; instance B y; y.level := 2;");
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    // The three reads go through three types, and the nested one has the full path in its name:
    // e.open becomes _A_Eye_open(e). None of them is a member of A, so the object parameter is not
    // used in the body.
    EXPECT_EQ(text(flat->actions.at("_A_look")),
              "action _A_look(_A object, _B b, _A_Eye e) {\n(duration := 1);\n"
              "[start] (_B_seen(b) and (_A_Eye_open(e) and (_B_level(b) > 0)));\n};");
}

TEST_F(FlattenerTest, TopLevelSymbolsOverUserTypesGetFlatParameters) {
    auto input = parse(
        "type Robot with { fluent integer[0, 10] pos; }; instance Robot r1, r2;"
        "fluent Robot leader; constant integer c(Robot r); c(r1) := 3; c(r2) := 4;"
        "action move(Robot r, integer[0, 3] n) { duration := 1; [start] r.pos < 10 and leader == r;"
        "  [end] r.pos := n + c(r); };"
        "[start] leader := r1;");
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    auto move = flat->actions.at("move");
    EXPECT_EQ(text(move),
              "action move(_Robot r, integer [0, 3] n) {\n(duration := 1);\n"
              "[start] ((_Robot_pos(r) < 10) and (leader == r));\n[end] (_Robot_pos(r) := (n + c(r)));\n};");
    // A top-level action is treated differently from a lifted one: r gets a new parameter because
    // its type was replaced, while the integer parameter n is the same object as in the input.
    auto original = input->actions.at("move");
    EXPECT_NE(move->parameters()[0], original->parameters()[0]);
    EXPECT_EQ(move->parameters()[1], original->parameters()[1]);
    EXPECT_NE(move, original);
    EXPECT_EQ(flat->fluents.at("leader")->type(), flat->user_types.at("_Robot"));
    auto c = flat->constants.at("c");
    // c was declared outside any type, so it keeps its name and gains no object parameter. Both
    // its parameter type and the arguments in its value table must change to the flat ones, or
    // these lookups would find nothing.
    EXPECT_EQ(c->parameters()[0]->type(), flat->user_types.at("_Robot"));
    EXPECT_EQ(value_of(c, {oref(flat->instance_map.at("r1"))}), "3");
    EXPECT_EQ(value_of(c, {oref(flat->instance_map.at("r2"))}), "4");
    EXPECT_EQ(statements(*flat), std::vector<std::string>{"[start] (leader := r1)"});
}

TEST_F(FlattenerTest, ForallOverAReplacedTypeRangesOverTheFlatInstances) {
    auto input = parse(
        "type Robot with { fluent integer[0, 10] pos;"
        "  action sync() { duration := 1; [start] forall(Robot o) { o.pos == pos; }; }; };"
        "instance Robot r1, r2;"
        "action check() { duration := 1; [start] forall(Robot x) { x.pos > 0; }; };"
        "[end] forall(Robot r) { r.pos == 2; };");
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    EXPECT_EQ(statements(*flat), std::vector<std::string>{"[end] forall (_Robot r ) {(_Robot_pos(r) == 2);}"});
    Node* goal = *flat->expressions.begin();
    // The first child of the goal is its interval and the second is the forall. The variable bound
    // there must have the flat type, as otherwise a later expansion would look for instances of a
    // type that the flat problem does not have.
    const auto& bound = ef.get_parameters_from_forall(goal->child(1));
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0]->type(), flat->user_types.at("_Robot"));
    // Both kinds of access meet in one body: o.pos goes to the bound variable, while the bare pos
    // goes to the acting robot, that is, to the object parameter.
    EXPECT_EQ(statements(*flat->actions.at("_Robot_sync")),
              (std::vector<std::string>{"(duration := 1)",
                                        "[start] forall (_Robot o ) {(_Robot_pos(o) == _Robot_pos(object));}"}));

    // The flat problem's foralls expand over the flat instances: a plan must
    // reach both goals.
    model::ForallCompiler foralls(flat);
    auto expanded = foralls.get_result_problem();
    EXPECT_EQ(statements(*expanded),
              (std::vector<std::string>{"[end] (_Robot_pos(r1) == 2)", "[end] (_Robot_pos(r2) == 2)"}));
    // The bound variable is replaced by each robot in turn, but object is a parameter of the
    // action and must stay in both copies. With two robots, one condition becomes two.
    EXPECT_EQ(statements(*expanded->actions.at("_Robot_sync")),
              (std::vector<std::string>{"(duration := 1)", "[start] (_Robot_pos(r1) == _Robot_pos(object))",
                                        "[start] (_Robot_pos(r2) == _Robot_pos(object))"}));
    EXPECT_EQ(statements(*expanded->actions.at("check")),
              (std::vector<std::string>{"(duration := 1)", "[start] (_Robot_pos(r1) > 0)",
                                        "[start] (_Robot_pos(r2) > 0)"}));
}

// A flat type derives from the flat types of its type's bases, whatever the
// order of their names, so that an instance of a subtype still fills a
// parameter of its base type.
TEST_F(FlattenerTest, FlatTypesKeepTheirBaseTypes) {
    // Truck is declared before Vehicle, and Vehicle before Thing, and Aa sorts before its base
    // Zone. The flat bases must be found in each of these cases, so they cannot depend on the
    // order in which the types are visited.
    auto input = parse(
        "type Zone; type Truck < Vehicle; type Vehicle < Thing; type Thing; type Aa < Zone;"
        "instance Truck t1; instance Zone z1;"
        "fluent Zone at(Thing x);"
        "action drive(Truck t, Zone to) { duration := 1; [end] at(t) := to; };");
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    auto flat_type = [&](const std::string& name) { return flat->user_types.at(name); };
    // The set holds only the direct base. _Thing is reached from _Truck by way of _Vehicle and is
    // not listed a second time.
    EXPECT_EQ(flat_type("_Truck")->base_types(), std::unordered_set<std::shared_ptr<TypeBase>>{flat_type("_Vehicle")});
    EXPECT_EQ(flat_type("_Vehicle")->base_types(), std::unordered_set<std::shared_ptr<TypeBase>>{flat_type("_Thing")});
    EXPECT_EQ(flat_type("_Aa")->base_types(), std::unordered_set<std::shared_ptr<TypeBase>>{flat_type("_Zone")});
    EXPECT_TRUE(flat_type("_Thing")->base_types().empty());
    EXPECT_THAT(problem_text(flat), ::testing::HasSubstr("type _Truck < _Vehicle;\ntype _Vehicle < _Thing;\n"));
    EXPECT_EQ(text(flat->actions.at("drive")),
              "action drive(_Truck t, _Zone to) {\n(duration := 1);\n[end] (at(t) := to);\n};");
}

// Flat types are shared by name with other flattenings in the environment,
// so that a bounding problem's objects meet the input's; a flat type whose
// bases differ from the shared one's is a type of its own, and so are the
// flat types below it.
TEST_F(FlattenerTest, AFlatTypeWithOtherBasesIsNotShared) {
    // The flattener is a temporary here and is gone after the statement; the problem it returns is
    // shared and lives on without it.
    auto first = Flattener(parse("type R with { fluent boolean b; }; type S < R; instance S s1;"))
                     .get_result_problem();
    auto same = Flattener(parse("type R with { fluent boolean b; }; type S < R; instance S s2;"))
                    .get_result_problem();
    // Here S derives from Q and not from R, so the flat type _S of the first problem does not fit,
    // although the name is the same. T is placed below S to see that it follows the new type.
    auto other = Flattener(parse("type Q with { fluent boolean b; }; type S < Q; type T < S; instance T t1;"))
                     .get_result_problem();
    auto bases = [](const std::shared_ptr<ProblemInstanceImpl>& p, const std::string& name) {
        return p->user_types.at(name)->base_types();
    };
    using Bases = std::unordered_set<std::shared_ptr<TypeBase>>;
    // The first two problems agree on the bases of S, so they get one and the same flat type,
    // although their instances are named s1 and s2.
    EXPECT_EQ(same->user_types.at("_S"), first->user_types.at("_S"));
    EXPECT_EQ(bases(first, "_S"), Bases{first->user_types.at("_R")});
    EXPECT_NE(other->user_types.at("_S"), first->user_types.at("_S"));
    EXPECT_EQ(bases(other, "_S"), Bases{other->user_types.at("_Q")});
    EXPECT_EQ(bases(other, "_T"), Bases{other->user_types.at("_S")});
    EXPECT_THAT(problem_text(first), ::testing::HasSubstr("type _S < _R;\n"));
}

// A set over a replaced user type becomes the set over its flat type, for
// fluents, constants and parameters alike.
TEST_F(FlattenerTest, SetTypesOverReplacedTypesBecomeSetsOverFlatTypes) {
    auto input = parse(
        "type Obj; instance Obj o1, o2;"
        "fluent set(Obj) held := {};"
        "constant set(Obj) spare := {o2};"
        "fluent boolean has(set(Obj) s);"
        "action take(Obj x) { duration := 1; [end] held := held union {x}; };"
        "goal [end] o1 in held;");
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    // Asking for a set type over the same element type gives the same object again, so the
    // comparisons by pointer below show that every use has moved to the flat element type.
    auto set_of_flat = mf.make_set_type(flat->user_types.at("_Obj"));
    EXPECT_EQ(flat->fluents.at("held")->type(), set_of_flat);
    EXPECT_EQ(flat->constants.at("spare")->type(), set_of_flat);
    EXPECT_EQ(flat->fluents.at("has")->parameters()[0]->type(), set_of_flat);
    EXPECT_EQ(flat->set_types.at(flat->user_types.at("_Obj")), set_of_flat);
    EXPECT_THAT(problem_text(flat), ::testing::HasSubstr("fluent set(_Obj) held;"));
}

TEST_F(FlattenerTest, ProblemWithoutUserTypesKeepsParametersAndStatements) {
    auto input = parse(
        "fluent integer[0, 5] x; fluent boolean b(integer[0, 2] n); constant integer k := 2;"
        "action a(integer[0, 2] n) { duration := k; [start] b(n); [end] x := n; };"
        "[start] x := 0; [end] x == k;");
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    EXPECT_EQ(problem_text(flat), problem_text(input));
    // With no user type to replace, the parameters are the input's own objects and not just equal
    // copies. The texts alone, compared above, would not show the difference.
    EXPECT_EQ(flat->fluents.at("b")->parameters()[0], input->fluents.at("b")->parameters()[0]);
    EXPECT_EQ(flat->actions.at("a")->parameters()[0], input->actions.at("a")->parameters()[0]);
    EXPECT_TRUE(flat->user_types.empty());
    EXPECT_TRUE(flat->instance_map.empty());
}

TEST_F(FlattenerTest, ConstantWithoutTopLevelValueIsRemadeWithoutOne) {
    // The groups are given by position: actions come first, constants third, instances fourth,
    // user types fifth, expressions sixth and metrics last. The null in the constant means that it
    // has no value.
    auto input = problem({{}, {}, {constant("unset", int_range(0, 3), {}, nullptr)}, {}, {}, {}, {}});
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    // A missing value has to stay missing; the flattener must neither invent one nor fail on the
    // null.
    EXPECT_EQ(flat->constants.at("unset")->value(), nullptr);
}

TEST_F(FlattenerTest, MetricsAndLabelOrderingsAreKeptOrRewritten) {
    auto robot = user_type("Robot");
    auto pos = mf.make_fluent("pos", int_range(0, 9), {"Robot"}, {});
    robot->add_fluent(pos);
    auto r1 = instance("r1", robot);
    auto makespan = std::make_shared<model::MinimizeMakespan>();
    // One metric carries an expression with a scoping and must be rewritten. The makespan has no
    // expression, so the very same object is expected in the result, at its old place.
    auto final_value = std::make_shared<model::MaximizeExpressionOnFinalValue>(ef.make_scoping(oref(r1), ref(pos)));
    Node* label = ef.make_label_reference("l");
    auto input = mf.make_problem_instance({}, {}, {}, {r1}, {robot}, {},
                                          {{label, ef.make_scoping(oref(r1), ref(pos))}}, {final_value, makespan});
    Flattener flattener(input);
    auto flat = flattener.get_result_problem();
    ASSERT_EQ(flat->label_orderings.size(), 1u);
    // The label itself contains no member and remains the same node, while the expression it is
    // paired with is rewritten and must refer to the flat instance of r1.
    EXPECT_EQ(flat->label_orderings.begin()->first, label);
    EXPECT_EQ(text(flat->label_orderings.begin()->second), "_Robot_pos(r1)");
    EXPECT_EQ(ef.get_instance_from_reference(flat->label_orderings.begin()->second->child(0)),
              flat->instance_map.at("r1"));
    ASSERT_EQ(flat->metrics.size(), 2u);
    EXPECT_EQ(flat->metrics[0]->kind, model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE);
    EXPECT_EQ(text(std::static_pointer_cast<model::MaximizeExpressionOnFinalValue>(flat->metrics[0])->expression),
              "_Robot_pos(r1)");
    EXPECT_EQ(flat->metrics[1], makespan);
}

TEST_F(FlattenerTest, WritesItsProgressToTheDebugLog) {
    auto input = parse("type T with { fluent boolean on; }; instance T t;");
    // The capture has to exist before the flattener is run. The expected lines also fix the order
    // of the phases: types first, then instances, fluents and constants, and expressions last,
    // because rewriting them needs the lifted symbols.
    LogCapture log;
    Flattener flattener(input);
    flattener.get_result_problem();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Flattener started!",
                               "--> Re-introduce the user-types as a non-structured enumerations",
                               "--> Re-introduce the top-level instances, fluents and constants",
                               "--> Rewrite the expressions to get rid of scoping",
                               "Flattening completed!",
                           }));
}

TEST_F(FlattenerTest, RefusesWhatItCannotFlatten) {
    auto sim = std::make_shared<model::SimulatedEffectImpl>();
    sim->timing = ef.make_start_anchor();
    // Builds a cost metric from pairs of an action and its cost. Called with an empty list it
    // gives a metric without entries, and then every action in the problem lacks a cost.
    auto cost_of = [&](std::vector<std::pair<std::shared_ptr<ActionImpl>, Node*>> costs) {
        auto m = std::make_shared<model::MinimizeActionCost>();
        for (auto& [a, c] : costs) m->add_cost(a, c);
        return m;
    };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ProblemInstanceImpl>()> build;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"two action-cost metrics",
         [&] { return problem({{}, {}, {}, {}, {}, {}, {cost_of({}), cost_of({})}}); },
         "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
        {"top-level simulated effect",
         [&] { return problem({{action("sim", {}, {}, {sim})}, {}, {}, {}, {}, {}, {}}); },
         "InternalError: Flattening cannot be applied to problem with simulated effects"},
        {"member simulated effect",
         [&] {
             auto t = user_type("T");
             t->add_action(mf.make_action("go", {"T"}, false, {}, {}, {sim}));
             return problem({{}, {}, {}, {}, {t}, {}, {}});
         },
         "InternalError: Flattening cannot be applied to problem with simulated effects"},
        {"top-level action without a cost",
         [&] { return problem({{action("idle", {}, {})}, {}, {}, {}, {}, {}, {cost_of({})}}); },
         "InternalError: The following action does not have a cost: idle"},
        {"member action without a cost",
         [&] {
             auto t = user_type("U");
             t->add_action(mf.make_action("go", {"U"}, false, {}, {}, {}));
             return problem({{}, {}, {}, {}, {t}, {}, {cost_of({})}});
         },
         "InternalError: The following action does not have a cost: go"},
        {"scoping to an instance",
         [&] {
             auto t = user_type("V");
             auto v = instance("v", t);
             return problem({{}, {}, {}, {v}, {t}, {ef.make_scoping(oref(v), oref(v))}, {}});
         },
         "InternalError: Invalid right-hand side in scoping: v.v"},
        {"value of a member constant for an unknown owner",
         [&] {
             // The value is recorded for an owner called ghost, but the problem has no instance of
             // that name. There is no object to put in front of the arguments, so the value cannot
             // be moved to the lifted constant.
             auto t = user_type("W");
             std::map<std::string, std::shared_ptr<model::FunctionValueImpl>> values{
                 {"ghost", std::make_shared<model::FunctionValueImpl>(i(1))}};
             t->add_constant(mf.make_constant("c", int_range(0, 3), {"W"}, {}, values));
             return problem({{}, {}, {}, {}, {t}, {}, {}});
         },
         "InternalError: Found a value of constant c for an unknown instance: ghost"},
    };
    for (const auto& c : cases) {
        auto input = c.build();
        // The constructor stands outside the checked call: it has to accept each of these
        // problems, and the refusal must come when the result is asked for.
        Flattener flattener(input);
        EXPECT_EQ(error_text([&] { flattener.get_result_problem(); }), c.expected) << c.name;
    }
}

// The object parameter leaves its name to a member's own parameter, and a
// flat name taken by the input is numbered.
TEST_F(FlattenerTest, FlatNamesAndTheObjectParameterAvoidTheInputsNames) {
    auto t = user_type("T");
    // The member already has a parameter called object. It keeps that name, and the added first
    // parameter becomes object0, so references in the body of the member stay unambiguous.
    t->add_action(mf.make_action("go", {"T"}, false, {param("object", int_range(0, 3))}, {}, {}));
    t->add_fluent(mf.make_fluent("busy", boolean, {"T"}, {}));
    auto t_busy = user_type("T_busy");
    Flattener flattener(problem({{}, {}, {}, {}, {t, t_busy}, {}, {}}));
    auto flat = flattener.get_result_problem();
    const auto& parameters = flat->actions.at("_T_go")->parameters();
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[0]->name(), "object0");
    EXPECT_EQ(parameters[0]->type(), flat->user_types.at("_T"));
    EXPECT_EQ(parameters[1]->name(), "object");
    // Two things ask for the name _T_busy: the type T_busy and the fluent busy of T. The type
    // keeps it and the fluent is numbered, which gives _T_busy0.
    EXPECT_EQ(flat->user_types.count("_T_busy"), 1u);
    EXPECT_EQ(flat->fluents.at("_T_busy0")->parameters()[0]->type(), flat->user_types.at("_T"));
}

TEST_F(FlattenerTest, PlanOfTheCompiledChainMapsBackToTheCallersProblem) {
    auto input = parse(
        "type Robot with { fluent integer[0, 10] pos; action step() { duration := 2; [end] pos :+= 1; }; };"
        "instance Robot r1, r2; [start] forall(Robot r) { r.pos := 0; }; [end] forall(Robot r) { r.pos == 1; };");
    Flattener flattener(input);
    // The second compiler works on the result of the first, so the plan below is written for the
    // last problem of the chain and has to pass through both mappings.
    model::ForallCompiler foralls(flattener.get_result_problem());
    auto compiled = foralls.get_result_problem();
    EXPECT_EQ(statements(*compiled),
              (std::vector<std::string>{"[start] (_Robot_pos(r1) := 0)", "[start] (_Robot_pos(r2) := 0)",
                                        "[end] (_Robot_pos(r1) == 1)", "[end] (_Robot_pos(r2) == 1)"}));
    auto lifted = compiled->actions.at("_Robot_step");
    // The same two steps are tried as a time-triggered and as a partial-order plan, since each
    // kind has a mapping of its own.
    for (bool partial_order : {false, true}) {
        std::shared_ptr<Plan> plan;
        if (partial_order) {
            auto pot = std::make_shared<POTPlan>(env);
            auto a = pot->add_step(0, lifted, {oref(compiled->instance_map.at("r1"))}, rational(2), nullptr, nullptr);
            auto b = pot->add_step(0, lifted, {oref(compiled->instance_map.at("r2"))}, rational(2), nullptr, nullptr);
            pot->add_precedence(a, b);
            plan = pot;
        } else {
            auto tt = std::make_shared<TimeTriggeredPlan>(env);
            tt->add_step(std::make_shared<TimeTriggeredStep>(0, lifted,
                                                             std::vector<Node*>{oref(compiled->instance_map.at("r1"))},
                                                             rational(2), nullptr, nullptr));
            tt->add_step(std::make_shared<TimeTriggeredStep>(2, lifted,
                                                             std::vector<Node*>{oref(compiled->instance_map.at("r2"))},
                                                             rational(2), nullptr, nullptr));
            plan = tt;
        }
        // The compilers are undone last to first: the forall compiler's result leads to the flat
        // problem, and only from there can the flattener reach the input.
        auto back = flattener.map_back(foralls.map_back(plan));
        std::set<std::string> instances;
        auto check = [&](const std::shared_ptr<ActionImpl>& a, const std::shared_ptr<InstanceImpl>& o,
                         const std::vector<Node*>& ps) {
            EXPECT_EQ(a, input->user_types.at("Robot")->actions.at("step"));
            // Flat objects have the same names as the input's, so the name alone proves nothing.
            // Looking it up in the input and comparing pointers shows that the object really was
            // exchanged.
            EXPECT_EQ(o, input->instance_map.at(o->name()));
            // The only argument of the flat step was the object. It has become the instance of the
            // step, so no parameters may be left.
            EXPECT_TRUE(ps.empty());
            instances.insert(o->name());
        };
        if (partial_order) {
            for (const auto& st : std::dynamic_pointer_cast<POTPlan>(back)->steps())
                check(st->action, st->instance, st->parameters);
        } else {
            for (const auto& [_, steps] : std::dynamic_pointer_cast<TimeTriggeredPlan>(back)->steps())
                for (const auto& st : steps) check(st->action(), st->instance(), st->parameters());
        }
        EXPECT_EQ(instances, (std::set<std::string>{"r1", "r2"})) << partial_order;
    }
}

TEST_F(FlattenerTest, FrontEndAppliesBothCompilersByName) {
    auto input =
        parse("type Robot with { fluent boolean ok; }; instance Robot r1, r2; [end] forall(Robot r) { r.ok; };");
    // The chain receives the transformers in the order in which they were applied. A caller who
    // wants to map a plan back therefore goes through it from the end.
    std::vector<std::shared_ptr<model::BasicTransformer>> chain;
    auto result = model::apply_transformers(env, {"flattener", "forall-compiler"}, input, &chain);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<Flattener>(chain[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<model::ForallCompiler>(chain[1]));
    EXPECT_EQ(statements(*result), (std::vector<std::string>{"[end] _Robot_ok(r1)", "[end] _Robot_ok(r2)"}));
}

// ---------------------------------------------------------------------------
// Flattener: mapping plans and actions

class FlattenerMappingTest : public FlattenerTest {
protected:
    // Keeps both sides of one flattening at hand: names with flat_ belong to the result and the
    // others to the input. The flat problem is asked for first, because the flat actions and
    // instances exist only after the computation.
    FlattenerMappingTest() {
        input = parse(
            "type Robot with { fluent integer[0, 10] pos; fluent boolean holds(integer[0, 2] k);"
            "  action step(integer[0, 2] n) { duration := 2; [end] pos :+= n; };"
            "  action idle() { duration := 1; }; };"
            "instance Robot r1, r2; fluent integer[0, 5] count; fluent Robot leader;"
            "action move(Robot r) { duration := 1; [end] leader := r; };");
        flattener = std::make_unique<Flattener>(input);
        flat = flattener->get_result_problem();
        step = input->user_types.at("Robot")->actions.at("step");
        idle = input->user_types.at("Robot")->actions.at("idle");
        move = input->actions.at("move");
        flat_step = flat->actions.at("_Robot_step");
        flat_idle = flat->actions.at("_Robot_idle");
        flat_move = flat->actions.at("move");
        r1 = input->instance_map.at("r1");
        r2 = input->instance_map.at("r2");
        flat_r1 = flat->instance_map.at("r1");
        flat_r2 = flat->instance_map.at("r2");
    }
    std::shared_ptr<ProblemInstanceImpl> input, flat;
    std::unique_ptr<Flattener> flattener;
    std::shared_ptr<ActionImpl> step, idle, move, flat_step, flat_idle, flat_move;
    std::shared_ptr<InstanceImpl> r1, r2, flat_r1, flat_r2;
};

TEST_F(FlattenerMappingTest, TimeTriggeredPlanMapsBackToMemberActionsOnInputObjects) {
    // The conjunction mixes four cases: a lifted fluent that must return to r1.pos, a plain
    // counter, a comparison whose right side is an object, and a lifted fluent with a further
    // argument, where only the first one moves before the dot.
    Node* post = ef.make_and(std::vector<Node*>{
        ef.make_equals(ref(flat->fluents.at("_Robot_pos"), {oref(flat_r1)}), i(3)),
        ef.make_equals(ref(flat->fluents.at("count")), i(1)),
        ef.make_equals(ref(flat->fluents.at("leader")), oref(flat_r2)),
        ef.make_equals(ref(flat->fluents.at("_Robot_holds"), {oref(flat_r2), i(2)}), t()),
    });
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // The step names flat_r2 as its instance but has r1 as its first argument. For a lifted action
    // the first argument decides, so the mapped step must belong to r1, with 2 as its only
    // parameter.
    plan->add_step(std::make_shared<TimeTriggeredStep>(0, flat_step, std::vector<Node*>{oref(flat_r1), i(2)},
                                                       rational(2), post, flat_r2));
    plan->add_step(std::make_shared<TimeTriggeredStep>(0, flat_move, std::vector<Node*>{oref(flat_r2)}, nullptr,
                                                       nullptr));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(1, 2), flat_idle, std::vector<Node*>{oref(flat_r2)},
                                                       rational(1), ef.make_and(std::vector<Node*>{}), nullptr));

    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(flattener->map_back(plan));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->steps().size(), 2u);
    const auto& at0 = back->steps().at(0);
    ASSERT_EQ(at0.size(), 2u);
    EXPECT_EQ(at0[0]->action(), step);
    EXPECT_EQ(at0[0]->instance(), r1);
    EXPECT_EQ(names(at0[0]->parameters()), "2");
    EXPECT_EQ(at0[0]->duration(), rational(2));
    EXPECT_EQ(text(at0[0]->post_condition()),
              "((r1.pos == 3) and (count == 1) and (leader == r2) and (r2.holds(2) == true))");
    // The path leads through the conjunction to the first equality and to its left side. That is a
    // scoping, with the object as its first child and the member as its second, and both must be
    // the input's own.
    Node* scoped = at0[0]->post_condition()->child(0)->child(0);
    EXPECT_EQ(ef.get_instance_from_reference(scoped->child(0)), r1);
    EXPECT_EQ(ef.get_fluent_from_reference(scoped->child(1)), input->user_types.at("Robot")->fluents.at("pos"));
    Node* leader = at0[0]->post_condition()->child(2);
    EXPECT_EQ(ef.get_fluent_from_reference(leader->child(0)), input->fluents.at("leader"));
    EXPECT_EQ(ef.get_instance_from_reference(leader->child(1)), r2);

    // move is a top-level action, so its first argument is an ordinary parameter: it is exchanged
    // for the input's object but stays in the list, and the step gets no instance.
    EXPECT_EQ(at0[1]->action(), move);
    EXPECT_EQ(at0[1]->instance(), nullptr);
    ASSERT_EQ(at0[1]->parameters().size(), 1u);
    EXPECT_EQ(ef.get_instance_from_reference(at0[1]->parameters()[0]), r2);
    EXPECT_FALSE(at0[1]->has_duration());
    EXPECT_EQ(at0[1]->post_condition(), nullptr);

    const auto& later = back->steps().at(rational(1, 2));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0]->action(), idle);
    EXPECT_EQ(later[0]->instance(), r2);
    EXPECT_TRUE(later[0]->parameters().empty());
    // The given post condition was a conjunction of nothing. It comes back as a condition that
    // reads true and not as a null, so an empty post condition remains distinct from a missing
    // one.
    EXPECT_EQ(text(later[0]->post_condition()), "true");
}

TEST_F(FlattenerMappingTest, PostConditionConjunctsWithoutTwoOperandsAreOnlyTranslated) {
    // The first conjunct has one operand and the second has none, so neither can be taken apart
    // like an equality. They still have to be translated, as the last check shows: leader is the
    // input's fluent again.
    Node* post = ef.make_and(std::vector<Node*>{ef.make_not(ref(flat->fluents.at("leader"))), t()});
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(std::make_shared<TimeTriggeredStep>(0, flat_idle, std::vector<Node*>{oref(flat_r1)}, post,
                                                       nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(flattener->map_back(plan));
    Node* mapped = back->steps().at(0).at(0)->post_condition();
    EXPECT_EQ(text(mapped), "((not leader) and true)");
    EXPECT_EQ(ef.get_fluent_from_reference(mapped->child(0)->child(0)), input->fluents.at("leader"));
}

TEST_F(FlattenerMappingTest, ASingleEqualityPostConditionIsOneConjunct) {
    Node* post = ef.make_equals(ref(flat->fluents.at("_Robot_pos"), {oref(flat_r2)}), i(4));
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(std::make_shared<TimeTriggeredStep>(0, flat_idle, std::vector<Node*>{oref(flat_r1)}, post,
                                                       nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(flattener->map_back(plan));
    // The doubled parentheses are intended: a bare equality is treated as a conjunction with one
    // member, and the mapped condition keeps that outer conjunction.
    EXPECT_EQ(text(back->steps().at(0).at(0)->post_condition()), "((r2.pos == 4))");
}

TEST_F(FlattenerMappingTest, PartialOrderPlanMapsBackWithItsPrecedences) {
    auto plan = std::make_shared<POTPlan>(env);
    auto a = plan->add_step(0, flat_step, {oref(flat_r2), i(1)}, rational(2), nullptr, nullptr);
    auto b = plan->add_step(rational(1), flat_move, {oref(flat_r1)}, nullptr, nullptr);
    plan->add_precedence(a, b);
    auto back = std::dynamic_pointer_cast<POTPlan>(flattener->map_back(plan));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->steps().size(), 2u);
    POTPlan::StepPtr image_a, image_b;
    // The two steps are told apart by their mapped actions, as the order of steps() is not relied
    // on. If the action of the first step were mapped wrongly, image_a would stay empty and the
    // next check would stop the test.
    for (const auto& s : back->steps()) (s->action == step ? image_a : image_b) = s;
    ASSERT_TRUE(image_a && image_b);
    EXPECT_EQ(image_a->instance, r2);
    EXPECT_EQ(names(image_a->parameters), "1");
    EXPECT_EQ(image_b->action, move);
    EXPECT_EQ(ef.get_instance_from_reference(image_b->parameters.at(0)), r1);
    EXPECT_EQ(image_b->delay, rational(1));
    // The order between the steps must refer to the new steps and point the same way as before: a
    // comes before b and nothing comes before a.
    EXPECT_EQ(back->predecessors_of(image_b), POTPlan::StepSet{image_a});
    EXPECT_TRUE(back->predecessors_of(image_a).empty());
}

TEST_F(FlattenerMappingTest, TimeTriggeredPlanMapsForwardAndBackAgain) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(std::make_shared<TimeTriggeredStep>(0, step, std::vector<Node*>{i(1)}, rational(2),
                                                       ef.make_and(std::vector<Node*>{}), r1));
    plan->add_step(std::make_shared<TimeTriggeredStep>(3, move, std::vector<Node*>{oref(r2)}, nullptr, nullptr));
    auto forward = flattener->map_forward(plan);
    // Forward, the instance r1 becomes the first argument and the old parameter 1 moves to second
    // place. The step itself then has no instance, and its post condition is dropped, while its
    // duration stays.
    const auto& s0 = forward->steps().at(0).at(0);
    EXPECT_EQ(s0->action(), flat_step);
    ASSERT_EQ(s0->parameters().size(), 2u);
    EXPECT_EQ(ef.get_instance_from_reference(s0->parameters()[0]), flat_r1);
    EXPECT_EQ(text(s0->parameters()[1]), "1");
    EXPECT_EQ(s0->post_condition(), nullptr);
    EXPECT_EQ(s0->instance(), nullptr);
    EXPECT_EQ(s0->duration(), rational(2));
    const auto& s3 = forward->steps().at(3).at(0);
    EXPECT_EQ(s3->action(), flat_move);
    EXPECT_EQ(ef.get_instance_from_reference(s3->parameters().at(0)), flat_r2);
    EXPECT_FALSE(s3->has_duration());

    // Mapping the result back restores the member action and its instance from the first argument
    // alone, which shows that nothing needed for this was lost on the way.
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(flattener->map_back(forward));
    EXPECT_EQ(back->steps().at(0).at(0)->action(), step);
    EXPECT_EQ(back->steps().at(0).at(0)->instance(), r1);
    EXPECT_EQ(ef.get_instance_from_reference(back->steps().at(3).at(0)->parameters().at(0)), r2);
}

TEST_F(FlattenerMappingTest, SingleActionsMapBothWays) {
    auto [instance, action, params] = flattener->map_back(nullptr, flat_step, {oref(flat_r1), i(2)});
    EXPECT_EQ(instance, r1);
    EXPECT_EQ(action, step);
    EXPECT_EQ(names(params), "2");

    // Without arguments there is no object to take out. The given instance r2 is not used in its
    // place: the returned instance is null, although the action is still mapped.
    auto [no_instance, same_idle, no_params] = flattener->map_back(r2, flat_idle, {});
    EXPECT_EQ(no_instance, nullptr);
    EXPECT_EQ(same_idle, idle);
    EXPECT_TRUE(no_params.empty());

    auto [top_instance, top_action, top_params] = flattener->map_back(nullptr, flat_move, {oref(flat_r2)});
    EXPECT_EQ(top_instance, nullptr);
    EXPECT_EQ(top_action, move);
    EXPECT_EQ(ef.get_instance_from_reference(top_params.at(0)), r2);

    auto images = flattener->map_forward(r1, step, {i(0)});
    // Flattening never splits an action, so there is one image, and its last element, a condition
    // for choosing it, is null.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(std::get<0>(images[0]), nullptr);
    EXPECT_EQ(std::get<1>(images[0]), flat_step);
    EXPECT_EQ(ef.get_instance_from_reference(std::get<2>(images[0]).at(0)), flat_r1);
    EXPECT_EQ(text(std::get<2>(images[0]).at(1)), "0");
    EXPECT_EQ(std::get<3>(images[0]), nullptr);

    // Without an instance no object argument is added, so the flat action comes back with an empty
    // list although it has an object parameter.
    auto without_instance = flattener->map_forward(nullptr, idle, {});
    EXPECT_EQ(std::get<1>(without_instance.at(0)), flat_idle);
    EXPECT_TRUE(std::get<2>(without_instance.at(0)).empty());
}

TEST_F(FlattenerMappingTest, RefusesWhatItCannotMap) {
    auto unknown = action("stranger", {}, {});
    auto tt = [&](std::shared_ptr<ActionImpl> a, std::vector<Node*> ps) {
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        plan->add_step(std::make_shared<TimeTriggeredStep>(0, a, ps, nullptr, nullptr));
        return plan;
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string expected;
    };
    // The first argument of a lifted action must be a reference to an instance; the number 1 in
    // its place is refused both for whole plans and for single actions. In the forward direction,
    // a flat action counts as unknown just like one from elsewhere.
    const std::vector<Case> cases = {
        {"object parameter that is no instance", [&] { flattener->map_back(tt(flat_step, {i(1), i(2)})); },
         "InternalError: Invalid object parameter for action _Robot_step"},
        {"single action with a bad object", [&] { flattener->map_back(nullptr, flat_idle, {i(1)}); },
         "InternalError: Invalid object parameter for action _Robot_idle"},
        {"null plan", [&] { flattener->map_back(std::shared_ptr<Plan>()); },
         "InternalError: Unknown plan kind to be converted by flattener"},
        {"plan of another kind", [&] { flattener->map_back(std::make_shared<OtherPlan>(env)); },
         "InternalError: Unknown plan kind to be converted by flattener"},
        {"unknown action forward", [&] { flattener->map_forward(tt(unknown, {})); },
         "InternalError: Found an action that is unknown to the flattener!"},
        {"flat action forward", [&] { flattener->map_forward(nullptr, flat_step, {}); },
         "InternalError: Found an action that is unknown to the flattener!"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text(c.run), c.expected) << c.name;

    // An action the flattener does not know maps back to itself.
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(flattener->map_back(tt(unknown, {i(1)})));
    // The two directions differ here: the same action was refused on the way forward in the cases
    // above. Mapping back is tolerant of steps over actions that the flattener did not create.
    EXPECT_EQ(back->steps().at(0).at(0)->action(), unknown);
}

TEST_F(FlattenerTest, EmptyPlansMapToEmptyPlansBeforeComputation) {
    // The result is never asked for in this test. Empty plans hold no action that would have to be
    // looked up, so both kinds can be mapped before any computation and must keep their kind.
    Flattener flattener(problem({}));
    auto tt = flattener.map_back(std::make_shared<TimeTriggeredPlan>(env));
    EXPECT_EQ(tt->size(), 0u);
    EXPECT_TRUE(std::dynamic_pointer_cast<TimeTriggeredPlan>(tt));
    auto pot = flattener.map_back(std::make_shared<POTPlan>(env));
    EXPECT_EQ(pot->size(), 0u);
    EXPECT_TRUE(std::dynamic_pointer_cast<POTPlan>(pot));
    EXPECT_EQ(flattener.map_forward(std::make_shared<TimeTriggeredPlan>(env))->size(), 0u);
}

}  // namespace
}  // namespace ruvel::testing
