// Plan texts on the command line: what `solve` prints, `validate` reads back
// (negative and fractional arguments, exact and rounded times); a step that
// does not fit the problem (an argument or a PDDL object of another type) is
// refused with status 2; the messages name what they refuse in the user's
// terms (the option -e, a contradiction in an action's durations, the
// variables of a PDDL domain).
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::Outcome;
using cli_test::run_ruvel;

using PlanTextsCliTest = FilesTest;

// The constraint leaves -2 as the one value for `k`, which forces a negative argument into the
// plan. The duration 1/3 has no finite decimal form, so a plan has to write it as a fraction or
// round it, and `validate` must accept what was printed either way.
TEST_F(PlanTextsCliTest, WhatSolvePrintsValidateReads) {
    const std::string problem = file("d.anml",
                                     "fluent boolean g := false;\n"
                                     "action d(integer[-3, 3] k) { duration := 1/3; [start] k == -2; [end] g := true; };\n"
                                     "goal [end] g;\n");
    for (const char* options : {"-R", "", "-a smt -R", "-a smt"}) {
        SCOPED_TRACE(options);
        Outcome solved = run_ruvel(std::string("solve ") + options + " " + problem);
        // An assertion that ends the test, since without a solved plan there is nothing to hand to
        // `validate`.
        ASSERT_EQ(solved.status, 0) << solved.err;
        EXPECT_NE(solved.out.find("d(-2) ["), std::string::npos) << solved.out;
        // The whole standard output of `solve` becomes the plan file, so anything printed there
        // beside the steps must be readable as part of a plan too.
        Outcome checked = run_ruvel("validate --plan " + file("plan.txt", solved.out) + " " + problem);
        EXPECT_EQ(checked.status, 0) << solved.out << checked.err;
    }
}

TEST_F(PlanTextsCliTest, StepsThatDoNotFitTheProblemCannotBeChecked) {
    // Both types have a declared instance. `b(u1)` therefore names a known object, and the refusal
    // can only be about its type, not about an unknown name.
    const std::string anml = file("a.anml",
                                  "type T;\ntype U;\ninstance T t1;\ninstance U u1;\nfluent boolean g := false;\n"
                                  "action a(integer[0, 3] k) { duration := 1; [end] g := true; };\n"
                                  "action b(T x) { duration := 1; [end] g := true; };\ngoal [end] g;\n");
    // The PDDL counterpart of the two ANML types: `p1` is a declared place, where `drive` takes a
    // truck.
    const std::string domain = file("d.pddl",
                                    "(define (domain dd) (:requirements :durative-actions :typing)\n"
                                    " (:types truck place) (:predicates (g))\n"
                                    " (:durative-action drive :parameters (?t - truck) :duration (= ?duration 1)\n"
                                    "  :condition (and) :effect (at end (g))))\n");
    const std::string pddl_problem =
        file("p.pddl", "(define (problem pp) (:domain dd) (:objects t1 - truck p1 - place) (:goal (g)))\n");
    // `input` is the end of the command line, with the option `-P` in front of the files for PDDL.
    // `err` is the complete error output, empty for a plan that is accepted.
    struct Case {
        std::string input;
        const char* plan;
        int status;
        std::string err;
    };
    // The expected messages need the plan's path before any plan is written. Each case then writes
    // its text to this same name, so one prefix serves them all.
    const std::string plan_file = path("x.plan");
    const std::string misfit = "ruvel: ParserError: " + plan_file + ": The step does not fit the problem: ";
    // The accepted steps show that the refusals come from the argument: 3 is the upper bound of
    // [0, 3] and fits, 5 does not. The message gives the value as read, not as typed, so 1.5
    // appears as 3/2. For PDDL, the step names the action `action_drive`, but the message keeps
    // the parameter's own name `?t`.
    const Case cases[] = {
        {anml, "0: a(3) [1]\n", 0, ""},
        {anml, "0: a(5) [1]\n", 2,
         misfit + "the argument 5 is not a value of the type integer [0, 3] of parameter k at line 1\n"},
        {anml, "0: a(1.5) [1]\n", 2,
         misfit + "the argument 3/2 is not a value of the type integer [0, 3] of parameter k at line 1\n"},
        {anml, "0: a(true) [1]\n", 2,
         misfit + "the argument true is not a value of the type integer [0, 3] of parameter k at line 1\n"},
        {anml, "0: b(u1) [1]\n", 2, misfit + "the argument u1 is not a value of the type T of parameter x at line 1\n"},
        {"-P " + domain + " " + pddl_problem, "0: action_drive(t1) [1]\n", 0, ""},
        {"-P " + domain + " " + pddl_problem, "0: action_drive(p1) [1]\n", 2,
         misfit + "the argument p1 is not a value of the type truck of parameter ?t at line 1\n"},
    };
    for (const Case& c : cases) {
        Outcome r = run_ruvel("validate --plan " + file("x.plan", c.plan) + " " + c.input);
        EXPECT_EQ(r.status, c.status) << c.plan << r.err;
        EXPECT_EQ(r.err, c.err) << c.plan;
    }
}

