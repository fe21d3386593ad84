/*
 * Tests the compiler that removes contains statements, which ask that a condition hold at some
 * moment of a window. Such a window becomes a fluent that is true while it is open, a goal fluent
 * that records success, and an auxiliary action that sets the goal; a window of one instant
 * becomes a plain condition. The tests build a problem, run do_computation, and compare the
 * printed statements of the result, sorted, with expected texts. The later tests build plans from
 * the result's actions and send them through map_back of the same compiler object, which must have
 * done its computation first.
 */
#include "compilers/contains_compiler.h"
#include "compilers/transformer_factory.h"

#include <map>
#include <set>

#include "model/partial_order_temporal_plan.h"
#include "model/time_triggered_plan.h"
#include "parsers/anml_test_support.h"
#include "temporal_compiler_fixture.h"

namespace ruvel::model::testing {
namespace {

// Adds to the temporal fixture what contains statements need: windows with a label or duration,
// references to labels, and problems with label orderings. Expected values are texts, so a change
// in how expressions are printed breaks these tests as well.
class ContainsCompilerTest : public TemporalCompilerTest {
protected:
    Node* i(int v) { return ef.make_integer_constant(v); }
    // window contains [duration] label: body
    Node* contains(Node* window, Node* body, const std::string& label = "", Node* dur = nullptr) {
        // The factory takes the duration before the label, the reverse of this helper's
        // parameters. A null duration stands for a contains without one, the form the compiler
        // accepts.
        return ef.make_temporal_expression(ef.make_contains(window, dur, label), body);
    }
    Node* label(const std::string& name) { return ef.make_label_reference(name); }

    std::shared_ptr<ProblemInstanceImpl> make(const std::vector<Node*>& statements,
                                              const std::vector<std::pair<Node*, Node*>>& orderings = {},
                                              const std::vector<ActionPtr>& actions = {}) {
        // All four fluents are declared whether or not a statement uses them, so p, q, r and x
        // turn up in every list of fluent names expected from a problem made here.
        return mf.make_problem_instance(actions, {p, q, r, x}, {}, {}, {}, statements, orderings, {});
    }
    static std::vector<std::string> statement_texts(const std::shared_ptr<ProblemInstanceImpl>& prob) {
        // Sorted because the expressions are kept in an order that depends on when their nodes
        // were made; expected lists go through the same sort before they are compared.
        std::vector<std::string> out;
        for (Node* n : prob->expressions) out.push_back(text(n));
        return sorted(out);
    }
    // Not sorted here: the expected lists rely on the container's name order, in which the
    // generated names come first because an underscore sorts before lowercase letters.
    static std::vector<std::string> fluent_names(const std::shared_ptr<ProblemInstanceImpl>& prob) {
        std::vector<std::string> names;
        for (const auto& [name, _] : prob->fluents) names.push_back(name);
        return names;
    }
    // The order is fixed: the result problem is there to fetch only once do_computation has run.
    // The compiler is taken by reference because the tests go on to ask it for its auxiliary
    // actions and fluents.
    std::shared_ptr<ProblemInstanceImpl> compile(ContainsCompiler& compiler) {
        compiler.do_computation();
        return compiler.get_result_problem();
    }
};

TEST_F(ContainsCompilerTest, LabelledWindowBecomesFluentsTimedEffectsGoalAndAction) {
    // Traced through the result: the active fluent is false at the start, true from 10 and false
    // again from 20. The auxiliary action can start only while it is true and p holds, and then
    // sets the goal fluent, which the plan must have true at its end. So a plan exists only if p
    // holds somewhere in the window.
    ContainsCompiler compiler(make({contains(ef.make_closed_interval(i(10), i(20)), ref(p), "L")}));
    auto result = compile(compiler);
    EXPECT_EQ(fluent_names(result),
              (std::vector<std::string>{"__contains_active_0", "__contains_goal_0", "p", "q", "r", "x"}));
    EXPECT_EQ(statement_texts(result), sorted({"[10] (__contains_active_0 := true)",
                                               "[20] (__contains_active_0 := false)",
                                               "[start] (__contains_active_0 := false)",
                                               "[start] (__contains_goal_0 := false)", "[end] __contains_goal_0"}));
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"__contains_action_0"}));
    // The test for a goal not yet reached keeps the auxiliary action from being applied again once
    // it has succeeded. It has no parameters because a statement of the problem has none to pass
    // on.
    auto aux = result->actions.at("__contains_action_0");
    EXPECT_EQ(texts(aux), sorted({"[start] (__contains_active_0 and (not __contains_goal_0) and p)",
                                  "[start] (__contains_goal_0 := true)", "(duration := 1)"}));
    EXPECT_TRUE(aux->parameters().empty());
    EXPECT_EQ(compiler.get_contains_actions(), std::unordered_set<ActionPtr>{aux});
    // The compiler hands out references to the fluents, not the fluents themselves. The sets
    // compare pointers, which works because the factory returns the same node when an equal
    // reference is made again.
    EXPECT_EQ(compiler.get_contains_fluents(),
              (std::unordered_set<Node*>{ref(result->fluents.at("__contains_active_0")),
                                         ref(result->fluents.at("__contains_goal_0"))}));
    // No contains statement is left that a label could name, so the result must not carry the
    // label L along.
    EXPECT_TRUE(result->labels.empty());
}

