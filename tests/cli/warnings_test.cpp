// The environment's warnings on standard error after the answer of every
// action that reads, plans, compiles or validates: a plan that is not proven
// best, an action that never runs, an annotation passed over. The exit
// status is the answer's; "-l 0" keeps them back.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "cli/cli_runner.h"

namespace {

using cli_test::Outcome;
using cli_test::run_ruvel;

// The whole line with its newline, because the tests compare standard error by equality and build
// longer expectations by joining such lines.
const std::string kNeverRuns = "ruvel: warning: Action a never runs: no duration meets its duration constraints\n";
const std::string kAnnotation =
    "ruvel: warning: Unsupported annotation found. ::(\"author\", \"me\") at line 6 is passed over\n";

// The inherited file() writes a problem or plan under the given name, and the string it returns is
// spliced into the command line as the path.
class FrontEndWarnings : public cli_test::FilesTest {
protected:
    // `a` never runs (its two durations disagree); `b` reaches the goal.
    std::string never_runs() {
        // The two duration statements of `a` ask for 1 and for 2 at once, which no value meets.
        // Because `b` also makes p true, solve still finds a plan and exits with 0, so the warning
        // is seen beside a success.
        return file("never.anml",
                    "fluent boolean p := false;\n"
                    "action a() { duration := 1; duration := 2; [end] p := true; };\n"
                    "action b() { duration := 1; [end] p := true; };\n"
                    "goal [end] p;\n");
    }
};

TEST_F(FrontEndWarnings, FollowTheAnswerOfEveryPlannerWithItsStatus) {
    const std::string never = never_runs();
    // The same `a` without `b`: nothing can reach the goal, so the status is 1 and the warning
    // must come after the "no plan found" line.
    const std::string only_never = file("only.anml",
                                        "fluent boolean p := false;\n"
                                        "action a() { duration := 1; duration := 2; [end] p := true; };\n"
                                        "goal [end] p;\n");
    // The lower bound 5 lies above the upper bound 2, so the interval is empty. This gives a
    // message of its own that quotes the interval, unlike the clash of two fixed durations.
    const std::string empty_interval = file("interval.anml",
                                            "fluent boolean p := false;\n"
                                            "action a() { duration :in [5, 2]; [end] p := true; };\n"
                                            "action b() { duration := 1; [end] p := true; };\n"
                                            "goal [end] p;\n");
    // The goal needs only `a`, but the contains condition needs q to hold at some time, which
    // brings in `b`. The metric annotation is one the program supports, so no warning about an
    // annotation passed over is expected for it.
    const std::string contains = file("contains.anml",
                                      "fluent boolean p := false;\nfluent boolean q := false;\n"
                                      "action a() { duration := 1; [end] p := true; };\n"
                                      "action b() { duration := 2; [end] q := true; };\n"
                                      "[all] contains q;\ngoal [end] p;\n"
                                      "::(\"metric\", \"minimize-makespan\");\n");
    const std::string refused = file("refused.anml",
                                     "fluent boolean p := false;\nfluent boolean q := true;\n"
                                     "action a() { duration := 1; [end] p := true; };\n"
                                     "[end] q := false;\ngoal [end] p;\n::(\"author\", \"me\");\n");
    // Both copies of work must start with wrap, which the SMT planner never
    // does.
    const std::string copies = file("copies.anml",
                                    "type Robot;\ninstance Robot r1, r2;\nfluent boolean p := false;\n"
                                    "fluent boolean used := false;\nfluent boolean done(Robot r) := false;\n"
                                    "action wrap() { duration := 1; [start] (not used); [start] used := true; "
                                    "[start] p := true; [end] p := false; };\n"
                                    "action work(Robot r) { duration := 1; (start, end) p; [end] done(r) := true; };\n"
                                    "goal [end] done(r1) and done(r2);\n");
    // `err` is the complete standard error, answer line first and warnings after it, not a
    // fragment to search for.
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    // In `copies`, wrap holds p for a duration of 1 and can run once, because it sets used. Each
    // work also lasts 1 and needs p throughout its open interval, so work(r1) and work(r2) must
    // both start exactly with wrap. The SMT planner therefore answers 1 with a warning, while the
    // default planner solves the same file with no warning.
    const Case cases[] = {
        {"solve " + never, 0, kNeverRuns},
        {"solve -a smt -H 6 " + copies, 1,
         "ruvel: solve: no plan found\nruvel: warning: The SMT planner never starts two copies of work at one instant: "
         "a plan that needs them is not found\n"},
        {"solve -a smt -O -H 6 " + copies, 1,
         "ruvel: solve: no plan found\nruvel: warning: The SMT planner never starts two copies of work at one instant: "
         "a plan that needs them is not found\n"},
        {"solve " + copies, 0, ""},
        {"solve -a zavudod " + never, 0, kNeverRuns},
        // Iterated width plans at several widths: the warning shows once.
        {"solve -a iw " + never, 0, kNeverRuns},
        {"solve -a smt " + never, 0, kNeverRuns},
        {"solve " + only_never, 1, "ruvel: solve: no plan found\n" + kNeverRuns},
        {"solve -a smt -H 3 " + only_never, 1, "ruvel: solve: no plan found\n" + kNeverRuns},
        {"solve " + empty_interval, 0,
         "ruvel: warning: Action a never runs: its duration interval [5, 2] holds no duration of zero or "
         "more\n"},
        {"solve -a smt -O " + contains, 0,
         "ruvel: warning: The SMT planner cannot bound longer plans of a problem with a contains condition: the "
         "plan returned is the best among those with the fewest steps\n"},
        // A refusal keeps its status and message; the warning follows.
        {"solve -a smt " + refused, 2,
         "ruvel: InvalidParameterError: Unsupported timing for expression: [end] (q := false)\n" + kAnnotation},
        {"transform " + refused, 0, kAnnotation},
        {"convert-to --target pddl " + refused, 2,
         "ruvel: InternalError: Not-start assigns are forbidden!\n" + kAnnotation},
    };
    for (const Case& c : cases) {
        Outcome r = run_ruvel(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        // Equality also catches a warning that is repeated, out of place or unexpected, which a
        // substring search would let through.
        EXPECT_EQ(r.err, c.err) << c.args;
        // This checks both directions: a status of 0 must come with output, and any other status
        // must leave standard output empty.
        EXPECT_EQ(r.out.empty(), c.status != 0) << c.args;
    }
}

// An action with a statement outside its run, or with two writes of one
// fluent at one instant, never runs under every planner, and validate
// refuses a step of it, naming the step and the statements.
TEST_F(FrontEndWarnings, NameTheStatementsOfAnActionThatNeverRuns) {
    // With duration 2, end - 3 lies at 2 - 3 = -1 relative to the start, so the write falls one
    // unit before the action begins.
    const std::string outside = file("outside.anml",
                                     "fluent boolean p := false;\n"
                                     "action a() { duration := 2; [end - 3] p := true; };\n"
                                     "goal [end] p;\n");
    // The goal n == 2 would be met if the later of the two writes simply won, so "no plan found"
    // shows that the clash rules the action out.
    const std::string twice = file("twice.anml",
                                   "fluent integer[0, 5] n := 0;\n"
                                   "action a() { duration := 1; [end] n := 1; [end] n := 2; };\n"
                                   "goal [end] n == 2;\n");
    // A write under a forall meets the same write given plainly.
    const std::string forall = file("forall.anml",
                                    "type L; instance L l1, l2;\n"
                                    "fluent boolean r(L x);\n"
                                    "[start] forall(L x) { r(x) := false; };\n"
                                    "action a() { duration := 3; [end] forall(L y) { r(y) := true; }; [end] r(l1) := "
                                    "true; };\n"
                                    "goal [end] r(l2);\n");
    const std::string outside_warning =
        "ruvel: warning: Action a never runs: [(end - 3)] (p := true) falls before its start\n";
    // The forall covers l1 and l2, so it meets the plain write at r(l1), although both write true.
    // The message quotes the forall as a whole, not its expanded writes, and the spacing inside it
    // is part of the expected text.
    const std::string forall_warning =
        "ruvel: warning: Action a never runs: [end] forall (L y ) {(r(y) := true);} and [end] (r(l1) := true) happen "
        "at the same time\n";
    const std::string twice_warning =
        "ruvel: warning: Action a never runs: [end] (n := 1) and [end] (n := 2) happen at the same time\n";
    // Each entry is spliced in after "-a ", so a planner name may carry its own options: "ftp -d"
    // becomes "solve -a ftp -d" followed by the problem.
    for (const char* planner : {"ftp", "ftp -d", "ftp -r", "zavudod", "iw", "smt"}) {
        for (const auto& [problem, warning] : {std::pair{outside, outside_warning}, std::pair{twice, twice_warning}}) {
            const std::string args = std::string("solve -a ") + planner + " " + problem;
            Outcome r = run_ruvel(args);
            EXPECT_EQ(r.status, 1) << args << "\n" << r.err;
            EXPECT_EQ(r.err, "ruvel: solve: no plan found\n" + warning) << args;
        }
    }
    // SMT's "no plan" is quick with a short bound.
    for (const char* planner : {"ftp", "ftp -d", "ftp -r", "zavudod", "iw", "smt -H 5"}) {
        const std::string args = std::string("solve -a ") + planner + " " + forall;
        Outcome r = run_ruvel(args);
        EXPECT_EQ(r.status, 1) << args << "\n" << r.err;
        EXPECT_EQ(r.err, "ruvel: solve: no plan found\n" + forall_warning) << args;
    }
    // An action of a user type is named by its instance.
    const std::string member = file("member.anml",
                                    "type Robot with {\n fluent boolean done;\n"
                                    " action go() { duration := 2; [end - 3] done := true; };\n};\n"
                                    "instance Robot r1;\n[start] r1.done := false;\ngoal [end] r1.done;\n");
    for (const char* planner : {"ftp", "zavudod"}) {
        Outcome r = run_ruvel(std::string("solve -a ") + planner + " " + member);
        EXPECT_EQ(r.err, "ruvel: solve: no plan found\nruvel: warning: Action r1.go() never runs: [(end - 3)] (done "
                         ":= true) falls before its start\n")
            << planner;
    }
    // `err` holds only the reason; the loop adds the common "the plan is not valid" prefix and the
    // final newline.
    struct Case {
        std::string problem;
        const char* plan;
        std::string err;
    };
    // The two `outside` plans separate two checks. Started at 1 with duration 2, the write lands
    // at 1 + 2 - 3 = 0, a valid time for the plan but still before the step's own start. Started
    // at 0 with duration 3, it lands on the start itself, yet the step is refused because the
    // action's duration is 2.
    const Case cases[] = {
        {member, "0: r1.go() [2]\n",
         "Step r1.go() at time 0 cannot run: [(end - 3)] (done := true) falls before its start!"},
        {outside, "1: a() [2]\n",
         "Step a() at time 1 cannot run: [(end - 3)] (p := true) falls before its start!"},
        {outside, "0: a() [3]\n", "The duration 3 of step a() at time 0 is not the action's duration 2!"},
        {twice, "0: a() [1]\n",
         "Step a() at time 0 cannot run: [end] (n := 1) and [end] (n := 2) happen at the same time!"},
        {forall, "0: a() [3]\n",
         "Step a() at time 0 cannot run: [end] forall (L y ) {(r(y) := true);} and [end] (r(l1) := true) happen at "
         "the same time!"},
    };
    for (const Case& c : cases) {
        Outcome r = run_ruvel("validate --plan " + file("plan.txt", c.plan) + " " + c.problem);
        // An invalid plan is an answer, so the status is 1 and not the 2 given for input that is
        // refused.
        EXPECT_EQ(r.status, 1) << c.plan << r.err;
        EXPECT_EQ(r.err, "ruvel: validate: the plan is not valid: " + c.err + "\n") << c.plan;
    }
}

// The bounds warning names the statement and its action, from every action
// that reads the problem, on the example of docs/limits.md.
TEST_F(FrontEndWarnings, ABoundsWarningNamesItsStatementAndAction) {
    // lit reaches the 2 that check needs only while two runs of light overlap, since each run adds
    // 1 at its start and takes it back at its end.
    const std::string light = file("light-check.anml",
                                   "fluent integer[0, 2] lit := 0;\nfluent boolean done := false;\n"
                                   "action light() { duration := 4; [start] lit := lit + 1; [end] lit := lit - 1; };\n"
                                   "action check() { duration := 1; [start] lit == 2; [end] done := true; };\n"
                                   "goal [end] done;\n");
    // The second interval in each line is the range of the right-hand side: [0, 2] plus 1 gives
    // [1, 3], and minus 1 gives [-1, 1]. Both leave the fluent's own range, and they are reported
    // in the order the action states them.
    const std::string warnings =
        "ruvel: warning: Assignment operands bounds not compatible: integer [0, 2] and integer [1, 3] in [start] "
        "(lit := (lit + 1)) (in action light)\n"
        "ruvel: warning: Assignment operands bounds not compatible: integer [0, 2] and integer [-1, 1] in [end] "
        "(lit := (lit - 1)) (in action light)\n";
    Outcome solved = run_ruvel("solve " + light);
    EXPECT_EQ(solved.status, 1) << solved.err;
    EXPECT_EQ(solved.err, "ruvel: solve: no plan found\n" + warnings);
    // At time 0 lit is still 0, so the step's condition lit == 2 fails and the plan is invalid.
    Outcome checked = run_ruvel("validate --plan " + file("p.plan", "0: check() [1]\n") + " " + light);
    EXPECT_EQ(checked.status, 1) << checked.err;
    // Only the warnings are looked for here, as one unbroken block, because standard error also
    // carries the validation message.
    EXPECT_NE(checked.err.find(warnings), std::string::npos) << checked.err;
}

// Every level but 0 shows them; from level 2 the log records them as well,
// where they arise.
TEST_F(FrontEndWarnings, ShowAtEveryLoggingLevelButZero) {
    const std::string never = never_runs();
    const Outcome plain = run_ruvel("solve " + never);
    // The runs below are compared with plain.out, so a failed baseline ends the test here.
    ASSERT_EQ(plain.status, 0) << plain.err;

    // The logging option stands before the action name. Silencing may change only standard error:
    // the plan printed must stay identical.
    const Outcome silent = run_ruvel("-l 0 solve " + never);
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.out, plain.out);
    EXPECT_EQ(silent.err, "");

    const Outcome errors = run_ruvel("-l 1 solve " + never);
    EXPECT_EQ(errors.out, plain.out);
    EXPECT_EQ(errors.err, kNeverRuns);

    const Outcome logged = run_ruvel("--logging-level 2 solve " + never);
    EXPECT_EQ(logged.out, plain.out);
    // The text begins at the space before WARNING so that whatever the log puts in front of it
    // does not matter. The capitals keep it from matching the final "ruvel: warning:" line.
    const std::string record = " WARNING: Action a never runs: no duration meets its duration constraints\n";
    const auto at = logged.err.find(record);
    // Without this stop, adding the record's length to npos would wrap round and the next line
    // would cut the text at a meaningless place.
    ASSERT_NE(at, std::string::npos) << logged.err;
    // Everything after the first log record must be exactly the one warning line, so the record is
    // not repeated and the warning still comes last.
    EXPECT_EQ(logged.err.substr(at + record.size()), kNeverRuns) << logged.err;
}

// A warning given several times (one annotation twice on a line) is shown
// once.
TEST_F(FrontEndWarnings, EachTextShowsOnce) {
    const std::string annotated = file("annotated.anml",
                                       "fluent boolean p := false;\nfluent boolean q := false;\n"
                                       "action a() { duration := 1; [end] p := true; };\ngoal [end] p;\n\n"
                                       "::(\"author\", \"me\"); ::(\"author\", \"me\");\n");
    const std::string plan = file("a.plan", "0: a() [1]\n");
    // Solving and validating are both covered, since each reads the problem and has to drop the
    // repeat.
    for (const std::string& args : {"solve " + annotated, "validate --plan " + plan + " " + annotated}) {
        Outcome r = run_ruvel(args);
        EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
        EXPECT_EQ(r.err, kAnnotation) << args;
    }
}

}  // namespace
