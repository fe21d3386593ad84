/*
 * Checks the replacement of nested fluent applications, and of fluents read in boolean
 * assignments, by extra action parameters tied to the fluent through an added condition. The
 * fixture declares fluents over finite and infinite domains, and compile keeps both the input
 * problem and the compiler so that tests can map results back afterwards. Rewritten actions are
 * compared as printed text, actions that need no change by pointer. The remaining tests cover
 * metrics, plans whose steps carry values for the extra parameters, and the errors raised on the
 * way.
 */
#include "compilers/free_var_params_compiler.h"

#include <functional>

#include "compilers/compiler_fixture.h"

namespace ruvel::testing {
namespace {

using model::FreeVarParamsCompiler;

// Owns the declarations used by the tests. Input and compiler stay empty until compile runs or a
// test sets them itself.
class FreeVarParamsCompilerTest : public CompilerFixture {
protected:
    FreeVarParamsCompilerTest() {
        obj = user_type("T");
        o1 = instance("o1", obj);
        o2 = instance("o2", obj);
        x = param("x", obj);
        // g(T): T, h(T): T, f(T): integer[0, 5], fb(T): boolean, b, c: boolean,
        // n, m: integer, k(T): unbounded integer, h0: T.
        g = fluent("g", obj, {param("y", obj)});
        h = fluent("h", obj, {param("y", obj)});
        fi = fluent("f", int_range(0, 5), {param("y", obj)});
        fb = fluent("fb", boolean, {param("y", obj)});
        b = fluent("b", boolean);
        c = fluent("c", boolean);
        // The integers without bounds stand for infinite domains: a parameter could not range over
        // them, so reads of n, m or k do not become parameters.
        n = fluent("n", integer_type());
        m = fluent("m", integer_type());
        k = fluent("k", integer_type(), {param("y", obj)});
        h0 = fluent("h0", obj);
        // The range of cnt matches the argument of lvl, so lvl(cnt) is a nested application with a
        // numeric argument that has only four values and can be lifted.
        cnt = fluent("cnt", int_range(0, 3));
        lvl = fluent("lvl", boolean, {param("i", int_range(0, 3))});
        cst = constant("cst", int_range(0, 5), {param("y", obj)}, std::make_shared<model::FunctionValueImpl>(i(1)));
    }

    // The usual nested argument. Its value type T has the instances o1 and o2, so a parameter can
    // take its place.
    Node* gx() { return ref(g, {pref(x)}); }

    // Replaces the input and compiler of any earlier call, so a test that maps back must use the
    // result of the latest one. All fluents are declared whether or not the actions use them.
    std::shared_ptr<ProblemInstanceImpl> compile(const std::vector<std::shared_ptr<ActionImpl>>& actions) {
        input = problem({actions, {g, h, fi, fb, b, c, n, m, k, h0, cnt, lvl}, {cst}, {o1, o2}, {obj}});
        compiler = std::make_shared<FreeVarParamsCompiler>(input);
        return compiler->get_result_problem();
    }

