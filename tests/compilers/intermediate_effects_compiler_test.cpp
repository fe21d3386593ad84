/*
 * Checks how actions with effects or conditions at points inside their run are cut into segments
 * joined by short clip actions, and how plans over the cut actions are folded back into plans over
 * the input actions. Most tests build a small problem, run the compiler over it and compare the
 * printed, sorted statements of the output actions with literal expectations. Others expect a
 * refusal message or a warning instead. The mapping tests compile first and then hand the same
 * compiler a plan made of its output actions, since mapping back relies on the records kept during
 * compilation. Several tests are tables of cases that build a fresh compiler for each row.
 */
#include "compilers/intermediate_effects_compiler.h"
#include "compilers/transformer_factory.h"

#include <map>
#include <set>

#include "compiler_fixture.h"
#include "model/partial_order_temporal_plan.h"
#include "model/time_triggered_plan.h"
#include "temporal_compiler_fixture.h"

namespace ruvel::model::testing {
namespace {

// Shared builders for the compilation tests. Expectations are written as printed text rather than
// as nodes, so a change in how expressions print shows up here as well as a change in what the
// compiler produces.
class IntermediateEffectsTest : public TemporalCompilerTest {
protected:
    Node* i(int v) { return ef.make_integer_constant(v); }
    Node* dur(int v) { return ef.make_assign(duration(), i(v)); }
    // The five fixture fluents go into each problem built here, used or not, which is why expected
    // fluent lists contain at, p, q, r and x besides the chain fluents. A test that needs a
    // different set of fluents, instances or metrics calls make_problem_instance itself.
    std::shared_ptr<ProblemInstanceImpl> make(const std::vector<ActionPtr>& actions,
                                              const std::vector<std::shared_ptr<FluentImpl>>& extra = {},
                                              const std::vector<Node*>& statements = {}) {
        std::vector<std::shared_ptr<FluentImpl>> fluents{p, q, r, x, at};
        fluents.insert(fluents.end(), extra.begin(), extra.end());
        return mf.make_problem_instance(actions, fluents, {}, {r1}, {robot}, statements, {}, {});
    }
    // The result can be fetched after do_computation has run. Tests that expect a refusal call
    // do_computation directly instead, so that the exception is raised inside error_text.
    std::shared_ptr<ProblemInstanceImpl> compile(IntermediateEffectsCompiler& compiler) {
        compiler.do_computation();
        return compiler.get_result_problem();
    }
    // Sorting here and in the expected lists makes the comparison independent of the order in
    // which the compiler emits the initial values.
    static std::vector<std::string> statement_texts(const std::shared_ptr<ProblemInstanceImpl>& prob) {
        std::vector<std::string> out;
        for (Node* n : prob->expressions) out.push_back(text(n));
        return sorted(out);
    }
    // Unlike the statements, the names are not sorted here: the expectations rely on the fluents
    // being iterated in name order, so "f_c" comes before "f_e" and "f_s" whatever order they were
    // created in.
    static std::vector<std::string> fluent_names(const std::shared_ptr<ProblemInstanceImpl>& prob) {
        std::vector<std::string> names;
        for (const auto& [name, _] : prob->fluents) names.push_back(name);
        return names;
    }
    // The expected statements of one clip. Its chain fluent c is true from its start to its end,
    // and at its end it needs both s, set when the segment before the cut ends, and e, set when
    // the next segment starts. The clip therefore has to span the joint. It then sets the three
    // fluents back to false, so the same chain can be run again. The literal 3/2 is three times
    // the epsilon 1/2.
    static std::vector<std::string> clip(const std::string& s, const std::string& c, const std::string& e) {
        return sorted({"(duration := 3/2)", "[start] (" + c + " := true)", "[end] (" + s + " := false)",
                       "[end] (" + c + " := false)", "[end] (" + e + " := false)", "(all) " + c,
                       "[end] (" + s + " and " + e + ")"});
    }
    // The epsilon handed to the compilers. The duration in clip() depends on it: 3 * 1/2 = 3/2, so
    // the two must be changed together.
    const rational half{integer(1), integer(2)};
};

// An action without inner points still becomes a new object with new parameters, so references to
// the input action or to its parameters are not valid in the output. It keeps its name and its
// duration prints as before, as 3 and not 3.0. It is recorded as an origin, and no alias or chain
// fluent is made for it.
TEST_F(IntermediateEffectsTest, ActionsWithoutIntermediateExpressionsAreRemade) {
    auto rob = std::make_shared<ParameterImpl>("r", robot);
    Node* at_r = ef.make_fluent_reference(at, {ef.make_parameter_reference(rob)});
    auto a = action("a", {dur(3), at_time(start(), at_r), at_time(end(), assign(p, t()))}, {rob});
    IntermediateEffectsCompiler compiler(make({a}), half);
    auto result = compile(compiler);
    auto made = result->actions.at("a");
    EXPECT_NE(made, a);
    EXPECT_EQ(texts(made), sorted({"(duration := 3)", "[start] at(r)", "[end] (p := true)"}));
    ASSERT_EQ(made->parameters().size(), 1u);
    EXPECT_NE(made->parameters()[0], rob);
    EXPECT_EQ(compiler.get_action_origin().at(made), a);
    EXPECT_TRUE(compiler.get_action_aliases().empty());
    EXPECT_TRUE(compiler.get_chain_fluents().empty());
    EXPECT_EQ(fluent_names(result), (std::vector<std::string>{"at", "p", "q", "r", "x"}));
}

TEST_F(IntermediateEffectsTest, OneTimePointMakesTwoSegmentsAndAClip) {
    // With duration 10 and a cut at start + 4 the segments last 4 and 10 - 4 = 6. The condition on
    // q starts exactly at the cut, so it covers the last segment and leaves no trace in the first.
    // The statements at start and end go to the outer segments and do not cut anything.
    auto load = action("load", {dur(10), at_time(s(4), assign(p, t())), closed(s(4), end(), ref(q)),
                                at_time(start(), ref(r)), at_time(end(), assign(x, t()))});
    IntermediateEffectsCompiler compiler(make({load}), half);
    ruvel::testing::LogCapture log;
    auto result = compile(compiler);
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"load_c", "load_e", "load_s"}));
    EXPECT_EQ(texts(result->actions.at("load_c")), clip("f_s", "f_c", "f_e"));
    // The first segment may end only while the clip is open and before the next segment has
    // started, hence f_c and not f_e at its end. Setting f_s there is what later lets the clip
    // close.
    EXPECT_EQ(texts(result->actions.at("load_s")),
              sorted({"(duration := 4.0)", "[end] (f_s := true)", "[end] f_c", "[end] (not f_e)", "[start] r"}));
    // The next segment needs the clip open at its start and sets f_e at that instant. The inner
    // effect on p moves from start + 4 of the whole action to the start of this segment, which is
    // the same moment when the chain is run.
    EXPECT_EQ(texts(result->actions.at("load_e")),
              sorted({"(duration := 6.0)", "[start] (f_e := true)", "[start] f_c", "[start] (p := true)", "[all] q",
                      "[end] (x := true)"}));
    // The chain fluents need explicit false values at the start: load_s requires not f_e, and
    // without initial values that condition would have nothing to read.
    EXPECT_EQ(statement_texts(result),
              sorted({"[start] (f_s := false)", "[start] (f_c := false)", "[start] (f_e := false)"}));
    EXPECT_EQ(fluent_names(result), (std::vector<std::string>{"at", "f_c", "f_e", "f_s", "p", "q", "r", "x"}));
    // Origins and aliases are kept apart. The first segment alone stands for the input action,
    // while the clip and the later segment are aliases. Folding a plan can then produce one step
    // per chain instead of three.
    EXPECT_EQ(compiler.get_action_origin().size(), 1u);
    EXPECT_EQ(compiler.get_action_origin().at(result->actions.at("load_s")), load);
    EXPECT_EQ(compiler.get_action_aliases().at(result->actions.at("load_c")), load);
    EXPECT_EQ(compiler.get_action_aliases().at(result->actions.at("load_e")), load);
    EXPECT_EQ(compiler.get_chain_fluents().size(), 3u);
    // The log lines are compared as a full sequence, so adding, removing or rewording a progress
    // message in the compiler breaks this test.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Intermediate effects compiler started!",
                               "--> Re-introduce the top-level types, instances, fluents and constants",
                               "--> Re-introduce the actions compiling away the intermediate effects",
                               "--> Re-introduce all the expressions",
                               "Intermediate effects compiling completed!",
                           }));
}