// A plan line that is no step is refused with its file, its line and what
// is wrong with it, status 2; a VAL-style plan of a PDDL problem is shown the
// step to write.
TEST_F(PlanTextsCliTest, APlanLineThatIsNoStepSaysWhatIsWrong) {
    const std::string anml = file("ok.anml", "fluent boolean g := false;\n"
                                             "action zz() { duration := 1; [end] g := true; };\ngoal [end] g;\n");
    const std::string domain = file("d.pddl",
                                    "(define (domain d) (:requirements :durative-actions) (:predicates (g ?x))\n"
                                    " (:durative-action go :parameters (?x) :duration (= ?duration 1)\n"
                                    "  :condition (and) :effect (at end (g ?x))))\n");
    const std::string pddl_problem = file("p.pddl", "(define (problem p) (:domain d) (:objects a) (:goal (g a)))\n");
    // The start time and the duration are held to the same form of number, so both messages end
    // with this text.
    const std::string form = "digits, optionally followed by \".\" or \"/\" and digits (2, 0.25, 1/3)";
    struct Case {
        std::string input;
        std::string plan;
        std::string err;  // after "ruvel: ParserError: x.plan: "
    };
    const Case cases[] = {
        {anml, "0: zz()\n", "The step has no duration: '[d]' expected after 'zz()' at line 1"},
        {anml, ".5: zz() [1]\n", "The start time '.5' is not a number of a plan: " + form + " at line 1"},
        {anml, "0: zz() [1.]\n", "The duration '1.' is not a number of a plan: " + form + " at line 1"},
        {anml, "0 : zz ( ) [ 1 ]\n", "White space inside the parentheses of 'zz' may only follow a comma at line 1"},
        {anml, "0: zz() [1]\n# done\n", "A comment line begins with ';', not '#' at line 2"},
        {anml, "\xEF\xBB\xBF"
               "0: zz() [1]\n",
         "The line begins with a byte-order mark (the bytes EF BB BF): a plan is plain text without one at line 1"},
        {anml, "0.000: (zz) [1.000]\n",
         "The step is written as a PDDL plan writes it, '(zz)'; this reader reads 'zz()' at line 1"},
        {anml, "0: light_match(m1) [8]\n", "Action not found: light_match at line 1"},
        {"-P " + domain + " " + pddl_problem, "0.000: (go a) [1.000]\n",
         "The step is written as a PDDL plan writes it, '(go a)'; this reader reads 'action_go(a)' at line 1"},
    };
    for (const Case& c : cases) {
        Outcome r = run_ruvel("validate --plan " + file("x.plan", c.plan) + " " + c.input);
        EXPECT_EQ(r.status, 2) << c.plan << r.err;
        EXPECT_EQ(r.err, "ruvel: ParserError: " + path("x.plan") + ": " + c.err + "\n") << c.plan;
    }
}

TEST_F(PlanTextsCliTest, MessagesNameWhatTheyRefuseInTheUsersTerms) {
    // No duration can be both 1 and 2, so the action cannot run at all. The plan below gives it 1,
    // which meets one of the two constraints and must still be refused.
    const std::string both = file("both.anml",
                                  "fluent boolean g := false;\n"
                                  "action a() { duration := 1; duration := 2; [end] g := true; };\ngoal [end] g;\n");
    // With duration 0 the start and the end of `act` are the same instant, and there its effects
    // set `p0` to true and to false. The problem makes `(p0 a)` true at first, so the start
    // condition holds and the clash of effects is what remains to report.
    const std::string domain = file("d.pddl",
                                    "(define (domain dd) (:requirements :durative-actions :typing)\n"
                                    " (:types thing) (:predicates (p0 ?x - thing) (g))\n"
                                    " (:durative-action act :parameters (?x - thing) :duration (= ?duration 0)\n"
                                    "  :condition (at start (p0 ?x))\n"
                                    "  :effect (and (at start (p0 ?x)) (at end (not (p0 ?x))) (at end (g)))))\n");
    const std::string problem =
        file("p.pddl", "(define (problem pp) (:domain dd) (:objects a - thing) (:init (p0 a)) (:goal (g)))\n");
    const std::string both_plan = file("both.plan", "0: a() [1]\n");
    const std::string act_plan = file("act.plan", "0: action_act(a) [0]\n");
    // `solve` and `validate` must explain the clash in the same words, with the variable written
    // `?x` as in the domain.
    const std::string clash = "at duration 0, [start] (p0(?x) := true) and [end] (p0(?x) := false) happen at the same time";
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    // The statuses differ in kind: 2 for an option that cannot be read, 1 when the input is read
    // but no plan is found or the plan is not valid. `0x10` is tried because common C conversions
    // accept hexadecimal, which this option must refuse.
    const Case cases[] = {
        {"solve -e abc " + both, 2,
         "ruvel: InvalidParameterError: The option \"plan-epsilon\" (-e) is not a number, found: abc (a decimal such as "
         "0.01, or a fraction such as 1/100)\n"},
        {"solve -e 0x10 " + both, 2,
         "ruvel: InvalidParameterError: The option \"plan-epsilon\" (-e) is not a number, found: 0x10 (a decimal such "
         "as 0.01, or a fraction such as 1/100)\n"},
        {"validate --plan " + both_plan + " " + both, 1,
         "ruvel: validate: the plan is not valid: The duration 1 of step a() at time 0 does not meet its duration "
         "constraints: they set the duration to 1 and 2, so action a never runs!\n"},
        {"solve -P " + domain + " " + problem, 1,
         "ruvel: solve: no plan found\nruvel: warning: Action action_act never runs: " + clash + "\n"},
        {"validate -P --plan " + act_plan + " " + domain + " " + problem, 1,
         "ruvel: validate: the plan is not valid: Step action_act(a) at time 0 cannot run: " + clash + "!\n"},
    };
    for (const Case& c : cases) {
        Outcome r = run_ruvel(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
}

}  // namespace
