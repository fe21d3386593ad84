/*
 * Checks which variants EmptyConditionsCompiler makes of an action, and the names, costs and
 * errors that go with them. A condition whose interval is empty for short durations is handled by
 * cutting the duration range at a threshold: the variant below leaves the condition out, the one
 * above keeps it. The tests build small actions, run do_computation and compare the variant list,
 * the source table and the result problem with expected texts. If no action needs a change, the
 * result holds the input's own action objects; once one action changes, the others are copied
 * under new names too.
 */
#include "compilers/empty_conditions_compiler.h"

#include "temporal_compiler_fixture.h"

namespace ruvel::model::testing {
namespace {

class EmptyConditionsTest : public TemporalCompilerTest {
protected:
    // One variant as the test expects it: its name, its expressions (sorted
    // texts) and the text of its duration condition.
    struct Expected {
        std::string name;
        std::vector<std::string> expressions;
        std::string condition;
    };

    // Compares the variants of one action in order and checks that each leads back to that action.
    // The expressions are sorted on both sides, so a case may list them in any order, but the
    // variants themselves must stand in ascending duration order.
    void expect_variants(const EmptyConditionsCompiler& compiler, const ActionPtr& input,
                         const std::vector<Expected>& expected) {
        const auto& list = compiler.get_variants().at(input);
        // This guards the indexing of expected below. It leaves only this helper when it fails;
        // the calling test goes on.
        ASSERT_EQ(list.size(), expected.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(list[i].first->name(), expected[i].name);
            EXPECT_EQ(texts(list[i].first), sorted(expected[i].expressions));
            EXPECT_EQ(text(list[i].second), expected[i].condition);
            EXPECT_EQ(compiler.get_source_action().at(list[i].first), input);
        }
    }
};

TEST_F(EmptyConditionsTest, UpdateDurationExpressionNormalisesRanges) {
    struct Case {
        Bound<rational> lower, upper;
        const char* text;
    };
    // The flag of a bound marks it as strict: {1, true} as a lower bound gives duration > 1.0. Two
    // equal bounds without flags become one equality, but with either flag set both comparisons
    // stay, even though no duration meets them. An upper bound of -1, or of 0 above a strict 0, is
    // left out, so the range is open above.
    const Case cases[] = {
        {{1, false}, {10, false}, "((duration >= 1.0) and (duration <= 10.0))"},
        {{1, true}, {10, true}, "((duration > 1.0) and (duration < 10.0))"},
        {{3, false}, {3, false}, "(duration == 3.0)"},
        {{3, true}, {3, false}, "((duration > 3.0) and (duration <= 3.0))"},
        {{3, false}, {3, true}, "((duration >= 3.0) and (duration < 3.0))"},
        {{2, false}, {-1, false}, "((duration >= 2.0))"},
        {{0, true}, {-1, false}, "((duration > 0.0))"},
        {{0, true}, {0, false}, "((duration > 0.0))"},
    };
    for (const Case& c : cases) {
        Bound<rational> lower = c.lower, upper = c.upper;
        EXPECT_EQ(text(update_duration_expression(ef, lower, upper)), c.text);
    }
}

TEST_F(EmptyConditionsTest, ConditionsFromStartToEndSplitTheDurationAtTheirThreshold) {
    Node* lower = dur_ge(1);
    Node* upper = dur_le(10);
    struct Case {
        const char* name;
        std::vector<Node*> conditions;
        std::vector<Expected> variants;
    };
    // All three conditions have their threshold at 2 + 3 = 5 and differ in who gets the value 5
    // itself. There the closed interval is a single instant and still has to hold, so 5 goes to
    // the upper variant. The left-open one is empty at 5, so 5 stays with the lower variant.
    Node* closed_c = closed(s(2), e(3), ref(p));
    Node* open_c = left_open(s(2), e(3), ref(q));
    Node* right_open_c = right_open(s(2), e(3), ref(p));
    // One parenthesis is left open here; each case closes it after adding the bound of its
    // variant. This text carries the declared limits 1 and 10, while the ranges inside the
    // variants start at 3, the larger of the offsets 2 and 3.
    const std::string base = "(((duration >= 1) and (duration <= 10))";
    // In the last case both kinds of condition meet at 5, which cuts the range into three: below 5
    // neither condition is kept, at exactly 5 only the closed one, and above 5 both. The middle
    // variant therefore has a fixed duration of 5.
    const Case cases[] = {
        // Below 3, start + 2 falls after the end: no variant runs that
        // short.
        {"closed condition",
         {closed_c},
         {{"a0", {"((duration >= 3.0) and (duration < 5.0))", "[start] r"}, base + " and (duration < 5.0))"},
          {"a1",
           {"((duration >= 5.0) and (duration <= 10.0))", "[start] r", "[(start + 2), (end - 3)] p"},
           base + " and (duration >= 5.0))"}}},
        {"open condition",
         {open_c},
         {{"a0", {"((duration >= 3.0) and (duration <= 5.0))", "[start] r"}, base + " and (duration <= 5.0))"},
          {"a1",
           {"((duration > 5.0) and (duration <= 10.0))", "[start] r", "((start + 2), (end - 3)] q"},
           base + " and (duration > 5.0))"}}},
        // An interval of no length that keeps its start is read there.
        {"right-open condition",
         {right_open_c},
         {{"a0", {"((duration >= 3.0) and (duration < 5.0))", "[start] r"}, base + " and (duration < 5.0))"},
          {"a1",
           {"((duration >= 5.0) and (duration <= 10.0))", "[start] r", "[(start + 2), (end - 3)) p"},
           base + " and (duration >= 5.0))"}}},
        {"closed and open condition at one threshold",
         {closed_c, open_c},
         {{"a0", {"((duration >= 3.0) and (duration < 5.0))", "[start] r"}, base + " and (duration < 5.0))"},
          {"a1",
           {"(duration == 5.0)", "[start] r", "[(start + 2), (end - 3)] p"},
           base + " and (duration == 5.0))"},
          {"a2",
           {"((duration > 5.0) and (duration <= 10.0))", "[start] r", "[(start + 2), (end - 3)] p",
            "((start + 2), (end - 3)] q"},
           base + " and (duration > 5.0))"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The condition on r at the start has no interval that could become empty, so it must turn
        // up in every variant.
        std::vector<Node*> expressions{lower, upper, at_time(start(), ref(r))};
        expressions.insert(expressions.end(), c.conditions.begin(), c.conditions.end());
        auto a = action("a", expressions);
        auto input = problem({a});
        EmptyConditionsCompiler compiler(input);
        compiler.do_computation();
        auto result = compiler.get_result_problem();
        expect_variants(compiler, a, c.variants);
        std::vector<std::string> names;
        for (const auto& v : c.variants) names.push_back(v.name);
        EXPECT_EQ(action_names(result), names);
        // The source table holds one entry per variant and nothing else: neither the input action
        // nor a range that was discarded may leave an entry behind.
        EXPECT_EQ(compiler.get_source_action().size(), c.variants.size());
    }
}

TEST_F(EmptyConditionsTest, FullyOpenConditionWithoutConstraintsSplitsAtZero) {
    // Both offsets are 0, so the threshold is 0, and an open interval of length 0 holds no
    // instant. Duration 0 therefore gets a variant of its own without p. As the action has no
    // duration constraint, the variant conditions start from true.
    auto a = action("a", {open(start(), end(), ref(p))});
    EmptyConditionsCompiler compiler(problem({a}));
    compiler.do_computation();
    expect_variants(compiler, a,
                    {{"a0", {"(duration == 0.0)"}, "(true and (duration <= 0.0))"},
                     {"a1", {"((duration > 0.0))", "(all) p"}, "(true and (duration > 0.0))"}});
}

TEST_F(EmptyConditionsTest, DurationsReadFromTheStateStayWithEveryVariant) {
    // duration <= x bounds no range: each variant keeps it beside its range.
    auto a = action("a", {closed(s(1), e(1), ref(p)), ef.make_le(duration(), ref(x))});
    EmptyConditionsCompiler compiler(problem({a}));
    compiler.do_computation();
    // The threshold is 1 + 1 = 2 and the range starts at 1, the larger offset. With no constant
    // upper limit, the last range has only its lower bound. The constraint on x also enters the
    // condition of each variant, next to the threshold.
    expect_variants(compiler, a,
                    {{"a0", {"((duration >= 1.0) and (duration < 2.0))", "(duration <= x)"},
                      "(((duration <= x)) and (duration < 2.0))"},
                     {"a1", {"((duration >= 2.0))", "(duration <= x)", "[(start + 1), (end - 1)] p"},
                      "(((duration <= x)) and (duration >= 2.0))"}});
}

TEST_F(EmptyConditionsTest, SingleVariantActionsLeaveTheProblemUnchanged) {
    // A condition over [start, end] with duration := 7 only makes the last
    // range; with duration > 0 the range below 0 is empty (both bounds strict).
    struct Case {
        const char* name;
        Node* constraint;
    };
    // The last two entries give the duration as an interval that holds one value. They count as a
    // fixed duration and not as an uncertain one, so they are accepted here, whereas the range [2,
    // 3] is refused for an action that needs a split.
    const Case cases[] = {
        {"assigned duration", ef.make_assign(duration(), ef.make_integer_constant(7))},
        {"strict lower bound at the threshold", dur_gt(0)},
        {"duration in an interval of one value",
         ef.make_in_assign(duration(), ef.make_closed_interval(ef.make_integer_constant(7), ef.make_integer_constant(7)))},
        {"duration in a point interval", ef.make_in_assign(duration(), ef.make_point_interval(ef.make_integer_constant(7)))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = action("a", {c.constraint, closed(start(), end(), ref(p))});
        auto b = action("b", {at_time(start(), ref(q))});
        auto input = problem({a, b});
        EmptyConditionsCompiler compiler(input);
        compiler.do_computation();
        auto result = compiler.get_result_problem();
        ASSERT_EQ(result->actions.size(), 2u);
        EXPECT_EQ(result->actions.at("a"), a);
        EXPECT_EQ(result->actions.at("b"), b);
        // Unchanged actions still have table entries: each is its own source and its own single
        // variant, under the condition true. Plan mapping can thus look them up in the same way as
        // split ones.
        for (const auto& act : {a, b}) {
            EXPECT_EQ(compiler.get_source_action().at(act), act);
            ASSERT_EQ(compiler.get_variants().at(act).size(), 1u);
            EXPECT_EQ(compiler.get_variants().at(act)[0].first, act);
            EXPECT_EQ(compiler.get_variants().at(act)[0].second, t());
        }
    }
}

// A contains window that holds no instant is never met: a contains condition
// needs no split, whatever its window, and stays as it is in the copy or in
// every variant of its action.
TEST_F(EmptyConditionsTest, ContainsConditionsAreKeptAsTheyAre) {
    auto contains = [&](Node* interval, Node* body) {
        return ef.make_temporal_expression(ef.make_contains(interval, nullptr, ""), body);
    };
    // Each window is paired by position with its text in window_texts, so the two lists must be
    // changed together. The first check in the loop catches a pair that has slipped.
    const std::vector<Node*> windows = {
        contains(ef.make_closed_interval(start(), end()), ref(p)),
        contains(ef.make_point_interval(end()), ref(p)),
        contains(ef.make_open_interval(start(), end()), ref(p)),
        contains(ef.make_left_open_interval(start(), end()), ref(p)),
        contains(ef.make_left_open_interval(start(), start()), ref(p)),
        contains(ef.make_closed_interval(s(1), e(1)), ref(p)),
        contains(ef.make_open_interval(s(1), end()), ref(p)),
        contains(ef.make_closed_interval(start(), end()), ef.make_not(ref(p))),
        ef.make_temporal_expression(ef.make_contains(ef.make_closed_interval(start(), end()), num(2), "w"), ref(q)),
    };
    const std::vector<std::string> window_texts = {
        "[all] contains p",          "[end] contains p",         "(all) contains p",
        "(all] contains p",          "(start, start] contains p", "[(start + 1), (end - 1)] contains p",
        "((start + 1), end) contains p", "[all] contains (not p)", "[all] contains [2.0] w: q",
    };
    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(window_texts[i]);
        EXPECT_EQ(text(windows[i]), window_texts[i]);
        // Alone beside a fixed duration: nothing changes.
        auto a = action("a", {ef.make_assign(duration(), num(3)), windows[i], at_time(end(), assign(q, t()))});
        // The duration is fixed at 3 and the window is the only interval that could be empty, so
        // the action must come back as the same object, under its old name.
        EmptyConditionsCompiler alone(problem({a}));
        alone.do_computation();
        EXPECT_EQ(alone.get_result_problem()->actions.at("a"), a);
        // Beside a condition with a threshold: the action is split there and
        // every variant keeps the window. The window [start + 1, end - 1]
        // holds an instant from duration 2 on only, the condition's
        // threshold: no run is shorter, and the action stays as it is.
        auto b = action("b", {dur_le(4), closed(s(1), e(1), ref(r)), windows[i]});
        EmptyConditionsCompiler split(problem({b}));
        split.do_computation();
        const std::string longer = "[(start + 1), (end - 1)] r";
        if (window_texts[i] == "[(start + 1), (end - 1)] contains p") {
            EXPECT_EQ(split.get_result_problem()->actions.at("b"), b);
            continue;
        }
        // The condition on r has its threshold at 1 + 1 = 2 and the action is limited to 4, which
        // gives the ranges [1, 2) and [2, 4]. Only the condition on r is missing from b0; the
        // window text is expected in both variants.
        expect_variants(split, b,
                        {{"b0", {"((duration >= 1.0) and (duration < 2.0))", window_texts[i]},
                          "(((duration <= 4)) and (duration < 2.0))"},
                         {"b1", {"((duration >= 2.0) and (duration <= 4.0))", longer, window_texts[i]},
                          "(((duration <= 4)) and (duration >= 2.0))"}});
    }
}

TEST_F(EmptyConditionsTest, EmptyStartOrEndIntervalsAreDroppedAndEveryActionIsRebuilt) {
    // Intervals tied to one anchor are judged by their offsets alone, for any duration. [start +
    // 5, start + 3] runs backwards and (start + 1, start + 1) holds no instant, so both go. [end -
    // 2, end - 1] and the single instant [start + 1, start + 1] stay.
    auto a = action("a", {dur_ge(1), closed(s(5), s(3), ref(p)), closed(e(2), e(1), ref(q)),
                          closed(s(1), s(1), ref(r)), open(s(1), s(1), ref(x))});
    // Nothing in b can be empty. It becomes b0 only because a lost conditions, and a changed
    // problem gets copies of all its actions.
    auto b = action("b", {dur_le(4), at_time(end(), ref(q))});
    EmptyConditionsCompiler compiler(problem({a, b}));
    compiler.do_computation();
    auto result = compiler.get_result_problem();
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"a0", "b0"}));
    // The copy keeps the non-empty conditions and the duration constraints.
    expect_variants(compiler, a, {{"a0", {"[(end - 2), (end - 1)] q", "[(start + 1), (start + 1)] r", "(duration >= 1)"}, "true"}});
    expect_variants(compiler, b, {{"b0", {"[end] q", "(duration <= 4)"}, "true"}});
}

// A copy keeps each duration constraint as a statement of its own, so that an
// uncertain duration, which is no operand of a conjunction, reads back; an
// effect without a time that reads the duration is an effect, not a
// constraint.
TEST_F(EmptyConditionsTest, CopiesKeepEveryStatementAsItsOwn) {
    auto amount = mf.make_fluent("amount", mf.make_rational_type(), {}, {});
    auto a = action("a", {ef.make_in_assign(duration(), ef.make_closed_interval(num(2), num(3))),
                          ef.make_assign(ref(amount), duration()), dur_le(4)});
    // b is here to force a rebuild: its open interval is empty at duration 0, so it is split and a
    // has to be copied. The uncertain duration of a is no obstacle, since a itself needs no split.
    auto b = action("b", {open(start(), end(), ref(p))});
    EmptyConditionsCompiler compiler(
        mf.make_problem_instance({a, b}, {p, amount}, {}, {}, {}, {}, {}, {}));
    compiler.do_computation();
    expect_variants(compiler, a,
                    {{"a0", {"(duration :in [2.0, 3.0])", "(amount := duration)", "(duration <= 4)"}, "true"}});
}

TEST_F(EmptyConditionsTest, VariantNamesShareOneCounterAcrossActions) {
    auto a = action("a", {closed(s(1), e(1), ref(p)), dur_le(5)});
    auto b = action("b", {at_time(start(), ref(q)), dur_ge(2)});
    EmptyConditionsCompiler compiler(problem({a, b}));
    compiler.do_computation();
    // The counter moves on only when a name is taken: a uses 0 and 1, and b goes on with 1 because
    // b1 is still free. Where no action has a second variant, as in the test on dropped intervals,
    // each one gets the suffix 0.
    EXPECT_EQ(action_names(compiler.get_result_problem()), (std::vector<std::string>{"a0", "a1", "b1"}));
    expect_variants(compiler, b, {{"b1", {"[start] q", "(duration >= 2)"}, "true"}});
}

TEST_F(EmptyConditionsTest, RationalOffsetsShareAThreshold) {
    Node* half = ef.make_rational_constant(rational(integer(1), integer(2)));
    Node* third = ef.make_rational_constant(rational(integer(1), integer(3)));
    // The offsets are swapped between the two conditions, but 1/2 + 1/3 and 1/3 + 1/2 both give
    // 5/6. Exact fractions make these one threshold, so there is one split into two variants and
    // no thin range between them.
    auto a = action("a", {closed(ef.make_plus(start(), half), ef.make_minus(end(), third), ref(p)),
                          closed(ef.make_plus(start(), third), ef.make_minus(end(), half), ref(q))});
    EmptyConditionsCompiler compiler(problem({a}));
    compiler.do_computation();
    const auto& list = compiler.get_variants().at(a);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(text(list[0].second), "(true and (duration < 5/6))");
    EXPECT_EQ(text(list[1].second), "(true and (duration >= 5/6))");
    // The three expressions are the duration range and the two conditions, both of which belong to
    // the upper variant.
    EXPECT_EQ(list[1].first->expressions.size(), 3u);
}

TEST_F(EmptyConditionsTest, ParametersAreRenewedInEveryVariant) {
    auto robot_param = std::make_shared<ParameterImpl>("who", robot);
    Node* where = ef.make_fluent_reference(at, {ef.make_parameter_reference(robot_param)});
    auto a = action("a", {closed(s(1), e(1), where), dur_le(4)}, {robot_param});
    EmptyConditionsCompiler compiler(problem({a}));
    compiler.do_computation();
    for (const auto& [variant, condition] : compiler.get_variants().at(a)) {
        ASSERT_EQ(variant->parameters().size(), 1u);
        EXPECT_NE(variant->parameters()[0], robot_param);
        EXPECT_EQ(variant->parameters()[0]->name(), "who");
        EXPECT_EQ(variant->parameters()[0]->type(), robot);
    }
    // Index 1 is the longer variant, the one that keeps the condition. Its fluent argument must
    // now name the variant's own parameter. The lookup by a freshly built node works because equal
    // expressions built by ef are the same node.
    const auto& carrying = compiler.get_variants().at(a)[1].first;
    Node* moved = ef.make_fluent_reference(at, {ef.make_parameter_reference(carrying->parameters()[0])});
    EXPECT_EQ(carrying->expressions.count(ef.make_temporal_expression(ef.make_closed_interval(s(1), e(1)), moved)),
              1u);
}

TEST_F(EmptyConditionsTest, CostsFollowTheVariantsAndComeLast) {
    auto robot_param = std::make_shared<ParameterImpl>("who", robot);
    Node* cost = ef.make_fluent_reference(at, {ef.make_parameter_reference(robot_param)});
    auto a = action("a", {closed(s(1), e(1), ref(p)), dur_le(4)}, {robot_param});
    auto makespan = std::make_shared<MinimizeMakespan>();
    auto costs = std::make_shared<MinimizeActionCost>();
    costs->add_cost(a, cost);
    // The cost metric is given first and the makespan second, so that the result shows the new
    // order: other metrics are carried over as the same objects and the rebuilt cost metric is
    // added last.
    EmptyConditionsCompiler compiler(problem({a}, {costs, makespan}));
    compiler.do_computation();
    const auto& metrics = compiler.get_result_problem()->metrics;
    ASSERT_EQ(metrics.size(), 2u);
    EXPECT_EQ(metrics[0], makespan);
    ASSERT_EQ(metrics[1]->kind, MINIMIZE_ACTION_COST);
    const auto& new_costs = std::static_pointer_cast<MinimizeActionCost>(metrics[1])->costs;
    ASSERT_EQ(new_costs.size(), 2u);
    // Each variant has parameters of its own, so its cost expression must refer to them. A cost
    // that still named the parameter of the input action would not match here.
    for (const auto& [variant, _] : compiler.get_variants().at(a)) {
        EXPECT_EQ(new_costs.at(variant),
                  ef.make_fluent_reference(at, {ef.make_parameter_reference(variant->parameters()[0])}));
    }
}

TEST_F(EmptyConditionsTest, UnchangedProblemKeepsTheInputCosts) {
    auto a = action("a", {at_time(start(), ref(p))});
    auto costs = std::make_shared<MinimizeActionCost>();
    costs->add_cost(a, num(3));
    EmptyConditionsCompiler compiler(problem({a}, {costs}));
    compiler.do_computation();
    const auto& metrics = compiler.get_result_problem()->metrics;
    ASSERT_EQ(metrics.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<MinimizeActionCost>(metrics[0])->costs, costs->costs);
}

TEST_F(EmptyConditionsTest, RefusalsNameTheirCause) {
    const std::string shape =
        "InternalError: Durative conditions must have the form: [start + c1, start + c2], "
        "[start + c1, end - c2] or [end - c1, end - c2] with c1>=0 and c2>=0";
    auto nested = mf.make_user_type("depot");
    nested->add_fluent(mf.make_fluent("stock", boolean, {"depot"}, {}));
    // This metric lists no cost at all, so an action that meets it has none. Actions are not given
    // a cost of zero; the compiler refuses the problem.
    auto cost_free = std::make_shared<MinimizeActionCost>();
    const std::string uncertain =
        "InternalError: The empty conditions compiler cannot split action 'a' by its duration, which is uncertain; "
        "compile the uncertainty away first";
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ProblemInstanceImpl>()> input;
        std::string error;
    };
    const Case cases[] = {
        {"nested user type",
         [&] {
             return mf.make_problem_instance({}, {}, {}, {}, {nested}, {}, {}, {});
         },
         "InternalError: This phase can be only applied to flattened models! "
         "(empty-conditions-compiler: the type depot owns the fluent stock; flatten first (the flattener transformer))"},
        {"two cost metrics",
         [&] {
             return problem({}, {std::make_shared<MinimizeActionCost>(), std::make_shared<MinimizeActionCost>()});
         },
         "InternalError: Multiple MINIMIZE_ACTION_COST metric"},
        {"duration disjunction",
         [&] { return problem({action("a", {ef.make_or({dur_eq(3), dur_eq(5)})})}); },
         "InternalError: Duration disjunctions not supported!"},
        {"start anchor as upper end", [&] { return problem({action("a", {closed(s(1), start(), ref(p))})}); },
         shape + ": [(start + 1), start] p (in action a)"},
        {"start minus an offset",
         [&] { return problem({action("a", {closed(ef.make_minus(start(), ef.make_integer_constant(1)), end(), ref(p))})}); },
         shape + ": [(start - 1), end] p (in action a)"},
        {"absolute time", [&] { return problem({action("a", {closed(num(1), end(), ref(p))})}); },
         shape + ": [1.0, end] p (in action a)"},
        {"missing cost",
         [&] { return problem({action("a", {at_time(start(), ref(p))})}, {cost_free}); },
         "InternalError: The following action does not have a cost: a"},
        {"uncertain duration",
         [&] {
             // The duration may turn out as anything from 2 to 3, so it cannot serve to choose a
             // variant. The condition on p has a threshold at 2, which is what makes a split
             // necessary and leads to the refusal.
             Node* range = ef.make_in_assign(duration(), ef.make_closed_interval(num(2), num(3)));
             return problem({action("a", {closed(s(1), e(1), ref(p)), range})});
         },
         uncertain},
        {"uncertain duration given at start",
         [&] {
             Node* range = ef.make_in_assign(duration(), ef.make_closed_interval(num(2), num(3)));
             // The same range wrapped in a condition at the start must be recognised as a duration
             // too, and end in the same message.
             return problem({action("a", {closed(s(1), e(1), ref(p)), at_time(start(), range)})});
         },
         uncertain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is built and the compiler constructed outside the checked call, so the refusal
        // has to come from do_computation itself.
        EmptyConditionsCompiler compiler(c.input());
        EXPECT_EQ(error_text<InternalError>([&] { compiler.do_computation(); }), c.error);
        // No result was stored: asking for it runs the computation again.
        EXPECT_THROW(compiler.get_result_problem(), InternalError);
    }
}

TEST_F(EmptyConditionsTest, FailureLeavesTheResultEmpty) {
    auto a = action("a", {closed(s(1), e(1), ref(p)), dur_le(4)});
    auto b = action("b", {closed(s(1), e(1), ref(p))});
    auto costs = std::make_shared<MinimizeActionCost>();
    costs->add_cost(a, num(1));
    EmptyConditionsCompiler compiler(problem({a, b}, {costs}));
    EXPECT_EQ(error_text<InternalError>([&] { compiler.do_computation(); }),
              "InternalError: The following action does not have a cost: b");
    // What was made for a stays recorded.
    EXPECT_EQ(compiler.get_variants().at(a).size(), 2u);
    // The three entries are the two variants of a and the first one made for b. That variant was
    // recorded before its missing cost was noticed, so after a failure the tables may hold part of
    // the work and must not be taken for a full result.
    EXPECT_EQ(compiler.get_source_action().size(), 3u);
}

}  // namespace
}  // namespace ruvel::model::testing