TEST_F(IntermediateEffectsTest, ExpressionsAreDistributedOverTheSegmentsTheyCover) {
    auto n = mf.make_fluent("n", mf.make_integer_type(), {}, {});
    Node* at_r1 = ef.make_fluent_reference(at, {ef.make_instance_reference(r1)});
    // The statements name the inner points 2, 5 and 8, so a run of 10 is cut into four segments
    // lasting 2, 3, 3 and 2, with three clips between them. The interval bounds at start + 5 cut
    // the action just as an effect does.
    auto load = action("load", {dur(10),
                                at_time(s(2), assign(p, t())),
                                closed(start(), s(5), ref(q)),
                                open(s(5), end(), ref(r)),
                                ef.make_temporal_expression(ef.make_right_open_interval(s(2), s(8)), ref(x)),
                                at_time(s(5), ref(q)),
                                closed(s(5), s(8), at_r1),
                                at_time(s(8), ef.make_increase(ref(n), i(1))),
                                open(start(), end(), ref(p))});
    IntermediateEffectsCompiler compiler(make({load}, {n}), half);
    auto result = compile(compiler);
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"load_c", "load_c1", "load_c2", "load_e", "load_e1",
                                                              "load_e2", "load_s"}));
    EXPECT_EQ(texts(result->actions.at("load_c1")), clip("f_s1", "f_c1", "f_e1"));
    // The condition on q over [start, start + 5] spans two segments and appears closed in both of
    // them. The open condition on p has no inner bound of its own and is repeated in all four
    // segments.
    EXPECT_EQ(texts(result->actions.at("load_s")),
              sorted({"(duration := 2.0)", "[end] (f_s := true)", "[end] f_c", "[end] (not f_e)", "[all] q", "(all) p"}));
    // A middle segment carries both halves of the protocol: it opens with the second half of the
    // first joint (f_e, f_c) and ends with the first half of the next one (f_s1, f_c1, f_e1). The
    // point condition on q at start + 5 is checked at its end and again at the start of the
    // following segment.
    EXPECT_EQ(texts(result->actions.at("load_e")),
              sorted({"(duration := 3.0)", "[start] (f_e := true)", "[start] f_c", "[start] (p := true)", "[all] q",
                      "[all] x", "[end] q", "[end] (f_s1 := true)", "[end] f_c1", "[end] (not f_e1)", "(all) p"}));
    // Open and closed bounds survive the split on the side where they belong. The condition on r
    // over (5, end) is open at 5, so it is "(all]" here and "[all)" in the last segment. The
    // condition on x over [2, 8) is "[all]" in load_e and "[all)" here, where it reaches its open
    // bound at 8.
    EXPECT_EQ(texts(result->actions.at("load_e1")),
              sorted({"(duration := 3.0)", "[start] (f_e1 := true)", "[start] f_c1", "(all] r", "[all) x", "[start] q",
                      "[all] at(r1)", "[end] (f_s2 := true)", "[end] f_c2", "[end] (not f_e2)", "(all) p"}));
    // The increase at start + 8 is applied once, at the start of the last segment.
    EXPECT_EQ(texts(result->actions.at("load_e2")),
              sorted({"(duration := 2.0)", "[start] (f_e2 := true)", "[start] f_c2", "[all) r", "[start] (n :+= 1)",
                      "(all) p"}));
}

TEST_F(IntermediateEffectsTest, FreshNamesShareTheirCounters) {
    // Three cuts in move use up the chain fluents without a number and those numbered 1 and 2, so
    // the single cut in pick gets number 3. Action names are built from the action's own name, so
    // pick_s, pick_c and pick_e need no number.
    auto move = action("move", {dur(10), at_time(s(2), assign(p, t())), at_time(s(4), assign(p, f())),
                                at_time(s(6), assign(q, t()))});
    auto pick = action("pick", {dur(4), at_time(s(1), assign(r, t()))});
    IntermediateEffectsCompiler compiler(make({move, pick}), half);
    auto result = compile(compiler);
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"move_c", "move_c1", "move_c2", "move_e", "move_e1",
                                                              "move_e2", "move_s", "pick_c", "pick_e", "pick_s"}));
    EXPECT_EQ(fluent_names(result),
              (std::vector<std::string>{"at", "f_c", "f_c1", "f_c2", "f_c3", "f_e", "f_e1", "f_e2", "f_e3", "f_s",
                                        "f_s1", "f_s2", "f_s3", "p", "q", "r", "x"}));
    EXPECT_EQ(texts(result->actions.at("pick_c")), clip("f_s3", "f_c3", "f_e3"));

    // Names already in the problem are skipped one by one, not as a group. With f_s taken the
    // joint uses f_s1 together with f_c and f_e. The input action a_s keeps its name although it
    // is listed after a, and the first segment of a becomes a_s1.
    auto f_s = mf.make_fluent("f_s", boolean, {}, {});
    auto a = action("a", {dur(4), at_time(s(1), assign(r, t()))});
    auto a_s = action("a_s", {});
    IntermediateEffectsCompiler taken(make({a, a_s}, {f_s}), half);
    auto second = compile(taken);
    EXPECT_EQ(action_names(second), (std::vector<std::string>{"a_c", "a_e", "a_s", "a_s1"}));
    EXPECT_EQ(texts(second->actions.at("a_c")), clip("f_s1", "f_c", "f_e"));
    EXPECT_EQ(taken.get_action_origin().at(second->actions.at("a_s1")), a);

    // A name of another kind is taken as well: a constant's, a user type's.
    auto f_c = mf.make_constant("f_c", boolean, {}, {}, {});
    auto a_e = mf.make_user_type("a_e");
    IntermediateEffectsCompiler beside(
        mf.make_problem_instance({a}, {p, q, r}, {f_c}, {}, {a_e}, {}, {}, {}), half);
    auto third = compile(beside);
    EXPECT_EQ(action_names(third), (std::vector<std::string>{"a_c", "a_e1", "a_s"}));
    EXPECT_EQ(texts(third->actions.at("a_c")), clip("f_s", "f_c1", "f_e"));
}