TEST_F(ContainsCompilerTest, WindowBoundsDecideTheTimedEffects) {
    struct Case {
        const char* name;
        Node* window;
        std::vector<std::string> expected;
    };
    const std::string goal_false = "[start] (__contains_goal_0 := false)";
    const std::string goal_end = "[end] __contains_goal_0";
    // A window that opens at the start, or at time 0 written as an integer or a rational, gets no
    // separate initial false for its active fluent. That effect would fall on the same instant as
    // the one that sets it to true. The goal fluent still starts false in each case.
    const Case cases[] = {
        {"from start", ef.make_closed_interval(start(), i(5)),
         {"[start] (__contains_active_0 := true)", "[5] (__contains_active_0 := false)", goal_false, goal_end}},
        // Nothing happens after the plan's end: a window open to it is not closed.
        {"from integer zero to the end", ef.make_open_interval(i(0), end()),
         {"[0] (__contains_active_0 := true)", goal_false, goal_end}},
        {"over the whole plan", ef.make_closed_interval(start(), end()),
         {"[start] (__contains_active_0 := true)", goal_false, goal_end}},
        {"from rational zero", ef.make_closed_interval(num(0), i(5)),
         {"[0.0] (__contains_active_0 := true)", "[5] (__contains_active_0 := false)", goal_false, goal_end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new compiler for each case starts the numbering again, so each expected text can use
        // the number 0.
        ContainsCompiler compiler(make({contains(c.window, ref(p))}));
        EXPECT_EQ(statement_texts(compile(compiler)), sorted(c.expected));
    }
}

// A window of one instant of the problem holds only the state before that
// instant's effects: the condition is read there, with no fluents or
// auxiliary action; one that leaves its instant out holds none.
TEST_F(ContainsCompilerTest, AProblemsWindowOfOneInstantIsAConditionThere) {
    struct Case {
        const char* name;
        Node* window;
        std::string condition;
    };
    // Bounds are compared by value, not by node: the integer 3 and the rational 3 are one instant,
    // and so are the start and time 0. The condition is placed at the lower bound as it was
    // written, hence [start] and [3]. A window that leaves out its instant becomes the condition
    // false, so the problem has no solution instead of losing the requirement.
    const Case cases[] = {
        {"a point", ef.make_point_interval(i(7)), "[7] p"},
        {"two equal ends", ef.make_closed_interval(start(), start()), "[start] p"},
        {"the start and time 0", ef.make_closed_interval(start(), i(0)), "[start] p"},
        {"an integer and a rational of one value", ef.make_closed_interval(i(3), num(3)), "[3] p"},
        {"open at its end", ef.make_right_open_interval(i(7), i(7)), "[7] p"},
        {"open at its start", ef.make_left_open_interval(i(7), i(7)), "[7] false"},
        {"open at both ends", ef.make_open_interval(end(), end()), "[end] false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContainsCompiler compiler(make({contains(c.window, ref(p))}));
        auto result = compile(compiler);
        // The whole list is compared, so this also shows that no initial value, timed effect or
        // goal at the end was added.
        EXPECT_EQ(statement_texts(result), std::vector<std::string>{c.condition});
        EXPECT_EQ(fluent_names(result), (std::vector<std::string>{"p", "q", "r", "x"}));
        EXPECT_TRUE(result->actions.empty());
        EXPECT_TRUE(compiler.get_contains_fluents().empty());
    }
}

// A window of one instant whose satisfaction another statement reads keeps
// its achieved fluent, which turns true at the instant.
TEST_F(ContainsCompilerTest, AWindowOfOneInstantThatIsReadKeepsItsAchievedFluent) {
    // Creation order gives these windows the numbers 0, 1 and 2. Only window 0 spans more than an
    // instant, so only it gets an active fluent and an auxiliary action. Windows 1 and 2 keep a
    // goal fluent because the label B and the orderings read whether they were met.
    Node* before = contains(ef.make_closed_interval(i(1), i(5)), ref(p), "A");
    Node* instant = contains(ef.make_closed_interval(i(7), i(7)), ref(q), "B");
    Node* first = contains(ef.make_point_interval(start()), ref(r), "C");
    ContainsCompiler compiler(
        make({before, instant, first, closed(label("B"), end(), ref(x))}, {{before, instant}, {first, before}}));
    auto result = compile(compiler);
    EXPECT_EQ(fluent_names(result), (std::vector<std::string>{"__contains_active_0", "__contains_goal_0",
                                                              "__contains_goal_1", "__contains_goal_2", "p", "q",
                                                              "r", "x"}));
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"__contains_action_0"}));
    // The ordering that puts C before A adds C's goal fluent to the conditions of A's auxiliary
    // action. In the same way, the condition of B at 7 also asks for the goal fluent of A.
    EXPECT_EQ(texts(result->actions.at("__contains_action_0")),
              sorted({"[start] (__contains_active_0 and (not __contains_goal_0) and p and __contains_goal_2)",
                      "[start] (__contains_goal_0 := true)", "(duration := 1)"}));
    const auto all = statement_texts(result);
    for (const char* expected : {"[7] (q and __contains_goal_0)", "[start] (__contains_goal_1 := false)",
                                 "[7] (__contains_goal_1 := true)", "[start] r",
                                 "[start] (__contains_goal_2 := true)", "[all] ((not __contains_goal_1) or x)"})
        EXPECT_EQ(std::count(all.begin(), all.end(), expected), 1) << expected;
    // The sum is 5 for window 0 (two initial values, two timed effects, the goal at the end), 3
    // for window 1, 2 for window 2, and 1 for the statement bounded by the label. Window 2 needs
    // no initial false because its fluent turns true at the start itself. Neither one-instant
    // window needs a goal at the end, as its condition must hold anyway.
    EXPECT_EQ(all.size(), 11u);
}

TEST_F(ContainsCompilerTest, StatementsAreNumberedInCreationOrder) {
    // Made first but listed second, and with the later label: it still gets the number 0, so
    // neither the list order nor the label decides. Swapping these two declarations would swap the
    // expected actions.
    Node* second_label_first = contains(ef.make_closed_interval(i(30), i(40)), ref(q), "b");
    Node* first_label_second = contains(ef.make_closed_interval(i(1), i(2)), ref(p), "a");
    ContainsCompiler compiler(make({first_label_second, second_label_first}));
    auto result = compile(compiler);
    EXPECT_EQ(texts(result->actions.at("__contains_action_0")),
              sorted({"[start] (__contains_active_0 and (not __contains_goal_0) and q)",
                      "[start] (__contains_goal_0 := true)", "(duration := 1)"}));
    EXPECT_EQ(texts(result->actions.at("__contains_action_1")),
              sorted({"[start] (__contains_active_1 and (not __contains_goal_1) and p)",
                      "[start] (__contains_goal_1 := true)", "(duration := 1)"}));
}

