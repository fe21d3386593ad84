/*
 * Pins how the compiler replaces an action with one variant per stretch of durations in which its
 * time points keep one order, and how plans cross between the input's actions and the variants.
 * Offsets from the start and from the end change order at certain durations; a single such
 * duration gets its own variant unless two conflicting writes would meet there. The tests build
 * small actions, run the compiler, and read its variants, source map and result problem. The
 * computation has to run before the variants are read, by do_computation or by asking for the
 * result problem. The mapping tests then send plans forward and back.
 */
#include "compilers/partial_order_compiler.h"

#include "compilers/empty_conditions_compiler.h"
#include "model/partial_order_temporal_plan.h"
#include "model/time_triggered_plan.h"
#include "temporal_compiler_fixture.h"

namespace ruvel::model::testing {
namespace {

// Adds to the shared fixture a numeric fluent and a way to read a split as plain text, so that an
// expected split can be written as pairs of strings in ascending order of duration.
class PartialOrderTest : public TemporalCompilerTest {
protected:
    PartialOrderTest() { n = mf.make_fluent("n", mf.make_integer_type(), {}, {}); }

    // Per variant: the text of its duration constraint and of its selector.
    using Split = std::vector<std::pair<std::string, std::string>>;

    // The variants of `input`: its normalised duration constraint (the one
    // expression over the duration anchor) and its selector.
    Split split_of(const PartialOrderCompiler& compiler, const ActionPtr& input) {
        // The order of the variants is kept, so a comparison with a Split also checks that the
        // ranges come out from the shortest durations to the longest.
        Split result;
        for (const auto& [variant, selector] : compiler.get_variants().at(input)) {
            std::string constraint;
            for (Node* e : variant->expressions) {
                // Finds the constraint by the word in its printed text, and the last match wins.
                // It therefore suits only actions whose other statements do not mention the
                // duration; an effect such as amount := duration would match as well. With no
                // match the constraint stays an empty string.
                if (text(e).find("duration") != std::string::npos) constraint = text(e);
            }
            result.emplace_back(constraint, text(selector));
        }
        return result;
    }