TEST_F(IntermediateEffectsTest, TimePointsAtTheSameValueFallTogether) {
    // For a duration of 10, end - 8 and start + 2 are both the instant 2. They give one cut, not
    // two cuts with an empty segment between them, and both effects land at the start of the last
    // segment, which lasts 8.
    auto a = action("a", {dur(10), at_time(s(2), assign(p, t())), at_time(e(8), assign(q, t()))});
    IntermediateEffectsCompiler compiler(make({a}), half);
    auto result = compile(compiler);
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"a_c", "a_e", "a_s"}));
    EXPECT_EQ(texts(result->actions.at("a_e")),
              sorted({"(duration := 8.0)", "[start] (f_e := true)", "[start] f_c", "[start] (p := true)",
                      "[start] (q := true)"}));
}

TEST_F(IntermediateEffectsTest, ParametricActionsChainOverTheirOwnParameters) {
    auto rob = std::make_shared<ParameterImpl>("r", robot);
    Node* at_r = ef.make_fluent_reference(at, {ef.make_parameter_reference(rob)});
    // The chain fluents take the same parameters as the action. Runs of go for different robots
    // then have separate chains, and the clip of one run cannot satisfy the conditions of another.
    auto go = action("go", {dur(5), at_time(s(1), ef.make_assign(at_r, t()))}, {rob});
    IntermediateEffectsCompiler compiler(make({go}), half);
    auto result = compile(compiler);
    // The chain starts closed for every object the action may take.
    EXPECT_EQ(statement_texts(result), sorted({"[start] (f_s(r1) := false)", "[start] (f_c(r1) := false)",
                                               "[start] (f_e(r1) := false)"}));
    EXPECT_EQ(texts(result->actions.at("go_s")),
              sorted({"(duration := 1.0)", "[end] (f_s(r) := true)", "[end] f_c(r)", "[end] (not f_e(r))"}));
    EXPECT_EQ(texts(result->actions.at("go_e")),
              sorted({"(duration := 4.0)", "[start] (f_e(r) := true)", "[start] f_c(r)", "[start] (at(r) := true)"}));
    // The segments and the clip have parameters of their own, none of which is the input object.
    // They print as "r" too, so the texts above could not reveal a part that still held the input
    // parameter.
    for (const auto& name : {"go_s", "go_c", "go_e"}) {
        auto part = result->actions.at(name);
        ASSERT_EQ(part->parameters().size(), 1u);
        EXPECT_NE(part->parameters()[0], rob);
    }
    for (const auto& fluent : compiler.get_chain_fluents()) {
        ASSERT_EQ(fluent->parameters().size(), 1u);
        EXPECT_EQ(fluent->parameters()[0]->name(), "r");
    }
}

// Every tuple of parameter values gets its chain closed at the start; a
// parameter whose values cannot be listed leaves the chain without values.
TEST_F(IntermediateEffectsTest, ChainFluentsStartFalseForEveryTupleOfParameterValues) {
    // Two robots and the integers 1 to 2 give 2 * 2 = 4 value tuples for move, and its three chain
    // fluents make 12 initial values.
    auto r2 = mf.make_instance("r2", robot);
    auto rob = std::make_shared<ParameterImpl>("r", robot);
    auto n = std::make_shared<ParameterImpl>("n", mf.make_integer_type(integer(1), integer(2)));
    auto move = action("move", {dur(5), at_time(s(1), assign(p, t()))}, {rob, n});
    // An integer type without bounds has no finite list of values. The chain fluents of spin,
    // f_s1, f_c1 and f_e1, are still declared in the output, but no initial value is written for
    // them and the compilation is not refused.
    auto k = std::make_shared<ParameterImpl>("k", mf.make_integer_type());
    auto spin = action("spin", {dur(5), at_time(s(1), assign(q, t()))}, {k});
    auto made = mf.make_problem_instance({move, spin}, {p, q}, {}, {r1, r2}, {robot}, {}, {}, {});
    IntermediateEffectsCompiler compiler(made, half);
    auto result = compile(compiler);
    std::vector<std::string> expected;
    for (const char* f : {"f_s", "f_c", "f_e"}) {
        for (const char* values : {"r1, 1", "r2, 1", "r1, 2", "r2, 2"})
            expected.push_back(std::string("[start] (") + f + "(" + values + ") := false)");
    }
    EXPECT_EQ(statement_texts(result), sorted(expected));
    EXPECT_EQ(fluent_names(result), (std::vector<std::string>{"f_c", "f_c1", "f_e", "f_e1", "f_s", "f_s1", "p", "q"}));
}

TEST_F(IntermediateEffectsTest, TimePointsAtTheEdgesMakeEmptySegments) {
    // Start + 0 and end - 0 count as inner points although plain start and end do not. The cuts
    // fall at 0 and 10, which gives segments lasting 0, 10 and 0 and two clips.
    auto a = action("a", {dur(10), at_time(s(0), assign(p, t())), at_time(e(0), assign(q, t()))});
    IntermediateEffectsCompiler compiler(make({a}), half);
    auto result = compile(compiler);
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"a_c", "a_c1", "a_e", "a_e1", "a_s"}));
    // Timed effects are wrapped in temporal expressions, so the bare assignment found here is the
    // duration. The iterator is dereferenced without a check, which relies on a_s having a
    // duration assignment.
    EXPECT_EQ(text(*std::find_if(result->actions.at("a_s")->expressions.begin(),
                                 result->actions.at("a_s")->expressions.end(),
                                 [&](Node* n) { return ef.is_assign(n); })),
              "(duration := 0.0)");
    EXPECT_EQ(texts(result->actions.at("a_e1")),
              sorted({"(duration := 0.0)", "[start] (f_e1 := true)", "[start] f_c1", "[start] (q := true)"}));
}

