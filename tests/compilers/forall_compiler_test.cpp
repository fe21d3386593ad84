/*
 * Checks how quantified statements are unrolled into one copy per combination of parameter values,
 * and how plans are carried across that change. The first fixture supplies a small type hierarchy
 * with three instances and prints expanded nodes, so the expansion tests compare text in order.
 * Tests of whole problems call get_result_problem and then look at rebuilt actions, statements and
 * metrics. The mapping fixture runs that step in its constructor, because plans can be mapped back
 * only with the action found in the result. Failure cases go through error_text, which turns the
 * thrown error into its kind and message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "compiler_fixture.h"
#include "compilers/forall_compiler.h"
#include "model/builtin_types.h"

namespace ruvel::testing {
namespace {

using model::ForallCompiler;

// Holds one type hierarchy for the tests here: r1 and r2 are direct instances of robot, while r3
// belongs to mover and counts as a robot only through the base type.
class ForallCompilerTest : public CompilerFixture {
protected:
    ForallCompilerTest() {
        robot = user_type("Robot");
        mover = user_type("Mover");
        // Without this link a parameter of type robot would range over r1 and r2 alone, and the
        // expected lists that end in r3 would no longer match.
        mover->add_base_type(robot);
        r1 = instance("r1", robot);
        r2 = instance("r2", robot);
        r3 = instance("r3", mover);
        free = fluent("free", boolean, {param("r", robot)});
    }
    Node* forall(const Params& ps, const std::vector<Node*>& body) { return ef.make_forall(ps, body); }
    // Prints the statements in the order the scope stores them. It serves for actions and for the
    // whole problem, since both are passed as an ExpressionScope.
    static std::vector<std::string> statements(const model::ExpressionScope& scope) {
        std::vector<std::string> out;
        for (Node* e : scope.expressions) out.push_back(text(e));
        return out;
    }
    // Builds a fresh problem and compiler for each call, so no state passes from one case to the
    // next. The nodes are turned into text while both still exist. The problem supplies the
    // instances that a user type parameter ranges over, in the order r1, r2, r3.
    std::vector<std::string> expanded(Node* statement, const std::vector<std::shared_ptr<FluentImpl>>& fluents = {}) {
        auto p = problem({{}, fluents, {}, {r1, r2, r3}, {robot, mover}, {}, {}});
        ForallCompiler compiler(p);
        std::vector<std::string> out;
        for (Node* n : compiler.expand_forall(statement)) out.push_back(text(n));
        return out;
    }

    std::shared_ptr<UserTypeImpl> robot, mover;
    std::shared_ptr<InstanceImpl> r1, r2, r3;
    std::shared_ptr<FluentImpl> free;
};

// Within one forall the first parameter changes fastest: {b, n} gives (true, 1), (false, 1),
// (true, 2), (false, 2). Nesting turns this round, because the inner forall is finished for one
// outer value before the next starts: b outside n gives (true, 1), (true, 2), (false, 1), (false,
// 2).
TEST_F(ForallCompilerTest, ExpandsFirstParameterFastest) {
    auto b = param("b", boolean);
    auto n = param("n", int_range(1, 2));
    auto x = param("x", robot);
    auto y = param("y", robot);
    auto g = fluent("g", boolean, {param("b", boolean), param("n", int_range(1, 2))});
    auto near = fluent("near", boolean, {param("a", robot), param("b", robot)});
    // Equal bounds leave exactly one value, 1/2, which is why this rational range can be
    // enumerated while a wider one is refused.
    auto half = param("q", mf.make_rational_type(rational(1, 2), rational(1, 2)));
    auto h = fluent("h", boolean, {param("q", rational_type())});
    // No instance has this type, so a parameter of it has zero values, and any forall that binds
    // it has zero combinations whatever its other parameters offer.
    auto empty_type = user_type("Nobody");
    struct Case {
        const char* name;
        Node* statement;
        std::vector<std::string> expected;
    };
    // The number of copies is the product of the domain sizes. An empty type beside a boolean
    // gives 0 * 2 = 0 copies, and an empty parameter list gives the empty product, 1, so the body
    // appears once. A statement that is not itself a forall, optionally under an interval, comes
    // back unchanged, even when a forall sits inside its conjunction.
    const std::vector<Case> cases = {
        {"instances of the type and of derived types", forall({x}, {ref(free, {pref(x)})}),
         {"free(r1)", "free(r2)", "free(r3)"}},
        {"boolean then integer",
         forall({b, n}, {ef.make_assign(ref(g, {pref(b), pref(n)}), t())}),
         {"(g(true, 1) := true)", "(g(false, 1) := true)", "(g(true, 2) := true)", "(g(false, 2) := true)"}},
        {"several body statements per combination",
         forall({x}, {ref(free, {pref(x)}), ef.make_not(ref(free, {pref(x)}))}),
         {"free(r1)", "(not free(r1))", "free(r2)", "(not free(r2))", "free(r3)", "(not free(r3))"}},
        {"annotation carried to each statement", at_start(forall({x}, {ref(free, {pref(x)})})),
         {"[start] free(r1)", "[start] free(r2)", "[start] free(r3)"}},
        {"nested forall expanded at every level", forall({x}, {forall({y}, {ref(near, {pref(x), pref(y)})})}),
         {"near(r1, r1)", "near(r1, r2)", "near(r1, r3)", "near(r2, r1)", "near(r2, r2)", "near(r2, r3)",
          "near(r3, r1)", "near(r3, r2)", "near(r3, r3)"}},
        {"annotation of the outer forall reaches the inner instances",
         at_start(forall({x}, {forall({y}, {ef.make_not(ref(near, {pref(x), pref(y)}))})})),
         {"[start] (not near(r1, r1))", "[start] (not near(r1, r2))", "[start] (not near(r1, r3))",
          "[start] (not near(r2, r1))", "[start] (not near(r2, r2))", "[start] (not near(r2, r3))",
          "[start] (not near(r3, r1))", "[start] (not near(r3, r2))", "[start] (not near(r3, r3))"}},
        {"annotated inner forall under a bare one",
         forall({b}, {at_end(forall({n}, {ef.make_assign(ref(g, {pref(b), pref(n)}), pref(b))}))}),
         {"[end] (g(true, 1) := true)", "[end] (g(true, 2) := true)", "[end] (g(false, 1) := false)",
          "[end] (g(false, 2) := false)"}},
        {"inner statements keep their place among their siblings",
         forall({b}, {ref(g, {pref(b), i(1)}), forall({x}, {ref(free, {pref(x)})}), ref(g, {pref(b), i(2)})}),
         {"g(true, 1)", "free(r1)", "free(r2)", "free(r3)", "g(true, 2)", "g(false, 1)", "free(r1)", "free(r2)",
          "free(r3)", "g(false, 2)"}},
        {"an inner forall over an empty type drops its statements only",
         forall({b}, {forall({param("z", empty_type)}, {ref(g, {pref(b), i(1)})}), ref(g, {pref(b), i(2)})}),
         {"g(true, 2)", "g(false, 2)"}},
        {"a parameter of the outer forall times the inner statements",
         forall({n}, {ef.make_temporal_expression(ef.make_point_interval(pref(n)),
                                                  forall({x}, {ref(free, {pref(x)})}))}),
         {"[1] free(r1)", "[1] free(r2)", "[1] free(r3)", "[2] free(r1)", "[2] free(r2)", "[2] free(r3)"}},
        {"no simplification", forall({x}, {ef.make_equals(pref(x), pref(x))}), {"(r1 == r1)", "(r2 == r2)", "(r3 == r3)"}},
        {"single-valued rational range", forall({half}, {ref(h, {pref(half)})}), {"h(1/2)"}},
        {"empty domain drops the statement", forall({param("z", empty_type), b}, {ref(g, {pref(b), i(1)})}), {}},
        {"no bound parameters gives the body once", forall({}, {ref(free, {oref(r1)})}), {"free(r1)"}},
        {"annotated body of a bare forall keeps its annotation", forall({x}, {at_end(ref(free, {pref(x)}))}),
         {"[end] free(r1)", "[end] free(r2)", "[end] free(r3)"}},
        {"forall inside a conjunction is not touched",
         ef.make_and(ref(free, {oref(r1)}), forall({x}, {ref(free, {pref(x)})})),
         {"(free(r1) and forall (Robot x ) {free(x);})"}},
        {"not a forall", ref(free, {oref(r1)}), {"free(r1)"}},
    };
    // Comparing whole vectors makes the order and the number of copies part of the check, not just
    // their content.
    for (const auto& c : cases) EXPECT_EQ(expanded(c.statement), c.expected) << c.name;
}

// Foralls nested far deeper than a call stack reaches expand all the same.
TEST_F(ForallCompilerTest, ExpandsDeeplyNestedForalls) {
    auto b = param("b", boolean);
    auto g = fluent("g", boolean, {param("b", boolean), param("n", int_range(1, 2))});
    // A range with a single value keeps the output small: each extra level multiplies the number
    // of copies by 1. With two values per level the count would double 50000 times.
    auto one = int_range(1, 1);
    auto innermost = param("n", one);
    Node* statement = forall({innermost}, {ref(g, {pref(b), pref(innermost)})});
    // Wraps the statement from the inside out in a plain loop, so building the input needs no deep
    // recursion. Each level binds a parameter with its own name, and none of these is used in the
    // body.
    for (int depth = 0; depth < 50000; ++depth) statement = forall({param("n" + std::to_string(depth), one)}, {statement});
    // Only b has two values, so two statements are left. The start annotation sits on the
    // outermost forall and has to pass through all 50002 levels to reach them.
    EXPECT_EQ(expanded(at_start(forall({b}, {statement}))),
              (std::vector<std::string>{"[start] g(true, 1)", "[start] g(false, 1)"}));
}

// Covers the two reasons for refusal: a domain with no finite list of values, and an interval that
// meets a second one on the way to the same statement.
TEST_F(ForallCompilerTest, RefusesDomainsItCannotEnumerate) {
    auto x = param("x", robot);
    auto y = param("y", robot);
    auto wide = param("q", mf.make_rational_type(rational(1, 2), rational(3)));
    auto half_open = param("q", mf.make_rational_type(rational(0), true));
    // An integer without bounds fails when its lower bound is asked for, so the error is an
    // InvalidParameterError and not the InternalError that the other unsuitable types give.
    auto unbounded_int = param("n", integer_type());
    std::shared_ptr<TypeBase> string_type = std::make_shared<model::StringTypeBase>();
    std::shared_ptr<TypeBase> set_type = mf.make_set_type(robot);
    auto text_param = param("s", string_type);
    auto set_param = param("s", set_type);
    struct Case {
        const char* name;
        Node* statement;
        std::string expected;
    };
    // Where a good parameter stands before a bad one, as in {x, set_param}, the error must still
    // appear although x alone could be expanded. For double intervals the message names the outer
    // one first, and a bare forall between the two does not hide the clash, because the outer
    // interval is handed down through it.
    const std::vector<Case> cases = {
        {"rational range with distinct bounds", forall({wide, x}, {ref(free, {pref(x)})}),
         "InternalError: Found a forall over a rational type that is not finite: float [1/2, 3]"},
        {"rational type with a lower bound only", forall({half_open}, {t()}),
         "InternalError: Found a forall over a rational type that is not finite: float [0, infinity]"},
        {"integer without bounds", forall({unbounded_int}, {t()}), "InvalidParameterError: No lower bound exists."},
        {"string parameter", forall({text_param}, {t()}), "InternalError: Found an undefined finite-domain type"},
        {"set parameter counted before anything is made", forall({x, set_param}, {t()}),
         "InternalError: Found an undefined finite-domain type"},
        {"double interval", at_start(forall({x}, {at_end(ref(free, {pref(x)}))})),
         "InternalError: The forall expression has a double interval definition: [start] and [end]"},
        {"double interval one level down", at_start(forall({x}, {forall({y}, {at_end(ref(free, {pref(y)}))})})),
         "InternalError: The forall expression has a double interval definition: [start] and [end]"},
        {"annotated inner forall under an annotated one", at_start(forall({x}, {at_end(forall({y}, {t()}))})),
         "InternalError: The forall expression has a double interval definition: [start] and [end]"},
        {"inner domain counted before its values are made", forall({x}, {forall({x, unbounded_int}, {t()})}),
         "InvalidParameterError: No lower bound exists."},
    };
    // The expansion result is thrown away here; a case that raised nothing would fail, since its
    // text would differ from the expected message.
    for (const auto& c : cases) EXPECT_EQ(error_text([&] { expanded(c.statement); }), c.expected) << c.name;
}

// Follows one problem through the whole compilation. An action that contains a forall is replaced
// by a new one, an action without any is reused as the same object, and statements of the problem
// itself are expanded too.
TEST_F(ForallCompilerTest, RebuildsActionsAndProblemStatements) {
    auto x = param("x", robot);
    auto y = param("y", robot);
    auto nobody = user_type("Nobody");
    auto z = param("z", nobody);
    // The three statements become 1 + 3 + 0 = 4: the plain one stays, the forall over robot gives
    // one per instance, and the forall over the type without instances disappears although its
    // body does not mention z.
    auto pick = action("pick", {y}, {at_start(ref(free, {pref(y)})), at_start(forall({x}, {ref(free, {pref(x)})})),
                                     at_end(forall({z}, {ref(free, {pref(y)})}))});
    // Has no forall, so the result must hold this very object, which is checked by pointer further
    // down.
    auto idle = action("idle", {}, {at_start(ref(free, {oref(r1)}))});
    auto goal = at_end(forall({x}, {ef.make_not(ref(free, {pref(x)}))}));
    auto makespan = std::make_shared<model::MinimizeMakespan>();
    auto costs = std::make_shared<model::MinimizeActionCost>();
    costs->add_cost(pick, i(2));
    costs->add_cost(idle, i(1));
    // The cost metric is listed before the makespan on purpose: in the result the makespan comes
    // first and the rebuilt cost metric last, so positions in the metric list are not kept.
    auto input = problem({{pick, idle}, {free}, {}, {r1, r2, r3}, {robot, mover, nobody}, {goal}, {costs, makespan}});
    ForallCompiler compiler(input);
    auto result = compiler.get_result_problem();

    EXPECT_EQ(statements(*result->actions.at("pick")),
              (std::vector<std::string>{"[start] free(y)", "[start] free(r1)", "[start] free(r2)", "[start] free(r3)"}));
    // The new action takes the same parameters as the old one, so statements that mention y, such
    // as free(y), remain valid without being rewritten.
    EXPECT_EQ(result->actions.at("pick")->parameters(), pick->parameters());
    EXPECT_EQ(result->actions.at("idle"), idle);
    EXPECT_EQ(statements(*result), (std::vector<std::string>{"[end] (not free(r1))", "[end] (not free(r2))", "[end] (not free(r3))"}));
    EXPECT_EQ(result->fluents.at("free"), free);
    EXPECT_EQ(result->instance_map.size(), 3u);

    ASSERT_EQ(result->metrics.size(), 2u);
    EXPECT_EQ(result->metrics[0], makespan);
    auto rebuilt = std::static_pointer_cast<model::MinimizeActionCost>(result->metrics[1]);
    EXPECT_EQ(rebuilt->kind, model::MINIMIZE_ACTION_COST);
    // Costs are looked up by action object. Since pick was replaced, its cost has to be stored
    // under the new action, while idle keeps its old key.
    EXPECT_EQ(text(rebuilt->costs.at(result->actions.at("pick"))), "2");
    EXPECT_EQ(text(rebuilt->costs.at(idle)), "1");
}

// These problems fail in get_result_problem, whether or not they contain a forall: none of the
// actions here has a statement at all.
TEST_F(ForallCompilerTest, RefusesProblemsItCannotCompile) {
    auto idle = action("idle", {}, {});
    // Makes one metric per call, with a cost for idle only. Two calls therefore give two separate
    // metrics for the duplicate case, and one call leaves any other action without a cost.
    auto two_costs = [&] {
        auto m = std::make_shared<model::MinimizeActionCost>();
        m->add_cost(idle, i(1));
        return m;
    };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ProblemInstanceImpl>()> build;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"user type with a fluent",
         [&] {
             auto t = user_type("T");
             t->add_fluent(mf.make_fluent("on", boolean, {"T"}, {}));
             return problem({{}, {}, {}, {}, {t}, {}, {}});
         },
         "InternalError: The forall compiler can be only applied to flattened models! "
         "(forall-compiler: the type T owns the fluent on; flatten first (the flattener transformer))"},
        {"two action-cost metrics", [&] { return problem({{idle}, {}, {}, {}, {}, {}, {two_costs(), two_costs()}}); },
         "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
        {"action without a cost",
         [&] {
             // This action has no entry in the metric. A missing cost is an error and is not read
             // as zero.
             return problem({{idle, action("pick", {}, {})}, {}, {}, {}, {}, {}, {two_costs()}});
         },
         "InternalError: The following action does not have a cost: pick"},
    };
    // The compiler is constructed outside error_text, so the expected error has to come from
    // get_result_problem and not from the constructor.
    for (const auto& c : cases) {
        ForallCompiler compiler(c.build());
        EXPECT_EQ(error_text([&] { compiler.get_result_problem(); }), c.expected) << c.name;
    }
}

// Compiles a problem with one rebuilt action before each test, so that both sides of the mapping
// are at hand: pick is the input action and made is its replacement in the result.
class ForallMappingTest : public ForallCompilerTest {
protected:
    ForallMappingTest() {
        auto x = param("x", robot);
        y = param("y", robot);
        // The forall in the body is what forces a new action; without it pick would be taken over
        // and mapping would have nothing to translate.
        pick = action("pick", {y}, {at_start(forall({x}, {ref(free, {pref(x)})}))});
        input = problem({{pick}, {free}, {}, {r1, r2}, {robot}, {}, {}});
        compiler = std::make_unique<ForallCompiler>(input);
        result = compiler->get_result_problem();
        made = result->actions.at("pick");
    }
    std::shared_ptr<ParameterImpl> y;
    std::shared_ptr<ActionImpl> pick, made;
    std::shared_ptr<ProblemInstanceImpl> input, result;
    std::unique_ptr<ForallCompiler> compiler;
};

TEST_F(ForallMappingTest, PlansMapBackAndForwardThroughTheRebuiltActions) {
    // If both were the same object, the checks on mapped actions below would pass without any
    // mapping.
    ASSERT_NE(made, pick);
    Node* post = ef.make_and(std::vector<Node*>{ef.make_equals(ref(free, {oref(r1)}), f())});
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    // Both steps start at time 0, so they share one entry in the plan and their order inside it is
    // checked as well. Only the first carries a duration, a postcondition and an instance.
    tt->add_step(std::make_shared<TimeTriggeredStep>(0, made, std::vector<Node*>{oref(r1)}, rational(5, 2), post, r2));
    tt->add_step(std::make_shared<TimeTriggeredStep>(0, made, std::vector<Node*>{oref(r2)}, nullptr, nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler->map_back(tt));
    ASSERT_TRUE(back);
    const auto& steps = back->steps().at(0);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]->action(), pick);
    EXPECT_EQ(names(steps[0]->parameters()), "r1");
    EXPECT_EQ(steps[0]->post_condition(), post);
    // For time-triggered plans the instance r2 given above is dropped on the way back, although
    // the postcondition and the duration survive. Partial-order plans, checked below, keep theirs.
    EXPECT_EQ(steps[0]->instance(), nullptr);
    EXPECT_EQ(steps[0]->duration(), rational(5, 2));
    EXPECT_EQ(names(steps[1]->parameters()), "r2");
    // A step without a duration must stay without one and not receive a zero duration.
    EXPECT_FALSE(steps[1]->has_duration());

    auto pot = std::make_shared<POTPlan>(env);
    auto a = pot->add_step(0, made, {oref(r1)}, post, r1);
    auto b = pot->add_step(1, made, {oref(r2)}, rational(1), nullptr, nullptr);
    pot->add_precedence(a, b);
    auto pot_back = std::dynamic_pointer_cast<POTPlan>(compiler->map_back(pot));
    ASSERT_TRUE(pot_back);
    POTPlan::StepPtr image_a, image_b;
    // Tells the two mapped steps apart by whether they have an instance, so the test does not
    // depend on the order in which the plan lists them.
    for (const auto& s : pot_back->steps()) (s->instance ? image_a : image_b) = s;
    ASSERT_TRUE(image_a && image_b);
    EXPECT_EQ(image_a->action, pick);
    EXPECT_EQ(image_a->instance, r1);
    EXPECT_EQ(image_a->post_condition, post);
    // The precedence must link the new steps to each other; a link to a step of the input plan
    // would not be equal to image_a.
    EXPECT_EQ(pot_back->predecessors_of(image_b), POTPlan::StepSet{image_a});

    auto forward_input = std::make_shared<TimeTriggeredPlan>(env);
    forward_input->add_step(
        std::make_shared<TimeTriggeredStep>(rational(1, 2), pick, std::vector<Node*>{oref(r2)}, post, r2));
    auto forward = compiler->map_forward(forward_input);
    const auto& s = forward->steps().at(rational(1, 2)).at(0);
    EXPECT_EQ(s->action(), made);
    EXPECT_EQ(names(s->parameters()), "r2");
    // Mapping forward keeps the start time and the values but drops the postcondition, which
    // mapping back retains. The instance is dropped in both directions for this kind of plan.
    EXPECT_EQ(s->post_condition(), nullptr);
    EXPECT_EQ(s->instance(), nullptr);
}

TEST_F(ForallMappingTest, RefusesUnknownActionsPlanKindsAndSingleActions) {
    auto stranger = action("stranger", {}, {});
    // Makes a plan with a single step and no values, even for actions that take a parameter; the
    // action lookup is what fails in these cases.
    auto tt = [&](std::shared_ptr<ActionImpl> a) {
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        plan->add_step(std::make_shared<TimeTriggeredStep>(0, a, std::vector<Node*>{}, nullptr, nullptr));
        return plan;
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string expected;
    };
    // Each direction accepts only the actions of its own side: pick is unknown when mapping back,
    // and made is unknown when mapping forward. The null plan is given its type explicitly so that
    // the overload for plans is chosen.
    const std::vector<Case> cases = {
        {"unknown action back", [&] { compiler->map_back(tt(stranger)); },
         "InternalError: Found an action that is unknown to the compiler!"},
        {"input action back", [&] { compiler->map_back(tt(pick)); },
         "InternalError: Found an action that is unknown to the compiler!"},
        {"unknown action forward", [&] { compiler->map_forward(tt(made)); },
         "InternalError: Found an action that is unknown to the compiler!"},
        {"null plan", [&] { compiler->map_back(std::shared_ptr<Plan>()); },
         "InternalError: Unknown plan kind to be converted by the transformer"},
        {"single action back", [&] { compiler->map_back(nullptr, made, {}); },
         "InternalError: Not implemented yet!"},
        {"single action forward", [&] { compiler->map_forward(nullptr, pick, {}); },
         "InternalError: Not implemented yet!"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text(c.run), c.expected) << c.name;
}

}  // namespace
}  // namespace ruvel::testing