TEST_F(ContainsCompilerTest, LabelOrderingsAndLabelBoundsUseTheGoalFluents) {
    Node* first = contains(ef.make_closed_interval(i(1), i(5)), ref(p), "A");
    Node* second = contains(ef.make_closed_interval(i(2), i(9)), ref(q), "B");
    // The order matters to the checks at the end of the test, which pick out the entries 5, 6 and
    // 7 as the ones without label bounds.
    std::vector<Node*> statements{first, second,
                                  closed(label("A"), end(), ref(r)),
                                  closed(start(), label("B"), ref(x)),
                                  open(label("A"), label("B"), ref(r)),
                                  closed(i(1), i(4), ref(x)),
                                  at_time(i(3), ref(q)),
                                  ref(p)};
    ContainsCompiler compiler(make(statements, {{first, second}}));
    auto result = compile(compiler);
    // B may succeed only after A has, so B's auxiliary action asks for A's goal fluent. The action
    // of A gets no such condition.
    EXPECT_EQ(texts(result->actions.at("__contains_action_1")),
              sorted({"[start] (__contains_active_1 and (not __contains_goal_1) and q and __contains_goal_0)",
                      "[start] (__contains_goal_1 := true)", "(duration := 1)"}));
    Node* goal0 = ref(result->fluents.at("__contains_goal_0"));
    Node* goal1 = ref(result->fluents.at("__contains_goal_1"));
    EXPECT_EQ(result->label_orderings.size(), 1u);
    // The pair of ordered statements is replaced by the pair of their goal fluents, in the same
    // direction: the statements themselves no longer exist in the result.
    EXPECT_EQ(result->label_orderings.count({goal0, goal1}), 1u);
    const auto all = statement_texts(result);
    // A label bound turns into a clause that must hold throughout the plan. From A on, r holds
    // unless A is still unmet; up to B, x holds unless B is already met; between A and B both
    // exceptions apply. Bounds that are plain times keep their interval, as in [1, 4] x.
    for (const char* expected : {"[all] ((not __contains_goal_0) or r)", "[all] (__contains_goal_1 or x)",
                                 "[all] ((not __contains_goal_0) or __contains_goal_1 or r)", "[1, 4] x", "[3] q", "p"}) {
        EXPECT_EQ(std::count(all.begin(), all.end(), expected), 1) << expected;
    }
    // Statements without label bounds are carried as the same nodes.
    EXPECT_EQ(result->expressions.count(statements[5]), 1u);
    // Looking up the old pointer in the new problem shows that the node was reused and not rebuilt
    // with an equal text.
    EXPECT_EQ(result->expressions.count(statements[6]), 1u);
    EXPECT_EQ(result->expressions.count(statements[7]), 1u);
}

TEST_F(ContainsCompilerTest, ProblemWithoutContainsIsCarriedOver) {
    auto a = action("a", {at_time(start(), ref(p))});
    auto input = make({at_time(start(), assign(p, t())), at_time(end(), ref(q))}, {}, {a});
    ContainsCompiler compiler(input);
    auto result = compile(compiler);
    // Compares pointers: an action without a contains condition is passed on as the same object,
    // which is why plans over it need no translation.
    EXPECT_EQ(result->actions.at("a"), a);
    EXPECT_EQ(result->fluents, input->fluents);
    EXPECT_EQ(result->expressions, input->expressions);
    EXPECT_TRUE(compiler.get_contains_actions().empty());
    EXPECT_TRUE(compiler.get_contains_fluents().empty());
}

TEST_F(ContainsCompilerTest, LabelsThatNameNoContainsStatementAreRefused) {
    Node* window = contains(ef.make_closed_interval(i(1), i(5)), ref(p), "A");
    Node* plain = at_time(start(), ref(q));
    struct Case {
        const char* name;
        std::vector<Node*> statements;
        std::vector<std::pair<Node*, Node*>> orderings;
        std::string message;
    };
    // The messages differ in what they name: an unknown label is given by its name, while an
    // ordering is refused with the text of the statement in it that is not a contains. The last
    // two cases check both places of the pair.
    const Case cases[] = {
        {"unknown label as lower bound", {window, closed(label("Z"), end(), ref(r))}, {},
         "InternalError: Found a label that names no contains statement: Z"},
        {"unknown label as upper bound", {closed(start(), label("Y"), ref(r))}, {},
         "InternalError: Found a label that names no contains statement: Y"},
        {"ordering after a plain statement", {window, plain}, {{window, plain}},
         "InternalError: A label ordering names a statement that is not a contains statement: [start] q"},
        {"ordering before a plain statement", {window, plain}, {{plain, window}},
         "InternalError: A label ordering names a statement that is not a contains statement: [start] q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContainsCompiler compiler(make(c.statements, c.orderings));
        // Only do_computation is wrapped: the constructor has to accept these problems, and an
        // error thrown there would escape the check.
        EXPECT_EQ(error_text<InternalError>([&] { compiler.do_computation(); }), c.message);
    }
}

TEST_F(ContainsCompilerTest, ParsedProblemCompiles) {
    // Covers the path from source text: the window named seen gets 0 and the one named other gets
    // 1. The ordering of their starts arrives as a label ordering, so the second auxiliary action
    // must wait for the first goal fluent.
    auto input = ruvel::testing::parse_anml(env, R"(
fluent boolean door;
action open_door() { duration := 2; [end] door := true; };
[start] door := false;
[10, 30] contains seen: door;
[all] contains other: door;
start(seen) < start(other);
)");
    ContainsCompiler compiler(input);
    auto result = compile(compiler);
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"__contains_action_0", "__contains_action_1", "open_door"}));
    EXPECT_EQ(texts(result->actions.at("__contains_action_0")),
              sorted({"[start] (__contains_active_0 and (not __contains_goal_0) and door)",
                      "[start] (__contains_goal_0 := true)", "(duration := 1)"}));
    EXPECT_EQ(texts(result->actions.at("__contains_action_1")),
              sorted({"[start] (__contains_active_1 and (not __contains_goal_1) and door and __contains_goal_0)",
                      "[start] (__contains_goal_1 := true)", "(duration := 1)"}));
}