    std::shared_ptr<UserTypeImpl> obj;
    std::shared_ptr<InstanceImpl> o1, o2;
    std::shared_ptr<ParameterImpl> x;
    std::shared_ptr<FluentImpl> g, h, fi, fb, b, c, n, m, k, h0, cnt, lvl;
    std::shared_ptr<ConstantImpl> cst;
    std::shared_ptr<ProblemInstanceImpl> input;
    std::shared_ptr<FreeVarParamsCompiler> compiler;
};

// Each case is one action a(T x) with the given expressions and the printed
// result action.
TEST_F(FreeVarParamsCompilerTest, NestedApplicationsAndBooleanAssignmentsBecomeParameters) {
    struct Case {
        const char* name;
        // A function, not a ready list, so that the nodes of a case are built only when the case
        // runs.
        std::function<std::vector<Node*>()> expressions;
        const char* expected;
    };
    // A nested read such as fb(g(x)) turns into fb(_p0) plus the condition g(x) == _p0, placed in
    // the interval of the expression it came from, or at the start when there is none. Numbering
    // goes from the outside in: fb(h(g(x))) first gives _p0 for h(g(x)), and the condition h(g(x))
    // == _p0 then gives _p1 for g(x).
    const std::vector<Case> cases = {
        {"nested read in an untimed condition",
         [&] { return std::vector<Node*>{ef.make_equals(ref(fi, {gx()}), i(1))}; },
         "action a(T x, T _p0) {\n(f(_p0) == 1);\n[start] (g(x) == _p0);\n};\n"},
        {"over-all condition keeps its interval",
         [&] { return std::vector<Node*>{over_all(ref(fb, {gx()}))}; },
         "action a(T x, T _p0) {\n[all] fb(_p0);\n[all] (g(x) == _p0);\n};\n"},
        {"one application read at two time points gives two parameters",
         [&] { return std::vector<Node*>{at_start(ref(fb, {gx()})), at_end(ref(fb, {gx()}))}; },
         "action a(T x, T _p0, T _p1) {\n[start] fb(_p0);\n[end] fb(_p1);\n[start] (g(x) == _p0);\n"
         "[end] (g(x) == _p1);\n};\n"},
        {"boolean assignment reading its own target",
         [&] { return std::vector<Node*>{ef.make_assign(ref(b), ef.make_not(ref(b)))}; },
         "action a(T x, boolean _p0) {\n[start] (b := (not _p0));\n[start] (b == _p0);\n};\n"},
        {"boolean assignment from another fluent",
         [&] { return std::vector<Node*>{ef.make_assign(ref(b), ref(c))}; },
         "action a(T x, boolean _p0) {\n(b := _p0);\n[start] (c == _p0);\n};\n"},
        {"boolean value of an or is lifted whole, so that one operand may decide it",
         [&] { return std::vector<Node*>{at_end(ef.make_assign(ref(b), ef.make_or(ref(c), ref(fb, {pref(x)}))))}; },
         "action a(T x, boolean _p0) {\n[end] (b := _p0);\n[end] ((c or fb(x)) == _p0);\n};\n"},
        {"boolean value of an and with a nested read",
         [&] { return std::vector<Node*>{ef.make_assign(ref(b), ef.make_and(ref(c), ref(fb, {gx()})))}; },
         "action a(T x, boolean _p0, T _p1) {\n(b := _p0);\n[start] ((c and fb(_p1)) == _p0);\n"
         "[start] (g(x) == _p1);\n};\n"},
        {"nested target of an assignment at the end",
         [&] { return std::vector<Node*>{at_end(ef.make_assign(ref(fb, {gx()}), t()))}; },
         "action a(T x, T _p0) {\n[end] (fb(_p0) := true);\n[end] (g(x) == _p0);\n};\n"},
        {"three levels: the outer application is lifted first",
         [&] { return std::vector<Node*>{at_start(ref(fb, {ref(h, {gx()})}))}; },
         "action a(T x, T _p0, T _p1) {\n[start] fb(_p0);\n[start] (h(_p1) == _p0);\n[start] (g(x) == _p1);\n};\n"},
        {"constant applied to a fluent",
         [&] { return std::vector<Node*>{at_start(ef.make_equals(cref(cst, {gx()}), i(1)))}; },
         "action a(T x, T _p0) {\n[start] (cst(_p0) == 1);\n[start] (g(x) == _p0);\n};\n"},
        {"argument-less fluent as an argument",
         [&] { return std::vector<Node*>{at_start(ref(fb, {ref(h0)}))}; },
         "action a(T x, T _p0) {\n[start] fb(_p0);\n[start] (h0 == _p0);\n};\n"},
        {"an increase of a lifted application keeps its target and reads the parameter",
         [&] {
             // The three statements share one time point, so a single _p0 serves both lvl(cnt) and
             // the amount of the increase. The targets of the increase and decrease stay cnt,
             // since replacing a target by a parameter would leave nothing to change.
             return std::vector<Node*>{at_start(ref(lvl, {ref(cnt)})), at_start(ef.make_increase(ref(cnt), ref(cnt))),
                                       at_start(ef.make_decrease(ref(cnt), i(1)))};
         },
         "action a(T x, integer [0, 3] _p0) {\n[start] (cnt :-= 1);\n[start] lvl(_p0);\n[start] (cnt == _p0);\n"
         "[start] (cnt :+= _p0);\n};\n"},
        {"an infinite-domain expression is not lifted from but still rewritten",
         [&] {
             // The comparison on k would not cause lifting by itself. Once the first statement has
             // introduced _p0 for g(x) at the start, though, the same read inside k has to use it
             // too.
             return std::vector<Node*>{at_start(ref(fb, {gx()})),
                                       at_start(ef.make_gt(ref(k, {gx()}), i(0)))};
         },
         "action a(T x, T _p0) {\n[start] fb(_p0);\n[start] (k(_p0) > 0);\n[start] (g(x) == _p0);\n};\n"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        auto a = action("a", {x}, cs.expressions());
        auto result = compile({a});
        // Lines are sorted on both sides, so the order of the statements inside an action is left
        // open here.
        EXPECT_EQ(sorted_action_lines(actions_text(result)), sorted_action_lines(cs.expected));
        // The tuple holds instance, action and values; the second entry must be the input action
        // itself, not an equal copy.
        EXPECT_EQ(std::get<1>(compiler->map_back(nullptr, result->actions.at("a"), {})), a);
    }
}

// When there is nothing to lift, the result must contain the same action object, with no added
// parameter and no copy.
TEST_F(FreeVarParamsCompilerTest, ActionsWithoutNestedApplicationsAreTakenOver) {
    struct Case {
        const char* name;
        std::vector<Node*> expressions;
    };
    // The near misses: a numeric assignment reading another fluent directly, a constant applied to
    // a plain parameter, a boolean assignment from a literal, and a nested read below an unbounded
    // integer fluent. The last one shows that g(x) is left alone when no other statement has
    // lifted it.
    const std::vector<Case> cases = {
        {"numeric assignment from a fluent", {ef.make_assign(ref(n), ref(m))}},
        {"constant applied to a parameter", {at_start(ef.make_equals(cref(cst, {pref(x)}), i(1)))}},
        {"plain reads and writes", {at_start(ref(fb, {pref(x)})), at_end(ef.make_assign(ref(b), t()))}},
        {"a nested read of an infinite-domain fluent", {at_start(ef.make_gt(ref(k, {gx()}), i(0)))}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        auto a = action("a", {x}, cs.expressions);
        auto result = compile({a});
        EXPECT_EQ(result->actions.at("a"), a);
        // Actions taken over are known to the mapping as well, and map to themselves.
        EXPECT_EQ(std::get<1>(compiler->map_back(nullptr, a, {oref(o1)})), a);
    }
}

// Numbering starts again at _p0 for each action, so both actions get a parameter of that name
// without affecting each other.
TEST_F(FreeVarParamsCompilerTest, EveryActionCountsItsOwnParameters) {
    auto a = action("a", {x}, {at_start(ref(fb, {gx()}))});
    // A second parameter object with the name x. Its action prints like the first one, yet the two
    // share no parameter.
    auto y = param("x", obj);
    auto d = action("d", {y}, {at_end(ref(fb, {ref(h, {pref(y)})}))});
    auto result = compile({a, d});
    // Compared without sorting, so this also fixes the order of the actions and of the statements
    // in them: the rewritten condition first, the added one after it.
    EXPECT_EQ(actions_text(result),
              "action a(T x, T _p0) {\n[start] fb(_p0);\n[start] (g(x) == _p0);\n};\n"
              "action d(T x, T _p0) {\n[end] fb(_p0);\n[end] (h(x) == _p0);\n};\n");
}

// A parameter records the action that owns it. Putting x itself into the new action would mix up
// the two owners, so the rewrite has to work on copies and leave the input as it was.
TEST_F(FreeVarParamsCompilerTest, TheInputProblemKeepsItsParametersAndExpressions) {
    auto a = action("a", {x}, {at_start(ref(fb, {gx()}))});
    auto result = compile({a});
    const auto& rewritten = result->actions.at("a");
    // Makes sure a rewritten action is being examined; with the input action the checks on copied
    // parameters would mean nothing.
    ASSERT_NE(rewritten, a);
    EXPECT_NE(rewritten->parameters()[0], x);
    EXPECT_EQ(rewritten->parameters()[0]->name(), "x");
    EXPECT_EQ(x->owner().lock().get(), a.get());
    // The added parameter also belongs to the new action, just like the copied one.
    EXPECT_EQ(rewritten->parameters()[1]->owner().lock().get(), rewritten.get());
    EXPECT_EQ(text(a), "action a(T x) {\n[start] fb(g(x));\n};");
    EXPECT_EQ(input->actions.at("a"), a);
    // Only actions differ between the two problems; the tables of fluents, constants and instances
    // must compare equal.
    EXPECT_EQ(result->fluents, input->fluents);
    EXPECT_EQ(result->constants, input->constants);
    EXPECT_EQ(result->instance_map, input->instance_map);
}

// A user type that owns a fluent is refused with a hint to flatten first, whereas a type that owns
// only a constant passes. The makespan metric makes no difference to either outcome.
TEST_F(FreeVarParamsCompilerTest, ChecksComeInOrder) {
    auto owner = user_type("owner");
    owner->add_fluent(fluent("inner", boolean));
    auto holder = user_type("holder");
    holder->add_constant(constant("kc", boolean, {}, std::make_shared<model::FunctionValueImpl>(t())));
    auto makespan = std::make_shared<model::MinimizeMakespan>();
    struct Case {
        std::vector<std::shared_ptr<UserTypeImpl>> types;
        std::vector<std::shared_ptr<model::PlanQualityMetric>> metrics;
        const char* expected;
    };
    // For a call that throws nothing, error_text gives the text "no error", so accepted and
    // refused problems fit in one table.
    const std::vector<Case> cases = {
        {{owner},
         {makespan},
         "InternalError: This phase can be only applied to flattened models! "
         "(free-var-params-compiler: the type owner owns the fluent inner; flatten first (the flattener transformer))"},
        {{holder}, {makespan}, "no error"},
        {{holder}, {}, "no error"},
    };
    for (const Case& cs : cases) {
        FreeVarParamsCompiler compiler_under_test(problem({{}, {}, {}, {}, cs.types, {}, cs.metrics}));
        EXPECT_EQ(error_text([&] { compiler_under_test.get_result_problem(); }), cs.expected);
    }
}

// The output keeps the metrics: a rewritten action costs what its action
// costs, read on its own parameters, an action taken over keeps its cost,
// and the makespan and final values are kept as they are.
TEST_F(FreeVarParamsCompilerTest, MetricsAreKept) {
    auto rewritten = action("a", {x}, {at_start(ref(fb, {gx()}))});
    auto kept = action("k", {x}, {at_start(ref(fb, {pref(x)}))});
    auto cost = std::make_shared<model::MinimizeActionCost>();
    // This cost reads the parameter x of the input action. It must be rewritten for the copied
    // parameter, or the new action would have a cost that depends on a parameter it does not have.
    cost->add_cost(rewritten, ref(fi, {pref(x)}));
    cost->add_cost(kept, i(2));
    auto makespan = std::make_shared<model::MinimizeMakespan>();
    auto final_value = std::make_shared<model::MinimizeExpressionOnFinalValue>(ref(n));
    // Sets up the problem directly because compile passes no metrics. The action cost stands
    // between two other metrics so that a change of position would show.
    input = problem({{rewritten, kept}, {g, fb, fi, n}, {}, {o1, o2}, {obj}, {}, {makespan, cost, final_value}});
    compiler = std::make_shared<FreeVarParamsCompiler>(input);
    auto result = compiler->get_result_problem();
    const auto& a = result->actions.at("a");
    ASSERT_NE(a, rewritten);
    EXPECT_EQ(result->actions.at("k"), kept);
    const auto& metrics = result->metrics;
    ASSERT_EQ(metrics.size(), 3u);
    EXPECT_EQ(metrics[0], makespan);
    ASSERT_EQ(metrics[2]->kind, model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE);
    // Compares node pointers, which works because building the same application twice yields the
    // same node. The cast relies on the kind checked just before it.
    EXPECT_EQ(static_cast<model::MinimizeExpressionOnFinalValue&>(*metrics[2]).expression, ref(n));
    ASSERT_EQ(metrics[1]->kind, model::MINIMIZE_ACTION_COST);
    const auto& costs = static_cast<model::MinimizeActionCost&>(*metrics[1]).costs;
    ASSERT_EQ(costs.size(), 2u);
    // The key is the new action, and the expected expression is built on its own first parameter,
    // not on x.
    EXPECT_EQ(costs.at(a), ref(fi, {pref(a->parameters()[0])}));
    EXPECT_EQ(costs.at(kept), i(2));
}

// A step of a rewritten action carries values for the added parameters after the original ones.
// Mapping back cuts the list to the length of the input action's parameters and keeps the rest of
// the step.
TEST_F(FreeVarParamsCompilerTest, PlansMapBackWithoutTheAddedValues) {
    auto a = action("a", {x}, {at_start(ref(fb, {gx()}))});
    auto result = compile({a});
    const auto& rewritten = result->actions.at("a");
    Node* post = ef.make_equals(ref(b), t());

    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // Here o1 is the value of x and o2 that of _p0, so the mapped step must list o1 alone. Using
    // different instances shows that the right end is cut.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(1), rewritten, std::vector<Node*>{oref(o1), oref(o2)},
                                                       rational(3), post, o2));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler->map_back(plan));
    ASSERT_NE(back, nullptr);
    const auto& [start, steps] = *back->steps().begin();
    EXPECT_EQ(start, rational(1));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]->action(), a);
    EXPECT_EQ(names(steps[0]->parameters()), "o1");
    EXPECT_EQ(steps[0]->duration(), rational(3));
    EXPECT_EQ(steps[0]->post_condition(), post);
    // The instance of the step survives mapping back, as do its duration and postcondition.
    EXPECT_EQ(steps[0]->instance(), o2);

    auto pot = std::make_shared<POTPlan>(env);
    // The two steps differ in x, o2 against o1, but have the same value for _p0. After the cut the
    // first value is still enough to tell them apart, which the loop below relies on.
    auto s1 = pot->add_step(rational(0), rewritten, {oref(o2), oref(o1)}, nullptr, nullptr);
    auto s2 = pot->add_step(rational(0), rewritten, {oref(o1), oref(o1)}, nullptr, nullptr);
    pot->add_precedence(s1, s2);
    auto pot_back = std::dynamic_pointer_cast<POTPlan>(compiler->map_back(pot));
    ASSERT_NE(pot_back, nullptr);
    for (const auto& s : pot_back->steps()) {
        EXPECT_EQ(s->action, a);
        if (names(s->parameters) == "o1") {
            ASSERT_EQ(pot_back->predecessors_of(s).size(), 1u);
            // The link s1 before s2 becomes o2 before o1 between the mapped steps, so the step
            // with o1 has one predecessor and the step with o2 has none.
            EXPECT_EQ(names((*pot_back->predecessors_of(s).begin())->parameters), "o2");
        } else {
            EXPECT_EQ(names(s->parameters), "o2");
            EXPECT_TRUE(pot_back->predecessors_of(s).empty());
        }
    }

    // The one-action form keeps all values.
    auto [inst, action_back, values] = compiler->map_back(o1, rewritten, {oref(o1), oref(o2)});
    EXPECT_EQ(inst, o1);
    EXPECT_EQ(action_back, a);
    // Unlike the mapping of whole plans, this overload returns the value for _p0 as well, so a
    // caller gets more values than the input action has parameters.
    EXPECT_EQ(names(values), "o1, o2");
}

