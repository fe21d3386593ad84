/*
 * Checks how the compiler turns actions of uncertain duration into actions of one fixed duration,
 * and how plans map between the two problems. Most tests build a problem, run do_computation and
 * compare sorted texts with a full expected list, so an extra expression fails as well as a
 * missing one. For an interval [l, u] the fixed duration is u; a fluent written from the end gets
 * a _sigma copy, written as if the action had lasted l, and a _lock held between the two writes.
 * The mapping tests start from a problem compiled in their fixture's constructor.
 */
#include "compilers/temporal_uncertainty_compiler.h"

#include <optional>

#include "compilers/transformer_factory.h"
#include "compiler_fixture.h"
#include "model/partial_order_temporal_plan.h"
#include "model/time_triggered_plan.h"
#include "temporal_compiler_fixture.h"

namespace ruvel::model::testing {
namespace {

// Adds builders for duration intervals and for problems with a chosen fluent list, and readers for
// the fluents and statements of a compiled problem.
class TemporalUncertaintyTest : public TemporalCompilerTest {
protected:
    // duration in [lo, hi] (a point interval when hi < 0).
    Node* in_range(int lo, int hi) {
        // A negative hi stands for a point interval, so in_range(5, -1) holds just 5. An interval
        // with a negative upper bound can't be written this way; the test on durations that cannot
        // occur builds those itself.
        Node* interval = hi < 0 ? ef.make_point_interval(ef.make_integer_constant(lo))
                                : ef.make_closed_interval(ef.make_integer_constant(lo), ef.make_integer_constant(hi));
        // The in-assignment has no time of its own. A test that wants it inside a temporal
        // expression wraps it with at_time.
        return ef.make_in_assign(duration(), interval);
    }
    std::shared_ptr<ProblemInstanceImpl> problem_of(const std::vector<ActionPtr>& actions,
                                                    const std::vector<std::shared_ptr<FluentImpl>>& fluents,
                                                    const std::vector<Node*>& statements = {},
                                                    const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics = {}) {
        // Unlike problem(), this takes the fluent list from the caller. That matters where a name
        // such as a_sigma must be taken or free, and where extra fluents would only blur the
        // result.
        return mf.make_problem_instance(actions, fluents, {}, {r1}, {robot}, statements, {}, metrics);
    }
    std::shared_ptr<ProblemInstanceImpl> compile(TemporalUncertaintyCompiler& compiler) {
        // do_computation has to come first: it fills the result problem and also the fluent and
        // action maps. Tests read those maps from the same compiler afterwards, which is why it is
        // passed by reference and stays with the caller.
        compiler.do_computation();
        return compiler.get_result_problem();
    }
    static std::vector<std::string> fluent_names(const std::shared_ptr<ProblemInstanceImpl>& prob) {
        std::vector<std::string> names;
        for (const auto& [name, _] : prob->fluents) names.push_back(name);
        return names;
    }
    static std::vector<std::string> statement_texts(const std::shared_ptr<ProblemInstanceImpl>& prob) {
        std::vector<std::string> out;
        for (Node* n : prob->expressions) out.push_back(text(n));
        // Sorted so that the order in which the problem holds its statements does not matter.
        return sorted(out);
    }
};

TEST_F(TemporalUncertaintyTest, UncertainEndEffectGetsLongestDurationAndSigmaFluent) {
    // With [2, 5] the compiled action lasts 5. Its earliest end is start + 2, so p_sigma gets the
    // value there and has to keep it over (start + 2, end], while p itself is still written at the
    // end. The condition on q reads nothing that is written at an uncertain end and passes through
    // unchanged.
    auto a = action("a", {in_range(2, 5), at_time(end(), assign(p, t())), at_time(start(), ref(q))});
    TemporalUncertaintyCompiler compiler(problem({a}));
    auto result = compile(compiler);
    auto made = result->actions.at("a");
    // Nothing else writes p while a may end: p is locked from the earliest
    // end on.
    EXPECT_EQ(texts(made), sorted({"(duration := 5)", "[(start + 2)] (p_sigma := true)", "[end] (p := true)",
                                   "((start + 2), end] (p_sigma == true)", "[start] q", "[(start + 2)] (not p_lock)",
                                   "[(start + 2)] (p_lock := true)", "[end] (p_lock := false)"}));
    // The lock needs a value before an action can check it, so the compiler adds one statement
    // that makes p_lock false at the start.
    EXPECT_EQ(statement_texts(result), sorted({"[start] (p_lock := false)"}));
    // p_lock does not count here: this list holds sigma fluents and no locks.
    ASSERT_EQ(compiler.get_sigma_fluents().size(), 1u);
    auto sigma = compiler.get_fluent_to_sigma().at(p);
    EXPECT_EQ(sigma->name(), "p_sigma");
    EXPECT_EQ(result->fluents.at("p_sigma"), sigma);
    EXPECT_EQ(compiler.get_old_to_new_action().at(a), made);
    // The flag beside the old action tells whether its duration was really uncertain. The cases
    // with equal bounds in the next test expect false.
    EXPECT_EQ(compiler.get_new_to_old_action().at(made), std::make_pair(a, true));
}

TEST_F(TemporalUncertaintyTest, CertainDurationsBecomeFixedAndAreLogged) {
    struct Case {
        const char* name;
        Node* expression;
    };
    // Three ways to write a duration of exactly 5. With l = u = 5 the earliest and the latest end
    // fall together, so p needs neither a sigma fluent nor a lock, and its write at the end stays
    // as it was.
    const Case cases[] = {
        {"equal bounds", in_range(5, 5)},
        {"equal bounds in a temporal expression", at_time(start(), in_range(5, 5))},
        {"point interval", in_range(5, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = action("a", {c.expression, at_time(end(), assign(p, t()))});
        TemporalUncertaintyCompiler compiler(problem({a}));
        // The capture starts after the compiler is constructed and before it computes, so the list
        // below is the log of the computation itself, in order and with nothing else in between.
        ruvel::testing::LogCapture log;
        auto result = compile(compiler);
        EXPECT_EQ(texts(result->actions.at("a")), sorted({"(duration := 5)", "[end] (p := true)"}));
        EXPECT_TRUE(compiler.get_sigma_fluents().empty());
        EXPECT_FALSE(compiler.get_new_to_old_action().at(result->actions.at("a")).second);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "Temporal uncertainty compiler started!",
                                   "--> Create the sigma fluents",
                                   "--> Re-introduce the top-level instances, fluents and constants",
                                   "--> Re-introduce the user types",
                                   "--> Re-introduce the actions compiling away the temporal uncertainty",
                                   "--> Re-introduce all the expressions",
                                   "Temporal uncertainty compiling completed!",
                               }));
    }
}

// An interval that holds no duration of zero or more leaves its action a
// start condition that never holds, and a warning naming it; a lower bound
// below zero or read from the state puts the earliest end at the start; a
// bound read from the state is checked when the action starts.
TEST_F(TemporalUncertaintyTest, ActionsWhoseDurationCannotOccurNeverRun) {
    auto g = mf.make_fluent("g", mf.make_integer_type(), {}, {});
    // Takes nodes for its bounds, unlike in_range, so a bound may be negative or a fluent
    // reference.
    auto range = [&](Node* lo, Node* hi) {
        return ef.make_in_assign(duration(), ef.make_closed_interval(lo, hi));
    };
    auto n = [&](int v) { return ef.make_integer_constant(v); };
    struct Case {
        const char* name;
        Node* expression;
        std::vector<std::string> expected;
        bool warned;
    };
    // For [5, 2] the duration becomes 2 and the sigma write lands at start + 5, after the end;
    // [start] false keeps the action from starting at all. [-1, 3] still holds 0 to 3, so the
    // earliest end moves up to the start, the sigma window becomes (all], and there is no warning.
    // For [1, g] the start condition checks 1 <= g against an empty interval and g >= 0 against a
    // negative duration.
    const Case cases[] = {
        {"empty interval", range(n(5), n(2)),
         {"(duration := 2)", "((start + 5), end] (p_sigma == true)", "[(start + 5)] (p_sigma := true)",
          "[end] (p := true)", "[start] false", "[(start + 5)] (not p_lock)", "[(start + 5)] (p_lock := true)",
          "[end] (p_lock := false)"},
         true},
        {"only negative durations", range(n(-5), n(-2)),
         {"(duration := -2)", "(all] (p_sigma == true)", "[start] (p_sigma := true)", "[end] (p := true)",
          "[start] false", "[start] (not p_lock)", "[start] (p_lock := true)", "[end] (p_lock := false)"},
         true},
        {"one negative duration", range(n(-1), n(-1)), {"(duration := -1)", "[end] (p := true)", "[start] false"},
         true},
        {"negative lower bound", range(n(-1), n(3)),
         {"(duration := 3)", "(all] (p_sigma == true)", "[start] (p_sigma := true)", "[end] (p := true)",
          "[start] (not p_lock)", "[start] (p_lock := true)", "[end] (p_lock := false)"},
         false},
        // Known only when the action starts: the earliest end is taken as
        // the start.
        {"lower bound read from the state", range(ef.make_fluent_reference(g, {}), n(3)),
         {"(duration := 3)", "(all] (p_sigma == true)", "[start] (p_sigma := true)", "[end] (p := true)",
          "[start] (g <= 3)", "[start] (not p_lock)", "[start] (p_lock := true)", "[end] (p_lock := false)"},
         false},
        {"upper bound read from the state", range(n(1), ef.make_fluent_reference(g, {})),
         {"(duration := g)", "((start + 1), end] (p_sigma == true)", "[(start + 1)] (p_sigma := true)",
          "[end] (p := true)", "[start] ((1 <= g) and (g >= 0))", "[(start + 1)] (not p_lock)",
          "[(start + 1)] (p_lock := true)", "[end] (p_lock := false)"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = action("a", {c.expression, at_time(end(), assign(p, t()))});
        // Warnings pile up in env across the cases. The count taken before compiling gives both
        // the expected growth and the index of a new warning.
        const std::size_t warnings = env.warnings.size();
        TemporalUncertaintyCompiler compiler(problem_of({a}, {p, g}));
        auto result = compile(compiler);
        EXPECT_EQ(texts(result->actions.at("a")), sorted(c.expected));
        ASSERT_EQ(env.warnings.size(), warnings + (c.warned ? 1 : 0));
        if (c.warned) {
            // With position 0, rfind can match only at the front, so a result of 0 means that the
            // warning begins with this text. How the interval goes on after the bracket is left
            // open.
            EXPECT_EQ(env.warnings.at(warnings).rfind("Action a never runs: its duration interval [", 0), 0u)
                << env.warnings.at(warnings);
        }
    }
}

TEST_F(TemporalUncertaintyTest, NothingIsLoggedBelowDebug) {
    ruvel::testing::LogCapture log;
    // At level INFO the progress lines that CertainDurationsBecomeFixedAndAreLogged expects must
    // not appear.
    Log::reporting_level_ = INFO;
    TemporalUncertaintyCompiler compiler(problem({action("a", {in_range(2, 5)})}));
    compile(compiler);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TemporalUncertaintyTest, SigmaNamesSkipTakenNamesWithOneSharedCounter) {
    auto fl = [&](const std::string& name) { return mf.make_fluent(name, boolean, {}, {}); };
    // The five fluents exist in the factory from the start, but a name counts as taken only when
    // the case puts its fluent into the problem. So the third case gets a_sigma although a fluent
    // of that name has been made.
    auto a = fl("a"), a_sigma = fl("a_sigma"), b = fl("b"), b_sigma = fl("b_sigma"), a_sigma1 = fl("a_sigma1");
    auto act = [&] {
        // Both a and b are written at the uncertain end, so both need a sigma fluent, and a is
        // served first.
        return action("act", {in_range(1, 3), at_time(end(), assign(a, t())), at_time(end(), assign(b, f()))});
    };
    struct Case {
        std::vector<std::shared_ptr<FluentImpl>> fluents;
        std::string a_name, b_name;
    };
    // In the second case a_sigma and a_sigma1 are taken, so the counter goes on to 2 and a gets
    // a_sigma2. b_sigma is taken as well, and since the counter is not reset for b, it gets
    // b_sigma2 although b_sigma1 is free. The plain name is tried before a number is added, which
    // is why the third case has no numbers.
    const Case cases[] = {
        {{a, a_sigma, b, b_sigma}, "a_sigma1", "b_sigma1"},
        {{a, a_sigma, b, b_sigma, a_sigma1}, "a_sigma2", "b_sigma2"},
        {{a, b}, "a_sigma", "b_sigma"},
    };
    for (const Case& c : cases) {
        TemporalUncertaintyCompiler compiler(problem_of({act()}, c.fluents));
        compile(compiler);
        EXPECT_EQ(compiler.get_fluent_to_sigma().at(a)->name(), c.a_name);
        EXPECT_EQ(compiler.get_fluent_to_sigma().at(b)->name(), c.b_name);
    }
    // A name of another kind is taken as well: here an action's.
    TemporalUncertaintyCompiler beside_action(problem_of({act(), action("a_sigma", {})}, {a, b}));
    compile(beside_action);
    EXPECT_EQ(beside_action.get_fluent_to_sigma().at(a)->name(), "a_sigma1");
    // b_sigma is free here, so b keeps the plain name even though a has already moved the shared
    // counter to 1.
    EXPECT_EQ(beside_action.get_fluent_to_sigma().at(b)->name(), "b_sigma");
}

TEST_F(TemporalUncertaintyTest, ExpressionsOverSigmaFluentsAreExpandedInEveryCombination) {
    auto num_type = mf.make_integer_type();
    auto a = mf.make_fluent("a", num_type, {}, {});
    auto b = mf.make_fluent("b", num_type, {}, {});
    Node* zero = ef.make_integer_constant(0);
    // This action is the reason that a and b have sigma fluents. The reader has to follow suit
    // although its own duration is not uncertain.
    auto writer = action("w", {in_range(2, 5), at_time(end(), ef.make_assign(ref(a), zero)),
                               at_time(end(), ef.make_assign(ref(b), zero))});
    // The condition a == b reads two fluents with a sigma copy, which gives 2 * 2 = 4 variants.
    // The increase is not varied like that: it is applied once to a and once to a_sigma, and
    // because it writes a, it also needs a_lock to be free.
    auto reader = action("r", {at_time(start(), ef.make_equals(ref(a), ref(b))),
                               at_time(end(), ef.make_increase(ref(a), ef.make_integer_constant(1)))});
    // With [1, 4] the sigma increase happens at start + 1. Until the end a_sigma is ahead of a by
    // the 2 still to come, so the condition over the window is a_sigma == a + 2 and not a
    // comparison with a constant.
    auto other = action("z", {in_range(1, 4), at_time(end(), ef.make_increase(ref(a), ef.make_integer_constant(2)))});
    TemporalUncertaintyCompiler compiler(
        problem_of({writer, reader, other}, {a, b}, {at_time(start(), ef.make_assign(ref(a), zero))}));
    auto result = compile(compiler);
    EXPECT_EQ(fluent_names(result), (std::vector<std::string>{"a", "a_lock", "a_sigma", "b", "b_lock", "b_sigma"}));
    EXPECT_EQ(texts(result->actions.at("r")),
              sorted({"[start] (a == b)", "[start] (a_sigma == b)", "[start] (a == b_sigma)",
                      "[start] (a_sigma == b_sigma)", "[end] (a :+= 1)", "[end] (a_sigma :+= 1)", "[end] (not a_lock)",
                      "[end] (a_lock := false)"}));
    // An increase at an uncertain end happens anywhere in its window, as an
    // assignment does.
    EXPECT_EQ(texts(result->actions.at("z")),
              sorted({"(duration := 4)", "[end] (a :+= 2)", "[(start + 1)] (a_sigma :+= 2)",
                      "((start + 1), end] (a_sigma == (a + 2))", "[(start + 1)] (not a_lock)",
                      "[(start + 1)] (a_lock := true)", "[end] (a_lock := false)"}));
    // The initial value goes to a_sigma as well, so that both begin equal. It comes without a lock
    // check, as the locks get their first value at that same instant. b has no initial statement,
    // yet its lock is still set.
    EXPECT_EQ(statement_texts(result), sorted({"[start] (a := 0)", "[start] (a_sigma := 0)",
                                               "[start] (a_lock := false)", "[start] (b_lock := false)"}));
}

// An action's own conditions are read before its own end effects, whatever
// duration occurs: their variants over the sigma fluent of what the action
// assigns at its end hold up to the earliest end, where that sigma fluent is
// assigned. Variants over other sigma fluents, other actions' conditions and
// conditions that do not reach the end keep their intervals; a condition at
// end - k holds over every time the duration may put it at.
TEST_F(TemporalUncertaintyTest, OwnConditionsOnOwnEndEffectsHoldUpToTheEarliestEnd) {
    Node* not_p = ef.make_not(ref(p));
    // With [2, 4] the earliest end is start + 2. The condition over [start, end] keeps not p for
    // the whole run but not p_sigma just up to start + 2, where this action makes p_sigma true;
    // held longer, it would contradict the action's own write. The condition at the end becomes
    // [start + 2, end] on p, because the end may fall anywhere in there, and the one at end - 1
    // becomes [start + 1, end - 1].
    auto a = action("a", {in_range(2, 4), closed(start(), end(), not_p), at_time(end(), not_p),
                          left_open(start(), end(), ef.make_or(not_p, ref(q))), at_time(start(), not_p),
                          at_time(e(1), ref(q)), at_time(end(), assign(p, t()))});
    // b writes q and not p, so p_sigma reflects another action's effect and b's condition on it
    // lasts the whole run. b also gives q its sigma fluent, which is where the q_sigma variants in
    // a come from.
    auto b = action("b", {in_range(1, 3), closed(start(), end(), not_p), at_time(end(), assign(q, t()))});
    // An action that states no duration still gets both variants, since p_sigma shows what an
    // action that ended early would already have written.
    auto reader = action("reader", {closed(start(), end(), not_p)});
    TemporalUncertaintyCompiler compiler(problem({a, b, reader}));
    auto result = compile(compiler);
    EXPECT_EQ(texts(result->actions.at("a")),
              sorted({"(duration := 4)", "[(start + 2)] (p_sigma := true)", "[end] (p := true)",
                      "((start + 2), end] (p_sigma == true)", "[all] (not p)", "[start, (start + 2)] (not p_sigma)",
                      "[(start + 2), end] (not p)", "[(start + 2)] (not p_sigma)", "(all] ((not p) or q)",
                      "(all] ((not p) or q_sigma)", "(start, (start + 2)] ((not p_sigma) or q)",
                      "(start, (start + 2)] ((not p_sigma) or q_sigma)", "[start] (not p)", "[start] (not p_sigma)",
                      "[(start + 1), (end - 1)] q", "[(start + 1), (end - 1)] q_sigma", "[(start + 2)] (not p_lock)",
                      "[(start + 2)] (p_lock := true)", "[end] (p_lock := false)"}));
    EXPECT_EQ(texts(result->actions.at("b")),
              sorted({"(duration := 3)", "[(start + 1)] (q_sigma := true)", "[end] (q := true)",
                      "((start + 1), end] (q_sigma == true)", "[all] (not p)", "[all] (not p_sigma)",
                      "[(start + 1)] (not q_lock)", "[(start + 1)] (q_lock := true)", "[end] (q_lock := false)"}));
    EXPECT_EQ(texts(result->actions.at("reader")), sorted({"[all] (not p)", "[all] (not p_sigma)"}));
}

// An effect reads each fluent once, in the state of its instant, and a
// fluent read that has a sigma fluent must agree with it there; its target
// is written on the fluent and its sigma fluent. The writer gives p, q and
// where sigma fluents.
TEST_F(TemporalUncertaintyTest, EffectsReadEachFluentOnceAndNeedItToAgreeWithItsSigma) {
    // Its value is a robot, so it can stand as the argument of at in one of the cases.
    auto where = mf.make_fluent("where", robot, {}, {});
    Node* r1_ref = ef.make_instance_reference(r1);
    // Built anew for each case. It gives p, q and where their sigma fluents, while r, x and at
    // have none.
    auto writer = [&] {
        return action("w", {in_range(2, 5), at_time(end(), assign(p, t())), at_time(end(), assign(q, t())),
                            at_time(end(), assign(where, r1_ref))});
    };
    struct Case {
        const char* name;
        Node* statement;
        std::vector<std::string> expected;
    };
    // Reading p and q adds one equality with the sigma fluent for each of them, instead of four
    // variants of the effect: four assignments to r at one instant would clash as soon as their
    // values differed. When the target is p, the one value read goes to p and to p_sigma, and
    // p_lock has to be free. For an untimed effect the added equality is untimed too.
    const Case cases[] = {
        {"a value read at the start", at_time(start(), assign(r, ref(p))),
         {"[start] (r := p)", "[start] (p == p_sigma)"}},
        {"two fluents read at the end", at_time(end(), assign(r, ef.make_and(ref(p), ref(q)))),
         {"[end] (r := (p and q))", "[end] (p == p_sigma)", "[end] (q == q_sigma)"}},
        {"an untimed effect", assign(r, ref(p)), {"(r := p)", "(p == p_sigma)"}},
        {"a target with a sigma fluent", at_time(start(), assign(p, ref(q))),
         {"[start] (p := q)", "[start] (p_sigma := q)", "[start] (q == q_sigma)", "[start] (not p_lock)",
          "[start] (p_lock := false)"}},
        {"a target with a sigma fluent and a value without", at_time(start(), assign(p, ref(r))),
         {"[start] (p := r)", "[start] (p_sigma := r)", "[start] (not p_lock)", "[start] (p_lock := false)"}},
        {"a fluent read in the target's arguments",
         at_time(start(), ef.make_assign(ef.make_fluent_reference(at, {ref(where)}), t())),
         {"[start] (at(where) := true)", "[start] (where == where_sigma)"}},
        {"nothing read that has a sigma fluent", at_time(start(), assign(r, ref(x))), {"[start] (r := x)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporalUncertaintyCompiler compiler(
            problem_of({writer(), action("b", {c.statement})}, {p, q, r, x, at, where}));
        // Only b is compared. It has no duration of its own, so whatever is added to it comes from
        // the fluents that w writes.
        EXPECT_EQ(texts(compile(compiler)->actions.at("b")), sorted(c.expected));
    }
}

// The uncertain action's own effects read like any other, except those at
// its end: what they read of the fluents it writes there is read before its
// end effects, whichever duration occurs, so the copy written at the
// earliest end reads the copies there before they are written, and what
// they write keeps its value over the window. Statements of the problem
// agree from its start on, and check the locks of what they write.
TEST_F(TemporalUncertaintyTest, OwnAndProblemEffectsReadEachFluentOnce) {
    auto num_type = mf.make_integer_type();
    auto n = mf.make_fluent("n", num_type, {}, {});
    auto m = mf.make_fluent("m", num_type, {}, {});
    // At the end n becomes 3 and m grows by n. A run that ends at start + 2 reads n before that
    // write, so the early copy is m_sigma :+= n_sigma and not an increase by 3. Over the window n
    // still has its old value, hence m_sigma == m + n. The assignment to m at the start is an
    // ordinary effect: it requires n == n_sigma and a free m_lock.
    auto a = action("a", {in_range(2, 5), at_time(end(), ef.make_assign(ref(n), ef.make_integer_constant(3))),
                          at_time(start(), ef.make_assign(ref(m), ref(n))),
                          at_time(end(), ef.make_increase(ref(m), ref(n)))});
    // The two statements at start set the initial state and come out without an agreement or lock
    // check. The one at 5 happens when an action may be under way, so it needs n == n_sigma and a
    // free m_lock.
    const std::vector<Node*> statements = {
        at_time(start(), ef.make_assign(ref(n), ef.make_integer_constant(0))),
        at_time(start(), ef.make_assign(ref(m), ref(n))),
        at_time(ef.make_integer_constant(5), ef.make_assign(ref(m), ref(n))),
    };
    TemporalUncertaintyCompiler compiler(problem_of({a}, {n, m}, statements));
    auto result = compile(compiler);
    EXPECT_EQ(texts(result->actions.at("a")),
              sorted({"(duration := 5)", "[(start + 2)] (n_sigma := 3)", "[end] (n := 3)",
                      "((start + 2), end] (n_sigma == 3)", "[start] (m := n)", "[start] (m_sigma := n)",
                      "[start] (n == n_sigma)", "[start] (not m_lock)", "[start] (m_lock := false)", "[end] (m :+= n)",
                      "[(start + 2)] (m_sigma :+= n_sigma)", "((start + 2), end] (m_sigma == (m + n))",
                      "[(start + 2)] (not n_lock)", "[(start + 2)] (n_lock := true)", "[end] (n_lock := false)",
                      "[(start + 2)] (not m_lock)", "[(start + 2)] (m_lock := true)", "[end] (m_lock := false)"}));
    EXPECT_EQ(statement_texts(result),
              sorted({"[start] (n := 0)", "[start] (n_sigma := 0)", "[start] (m := n)", "[start] (m_sigma := n)",
                      "[5] (m := n)", "[5] (m_sigma := n)", "[5] (n == n_sigma)", "[5] (not m_lock)",
                      "[5] (m_lock := false)", "[start] (n_lock := false)", "[start] (m_lock := false)"}));
}

// An effect at end - k happens at start + (l - k) when the action ends
// earliest: its sigma fluent is written there and keeps the value up to
// end - k, and its target is locked over that window. An own condition at
// end - k holds over its window, on its sigma fluents until the action's own
// sigma write.
TEST_F(TemporalUncertaintyTest, EffectsBeforeTheEndTakeTheirEarliestTime) {
    // A fraction shows that the earliest time is worked out exactly: 2 - 1/2 = 3/2.
    Node* half = ef.make_minus(end(), num(1, 2));
    struct Case {
        const char* name;
        std::vector<Node*> statements;
        std::vector<std::string> expected;
    };
    // Here l = 2 and u = 4. An effect at end - 1 happens at start + 1 at the earliest and at start
    // + 3 at the latest, so p_sigma is written at start + 1 and the lock lasts until end - 1. For
    // end - 2 the earliest time is the start itself and the latest is 4 - 2 = 2 after it, which is
    // how the release of the lock is written. In the last case p_sigma is read up to start + 2,
    // where the action writes it.
    const Case cases[] = {
        {"end - 1", {at_time(e(1), assign(p, t()))},
         {"[(start + 1)] (p_sigma := true)", "[(end - 1)] (p := true)", "((start + 1), (end - 1)] (p_sigma == true)",
          "[(start + 1)] (not p_lock)", "[(start + 1)] (p_lock := true)", "[(end - 1)] (p_lock := false)"}},
        {"end - l", {at_time(e(2), assign(p, t()))},
         {"[start] (p_sigma := true)", "[(end - 2)] (p := true)", "(start, (end - 2)] (p_sigma == true)",
          "[start] (not p_lock)", "[start] (p_lock := true)", "[(start + 2)] (p_lock := false)"}},
        {"end - 1/2", {at_time(half, assign(p, t()))},
         {"[(start + 3/2)] (p_sigma := true)", "[(end - 1/2)] (p := true)",
          "((start + 3/2), (end - 1/2)] (p_sigma == true)", "[(start + 3/2)] (not p_lock)",
          "[(start + 3/2)] (p_lock := true)", "[(end - 1/2)] (p_lock := false)"}},
        {"an own condition at end - 1",
         {at_time(end(), assign(p, t())), at_time(e(1), ef.make_not(ref(p)))},
         {"[(start + 2)] (p_sigma := true)", "[end] (p := true)", "((start + 2), end] (p_sigma == true)",
          "[(start + 1), (end - 1)] (not p)", "[(start + 1), (start + 2)] (not p_sigma)",
          "[(start + 2)] (not p_lock)", "[(start + 2)] (p_lock := true)", "[end] (p_lock := false)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The interval [2, 4] and its compiled form (duration := 4) are common to the cases, so
        // the table lists just the rest.
        std::vector<Node*> statements{in_range(2, 4)};
        statements.insert(statements.end(), c.statements.begin(), c.statements.end());
        TemporalUncertaintyCompiler compiler(problem({action("a", statements)}));
        std::vector<std::string> expected{"(duration := 4)"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(texts(compile(compiler)->actions.at("a")), sorted(expected));
    }
}

// Where neither world shows a state of the action's own run, between two of
// its writes from its end, a condition reads the values those writes give
// when they are constants.
TEST_F(TemporalUncertaintyTest, OwnConditionsBetweenTwoOwnWritesReadTheirConstants) {
    // The compiled action lasts 5, so p becomes true at start + 3 and false at the end; in the
    // shortest run the same writes come at the start and at start + 2. The condition at end - 1
    // has to hold from start + 1 to start + 4. Up to start + 2 p_sigma shows the shortest run,
    // after start + 3 p shows the longest one, and in between p is true, which reduces (not p) or
    // q to q.
    auto a = action("a", {in_range(2, 5), at_time(e(2), assign(p, t())), at_time(end(), assign(p, f())),
                          at_time(e(1), ef.make_or(ef.make_not(ref(p)), ref(q)))});
    TemporalUncertaintyCompiler compiler(problem({a}));
    auto made = compile(compiler)->actions.at("a");
    // The letter q occurs in the variants of the condition but not in p, p_sigma, p_lock or the
    // duration, so it is enough to pick them out of the full list.
    std::vector<std::string> conditions;
    for (const std::string& s : texts(made))
        if (s.find("q") != std::string::npos) conditions.push_back(s);
    // The late world from end - 2 on, the early one up to start + 2, and
    // between them p as end - 2 writes it.
    EXPECT_EQ(conditions, sorted({"((end - 2), (end - 1)] ((not p) or q)",
                                  "[(start + 1), (start + 2)] ((not p_sigma) or q)", "((start + 2), (end - 2)] q"}));
}

// Two writes of one sigma or lock reference at one time, or a write inside
// the action's own lock of the reference, made from statements at different
// times, put both writes of the fluent at one instant at some duration of
// the interval: the action never runs. The action's own double effect stays
// as it is.
TEST_F(TemporalUncertaintyTest, WritesThatMeetAtADurationOfTheIntervalNeverRun) {
    struct Case {
        const char* name;
        std::vector<Node*> statements;
        std::vector<std::string> expected;
        std::string warning;
    };
    // In the third case [3, 5] puts the effect at end - 3 somewhere from the start to start + 2,
    // and p is locked over that span, so the write at start + 1 falls inside. The two writes meet
    // at duration 1 + 3 = 4, which lies in the interval and is named in the warning. In the last
    // case both writes are at the end whatever the duration is. The clash is there in the input
    // already, so neither [start] false nor a warning is added.
    const Case cases[] = {
        {"start + l beside the end",
         {in_range(2, 4), at_time(s(2), assign(p, f())), at_time(end(), assign(p, t()))},
         {"(duration := 4)", "[(start + 2)] (p := false)", "[(start + 2)] (p_sigma := false)", "[end] (p := true)",
          "((start + 2), end] (p_sigma == true)", "[start] false", "[(start + 2)] (not p_lock)",
          "[(start + 2)] (p_lock := false)", "[(start + 2)] (p_sigma := true)", "[(start + 2)] (p_lock := true)",
          "[end] (p_lock := false)"},
         "Action a never runs: at duration 2, [(start + 2)] (p := false) and [end] (p := true) happen at the "
         "same time"},
        {"the start beside the end with a lower bound of 0",
         {in_range(0, 4), at_time(start(), assign(p, f())), at_time(end(), assign(p, t()))},
         {"(duration := 4)", "[start] (p := false)", "[start] (p_sigma := true)", "[end] (p := true)",
          "(all] (p_sigma == true)", "[start] false", "[start] (p_sigma := false)", "[start] (not p_lock)",
          "[start] (p_lock := false)", "[start] (p_lock := true)", "[end] (p_lock := false)"},
         "Action a never runs: at duration 0, [end] (p := true) and [start] (p := false) happen at the same "
         "time"},
        {"start + k inside the window of end - k",
         {in_range(3, 5), at_time(s(1), assign(p, f())), at_time(e(3), assign(p, t()))},
         {"(duration := 5)", "[(start + 1)] (p := false)", "[(start + 1)] (p_sigma := false)",
          "[(start + 1)] (not p_lock)", "[(start + 1)] (p_lock := false)", "[(end - 3)] (p := true)",
          "[start] (p_sigma := true)", "(start, (end - 3)] (p_sigma == true)", "[start] (not p_lock)",
          "[start] (p_lock := true)", "[(start + 2)] (p_lock := false)", "[start] false"},
         "Action a never runs: at duration 4, [(start + 1)] (p := false) and [(end - 3)] (p := true) happen "
         "at the same time"},
        {"the action's own double effect",
         {in_range(2, 4), at_time(end(), assign(p, f())), at_time(end(), assign(p, t()))},
         {"(duration := 4)", "[(start + 2)] (p_sigma := false)", "[(start + 2)] (p_sigma := true)",
          "[end] (p := false)", "[end] (p := true)", "((start + 2), end] (p_sigma == false)",
          "((start + 2), end] (p_sigma == true)", "[(start + 2)] (not p_lock)", "[(start + 2)] (p_lock := true)",
          "[end] (p_lock := false)"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t warnings = env.warnings.size();
        TemporalUncertaintyCompiler compiler(problem({action("a", c.statements)}));
        EXPECT_EQ(texts(compile(compiler)->actions.at("a")), sorted(c.expected));
        // An empty warning in the table means that the count must not grow. The assertion also
        // guards the index used below.
        ASSERT_EQ(env.warnings.size(), warnings + (c.warning.empty() ? 0 : 1));
        if (!c.warning.empty()) {
            // The full text is compared, so the duration at which the writes meet and the order in
            // which the two statements are named are fixed as well.
            EXPECT_EQ(env.warnings.at(warnings), c.warning);
        }
    }
}

TEST_F(TemporalUncertaintyTest, ContainsStaysOneStatementOverEveryCombination) {
    // A contains condition needs one instant where it holds, whichever
    // duration occurs: its body becomes the conjunction of the combinations,
    // in an action and at the problem level alike, labelled or not (a label
    // names one requirement).
    auto contains = [&](const std::string& label, Node* body) {
        // The interval from start to end prints as [all]. A label that is not empty prints after
        // the word contains, as in "contains l:".
        return ef.make_temporal_expression(ef.make_contains(ef.make_closed_interval(start(), end()), nullptr, label),
                                           body);
    };
    // Because p is written at the uncertain end of this action, p and p_sigma may differ for a
    // while. Two separate contains conditions could then be met at two different instants, so the
    // reader has to find one instant for (p and p_sigma). No action writes q, and its condition
    // stays as it is.
    auto writer = action("writer", {in_range(2, 3), at_time(end(), assign(p, t()))});
    auto reader = action("reader", {contains("l", ref(p)), contains("", ref(p)), contains("k", ref(q))});
    TemporalUncertaintyCompiler compiler(problem({writer, reader}, {}, {contains("g", ref(p))}));
    auto result = compile(compiler);
    EXPECT_EQ(texts(result->actions.at("reader")),
              sorted({"[all] contains l: (p and p_sigma)", "[all] contains (p and p_sigma)", "[all] contains k: q"}));
    EXPECT_EQ(statement_texts(result), sorted({"[all] contains g: (p and p_sigma)", "[start] (p_lock := false)"}));
}

// The instants that every run's interval of a contains condition shares may
// be one instant: the condition stays a contains over that span, which a
// point interval could not hold.
TEST_F(TemporalUncertaintyTest, ContainsOverTheSharedInstantsOfEveryRun) {
    // A run of duration 1 has the interval [start, start] and one of duration 3 has [start, start
    // + 2]. The start is the one instant they share, printed as [start, start].
    auto a = action("a", {in_range(1, 3), ef.make_temporal_expression(
                                              ef.make_contains(ef.make_closed_interval(start(), e(1)), nullptr, ""),
                                              ref(q))});
    TemporalUncertaintyCompiler compiler(problem({a}));
    EXPECT_EQ(texts(compile(compiler)->actions.at("a")), sorted({"(duration := 3)", "[start, start] contains q"}));
}

TEST_F(TemporalUncertaintyTest, ParametersAreFreshAndSigmaFluentsKeepTheirArgumentsAndBounds) {
    // It has the same name as the parameter of at, so texts can't tell old and new parameters
    // apart and the checks below compare pointers.
    auto rob = std::make_shared<ParameterImpl>("r", robot);
    Node* r_ref = ef.make_parameter_reference(rob);
    auto move = action("move", {in_range(2, 5), at_time(end(), ef.make_assign(ef.make_fluent_reference(at, {r_ref}), t()))},
                       {rob});
    TemporalUncertaintyCompiler compiler(problem({move}));
    auto made = compile(compiler)->actions.at("move");
    // The lock takes the robot as its argument just as the sigma fluent does, so a move of one
    // robot does not lock at for another.
    EXPECT_EQ(texts(made), sorted({"(duration := 5)", "[(start + 2)] (at_sigma(r) := true)", "[end] (at(r) := true)",
                                   "((start + 2), end] (at_sigma(r) == true)", "[(start + 2)] (not at_lock(r))",
                                   "[(start + 2)] (at_lock(r) := true)", "[end] (at_lock(r) := false)"}));
    ASSERT_EQ(made->parameters().size(), 1u);
    // The compiled action has a parameter object of its own under the old name. Its expressions
    // must refer to that object and not to rob, which belongs to the input action.
    EXPECT_NE(made->parameters()[0], rob);
    EXPECT_EQ(made->parameters()[0]->name(), "r");
    auto sigma = compiler.get_fluent_to_sigma().at(at);
    ASSERT_EQ(sigma->parameters().size(), 1u);
    // The same holds for the fluents: the sigma fluent has the signature of at but does not share
    // its parameter object.
    EXPECT_NE(sigma->parameters()[0], at->parameters()[0]);
    Node* new_r = ef.make_parameter_reference(made->parameters()[0]);
    // Looks the sigma write up as a node, which shows what its text cannot: the argument is the
    // compiled action's parameter.
    EXPECT_EQ(made->expressions.count(ef.make_temporal_expression(
                  ef.make_point_interval(ef.make_plus(start(), ef.make_integer_constant(2))),
                  ef.make_assign(ef.make_fluent_reference(sigma, {new_r}), t()))),
              1u);
}

TEST_F(TemporalUncertaintyTest, OneSigmaFluentPerFluentWhateverItsWriters) {
    // The windows differ, as this action writes the sigma fluent at start + 2 and b writes it at
    // start + 1. Both use the same p_sigma and the same p_lock, so neither can write p inside the
    // other's window.
    auto a = action("a", {in_range(2, 5), at_time(end(), assign(p, t()))});
    auto b = action("b", {in_range(1, 3), at_time(end(), assign(p, f()))});
    TemporalUncertaintyCompiler compiler(problem({a, b}));
    auto result = compile(compiler);
    EXPECT_EQ(compiler.get_sigma_fluents().size(), 1u);
    // at, q, r and x come along from problem(). Nothing writes them at an uncertain end, so they
    // gain neither a sigma fluent nor a lock.
    EXPECT_EQ(fluent_names(result), (std::vector<std::string>{"at", "p", "p_lock", "p_sigma", "q", "r", "x"}));
    EXPECT_EQ(texts(result->actions.at("b")),
              sorted({"(duration := 3)", "[(start + 1)] (p_sigma := false)", "[end] (p := false)",
                      "((start + 1), end] (p_sigma == false)", "[(start + 1)] (not p_lock)",
                      "[(start + 1)] (p_lock := true)", "[end] (p_lock := false)"}));
}

TEST_F(TemporalUncertaintyTest, CertainProblemsKeepTheirExpressionsOnNewParameters) {
    auto rob = std::make_shared<ParameterImpl>("r", robot);
    Node* at_r = ef.make_fluent_reference(at, {ef.make_parameter_reference(rob)});
    // A duration fixed by an equality is not an in-assignment. It stays (duration == 4) and is not
    // turned into (duration := 4).
    auto a = action("a", {dur_eq(4), at_time(start(), at_r), at_time(end(), assign(p, t()))}, {rob});
    auto holder = mf.make_user_type("holder");
    // A type that owns a constant is accepted and passed on as the same object, while a type that
    // owns a fluent is refused, as RefusedProblems checks.
    holder->constants["limit"] = mf.make_constant("limit", boolean, {}, {}, {});
    auto input = mf.make_problem_instance({a}, {p, at}, {}, {r1}, {robot, holder}, {at_time(start(), assign(p, f()))},
                                          {}, {});
    TemporalUncertaintyCompiler compiler(input);
    auto result = compile(compiler);
    auto made = result->actions.at("a");
    EXPECT_EQ(texts(made), sorted({"(duration == 4)", "[start] at(r)", "[end] (p := true)"}));
    EXPECT_NE(made->parameters()[0], rob);
    // The condition still prints as at(r) after compiling, so this lookup is what shows that it
    // moved from rob to the new parameter.
    EXPECT_EQ(made->expressions.count(
                  at_time(start(), ef.make_fluent_reference(at, {ef.make_parameter_reference(made->parameters()[0])}))),
              1u);
    EXPECT_TRUE(compiler.get_sigma_fluents().empty());
    // Without sigma fluents there is nothing to copy or to lock, so the problem's statements come
    // through equal to the input, with no lock statement added.
    EXPECT_EQ(result->expressions, input->expressions);
    EXPECT_EQ(result->user_types.at("holder"), holder);
}

TEST_F(TemporalUncertaintyTest, AnInAssignmentAfterTheFirstIsReplacedOrDropped) {
    // The first in-assignment (by creation) has equal bounds, so the action is
    // not strictly uncertain and the second one, with distinct bounds, is dropped.
    Node* first = in_range(3, 3);
    // The order of these two declarations counts: were this node created before `first`, [1, 4]
    // would be the interval that decides, and the action would be uncertain.
    Node* second = at_time(start(), in_range(1, 4));
    auto a = action("a", {first, second});
    TemporalUncertaintyCompiler compiler(problem({a}));
    EXPECT_EQ(texts(compile(compiler)->actions.at("a")), sorted({"(duration := 3)"}));
}

TEST_F(TemporalUncertaintyTest, RefusedProblems) {
    // An in-assignment may stand alone or directly inside a temporal expression. As an operand of
    // a conjunction it is refused, whether the rest of the action is certain or uncertain.
    auto nested = [&] { return ef.make_and(ref(q), in_range(1, 4)); };
    auto holder = mf.make_user_type("holder");
    holder->fluents["inner"] = mf.make_fluent("inner", boolean, {}, {});
    auto sim = std::make_shared<SimulatedEffectImpl>();
    // The effect is timed at the end, so with an interval such as [1, 4] its instant depends on
    // the duration, which is what the message reports.
    sim->timing = ef.make_point_interval(end());
    sim->fluents = {ref(q)};
    // Both metrics give the action a cost, so the refusal comes from their number and not from a
    // missing cost.
    auto two_costs = [&](const ActionPtr& a) {
        auto m1 = std::make_shared<MinimizeActionCost>();
        m1->add_cost(a, ef.make_integer_constant(1));
        auto m2 = std::make_shared<MinimizeActionCost>();
        m2->add_cost(a, ef.make_integer_constant(1));
        return std::vector<std::shared_ptr<PlanQualityMetric>>{m1, m2};
    };
    struct Case {
        const char* name;
        // A function and not a finished problem, so a case's problem is built in its own turn of
        // the loop and under its own trace.
        std::function<std::shared_ptr<ProblemInstanceImpl>()> make;
        std::string message;
    };
    const Case cases[] = {
        {"duration assigned at an uncertain end",
         [&] { return problem({action("a", {in_range(1, 4), at_time(end(), ef.make_assign(duration(), num(3)))})}); },
         "InternalError: Found an an assignemnt with no fluent on the LHS"},
        {"user type with fluents",
         [&] { return mf.make_problem_instance({}, {p}, {}, {}, {holder}, {}, {}, {}); },
         "InternalError: The compile away uncertainty phase can be only applied to flattened models! "
         "(temporal-uncertainty-compiler: the type holder owns the fluent inner; flatten first (the flattener transformer))"},
        {"two cost metrics",
         [&] {
             auto a = action("a", {in_range(1, 4)});
             return problem({a}, two_costs(a));
         },
         "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
        {"a simulated effect at an uncertain end",
         [&] { return problem({action("a", {in_range(1, 4), at_time(end(), assign(p, t()))}, {}, {sim})}); },
         "InternalError: Action a cannot be checked for every duration it may take: the simulated effect of action a "
         "on q at [end] happens at a time its duration decides"},
        {"action without cost",
         [&] {
             // The metric has no entry for either action; the message names a.
             auto costs = std::make_shared<MinimizeActionCost>();
             return problem({action("a", {in_range(1, 4)}), action("b", {})}, {costs});
         },
         "InternalError: The following action does not have a cost: a"},
        {"in-assignment inside a conjunction of a certain action",
         [&] { return problem({action("a", {nested()})}); },
         "InternalError: Found a duration in-assignment nested inside another expression: (q and (duration :in [1, 4]))"},
        {"in-assignment inside a conjunction of an uncertain action",
         [&] { return problem({action("a", {in_range(2, 5), nested()})}); },
         "InternalError: Found a duration in-assignment nested inside another expression: (q and (duration :in [1, 4]))"},
        {"an own condition between two own writes that the duration may reorder",
         [&] {
             // The write at end - 2 takes its value from q. With [2, 5] this leaves a gap from
             // start + 2 to end - 2 in which neither p nor p_sigma shows the run's state, and
             // there is no constant to use in their place.
             // OwnConditionsBetweenTwoOwnWritesReadTheirConstants has the same times with constant
             // values and is accepted.
             return problem({action("a", {in_range(2, 5), at_time(e(2), assign(p, ref(q))),
                                          at_time(end(), assign(p, f())), at_time(e(1), ref(p))})});
         },
         "InternalError: Action a cannot be checked for every duration it may take: over ((start + 2), (end - 2)], "
         "[(end - 1)] p may read a value between two of the action's own writes"},
        {"an own contains condition over a fluent written twice from the end",
         [&] {
             // Both writes are constants here, yet that does not help: a contains condition stays
             // one statement with one body and is not split over time like an ordinary condition.
             return problem({action("a", {in_range(2, 5), at_time(e(2), assign(p, t())), at_time(end(), assign(p, f())),
                                          ef.make_temporal_expression(
                                              ef.make_contains(ef.make_closed_interval(start(), end()), nullptr, ""),
                                              ref(p))})});
         },
         "InternalError: Action a cannot run for every duration it may take: [all] contains p reads p, which the "
         "action writes more than once from its end"},
        {"an own contains condition whose interval moves with the duration",
         [&] {
             // At duration 2 the interval covers 1 to 2 after the start, at duration 4 it covers 3
             // to 4. No instant belongs to both, so no single span could serve each run.
             return problem({action("a", {in_range(2, 4), ef.make_temporal_expression(
                                                              ef.make_contains(ef.make_closed_interval(e(1), end()),
                                                                               nullptr, ""),
                                                              ref(q))})});
         },
         "InternalError: Action a cannot run for every duration it may take: its runs share no instant of "
         "[(end - 1), end] contains q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporalUncertaintyCompiler compiler(c.make());
        // The compiler is constructed outside error_text, so the refusal has to come from
        // do_computation. A problem that is accepted gives "", which matches none of the messages.
        EXPECT_EQ(error_text<RuvelError>([&] { compiler.do_computation(); }), c.message);
    }
}

TEST_F(TemporalUncertaintyTest, CostMetricComesLastAndFollowsTheNewParameters) {
    auto rob = std::make_shared<ParameterImpl>("r", robot);
    auto cost_fluent = mf.make_fluent("cost", mf.make_integer_type(), {}, {rob});
    // The action has a parameter apart from rob, the cost fluent's own, and its cost is written
    // over it. After compiling, the cost has to refer to the compiled action's parameter.
    auto a_param = std::make_shared<ParameterImpl>("r", robot);
    auto a = action("a", {in_range(1, 4)}, {a_param});
    auto costs = std::make_shared<MinimizeActionCost>();
    costs->add_cost(a, ef.make_fluent_reference(cost_fluent, {ef.make_parameter_reference(a_param)}));
    auto makespan = std::make_shared<MinimizeMakespan>();
    // The cost metric goes in first and comes out last. It is rebuilt for the new actions, while
    // the makespan metric is passed on as the same object.
    auto input = mf.make_problem_instance({a}, {cost_fluent}, {}, {r1}, {robot}, {}, {}, {costs, makespan});
    TemporalUncertaintyCompiler compiler(input);
    auto result = compile(compiler);
    ASSERT_EQ(result->metrics.size(), 2u);
    EXPECT_EQ(result->metrics[0], makespan);
    // The static cast below is not checked at run time, so the kind is asserted before it.
    ASSERT_EQ(result->metrics[1]->kind, MINIMIZE_ACTION_COST);
    auto made = result->actions.at("a");
    const auto& new_costs = std::static_pointer_cast<MinimizeActionCost>(result->metrics[1])->costs;
    ASSERT_EQ(new_costs.size(), 1u);
    // Compared as nodes. By text, a cost that was still written over a_param would look just the
    // same.
    EXPECT_EQ(new_costs.at(made),
              ef.make_fluent_reference(cost_fluent, {ef.make_parameter_reference(made->parameters()[0])}));
}

TEST_F(TemporalUncertaintyTest, AppliedByName) {
    auto a = action("a", {in_range(2, 5), at_time(end(), assign(p, t()))});
    std::vector<std::shared_ptr<BasicTransformer>> chain;
    // The transformer is chosen by its name, and chain receives the object that ran, so its class
    // can be checked.
    auto result = apply_transformers(env, {"temporal-uncertainty-compiler"}, problem({a}), &chain);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<TemporalUncertaintyCompiler>(chain[0]));
    EXPECT_EQ(result->fluents.count("p_sigma"), 1u);
}

// Mapping plans: a is strictly uncertain ([2, 5], p assigned at its end), b is not.
class TemporalUncertaintyMappingTest : public TemporalUncertaintyTest {
protected:
    // do_computation has to run before the maps are read. p is the one fluent written at an
    // uncertain end, so sigma is the copy of p, and g stays an ordinary fluent for the post
    // condition cases.
    TemporalUncertaintyMappingTest() {
        auto num_type = mf.make_integer_type();
        g = mf.make_fluent("g", num_type, {}, {});
        a = action("a", {in_range(2, 5), at_time(end(), assign(p, t()))});
        b = action("b", {at_time(start(), ref(q)), dur_eq(3)});
        compiler = std::make_unique<TemporalUncertaintyCompiler>(problem_of({a, b}, {p, q, g}));
        compiler->do_computation();
        new_a = compiler->get_old_to_new_action().at(a);
        new_b = compiler->get_old_to_new_action().at(b);
        sigma = compiler->get_fluent_to_sigma().at(p);
    }

    static std::vector<std::string> lines(const TimeTriggeredPlan& plan) { return plan_lines(plan); }
    // Steps made here carry the instance r1, which plan_lines would print as " instance". Expected
    // lines without that word show that the mapping drops it.
    std::shared_ptr<TimeTriggeredStep> step(int time, ActionPtr act, int dur, Node* post = nullptr) {
        return std::make_shared<TimeTriggeredStep>(rational(time), act, std::vector<Node*>{}, rational(dur), post, r1);
    }

    std::shared_ptr<FluentImpl> g, sigma;
    ActionPtr a, b, new_a, new_b;
    // Held by pointer because the compiler is built in the constructor's body, after the actions
    // it needs.
    std::unique_ptr<TemporalUncertaintyCompiler> compiler;
};

TEST_F(TemporalUncertaintyMappingTest, TimeTriggeredPlansMapBackAndForward) {
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(step(0, new_a, 5));
    // The post condition asks for p and for its sigma fluent. After mapping back just the equality
    // over p is left, still inside a conjunction of one operand, hence the doubled parentheses in
    // the expected line.
    plan->add_step(step(0, new_b, 3, ef.make_and({ef.make_equals(ref(p), t()), ef.make_equals(ref(sigma), t())})));
    // A step without a duration comes back with duration 0, so its line reads "4 b 0 null" and not
    // "4 b - null".
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(4), new_b, std::vector<Node*>{}, nullptr, nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler->map_back(plan));
    ASSERT_TRUE(back);
    // The uncertain step keeps the duration its plan was made for.
    EXPECT_EQ(lines(*back), (std::vector<std::string>{"0 a 5 null", "0 b 3 ((p == true))", "4 b 0 null"}));

    auto input = std::make_shared<TimeTriggeredPlan>(env);
    // 4 lies in [2, 5] and is carried forward as 5, and the post condition on p is dropped. The
    // step of b without a duration stays without one in this direction.
    input->add_step(step(1, a, 4, ref(p)));
    input->add_step(std::make_shared<TimeTriggeredStep>(rational(2), b, std::vector<Node*>{}, nullptr, nullptr));
    auto forward = compiler->map_forward(input);
    EXPECT_EQ(lines(*forward), (std::vector<std::string>{"1 a 5 null", "2 b - null"}));
    // The old and the new action share the name a, so the printed line can't show which of them
    // the step holds.
    EXPECT_EQ(forward->steps().at(rational(1))[0]->action(), new_a);

    // A plan without steps maps to an empty plan in both directions and raises no error.
    auto empty = std::make_shared<TimeTriggeredPlan>(env);
    EXPECT_EQ(compiler->map_back(empty)->size(), 0u);
    EXPECT_EQ(compiler->map_forward(empty)->size(), 0u);
}

// The compiled action runs for the upper bound, and a plan for it works for
// every duration of the interval: a step of the uncertain action that states
// no duration, or one in [2, 5], is carried forward as 5; any other duration
// stays, to be refused against the fixed one.
TEST_F(TemporalUncertaintyMappingTest, UncertainStepsMapForwardToTheUpperBound) {
    struct Case {
        std::optional<int> duration;
        std::string expected;
    };
    // 2 and 5 are the bounds themselves and count as inside; 1 and 6 are the nearest integers
    // outside and come through unchanged.
    const Case cases[] = {{std::nullopt, "0 a 5 null"}, {2, "0 a 5 null"}, {5, "0 a 5 null"},
                          {1, "0 a 1 null"},            {6, "0 a 6 null"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto input = std::make_shared<TimeTriggeredPlan>(env);
        input->add_step(c.duration ? step(0, a, *c.duration)
                                   : std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{},
                                                                         nullptr, nullptr));
        EXPECT_EQ(lines(*compiler->map_forward(input)), std::vector<std::string>{c.expected});
    }
}

TEST_F(TemporalUncertaintyMappingTest, PostConditionsLoseTheirSigmaConjuncts) {
    Node* two = ef.make_integer_constant(2);
    Node* p1 = ef.make_equals(ref(p), t());
    Node* s1 = ef.make_equals(ref(sigma), t());
    Node* g2 = ef.make_equals(ref(g), two);
    struct Case {
        const char* name;
        Node* post;
        std::string expected;
    };
    // An operand leaves when it is a sigma fluent, the negation of one, or an equality with one on
    // either side. The others stay, in their order. When nothing stays, the result is a
    // conjunction without operands, which the table writes as "".
    const Case cases[] = {
        {"mixed conjunction", ef.make_and({p1, s1, g2}), "(p == true) and (g == 2)"},
        {"only sigma conjuncts", ef.make_and({s1}), ""},
        {"single equality over a sigma fluent", s1, ""},
        {"single equality over another fluent", g2, "(g == 2)"},
        {"operands without operands stay", ef.make_and({t(), ref(q), s1}), "true and q"},
        {"a bare sigma fluent leaves", ef.make_and({t(), ref(sigma)}), "true"},
        {"a negated sigma fluent leaves", ef.make_and({ef.make_not(ref(sigma)), ref(q)}), "q"},
        {"a single bare sigma fluent leaves", ref(sigma), ""},
        {"a sigma fluent on the right of an equality leaves", ef.make_and({ef.make_equals(t(), ref(sigma)), g2}),
         "(g == 2)"},
        {"a constant on the left of another fluent stays", ef.make_and({ef.make_equals(two, ref(g))}), "(2 == g)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        // The step belongs to b, whose duration is certain. Its sigma conjuncts leave all the
        // same, as p_sigma does not exist in the input problem.
        plan->add_step(step(0, new_b, 3, c.post));
        auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler->map_back(plan));
        Node* post = back->steps().begin()->second[0]->post_condition();
        // A conjunction comes back even for a single equality such as g == 2, or when no operand
        // is left. The loop below relies on that, since it walks the operands.
        ASSERT_TRUE(ef.is_and(post));
        std::string joined;
        for (Node* operand : *post) joined += (joined.empty() ? "" : " and ") + text(operand);
        EXPECT_EQ(joined, c.expected);
    }
}

TEST_F(TemporalUncertaintyMappingTest, PartialOrderPlansKeepPrecedences) {
    auto plan = std::make_shared<POTPlan>(env);
    // This step has a duration and an instance while the next one has neither, so both forms pass
    // through the mapping.
    auto sa = plan->add_step(rational(1), new_a, {}, rational(5), nullptr, r1);
    auto sb = plan->add_step(rational(2), new_b, {}, nullptr, nullptr);
    plan->add_precedence(sa, sb);
    auto back = std::dynamic_pointer_cast<POTPlan>(compiler->map_back(plan));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    POTPlan::StepPtr ba, bb;
    std::set<unsigned long> ids;
    // The steps are told apart by their action, so the test does not depend on the order in which
    // the mapped plan yields them.
    for (const auto& s : back->steps()) {
        (s->action == a ? ba : bb) = s;
        ids.insert(s->id);
        EXPECT_FALSE(s->instance);
    }
    EXPECT_EQ(ids, (std::set<unsigned long>{1, 2}));
    ASSERT_TRUE(ba && bb);
    EXPECT_TRUE(ba->has_duration);
    EXPECT_EQ(ba->duration, rational(5));
    // As with time-triggered plans, a missing duration comes back as an explicit 0.
    EXPECT_TRUE(bb->has_duration);
    EXPECT_EQ(bb->duration, rational(0));
    EXPECT_EQ(bb->action, b);
    // The precedence has to join the new steps, so it is looked up with the steps of the mapped
    // plan and not with sa and sb.
    EXPECT_EQ(back->predecessors_of(bb), POTPlan::StepSet{ba});
    EXPECT_TRUE(back->predecessors_of(ba).empty());
}

TEST_F(TemporalUncertaintyMappingTest, SingleActionsAndUnknownActions) {
    // For a single action the parameters are handed on as they are, even here where new_a has
    // none, and the instance is dropped.
    auto [instance, back_action, params] = compiler->map_back(r1, new_a, {ref(p)});
    EXPECT_FALSE(instance);
    EXPECT_EQ(back_action, a);
    EXPECT_EQ(params, std::vector<Node*>{ref(p)});
    // Mapping forward returns a list of images. A known action has one, which holds the compiled
    // action and a null fourth element.
    auto images = compiler->map_forward(r1, b, {});
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(std::get<1>(images[0]), new_b);
    EXPECT_EQ(std::get<3>(images[0]), nullptr);

    auto stranger = action("stranger", {});
    // An unknown action is no error in this overload: the entry returned has a null action, so a
    // caller has to check for it. Mapping the same action back raises, and so does mapping a plan
    // that holds it.
    EXPECT_FALSE(std::get<1>(compiler->map_forward(nullptr, stranger, {})[0]));
    const std::string unknown = "InternalError: Found an action that is unknown to the temporal uncertainty compiler!";
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(nullptr, stranger, {}); }), unknown);
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(step(0, stranger, 1));
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(tt); }), unknown);
    // Mapping a whole plan forward reports an unknown action with a text of its own, different
    // from `unknown`.
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_forward(tt); }),
              "InternalError: Found an action that is unknown to the compiler!");
    auto pot = std::make_shared<POTPlan>(env);
    pot->add_step(rational(0), stranger, {}, nullptr, nullptr);
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(pot); }), unknown);
    // The typed null pointers select the overloads for plans. A null plan matches no plan kind and
    // is reported as an unknown one.
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the temporal uncertainty compiler");
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_forward(std::shared_ptr<TimeTriggeredPlan>()); }),
              "InternalError: Unknown plan kind to be converted by the temporal uncertainty compiler");
}

}  // namespace
}  // namespace ruvel::model::testing