// An action's contains condition gets fluents over the action's parameters,
// numbered after the problem's statements; the action, rebuilt, opens and
// checks the window itself, and an auxiliary action over the same parameters
// meets the condition inside the window.
TEST_F(ContainsCompilerTest, ContainsConditionsOfActionsAreCompiledWithTheirAction) {
    auto who = std::make_shared<ParameterImpl>("who", robot);
    Node* at_who = ef.make_fluent_reference(at, {ef.make_parameter_reference(who)});
    Node* whole = contains(ef.make_closed_interval(start(), end()), at_who);
    // Holds the times after start + 1 up to and including end - 1. Together with the window above,
    // which is closed on both sides, it shows how each kind of bound is compiled.
    Node* inner = contains(ef.make_left_open_interval(s(1), e(1)), ref(q));
    auto watch = action("watch", {whole, inner, at_time(end(), assign(p, t()))}, {who});
    auto other = action("other", {at_time(start(), ref(p))});
    // Different costs for the two actions let the checks below tell whether the rebuilt action
    // took over its own cost.
    auto costs = std::make_shared<MinimizeActionCost>();
    costs->add_cost(watch, num(2));
    costs->add_cost(other, num(1));
    auto input = mf.make_problem_instance({watch, other}, {p, q, at}, {}, {r1}, {robot},
                                          {contains(ef.make_closed_interval(i(1), i(5)), ref(p))}, {}, {costs});
    ContainsCompiler compiler(input);
    auto result = compile(compiler);
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"__contains_action_0", "__contains_action_1",
                                                              "__contains_action_2", "other", "watch"}));
    // The action with contains conditions is rebuilt with parameters of its own, so its parameter
    // is a new object with the same name. The other action has no window and stays the same
    // object.
    auto made = result->actions.at("watch");
    ASSERT_NE(made, watch);
    ASSERT_EQ(made->parameters().size(), 1u);
    EXPECT_NE(made->parameters()[0], who);
    EXPECT_EQ(result->actions.at("other"), other);
    // At the start, at(who) is copied into the goal fluent, so a condition that already holds
    // meets the window at once. The left-open window starts with false instead, since its first
    // instant does not count. At its closing time the goal fluent or the condition itself must
    // hold. The bound on the duration follows from start + 1 < end - 1.
    EXPECT_EQ(texts(made), sorted({"[end] (p := true)",
                                   // Closed on the left: the state before the start holds the window's first instant.
                                   "[start] (__contains_active_1(who) := true)",
                                   "[start] (__contains_goal_1(who) := at(who))",
                                   // Closed on the right: the window reads at(who) at its end too.
                                   "[end] (__contains_active_1(who) := false)",
                                   "[end] (__contains_goal_1(who) or at(who))",
                                   "[(start + 1)] (__contains_active_2(who) := true)",
                                   "[(start + 1)] (__contains_goal_2(who) := false)",
                                   "[(end - 1)] (__contains_active_2(who) := false)",
                                   "[(end - 1)] (__contains_goal_2(who) or q)",
                                   // (start + 1, end - 1] holds an instant above duration 2 only.
                                   "(duration > 2)"}));
    // The fluents and the auxiliary action carry the parameter, so windows of the action run for
    // different robots are tracked apart.
    auto aux = result->actions.at("__contains_action_1");
    ASSERT_EQ(aux->parameters().size(), 1u);
    EXPECT_EQ(texts(aux), sorted({"[start] (__contains_active_1(who) and (not __contains_goal_1(who)) and at(who))",
                                  "[start] (__contains_goal_1(who) := true)", "(duration := 1)"}));
    // The initial values are written once for each instance of the parameter's type. With r1 as
    // the only robot, that makes one statement for each of the four fluents that belong to the
    // action's windows.
    const auto all = statement_texts(result);
    for (const char* expected : {"[start] (__contains_active_1(r1) := false)", "[start] (__contains_goal_1(r1) := false)",
                                 "[start] (__contains_active_2(r1) := false)", "[start] (__contains_goal_2(r1) := false)"})
        EXPECT_EQ(std::count(all.begin(), all.end(), expected), 1) << expected;
    // One window of the problem and two of the action give three auxiliary actions, and two
    // fluents for each window make six.
    EXPECT_EQ(compiler.get_contains_actions().size(), 3u);
    EXPECT_EQ(compiler.get_contains_fluents().size(), 6u);
    // The auxiliary actions cost nothing; the rebuilt action costs as much as
    // the action.
    ASSERT_EQ(result->metrics.size(), 1u);
    // The reference outlives the temporary pointer made by the cast, because the metric is still
    // owned by the result problem. The five entries are the rebuilt action, the other action and
    // the three auxiliary actions.
    const auto& new_costs = std::static_pointer_cast<MinimizeActionCost>(result->metrics[0])->costs;
    EXPECT_EQ(new_costs.size(), 5u);
    // The keys are the result's own action objects: the rebuilt action, not the one it came from,
    // must be found in the table.
    EXPECT_EQ(new_costs.at(made), num(2));
    EXPECT_EQ(new_costs.at(other), num(1));
    EXPECT_EQ(new_costs.at(aux), i(0));

    // A plan maps back to the action itself, without the fluents it was given.
    Node* r1_ref = ef.make_instance_reference(r1);
    // The post condition below needs this exact node, with the instance as its argument: map_back
    // has to recognize the added fluents also when they are applied to objects.
    Node* goal1 = ef.make_fluent_reference(result->fluents.at("__contains_goal_1"), {r1_ref});
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), made, std::vector<Node*>{r1_ref}, rational(3),
                                                       ef.make_and({ef.make_equals(goal1, t()), ref(p)}), nullptr));
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(1), aux, std::vector<Node*>{r1_ref}, rational(1),
                                                       nullptr, nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(plan));
    ASSERT_TRUE(back);
    // One step is left of two, and the conjunct on the goal fluent is gone while p stays. The
    // parentheses come from a conjunction that now has a single member.
    EXPECT_EQ(plan_lines(*back), (std::vector<std::string>{"0 watch 3 (p)"}));
    EXPECT_EQ(back->steps().begin()->second.front()->action(), watch);
}

