/*
 * Checks what Grounder puts into the ground problem: which value tuples become actions, fluents or
 * constants, how these are numbered and named, how statements, costs and metrics are rewritten,
 * and what is pruned or refused. Most tests hand problem parts to the fixture's ground(), which
 * builds the problem, runs a Grounder and keeps both, and then compare the printed result. The
 * tables of the grounder, its log lines and its error messages are read after that run. A later
 * ground() replaces the kept objects, so such reads belong to the run before them.
 */
#include "compilers/grounder.h"

#include <algorithm>
#include <functional>

#include "compilers/compiler_fixture.h"

namespace ruvel::testing {
namespace {

using model::Grounder;

// Provides two user types with two robots and three locations. They enter a problem when a test
// lists them in its parts, so a test can also leave them out.
class GrounderTest : public CompilerFixture {
protected:
    GrounderTest() {
        robot = user_type("robot");
        r1 = instance("r1", robot);
        r2 = instance("r2", robot);
        loc = user_type("loc");
        l1 = instance("l1", loc);
        l2 = instance("l2", loc);
        l3 = instance("l3", loc);
    }

    // Grounds the given parts; by default fluents stay lifted and pruning is on. The braces of
    // ProblemParts hold, in this order, actions, fluents, constants, instances, user types,
    // statements and metrics. The problem and the grounder are stored so that a test can read the
    // tables afterwards.
    std::shared_ptr<ProblemInstanceImpl> ground(const ProblemParts& parts, bool ground_fluents = false,
                                                bool prune = true) {
        input = problem(parts);
        grounder = std::make_shared<Grounder>(input, ground_fluents, prune);
        return grounder->get_result_problem();
    }