TEST_F(IntermediateEffectsTest, RefusedProblems) {
    auto holder = mf.make_user_type("holder");
    // Writing to the type's action map after creating it is enough to make the model count as not
    // flattened, even though the problem has no actions of its own.
    holder->actions["inner"] = action("inner", {});
    auto sim = std::make_shared<SimulatedEffectImpl>();
    sim->timing = ef.make_point_interval(end());
    auto n = mf.make_fluent("n", mf.make_integer_type(), {}, {});
    // The problem is built by a function so that each row is constructed when its turn comes. Both
    // that call and the compiler's constructor run outside error_text, so the expected refusals
    // have to come from do_computation.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ProblemInstanceImpl>()> make_problem;
        std::string message;
    };
    const Case cases[] = {
        {"user type with actions",
         [&] { return mf.make_problem_instance({}, {p}, {}, {}, {holder}, {}, {}, {}); },
         "InternalError: The compile away intermediate effects phase can be only applied to flattened models! "
         "(intermediate-effects-compiler: the type holder owns the action inner; flatten first (the flattener transformer))"},
        {"makespan metric with an action to cut",
         [&] {
             // The metric is acceptable for w, whose effects are at its end. The refusal names a,
             // and within it the statement at start + 3: that is the first inner statement in
             // listing order, not the earliest in time, since start + 1 comes after it in the
             // list.
             auto whole = action("w", {dur(2), at_time(end(), assign(q, t()))});
             auto cut = action("a", {dur(4), at_time(end(), assign(q, t())), at_time(s(3), assign(r, t())),
                                     at_time(s(1), assign(p, t()))});
             return mf.make_problem_instance({whole, cut}, {p, q, r}, {}, {}, {}, {}, {},
                                             {std::make_shared<MinimizeMakespan>()});
         },
         "InternalError: The intermediate effects compiler does not support metrics (the action a has the "
         "intermediate statement [(start + 3)] (r := true)): the output would lose the makespan metric"},
        {"simulated effect", [&] { return make({action("a", {dur(2)}, {}, {sim})}); },
         "InternalError: ICE compiler cannot be applied to problem with simulated effects"},
        {"two duration assignments read from the state",
         [&] {
             // One assignment is untimed and the other is placed at the start, and they are still
             // counted as two durations of the same action. The message quotes the one that reads
             // the state.
             return make({action("a", {ef.make_assign(duration(), ref(n)), at_time(start(), dur(3))})}, {n});
         },
         "InternalError: Found two different duration assignments for the same action! (the action a sets its "
         "duration twice, to values read from the state: (duration := n))"},
        {"effect at a point that is no constant",
         [&] { return make({action("a", {dur(5), at_time(ef.make_plus(start(), ref(n)), assign(p, t()))})}, {n}); },
         "InternalError: The value of the point interval of an intermediate effect must be a constant! (in the "
         "statement [(start + n)] (p := true) of the action a)"},
        {"condition bound relative to an end without duration",
         [&] { return make({action("a", {closed(start(), e(1), ref(p))})}); },
         "InternalError: The value of the bounds interval of an intermediate condition must be a constant! (in the "
         "statement [start, (end - 1)] p of the action a)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntermediateEffectsCompiler compiler(c.make_problem(), half);
        EXPECT_EQ(error_text<RuvelError>([&] { compiler.do_computation(); }), c.message);
    }
}