// A window of one instant in an action holds only the state before that
// instant's effects: the condition is read there, with no fluents or
// auxiliary action; an open end leaves it no instant.
TEST_F(ContainsCompilerTest, AWindowOfOneInstantIsAConditionThere) {
    struct Case {
        const char* name;
        Node* window;
        std::string condition;
    };
    // The first three windows hold their instant and become the condition there. The last two
    // leave it out and become false, which makes the action inapplicable instead of dropping the
    // requirement. The effect on q is on hand to show that other statements are kept.
    const Case cases[] = {
        {"a point", ef.make_point_interval(end()), "[end] p"},
        {"two equal ends", ef.make_closed_interval(start(), start()), "[start] p"},
        // Open at its end, the window still holds its start.
        {"open at its end", ef.make_right_open_interval(start(), start()), "[start] p"},
        {"open at its start", ef.make_left_open_interval(s(1), s(1)), "[(start + 1)] false"},
        {"open at both ends", ef.make_open_interval(end(), end()), "[end] false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContainsCompiler compiler(make({}, {}, {action("a", {contains(c.window, ref(p)), at_time(end(), assign(q, t()))})}));
        auto result = compile(compiler);
        EXPECT_EQ(texts(result->actions.at("a")), sorted({c.condition, "[end] (q := true)"}));
        EXPECT_TRUE(compiler.get_contains_actions().empty());
    }
}

// A window from start + 1 to end - 1 holds one instant at duration 2 (from
// end - 1 to start + 1 likewise): there it is the condition at that instant,
// which the two ends of the window fluents could not hold. An action that
// runs for 2 only reads it so; one that may run longer gets a variant for
// 2, and keeps to the other durations with the window fluents.
TEST_F(ContainsCompilerTest, AWindowOfOneInstantAtOneDurationIsAConditionThere) {
    // The statements of the window fluents, numbered n, over [lower, upper].
    // A window that keeps its upper end reads p there too.
    auto fluent_window = [](const std::string& n, const std::string& lower, const std::string& upper,
                            bool keeps_upper = true) {
        return std::vector<std::string>{
            "[" + lower + "] (__contains_active_" + n + " := true)", "[" + lower + "] (__contains_goal_" + n + " := p)",
            "[" + upper + "] (__contains_active_" + n + " := false)",
            keeps_upper ? "[" + upper + "] (__contains_goal_" + n + " or p)" : "[" + upper + "] __contains_goal_" + n};
    };
    // Takes the first list by value, so the caller's list is not changed, and sorts the result
    // because the texts of the built actions come sorted too.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return sorted(a);
    };
    const std::string done = "[end] (q := true)";
    struct Case {
        const char* name;
        std::vector<Node*> durations;
        Node* window;
        // Each action of the result but the auxiliary ones, with its statements.
        std::map<std::string, std::vector<std::string>> actions;
    };
    // For a duration d, the window [start + 1, end - 1] runs from 1 to d - 1: empty below 2, one
    // instant at 2, longer above. So an action allowed 1 to 5 splits into a0 with duration 2 and a
    // with more than 2. With the ends exchanged, the window runs from d - 1 to 1, and the longer
    // ones are those below 2. An action limited to 1 to 2 needs no split, only the added lower
    // bound 2.
    const Case cases[] = {
        {"duration 2 only", {dur_ge(1), dur_le(2)}, ef.make_closed_interval(s(1), e(1)),
         {{"a", sorted({"[(start + 1)] p", "(duration >= 1)", "(duration <= 2)", "(duration >= 2)", done})}}},
        {"duration 2 or more", {dur_ge(1), dur_le(5)}, ef.make_closed_interval(s(1), e(1)),
         {{"a0", sorted({"[(start + 1)] p", "(duration := 2)", done})},
          {"a", with({"(duration >= 1)", "(duration <= 5)", "(duration > 2)", done},
                     fluent_window("0", "(start + 1)", "(end - 1)"))}}},
        {"from duration 2 on, without an upper bound", {dur_ge(2)}, ef.make_closed_interval(s(1), e(1)),
         {{"a0", sorted({"[(start + 1)] p", "(duration := 2)", done})},
          {"a", with({"(duration >= 2)", "(duration > 2)", done}, fluent_window("0", "(start + 1)", "(end - 1)"))}}},
        {"open at its end", {dur_ge(1), dur_le(5)}, ef.make_right_open_interval(s(1), e(1)),
         {{"a0", sorted({"[(start + 1)] p", "(duration := 2)", done})},
          {"a", with({"(duration >= 1)", "(duration <= 5)", "(duration > 2)", done},
                     fluent_window("0", "(start + 1)", "(end - 1)", false))}}},
        {"from the end to the start", {dur_ge(1), dur_le(5)}, ef.make_closed_interval(e(1), s(1)),
         {{"a0", sorted({"[(start + 1)] p", "(duration := 2)", done})},
          {"a", with({"(duration >= 1)", "(duration <= 5)", "(duration < 2)", done},
                     fluent_window("0", "(end - 1)", "(start + 1)"))}}},
        // Open at its start, the window holds no instant at 2: the action
        // keeps to the durations above.
        {"open at its start", {dur_ge(1), dur_le(5)}, ef.make_left_open_interval(s(1), e(1)),
         {{"a", sorted({"(duration >= 1)", "(duration <= 5)", "(duration > 2)", done,
                        "[(start + 1)] (__contains_active_0 := true)", "[(start + 1)] (__contains_goal_0 := false)",
                        "[(end - 1)] (__contains_active_0 := false)", "[(end - 1)] (__contains_goal_0 or p)"})}}},
        // Above 2 only: the window is never one instant.
        {"longer than 2", {dur_ge(3), dur_le(5)}, ef.make_closed_interval(s(1), e(1)),
         {{"a", with({"(duration >= 3)", "(duration <= 5)", done}, fluent_window("0", "(start + 1)", "(end - 1)"))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Node*> statements = c.durations;
        statements.push_back(contains(c.window, ref(p)));
        statements.push_back(at_time(end(), assign(q, t())));
        auto a = action("a", statements);
        auto costs = std::make_shared<MinimizeActionCost>();
        costs->add_cost(a, num(3));
        // The problem has no contains statement of its own, so the action's window gets the number
        // 0, as the expected texts assume.
        ContainsCompiler compiler(mf.make_problem_instance({a}, {p, q}, {}, {}, {}, {}, {}, {costs}));
        auto result = compile(compiler);
        std::map<std::string, std::vector<std::string>> actions;
        for (const auto& [name, made] : result->actions) {
            // The auxiliary actions are left out so that the map holds just the actions that stand
            // for the original one.
            if (compiler.get_contains_actions().count(made) != 0) continue;
            actions[name] = texts(made);
            // Every one stands for the action and costs what it costs.
            auto plan = std::make_shared<TimeTriggeredPlan>(env);
            plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), made, std::vector<Node*>{}, rational(2),
                                                               nullptr, nullptr));
            auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(plan));
            ASSERT_TRUE(back);
            // The variant for duration 2 and the remaining action both lead back to the same
            // source action. A plan over the result can therefore use either one.
            EXPECT_EQ(back->steps().begin()->second.front()->action(), a);
            EXPECT_EQ(std::static_pointer_cast<MinimizeActionCost>(result->metrics.at(0))->costs.at(made), num(3));
        }
        // Comparing whole maps also catches a variant too many or one that is absent, which a
        // check of single entries would miss.
        EXPECT_EQ(actions, c.actions);
    }
}