    std::shared_ptr<UserTypeImpl> robot, loc;
    std::shared_ptr<InstanceImpl> r1, r2, l1, l2, l3;
    std::shared_ptr<ProblemInstanceImpl> input;
    std::shared_ptr<Grounder> grounder;
};

// Each case builds one action (and what it reads) and gives the printed
// ground actions.
TEST_F(GrounderTest, GroundActionsEnumerateTuplesWithTheFirstParameterFastest) {
    struct Case {
        const char* name;
        // A function and not a ready value, so the symbols of a case are made when its turn comes.
        std::function<ProblemParts()> build;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"boolean parameter: true then false",
         [&] {
             // true comes first in the boolean domain, so a_0 has b = true.
             auto x = param("x", boolean);
             auto p = fluent("p", boolean, {x});
             auto b = param("b", boolean);
             return ProblemParts{{action("a", {b}, {at_end(ef.make_assign(ref(p, {pref(b)}), t()))})}, {p}};
         },
         "action a_0() {\n[end] (p(true) := true);\n};\n"
         "action a_1() {\n[end] (p(false) := true);\n};\n"},
        {"integer range: ascending from the lower bound",
         [&] {
             // Numbers start at 0 whatever the lower bound is: a_0 has k = 1 and a_2 has k = 3.
             auto n = fluent("n", int_range(0, 10));
             auto k = param("k", int_range(1, 3));
             return ProblemParts{{action("a", {k}, {at_start(ef.make_assign(ref(n), pref(k)))})}, {n}};
         },
         "action a_0() {\n[start] (n := 1);\n};\n"
         "action a_1() {\n[start] (n := 2);\n};\n"
         "action a_2() {\n[start] (n := 3);\n};\n"},
        {"two user types: instances of each type in name order, first parameter fastest",
         [&] {
             // Two robots and three locations give six tuples. The number is the robot's index
             // plus 2 times the location's index, so (r2, l2) is 1 + 2 * 1 = 3, that is go_3.
             auto x = param("x", robot);
             auto y = param("y", loc);
             auto at = fluent("at", boolean, {x, y});
             auto p = param("p", robot);
             auto q = param("q", loc);
             return ProblemParts{{action("go", {p, q}, {at_end(ef.make_assign(ref(at, {pref(p), pref(q)}), t()))})},
                                 {at},
                                 {},
                                 {r1, r2, l1, l2, l3},
                                 {robot, loc}};
         },
         "action go_0() {\n[end] (at(r1, l1) := true);\n};\n"
         "action go_1() {\n[end] (at(r2, l1) := true);\n};\n"
         "action go_2() {\n[end] (at(r1, l2) := true);\n};\n"
         "action go_3() {\n[end] (at(r2, l2) := true);\n};\n"
         "action go_4() {\n[end] (at(r1, l3) := true);\n};\n"
         "action go_5() {\n[end] (at(r2, l3) := true);\n};\n"},
        {"a base type: its own and every derived type's instances, in name order",
         [&] {
             // van derives from truck and truck from robot, so a0 is found two levels down. The
             // instances are listed as r1, t1, a0, r2 below, but numbered by name: a0, r1, r2, t1.
             auto truck = user_type("truck");
             truck->add_base_type(robot);
             auto van = user_type("van");
             van->add_base_type(truck);
             auto a0 = instance("a0", van);
             auto t1 = instance("t1", truck);
             auto x = param("x", robot);
             auto busy = fluent("busy", boolean, {x});
             auto p = param("p", robot);
             return ProblemParts{{action("use", {p}, {at_end(ef.make_assign(ref(busy, {pref(p)}), t()))})},
                                 {busy},
                                 {},
                                 {r1, t1, a0, r2},
                                 {robot, truck, van}};
         },
         "action use_0() {\n[end] (busy(a0) := true);\n};\n"
         "action use_1() {\n[end] (busy(r1) := true);\n};\n"
         "action use_2() {\n[end] (busy(r2) := true);\n};\n"
         "action use_3() {\n[end] (busy(t1) := true);\n};\n"},
        {"finite and infinite parameters: the infinite one stays a parameter",
         [&] {
             // v stands first but is infinite, so it takes no part in the numbering; the two
             // robots alone give set_0 and set_1.
             auto x = param("x", robot);
             auto d = fluent("d", rational_type(), {x});
             auto p = param("p", robot);
             auto v = param("v", rational_type());
             return ProblemParts{{action("set", {v, p}, {at_end(ef.make_assign(ref(d, {pref(p)}), pref(v)))})},
                                 {d},
                                 {},
                                 {r1, r2},
                                 {robot}};
         },
         "action set_0(float v) {\n[end] (d(r1) := v);\n};\n"
         "action set_1(float v) {\n[end] (d(r2) := v);\n};\n"},
        {"no parameters: same name, false conditions and all expressions kept",
         [&] {
             // Pruning is on in this run, yet the action with a false condition stays: it has no
             // tuple that could be left out.
             auto g = fluent("g", boolean);
             return ProblemParts{{action("wait", {}, {at_start(f()), at_end(ef.make_assign(ref(g), t()))})}, {g}};
         },
         "action wait() {\n[start] false;\n[end] (g := true);\n};\n"},
        {"only infinite parameters: same name, the parameters kept by name",
         [&] {
             // With no finite parameter there is nothing to enumerate, so the name gets no number.
             auto n = fluent("n", integer_type());
             auto k = param("k", integer_type());
             return ProblemParts{{action("put", {k}, {at_end(ef.make_assign(ref(n), ef.make_plus(pref(k), i(1))))})},
                                 {n}};
         },
         "action put(integer k) {\n[end] (n := (k + 1));\n};\n"},
        {"a condition that becomes true is dropped, a simplified one rewritten",
         [&] {
             // For k = 1 the first condition is 1 < 5, which is true and disappears, and k + 1 in
             // the second becomes 2. For k = 2 it becomes 3.
             auto n = fluent("n", int_range(0, 10));
             auto k = param("k", int_range(1, 2));
             return ProblemParts{{action("a", {k},
                                         {at_start(ef.make_lt(pref(k), i(5))),
                                          at_start(ef.make_ge(ref(n), ef.make_plus(pref(k), i(1))))})},
                                 {n}};
         },
         "action a_0() {\n[start] (n >= 2);\n};\n"
         "action a_1() {\n[start] (n >= 3);\n};\n"},
        {"a user type without instances: no ground action",
         [&] {
             // One empty domain leaves no tuples at all, so the action vanishes from the result
             // without an error.
             auto empty = user_type("empty");
             auto e = param("e", empty);
             return ProblemParts{{action("a", {e}, {})}, {}, {}, {}, {empty}};
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(actions_text(ground(c.build())), c.expected);
    }
}

TEST_F(GrounderTest, GroundNamesAreExtendedOnAClashWithTheInputProblem) {
    struct Case {
        std::vector<std::string> taken;
        std::vector<std::string> expected;
    };
    // A taken name is extended with the next numbered name, and each try uses up a number. With
    // move_0 taken, the first tuple becomes move_0move_1 and the second goes on with move_2. With
    // move_0move_1 taken too, the first needs a third part, move_2, and the second becomes move_3.
    const std::vector<Case> cases = {
        {{}, {"move_0", "move_1"}},
        {{"move_0"}, {"move_0move_1", "move_2"}},
        {{"move_0", "move_1"}, {"move_0move_1", "move_2"}},
        {{"move_0", "move_0move_1"}, {"move_0move_1move_2", "move_3"}},
        {{"move_1"}, {"move_0", "move_1move_2"}},
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<FluentImpl>> fluents;
        // The names are taken by fluents, which shows that an action avoids symbols of another
        // kind as well.
        for (const auto& name : c.taken) fluents.push_back(fluent(name, boolean));
        auto b = param("b", boolean);
        auto result = ground({{action("move", {b}, {})}, fluents});
        std::vector<std::string> names;
        for (const auto& a : grounder->get_result_problem()->actions) names.push_back(a.first);
        // Both lists are sorted, so the comparison does not depend on the order in which the
        // problem holds its actions.
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

// A name the grounder made is taken too: with at_0 in the input, at(r1)
// becomes at_0at_1, which at_0at(r2) would otherwise become as well.
TEST_F(GrounderTest, GroundNamesAreExtendedOnAClashWithANameMadeBefore) {
    auto at = fluent("at", boolean, {param("o", robot)});
    auto at_0 = fluent("at_0", boolean);
    auto at_0at = fluent("at_0at", boolean, {param("o", robot)});
    auto result = ground({{}, {at, at_0, at_0at}, {}, {r1, r2}, {robot}}, true);
    std::vector<std::string> names;
    for (const auto& [name, _] : result->fluents) names.push_back(name);
    // at_0at counts on its own: its r1 gives at_0at_0, which is free. Its r2 would give at_0at_1,
    // which at(r1) has already taken, so it is extended by at_0at_2.
    EXPECT_EQ(names, (std::vector<std::string>{"at_0", "at_0at_0", "at_0at_1", "at_0at_1at_0at_2", "at_2"}));
    // The table is keyed by the lifted fluent and its tuple. This is how a ground name can be
    // traced, as the name alone no longer tells which fluent it came from.
    EXPECT_EQ(grounder->ground_fluent_table().at({at, {oref(r1)}}), result->fluents.at("at_0at_1"));
    EXPECT_EQ(grounder->ground_fluent_table().at({at_0at, {oref(r2)}}), result->fluents.at("at_0at_1at_0at_2"));
}

TEST_F(GrounderTest, PrunedTuplesTakeNoNumberAndNoTableEntry) {
    // The range starts at 0 so that the very first tuple fails the condition k > 0.
    auto k = param("k", int_range(0, 2));
    auto n = fluent("n", int_range(0, 10));
    // Tuple k = 0 becomes false.
    auto a = action("a", {k}, {at_start(ef.make_gt(pref(k), i(0))), at_end(ef.make_assign(ref(n), pref(k)))});
    // With k = 0 left out, a_0 stands for k = 1 and a_1 for k = 2. The number in a name is
    // therefore no index into the list of tuples.
    ground({{a}, {n}});
    EXPECT_EQ(actions_text(grounder->get_result_problem()),
              "action a_0() {\n[end] (n := 1);\n};\n"
              "action a_1() {\n[end] (n := 2);\n};\n");
    // Both tables leave the pruned tuple out: two ground actions are known, and looking up k = 0
    // finds nothing.
    EXPECT_EQ(grounder->ground_to_lifted_actions().size(), 2u);
    EXPECT_EQ(grounder->lifted_to_ground_actions().count({a, {i(0)}}), 0u);
    EXPECT_EQ(grounder->lifted_to_ground_actions().at({a, {i(1)}})->name(), "a_0");
}

TEST_F(GrounderTest, PruningOfFalseConditionsAndClashingEffectsFollowsTheFlag) {
    auto n = fluent("n", int_range(0, 10));
    auto k = param("k", int_range(0, 1));
    struct Case {
        const char* name;
        std::vector<Node*> expressions;
        // Expected text with pruning on, and below it the text for the same action with pruning
        // off.
        const char* pruned;
        const char* kept;
    };
    // With k in 0..1 the condition k > 0 fails for k = 0. Pruned, the one remaining action is k =
    // 1 and is called a_0; kept, that same tuple is a_1. Assigning n both k and 5 at the end
    // clashes for 0 and for 1, so pruning leaves nothing. The last two rows expect the same text
    // under both flags.
    const std::vector<Case> cases = {
        {"false condition",
         {at_start(ef.make_gt(pref(k), i(0)))},
         "action a_0() {\n};\n",
         "action a_0() {\n[start] false;\n};\naction a_1() {\n};\n"},
        {"untimed false condition",
         {ef.make_gt(pref(k), i(0))},
         "action a_0() {\n};\n",
         "action a_0() {\nfalse;\n};\naction a_1() {\n};\n"},
        {"two assignments at one time point",
         {at_end(ef.make_assign(ref(n), pref(k))), at_end(ef.make_assign(ref(n), i(5)))},
         "",
         "action a_0() {\n[end] (n := 5);\n[end] (n := 0);\n};\n"
         "action a_1() {\n[end] (n := 5);\n[end] (n := 1);\n};\n"},
        {"an assignment and an increase never clash",
         {at_end(ef.make_assign(ref(n), i(5))), at_end(ef.make_increase(ref(n), pref(k)))},
         "action a_0() {\n[end] (n := 5);\n[end] (n :+= 0);\n};\naction a_1() {\n[end] (n := 5);\n[end] (n :+= 1);\n};\n",
         "action a_0() {\n[end] (n := 5);\n[end] (n :+= 0);\n};\naction a_1() {\n[end] (n := 5);\n[end] (n :+= 1);\n};\n"},
        {"assignments at two time points never clash",
         {at_start(ef.make_assign(ref(n), i(5))), at_end(ef.make_assign(ref(n), pref(k)))},
         "action a_0() {\n[start] (n := 5);\n[end] (n := 0);\n};\naction a_1() {\n[start] (n := 5);\n[end] (n := 1);\n};\n",
         "action a_0() {\n[start] (n := 5);\n[end] (n := 0);\n};\naction a_1() {\n[start] (n := 5);\n[end] (n := 1);\n};\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same action object is ground twice, which works because grounding leaves its input
        // as it was.
        auto a = action("a", {k}, c.expressions);
        EXPECT_EQ(actions_text(ground({{a}, {n}}, false, true)), c.pruned);
        EXPECT_EQ(actions_text(ground({{a}, {n}}, false, false)), c.kept);
    }
}

TEST_F(GrounderTest, AnAssignmentOverAnIntervalIsRefused) {
    auto n = fluent("n", int_range(0, 10));
    auto k = param("k", int_range(0, 1));
    // over_all puts the assignment on an interval and not on a time point. This ends in an error
    // even with pruning on; the tuple is not quietly dropped.
    auto a = action("a", {k}, {over_all(ef.make_assign(ref(n), pref(k)))});
    EXPECT_EQ(error_text([&] { ground({{a}, {n}}); }),
              "InternalError: Found an effect over a non-punctual interval");
}

TEST_F(GrounderTest, AFiniteSetParameterCannotBeEnumerated) {
    // A set of robots counts as finite, so the parameter is not simply kept like an infinite one.
    // Its values cannot be listed either, which leaves an error as the result.
    auto robots = mf.make_set_type(robot);
    auto a = action("a", {param("s", robots)}, {});
    EXPECT_EQ(error_text([&] { ground({{a}, {}, {}, {r1}, {robot}}); }),
              "InternalError: Found an undefined finite-domain type");
}

TEST_F(GrounderTest, ConstantWithoutValuePrunesTheTupleEvenWithoutPruning) {
    auto x = param("x", robot);
    // The table has an entry for r1 and no default, so speed(r2) has no value.
    auto table = std::make_shared<model::FunctionValueImpl>();
    table->add_assignment({oref(r1)}, i(4));
    auto speed = constant("speed", integer_type(), {x}, table);
    auto n = fluent("n", integer_type());
    auto p = param("p", robot);
    auto a = action("drive", {p}, {at_end(ef.make_assign(ref(n), cref(speed, {pref(p)})))});
    // Created before ground() so that it catches the lines from the first step on.
    LogCapture log;
    // The last argument turns pruning off. The tuple of r2 is still left out, since its effect
    // would read a value that does not exist.
    ground({{a}, {n}, {speed}, {r1, r2}, {robot}}, false, false);
    EXPECT_EQ(actions_text(grounder->get_result_problem()), "action drive_0() {\n[end] (n := 4);\n};\n");
    const auto lines = log.lines();
    // The exact count shows that a single tuple was reported. The fixed positions also pin the
    // order of the steps: instances, fluents and constants, types, actions, then the other
    // expressions.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Grounder started!");
    EXPECT_EQ(lines[1], "--> Re-introduce the top-level instances");
    EXPECT_EQ(lines[2], "--> Re-introduce the top-level fluents and constants");
    EXPECT_EQ(lines[3], "--> Re-introduce the user types");
    EXPECT_EQ(lines[4], "--> Ground the actions");
    EXPECT_EQ(lines[5],
              "--> Pruning action drive because it contains a constant that is not initialized: "
              "UndefinedConstantError: No value for constant speed(r2)");
    EXPECT_EQ(lines[6], "--> Re-introduce all the expressions");
    EXPECT_EQ(lines[7], "Grounding completed! (1 actions resulting)");
}

// A ground action that divides by zero once its values are in can take no
// step: it is left out, with a log line naming it and the quotient.
TEST_F(GrounderTest, AGroundActionThatDividesByZeroIsLeftOut) {
    auto n = fluent("n", integer_type());
    auto k = param("k", int_range(0, 2));
    // For k = 0 the effect is 6 / 0 and the action is left out. k = 1 and k = 2 give 6 and 3 under
    // the names a_0 and a_1, so the tuple left out uses no number.
    auto divides = action("a", {k}, {at_end(ef.make_assign(ref(n), ef.make_div(i(6), pref(k))))});
    struct Case {
        const char* name;
        std::function<ProblemParts()> build;
        const char* actions;
        const char* log;  // the line of the action left out
    };
    const std::vector<Case> cases = {
        {"an effect on a parameter",
         [&] { return ProblemParts{{divides}, {n}}; },
         "action a_0() {\n[end] (n := 6);\n};\naction a_1() {\n[end] (n := 3);\n};\n",
         "--> Leaving out action a(0), which divides by zero: (6 / 0)"},
        {"a condition on a float",
         [&] {
             // For j = 1 the condition 1 / 1 > 0 is true and disappears, which is why c_0 is
             // printed without statements.
             auto j = param("j", int_range(0, 1));
             return ProblemParts{
                 {action("c", {j}, {at_start(ef.make_gt(ef.make_div(ef.make_rational_constant(rational(1)), pref(j)), i(0)))})}, {}};
         },
         "action c_0() {\n};\n",
         "--> Leaving out action c(0), which divides by zero: (1.0 / 0)"},
        {"an action without parameters",
         [&] {
             // An action without parameters keeps a false condition, but a division by zero
             // removes it. The log then gives the bare name, without brackets.
             return ProblemParts{{action("z", {}, {at_end(ef.make_assign(ref(n), ef.make_div(i(6), i(0))))})}, {n}};
         },
         "",
         "--> Leaving out action z, which divides by zero: (6 / 0)"},
        {"a cost",
         [&] {
             // The action itself has no statements. The quotient stands in its cost alone, and
             // that is enough to leave the action out.
             auto j = param("j", int_range(0, 1));
             auto c = action("c", {j}, {});
             auto cost = std::make_shared<model::MinimizeActionCost>();
             cost->add_cost(c, ef.make_div(i(4), pref(j)));
             return ProblemParts{{c}, {}, {}, {}, {}, {}, {cost}};
         },
         "action c_0() {\n};\n",
         "--> Leaving out action c(0), which divides by zero: (4 / 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProblemParts parts = c.build();
        // Created after the parts are built and anew for each case, so lines of an earlier case
        // cannot satisfy the search below.
        LogCapture log;
        input = problem(parts);
        grounder = std::make_shared<Grounder>(input, false, true);
        EXPECT_EQ(actions_text(grounder->get_result_problem()), c.actions);
        const auto lines = log.lines();
        // The line is searched for anywhere in the log, as its position depends on the steps
        // logged before it.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.log), lines.end());
    }
}

TEST_F(GrounderTest, LastLogLineCountsNoActionForAnEmptyDomain) {
    auto empty = user_type("empty");
    LogCapture log;
    // The type is listed but has no instance, so the action has no tuple and the count in the last
    // line is 0.
    ground({{action("a", {param("e", empty)}, {})}, {}, {}, {}, {empty}});
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "Grounding completed! (0 actions resulting)");
    // The problem has no fluents or constants, and the line of that step is logged all the same.
    EXPECT_EQ(log.lines()[2], "--> Re-introduce the top-level fluents and constants");
}

TEST_F(GrounderTest, GroundActionsGetFreshParametersAndLeaveTheInputUntouched) {
    auto k = param("k", integer_type());
    auto b = param("b", boolean);
    auto n = fluent("n", integer_type());
    // k is infinite and b is finite, so the two ground actions of this one keep a single
    // parameter, made from k.
    auto lifted = action("a", {k, b}, {at_end(ef.make_assign(ref(n), pref(k)))});
    auto solo = action("s", {param("m", integer_type())}, {});
    ground({{lifted, solo}, {n}});
    for (const auto& [name, g] : grounder->get_result_problem()->actions) {
        ASSERT_EQ(g->parameters().size(), 1u) << name;
        // The parameters must be new objects. A parameter refers to one owner, so an object shared
        // between a lifted and a ground action could not point to both.
        EXPECT_NE(g->parameters()[0], lifted->parameters()[0]);
        EXPECT_NE(g->parameters()[0], solo->parameters()[0]);
        EXPECT_EQ(g->parameters()[0]->owner().lock().get(), g.get());
    }
    // The lifted parameters must still point to their own actions after grounding; otherwise the
    // input problem could no longer be used.
    EXPECT_EQ(k->owner().lock().get(), lifted.get());
    EXPECT_EQ(solo->parameters()[0]->owner().lock().get(), solo.get());
    EXPECT_EQ(input->actions.size(), 2u);
    EXPECT_EQ(input->actions.at("a"), lifted);
}

TEST_F(GrounderTest, FlatCheckCountsFluentsButNotConstantsOfUserTypes) {
    auto with_constant = user_type("holder");
    // A type that owns a constant still counts as flat, while a fluent owned by a type does not.
    // The error names the type and the fluent so that the user can see what to flatten.
    with_constant->add_constant(constant("c", boolean, {}, std::make_shared<model::FunctionValueImpl>(t())));
    EXPECT_EQ(error_text([&] { ground({{}, {}, {}, {}, {with_constant}}); }), "no error");

    auto with_fluent = user_type("owner");
    with_fluent->add_fluent(fluent("g", boolean));
    EXPECT_EQ(error_text([&] { ground({{}, {}, {}, {}, {with_fluent}}); }),
              "InternalError: The grounding phase can be only applied to flattened models! (action-grounder: the type "
              "owner owns the fluent g; flatten first (the flattener transformer))");
    // Neither problem has an action, so the table is empty whichever of the two runs set the
    // grounder.
    EXPECT_EQ(grounder->ground_to_lifted_actions().size(), 0u);
}

TEST_F(GrounderTest, MemberConstantsOfInstancesAreGroundLikeTopLevelConstants) {
    // robot owns only the constant speed: the problem is flat. r1 gives it a
    // value, r2 none.
    auto table = std::make_shared<model::FunctionValueImpl>(i(5));
    // The last argument ties a value table to the instance r1; there is no entry for r2.
    auto speed = mf.make_constant("speed", integer_type(), {"robot"}, {}, {{"r1", table}});
    robot->add_constant(speed);
    auto n = fluent("n", integer_type());
    auto holder = fluent("holder", robot);
    auto p = param("p", robot);
    // The parameter is replaced first: r1.speed then has the value 5, while r2.speed has none and
    // its tuple is pruned.
    auto drive = action("drive", {p}, {at_end(ef.make_assign(ref(n), ef.make_scoping(pref(p), cref(speed))))});
    // No tuple is involved here, yet r1.speed is replaced by 5 as well, because the instance is
    // written out in the statement.
    auto fixed = action("fixed", {}, {at_end(ef.make_assign(ref(n), ef.make_scoping(oref(r1), cref(speed))))});
    auto q = param("q", boolean);
    // holder is a fluent, so which instance it names is not known while grounding, and
    // holder.speed stays as it is. The condition q is false for the second tuple, which leaves
    // follow_0 alone.
    auto follow = action("follow", {q}, {at_start(pref(q)),
                                          at_end(ef.make_assign(ref(n), ef.make_scoping(ref(holder), cref(speed))))});
    LogCapture log;
    auto result = ground({{drive, fixed, follow}, {n, holder}, {}, {r1, r2}, {robot}});
    EXPECT_EQ(actions_text(result),
              "action drive_0() {\n[end] (n := 5);\n};\n"
              "action fixed() {\n[end] (n := 5);\n};\n"
              "action follow_0() {\n[end] (n := holder.speed);\n};\n");
    // The tuple of r2 is pruned, and the log says why.
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "--> Pruning action drive because it contains a constant that is not initialized: "
                        "UndefinedConstantError: No value for constant r2.speed"),
              lines.end());
}

TEST_F(GrounderTest, FullGroundingRewritesKeptArgumentsAndOutlivesTheInput) {
    std::shared_ptr<ProblemInstanceImpl> result;
    {
        auto x = param("x", robot);
        auto pos = fluent("pos", int_range(0, 3), {x});
        // x is finite and is ground away, while the integer y stays. The argument for y is itself
        // a fluent application, so it has to be rewritten too: dist(r1, pos(r1)) becomes
        // dist_0(pos_0).
        auto dist = fluent("dist", integer_type(), {param("x", robot), param("y", integer_type())});
        auto p = param("p", robot);
        auto go = action("go", {p}, {at_start(ef.make_gt(ref(dist, {pref(p), ref(pos, {pref(p)})}), i(0)))});
        result = ground({{go}, {dist, pos}, {}, {r1, r2}, {robot}}, true);
        // The problem, the grounder and, at the end of the block, the local symbols are let go.
        // From here on the result has to keep alive whatever it refers to.
        input.reset();
        grounder.reset();
    }
    // Nothing of the lifted problem is left: printing reaches only ground
    // symbols.
    EXPECT_EQ(actions_text(result),
              "action go_0() {\n[start] (dist_0(pos_0) > 0);\n};\n"
              "action go_1() {\n[start] (dist_1(pos_1) > 0);\n};\n");
    // Printing the whole problem also walks the declarations, which the action text alone does not
    // reach.
    EXPECT_EQ(error_text([&] { text(result); }), "no error");
}

TEST_F(GrounderTest, DomainValuesAreMadeOnlyAsTuplesAreVisited) {
    // A million integers beside a type without instances: no tuple at all,
    // so no value of the range may be made.
    auto empty = user_type("empty");
    // A list of this domain made in advance would create up to a million constants.
    auto wide = int_range(0, 999999);
    auto f = fluent("f", boolean, {param("i", wide), param("e", empty)});
    auto go = action("go", {param("i", wide), param("e", empty)}, {});
    // Ids rise as nodes are made, so the gap between two new constants tells how many nodes were
    // made in between. Equal constants share one node, so both values must be ones not used
    // before; hence the unusual numbers.
    const auto first = ef.make_integer_constant(ruvel::integer(-7001))->id;
    auto result = ground({{go}, {f}, {}, {}, {empty}}, true);
    const auto last = ef.make_integer_constant(ruvel::integer(-7002))->id;
    EXPECT_TRUE(result->actions.empty());
    EXPECT_TRUE(result->fluents.empty());
    // The bound leaves room for a few helper nodes but not for the values of the range.
    EXPECT_LT(last - first, 100u);
}

// Simulated effects are refused as soon as fluents are ground, even for an action without
// parameters. With lifted fluents the same action passes.
TEST_F(GrounderTest, FluentGroundingRefusesSimulatedEffects) {
    auto sim = std::make_shared<model::SimulatedEffectImpl>();
    sim->timing = ef.make_end_anchor();
    auto a = action("a", {}, {}, {sim});
    EXPECT_EQ(error_text([&] { ground({{a}}, true); }),
              "InternalError: Grounding on fluents cannot be applied to problem with simulated effects");
    EXPECT_EQ(error_text([&] { ground({{a}}, false); }), "no error");
    // Actions without parameters keep their simulated-effect objects.
    const auto& g = grounder->get_result_problem()->actions.at("a");
    ASSERT_EQ(g->simulated_effects().size(), 1u);
    // This compares pointers: with no tuple to fill in, the effect object itself is handed on and
    // not copied.
    EXPECT_EQ(g->simulated_effects()[0], sim);
}

TEST_F(GrounderTest, GroundSimulatedEffectsMergeTheTupleWithTheRemainingValues) {
    auto x = param("x", robot);
    auto pos = fluent("pos", rational_type(), {x});
    auto v = param("v", rational_type());
    auto p = param("p", robot);
    auto w = param("w", integer_type());
    auto sim = std::make_shared<model::SimulatedEffectImpl>();
    sim->timing = ef.make_end_anchor();
    // The fluent of the effect depends on p, so its reference must be rewritten for each tuple.
    sim->fluents = {ref(pos, {pref(p)})};
    std::vector<Node*> seen;
    // Records the values it receives and returns the first, so the test can see both what was
    // passed in and what came out.
    sim->function = [&](const SearchState*, const std::unordered_map<Node*, std::size_t>&,
                        const std::vector<Node*>& args) {
        seen = args;
        return std::vector<Node*>{args.front()};
    };
    // The finite p stands between two infinite parameters. Its value therefore has to be inserted
    // in the middle and cannot be put at either end.
    auto a = action("a", {v, p, w}, {}, {sim});
    ground({{a}, {pos}, {}, {r1, r2}, {robot}});
    const auto& g = grounder->get_result_problem()->actions.at("a_1");
    ASSERT_EQ(g->simulated_effects().size(), 1u);
    const auto& ground_effect = *g->simulated_effects()[0];
    EXPECT_EQ(ground_effect.timing, sim->timing);
    // The fluent stays lifted in this run, so the reference is pos applied to r2 and not a
    // numbered fluent.
    EXPECT_EQ(names(ground_effect.fluents), "pos(r2)");
    // The caller passes values for v and w alone. The ground function adds r2 from its tuple and
    // calls the original with 7, r2, 9.
    auto result = ground_effect.function(nullptr, {}, {i(7), i(9)});
    EXPECT_EQ(names(seen), "7, r2, 9");
    EXPECT_EQ(names(result), "7");
    // a_1 has two open parameters, so a single value is refused.
    EXPECT_EQ(error_text([&] { ground_effect.function(nullptr, {}, {i(7)}); }),
              "InternalError: Missing parameters initialization in grounder simulated effect!");
}

TEST_F(GrounderTest, MetricsKeepMakespanAndPutTheGroundCostsLast) {
    auto k = param("k", int_range(1, 2));
    auto a = action("a", {k}, {});
    auto w = action("w", {}, {});
    auto cost = std::make_shared<model::MinimizeActionCost>();
    // The cost is computed for each tuple: k = 1 gives 10 and k = 2 gives 20. The cost of w has no
    // parameter but is simplified too, from 1 + 1 to 2.
    cost->add_cost(a, ef.make_times(pref(k), i(10)));
    cost->add_cost(w, ef.make_plus(i(1), i(1)));
    auto makespan = std::make_shared<model::MinimizeMakespan>();
    ground({{a, w}, {}, {}, {}, {}, {}, {cost, makespan}});
    const auto& metrics = grounder->get_result_problem()->metrics;
    ASSERT_EQ(metrics.size(), 2u);
    // The makespan metric was given second and comes first here. It needs no rewriting and is the
    // same object, while the costs are collected into a new metric at the end.
    EXPECT_EQ(metrics[0], makespan);
    ASSERT_EQ(metrics[1]->kind, model::MINIMIZE_ACTION_COST);
    // The cast relies on the kind checked just above. The map is keyed by the ground actions and
    // not by the lifted ones.
    const auto& costs = static_cast<model::MinimizeActionCost&>(*metrics[1]).costs;
    const auto& actions = grounder->get_result_problem()->actions;
    ASSERT_EQ(costs.size(), 3u);
    EXPECT_EQ(text(costs.at(actions.at("a_0"))), "10");
    EXPECT_EQ(text(costs.at(actions.at("a_1"))), "20");
    EXPECT_EQ(text(costs.at(actions.at("w"))), "2");
}

TEST_F(GrounderTest, CostErrors) {
    auto k = param("k", int_range(1, 2));
    auto a = action("a", {k}, {});
    auto cost = std::make_shared<model::MinimizeActionCost>();
    // An action missing from the cost metric is an error and does not count as free of cost.
    EXPECT_EQ(error_text([&] { ground({{a}, {}, {}, {}, {}, {}, {cost}}); }),
              "InternalError: The following action does not have a cost: a");
    // Both metrics here lack a cost for the action as well, yet the message is about their number,
    // so that is checked first.
    EXPECT_EQ(error_text([&] { ground({{a}, {}, {}, {}, {}, {}, {cost, std::make_shared<model::MinimizeActionCost>()}}); }),
              "InternalError: Multiple MINIMIZE_ACTION_COST metrics");
}

TEST_F(GrounderTest, CostWithoutConstantValuePrunesTheTupleBeforeTheActionIsMade) {
    auto x = param("x", int_range(1, 2));
    auto table = std::make_shared<model::FunctionValueImpl>();
    // price has an entry for 1 and no default, so price(2) has no value.
    table->add_assignment({i(1)}, i(5));
    auto price = constant("price", integer_type(), {x}, table);
    auto k = param("k", int_range(1, 2));
    auto a = action("a", {k}, {});
    auto cost = std::make_shared<model::MinimizeActionCost>();
    // The action has no statements of its own, so the cost is the one place that can rule out k =
    // 2.
    cost->add_cost(a, cref(price, {pref(k)}));
    ground({{a}, {}, {price}, {}, {}, {}, {cost}});
    const auto& result = grounder->get_result_problem();
    ASSERT_EQ(result->actions.size(), 1u);
    const auto& a0 = result->actions.at("a_0");
    // The table leads from the ground action to the lifted one and its tuple; the second part is
    // the tuple, here k = 1.
    EXPECT_EQ(grounder->ground_to_lifted_actions().at(a0).second, std::vector<Node*>{i(1)});
    const auto& costs = static_cast<model::MinimizeActionCost&>(*result->metrics.at(0)).costs;
    // The cost map must not hold a leftover entry for the tuple that was dropped.
    ASSERT_EQ(costs.size(), 1u);
    EXPECT_EQ(text(costs.at(a0)), "5");
}

TEST_F(GrounderTest, MetricExpressionsStatementsAndTheRestAreCarriedOver) {
    auto x = param("x", robot);
    auto at = fluent("at", boolean, {x});
    auto g = fluent("g", integer_type());
    // The goal reads at(r1) and the metric reads at(r2), so the two must end in different ground
    // fluents, at_0 and at_1.
    auto goal = at_end(ref(at, {oref(r1)}));
    auto minimize = std::make_shared<model::MinimizeExpressionOnFinalValue>(ref(at, {oref(r2)}));
    auto result = ground({{}, {at, g}, {}, {r1, r2}, {robot}, {goal}, {minimize}}, true);
    EXPECT_EQ(text(result),
              "fluent boolean at_0;\nfluent boolean at_1;\nfluent integer g;\n\n"
              "type robot;\n\n"
              "instance robot r1;\ninstance robot r2;\n\n"
              "[end] at_0;\n");
    ASSERT_EQ(result->metrics.size(), 1u);
    // The metric has to be a new object because its expression changes, and the one in the input
    // must stay as it was.
    EXPECT_NE(result->metrics[0], minimize);
    EXPECT_EQ(text(static_cast<model::MinimizeExpressionOnFinalValue&>(*result->metrics[0]).expression), "at_1");
    // A fluent without parameters has nothing to ground and is carried over as the same object.
    EXPECT_EQ(result->fluents.at("g"), g);
}

TEST_F(GrounderTest, FluentGroundingKeepsInfiniteParametersAndMapsGroundReferences) {
    auto o = param("o", robot);
    auto n = param("n", integer_type());
    // o is finite and n is not, so grounding gives one fluent per robot, and each still takes an
    // integer.
    auto pos = fluent("pos", integer_type(), {o, n});
    auto result = ground({{}, {pos}, {}, {r1, r2}, {robot}}, true);
    EXPECT_EQ(text(result->fluents.at("pos_0")), "pos_0(integer n)");
    EXPECT_EQ(text(result->fluents.at("pos_1")), "pos_1(integer n)");
    // The ground fluent gets its own parameter object, and n still belongs to the lifted pos.
    EXPECT_NE(result->fluents.at("pos_1")->parameters()[0], n);
    EXPECT_EQ(n->owner().lock().get(), pos.get());
    // The reverse table leads from a ground reference to the lifted one. It holds the ground part
    // of the arguments, pos(r2), without the open integer.
    EXPECT_EQ(text(grounder->ground_fluent_references().at(ref(result->fluents.at("pos_1")))), "pos(r2)");
    EXPECT_EQ(grounder->ground_fluent_table().at({pos, {oref(r1)}}), result->fluents.at("pos_0"));
}

TEST_F(GrounderTest, FluentGroundingRewritesActionsThroughTheGroundSymbols) {
    auto o = param("o", robot);
    auto at = fluent("at", boolean, {o});
    // A default value without entries, so cap is 3 for both robots and cap(p) becomes the number 3
    // in both actions.
    auto c = constant("cap", integer_type(), {param("o", robot)},
                      std::make_shared<model::FunctionValueImpl>(i(3)));
    auto n = fluent("n", integer_type());
    auto p = param("p", robot);
    auto a = action("a", {p},
                    {at_start(ref(at, {pref(p)})), at_end(ef.make_assign(ref(n), cref(c, {pref(p)}))),
                     at_end(ef.make_assign(ref(at, {pref(p)}), f()))});
    auto result = ground({{a}, {at, n}, {c}, {r1, r2}, {robot}}, true);
    // Conditions and the targets of effects must both use the ground fluents. The statements are
    // printed in a different order in the two actions although they come from one list, so the
    // text pins that order too.
    EXPECT_EQ(actions_text(result),
              "action a_0() {\n[start] at_0;\n[end] (n := 3);\n[end] (at_0 := false);\n};\n"
              "action a_1() {\n[end] (n := 3);\n[start] at_1;\n[end] (at_1 := false);\n};\n");
}

// With fluents ground, a forall statement of the problem or of an action is
// ground instance by instance; a fluent application that still has no
// constant argument is refused naming its statement.
TEST_F(GrounderTest, FluentGroundingExpandsForallStatements) {
    // The first part has one quantified effect in the problem and one quantified condition in an
    // action, since both places are expanded.
    auto o = param("o", robot);
    auto at = fluent("at", boolean, {o});
    auto v = param("v", robot);
    auto w = param("w", robot);
    // With r1 and r2 this becomes two statements, at_0 := true and at_1 := true, and both keep the
    // [start] of the whole.
    Node* init = at_start(ef.make_forall({v}, {ef.make_assign(ref(at, {pref(v)}), t())}));
    auto a = action("a", {}, {ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()),
                                                          ef.make_forall({w}, {ref(at, {pref(w)})}))});
    auto result = ground({{a}, {at}, {}, {r1, r2}, {robot}, {init}}, true);
    EXPECT_EQ(actions_text(result), "action a() {\n[start] at_0;\n[start] at_1;\n};\n");
    std::vector<std::string> statements;
    for (Node* e : result->expressions) statements.push_back(text(e));
    // Sorted because the order of the expanded statements is not under test.
    std::sort(statements.begin(), statements.end());
    EXPECT_EQ(statements, (std::vector<std::string>{"[start] (at_0 := true)", "[start] (at_1 := true)"}));

    auto holder = fluent("holder", robot);
    // holder is a fluent, so at(holder) could mean at_0 or at_1 depending on the state, and no
    // single ground fluent can replace it.
    auto b = action("b", {}, {at_start(ref(at, {ref(holder)}))});
    EXPECT_EQ(error_text([&] { ground({{b}, {at, holder}, {}, {r1, r2}, {robot}}, true); }),
              "GroundingFailedError: To ground a functional apply its parameters must be constant (in the statement "
              "[start] at(holder) of the action b)");
    // The same application in a goal: the statement belongs to no action, so the message ends
    // after the statement.
    Node* goal = at_end(ref(at, {ref(holder)}));
    EXPECT_EQ(error_text([&] { ground({{}, {at, holder}, {}, {r1, r2}, {robot}, {goal}}, true); }),
              "GroundingFailedError: To ground a functional apply its parameters must be constant (in the statement "
              "[end] at(holder))");
}

// An entry without a value gives a ground constant without one, as a
// fluent declared without a value, whatever the PDDL option: a statement
// that reads it has no value.
TEST_F(GrounderTest, ConstantGroundingKeepsEntriesWithoutValues) {
    struct Case {
        const char* name;
        // When false, the constant is made with a null value pointer and not with an empty table.
        bool with_table;
        bool pddl;
        const char* expected;
    };
    // Each kind of table is run with the option on and off, and the expected text is the same for
    // both settings.
    const std::vector<Case> cases = {
        {"partial table, pddl", true, true, "c_0 := 7, c_1 has no value"},
        {"partial table, not pddl", true, false, "c_0 := 7, c_1 has no value"},
        {"no table, pddl", false, true, "c_0 has no value, c_1 has no value"},
        {"no table, not pddl", false, false, "c_0 has no value, c_1 has no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment belongs to the fixture and is shared by the cases, so the option has to
        // be set again for each one.
        env.configuration.set_value("pddl", c.pddl);
        std::shared_ptr<model::FunctionValueImpl> table;
        if (c.with_table) {
            table = std::make_shared<model::FunctionValueImpl>();
            // The one entry is for true, which is c_0; c_1 stands for false and finds nothing.
            table->add_assignment({t()}, i(7));
        }
        auto constant_c = constant("c", integer_type(), {param("x", boolean)}, table);
        std::string outcome;
        std::string error = error_text([&] {
            auto result = ground({{}, {}, {constant_c}}, true);
            for (const char* name : {"c_0", "c_1"}) {
                const auto& gc = result->constants.at(name);
                EXPECT_FALSE(gc->has_parameters());
                // A value can be missing in two ways, with no value object or with one that has no
                // default. Both are reported as having no value.
                Node* v = gc->value() ? gc->value()->default_value() : nullptr;
                if (!outcome.empty()) outcome += ", ";
                outcome += std::string(name) + (v ? " := " + text(v) : " has no value");
            }
        });
        EXPECT_EQ(error == "no error" ? outcome : error, c.expected);
    }
}

TEST_F(GrounderTest, ConstantGroundingRefusesInfiniteParameters) {
    // A default value would cover all integers, but the constant is refused all the same. A fluent
    // with an infinite parameter is accepted and keeps it.
    auto c = constant("c", integer_type(), {param("x", integer_type())}, std::make_shared<model::FunctionValueImpl>(i(1)));
    EXPECT_EQ(error_text([&] { ground({{}, {}, {c}}, true); }),
              "InternalError: Ground all not supported for Constant with infinite formal parameters!");
}

TEST_F(GrounderTest, ResultIsComputedOnce) {
    input = problem({{action("a", {param("b", boolean)}, {})}});
    Grounder g(input, false, true);
    auto first = g.get_result_problem();
    ASSERT_NE(first, nullptr);
    // This compares pointers: a second call returns the stored problem, so ground actions already
    // held by a caller still belong to it.
    EXPECT_EQ(g.get_result_problem(), first);
    EXPECT_EQ(first->actions.size(), 2u);
}

}  // namespace
}  // namespace ruvel::testing
