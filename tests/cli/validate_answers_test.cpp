// `validate` on problems it refuses (exit status 2, the reason on standard
// error) and on plans it finds invalid (status 1), with messages that name
// the problem's own fluents and statements.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Outcome;
using cli_test::run_ruvel;

// Each test writes its problems and plans into a directory of its own, passes their paths to
// `run_ruvel` on a command line, and compares exit status and captured text exactly. The fixture
// owns that directory from construction to destruction, so tests can reuse plain names such as
// `p.plan` without meeting another test's files.
class ValidateAnswersTest : public ::testing::Test {
protected:
    ValidateAnswersTest() {
        std::random_device seed;
        // `create_directory` returns false when the directory already exists, so a clash with
        // another run draws a new number instead of sharing files. Other failures throw and end
        // the loop.
        do dir = fs::temp_directory_path() / ("ruvel_cli_validate_" + std::to_string(seed()));
        while (!fs::create_directory(dir));
    }
    // Removes the directory with everything in it, so a path returned by `file` is valid only
    // while its test runs.
    ~ValidateAnswersTest() override { fs::remove_all(dir); }

    // Writes `text` under `name` and returns the full path for a command line. A second call with
    // the same name replaces the content and returns the same path, so a command must run before
    // the file it reads is written again.
    std::string file(const std::string& name, const std::string& text) {
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before its path is handed out.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }

    // Set once by the constructor, which leaves it naming a directory that this object created;
    // the destructor deletes exactly that one.
    fs::path dir;
};