// The names made for an action's contains condition avoid every name of the
// input, a parameter's among them, and those made for the problem's
// statements.
// A duration that is no number: read from a parameter or the state, or
// uncertain. A variant for the duration of one instant takes its condition
// at its start that its constraints allow that duration, and is left out
// where they never do; the action keeps to the other durations, by a
// condition on a duration read from a parameter. An uncertain duration,
// which every run must meet, gets no variant: a window of one instant at an
// end of its interval is the condition at that instant throughout, and one
// that may be of one instant at a bound that is no number is refused.
TEST_F(ContainsCompilerTest, AWindowOfOneInstantAtADurationThatIsNoNumber) {
    // The argument x in these texts is the action's parameter. They describe the window [start +
    // 1, end - 1] for an action that keeps its window fluents, closed on both sides.
    const std::vector<std::string> window = {"[(start + 1)] (__contains_active_0(x) := true)",
                                             "[(start + 1)] (__contains_goal_0(x) := p)",
                                             "[(end - 1)] (__contains_active_0(x) := false)",
                                             "[(end - 1)] (__contains_goal_0(x) or p)"};
    auto with_window = [&](std::vector<std::string> statements) {
        statements.insert(statements.end(), window.begin(), window.end());
        return sorted(statements);
    };
    const std::string done = "[end] (g := true)";
    // The durations and the window are pieces of source text that are pasted into the body of one
    // action, so each must be valid there; the durations end with their own semicolons.
    struct Case {
        const char* name;
        const char* durations;
        const char* window;
        // Each action of the result but the auxiliary ones, with its statements.
        std::map<std::string, std::vector<std::string>> actions;
    };
    // Where the duration is d(x), the variant for 2 asks at its start that d(x) equal 2, and the
    // rest asks for d(x) > 2. With an upper bound k, the variant asks for 2 <= k. A lower bound of
    // 3 rules out 2, so no variant is made. For [2, 3], the window always holds start + 1 and the
    // shortest run holds nothing else, so p is required there in every run.
    const Case cases[] = {
        {"read from a constant with arguments", "duration := d(x);", "[start + 1, end - 1]",
         {{"watch0", sorted({"(duration := 2)", "[start] (2 == d(x))", "[(start + 1)] p", done})},
          {"watch", with_window({"(duration := d(x))", "[start] (d(x) > 2)", done})}}},
        {"bounded by a fluent", "duration >= 1; duration <= k;", "[start + 1, end - 1]",
         {{"watch0", sorted({"(duration := 2)", "[start] (2 <= k)", "[(start + 1)] p", done})},
          {"watch", with_window({"(duration >= 1)", "(duration <= k)", "(duration > 2)", done})}}},
        {"bounded by a fluent above the instant", "duration >= 3; duration <= k;", "[start + 1, end - 1]",
         {{"watch", with_window({"(duration >= 3)", "(duration <= k)", "(duration > 2)", done})}}},
        {"uncertain from the instant", "duration :in [2, 3];", "[start + 1, end - 1]",
         {{"watch", sorted({"(duration :in [2, 3])", "[(start + 1)] p", done})}}},
        {"uncertain up to the instant", "duration :in [1, 2];", "[end - 1, start + 1]",
         {{"watch", sorted({"(duration :in [1, 2])", "[(start + 1)] p", done})}}},
        {"uncertain from the instant to a fluent", "duration :in [2, k];", "[start + 1, end - 1]",
         {{"watch", sorted({"(duration :in [2, k])", "[(start + 1)] p", done})}}},
        {"uncertain above the instant", "duration :in [2.5, 3];", "[start + 1, end - 1]",
         {{"watch", with_window({"(duration :in [5/2, 3])", done})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case parses its declarations into an environment of its own, since the same names
        // are declared again each time; the fixture's environment is not used for these problems.
        Environment own;
        // The constant d has the value 2 for its one object and k begins at 4, but the expected
        // conditions keep d(x) and k as expressions: the compiler does not replace them with these
        // values.
        auto input = ruvel::testing::parse_anml(
            own, std::string("type Obj; instance Obj o1;\nconstant integer d(Obj x);\nd(o1) := 2;\n"
                             "fluent boolean p := false;\nfluent boolean g := false;\nfluent integer k := 4;\n"
                             "action watch(Obj x) { ") +
                     c.durations + " " + c.window + " contains p; [end] g := true; };\n");
        ContainsCompiler compiler(input);
        auto result = compile(compiler);
        std::map<std::string, std::vector<std::string>> actions;
        for (const auto& [name, made] : result->actions) {
            if (compiler.get_contains_actions().count(made) == 0) actions[name] = texts(made);
        }
        EXPECT_EQ(actions, c.actions);
    }
    // With k as the lower bound, the compiler cannot tell whether 2 lies inside the interval or at
    // its end, nor give a condition that suits every run. It stops with an error that names the
    // action, the window and the duration 2.
    Environment own;
    ContainsCompiler refused(ruvel::testing::parse_anml(
        own, "fluent boolean p := false;\nfluent integer k := 1;\n"
             "action watch() { duration :in [k, 3]; [start + 1, end - 1] contains p; };\n"));
    EXPECT_EQ(error_text<InternalError>([&] { refused.do_computation(); }),
              "InternalError: The contains compiler cannot compile action watch: the window of [(start + 1), (end - "
              "1)] contains p holds one instant at duration 2, which its uncertain duration may take; compile the "
              "uncertainty away first (the temporal-uncertainty-compiler transformer)");
}

TEST_F(ContainsCompilerTest, NamesOfAnActionsWindowAvoidTheInputs) {
    // The problem's statement takes the number 0. The action's window skips 1 because this fluent
    // has one of its names, and 2 because the parameter below has the other. It gets 3 for both
    // fluents and the auxiliary action, although __contains_goal_1 alone would have been free: the
    // names of one window share a number.
    auto taken = mf.make_fluent("__contains_active_1", boolean, {}, {});
    auto who = std::make_shared<ParameterImpl>("__contains_goal_2", robot);
    Node* at_who = ef.make_fluent_reference(at, {ef.make_parameter_reference(who)});
    auto watch = action("watch", {contains(ef.make_closed_interval(start(), end()), at_who)}, {who});
    auto input = mf.make_problem_instance({watch}, {p, at, taken}, {}, {r1}, {robot},
                                          {contains(ef.make_closed_interval(i(1), i(5)), ref(p))}, {}, {});
    ContainsCompiler compiler(input);
    auto result = compile(compiler);
    // The input's own fluent stays in the result under its name, next to the generated ones.
    EXPECT_EQ(fluent_names(result),
              (std::vector<std::string>{"__contains_active_0", "__contains_active_1", "__contains_active_3",
                                        "__contains_goal_0", "__contains_goal_3", "at", "p"}));
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"__contains_action_0", "__contains_action_3", "watch"}));
    EXPECT_EQ(texts(result->actions.at("watch")),
              sorted({"[start] (__contains_active_3(__contains_goal_2) := true)",
                      "[start] (__contains_goal_3(__contains_goal_2) := at(__contains_goal_2))",
                      "[end] (__contains_active_3(__contains_goal_2) := false)",
                      "[end] (__contains_goal_3(__contains_goal_2) or at(__contains_goal_2))"}));
}