// The metrics pass to the output when nothing is cut, and when actions are
// cut but for a makespan: a cut action's cost goes to the first segment of
// its chain, whose clips and later segments cost nothing, so that a plan
// costs what the plan it maps back to costs.
TEST_F(IntermediateEffectsTest, MetricsAreKept) {
    // The cost of w reads its own parameter. Because re-made actions get new parameters, the cost
    // expression has to be rewritten for the output action and cannot simply be copied.
    auto rob = std::make_shared<ParameterImpl>("r", robot);
    Node* at_r = ef.make_fluent_reference(at, {ef.make_parameter_reference(rob)});
    auto whole = action("w", {dur(2), at_time(end(), assign(q, t()))}, {rob});
    auto cut = action("a", {dur(4), at_time(s(1), assign(p, t())), at_time(end(), assign(q, t()))});
    auto cost = std::make_shared<MinimizeActionCost>();
    cost->add_cost(whole, ef.make_plus(i(1), ef.make_parameter_reference(rob)));
    cost->add_cost(cut, i(5));
    auto makespan = std::make_shared<MinimizeMakespan>();
    auto final_value = std::make_shared<MaximizeExpressionOnFinalValue>(at_r);
    struct Case {
        const char* name;
        std::vector<ActionPtr> actions;
        std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
        std::map<std::string, std::string> costs;  // by output action
    };
    // The makespan appears only in the row where nothing is cut. In the second row the cost 5 of a
    // is put on a_s and its clip and last segment cost 0, so one chain costs 5 + 0 + 0 = 5, as one
    // run of a did.
    const Case cases[] = {
        {"nothing to cut, every metric", {whole}, {makespan, cost, final_value}, {{"w", "(1 + r)"}}},
        {"a cut action, no makespan",
         {whole, cut},
         {cost, final_value},
         {{"w", "(1 + r)"}, {"a_s", "5"}, {"a_c", "0"}, {"a_e", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = mf.make_problem_instance(c.actions, {p, q, r, at}, {}, {r1}, {robot}, {}, {}, c.metrics);
        IntermediateEffectsCompiler compiler(input, half);
        auto result = compile(compiler);
        // The sizes are asserted first because the loop below indexes both lists in step, which
        // also requires the output to keep the metrics in their input order.
        ASSERT_EQ(result->metrics.size(), c.metrics.size());
        std::map<std::string, std::string> costs;
        for (std::size_t k = 0; k < c.metrics.size(); ++k) {
            const auto& m = result->metrics[k];
            ASSERT_EQ(m->kind, c.metrics[k]->kind);
            if (m->kind == MINIMIZE_ACTION_COST) {
                for (const auto& [action, value] : static_cast<MinimizeActionCost&>(*m).costs) {
                    costs[action->name()] = text(value);
                    // A cost reads the parameters of its own action.
                    if (action->name() == "w") {
                        // The input and output parameters print the same, so the text "(1 + r)"
                        // would match even if the cost still read the parameter of the input
                        // action. Comparing the node itself tells them apart.
                        EXPECT_EQ(value->child(1), ef.make_parameter_reference(action->parameters()[0]));
                    }
                }
            } else if (m->kind == MAXIMIZE_EXPRESSION_ON_FINAL_VALUE) {
                EXPECT_EQ(static_cast<MaximizeExpressionOnFinalValue&>(*m).expression, at_r);
            } else {
                // A makespan metric holds nothing tied to an action, and the same object is
                // expected in the output rather than a copy.
                EXPECT_EQ(m, makespan);
            }
        }
        EXPECT_EQ(costs, c.costs);
    }
}

// Without a duration assignment the segments before the last last as long
// as their stretch, and the constraints on the duration bind the last
// segment to what is left of it.
TEST_F(IntermediateEffectsTest, DurationConstraintsBindTheLastSegment) {
    struct Case {
        const char* name;
        std::vector<Node*> constraints;
        std::vector<std::string> last;  // the last segment's duration constraints
    };
    // The cut is at start + 1, so the last segment lasts one less than the whole action. Bounds
    // against a constant are shifted: 2 to 4 becomes 1 to 3, and 3 <= duration becomes 2 <=
    // duration. Any other form keeps its shape and reads duration + 1 in place of duration: a
    // whole run of 2 leaves 1 for the last segment, and (1 + 1) * 2 = 4 still meets the bound.
    const Case cases[] = {
        {"uncertain", {ef.make_in_assign(duration(), ef.make_closed_interval(i(2), i(4)))},
         {"(duration :in [1.0, 3.0])"}},
        {"bounds", {ef.make_ge(duration(), i(2)), ef.make_le(duration(), i(4))},
         {"(duration >= 1.0)", "(duration <= 3.0)"}},
        {"bounds in a conjunction", {ef.make_and(ef.make_ge(duration(), i(2)), ef.make_le(i(3), duration()))},
         {"((duration >= 1.0) and (2.0 <= duration))"}},
        {"another form", {ef.make_ge(ef.make_times(i(2), duration()), i(4))}, {"(((duration + 1.0) * 2) >= 4)"}},
        {"no constraint", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Node*> statements = c.constraints;
        statements.push_back(at_time(s(1), assign(p, t())));
        IntermediateEffectsCompiler compiler(make({action("a", statements)}), half);
        auto result = compile(compiler);
        // The first segment is the same in every row. Its length is set by the cut point alone, so
        // the constraints on the whole duration never reach it.
        EXPECT_EQ(texts(result->actions.at("a_s")), sorted({"(duration := 1.0)", "[end] (f_s := true)", "[end] f_c", "[end] (not f_e)"}));
        std::vector<std::string> last = c.last;
        for (const char* e : {"[start] (f_e := true)", "[start] f_c", "[start] (p := true)"}) last.push_back(e);
        EXPECT_EQ(texts(result->actions.at("a_e")), sorted(last));
    }
}

// An action with a statement outside its run never runs: it is left out
// with a warning, as the planners leave it out, and the others are kept.
TEST_F(IntermediateEffectsTest, ActionsWithAPointOutsideTheirRunAreLeftOut) {
    struct Case {
        const char* name;
        Node* statement;
        const char* warning;
    };
    // The action lasts 5 before the extra statement is added. Start + 6 is past the end, end - 7
    // is the instant -2, and a second duration of 2 contradicts the first one of 5.
    const Case cases[] = {
        {"effect beyond the duration", at_time(s(6), assign(p, t())),
         "Action a never runs: [(start + 6)] (p := true) falls after its end"},
        {"condition before the start", closed(start(), e(7), ref(p)),
         "Action a never runs: [start, (end - 7)] p falls before its start"},
        {"a second duration", dur(2),
         "Action a never runs: no duration meets its duration constraints"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = action("a", {dur(5), c.statement});
        auto b = action("b", {dur(4), at_time(s(1), assign(q, t()))});
        IntermediateEffectsCompiler compiler(make({a, b}), half);
        // The environment is shared by the rows and its warnings pile up, so the count is taken
        // before compiling and the new warning is looked up at that index.
        const std::size_t warnings = env.warnings.size();
        auto result = compile(compiler);
        EXPECT_EQ(action_names(result), (std::vector<std::string>{"b_c", "b_e", "b_s"}));
        ASSERT_EQ(env.warnings.size(), warnings + 1);
        EXPECT_EQ(env.warnings.at(warnings), c.warning);
    }
}

// An action of uncertain duration is read as the planners read it: cut when
// its shortest run holds every inner point, left out with their warning when
// it never runs, refused with their message when its shortest run ends before
// an inner point. No segment is bounded below zero.
TEST_F(IntermediateEffectsTest, UncertainDurationsAreReadAsThePlannersReadThem) {
    // The shortest run lasts 1, and that value decides each row. A point at start + 1 just fits
    // and leaves a last segment of 1 - 1 = 0 to 4 - 1 = 3. A point at start + 2 is inside some
    // runs but not the shortest one, so the action is refused instead of being left out.
    Node* uncertain = ef.make_in_assign(duration(), ef.make_closed_interval(i(1), i(4)));
    struct Case {
        const char* name;
        std::vector<Node*> statements;
        std::vector<std::string> last;  // the last segment's statements; empty when left out
        const char* outcome;            // the warning or the refusal; "" for none
    };
    const Case cases[] = {
        {"an inner point at the shortest duration", {uncertain, at_time(s(1), assign(p, t()))},
         {"(duration :in [0.0, 3.0])", "[start] (f_e := true)", "[start] f_c", "[start] (p := true)"}, ""},
        {"two writes at one inner point", {uncertain, at_time(s(1), assign(p, t())), at_time(s(1), assign(p, f()))},
         {}, "Action a never runs: [(start + 1)] (p := true) and [(start + 1)] (p := false) happen at the same time"},
        {"an inner point after the shortest duration", {uncertain, at_time(s(2), assign(p, t()))}, {},
         "InternalError: Action a cannot run for every duration it may take: at duration 1, [(start + 2)] (p := "
         "true) falls after its end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntermediateEffectsCompiler compiler(make({action("a", c.statements)}), half);
        const std::size_t warnings = env.warnings.size();
        // Searching backwards from position 0 can match only at the beginning of the string, so
        // this tests whether the outcome starts with that word. Rows that do are refusals and have
        // no result to inspect.
        if (std::string(c.outcome).rfind("InternalError", 0) == 0) {
            EXPECT_EQ(error_text<InternalError>([&] { compiler.do_computation(); }), c.outcome);
            continue;
        }
        auto result = compile(compiler);
        // An empty list marks an action that is left out. It is the sole action of the problem, so
        // the output has none. A row with expected statements must also leave the number of
        // warnings unchanged.
        if (c.last.empty()) {
            EXPECT_TRUE(result->actions.empty());
            ASSERT_EQ(env.warnings.size(), warnings + 1);
            EXPECT_EQ(env.warnings.at(warnings), c.outcome);
        } else {
            EXPECT_EQ(texts(result->actions.at("a_e")), sorted(c.last));
            EXPECT_EQ(env.warnings.size(), warnings);
        }
    }
}

TEST_F(IntermediateEffectsTest, AppliedByNameWithThePlanEpsilon) {
    auto a = action("a", {dur(4), at_time(s(1), assign(p, t()))});
    struct Case {
        const char* epsilon;
        const char* clip_duration;
    };
    // The clip lasts three times the configured epsilon, computed with exact rationals: 0.5 gives
    // 3/2 and 0.01 gives 3/100, with no rounding from the decimal text.
    const Case cases[] = {{"0.5", "(duration := 3/2)"}, {"0.01", "(duration := 3/100)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.epsilon);
        // The setting has to be in place before the transformer is applied, since the compiler is
        // made by name here and gets no epsilon from the test. The value stays in the environment
        // until the next row replaces it.
        env.configuration.set_value("plan-epsilon", c.epsilon);
        auto result = apply_transformers(env, {"intermediate-effects-compiler"}, make({a}));
        EXPECT_EQ(result->actions.at("a_c")->expressions.count(
                      ef.make_assign(duration(), ef.make_rational_constant(rational_from_string(c.epsilon) * 3))),
                  1u);
        const auto clip_texts = texts(result->actions.at("a_c"));
        EXPECT_EQ(std::count(clip_texts.begin(), clip_texts.end(), c.clip_duration), 1);
    }
}

// Every statement of a cut action lands, with its meaning, in the segments
// it covers: a (duration 4) is cut at start + 2 into a_s and a_e.
TEST_F(IntermediateEffectsTest, EveryStatementLandsInTheSegmentsItCovers) {
    auto amount = mf.make_fluent("amount", mf.make_rational_type(), {}, {});
    auto v = std::make_shared<ParameterImpl>("v", robot);
    Node* at_v = ef.make_fluent_reference(at, {ef.make_parameter_reference(v)});
    Node* whole_window = ef.make_temporal_expression(ef.make_contains(ef.make_closed_interval(s(2), end()), nullptr, ""),
                                                     ref(q));
    struct Case {
        const char* name;
        std::vector<Node*> statements;
        std::vector<std::string> first, last;  // added to segment 0 and to the last segment
    };
    // A segment's own duration is 2, so a statement that reads the duration of the action must get
    // the constant 4.0 instead. A condition on the single instant start + 2 is checked on both
    // sides of the cut, whereas an effect there, quantified or not, is applied once at the start
    // of the last segment. Intervals without any instant, such as the half-open one from 2 to 2,
    // disappear without a refusal.
    const Case cases[] = {
        {"a condition without a time holds at the start", {ref(q)}, {"q"}, {}},
        {"an effect without a time reads the whole duration", {ef.make_assign(ref(amount), duration())},
         {"(amount := 4.0)"}, {}},
        {"an effect at the end reads the whole duration",
         {at_time(end(), ef.make_assign(ref(amount), ef.make_plus(duration(), i(1))))}, {},
         {"[end] (amount := (4.0 + 1))"}},
        {"an interval of one inner instant", {closed(s(2), s(2), ref(q))}, {"[end] q"}, {"[start] q"}},
        {"an interval of the start instant", {closed(start(), start(), ref(q))}, {"[start] q"}, {}},
        {"an interval of the end instant", {closed(end(), end(), ref(q))}, {}, {"[end] q"}},
        {"intervals that hold no instant", {left_open(s(2), s(2), ref(q)), closed(end(), start(), ref(q))}, {}, {}},
        {"a contains condition over one segment", {whole_window}, {}, {"[all] contains q"}},
        {"an effect under a quantifier happens once",
         {at_time(s(2), ef.make_forall({v}, {ef.make_assign(at_v, t())}))}, {},
         {"[start] forall (robot v ) {(at(v) := true);}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Node*> statements = c.statements;
        // The duration and the cutting effect are added after the statements of the row, so the
        // expected placement does not depend on the duration being listed first.
        statements.push_back(dur(4));
        statements.push_back(at_time(s(2), assign(p, t())));
        IntermediateEffectsCompiler compiler(make({action("a", statements)}, {amount}), half);
        auto result = compile(compiler);
        std::vector<std::string> first{"(duration := 2.0)", "[end] (f_s := true)", "[end] f_c", "[end] (not f_e)"};
        first.insert(first.end(), c.first.begin(), c.first.end());
        std::vector<std::string> last{"(duration := 2.0)", "[start] (f_e := true)", "[start] f_c", "[start] (p := true)"};
        last.insert(last.end(), c.last.begin(), c.last.end());
        EXPECT_EQ(texts(result->actions.at("a_s")), sorted(first));
        EXPECT_EQ(texts(result->actions.at("a_e")), sorted(last));
    }
}

// Durations given at the start, and durations that are bounded, not fixed.
TEST_F(IntermediateEffectsTest, SegmentsReadTheWholeDurationAsTheActionDoes) {
    auto amount = mf.make_fluent("amount", mf.make_rational_type(), {}, {});
    // The effect reads the duration at the end, so it lands in the last segment, the one place
    // where a duration that is not fixed can still be worked out from the segment's own.
    Node* read = at_time(end(), ef.make_assign(ref(amount), duration()));
    struct Case {
        const char* name;
        Node* duration_statement;
        std::vector<std::string> first, last;
    };
    // With a fixed duration of 4 the read becomes the constant 4.0. With a lower bound of 2 it
    // becomes duration + 1.0, the last segment's duration plus the stretch before the cut: a whole
    // run of 5 has a last segment of 4 and writes 4 + 1 = 5.
    const Case cases[] = {
        {"assigned at the start", at_time(start(), dur(4)), {"(duration := 1.0)"},
         {"(duration := 3.0)", "[end] (amount := 4.0)"}},
        {"bounded", dur_ge(2), {"(duration := 1.0)"}, {"(duration >= 1.0)", "[end] (amount := (duration + 1.0))"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntermediateEffectsCompiler compiler(
            make({action("a", {c.duration_statement, read, at_time(s(1), assign(p, t()))})}, {amount}), half);
        auto result = compile(compiler);
        std::vector<std::string> first{"[end] (f_s := true)", "[end] f_c", "[end] (not f_e)"};
        first.insert(first.end(), c.first.begin(), c.first.end());
        std::vector<std::string> last{"[start] (f_e := true)", "[start] f_c", "[start] (p := true)"};
        last.insert(last.end(), c.last.begin(), c.last.end());
        EXPECT_EQ(texts(result->actions.at("a_s")), sorted(first));
        EXPECT_EQ(texts(result->actions.at("a_e")), sorted(last));
    }
}

// A statement that no segment can hold with its meaning makes the compiler
// refuse the action, naming the statement.
TEST_F(IntermediateEffectsTest, StatementsNoSegmentCanHoldAreRefused) {
    auto amount = mf.make_fluent("amount", mf.make_rational_type(), {}, {});
    // The common beginning of the messages. What follows it in each row gives the reason and then
    // the statement as printed, so both the check that fires and the statement it blames are
    // tested.
    const std::string cut = "InternalError: The intermediate effects compiler cannot cut action a at its inner time points: ";
    Node* effect = at_time(s(2), assign(p, t()));
    struct Case {
        const char* name;
        std::vector<Node*> statements;
        std::string message;
    };
    // In the third row the cuts are at 1 and 2, so the effect at start + 1 lands in the middle
    // segment. That segment has the fixed length 1 and cannot tell how long the whole run will be.
    // In the contains row the window runs from start to end across the cut at 2, and a contains
    // condition, which needs its condition somewhere in the window, cannot be split in two.
    const Case cases[] = {
        {"a duration read from the state", {ef.make_assign(duration(), ref(amount)), effect},
         cut + "its duration reads the state, which a later segment would read later: (duration := amount)"},
        {"a bound read from the state", {ef.make_le(duration(), ref(amount)), effect},
         cut + "its duration reads the state, which a later segment would read later: (duration <= amount)"},
        {"a duration that is not fixed, read before the last segment",
         {dur_ge(3), at_time(s(1), ef.make_assign(ref(amount), duration())), effect},
         cut + "a segment before its last reads its duration, which is not fixed: [(start + 1)] (amount := duration)"},
        {"a contains condition over two segments",
         {dur(4), ef.make_temporal_expression(ef.make_contains(ef.make_closed_interval(start(), end()), nullptr, ""),
                                              ref(q)),
          effect},
         cut + "the window of a contains condition is not the stretch between two of its time points: [all] contains q"},
        {"an interval from an end that is not fixed", {dur_ge(3), closed(end(), s(2), ref(q)), effect},
         cut + "its interval starts at its end, which is not fixed, and ends elsewhere: [end, (start + 2)] q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntermediateEffectsCompiler compiler(make({action("a", c.statements)}, {amount}), half);
        EXPECT_EQ(error_text<InternalError>([&] { compiler.do_computation(); }), c.message);
    }
}

// a (duration 10) is cut at start + 4 into a_s, a_c and a_e; b is re-made.
class IntermediateEffectsMappingTest : public IntermediateEffectsTest {
protected:
    // Compiles once per test and looks up the output actions and chain fluents by name. The other
    // actions cover what mapping back has to deal with: b has a constant duration written as the
    // sum 2 + 3, c reads its duration from the state and d has none. The duration of c is accepted
    // during compilation because c is not cut.
    IntermediateEffectsMappingTest() {
        a = action("a", {dur(10), at_time(s(4), assign(p, t()))});
        b = action("b", {ef.make_assign(duration(), ef.make_plus(i(2), i(3))), at_time(start(), ref(q))});
        auto n = mf.make_fluent("n", mf.make_rational_type(), {}, {});
        c = action("c", {ef.make_assign(duration(), ref(n))});
        d = action("d", {at_time(start(), ref(r))});
        compiler = std::make_unique<IntermediateEffectsCompiler>(make({a, b, c, d}, {n}), half);
        compiler->do_computation();
        auto result = compiler->get_result_problem();
        a_s = result->actions.at("a_s");
        a_c = result->actions.at("a_c");
        a_e = result->actions.at("a_e");
        new_b = result->actions.at("b");
        new_c = result->actions.at("c");
        new_d = result->actions.at("d");
        f_s = ref(result->fluents.at("f_s"));
        f_c = ref(result->fluents.at("f_c"));
    }
    static std::vector<std::string> lines(const TimeTriggeredPlan& plan) { return plan_lines(plan); }
    // Each step gets the duration 1, which differs from the durations expected after mapping. The
    // 10 and 5 in the expected lines therefore have to come from the duration statements of the
    // input actions and not from the steps.
    std::shared_ptr<TimeTriggeredStep> step(rational time, ActionPtr act, Node* post = nullptr) {
        return std::make_shared<TimeTriggeredStep>(time, act, std::vector<Node*>{}, rational(1), post, r1);
    }
    // Returns the first step whose action has this name, or null when there is none, so callers
    // check the result before reading it.
    static POTPlan::StepPtr find(const POTPlan& plan, const std::string& name) {
        for (const auto& s : plan.steps())
            if (s->action->name() == name) return s;
        return nullptr;
    }

    // The first four are the input actions. The others come from the compiled problem and are the
    // ones a plan must use, since steps are recognized by the action object.
    ActionPtr a, b, c, d, a_s, a_c, a_e, new_b, new_c, new_d;
    Node* f_s;
    Node* f_c;
    std::unique_ptr<IntermediateEffectsCompiler> compiler;
};

TEST_F(IntermediateEffectsMappingTest, TimeTriggeredChainFoldsIntoTheWholeAction) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // Conditions on chain fluents mean nothing in the input problem and are removed from the
    // conjunction, which leaves (p == true). Compared with the plan that goes in, the steps of a_c
    // and a_e vanish and the step of a_s becomes a at the same time 1.
    plan->add_step(step(rational(1), a_s, ef.make_and({ef.make_equals(ref(p), t()), ef.make_equals(f_s, t()),
                                                       ef.make_equals(f_c, f())})));
    plan->add_step(step(rational(5), a_c));
    plan->add_step(step(rational(6), a_e));
    // This post-condition consists of a chain fluent alone. Once it is removed the step keeps the
    // condition true, which differs from the null of a step that had no post-condition.
    plan->add_step(step(rational(7), new_b, ef.make_equals(f_c, t())));
    // Neither the step nor the action d has a duration, and the mapped step prints 0.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(8), new_d, std::vector<Node*>{}, nullptr, nullptr));
    // Bare and negated chain fluents leave as well.
    plan->add_step(step(rational(9), new_b, ef.make_and({f_s, ef.make_not(f_c), ref(p)})));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler->map_back(plan));
    ASSERT_TRUE(back);
    EXPECT_EQ(lines(*back),
              (std::vector<std::string>{"1 a 10 ((p == true))", "7 b 5 true", "8 d 0 null", "9 b 5 (p)"}));
}

// A cut action whose duration is bounded, not assigned, lasts the stretch
// before its last segment and the duration of the first later last segment
// of the same arguments (whatever its clip held them apart); a segment 0
// without one keeps the duration 0.
TEST_F(IntermediateEffectsTest, MappedBackDurationsRunToTheEndOfTheLastSegment) {
    auto r2 = mf.make_instance("r2", robot);
    auto rob = std::make_shared<ParameterImpl>("r", robot);
    Node* at_r = ef.make_fluent_reference(at, {ef.make_parameter_reference(rob)});
    // The cut at start + 1 makes the stretch before the last segment 1, and the rest of the
    // duration is known from the plan alone.
    auto go = action("go", {dur_ge(2), at_time(s(1), ef.make_assign(at_r, t()))}, {rob});
    IntermediateEffectsCompiler compiler(
        mf.make_problem_instance({go}, {p, q, r, x, at}, {}, {r1, r2}, {robot}, {}, {}, {}), half);
    auto result = compile(compiler);
    auto go_s = result->actions.at("go_s");
    auto go_c = result->actions.at("go_c");
    auto go_e = result->actions.at("go_e");
    Node* o1 = ef.make_instance_reference(r1);
    Node* o2 = ef.make_instance_reference(r2);
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    auto add = [&](int time, const ActionPtr& act, Node* arg, int duration) {
        plan->add_step(
            std::make_shared<TimeTriggeredStep>(rational(time), act, std::vector<Node*>{arg}, rational(duration),
                                                nullptr, nullptr));
    };
    // The chains of the two robots overlap. The first segment at 0 for r1 must skip the last
    // segment at 2, which belongs to r2, and take the one at 3, giving 1 + 4 = 5. The one at 1 for
    // r2 gives 1 + 3 = 4. The segment at 10 has no last segment after it, and the earlier one at 3
    // does not count, so its duration is 0.
    add(0, go_s, o1, 1);
    add(1, go_s, o2, 1);
    add(1, go_c, o1, 1);
    add(2, go_c, o2, 1);
    add(2, go_e, o2, 3);
    add(3, go_e, o1, 4);
    add(10, go_s, o1, 1);
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(plan));
    ASSERT_TRUE(back);
    EXPECT_EQ(plan_lines(*back), (std::vector<std::string>{"0 go 5 null", "1 go 4 null", "10 go 0 null"}));
}

TEST_F(IntermediateEffectsMappingTest, PartialOrderChainFoldsAndKeepsOutsideOrderings) {
    auto plan = std::make_shared<POTPlan>(env);
    auto s0 = plan->add_step(rational(1), a_s, {}, rational(4), nullptr, r1);
    auto sc = plan->add_step(rational(0), a_c, {}, rational(1), nullptr, nullptr);
    auto s1 = plan->add_step(rational(0), a_e, {}, rational(6), nullptr, nullptr);
    auto sb = plan->add_step(rational(0), new_b, {}, rational(5), ef.make_and({t(), ef.make_equals(f_s, t())}),
                             nullptr);
    auto sd = plan->add_step(rational(2), new_d, {}, nullptr, nullptr);
    // The chain is ordered a_s, a_c, a_e, and b follows its last segment. After folding, the two
    // inner orderings are gone and the one from a_e to b becomes an ordering from a to b. The step
    // of d has no ordering before or after.
    plan->add_precedence(s0, sc);
    plan->add_precedence(sc, s1);
    plan->add_precedence(s1, sb);
    auto back = std::dynamic_pointer_cast<POTPlan>(compiler->map_back(plan));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    auto na = find(*back, "a");
    auto nb = find(*back, "b");
    auto nd = find(*back, "d");
    ASSERT_TRUE(na && nb && nd);
    // The folded step takes its delay 1 from the first segment and its duration 10 from the input
    // action. The instance r1 given to the first segment is not carried over.
    EXPECT_EQ(na->delay, rational(1));
    EXPECT_TRUE(na->has_duration);
    EXPECT_EQ(na->duration, rational(10));
    EXPECT_FALSE(na->instance);
    EXPECT_EQ(nb->duration, rational(5));
    // One conjunct is the constant true and the other reads a chain fluent. Removing the latter
    // leaves a conjunction with a single child, printed in parentheses.
    EXPECT_EQ(text(nb->post_condition), "(true)");
    EXPECT_FALSE(nd->has_duration);
    EXPECT_EQ(back->predecessors_of(nb), POTPlan::StepSet{na});
    EXPECT_TRUE(back->predecessors_of(na).empty());
    EXPECT_TRUE(back->predecessors_of(nd).empty());
    // The mapped plan numbers its steps afresh from 1, so the ids of the incoming plan cannot be
    // used to find steps in it. The set is compared because the order of numbering does not matter
    // here.
    std::set<unsigned long> ids{na->id, nb->id, nd->id};
    EXPECT_EQ(ids, (std::set<unsigned long>{1, 2, 3}));
}

TEST_F(IntermediateEffectsMappingTest, RefusedMappings) {
    const std::string unknown = "InternalError: Found an action that is unknown to the intermediate effects compiler!";
    auto stranger = action("stranger", {});
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Plan>()> plan;
        std::string message;
    };
    // Both kinds of plan are tried with an action the compiler never produced and with c, whose
    // duration n cannot be reduced to a constant. That problem compiles without complaint, so the
    // refusal of c comes when the plan is mapped back.
    const Case cases[] = {
        {"time-triggered step of another problem",
         [&] {
             auto plan = std::make_shared<TimeTriggeredPlan>(env);
             plan->add_step(step(rational(0), stranger));
             return plan;
         },
         unknown},
        {"partial-order step of another problem",
         [&] {
             auto plan = std::make_shared<POTPlan>(env);
             plan->add_step(rational(0), stranger, {}, nullptr, nullptr);
             return plan;
         },
         unknown},
        {"duration that is no constant",
         [&] {
             auto plan = std::make_shared<TimeTriggeredPlan>(env);
             plan->add_step(step(rational(0), new_c));
             return plan;
         },
         "InternalError: Found a duration assignment forbidden: n"},
        {"duration that is no constant in a partial-order plan",
         [&] {
             auto plan = std::make_shared<POTPlan>(env);
             plan->add_step(rational(0), new_c, {}, nullptr, nullptr);
             return plan;
         },
         "InternalError: Found a duration assignment forbidden: n"},
        {"null plan", [&] { return std::shared_ptr<Plan>(); },
         "InternalError: Unknown plan kind to be converted by intermediate effects compiler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = c.plan();
        EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(plan); }), c.message);
    }
    // Mapping a single action, in either direction, and mapping a plan forward are refused
    // whatever the arguments. Here a_s and a are actions the compiler knows, so the refusal is not
    // about an unknown action.
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(nullptr, a_s, {}); }), "InternalError: Not supported!");
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_forward(nullptr, a, {}); }),
              "InternalError: Not supported!");
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_forward(std::make_shared<TimeTriggeredPlan>(env)); }),
              "InternalError: Not supported!");
}

}  // namespace
}  // namespace ruvel::model::testing