TEST_F(ValidateAnswersTest, RefusalsAndInvalidPlansHaveTheirOwnStatus) {
    struct Case {
        const char* what;
        const char* problem;
        const char* plan;
        // 2 when the problem is refused, 1 when the plan is found invalid, 0 when it is accepted.
        int status;
        // The whole of standard error, warnings and final newline included; an accepted plan must
        // leave it empty.
        const char* err;
    };
    // Initial values clash when they differ or read the fluent they set, while the same value
    // given twice is accepted. In the range case n starts at 2 and becomes 4, beyond 3; the
    // warning speaks of ranges instead, [0, 3] plus 2 giving [2, 5]. In the interrupted case c()
    // starts at 0.5 and may end from 1.5 on, making p true, while a() may end as early as 2 and
    // needs p false there. Alone, a() has no other writer of p to fear, so any end in its range
    // works.
    const Case cases[] = {
        {"an effect of the problem at its end",
         "fluent boolean p := false;\nfluent boolean q := true;\n"
         "action a() { duration := 3; [end] p := true; };\n[end] q := false;\ngoal [end] p;\n",
         "0: a() [3]\n", 2, "ruvel: InvalidParameterError: Unsupported timing for expression: [end] (q := false)\n"},
        {"two initial values",
         "fluent boolean p := false;\nfluent boolean q := false;\n[start] p := true;\n"
         "action a() { duration := 1; [start] p; [end] q := true; };\ngoal [end] q;\n",
         "0: a() [1]\n", 2, "ruvel: InvalidParameterError: Found a double-initialization of fluent: p\n"},
        {"an initial value that reads its own fluent beside another",
         "fluent boolean a;\n[start] a := false;\n[start] a := a;\ngoal true;\n", "", 2,
         "ruvel: InvalidParameterError: Found a double-initialization of fluent: a\n"},
        {"a number raised from itself at the start",
         "fluent integer n;\n[start] n := 0;\n[start] n := n + 1;\ngoal [end] n >= 0;\n", "", 2,
         "ruvel: InvalidParameterError: Found a double-initialization of fluent: n\n"},
        {"the same initial value twice, the fluent written by an action",
         "fluent boolean p;\n[start] p := false;\n[start] p := false;\n"
         "action a() { duration := 1; [end] p := true; };\ngoal [end] p;\n",
         "0: a() [1]\n", 0, ""},
        {"a value outside the type",
         "fluent integer[0, 3] n := 2;\nfluent boolean p := false;\n"
         "action up() { duration := 2; [start] n := n + 2; [end] p := true; };\ngoal [end] p;\n",
         "0: up() [2]\n", 1,
         "ruvel: validate: the plan is not valid: Fluent n is assigned 4 at time 0 by [start] (n := (n + 2)) of "
         "step up() at time 0, outside its type integer [0, 3]!\n"
         "ruvel: warning: Assignment operands bounds not compatible: integer [0, 3] and integer [2, 5] in [start] "
         "(n := (n + 2)) (in action up)\n"},
        {"an uncertain action that may be interrupted",
         "fluent boolean p := false;\n"
         "action a() { duration :in [2, 4]; [end] not p; [end] p := true; };\n"
         "action c() { duration :in [1, 5]; [end] p := true; };\ngoal [end] p;\n",
         "0: a() [4]\n0.5: c() [5]\n", 1,
         "ruvel: validate: the plan is not valid: Condition [end] (not p) of step a() at time 0 is violated at time 2, "
         "where its uncertain duration may put it!\n"},
        {"an uncertain action on its own",
         "fluent boolean p := false;\n"
         "action a() { duration :in [2, 4]; [all] not p; [end] p := true; };\ngoal [end] p;\n",
         "0: a() [4]\n", 0, ""},
    };
    // Problem and plan are rewritten each round under two different names, so it does not matter
    // which of the two `file` calls is evaluated first.
    for (const Case& c : cases) {
        Outcome r = run_ruvel("validate --plan " + file("p.plan", c.plan) + " " + file("p.anml", c.problem));
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// Every failure names the statement, the step as the plan names it and the
// time; a read of what may change within an uncertain end effect's window
// names the read; an uncertain action that never runs is left out.
TEST_F(ValidateAnswersTest, FailuresNameTheStatementTheStepAndTheTime) {
    // The shop opens at 2 by a timed effect, so sell() is fine at 3 but not at 1, and keep_open()
    // started at 1 fails at once because it needs `open` over its whole run. Nothing writes
    // `signal`, so watch() can find no instant where it holds. Two sales at 3 both lower `stock`
    // at the same instant, which is an error even though 4 would cover both.
    const std::string shop = file("shop.anml",
                                  "fluent boolean open := false;\n"
                                  "fluent integer[0, 10] stock := 4;\n"
                                  "fluent boolean sold := false;\n"
                                  "fluent boolean signal := false;\n"
                                  "[2] open := true;\n"
                                  "action sell() { duration := 2; [start] open; [start] stock :-= 1; "
                                  "[end] sold := true; };\n"
                                  "action keep_open() { duration := 3; [all] open; };\n"
                                  "action watch() { duration := 2; [start, end] contains signal; };\n"
                                  "goal [end] sold;\n");
    // other() started at 19/2 ends between 21/2 and 25/2 and copies p at its end. slow() started
    // at 1001/100 may write p from 1201/100, which is 12.01 and inside that window, so the copied
    // value is in doubt. Started at 11, slow() writes p no earlier than 13, after 12.5, and the
    // plan is valid.
    const std::string window = file("window.anml",
                                    "fluent boolean p := false;\nfluent boolean q := false;\n"
                                    "action slow() { duration :in [2, 3]; [end] p := true; };\n"
                                    "action other() { duration :in [1, 3]; [end - 0.5] p := true; [end] q := p; };\n"
                                    "goal [end] p;\n");
    // u() writes w twice at its end and so cannot run. A plan with b() alone must still be
    // accepted; the error appears only when the plan includes u().
    const std::string never = file("never.anml",
                                   "fluent boolean p := true;\nfluent boolean w := false;\nfluent boolean g := false;\n"
                                   "action u() { duration :in [1, 2]; [end] contains p; [end] w := true; "
                                   "[end] w := true; };\n"
                                   "action b() { duration := 1; [end] g := true; };\ngoal [end] g;\n");
    struct Case {
        std::string problem;
        const char* plan;
        int status;
        // Only the part after the common "the plan is not valid" prefix, without the newline; the
        // loop adds both, and expects empty text when the status is 0.
        const char* err;
    };
    // Plan lines need not be in time order: the first case lists the sale at 3 before the one at
    // 1, and the failure at 1 is reported. Steps are named with their times because two steps may
    // otherwise read the same.
    const Case cases[] = {
        {shop, "3: sell() [2]\n1: sell() [2]\n", 1,
         "Condition [start] open of step sell() at time 1 is violated at time 1!"},
        {shop, "3: sell() [2]\n3: sell() [2]\n", 1,
         "Double effect on stock: [start] (stock :-= 1) of step sell() at time 3 and [start] (stock :-= 1) of step "
         "sell() at time 3 both happen at time 3!"},
        {shop, "3: sell() [2]\n0: watch() [2]\n", 1,
         "Contains condition [all] contains signal of step watch() at time 0 is violated: it holds at no instant of "
         "[0, 2]!"},
        {shop, "3: sell() [2]\n1: keep_open() [3]\n", 1,
         "Durative Condition [all] open of step keep_open() at time 1 is violated at time 1"},
        {shop, "", 1, "Condition [end] sold of the problem is violated at time 3!"},
        {window, "19/2: other() [3]\n1001/100: slow() [3]\n", 1,
         "The value that [end] (q := p) of step other() at time 19/2 writes depends on its duration: what it reads "
         "of p over [21/2, 25/2] may change at time 1201/100, where [end] (p := true) of step slow() at time "
         "1001/100 may happen!"},
        {window, "19/2: other() [3]\n11: slow() [3]\n", 0, ""},
        {never, "0: b() [1]\n", 0, ""},
        {never, "0: u() [2]\n", 1,
         "Step u() at time 0 cannot run: [end] (w := true) and [end] (w := true) happen at the same time!"},
    };
    for (const Case& c : cases) {
        Outcome r = run_ruvel("validate --plan " + file("p.plan", c.plan) + " " + c.problem);
        EXPECT_EQ(r.status, c.status) << c.plan << r.err;
        EXPECT_EQ(r.err, c.status == 0 ? std::string() : "ruvel: validate: the plan is not valid: " +
                                                              std::string(c.err) + "\n")
            << c.plan;
    }
}

// PDDL names do not depend on case: a problem may write a name in another
// case than it declares it, and a plan (another planner's, in lower case)
// may name actions and objects in any case; steps and plans name them as
// declared. ANML names depend on case.
TEST_F(ValidateAnswersTest, PddlNamesInAnyCase) {
    // The action is declared as `go`, but printed plans call it `action_go`, and that is the name
    // the plans below must use in whatever case.
    const std::string domain = file("domain.pddl",
                                    "(define (domain walk) (:requirements :typing :durative-actions) (:types place)\n"
                                    " (:predicates (at_ ?p - place) (link ?a ?b - place))\n"
                                    " (:durative-action go :parameters (?a ?b - place) :duration (= ?duration 2)\n"
                                    "  :condition (and (at start (at_ ?a)) (at start (link ?a ?b)))\n"
                                    "  :effect (and (at start (not (at_ ?a))) (at end (at_ ?b)))))\n");
    const std::string declared = file("declared.pddl", "(define (problem walk1) (:domain walk)\n"
                                                       " (:objects Home Shop - place)\n"
                                                       " (:init (at_ Home) (link Home Shop)) (:goal (at_ Shop)))\n");
    // Same problem as `declared`, with only the uses in the initial state and goal written in
    // other cases; the object declarations keep Home and Shop, which is why the printed plan shows
    // those spellings.
    const std::string mixed = file("mixed.pddl", "(define (problem walk1) (:domain walk)\n"
                                                 " (:objects Home Shop - place)\n"
                                                 " (:init (AT_ home) (link home SHOP)) (:goal (at_ shop)))\n");
    Outcome solved = run_ruvel("solve -R --pddl " + domain + " " + mixed);
    EXPECT_EQ(solved.status, 0) << solved.err;
    EXPECT_EQ(solved.out, "0: action_go(Home, Shop) [2]\n");
    // The three plans vary the objects alone, part of the action name alone, and then everything;
    // each is checked against both spellings of the problem.
    for (const char* plan : {"0: action_go(home, shop) [2]\n", "0: action_GO(Home, Shop) [2]\n",
                             "0: ACTION_GO(HOME, SHOP) [2]\n"}) {
        for (const std::string& problem : {declared, mixed}) {
            Outcome r = run_ruvel("validate --plan " + file("p.plan", plan) + " --pddl " + domain + " " + problem);
            EXPECT_EQ(r.status, 0) << plan << r.err;
            EXPECT_EQ(r.out, "The plan is valid\n") << plan;
        }
    }
    // Ignoring case must not let an unknown object through: park matches nothing declared. A plan
    // that cannot be read gives status 2, not the 1 of a plan that was read and found invalid.
    const std::string wrong_plan = file("p.plan", "0: action_go(home, park) [2]\n");
    Outcome wrong = run_ruvel("validate --plan " + wrong_plan + " --pddl " + domain + " " + declared);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "ruvel: ParserError: " + wrong_plan + ": Parameter not correct: park at line 1\n");

    // The same lower-case arguments that PDDL accepts are refused here, and the message stops at
    // the first of them, home.
    const std::string anml = file("walk.anml", "type Place; instance Place Home, Shop;\n"
                                               "action go(Place a, Place b) { duration := 2; };\n");
    // This overwrites the file behind `wrong_plan`, as both have the same path, so the run that
    // reads the park plan has to come before it.
    const std::string lower_plan = file("p.plan", "0: go(home, shop) [2]\n");
    Outcome lower = run_ruvel("validate --plan " + lower_plan + " " + anml);
    EXPECT_EQ(lower.status, 2);
    EXPECT_EQ(lower.err, "ruvel: ParserError: " + lower_plan + ": Parameter not correct: home at line 1\n");
    // A name missing from the problem itself is reported with the expression and line that use it,
    // here y on the second line.
    const std::string undeclared_anml = file("undeclared.anml", "fluent integer x;\ngoal x == y;\n");
    Outcome undeclared = run_ruvel("transform " + undeclared_anml);
    EXPECT_EQ(undeclared.status, 2);
    EXPECT_EQ(undeclared.err, "ruvel: UnresolvedSymbolError: y: not declared in expression (x == y), in " +
                                  undeclared_anml + " at line 2\n");
}

// A plan `solve -R` prints reads back, also where an object's name begins
// with a word of the plan text (true, false), in PDDL and in ANML.
TEST_F(ValidateAnswersTest, ObjectsNamedLikeTruthValuesReadBack) {
    // true-north and falsework begin with a truth value but go on past it, so a plan reader that
    // stopped at the prefix would misread the arguments; the ANML input repeats this with truelove
    // and falsetto.
    const std::string domain = file("domain.pddl",
                                    "(define (domain sw) (:requirements :typing :durative-actions) (:types switch)\n"
                                    " (:predicates (on ?s - switch))\n"
                                    " (:durative-action turn-on :parameters (?s - switch) :duration (= ?duration 1)\n"
                                    "  :condition (at start (not (on ?s))) :effect (at end (on ?s))))\n");
    const std::string problem = file("problem.pddl", "(define (problem sw1) (:domain sw)\n"
                                                     " (:objects true-north falsework - switch)\n"
                                                     " (:init) (:goal (and (on true-north) (on falsework))))\n");
    const std::string anml = file("t.anml", "type Switch; instance Switch truelove, falsetto;\n"
                                            "fluent boolean on(Switch s) := false;\n"
                                            "action turn_on(Switch s) { duration := 1; [end] on(s) := true; };\n"
                                            "goal [end] on(truelove) and on(falsetto);\n");
    for (const std::string& input : {"--pddl " + domain + " " + problem, anml}) {
        Outcome solved = run_ruvel("-R solve " + input);
        // Stops the test here because the next step validates the printed plan, and without one
        // its result would mean nothing.
        ASSERT_EQ(solved.status, 0) << solved.err;
        // The printed text goes back unchanged, so the output format and the plan reader are
        // checked against each other.
        Outcome r = run_ruvel("validate --plan " + file("p.plan", solved.out) + " " + input);
        EXPECT_EQ(r.status, 0) << solved.out << r.err;
        EXPECT_EQ(r.out, "The plan is valid\n") << solved.out;
    }
}

// A set test of the problem whose element is named through constants (a
// constant, a constant with arguments, a member constant of a constant
// object) and a set literal holding a constant: every planner prints the
// plan of the object written out and `validate` accepts it (status 0), or
// names the test as written when it fails (status 1).
TEST_F(ValidateAnswersTest, SetTestsThroughConstantsPlanAndValidate) {
    // Each constant route ends at l2: c is l2, rr is r2 whose home is l2, and sel(l1) is l2. One
    // take(l2) therefore meets the goals below, while a take(l1) leaves `held` as {l1} and fails
    // them.
    const std::string frame =
        "type L;\ninstance L l1, l2;\ntype R with { constant L home; };\ninstance R r1, r2;\n"
        "r1.home := l1;\nr2.home := l2;\nconstant R rr := r2;\nconstant L c := l2;\nconstant L sel(L x);\n"
        "sel(l1) := l2;\nsel(l2) := l1;\nfluent set(L) held := {};\n"
        "action take(L x) { duration := 1; [start] not (x in held); [end] held := held union {x}; };\n";
    struct Case {
        const char* statement;
        const char* failure;
    };
    // A subset test is reported as membership of its single element, (c in held). Each failure is
    // placed at time 2, one after the action ends at 1. The last case puts the constant in an
    // effect instead of the goal, which gives t() as a second way to add l2.
    const Case cases[] = {
        {"goal [end] c in held;", "Condition [end] (c in held) of the problem is violated at time 2!"},
        {"goal [end] rr.home in held;", "Condition [end] (rr.home in held) of the problem is violated at time 2!"},
        {"goal [end] sel(l1) in held;", "Condition [end] (sel(l1) in held) of the problem is violated at time 2!"},
        {"goal [end] {c} subset held;", "Condition [end] (c in held) of the problem is violated at time 2!"},
        {"goal [end] held == {c};", "Condition [end] (held == {c}) of the problem is violated at time 2!"},
        {"action t() { duration := 1; [end] held := held union {c}; };\ngoal [end] l2 in held and not (l1 in held);",
         "Condition [end] ((l2 in held) and (not (l1 in held))) of the problem is violated at time 2!"},
    };
    for (const Case& c : cases) {
        const std::string problem = file("p.anml", frame + c.statement + "\n");
        // The empty entry runs `solve` without naming a planner. The other entries end in a space
        // because the problem's path is appended directly.
        for (const char* planner : {"", "-a smt -H 8 ", "-a zavudod -T ", "-a iw -T "}) {
            Outcome solved = run_ruvel(std::string("-R solve ") + planner + problem);
            EXPECT_EQ(solved.status, 0) << c.statement << " " << planner << solved.err;
            // Either one-step plan is allowed, but t() exists only in the last case; elsewhere
            // take(l2) is the only acceptable answer.
            EXPECT_TRUE(solved.out == "0: take(l2) [1]\n" || solved.out == "0: t() [1]\n")
                << c.statement << " " << planner << solved.out;
        }
        // Validation uses fixed plans rather than the planners' output, so it is checked even
        // where a planner picks t().
        Outcome valid = run_ruvel("validate --plan " + file("p.plan", "0: take(l2) [1]\n") + " " + problem);
        EXPECT_EQ(valid.status, 0) << c.statement << valid.err;
        EXPECT_EQ(valid.out, "The plan is valid\n") << c.statement;
        Outcome invalid = run_ruvel("validate --plan " + file("p.plan", "0: take(l1) [1]\n") + " " + problem);
        EXPECT_EQ(invalid.status, 1) << c.statement;
        EXPECT_EQ(invalid.err, "ruvel: validate: the plan is not valid: " + std::string(c.failure) + "\n")
            << c.statement;
    }
}

}  // namespace