// No planner reads the duration of a contains (the length of the part of the
// window in which the condition must hold): it is refused, named.
TEST_F(ContainsCompilerTest, ContainsWithADurationIsRefused) {
    // The last argument sets the duration, which the other tests leave null. Both cases below use
    // this one node, first as a statement of the problem and then as a condition of an action.
    Node* timed = contains(ef.make_closed_interval(start(), end()), ref(p), "w", i(2));
    struct Case {
        const char* name;
        std::shared_ptr<ProblemInstanceImpl> input;
        std::string message;
    };
    // The text is the same for both up to the end, where the error for an action adds the action's
    // name. The window from start to end is printed as [all].
    const Case cases[] = {
        {"of the problem", make({timed}), "InternalError: Unsupported contains with duration: [all] contains [2] w: p"},
        {"of an action", make({}, {}, {action("a", {timed})}),
         "InternalError: Unsupported contains with duration: [all] contains [2] w: p (in action a)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContainsCompiler compiler(c.input);
        EXPECT_EQ(error_text<InternalError>([&] { compiler.do_computation(); }), c.message);
    }
}

TEST_F(ContainsCompilerTest, AppliedByName) {
    // Runs the compiler through the factory under its registered name. The name of the auxiliary
    // action in the returned problem shows that the compiler was found and applied.
    auto result = apply_transformers(env, {"contains-compiler"},
                                     make({contains(ef.make_closed_interval(i(1), i(2)), ref(p))}));
    EXPECT_EQ(action_names(result), (std::vector<std::string>{"__contains_action_0"}));
}

// Prepares one compiled problem with two plain actions and two windows for the tests of map_back.
// The compiler object is kept as a member because the mapping depends on what it recorded while
// compiling.
class ContainsMappingTest : public ContainsCompilerTest {
protected:
    // Neither a nor b has a contains condition, so both are passed on unchanged and can be used
    // directly in plans. The auxiliary actions and the goal fluent must be taken from the result,
    // which exists only after do_computation.
    ContainsMappingTest() {
        a = action("a", {at_time(start(), ref(p))});
        b = action("b", {at_time(start(), ref(q))});
        compiler = std::make_unique<ContainsCompiler>(make(
            {contains(ef.make_closed_interval(i(1), i(5)), ref(p), "A"),
             contains(ef.make_closed_interval(i(2), i(6)), ref(q), "B")},
            {}, {a, b}));
        compiler->do_computation();
        auto result = compiler->get_result_problem();
        aux0 = result->actions.at("__contains_action_0");
        aux1 = result->actions.at("__contains_action_1");
        goal0 = ref(result->fluents.at("__contains_goal_0"));
    }
    static std::vector<std::string> lines(const TimeTriggeredPlan& plan) { return plan_lines(plan); }
    // Each step made here lasts 1 and carries the instance r1, so the printed lines also show
    // whether the duration and the instance survive the mapping.
    std::shared_ptr<TimeTriggeredStep> step(int time, ActionPtr act, Node* post = nullptr) {
        return std::make_shared<TimeTriggeredStep>(rational(time), act, std::vector<Node*>{}, rational(1), post, r1);
    }
    // The actions of the predecessors of `step`, sorted.
    static std::vector<std::string> before(const POTPlan& plan, const POTPlan::StepPtr& step) {
        std::vector<std::string> names;
        for (const auto& s : plan.predecessors_of(step)) names.push_back(s->action->name());
        return sorted(names);
    }
    // Returns the first match, so it suits plans in which an action occurs once; null means that
    // no step has the name.
    static POTPlan::StepPtr find(const POTPlan& plan, const std::string& name) {
        for (const auto& s : plan.steps())
            if (s->action->name() == name) return s;
        return nullptr;
    }

    ActionPtr a, b, aux0, aux1;
    Node* goal0;
    std::unique_ptr<ContainsCompiler> compiler;
};

TEST_F(ContainsMappingTest, TimeTriggeredPlanLosesAuxiliaryStepsAndFluents) {
    // Mixes auxiliary and plain steps, two of them at time 1, so the test sees that only the
    // auxiliary one is dropped there and that the other steps keep their times.
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(step(0, aux0));
    // The conjunct on the goal fluent is removed and the one on p is kept, leaving a conjunction
    // of one member, which is printed with double parentheses.
    plan->add_step(step(1, a, ef.make_and({ef.make_equals(ref(p), t()), ef.make_equals(goal0, t())})));
    plan->add_step(step(1, aux1));
    // A step without duration, condition or instance must come back the same way: the expected
    // line has "-" for the duration, "null" for the condition and no mark for an instance.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(2), b, std::vector<Node*>{}, nullptr, nullptr));
    // Here the whole condition is about the added fluent. It comes back as true and not as null,
    // so a step that had a condition still has one.
    plan->add_step(step(3, a, ef.make_equals(goal0, t())));
    plan->add_step(step(4, b, ef.make_and({t(), ef.make_equals(ref(q), f())})));
    // Bare and negated added fluents leave as well.
    plan->add_step(step(5, b, ef.make_and({goal0, ef.make_not(goal0), ref(q)})));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler->map_back(plan));
    ASSERT_TRUE(back);
    // Compares addresses: the mapped plan must belong to the environment of the plan it came from.
    EXPECT_EQ(&back->env(), &env);
    EXPECT_EQ(lines(*back), (std::vector<std::string>{"1 a 1 ((p == true)) instance", "2 b - null",
                                                      "3 a 1 true instance", "4 b 1 (true and (q == false)) instance",
                                                      "5 b 1 (q) instance"}));

    // If every step is auxiliary, the result is an empty plan and not a null pointer.
    auto only_aux = std::make_shared<TimeTriggeredPlan>(env);
    only_aux->add_step(step(0, aux0));
    only_aux->add_step(step(5, aux1));
    EXPECT_TRUE(compiler->map_back(only_aux)->size() == 0u);
}