    // Stands for a number that depends on the state: a target for assignments and increases, and a
    // bound, duration or offset that cannot be known when the action is split.
    std::shared_ptr<FluentImpl> n;
};

// A point at start + a meets one at end - b when the duration is a + b. For move, start + 5 meets
// end - 2 at 5 + 2 = 7 and the end itself at 5, which gives the single durations 5 and 7 and the
// open ranges after them. The start meets end - 2 at 2, but that lies below 5 and adds no split.
TEST_F(PartialOrderTest, TimePointsThatChangeOrderSplitTheDurationRange) {
    auto move = action("move", {dur_ge(1), dur_le(10), at_time(start(), ref(p)), at_time(s(5), ref(q)),
                                at_time(e(2), ref(r)), at_time(end(), ref(x))});
    // Its points meet at 1 + 1 = 2, inside the bound of 4, so pick is split too and draws numbers
    // from the same counter as move.
    auto pick = action("pick", {dur_le(4), at_time(s(1), ref(p)), at_time(e(1), ref(q))});
    PartialOrderCompiler compiler(problem({move, pick}));
    compiler.do_computation();
    // Below 5, start + 5 falls after the end: the sweep starts there, where
    // the end meets start + 5.
    EXPECT_EQ(split_of(compiler, move),
              (Split{{"(duration == 5.0)", "(duration == 5.0)"},
                     {"((duration > 5.0) and (duration < 7.0))", "((duration > 5.0) and (duration < 7.0))"},
                     {"(duration == 7.0)", "(duration == 7.0)"},
                     {"((duration > 7.0) and (duration <= 10.0))", "((duration > 7.0) and (duration < 17.0))"}}));
    std::vector<std::string> names;
    for (const auto& [variant, _] : compiler.get_variants().at(move)) {
        names.push_back(variant->name());
        // Each variant leads back to the very object that was given as input, which is what lets a
        // plan over variants be turned into one over the input's actions.
        EXPECT_EQ(compiler.get_source_action().at(variant), move);
        // The conditions stay; the input's duration constraints do not.
        EXPECT_EQ(variant->expressions.size(), 5u);
        // The five expressions are the four timed conditions and one range constraint. The
        // condition is built anew for this lookup, so the test relies on equal expressions being
        // found as one in the set.
        EXPECT_EQ(variant->expressions.count(at_time(s(5), ref(q))), 1u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"move0", "move1", "move2", "move3"}));
    // The counter is shared: pick's first variant goes on from move's last.
    EXPECT_EQ(compiler.get_variants().at(pick)[0].first->name(), "pick3");
    // Neither input action remains: the count is made up of the four variants of move and those of
    // pick alone.
    EXPECT_EQ(compiler.get_result_problem()->actions.size(), 4u + compiler.get_variants().at(pick).size());
}

// One action per case, varied by its bounds, by the kind of its statements and by whether they sit
// on the start or the end. The result must hold the variants in place of the action even when the
// split leaves just one.
TEST_F(PartialOrderTest, SplitsDependOnBoundsAndWrites) {
    struct Case {
        const char* name;
        std::vector<Node*> expressions;
        // The first text of a pair is the variant's constraint, the second its selector, which can
        // be wider. For a first range [2, 3) the selector tests only duration < 3. For a last
        // range with an upper bound, the selector ends at the last meeting plus that bound: 3 + 10
        // = 13 for (3, 10], 3 + 4 = 7 for (3, 4]. Without an upper bound it has no end either.
        Split split;
    };
    // The range begins at the least duration that holds every point: with start + 2 and a bound of
    // 1 it begins at 2, and end - 1 then meets start + 2 at 2 + 1 = 3. The start and the end count
    // as points only if a statement sits on them: start + 2 beside a condition at the end splits
    // off duration 2, while start + 2 beside end - 1 keeps 2 inside [2, 3). Two assignments of one
    // fluent remove the meeting duration, an assignment and an increase keep it.
    const Case cases[] = {
        {"points meet at the lower bound",
         {dur_ge(3), dur_le(10), at_time(s(1), ref(p)), at_time(e(2), ref(q))},
         {{"(duration == 3.0)", "(duration == 3.0)"},
          {"((duration > 3.0) and (duration <= 10.0))", "((duration > 3.0) and (duration < 13.0))"}}},
        {"a strict lower bound excludes the meeting at it",
         {dur_gt(3), dur_le(10), at_time(s(1), ref(p)), at_time(e(2), ref(q))},
         {{"((duration > 3.0) and (duration <= 10.0))", "((duration > 3.0) and (duration < 13.0))"}}},
        {"two writes of one fluent would coincide",
         {dur_ge(1), dur_le(10), at_time(s(2), assign(x, t())), at_time(e(1), assign(x, f()))},
         {{"((duration >= 2.0) and (duration < 3.0))", "(duration < 3.0)"},
          {"((duration > 3.0) and (duration <= 10.0))", "((duration > 3.0) and (duration < 13.0))"}}},
        {"an increase does not conflict with an assignment",
         {dur_ge(1), dur_le(10), at_time(s(2), ef.make_assign(ref(n), ef.make_integer_constant(1))),
          at_time(e(1), ef.make_increase(ref(n), ef.make_integer_constant(1)))},
         {{"((duration >= 2.0) and (duration < 3.0))", "(duration < 3.0)"},
          {"(duration == 3.0)", "(duration == 3.0)"},
          {"((duration > 3.0) and (duration <= 10.0))", "((duration > 3.0) and (duration < 13.0))"}}},
        {"a meeting at a closed upper bound",
         {dur_ge(1), dur_le(3), at_time(s(2), ref(p)), at_time(e(1), ref(q))},
         {{"((duration >= 2.0) and (duration < 3.0))", "(duration < 3.0)"},
          {"(duration == 3.0)", "(duration == 3.0)"}}},
        {"a meeting at an open upper bound",
         {dur_ge(1), dur_lt(3), at_time(s(2), ref(p)), at_time(e(1), ref(q))},
         {{"((duration >= 2.0) and (duration < 3.0))", "(duration < 3.0)"}}},
        {"interval ends are time points",
         {dur_ge(1), dur_le(4), closed(s(2), e(1), ref(p))},
         {{"((duration >= 2.0) and (duration < 3.0))", "(duration < 3.0)"},
          {"(duration == 3.0)", "(duration == 3.0)"},
          {"((duration > 3.0) and (duration <= 4.0))", "((duration > 3.0) and (duration < 7.0))"}}},
        // Without an upper bound the range above the last meeting is open.
        {"no upper bound",
         {dur_ge(1), at_time(s(1), ref(p)), at_time(e(1), ref(q))},
         {{"((duration >= 1.0) and (duration < 2.0))", "(duration < 2.0)"},
          {"(duration == 2.0)", "(duration == 2.0)"},
          {"((duration > 2.0))", "(duration > 2.0)"}}},
        {"no duration constraint",
         {at_time(s(1), ref(p)), at_time(e(1), ref(q))},
         {{"((duration >= 1.0) and (duration < 2.0))", "(duration < 2.0)"},
          {"(duration == 2.0)", "(duration == 2.0)"},
          {"((duration > 2.0))", "(duration > 2.0)"}}},
        // The start meets end - 3 at the least duration, 3: a condition
        // there reads the state before the start's effects.
        {"the start meets a point before the end at the least duration",
         {at_time(start(), assign(x, f())), at_time(e(3), ref(x))},
         {{"(duration == 3.0)", "(duration == 3.0)"}, {"((duration > 3.0))", "(duration > 3.0)"}}},
        {"the end meets a point after the start at the least duration",
         {dur_le(10), at_time(s(2), ref(p)), at_time(end(), ref(q))},
         {{"(duration == 2.0)", "(duration == 2.0)"},
          {"((duration > 2.0) and (duration <= 10.0))", "((duration > 2.0) and (duration < 12.0))"}}},
        {"constraints that leave more durations than the least",
         {dur_le(3), at_time(start(), ref(p)), at_time(e(3), ref(q))},
         {{"(duration == 3.0)", "(duration == 3.0)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = action("a", c.expressions);
        PartialOrderCompiler compiler(problem({a}));
        compiler.do_computation();
        EXPECT_EQ(split_of(compiler, a), c.split);
        // Holds for the one-variant cases too: an upper bound of 3 with a point at end - 3 leaves
        // only duration 3, yet the action is replaced, because its constraints alone did not fix
        // the duration.
        EXPECT_EQ(compiler.get_result_problem()->actions.count("a"), 0u);
    }
}

// Only the duration constraints give way to a variant's range: an effect
// that reads the duration stays in every variant and writes at its time in
// the conflict test, and a constraint under a time bounds the range.
TEST_F(PartialOrderTest, VariantsKeepEveryStatementButTheDurationConstraints) {
    // Rational, since one of its writes takes the duration as its value.
    auto amount = mf.make_fluent("amount", mf.make_rational_type(), {}, {});
    // This effect has two roles: its text mentions the duration though it is no constraint, and
    // its write at the end can collide with the one at start + 1. It rules out split_of here, so
    // the test compares the full list of statements.
    Node* read = at_time(end(), ef.make_assign(ref(amount), duration()));
    // The ranges come from two meetings: start + 1 with the end at 1, where both write amount, and
    // start + 1 with end - 1 at 2, where a write meets a condition and the duration is kept.
    auto fill = action("fill", {dur_ge(1), dur_le(4), at_time(s(1), ef.make_assign(ref(amount), num(0))),
                                at_time(e(1), ref(q)), read});
    // The lower bound sits under the start rather than standing alone. It must still be read as 3,
    // which is where start + 1 meets end - 2 (1 + 2), and must then vanish from the variants like
    // the plain bound of 10.
    auto timed = action("timed", {at_time(start(), dur_ge(3)), dur_le(10), at_time(s(1), ref(p)), at_time(e(2), ref(q))});
    PartialOrderCompiler compiler(
        mf.make_problem_instance({fill, timed}, {p, q, amount}, {}, {}, {}, {}, {}, {}));
    compiler.do_computation();
    // Both writes of amount fall at 1 when fill lasts 1: no variant there.
    const std::vector<std::string> fill_ranges{"((duration > 1.0) and (duration < 2.0))", "(duration == 2.0)",
                                               "((duration > 2.0) and (duration <= 4.0))"};
    const auto& fill_variants = compiler.get_variants().at(fill);
    // Sizes are asserted first because the loop indexes both lists with the same counter.
    ASSERT_EQ(fill_variants.size(), fill_ranges.size());
    for (std::size_t k = 0; k < fill_ranges.size(); ++k) {
        EXPECT_EQ(texts(fill_variants[k].first), sorted({"[(start + 1)] (amount := 0.0)", "[(end - 1)] q",
                                                         "[end] (amount := duration)", fill_ranges[k]}));
    }
    const std::vector<std::string> timed_ranges{"(duration == 3.0)", "((duration > 3.0) and (duration <= 10.0))"};
    const auto& timed_variants = compiler.get_variants().at(timed);
    ASSERT_EQ(timed_variants.size(), timed_ranges.size());
    for (std::size_t k = 0; k < timed_ranges.size(); ++k)
        EXPECT_EQ(texts(timed_variants[k].first), sorted({"[(start + 1)] p", "[(end - 2)] q", timed_ranges[k]}));
}

// An action that needs no split must come through as the same object, not as a renamed copy, with
// its cost and with itself as its source.
TEST_F(PartialOrderTest, ActionsWhosePointsKeepTheirOrderStayAsTheyAre) {
    struct Case {
        const char* name;
        std::vector<Node*> expressions;
    };
    // In the first three cases the meeting lies below the range: 1 + 1 = 2 under a bound of 5,
    // then 1 and 1 under a bound of 2. The others have no offsets, or a duration set by an
    // equality or an assignment. An assignment from the state leaves the action whole, whereas a
    // bound such as duration <= n on an action with offset points is refused, as
    // RefusalsNameTheirCause shows.
    const Case cases[] = {
        {"points never meet in the range", {dur_ge(5), dur_le(10), at_time(s(1), ref(p)), at_time(e(1), ref(q))}},
        {"no point away from the end, the end past the point", {dur_ge(2), dur_le(10), at_time(s(1), ref(p)), at_time(end(), ref(q))}},
        {"no point away from the start, the point past the start", {dur_ge(2), dur_le(10), at_time(start(), ref(p)), at_time(e(1), ref(q))}},
        {"no point away from the anchors", {at_time(start(), ref(p)), at_time(end(), ref(q))}},
        {"zero duration without offsets",
         {ef.make_assign(duration(), ef.make_integer_constant(0)), at_time(start(), ref(p)), at_time(end(), ref(q))}},
        // Its points are outside every run of duration 0: the planner finds
        // that it never runs.
        {"zero duration with offsets",
         {ef.make_assign(duration(), ef.make_integer_constant(0)), at_time(s(1), ref(p)), at_time(e(1), ref(q))}},
        // One duration, fixed by the constraints, keeps one order.
        {"a fixed duration at which points meet", {dur_eq(3), at_time(start(), ref(p)), at_time(e(3), ref(q))}},
        // Its writes meet at its one duration: the planner finds that it
        // never runs.
        {"a fixed duration at which two writes meet",
         {dur_eq(3), at_time(s(1), assign(x, t())), at_time(e(2), assign(x, f()))}},
        {"a duration read from the state", {ef.make_assign(duration(), ref(n)), at_time(start(), ref(p)), at_time(e(3), ref(q))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = action("a", c.expressions);
        auto costs = std::make_shared<MinimizeActionCost>();
        costs->add_cost(a, num(2));
        PartialOrderCompiler compiler(problem({a}, {costs}));
        compiler.do_computation();
        auto result = compiler.get_result_problem();
        EXPECT_EQ(result->actions.at("a"), a);
        EXPECT_EQ(compiler.get_source_action().at(a), a);
        ASSERT_EQ(compiler.get_variants().at(a).size(), 1u);
        // The one entry has the constant true as its selector, so the action stands for itself at
        // whatever duration a plan gives it.
        EXPECT_EQ(compiler.get_variants().at(a)[0].second, t());
        ASSERT_EQ(result->metrics.size(), 1u);
        EXPECT_EQ(std::static_pointer_cast<MinimizeActionCost>(result->metrics[0])->costs.at(a), num(2));
    }
}

// Numbers 0 and 1 are taken by actions and 2 by a fluent, so the three variants of b, for [1, 2),
// 2 and (2, 4], start at 3. A clash with a fluent counts as much as one with an action.
TEST_F(PartialOrderTest, VariantNamesAvoidEveryNameOfTheInput) {
    // b is split; b0 and b1 stay as they are, and the fluents p, q, r and x
    // are names of the input too.
    auto b = action("b", {dur_le(4), at_time(s(1), ref(p)), at_time(e(1), ref(q))});
    auto b0 = action("b0", {dur_le(4), at_time(start(), ref(p))});
    auto b1 = action("b1", {dur_le(4), at_time(end(), ref(q))});
    auto p2 = mf.make_fluent("b2", mf.make_boolean_type(), {}, {});
    auto input = mf.make_problem_instance({b, b0, b1}, {p, q, r, x, p2}, {}, {}, {}, {}, {}, {});
    PartialOrderCompiler compiler(input);
    // Nothing calls do_computation here: asking for the result problem has to be enough to fill
    // the variants read below.
    auto result = compiler.get_result_problem();
    std::vector<std::string> names;
    for (const auto& [variant, _] : compiler.get_variants().at(b)) names.push_back(variant->name());
    EXPECT_EQ(names, (std::vector<std::string>{"b3", "b4", "b5"}));
    EXPECT_EQ(result->actions.at("b0"), b0);
    EXPECT_EQ(result->actions.at("b1"), b1);
}

// Two things are checked at once. The effect's time must count as a point, or end - 1 would have
// nothing to meet; and its fluents must count as writes, or duration 3 would get a variant of its
// own.
TEST_F(PartialOrderTest, SimulatedEffectsAreTimePointsAndWrites) {
    // A simulated effect at start + 2 writing x meets the assignment at end - 1
    // when the action lasts 3.
    auto effect = std::make_shared<SimulatedEffectImpl>();
    effect->timing = ef.make_point_interval(s(2));
    effect->fluents = {ref(x)};
    auto a = mf.make_action("a", {}, false, {}, {dur_ge(1), dur_le(10), at_time(e(1), assign(x, f()))}, {effect});
    PartialOrderCompiler compiler(problem({a}));
    compiler.do_computation();
    EXPECT_EQ(split_of(compiler, a),
              (Split{{"((duration >= 2.0) and (duration < 3.0))", "(duration < 3.0)"},
                     {"((duration > 3.0) and (duration <= 10.0))", "((duration > 3.0) and (duration < 13.0))"}}));
    // The comparison is by pointer: the variants share the input's effect object.
    for (const auto& [variant, _] : compiler.get_variants().at(a))
        EXPECT_EQ(variant->simulated_effects(), std::vector<std::shared_ptr<SimulatedEffectImpl>>{effect});
}

// The cost of a refers to a's parameter. Since each variant has parameters of its own, the cost
// has to be rewritten for each one, or it would name a parameter the variant does not have.
TEST_F(PartialOrderTest, CostsFollowTheVariants) {
    auto who = std::make_shared<ParameterImpl>("who", robot);
    Node* cost = ef.make_fluent_reference(at, {ef.make_parameter_reference(who)});
    auto a = action("a", {dur_le(4), at_time(s(2), ref(p)), at_time(e(1), ref(q))}, {who});
    // Has no cost on purpose. For an action that is not split this is accepted and adds no entry,
    // while a split action without a cost is refused.
    auto kept = action("kept", {at_time(start(), ref(p))});
    auto makespan = std::make_shared<MinimizeMakespan>();
    auto costs = std::make_shared<MinimizeActionCost>();
    costs->add_cost(a, cost);
    PartialOrderCompiler compiler(problem({a, kept}, {costs, makespan}));
    compiler.do_computation();
    const auto& metrics = compiler.get_result_problem()->metrics;
    ASSERT_EQ(metrics.size(), 2u);
    // The order changes: the cost metric was given first and comes out last, behind the metrics
    // that pass through untouched. The cast below depends on this position.
    EXPECT_EQ(metrics[0], makespan);
    const auto& new_costs = std::static_pointer_cast<MinimizeActionCost>(metrics[1])->costs;
    EXPECT_EQ(new_costs.size(), compiler.get_variants().at(a).size());
    for (const auto& [variant, _] : compiler.get_variants().at(a)) {
        ASSERT_EQ(variant->parameters().size(), 1u);
        EXPECT_NE(variant->parameters()[0], who);
        EXPECT_EQ(new_costs.at(variant),
                  ef.make_fluent_reference(at, {ef.make_parameter_reference(variant->parameters()[0])}));
    }
}

// Compares whole messages, so that each one names the type, action or statement at fault.
TEST_F(PartialOrderTest, RefusalsNameTheirCause) {
    auto nested = mf.make_user_type("depot");
    nested->add_action(mf.make_action("load", {"depot"}, false, {}, {}, {}));
    struct Case {
        const char* name;
        // The input is built inside the loop, when its case runs, and not while the table is set
        // up.
        std::function<std::shared_ptr<ProblemInstanceImpl>()> input;
        std::string error;
    };
    const Case cases[] = {
        {"nested user type", [&] { return mf.make_problem_instance({}, {}, {}, {}, {nested}, {}, {}, {}); },
         "InternalError: This phase can be only applied to flattened models! "
         "(partial-order-compiler: the type depot owns the action load; flatten first (the flattener transformer))"},
        {"two cost metrics",
         [&] {
             return problem({}, {std::make_shared<MinimizeActionCost>(), std::make_shared<MinimizeActionCost>()});
         },
         "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
        {"missing cost of a split action",
         [&] {
             return problem({action("a", {dur_le(4), at_time(s(2), ref(p)), at_time(e(1), ref(q))})},
                            {std::make_shared<MinimizeActionCost>()});
         },
         "InternalError: The following action does not have a cost: a"},
        {"unreadable duration constraint",
         [&] {
             return problem({action("a", {ef.make_le(duration(), ref(n)), at_time(s(2), ref(p)),
                                          at_time(e(1), ref(q))})});
         },
         "InternalError: The partial-order-compiler splits an action by its duration, and the statement (duration "
         "<= n) of the action a gives no number for it: n is read from the state"},
        {"duration constraint of another form",
         [&] {
             return problem({action("a", {ef.make_le(ef.make_plus(duration(), num(1)), num(3)), at_time(s(2), ref(p)),
                                          at_time(e(1), ref(q))})});
         },
         "InternalError: A duration constraint must compare the duration with a number, found: ((duration + 1.0) "
         "<= 3.0) (in the statement ((duration + 1.0) <= 3.0) of the action a)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Construction stands outside the error check: bad input is accepted here and must be
        // reported by do_computation.
        PartialOrderCompiler compiler(c.input());
        EXPECT_EQ(error_text<InternalError>([&] { compiler.do_computation(); }), c.error);
    }
    // A time point that is not a constant offset.
    auto a = action("a", {dur_le(4), at_time(ef.make_plus(start(), ref(n)), ref(p)), at_time(e(1), ref(q))});
    // Kept apart from the table because the offset n raises another type of error than the cases
    // above.
    PartialOrderCompiler compiler(problem({a}));
    EXPECT_EQ(error_text<InvalidParameterError>([&] { compiler.do_computation(); }),
              "InvalidParameterError: An integer constant was expected");
}

// Plans over the partial order compiler's variants.
class PartialOrderMappingTest : public PartialOrderTest {
protected:
    // A step without arguments, post condition or instance, at whole-number times.
    std::shared_ptr<TimeTriggeredStep> step(int start_time, ActionPtr act, int duration) {
        return std::make_shared<TimeTriggeredStep>(rational(start_time), act, std::vector<Node*>{}, rational(duration),
                                                   nullptr, nullptr);
    }
    static std::vector<std::string> names(const TimeTriggeredPlan& plan) {
        std::vector<std::string> result;
        for (const auto& [start_time, steps] : plan.steps()) {
            for (const auto& st : steps) {
                // A mark is added when the duration is missing or a post condition is present, so
                // a bare text such as "2 a0 2" also states that the step has a duration and no
                // post condition.
                std::ostringstream out;
                out << start_time << " " << st->action()->name() << " " << st->duration()
                    << (st->has_duration() ? "" : " no-duration") << (st->post_condition() ? " post" : "");
                result.push_back(out.str());
            }
        }
        return result;
    }
};

// The points of a and c meet at 2 + 1 = 3. Durations 2, 3 and 4 thus fall below, at and above the
// meeting and pick a0, a1 and a2. For c the meeting has no variant, as both points write x, so its
// step at time 13 disappears without an error.
TEST_F(PartialOrderMappingTest, ForwardPicksTheVariantOfTheMeetingDurationAndDropsConflicts) {
    auto a = action("a", {dur_ge(1), dur_le(10), at_time(s(2), ref(p)), at_time(e(1), ref(q))});
    auto c = action("c", {dur_ge(1), dur_le(10), at_time(s(2), assign(x, t())), at_time(e(1), assign(x, f()))});
    auto kept = action("kept", {at_time(start(), ref(p))});
    PartialOrderCompiler compiler(problem({a, c, kept}));
    compiler.do_computation();
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    for (int d : {2, 3, 4}) plan->add_step(step(d, a, d));
    for (int d : {2, 3, 4}) plan->add_step(step(10 + d, c, d));
    plan->add_step(step(20, kept, 99));
    auto forward = compiler.map_forward(plan);
    EXPECT_EQ(names(*forward), (std::vector<std::string>{"2 a0 2", "3 a1 3", "4 a2 4", "12 c2 2", "14 c3 4",
                                                         "20 kept 99"}));
    // Going back restores the input's actions but not the dropped step: nothing stands at 13.
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(forward));
    EXPECT_EQ(names(*back), (std::vector<std::string>{"2 a 2", "3 a 3", "4 a 4", "12 c 2", "14 c 4", "20 kept 99"}));
}

TEST_F(PartialOrderMappingTest, PlansCrossTheWholeChainBothWays) {
    // The empty conditions compiler splits a at 5; the partial order
    // compiler then splits the part with the condition at its lower bound.
    auto a = action("a", {dur_ge(1), dur_le(10), closed(s(2), e(3), ref(p))});
    // The chain has a fixed order: the second compiler works on the first one's result, so plans
    // go forward through the first and then the second, and back in reverse. The names show both
    // passes: a1 becomes a10 and a11, while a0, left without the condition, has nothing to split.
    EmptyConditionsCompiler empty_conditions(problem({a}));
    empty_conditions.do_computation();
    PartialOrderCompiler partial_order(empty_conditions.get_result_problem());
    partial_order.do_computation();
    EXPECT_EQ(action_names(partial_order.get_result_problem()), (std::vector<std::string>{"a0", "a10", "a11"}));

    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // Carries a post condition and an instance, unlike the other steps. Both are gone after the
    // way forward, and the duration stays.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{}, rational(3), ref(q), r1));
    plan->add_step(step(1, a, 5));
    plan->add_step(step(2, a, 7));
    // Lasts longer than the upper bound of 10, so it has no counterpart in the forward plan and is
    // absent on the way back too.
    plan->add_step(step(3, a, 11));
    auto forward = partial_order.map_forward(empty_conditions.map_forward(plan));
    EXPECT_EQ(names(*forward), (std::vector<std::string>{"0 a0 3", "1 a10 5", "2 a11 7"}));
    for (const auto& [_, steps] : forward->steps()) {
        EXPECT_EQ(steps[0]->instance(), nullptr);
        EXPECT_TRUE(steps[0]->has_duration());
    }
    auto back = empty_conditions.map_back(partial_order.map_back(forward));
    EXPECT_EQ(names(*std::dynamic_pointer_cast<TimeTriggeredPlan>(back)),
              (std::vector<std::string>{"0 a 3", "1 a 5", "2 a 7"}));
}

TEST_F(PartialOrderMappingTest, BackRefusesUnknownActionsAndUnknownPlans) {
    auto a = action("a", {dur_le(4), at_time(s(2), ref(p)), at_time(e(1), ref(q))});
    PartialOrderCompiler compiler(problem({a}));
    compiler.do_computation();
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // Uses the input action itself. As a was split, it is not among the result's actions and
    // cannot be mapped back.
    plan->add_step(step(0, a, 2));
    EXPECT_EQ(error_text<InternalError>([&] { compiler.map_back(plan); }),
              "InternalError: Found an action that is unknown to the transformer!");
    // An empty pointer is reported in the same way as a plan of an unknown kind.
    EXPECT_EQ(error_text<InternalError>([&] { compiler.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the transformer");
    auto ordered = std::make_shared<POTPlan>(env);
    auto first = ordered->add_step(rational(0), compiler.get_variants().at(a)[0].first, {}, rational(2), nullptr,
                                   nullptr);
    auto second = ordered->add_step(rational(0), compiler.get_variants().at(a)[1].first, {}, nullptr, nullptr);
    // The step without a duration comes before the one with a duration. After mapping both have
    // the action a, so the loop tells them apart by has_duration and expects one predecessor for
    // the timed step and none for the other.
    ordered->add_precedence(second, first);
    auto back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(ordered));
    ASSERT_TRUE(back);
    for (const auto& st : back->steps()) {
        EXPECT_EQ(st->action, a);
        EXPECT_EQ(back->predecessors_of(st).size(), st->has_duration ? 1u : 0u);
    }
}

}  // namespace
}  // namespace ruvel::model::testing