// Forward mapping is refused outright, even for an empty plan. Mapping back fails for a null plan,
// for an action absent from the result, and for a step with too few values.
TEST_F(FreeVarParamsCompilerTest, MappingErrors) {
    auto a = action("a", {x}, {at_start(ref(fb, {gx()}))});
    auto result = compile({a});
    auto empty_plan = std::make_shared<TimeTriggeredPlan>(env);
    struct Case {
        std::function<void()> call;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {[&] { compiler->map_forward(empty_plan); }, "InternalError: Not supported!"},
        {[&] { compiler->map_forward(nullptr, a, {}); }, "InternalError: Not supported!"},
        {[&] { compiler->map_back(std::shared_ptr<Plan>()); },
         "InternalError: Unknown plan kind to be converted by the transformer"},
        {[&] { compiler->map_back(nullptr, action("other", {}, {}), {}); },
         "InternalError: Found an action that is unknown to the transformer!"},
        {[&] {
             auto plan = std::make_shared<TimeTriggeredPlan>(env);
             // The input action was replaced during compilation, so a plan that still uses it is
             // treated like one with a foreign action, even though its value list would fit.
             plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{oref(o1)},
                                                                nullptr, nullptr));
             compiler->map_back(plan);
         },
         "InternalError: Found an action that is unknown to the transformer!"},
        {[&] {
             auto plan = std::make_shared<TimeTriggeredPlan>(env);
             // The action is known this time, but the step has no value for x. The added
             // parameter's value may be dropped, while those of the original parameters must be
             // present.
             plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), result->actions.at("a"),
                                                                std::vector<Node*>{}, nullptr, nullptr));
             compiler->map_back(plan);
         },
         "InternalError: Missing parameters initialization in the transformer map-back!"},
    };
    for (const Case& cs : cases) EXPECT_EQ(error_text(cs.call), cs.expected);
}

}  // namespace
}  // namespace ruvel::testing