TEST_F(ContainsMappingTest, PartialOrderPlanKeepsOrderingsThroughAuxiliarySteps) {
    // The chain is a, then the two auxiliary steps, then b. With the middle steps removed, their
    // direct links go too, so the mapping must connect a and b itself or their order would be
    // lost.
    auto plan = std::make_shared<POTPlan>(env);
    auto sa = plan->add_step(rational(1), a, {}, nullptr, r1);
    auto x0 = plan->add_step(rational(0), aux0, {}, rational(1), nullptr, nullptr);
    auto x1 = plan->add_step(rational(0), aux1, {}, rational(1), nullptr, nullptr);
    auto sb = plan->add_step(rational(2), b, {}, rational(4), ef.make_and({ef.make_equals(goal0, t())}), nullptr);
    plan->add_precedence(sa, x0);
    plan->add_precedence(x0, x1);
    plan->add_precedence(x1, sb);
    auto back = std::dynamic_pointer_cast<POTPlan>(compiler->map_back(plan));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    auto na = find(*back, "a");
    auto nb = find(*back, "b");
    ASSERT_TRUE(na && nb);
    EXPECT_EQ(na->instance, r1);
    // The step of a was added without a duration and the step of b with 4. Each must come back as
    // it was, without a default filled in.
    EXPECT_FALSE(na->has_duration);
    EXPECT_TRUE(nb->has_duration);
    EXPECT_EQ(nb->duration, rational(4));
    // The conjunction held only the condition on the goal fluent, so nothing is left of it but
    // true.
    EXPECT_EQ(text(nb->post_condition), "true");
    // Compared as a set: the two steps must have the ids 1 and 2, but the test leaves open which
    // step has which.
    EXPECT_EQ((std::set<unsigned long>{na->id, nb->id}), (std::set<unsigned long>{1, 2}));
    EXPECT_EQ(before(*back, nb), std::vector<std::string>{"a"});
    EXPECT_TRUE(before(*back, na).empty());
}

TEST_F(ContainsMappingTest, StepsOfActionsDeclaredInUserTypesAreKept) {
    // crate owns open; its nested type lid owns lift: the problem need not be
    // flat for this compiler.
    auto crate = mf.make_user_type("crate");
    auto lid = mf.make_user_type("lid");
    auto open = mf.make_action("open", {"crate"}, false, {}, {at_time(start(), ref(p))}, {});
    auto lift = mf.make_action("lift", {"crate", "lid"}, false, {}, {at_time(start(), ref(q))}, {});
    crate->add_action(open);
    lid->add_action(lift);
    crate->add_user_type(lid);
    // Only a is listed among the problem's actions. The other two can be reached just through
    // crate and, one level deeper, lid, so map_back would refuse their steps unless the compiler
    // also looked into nested types.
    ContainsCompiler scoped(mf.make_problem_instance(
        {a}, {p, q}, {}, {}, {crate}, {contains(ef.make_closed_interval(i(1), i(5)), ref(p), "A")}, {}, {}));
    scoped.do_computation();
    auto aux = scoped.get_result_problem()->actions.at("__contains_action_0");
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(step(0, open));
    plan->add_step(step(1, aux));
    plan->add_step(step(2, lift));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(scoped.map_back(plan));
    ASSERT_TRUE(back);
    // The steps of both owned actions stay at times 0 and 2, while the auxiliary step between them
    // is dropped.
    EXPECT_EQ(lines(*back), (std::vector<std::string>{"0 open 1 null instance", "2 lift 1 null instance"}));
}

TEST_F(ContainsMappingTest, RefusedMappings) {
    // Built by the same factory but never put into the problem, so the compiler has no entry for
    // it. The mapping must fail instead of passing the step on or dropping it as if it were
    // auxiliary.
    auto stranger = action("stranger", {});
    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    tt->add_step(step(0, stranger));
    auto pot = std::make_shared<POTPlan>(env);
    pot->add_step(rational(0), stranger, {}, nullptr, nullptr);
    const std::string unknown = "InternalError: Found an action that is unknown to the contains compiler!";
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(tt); }), unknown);
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(pot); }), unknown);
    // A null plan matches neither kind of plan that the mapping handles, and so ends in the error
    // for an unknown kind.
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the transformer");
    // The calls that take an action and its arguments fail in both directions, and a whole plan
    // cannot be mapped forward. Callers can rely only on mapping whole plans back.
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_back(nullptr, a, {}); }),
              "InternalError: Not implemented yet!");
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_forward(nullptr, a, {}); }),
              "InternalError: Not implemented yet!");
    EXPECT_EQ(error_text<InternalError>([&] { compiler->map_forward(std::make_shared<TimeTriggeredPlan>(env)); }),
              "InternalError: Not supported!");
}

}  // namespace
}  // namespace ruvel::model::testing
