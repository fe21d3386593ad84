// The time-triggered plan validator: plans that keep or break conditions,
// goals and durations on small problems, the semantics at one time point,
// the end of the simulation, simulated effects, its compiler chain and hand
// written plans of competition problems.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "core/log.h"
#include "export/export_test_support.h"
#include "export/tt_validation.h"
#include "missing_values_problem.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/search_state.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;
using testing::error_text;
using testing::parse_anml;
using testing::read_plan;

// Runs time-triggered plans against small problems and compares the validator's verdict and exact
// message with the expected ones. A test parses a problem from ANML or PDDL text, or builds it in
// code, and hands it with plan text to check or check_all, which return or compare an Outcome.
// Unmet conditions and goals come back as an invalid Outcome with a reason; problems and steps the
// validator cannot handle surface as errors, which the tests catch with error_text. The problems
// of one test share the fixture's environment.
struct Outcome {
    bool valid;
    std::string reason;
};

// Lets the expectations print an Outcome in their failure output. The reason is added just for an
// invalid one.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << (o.valid ? "valid" : "invalid: " + o.reason);
}

// One row for check_all. The problem is not part of the row because all rows of a table run on the
// same one.
struct PlanCase {
    const char* what;
    const char* plan;
    bool valid;
    const char* reason;  // the DEBUG record of an invalid plan
};

// Holds the environment in which a test's problems are made. GoogleTest builds a new fixture
// object for each test, so nothing in it passes from one test to another.
class ValidatorTest : public ::testing::Test {
protected:
    // Builds a new validator for the call and reads the plan text against the given problem, so
    // names in the plan must be names of that problem. Errors from either step are not caught here
    // but pass to the caller; several tests below rely on that and wrap the call in error_text.
    Outcome check(const std::shared_ptr<model::ProblemInstanceImpl>& problem, const std::string& plan) {
        TTValidator validator(env, problem);
        // The reason starts empty, so a valid plan yields an empty one unless the validator writes
        // to it.
        Outcome o{false, ""};
        o.valid = validator.check_validity(read_plan(env, problem, plan), &o.reason);
        return o;
    }
    // Parses the text anew at each call. Tests with several plans for one problem parse it once
    // and use the other overload.
    Outcome check(const std::string& anml, const std::string& plan) { return check(parse_anml(env, anml), plan); }

    // Runs the rows in order, with a new validator for each through check. The environment and the
    // problem are shared, so a row must not depend on what an earlier one left behind.
    void check_all(const std::shared_ptr<model::ProblemInstanceImpl>& problem, const std::vector<PlanCase>& cases) {
        for (const PlanCase& c : cases) {
            Outcome o = check(problem, c.plan);
            EXPECT_EQ(o.valid, c.valid) << c.what << ": " << o;
            // A valid row is expected to give an empty message whatever its reason field holds,
            // which is why such rows can leave that field as "".
            EXPECT_EQ(o.reason, c.valid ? "" : c.reason) << c.what;
        }
    }

    Environment env;
};

// use_p() needs p during its whole run, and p first becomes true at the end of set_p(). The order
// and the gap between the two steps therefore decide whether a plan is valid. The test of the
// debug records uses this problem too.
const char* kTwoActions =
    "fluent boolean p := false;\n"
    "fluent boolean q := false;\n"
    "action set_p() { duration := 2; [end] p := true; };\n"
    "action use_p() { duration := 3; [all] p; [end] q := true; };\n"
    "goal [end] q;\n";

// set_p() writes p at 2 and use_p() reads it from 2.01 on, a gap of 1/100 that keeps the two
// happenings plan-epsilon apart. The row with duration 2.5 moves use_p() along with it, so the
// duration alone is wrong. The goal is read 1 after the last happening: the plan that ends at 2
// misses it at 3, and the empty plan misses it at 1.
TEST_F(ValidatorTest, BrokenConditionsMissedGoalsAndWrongDurationsAreInvalid) {
    check_all(parse_anml(env, kTwoActions),
              {
                  {"valid", "0: set_p() [2]\n2.01: use_p() [3]\n", true, ""},
                  {"a step removed", "2.01: use_p() [3]\n", false,
                   "Durative Condition [all] p of step use_p() at time 201/100 is violated at time 201/100"},
                  {"a duration changed", "0: set_p() [2.5]\n2.51: use_p() [3]\n", false,
                   "The duration 5/2 of step set_p() at time 0 is not the action's duration 2!"},
                  {"two steps swapped", "0: use_p() [3]\n3.01: set_p() [2]\n", false,
                   "Durative Condition [all] p of step use_p() at time 0 is violated at time 0"},
                  {"the goal missed", "0: set_p() [2]\n", false,
                   "Condition [end] q of the problem is violated at time 3!"},
                  {"an empty plan", "", false, "Condition [end] q of the problem is violated at time 1!"},
              });
    // Without goals the empty plan is valid.
    EXPECT_TRUE(check("fluent boolean p := false;\n", "").valid);
}

// At one time, conditions see the state before the effects of that time.
TEST_F(ValidatorTest, ConditionsSeeTheStateBeforeTheEffectsOfTheirTime) {
    // The four actions differ in how they look at the start. need() reads p at that one instant,
    // need_all() over a closed interval that includes it, and need_after() over one that leaves it
    // out.
    const char* domain =
        "fluent boolean p := false;\n"
        "action on() { duration := 1; [start] p := true; };\n"
        "action need() { duration := 2; [start] p; };\n"
        "action need_all() { duration := 2; [all] p; };\n"
        "action need_after() { duration := 2; (start, end] p; };\n";
    // With both steps at 1, need() and need_all() still see p false, because the write at 1 takes
    // effect after the conditions of that time. need_after() starts to read right after the write
    // and passes. Moved to 1.01, need() sees the new value.
    check_all(parse_anml(env, domain),
              {
                  {"same time", "1: on() [1]\n1: need() [2]\n", false,
                   "Condition [start] p of step need() at time 1 is violated at time 1!"},
                  {"later", "1: on() [1]\n1.01: need() [2]\n", true, ""},
                  {"closed interval at its start", "1: on() [1]\n1: need_all() [2]\n", false,
                   "Durative Condition [all] p of step need_all() at time 1 is violated at time 1"},
                  // A left-open interval is not evaluated at its start.
                  {"left-open interval at its start", "1: on() [1]\n1: need_after() [2]\n", true, ""},
              });
}

TEST_F(ValidatorTest, TwoAssignmentsOfOneFluentAtOneTimeAreInvalid) {
    // Both steps write true, so these rows show that agreeing values do not excuse two writes at
    // one time.
    const char* domain =
        "fluent boolean p := false;\n"
        "action on() { duration := 1; [start] p := true; };\n";
    // 1.000001 and 1.000004 both become 1.00000 when rounded to five decimals, and the double
    // effect is reported. 1 and 1.00001 stay apart after rounding, so the other rule applies:
    // 0.00001 is less than the required 1/100. At 1.01 the distance is exactly 1/100, which is
    // enough.
    check_all(parse_anml(env, domain),
              {
                  // Both times round to 1.00000; the values agree.
                  {"same rounded time", "1.000001: on() [1]\n1.000004: on() [1]\n", false,
                   "Double effect on p: [start] (p := true) of step on() at time 1 and [start] (p := true) of step "
                   "on() at time 1 both happen at time 1!"},
                  // Apart, the two writes are no double effect, yet lie closer
                  // than plan-epsilon.
                  {"apart", "1: on() [1]\n1.00001: on() [1]\n", false,
                   "[start] (p := true) of step on() at time 1 writes p at time 1, and [start] (p := true) of step "
                   "on() at time 100001/100000 writes it at time 100001/100000: interfering happenings of different steps lie at least plan-epsilon (1/100) apart!"},
                  {"plan-epsilon apart", "1: on() [1]\n1.01: on() [1]\n", true, ""},
              });
}

// Each happening's time is computed from the plan's exact times, then
// rounded: a step planned to start where another ends, with durations of six
// decimals, reads after that end as the planners plan it, and a plan whose
// times another tool rounded to 5 decimals reads as planned.
TEST_F(ValidatorTest, StepsThatMeetExactlyKeepTheirOrder) {
    // The durations carry six decimals so that rounding to five can move a time. prep() ends at
    // 1.000006 and drive(), started at 1.010006, ends at 2.010014, which is where load() is meant
    // to begin.
    const char* domain =
        "fluent boolean at_a := true;\n"
        "fluent boolean at_b := false;\n"
        "fluent boolean ready := false;\n"
        "fluent boolean done := false;\n"
        "action prep() { duration := 1.000006; [start] at_a; [end] ready := true; };\n"
        "action drive() { duration := 1.000008; [start] ready; [start] at_a := false; [end] at_b := true; };\n"
        "action load() { duration := 1; (start, end) at_b; [end] done := true; };\n"
        "goal [end] done;\n";
    // The exact fractions are the same plan as the decimals: 505003/500000 is 1.010006 and
    // 1005007/500000 is 2.010014. In the rounded plan drive() ends at 1.01001 + 1.00001 = 2.01002,
    // again the start of load(). In the last row load() starts at 2.010004, which rounds to 2.01,
    // while the end of drive() rounds to 2.01001. Right after 2.01 at_b is still false, and the
    // condition fails.
    check_all(parse_anml(env, domain),
              {
                  {"exact", "0: prep() [500003/500000]\n505003/500000: drive() [125001/125000]\n"
                            "1005007/500000: load() [1]\n", true, ""},
                  {"in decimals", "0: prep() [1.000006]\n1.010006: drive() [1.000008]\n2.010014: load() [1]\n",
                   true, ""},
                  {"rounded to 5 decimals", "0: prep() [1.00001]\n1.01001: drive() [1.00001]\n2.01002: load() [1]\n",
                   true, ""},
                  {"before the end", "0: prep() [1.000006]\n1.010006: drive() [1.000008]\n2.010004: load() [1]\n",
                   false, "Durative Condition (all) at_b of step load() at time 201/100 is violated at time 201/100"},
              });
}

// Every failure names the statement as the problem writes it, the step it
// belongs to as the plan names it (or the problem) and the time, after the
// opening words of its kind.
TEST_F(ValidatorTest, FailuresNameTheStatementTheStepAndTheTime) {
    // The shop opens at 2 through a timed effect, and at 6 a condition of the problem wants at
    // least 3 of the 4 items in stock. One sale fits that limit, a second does not. No statement
    // sets signal, so watch() cannot be met.
    auto shop = parse_anml(env,
                           "fluent boolean open := false;\n"
                           "fluent integer[0, 10] stock := 4;\n"
                           "fluent boolean sold := false;\n"
                           "fluent boolean signal := false;\n"
                           "[2] open := true;\n"
                           "[6] stock >= 3;\n"
                           "action sell() { duration := 2; [start] open; [start] stock :-= 1; [end] sold := true; };\n"
                           "action keep_open() { duration := 3; [all] open; };\n"
                           "action watch() { duration := 2; [start, end] contains signal; };\n"
                           "action shut() { duration := 1; [end] open := false; };\n"
                           "goal [end] sold;\n");
    // The first row lists the later step first, and the failure is still the one at time 1: time
    // decides, not the order of the lines. shut() started at 1 writes open at 2, where the
    // problem's own effect writes it too. Sales at 3 and 4 leave a stock of 2, which the condition
    // at 6 finds. keep_open() runs from 3 to 6, so the missed goal is named at 7.
    check_all(shop,
              {{"a condition of a step", "3: sell() [2]\n1: sell() [2]\n", false,
                "Condition [start] open of step sell() at time 1 is violated at time 1!"},
               {"two writes of two steps", "3: sell() [2]\n3: sell() [2]\n", false,
                "Double effect on stock: [start] (stock :-= 1) of step sell() at time 3 and [start] (stock :-= 1) "
                "of step sell() at time 3 both happen at time 3!"},
               {"a write of a step and one of the problem", "1: shut() [1]\n3: sell() [2]\n", false,
                "Double effect on open: [end] (open := false) of step shut() at time 1 and [2] (open := true) of "
                "the problem both happen at time 2!"},
               {"a contains condition of a step", "3: sell() [2]\n0: watch() [2]\n", false,
                "Contains condition [all] contains signal of step watch() at time 0 is violated: it holds at no "
                "instant of [0, 2]!"},
               {"a condition over a step", "3: sell() [2]\n1: keep_open() [3]\n", false,
                "Durative Condition [all] open of step keep_open() at time 1 is violated at time 1"},
               {"a timed condition of the problem", "3: sell() [2]\n4: sell() [2]\n", false,
                "Condition [6] (stock >= 3) of the problem is violated at time 6!"},
               {"a goal", "3: keep_open() [3]\n", false, "Condition [end] sold of the problem is violated at time 7!"},
               {"valid", "3: sell() [2]\n", true, ""}});
}

// A step runs from its start to its end: a statement timed outside that run,
// or two writes of one reference at one instant of it, make the step unable
// to run, and the failure names the step and the statements.
TEST_F(ValidatorTest, StepsThatCannotRunNameTheStepAndTheirStatements) {
    // The actions text comes with the row here, since the rows differ in their actions and not
    // just in their plans. That is why check_all, which takes one problem for the whole table,
    // does not serve.
    struct Case {
        const char* what;
        const char* actions;
        const char* plan;
        const char* reason;  // "" for a valid plan
    };
    // For an uncertain duration the whole interval counts, not the duration in the plan. With [1,
    // 4] a plan of 4 is refused, because at 1 the effect at end - 3 would fall at -2. When no
    // value of the interval works, as with [1, 2], the message leaves out "at duration". The
    // writes at start + 1 and end - 1 meet when the duration is 2. A range of freely chosen
    // durations is judged at the plan's value alone, so 3 passes and 2 does not.
    const Case cases[] = {
        {"an effect before the start", "action a() { duration := 2; [end - 3] p := true; };", "1: a() [2]\n",
         "Step a() at time 1 cannot run: [(end - 3)] (p := true) falls before its start!"},
        {"an effect before every start", "action a() { duration := 2; [start - 1] p := true; };", "0: a() [2]\n",
         "Step a() at time 0 cannot run: [(start - 1)] (p := true) falls before its start!"},
        {"an effect after the end", "action a() { duration := 2; [start + 5] p := true; };", "0: a() [2]\n",
         "Step a() at time 0 cannot run: [(start + 5)] (p := true) falls after its end!"},
        {"a condition over an interval past the end",
         "action a() { duration := 2; [start + 1, end + 1] q; [end] p := true; };", "0: a() [2]\n",
         "Step a() at time 0 cannot run: [(start + 1), (end + 1)] q falls after its end!"},
        {"a statement of a step with arguments",
         "action a(T x) { duration := 2; [end - 3] r(x) := true; [end] p := true; };", "0: a(o2) [2]\n",
         "Step a(o2) at time 0 cannot run: [(end - 3)] (r(x) := true) falls before its start!"},
        {"a range whose chosen duration is too short",
         "action a() { duration >= 1; duration <= 4; [end - 3] p := true; };", "0: a() [2]\n",
         "Step a() at time 0 cannot run: [(end - 3)] (p := true) falls before its start!"},
        {"a range whose chosen duration holds the statement",
         "action a() { duration >= 1; duration <= 4; [end - 3] p := true; };", "0: a() [3]\n", ""},
        {"an uncertain duration whose shortest value is too short",
         "action a() { duration :in [1, 4]; [end - 3] p := true; };", "0: a() [4]\n",
         "Step a() at time 0 cannot run: at duration 1, [(end - 3)] (p := true) falls before its start!"},
        {"an uncertain duration whose shortest value ends before a statement from the start",
         "action a() { duration :in [2, 4]; [start + 3] p := true; };", "0: a() [4]\n",
         "Step a() at time 0 cannot run: at duration 2, [(start + 3)] (p := true) falls after its end!"},
        {"writes that meet at a duration inside the uncertain interval",
         "action a() { duration :in [1, 3]; [start + 1] n := 1; [end - 1] n := 2; };", "0: a() [3]\n",
         "Step a() at time 0 cannot run: at duration 2, [(start + 1)] (n := 1) and [(end - 1)] (n := 2) happen at the "
         "same time!"},
        {"an uncertain duration none of whose values holds the statement",
         "action a() { duration :in [1, 2]; [end - 3] p := true; };", "0: a() [2]\n",
         "Step a() at time 0 cannot run: [(end - 3)] (p := true) falls before its start!"},
        {"a statement within the tolerance of the end",
         "action a() { duration := 2; [start + 2] p := true; };", "0: a() [1.999995]\n", ""},
        {"two end effects on one fluent", "action a() { duration := 1; [end] n := 1; [end] n := 2; };",
         "0: a() [1]\n", "Step a() at time 0 cannot run: [end] (n := 1) and [end] (n := 2) happen at the same time!"},
        {"writes that meet at the step's duration",
         "action a() { duration >= 1; duration <= 3; [start + 1] n := 1; [end - 1] n := 2; };", "0: a() [2]\n",
         "Step a() at time 0 cannot run: at duration 2, [(start + 1)] (n := 1) and [(end - 1)] (n := 2) happen at the "
         "same time!"},
        {"writes that do not meet at the step's duration",
         "action a() { duration >= 1; duration <= 3; [start + 1] n := 1; [end - 1] n := 2; };", "0: a() [3]\n", ""},
        {"writes of one reference through two arguments",
         "action a(T x, T y) { duration := 1; [end] f(x) := 1; [end] f(y) := 2; };", "0: a(o1, o1) [1]\n",
         "Step a(o1, o1) at time 0 cannot run: [end] (f(x) := 1) and [end] (f(y) := 2) happen at the same time!"},
        {"writes of two references through two arguments",
         "action a(T x, T y) { duration := 1; [end] f(x) := 1; [end] f(y) := 2; };", "0: a(o1, o2) [1]\n", ""},
    };
    // Shared by all rows. r and f have no default value, so both of their entries, for o1 and o2,
    // are set at the start.
    const std::string declarations =
        "type T;\ninstance T o1, o2;\n"
        "fluent boolean p := false;\nfluent boolean q := true;\nfluent integer[0, 5] n := 0;\n"
        "fluent boolean r(T x);\n[start] r(o1) := false;\n[start] r(o2) := false;\n"
        "fluent integer[0, 5] f(T x);\n[start] f(o1) := 0;\n[start] f(o2) := 0;\n";
    for (const Case& c : cases) {
        Outcome o = check(declarations + c.actions + "\n", c.plan);
        // An empty reason marks a valid plan, as in the table's last field; the verdict and the
        // message are then compared one after the other.
        EXPECT_EQ(o.valid, c.reason[0] == '\0') << c.what << ": " << o;
        EXPECT_EQ(o.reason, c.reason) << c.what;
    }
}

TEST_F(ValidatorTest, DurationsAreComparedWithATolerance) {
    // Three kinds of constraint around the same number 5: equality, an upper bound that includes
    // it and one that leaves it out.
    const char* domain =
        "fluent boolean done := false;\n"
        "action exact() { duration := 5; };\n"
        "action at_most() { duration <= 5; };\n"
        "action below() { duration < 5; };\n";
    // The tolerance is 0.00001 and includes its own limit: 5.00001 passes as 5 and 5.000011 does
    // not. It widens the bound of at_most() in the same way, up to 5.00001. It does not turn the
    // strict bound of below() into one that accepts 5; 4.99999 is accepted there.
    check_all(parse_anml(env, domain), {
                                           {"4.99999", "0: exact() [4.99999]\n", true, ""},
                                           {"5.00001", "0: exact() [5.00001]\n", true, ""},
                                           {"5.000011", "0: exact() [5.000011]\n", false,
                                            "The duration 5000011/1000000 of step exact() at time 0 is not the action's duration 5!"},
                                           {"<= 5.00001", "0: at_most() [5.00001]\n", true, ""},
                                           {"<= 5.0001", "0: at_most() [5.0001]\n", false,
                                            "The duration 50001/10000 of step at_most() at time 0 does not meet its duration constraints!"},
                                           {"< 5", "0: below() [5]\n", false,
                                            "The duration 5 of step below() at time 0 does not meet its duration constraints!"},
                                           {"< 4.99999", "0: below() [4.99999]\n", true, ""},
                                       });
    // A duration read from a fluent is compared during the simulation; the
    // message writes the tolerance as a decimal.
    check_all(parse_anml(env, "fluent float len := 3;\naction go() { duration := len; };\n"),
              {
                  {"3.00001", "0: go() [3.00001]\n", true, ""},
                  {"4", "0: go() [4]\n", false,
                   "The duration 4 of step go() at time 0 does not meet its duration constraints!"},
              });
}

// A condition over an interval is checked again whenever a fluent it reads
// changes, also through an argument computed from the state: ok(sel) reads
// sel and every ok fluent. Each break is mended before the plan ends, so
// that only the check at the time of the break finds it.
TEST_F(ValidatorTest, ConditionsOverIntervalsSeeEveryChangeOfWhatTheyRead) {
    // need() reads ok through sel, so two kinds of step can break it: spoil() on the entry that
    // sel names, and pick_b(), which makes sel name another entry. noise() writes a fluent that
    // the condition does not read.
    const char* domain =
        "type T;\ninstance T a, b;\n"
        "fluent T sel := a;\n"
        "fluent boolean ok(T x);\n"
        "fluent boolean other := false;\n"
        "[start] { ok(a) := true; ok(b) := true; };\n"
        "action need() { duration := 10; [all] ok(sel); };\n"
        "action pick_b() { duration := 1; [start] sel := b; };\n"
        "action spoil(T x) { duration := 1; [start] ok(x) := false; };\n"
        "action mend(T x) { duration := 1; [start] ok(x) := true; };\n"
        "action noise() { duration := 1; [start] other := true; };\n";
    // In the third row b is picked at 2 while ok(b) is still true, and the failure comes with the
    // spoiling at 4. In the fourth the order is turned round: b is spoiled at 2 without harm, and
    // picking it at 4 is what breaks the condition. The last row spoils a at 10.01, after the
    // closed end at 10 and plan-epsilon away from it.
    check_all(parse_anml(env, domain),
              {
                  {"unrelated changes", "0: need() [10]\n2: noise() [1]\n4: spoil(b) [1]\n", true, ""},
                  {"the selected fluent spoiled", "0: need() [10]\n2: spoil(a) [1]\n5: mend(a) [1]\n", false,
                   "Durative Condition [all] ok(sel) of step need() at time 0 is violated at time 2"},
                  {"another selected, then spoiled",
                   "0: need() [10]\n2: pick_b() [1]\n4: spoil(b) [1]\n6: mend(b) [1]\n", false,
                   "Durative Condition [all] ok(sel) of step need() at time 0 is violated at time 4"},
                  {"a spoiled one selected", "0: need() [10]\n2: spoil(b) [1]\n4: pick_b() [1]\n6: mend(b) [1]\n",
                   false, "Durative Condition [all] ok(sel) of step need() at time 0 is violated at time 4"},
                  {"another one spoiled and mended", "0: need() [10]\n2: spoil(b) [1]\n4: mend(b) [1]\n", true, ""},
                  {"spoiled after the interval", "0: need() [10]\n10.01: spoil(a) [1]\n", true, ""},
              });
}

// A contains condition must hold at least once in its interval; it may be
// met after the last event, in the final state, but a plan never reaches
// "valid" with one unmet.
TEST_F(ValidatorTest, ContainsConditionsMustBeMet) {
    // Shared by the next three problems. p stays true once on() has started, so the start of that
    // step alone decides from when the window is met.
    const char* on = "action on() { duration := 1; [start] p := true; };\n";
    auto with_goal = parse_anml(env, std::string("fluent boolean p := false;\n") + on +
                                         "[0, 10] contains p;\ngoal [end] p;\n");
    // The window ends at 10. on() at 9.5 makes p true half a unit before that, although the step
    // itself runs on to 10.5. At 12 the goal is still reached, but the window has closed unmet,
    // and it is the window that is named.
    check_all(with_goal, {
                             {"met inside", "2: on() [1]\n", true, ""},
                             // Nothing happens after it before the interval ends.
                             {"met by an effect inside", "9.5: on() [1]\n", true, ""},
                             {"met too late", "12: on() [1]\n", false,
                              "Contains condition [0, 10] contains p of the problem is violated: it holds at no "
                              "instant of [0, 10]!"},
                         });
    auto without_goal = parse_anml(env, std::string("fluent boolean p := false;\n") + on + "[0, 10] contains p;\n");
    // Without a goal nothing is read after the steps, so the open window has to be settled when
    // the simulation ends. In the empty plan p is false to the last and the plan is invalid. After
    // on() at 2 the state that remains has p true, and that meets the window up to 10.
    check_all(without_goal, {
                                {"never met, nothing after", "", false,
                                 "Contains condition [0, 10] contains p of the problem is violated: it holds at no "
                                 "instant of [0, 10]!"},
                                {"met by the last effect", "2: on() [1]\n", true, ""},
                            });
    // Met at the first time it is looked at.
    EXPECT_TRUE(check("fluent boolean p := true;\n[0, 10] contains p;\n", "").valid);

    // One of a step, over the step's own interval.
    auto in_step = parse_anml(env, std::string("fluent boolean p := false;\n") + on +
                                       "action c() { duration := 2; [start, end] contains p; };\n");
    // The window belongs to the step and moves with it: c() at 0 gives [0, 2]. on() at 1 falls
    // inside, at 3 outside.
    check_all(in_step, {
                           {"met inside the step", "0: c() [2]\n1: on() [1]\n", true, ""},
                           {"met after the step", "0: c() [2]\n3: on() [1]\n", false,
                            "Contains condition [all] contains p of step c() at time 0 is violated: it holds at no "
                            "instant of [0, 2]!"},
                       });

    // Over one instant, of a step or of the problem: the state before that
    // instant's effects, as a condition at that instant reads it.
    auto at_one_instant = parse_anml(env, "fluent boolean p := false;\n"
                                          "action flash() { duration := 1; [start] p := true; [end] p := false; };\n"
                                          "action c() { duration := 2; [start] contains p; };\n"
                                          "[3] contains p;\n");
    // flash() holds p true for one unit after its start. Started at 0 it covers the read of c() at
    // 0.5, and started at 2.5 it covers the problem's read at 3; leaving out either one fails the
    // condition it served. In the last row flash() and c() both start at 0, and c() reads p before
    // that write. The message for one instant says "does not hold at time", not "at no instant
    // of".
    check_all(at_one_instant,
              {
                  {"met at both instants", "0: flash() [1]\n0.5: c() [2]\n2.5: flash() [1]\n", true, ""},
                  {"not at the problem's", "0: flash() [1]\n0.5: c() [2]\n", false,
                   "Contains condition [3] contains p of the problem is violated: it does not hold at time 3!"},
                  {"not at the step's", "0.5: c() [2]\n2.5: flash() [1]\n", false,
                   "Contains condition [start] contains p of step c() at time 1/2 is violated: it does not hold at "
                   "time 1/2!"},
                  {"made true at that instant", "0: flash() [1]\n0: c() [2]\n2.5: flash() [1]\n", false,
                   "Contains condition [start] contains p of step c() at time 0 is violated: it does not hold at "
                   "time 0!"},
              });
}

// A condition over an interval that reaches past the last event must hold in
// the state the plan leaves, even when no event lay inside its interval.
TEST_F(ValidatorTest, ConditionsReachingPastTheLastEventHoldInTheFinalState) {
    // need() reads p over an interval open at both ends, so a write at the very start of the step
    // is not seen at that start but applies right after it.
    const char* domain =
        "fluent boolean p := true;\n"
        "action kill() { duration := 1; [start] p := false; };\n"
        "action need() { duration := 5; (start, end) p; };\n";
    // kill() writes p at 0, the instant at which need() starts, and nothing is written later. No
    // event falls strictly between 0 and 5, so a check made at events inside the interval alone
    // would miss the break. The state after the write has to satisfy the condition, and the
    // failure is named at 0.
    check_all(parse_anml(env, domain), {
                                           {"broken after the last event", "0: need() [5]\n0: kill() [1]\n", false,
                                            "Durative Condition (all) p of step need() at time 0 is violated at "
                                            "time 0"},
                                           {"kept", "0: need() [5]\n", true, ""},
                                       });
}

// A condition over an interval holds at every instant of it: a change inside
// the interval breaks it at the time of the change, whether or not anything
// happens later up to the interval's end. Another step's effect at a closed
// end interferes with the condition read there (plan-epsilon keeps them
// apart), one at an open end is not read at all; an open start is not
// read before the effects at the start, but is read right after them. The
// goal puts one more instant after every step, as goals at the end do.
TEST_F(ValidatorTest, ConditionsOverIntervalsHoldAtEveryInstantOfTheirInterval) {
    // The actions cover the four ways to open or close an interval, an inner interval, a numeric
    // condition and steps that write what they read themselves. kill(), mend() and drain() act at
    // their start, so a row's time for them is the time of the write.
    const char* domain =
        "fluent boolean p := true;\n"
        "fluent boolean h := false;\n"
        "fluent boolean g := true;\n"
        "fluent integer n := 5;\n"
        "action kill() { duration := 1; [start] p := false; };\n"
        "action mend() { duration := 1; [start] p := true; };\n"
        "action drain() { duration := 1; [start] n := n - 3; };\n"
        "action all_p() { duration := 5; [all] p; };\n"
        "action open_p() { duration := 5; (start, end) p; };\n"
        "action right_open_p() { duration := 5; [start, end) p; };\n"
        "action left_open_p() { duration := 5; (start, end] p; };\n"
        "action inner_p() { duration := 5; [start + 1, end - 1] p; };\n"
        "action all_n() { duration := 5; [all] n >= 3; };\n"
        "action own_start() { duration := 5; [all] p; [start] p := false; };\n"
        "action own_mid() { duration := 5; [all] p; [start + 2] p := false; };\n"
        "action own_end() { duration := 5; [all] p; [end] p := false; };\n"
        "action mid() { duration := 5; [all] p; [start + 2] h := true; };\n"
        "goal [end] g;\n";
    // A write inside an interval is a violation at the time of the write, even if mend() repairs
    // it later. inner_p() from 0 reads [1, 4]: broken at 0.5 it fails at 1, when reading begins,
    // and broken at 4.5 it is not affected. drain() takes n from 5 to 2, below the 3 that all_n()
    // asks for. own_end() passes because its condition at the closed end is read before its own
    // write there, and the distance rule does not apply within one step.
    check_all(parse_anml(env, domain),
              {
                  {"[all], broken by another step", "0: all_p() [5]\n1: kill() [1]\n", false,
                   "Durative Condition [all] p of step all_p() at time 0 is violated at time 1"},
                  {"[all], broken at another time", "2.5: all_p() [5]\n6.25: kill() [1]\n", false,
                   "Durative Condition [all] p of step all_p() at time 5/2 is violated at time 25/4"},
                  {"[all], broken and mended", "0: all_p() [5]\n1: kill() [1]\n2: mend() [1]\n", false,
                   "Durative Condition [all] p of step all_p() at time 0 is violated at time 1"},
                  {"[all], broken just before its end", "0: all_p() [5]\n4.99999: kill() [1]\n", false,
                   "Durative Condition [all] p of step all_p() at time 0 is violated at time 499999/100000"},
                  {"[all], an effect at its end", "0: all_p() [5]\n5: kill() [1]\n", false,
                   "[start] (p := false) of step kill() at time 5 writes p at time 5, and [all] p of step all_p() at "
                   "time 0 reads it at time 5: interfering happenings of different steps lie at least plan-epsilon (1/100) apart!"},
                  {"[all], an effect epsilon after its end", "0: all_p() [5]\n5.01: kill() [1]\n", true, ""},
                  {"(start, end), broken inside", "0: open_p() [5]\n1: kill() [1]\n", false,
                   "Durative Condition (all) p of step open_p() at time 0 is violated at time 1"},
                  {"(start, end), broken at its start", "0: open_p() [5]\n0: kill() [1]\n", false,
                   "Durative Condition (all) p of step open_p() at time 0 is violated at time 0"},
                  {"(start, end), false up to its start", "0: kill() [1]\n1: open_p() [5]\n", false,
                   "Durative Condition (all) p of step open_p() at time 1 is violated at time 1"},
                  {"(start, end), mended at its start", "0: kill() [1]\n1: mend() [1]\n1: open_p() [5]\n", true, ""},
                  {"(start, end), an effect at its end", "0: open_p() [5]\n5: kill() [1]\n", true, ""},
                  {"[start, end), broken inside", "0: right_open_p() [5]\n3: kill() [1]\n", false,
                   "Durative Condition [all) p of step right_open_p() at time 0 is violated at time 3"},
                  {"[start, end), an effect at its end", "0: right_open_p() [5]\n5: kill() [1]\n", true, ""},
                  {"(start, end], broken inside", "0: left_open_p() [5]\n3: kill() [1]\n", false,
                   "Durative Condition (all] p of step left_open_p() at time 0 is violated at time 3"},
                  {"(start, end], an effect at its end", "0: left_open_p() [5]\n5: kill() [1]\n", false,
                   "[start] (p := false) of step kill() at time 5 writes p at time 5, and (all] p of step "
                   "left_open_p() at time 0 reads it at time 5: interfering happenings of different steps lie at least plan-epsilon (1/100) apart!"},
                  {"a sub-interval, broken before it", "0: inner_p() [5]\n0.5: kill() [1]\n", false,
                   "Durative Condition [(start + 1), (end - 1)] p of step inner_p() at time 0 is violated at time 1"},
                  {"a sub-interval, broken inside", "0: inner_p() [5]\n2: kill() [1]\n", false,
                   "Durative Condition [(start + 1), (end - 1)] p of step inner_p() at time 0 is violated at time 2"},
                  {"a sub-interval, an effect at its end", "0: inner_p() [5]\n4: kill() [1]\n", false,
                   "[start] (p := false) of step kill() at time 4 writes p at time 4, and [(start + 1), (end - 1)] p "
                   "of step inner_p() at time 0 reads it at time 4: interfering happenings of different steps lie at least plan-epsilon (1/100) apart!"},
                  {"a sub-interval, broken after it", "0: inner_p() [5]\n4.5: kill() [1]\n", true, ""},
                  {"a numeric condition, broken", "0: all_n() [5]\n1: drain() [1]\n", false,
                   "Durative Condition [all] (n >= 3) of step all_n() at time 0 is violated at time 1"},
                  {"a numeric condition, an effect at its end", "0: all_n() [5]\n5: drain() [1]\n", false,
                   "[start] (n := (n - 3)) of step drain() at time 5 writes n at time 5, and [all] (n >= 3) of step "
                   "all_n() at time 0 reads it at time 5: interfering happenings of different steps lie at least plan-epsilon (1/100) apart!"},
                  {"broken by the step's own start effect", "0: own_start() [5]\n", false,
                   "Durative Condition [all] p of step own_start() at time 0 is violated at time 0"},
                  {"broken by the step's own mid-step effect", "0: own_mid() [5]\n", false,
                   "Durative Condition [all] p of step own_mid() at time 0 is violated at time 2"},
                  {"the step's own end effect", "0: own_end() [5]\n", true, ""},
                  {"broken at a mid-step effect", "0: mid() [5]\n2: kill() [1]\n", false,
                   "Durative Condition [all] p of step mid() at time 0 is violated at time 2"},
                  {"broken after a mid-step effect", "0: mid() [5]\n3: kill() [1]\n", false,
                   "Durative Condition [all] p of step mid() at time 0 is violated at time 3"},
              });
}

// Timed effects of the problem break a step's condition over an interval
// like a step's effects do, at their own time.
TEST_F(ValidatorTest, TimedEffectsBreakConditionsOverIntervals) {
    // The problem switches p off at 3 and on again at 5. As conditions see the state before the
    // effects of their time, p is read as true at 3 itself and as false at 5.
    const char* domain =
        "fluent boolean p := true;\n"
        "fluent integer n := 5;\n"
        "action all_p() { duration := 2; [all] p; };\n"
        "action open_p() { duration := 2; (start, end) p; };\n"
        "action all_n() { duration := 8; [all] n > 0; };\n"
        "[3] p := false;\n"
        "[5] p := true;\n"
        "[7.5] n := 0;\n";
    // A step that ends at 3 reads p there and meets the write of the problem, which is the
    // interference case; started at 0.99 it ends at 2.99, exactly 1/100 before. At 5 the closed
    // interval still reads false, while the open one begins after the write and reads true. n
    // drops to 0 at 7.5, shown as 15/2, inside the run of all_n() from 0 to 8.
    check_all(parse_anml(env, domain),
              {
                  {"before the change", "0: all_p() [2]\n", true, ""},
                  {"the change at its end", "1: all_p() [2]\n", false,
                   "[3] (p := false) of the problem writes p at time 3, and [all] p of step all_p() at time 1 reads it "
                   "at time 3: interfering happenings of different steps lie at least plan-epsilon (1/100) apart!"},
                  {"the change epsilon after its end", "0.99: all_p() [2]\n", true, ""},
                  {"the change inside", "1.5: all_p() [2]\n", false,
                   "Durative Condition [all] p of step all_p() at time 3/2 is violated at time 3"},
                  {"false at its closed start", "5: all_p() [2]\n", false,
                   "Durative Condition [all] p of step all_p() at time 5 is violated at time 5"},
                  {"true after its open start", "5: open_p() [2]\n", true, ""},
                  {"false after its open start", "4: open_p() [2]\n", false,
                   "Durative Condition (all) p of step open_p() at time 4 is violated at time 4"},
                  {"a numeric fluent", "0: all_n() [8]\n", false,
                   "Durative Condition [all] (n > 0) of step all_n() at time 0 is violated at time 15/2"},
              });
}

// PDDL's "over all" is read at every instant strictly inside the action
// (its actions are named "action_" and their name).
TEST_F(ValidatorTest, PddlOverAllHoldsThroughoutTheAction) {
    // needp and clash have the same condition; clash also deletes p at its own start. kill deletes
    // p at its start, so its start time in a row is the moment of the break.
    const std::string domain =
        "(define (domain d) (:requirements :durative-actions)\n"
        " (:predicates (p) (g))\n"
        " (:durative-action needp :parameters () :duration (= ?duration 5)\n"
        "  :condition (over all (p)) :effect (at start (g)))\n"
        " (:durative-action kill :parameters () :duration (= ?duration 1)\n"
        "  :condition (at start (p)) :effect (at start (not (p))))\n"
        " (:durative-action clash :parameters () :duration (= ?duration 5)\n"
        "  :condition (over all (p)) :effect (and (at start (g)) (at start (not (p))))))\n";
    const std::string problem = "(define (problem q) (:domain d) (:init (p)) (:goal (g)))\n";
    // "over all" shows up in the messages as the open interval (all). That is why kill may start
    // at 5, the very end of needp, without touching the condition. For clash the deletion at 0
    // applies right after the start, which lies within the open interval, so the step breaks
    // itself.
    check_all(testing::read_pddl_texts(env, domain, problem),
              {
                  {"kept", "0: action_needp() [5]\n5: action_kill() [1]\n", true, ""},
                  {"broken inside", "0: action_needp() [5]\n1: action_kill() [1]\n", false,
                   "Durative Condition (all) p of step action_needp() at time 0 is violated at time 1"},
                  {"broken by its own start effect", "0: action_clash() [5]\n", false,
                   "Durative Condition (all) p of step action_clash() at time 0 is violated at time 0"},
              });
}

TEST_F(ValidatorTest, DebugRecordsFollowTheSimulation) {
    // The records are collected in a local stream in place of the usual one.
    std::ostringstream log;
    // Stream and level are static members that the whole program shares. Their old values are kept
    // so that they can be put back.
    std::ostream* old_stream = Log::stream_;
    int old_level = Log::reporting_level_;
    Log::stream_ = &log;
    Log::reporting_level_ = DEBUG;
    Outcome valid = check(kTwoActions, "0: set_p() [2]\n2.01: use_p() [3]\n");
    std::string valid_log = log.str();
    // Empties the stream, so that the second text holds the records of the second plan alone.
    log.str("");
    Outcome rounded = check(kTwoActions, "0.333333: set_p() [2]\n");
    std::string rounded_log = log.str();
    // Must come before the end of the test: Log::stream_ points at a local object and would
    // otherwise outlive it. It also stands before the expectations, so later records no longer go
    // into the captured text.
    Log::stream_ = old_stream;
    Log::reporting_level_ = old_level;

    EXPECT_TRUE(valid.valid);
    // Counts the places where a text occurs by searching on from one character after the last hit.
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // Two duration conditions, the interval condition, two effects, the goal.
    EXPECT_EQ(count(valid_log, "DEBUG: Simulation Time: "), 6u) << valid_log;
    // Of the six happenings counted above just the two end effects assign something: p by set_p()
    // and q by use_p().
    EXPECT_EQ(count(valid_log, "DEBUG: Assigning "), 2u) << valid_log;
    EXPECT_NE(valid_log.find("DEBUG: Assigning q := true\n"), std::string::npos) << valid_log;
    // Each happening's exact time is rounded to 5 digits.
    EXPECT_FALSE(rounded.valid);
    // The step starts at 0.333333, which becomes 0.33333, and its effect at 2.333333 becomes
    // 2.33333. Exact times are added first and rounded afterwards. The goal is then read 1 later,
    // at 3.33333.
    EXPECT_NE(rounded_log.find("Simulation Time: 33333/100000\n"), std::string::npos) << rounded_log;
    EXPECT_NE(rounded_log.find("Simulation Time: 233333/100000\n"), std::string::npos) << rounded_log;
    EXPECT_NE(rounded_log.find("DEBUG: Condition [end] q of the problem is violated at time 333333/100000!\n"),
              std::string::npos)
        << rounded_log;
}

// Increase and decrease effects read their fluent in the state before their
// happening, as the assignments they stand for.
TEST_F(ValidatorTest, IncreasesAndDecreasesReadTheStateBefore) {
    // inc() takes n away from m at its start and raises n at its end. The result in m therefore
    // tells which value of n a start has seen.
    const std::string counter =
        "fluent integer n := 0;\n"
        "fluent integer m := 5;\n"
        "action inc() { duration := 1; [end] n :+= 1; [start] m :-= n; };\n"
        "goal [end] n == 2 and m == 4;\n";
    // Run twice in a row, the first start takes away 0 and the second, at 1.01, takes away the 1
    // written at time 1, so m ends at 4 and n at 2. With the second start at 0.5, n is still 0
    // there and m stays 5. The later end at 1.5 puts the goal at 5/2.
    check_all(parse_anml(env, counter),
              {{"twice", "0: inc() [1]\n1.01: inc() [1]\n", true, ""},
               {"once", "0: inc() [1]\n", false, "Condition [end] ((n == 2) and (m == 4)) of the problem is "
                                                 "violated at time 2!"},
               {"overlapping", "0: inc() [1]\n0.5: inc() [1]\n", false,
                "Condition [end] ((n == 2) and (m == 4)) of the problem is violated at time 5/2!"}});
}

TEST_F(ValidatorTest, ExpressionsThatDoNotEvaluateAreErrors) {
    // The process is refused before there is a plan: parsing and building the validator are all
    // that runs inside the call.
    EXPECT_EQ(error_text([&] { TTValidator v(env, parse_anml(env, "fluent boolean p;\nprocess b() { [start] p := true; };\n")); }),
              "InternalError: Processes are not supported!");

    // A step whose arguments do not fit its action.
    auto problem = parse_anml(env, "type T; instance T o;\nfluent boolean p(T x);\naction a(T x) { duration := 1; };\n");
    // Built in code, with an empty argument list for an action that has one parameter. The
    // validator itself has to notice the mismatch, and it raises an error instead of calling the
    // plan invalid.
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), problem->actions.at("a"), std::vector<Node*>{},
                                                       rational(1), nullptr, nullptr));
    TTValidator validator(env, problem);
    EXPECT_EQ(error_text([&] { validator.check_validity(plan); }),
              "InvalidParameterError: A step of action a has 0 arguments for 1 parameters");
}

// A step whose divisor is 0 in the state it is read in cannot be taken
// there: the plan is invalid, naming the quotient, the statement, the step
// and the time.
TEST_F(ValidatorTest, AStepThatDividesByZeroMakesThePlanInvalid) {
    // The text stops inside act(), so a row can add statements to that action. A row that needs a
    // second action or a goal closes act() first and leaves the last body open.
    const char* act = "fluent integer z := 0;\nfluent float f := 1;\nfluent boolean g := false;\n"
                      "action setz() { duration := 1; [end] z := 2; };\n"
                      "action act() { duration := 1; [end] g := true; ";
    struct Case {
        const char* what;
        const char* statements;
        const char* plan;
        const char* reason;  // empty for a valid plan
    };
    // The time is part of the message when the state supplied the divisor: z is 0 when act()
    // computes 6 / z at 1. For by(0) the argument alone makes the divisor 0, so no time is named
    // and the quotient is written as (6 / 0). With setz() first, z is 2 from time 1 on, and the
    // effect at 2.01 can be computed. The goal is read at 2, which is 1 after the end of act().
    const Case cases[] = {
        {"an effect", "[end] f := 6 / z;", "0: act() [1]\n",
         "Division by zero at time 1 in (6 / z), when [end] (f := (6 / z)) of step act() at time 0 computes it!"},
        {"a condition at the start", "[start] 1 / z > 0;", "0: act() [1]\n",
         "Division by zero at time 0 in (1 / z), when [start] ((1 / z) > 0) of step act() at time 0 computes it!"},
        {"a condition over the run", "[all] f / z < 9;", "0: act() [1]\n",
         "Division by zero at time 0 in (f / z), when [all] ((f / z) < 9) of step act() at time 0 computes it!"},
        {"the divisor set before the step", "[end] f := 6 / z;", "0: setz() [1]\n101/100: act() [1]\n", ""},
        // On its arguments alone: no state lets the step be taken.
        {"a divisor that is a parameter", "}; action by(integer[0, 2] k) { duration := 1; [end] f := 6 / k;",
         "0: by(0) [1]\n",
         "Division by zero in (6 / 0), when [end] (f := (6 / k)) of step by(0) at time 0 computes it!"},
        {"a divisor that is a parameter, not 0", "}; action by(integer[0, 2] k) { duration := 1; [end] f := 6 / k;",
         "0: by(2) [1]\n", ""},
        // The goal reads its quotient in the state the plan leaves, after
        // its last happening.
        {"a goal of the problem", "}; goal [end] 6 / z > 1; action other() { duration := 1;", "0: act() [1]\n",
         "Division by zero at time 2 in (6 / z), when [end] ((6 / z) > 1) of the problem computes it!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The closing brace added here ends whichever action body the row has left open.
        Outcome o = check(std::string(act) + c.statements + " };\n", c.plan);
        EXPECT_EQ(o.valid, std::string(c.reason).empty());
        EXPECT_EQ(o.reason, c.reason);
    }
}

// What has no value on the problem's constants (a divisor that is 0 there,
// a constant entry that has none) makes a step that needs it, or any plan
// for a statement of the problem, invalid with status 1, named as written;
// beside it, a plan that needs none of it is valid.
TEST_F(ValidatorTest, WhatHasNoValueOnTheConstantsIsNamedAsWritten) {
    // The shared declarations go in front of each row's own text. The second constant is a plan,
    // used by rows whose plan does not need the value that is missing.
    const char* base = testing::kMissingValuesBase;
    const char* other_way = testing::kMissingValuesOtherWay;
    struct Case {
        const char* what;
        const char* problem;
        const char* plan;
        const char* reason;  // empty for a valid plan
    };
    // Whether a message has a time depends on what is read. cap(l3), reached through the argument
    // x, is known to lack a value before any state is looked at, and no time is given. Reached
    // through the fluent pos, the same entry depends on the state, and the time 0 is named. The
    // unset goal is split in the same way: alone it has no time, beside g it does. The last three
    // rows pass because the missing value sits in an action the plan does not use.
    const Case cases[] = {
        {"a member divisor", "action a() { duration := 1; [end] f := 6 / r1.w; };", "0: a() [1]\n",
         "Division by zero in (6 / r1.w), when [end] (f := (6 / r1.w)) of step a() at time 0 computes it!"},
        {"a constant with arguments through a member", "action a() { duration := 1; [end] f := 6 / cap(rr.home); };",
         "0: a() [1]\n",
         "Division by zero in (6 / cap(rr.home)), when [end] (f := (6 / cap(rr.home))) of step a() at time 0 "
         "computes it!"},
        {"a cost", "action qa(integer[0, 2] k) :: (\"cost\", 6 / k) { duration := 1; [end] f := 3; };\n"
                   "::(\"metric\", \"minimize-action-cost\", 1);",
         "0: qa(0) [1]\n", "Division by zero in (6 / 0), when the cost (6 / k) of step qa(0) at time 0 computes it!"},
        {"a constant entry without a value", "action a(L x) { duration := 1; [start] cap(x) >= 3 or cap(x) < 3; };",
         "0: a(l3) [1]\n",
         "Constant cap(l3) has no value, when [start] ((cap(x) >= 3) or (cap(x) < 3)) of step a(l3) at time 0 reads "
         "it!"},
        {"a constant entry named through a fluent", "fluent L pos := l3;\naction a() { duration := 1; [start] cap(pos) >= 0; };",
         "0: a() [1]\n",
         "Constant cap(l3) has no value at time 0, when [start] (cap(pos) >= 0) of step a() at time 0 reads it!"},
        {"a goal", "goal [end] g and 6 / z >= 1;", other_way,
         "Division by zero in (6 / z), when [end] (g and ((6 / z) >= 1)) of the problem computes it!"},
        {"a timed effect through a constant object's member", "[2] h := 6 / rr.w;", other_way,
         "Division by zero in (6 / rr.w), when [2] (h := (6 / rr.w)) of the problem computes it!"},
        {"a goal that reads a constant without a value", "goal [end] unset > 0;", other_way,
         "Constant unset has no value, when [end] (unset > 0) of the problem reads it!"},
        // g may decide it: read in the plan's last state, as a fluent
        // without a value would be.
        {"a goal that reads a constant without a value beside a fluent", "goal [end] g and unset > 0;", other_way,
         "Constant unset has no value at time 501/100, when [end] (g and (unset > 0)) of the problem reads it!"},
        {"an initial value divided by a fluent", "[start] h := 6 / zf;", other_way,
         "Division by zero at time 0 in (6 / zf), when [start] (h := (6 / zf)) of the problem computes it!"},
        {"a timing beside", "action a() { duration := 2; [start + 6 / z / 3] h := 3; };", other_way, ""},
        {"an uncertain bound beside", "action a() { duration :in [1, 6 / rr.w]; [end] f := 3; };", other_way, ""},
        {"a set fluent beside", "action a() { duration := 1; [end] f := 6 / z; };\nfluent set(L) held := {};",
         other_way, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row's text follows the base, so it can use the names declared there as well as add
        // its own.
        Outcome o = check(std::string(base) + c.problem + "\n", c.plan);
        EXPECT_EQ(o.valid, std::string(c.reason).empty());
        EXPECT_EQ(o.reason, c.reason);
    }
}

// A read of a fluent that nothing has given a value makes the plan invalid,
// naming the fluent: nothing makes such a condition true or such a value a
// value.
TEST_F(ValidatorTest, AFluentReadBeforeItHasAValueMakesThePlanInvalid) {
    // "%s" stands for the start of an action that makes g true.
    const char* act = "fluent boolean g := false;\naction act() { duration := 1; [end] g := true; ";
    // The plan text is empty in the rows whose problem has no action; the failure then comes from
    // the problem's own statements.
    struct Case {
        const char* what;
        const char* problem;
        const char* plan;
        const char* reason;
    };
    // The rows place the missing value in different spots: a condition, the value assigned, the
    // argument of the assigned fluent, a duration, and an argument within a larger expression. In
    // each the message names the fluent that has no value, such as k in b(k), not the one that is
    // read or written through it. A negated goal fails too, so a missing value does not count as
    // false. Beside the constant false, the disjunct p still decides the result and is reported.
    const Case cases[] = {
        {"a goal", "fluent boolean p;\ngoal [end] p;\n", "",
         "Fluent p has no value at time 1, when [end] p of the problem reads it!"},
        {"a negated goal", "fluent boolean p;\ngoal [end] not p;\n", "",
         "Fluent p has no value at time 1, when [end] (not p) of the problem reads it!"},
        {"an untimed condition of the problem", "fluent boolean p;\np;\n", "",
         "Fluent p has no value at time 0, when p of the problem reads it!"},
        {"a condition at a step's start", "fluent integer[0, 3] s;\n%s[start] s == 2; };\n", "0: act() [1]\n",
         "Fluent s has no value at time 0, when [start] (s == 2) of step act() at time 0 reads it!"},
        {"a condition over a step", "fluent boolean p;\n%s[all] p; };\n", "0: act() [1]\n",
         "Fluent p has no value at time 0, when [all] p of step act() at time 0 reads it!"},
        {"an assigned value", "fluent integer[0, 3] s;\nfluent integer[0, 3] n := 0;\n%s[end] n := s; };\n",
         "0: act() [1]\n", "Fluent s has no value at time 1, when [end] (n := s) of step act() at time 0 reads it!"},
        {"the argument of an assigned fluent",
         "fluent integer[0, 2] k;\nfluent boolean b(integer[0, 2] i);\n%s[end] b(k) := true; };\n",
         "0: act() [1]\n", "Fluent k has no value at time 1, when [end] (b(k) := true) of step act() at time 0 "
                           "reads it!"},
        {"a duration", "fluent integer[1, 3] d;\n%sduration := d; };\n", "0: act() [1]\n",
         "Fluent d has no value at time 0, when (duration := d) of step act() at time 0 reads it!"},
        {"an object read as an argument",
         "type T;\ninstance T o1;\nfluent boolean m(T x);\nm(o1) := true;\nfluent T w;\n%s[start] m(w); };\n",
         "0: act() [1]\n", "Fluent w has no value at time 0, when [start] m(w) of step act() at time 0 reads it!"},
        {"an argument inside a sum",
         "type T;\ninstance T o1;\nfluent integer[0, 3] n(T x);\nn(o1) := 1;\nfluent T w;\n"
         "%s[start] n(w) + 1 > 0; };\n",
         "0: act() [1]\n", "Fluent w has no value at time 0, when [start] ((n(w) + 1) > 0) of step act() at time 0 "
                           "reads it!"},
        {"an initial value", "fluent boolean p;\nfluent boolean y;\n[start] y := p;\n%s};\n", "0: act() [1]\n",
         "Fluent p has no value at time 0, when [start] (y := p) of the problem reads it!"},
        {"a disjunct the other one does not decide", "fluent boolean p;\n%s[start] p or false; };\n",
         "0: act() [1]\n", "Fluent p has no value at time 0, when [start] (p or false) of step act() at time 0 "
                           "reads it!"},
    };
    for (const Case& c : cases) {
        std::string problem = c.problem;
        // Replaces the first "%s" and no other, so a row may hold one at most. The rows for the
        // problem's own statements have none and stay as they are.
        if (auto at = problem.find("%s"); at != std::string::npos) problem.replace(at, 2, act);
        Outcome o = check(problem, c.plan);
        EXPECT_FALSE(o.valid) << c.what;
        EXPECT_EQ(o.reason, c.reason) << c.what;
    }
    // A fluent the value does not depend on is not read.
    for (const char* condition : {"p or true", "not (p and false)", "p or q", "p implies q", "p == p"}) {
        // q is true and p never gets a value. In the first four conditions the other operand
        // settles the result, for instance p and false is false whatever p is. In p == p both
        // sides are the same expression, so the outcome does not depend on p either. The step is
        // expected to run in all five.
        std::string problem = std::string("fluent boolean p;\nfluent boolean q := true;\n") + act + "[start] " +
                              condition + "; };\n";
        Outcome o = check(problem, "0: act() [1]\n");
        EXPECT_TRUE(o.valid) << condition << ": " << o.reason;
    }
    // Given its value by a step before it is read.
    check_all(parse_anml(env,
                         "fluent boolean p;\n"
                         "fluent boolean g := false;\n"
                         "action put() { duration := 1; [end] p := true; };\n"
                         "action act() { duration := 1; [start] p; [end] g := true; };\n"
                         "goal [end] g;\n"),
              {
                  {"read after the value", "0: put() [1]\n1.01: act() [1]\n", true, ""},
                  {"read at the instant of the value", "0: put() [1]\n1: act() [1]\n", false,
                   "Fluent p has no value at time 1, when [start] p of step act() at time 1 reads it!"},
              });
}

// Problems the validator compiles first: plans are mapped onto the compiled
// problem.
TEST_F(ValidatorTest, CompilesUserTypesQuantifiersAndUncertainDurations) {
    // The fluent and the action belong to the type Robot, so the plan and the messages reach them
    // through the instance: r1.prepare() and r1.ready.
    auto scoped = parse_anml(env,
                             "type Robot with { fluent boolean ready; action prepare() { duration := 1; [end] ready := true; }; };\n"
                             "instance Robot r1;\n"
                             "[start] r1.ready := false;\n"
                             "goal [end] r1.ready;\n");
    // The failing goal is written as r1.ready, in the names of the problem that was handed in,
    // although the check runs on its flattened form.
    check_all(scoped, {{"flattened", "0: r1.prepare() [1]\n", true, ""},
                       {"nothing done", "", false, "Condition [end] r1.ready of the problem is violated at time 1!"}});

    // The quantified goal stands for one goal per instance of T, here done(a) and done(b).
    auto quantified = parse_anml(env,
                                 "type T; instance T a, b;\n"
                                 "fluent boolean done(T x);\n"
                                 "action go(T x) { duration := 1; [end] done(x) := true; };\n"
                                 "[start] { done(a) := false; done(b) := false; };\n"
                                 "forall(T x) { [end] done(x); };\n");
    // With go(a) alone, the message names done(b), the single instance that fails, and not the
    // quantifier. go(a) ends at 1 and the goal is read at 2. The two steps of the valid plan may
    // share their times because they write different entries of done.
    check_all(quantified, {{"both", "0: go(a) [1]\n0: go(b) [1]\n", true, ""},
                           {"one", "0: go(a) [1]\n", false,
                            "Condition [end] done(b) of the problem is violated at time 2!"}});

    // An uncertain duration is planned with its longest value.
    auto uncertain = parse_anml(env,
                                "fluent boolean done := false;\n"
                                "action go() { duration :in [2, 4]; [end] done := true; };\n"
                                "goal [end] done;\n");
    // The duration 4 is the upper end of the interval [2, 4], and the goal is reached at the end
    // of the step.
    check_all(uncertain, {{"longest", "0: go() [4]\n", true, ""}});

    // The validator keeps its compilers: one validator checks many plans.
    TTValidator validator(env, scoped);
    // The same plan is read and checked twice by one validator. A check that left something behind
    // in the validator's compiled problem could show up in the second round.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(validator.check_validity(read_plan(env, scoped, "0: r1.prepare() [1]\n")));
}

// A simulated effect computes its values from the state and the step's own
// arguments.
TEST_F(ValidatorTest, SimulatedEffectsSeeTheStateAndTheStepsArguments) {
    // The problem is built through the factories, since the effect is a C++ function that is set
    // directly on the action.
    auto& mf = *env.model_factory;
    auto& ef = env.expression_factory;
    auto type = mf.make_user_type("T");
    auto o1 = mf.make_instance("o1", type);
    auto o2 = mf.make_instance("o2", type);
    auto integer_type = mf.make_integer_type();
    // count has no default value, so the two temporal statements of the problem below have to give
    // count(o1) and count(o2) their start values.
    auto count = mf.make_fluent("count", integer_type, {}, {std::make_shared<model::ParameterImpl>("y", type)});
    auto x = std::make_shared<model::ParameterImpl>("x", type);
    // Refers to the parameter x, not to an instance. Which entry of count a step writes is settled
    // by the step's argument.
    Node* count_x = ef.make_fluent_reference(count, {ef.make_parameter_reference(x)});
    Node* count_o1 = ef.make_fluent_reference(count, {ef.make_instance_reference(o1)});
    Node* count_o2 = ef.make_fluent_reference(count, {ef.make_instance_reference(o2)});

    // Filled by the function below at each call, so after a run it holds the arguments of the
    // latest one.
    std::vector<Node*> arguments_seen;
    auto effect = std::make_shared<model::SimulatedEffectImpl>();
    effect->timing = ef.make_point_interval(ef.make_end_anchor());
    // Names the fluents the function gives values for. The function returns one value, matching
    // the one entry here.
    effect->fluents = {count_x};
    // Captures by reference, including arguments_seen, ef and count. The function may therefore
    // run only while this test's locals exist, which holds for the checks made below.
    effect->function = [&](const SearchState* state, const std::unordered_map<Node*, std::size_t>& index,
                           const std::vector<Node*>& arguments) {
        arguments_seen = arguments;
        // Looks up count for the arguments of the step, count(o2) for bump(o2), in the state
        // handed in. The value is the one from before the effect, so two steps in a row give 1 and
        // then 2.
        Node* current = state->value(index, ef.make_fluent_reference(count, arguments));
        return std::vector<Node*>{ef.make_integer_constant(ef.get_integer_constant(current) + integer(1))};
    };
    auto bump = mf.make_action("bump", {}, false, {x}, {ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(integer(1)))},
                               {effect});
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    Node* zero = ef.make_integer_constant(integer(0));
    // Starts both counters at 0 and asks for count(o2) == 2 at the end. count(o1) is there so that
    // a step on the wrong object can be told apart.
    auto problem = mf.make_problem_instance(
        {bump}, {count}, {}, {o1, o2}, {type},
        {ef.make_temporal_expression(start, ef.make_assign(count_o1, zero)),
         ef.make_temporal_expression(start, ef.make_assign(count_o2, zero)),
         ef.make_temporal_expression(ef.make_point_interval(ef.make_end_anchor()),
                                     ef.make_equals(count_o2, ef.make_integer_constant(integer(2))))},
        {}, {});
    // Two steps on o2 reach 2. With one on each object, count(o2) stays at 1; the last step ends
    // at 2.01 and the goal is read at 301/100. In the last row both steps end at 1 and write the
    // same entry. A simulated effect has no statement to quote, so the message describes it by its
    // fluent and its timing.
    check_all(problem, {{"twice on o2", "0: bump(o2) [1]\n1.01: bump(o2) [1]\n", true, ""},
                        {"once on each", "0: bump(o2) [1]\n1.01: bump(o1) [1]\n", false,
                         "Condition [end] (count(o2) == 2) of the problem is violated at time 301/100!"},
                        {"at one time", "0: bump(o2) [1]\n0: bump(o2) [1]\n", false,
                         "Double effect on count(o2): the simulated effect on count(o2) at [end] of step bump(o2) "
                         "at time 0 and the simulated effect on count(o2) at [end] of step bump(o2) at time "
                         "0 both happen at time 1!"}});
    // The last plan checked holds two steps on o2, so o2 is what the function saw last. The
    // vectors compare node pointers, which works because the factory returns the same node when
    // asked for o2 again.
    EXPECT_EQ(arguments_seen, std::vector<Node*>{ef.make_instance_reference(o2)});

    // The action shares this effect object, so clearing the function here also changes the
    // problem. Calling an empty std::function throws std::bad_function_call, and the check is
    // expected to let that through instead of turning it into a reason.
    effect->function = nullptr;
    EXPECT_THROW(check(problem, "0: bump(o1) [1]\n"), std::bad_function_call);
}

TEST_F(ValidatorTest, TheMatchAndFuseExample) {
    // RUVEL_SOURCE_DIR has to be defined by the build as a string literal, since std::string is
    // made from it. The file is read as a whole through the stream buffer.
    std::ifstream in(std::string(RUVEL_SOURCE_DIR) + "/examples/match_and_fuse.anml");
    std::ostringstream text;
    text << in.rdbuf();
    // The light of m1 lasts from 0 to 8. Mending f1 from 0.01 to 5.01 fits into it; mending f2
    // from 5.02 would run to 10.02 and loses the light at 8. The valid plan lights m2 at 8.01 and
    // starts the second mending 1/100 later. Lighting m1 again fails at 8.01 because unused(m) no
    // longer holds for it.
    check_all(parse_anml(env, text.str()),
              {
                  {"valid", "0: light_match(m1) [8]\n0.01: mend_fuse(f1) [5]\n8.01: light_match(m2) [8]\n8.02: mend_fuse(f2) [5]\n",
                   true, ""},
                  {"the light goes out", "0: light_match(m1) [8]\n0.01: mend_fuse(f1) [5]\n5.02: mend_fuse(f2) [5]\n",
                   false, "Durative Condition [all] light of step mend_fuse(f2) at time 251/50 is violated at time "
                          "8"},
                  {"one match twice", "0: light_match(m1) [8]\n0.01: mend_fuse(f1) [5]\n8.01: light_match(m1) [8]\n8.02: mend_fuse(f2) [5]\n",
                   false, "Condition [start] unused(m) of step light_match(m1) at time 801/100 is violated at time "
                          "801/100!"},
              });
}

// Hand-written plans of competition problems, and copies with a step
// removed, a duration changed, two steps swapped and a goal missed.
class CompetitionPlans : public ValidatorTest {
protected:
    // Reads the first instance of the given folder together with its domain. SetUp has already
    // skipped the test when there is no benchmark folder, so the root is not empty here.
    std::shared_ptr<model::ProblemInstanceImpl> read(const std::string& folder) {
        fs::path root = testing::benchmarks_dir();
        return testing::read_pddl_files(env, (root / folder / "domain.pddl").string(),
                                        (root / folder / "instance-1.pddl").string());
    }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running at all, so the tests below need no
        // check of their own.
        if (testing::benchmarks_dir().empty()) GTEST_SKIP() << testing::no_benchmarks_reason();
    }
};

TEST_F(CompetitionPlans, Satellite) {
    // The plan is put together from named pieces, so that a broken copy can leave one out or
    // replace it. Switching on and turning both begin at 0; from then on a step starts 0.01 after
    // the one before it has ended. The turn ends at 5 and calibration starts at 5.01, ends at
    // 10.01, and the next turn starts at 10.02.
    const std::string switch_on = "0: action_switch_on(instrument0, satellite0) [2]\n";
    const std::string turn_to_target = "0: action_turn_to(satellite0, GroundStation2, Phenomenon6) [5]\n";
    const std::string calibrate = "5.01: action_calibrate(satellite0, instrument0, GroundStation2) [5]\n";
    const std::string images =
        "10.02: action_turn_to(satellite0, Phenomenon6, GroundStation2) [5]\n"
        "15.03: action_take_image(satellite0, Phenomenon6, instrument0, thermograph0) [7]\n"
        "22.04: action_turn_to(satellite0, Phenomenon4, Phenomenon6) [5]\n"
        "27.05: action_take_image(satellite0, Phenomenon4, instrument0, thermograph0) [7]\n"
        "34.06: action_turn_to(satellite0, Star5, Phenomenon4) [5]\n";
    const std::string last_image = "39.07: action_take_image(satellite0, Star5, instrument0, thermograph0) [7]\n";
    const std::string plan = switch_on + turn_to_target + calibrate + images + last_image;
    auto problem = read("pddl/ipc2002-satellite-time-simple-automatic");
    Outcome o = check(problem, plan);
    EXPECT_TRUE(o.valid) << o;
    // Has no field for a reason: for these larger problems the test asks for a refusal with some
    // message and leaves its wording open.
    struct Broken {
        const char* what;
        std::string plan;
    };
    // Without calibration the other steps keep their times, so a gap is left where it stood. The
    // changed duration is 6 instead of 7 for the last image. In the swapped copy, calibration
    // starts at 0 and the turn towards its target follows at 5.01. The last copy ends before the
    // image of Star5 is taken.
    const Broken broken[] = {
        {"calibration removed", switch_on + turn_to_target + images + last_image},
        {"a duration changed", switch_on + turn_to_target + calibrate + images +
                                   "39.07: action_take_image(satellite0, Star5, instrument0, thermograph0) [6]\n"},
        {"turn and calibration swapped",
         switch_on + "0: action_calibrate(satellite0, instrument0, GroundStation2) [5]\n"
                     "5.01: action_turn_to(satellite0, GroundStation2, Phenomenon6) [5]\n" +
             images + last_image},
        {"a goal missed", switch_on + turn_to_target + calibrate + images},
    };
    for (const Broken& b : broken) {
        Outcome bad = check(problem, b.plan);
        EXPECT_FALSE(bad.valid) << b.what;
        EXPECT_FALSE(bad.reason.empty()) << b.what;
    }
}

TEST_F(CompetitionPlans, MatchCellar) {
    auto problem = read("pddl/ipc2011-match-cellar-temporal-satisficing");
    // Three matches burn for 5 each, from 0, 5 and 10, and under each of them two fuses are mended
    // for 2 each. The second mending starts 0.01 after the first has ended: 0.01 to 2.01, then
    // 2.02 to 4.02.
    const std::string plan =
        "0: action_LIGHT_MATCH(match0) [5]\n"
        "0.01: action_MEND_FUSE(fuse0, match0) [2]\n"
        "2.02: action_MEND_FUSE(fuse1, match0) [2]\n"
        "5: action_LIGHT_MATCH(match1) [5]\n"
        "5.01: action_MEND_FUSE(fuse2, match1) [2]\n"
        "7.02: action_MEND_FUSE(fuse3, match1) [2]\n"
        "10: action_LIGHT_MATCH(match2) [5]\n"
        "10.01: action_MEND_FUSE(fuse4, match2) [2]\n"
        "12.02: action_MEND_FUSE(fuse5, match2) [2]\n";
    Outcome o = check(problem, plan);
    EXPECT_TRUE(o.valid) << o;
    // The second match lit after the mending that needs it has begun.
    std::string swapped = plan;
    // The text is changed in place. The first call turns the "5" in front of the lighting of
    // match1 into "5.01", and the second turns the four characters "5.01" in front of fuse2 into
    // "5". Searching with the action's name keeps other lines that have similar numbers out of it.
    swapped.replace(swapped.find("5: action_LIGHT_MATCH(match1)"), 1, "5.01");
    swapped.replace(swapped.find("5.01: action_MEND_FUSE(fuse2"), 4, "5");
    Outcome bad = check(problem, swapped);
    EXPECT_FALSE(bad.valid);
    // Mending starts at 5 and the match is lit at 5.01. The condition is open at its start, so it
    // is first read right after 5, where there is no light yet, and the failure carries that time.
    EXPECT_EQ(bad.reason, "Durative Condition (all) light(?match) of step action_MEND_FUSE(fuse2, match1) at time "
                          "5 is violated at time 5");
}

}  // namespace
}  // namespace ruvel

namespace ruvel {
namespace {

// An uncertain duration: the action's own conditions at and over its end are
// read before its own end effect for every duration of the interval, and a
// failure names the problem's fluents, never the ones compiled in for the
// uncertainty.
TEST_F(ValidatorTest, UncertainActionsReadTheirOwnConditionsBeforeTheirEndEffects) {
    // Three ways for another step to write p, placed in front of each version of a(): b() ends at
    // a fixed time, c() and d() somewhere within [1, 5] after their start. c() writes true as a()
    // does, d() writes false.
    const std::string writers =
        "fluent boolean p := false;\n"
        "fluent boolean q := false;\n"
        "action b() { duration := 1; [end] p := true; };\n"
        "action c() { duration :in [1, 5]; [end] p := true; };\n"
        "action d() { duration :in [1, 5]; [end] p := false; };\n";
    auto over_all = parse_anml(env, writers +
                                        "action a() { duration :in [2, 4]; [all] not p; [end] p := true; };\n"
                                        "goal [end] p;\n");
    // a() started at 0 may end anywhere in [2, 4], whichever duration the plan states. b() from
    // 2.5 ends at 3.5, within that span, so the two writes may coincide. c() from 0.5 may end as
    // early as 1.5, before a() can end, and makes p true while a() still needs it false. d() from
    // 1.5 may end from 2.5 on, which again meets the possible end of a(). From 4.01 on b() is past
    // it.
    check_all(over_all,
              {{"longest", "0: a() [4]\n", true, ""},
               {"inside the interval", "0: a() [3]\n", true, ""},
               {"outside the interval", "0: a() [5]\n", false,
                "The duration 5 of step a() at time 0 does not meet its duration constraints!"},
               {"another action ends inside", "0: a() [4]\n2.5: b() [1]\n", false,
                "Double effect on p: [end] (p := true) of step a() at time 0 and [end] (p := true) of step b() at time "
                "5/2 may happen at the same time!"},
               // c may end at 1.5, before a's earliest end.
               {"another action may end inside", "0: a() [4]\n0.5: c() [5]\n", false,
                "Durative Condition [all] (not p) of step a() at time 0 is violated at time 3/2"},
               // d may end at 2.5, when a may end.
               {"another action may undo the end", "0: a() [4]\n1.5: d() [5]\n", false,
                "Double effect on p: [end] (p := true) of step a() at time 0 and [end] (p := false) of step d() at "
                "time 3/2 may happen at the same time!"},
               {"after the end", "0: a() [4]\n4.01: b() [1]\n", true, ""}});

    // The same action, but with its condition read at the end alone and not over the whole run.
    auto at_end = parse_anml(env, writers +
                                      "action a() { duration :in [2, 4]; [end] not p; [end] p := true; };\n"
                                      "goal [end] p;\n");
    // c() may again end at 1.5, but no condition of a() is read there now. What remains is that
    // the possible ends overlap, [1.5, 5.5] for c() and [2, 4] for a(), so the double effect is
    // reported. Here the step that may end earlier is named first. The two valid rows state the
    // interval's own limits as durations.
    check_all(at_end, {{"longest", "0: a() [4]\n", true, ""},
                       {"shortest", "0: a() [2]\n", true, ""},
                       {"another action may end when it may", "0: a() [4]\n0.5: c() [5]\n", false,
                        "Double effect on p: [end] (p := true) of step c() at time 1/2 and [end] (p := true) of step "
                        "a() at time 0 may happen at the same time!"}});
}

// A step of uncertain duration is checked for every duration of its interval;
// a failure of what the compiler of uncertain durations adds names the clash
// and the problem's own statements, not the conditions it compiled in.
TEST_F(ValidatorTest, UncertainStepsNameTheClashAndTheStatements) {
    // One problem with a pair of actions for each kind of clash: a() with raise(), copy() with
    // setx(), two() with seth(), inc() with look() and off() with off_now(). The timed effect at 6
    // and watch() both concern p as well.
    auto problem = parse_anml(env,
                              "fluent integer[0, 9] x := 1;\n"
                              "fluent integer[0, 9] y := 0;\n"
                              "fluent integer[0, 9] n := 1;\n"
                              "fluent integer[0, 9] m := 0;\n"
                              "fluent integer[0, 9] h := 0;\n"
                              "fluent boolean w := false;\n"
                              "fluent boolean p := true;\n"
                              "action a() { duration :in [1, 3]; [end] w; };\n"
                              "action raise() { duration := 1; [end] w := true; };\n"
                              "action copy() { duration :in [1, 3]; [end] y := x; };\n"
                              "action setx() { duration := 1; [end] x := 5; };\n"
                              "action two() { duration :in [2, 4]; [end - 1] n := 1; [end] m := n + h; };\n"
                              "action seth() { duration := 1; [end] h := 2; };\n"
                              "action inc() { duration :in [2, 4]; [end - 1] n := n + 1; [end] n := n + 1; };\n"
                              "action look() { duration := 1; [start] n != 2; };\n"
                              "action off() { duration :in [1, 3]; [end] p := false; };\n"
                              "action off_now() { duration := 1; [end] p := false; };\n"
                              "action watch() { duration := 2; [start, end] contains p; };\n"
                              "[6] p := false;\n");
    // The times follow from the earliest and latest end. a() from 0.01 may end at 1.01, where w is
    // still false. copy() may end in [1, 3], and setx() changes x at 2 within it; one that ends at
    // 3.01 does no harm. inc() writes n first somewhere in [1, 3] and then in [2, 4], so what
    // look() reads at 2.5 is not settled. off() from 3 may end as late as 6, when the problem
    // writes p, while from 2.99 it ends by 5.99.
    check_all(problem,
              {{"an end condition read where the step may end", "0.01: a() [3]\n", false,
                "Condition [end] w of step a() at time 1/100 is violated at time 101/100, where its uncertain "
                "duration may put it!"},
               {"an end condition made true before the earliest end", "0: raise() [1]\n0.01: a() [3]\n", true, ""},
               {"what an end effect reads changes where it may happen", "0: copy() [3]\n1: setx() [1]\n", false,
                "The value that [end] (y := x) of step copy() at time 0 writes depends on its duration: what it "
                "reads changes at time 2!"},
               {"what an end effect reads changes after its latest time", "0: copy() [3]\n2.01: setx() [1]\n",
                true, ""},
               {"an end effect read under a lock", "0: two() [4]\n1: seth() [1]\n", false,
                "The value that [end] (m := (n + h)) of step two() at time 0 writes depends on its duration: what "
                "it reads of h over [2, 4] may change at time 2, where [end] (h := 2) of step seth() at time "
                "1 may happen!"},
               {"a value between two writes of one fluent", "0: inc() [4]\n2.5: look() [1]\n", false,
                "The value of n read at time 5/2 by [start] (not (n == 2)) of step look() at time 5/2 depends on "
                "the duration of an uncertain action: [(end - 1)] (n := (n + 1)) of step inc() at time 0 may "
                "happen before or after it!"},
               {"two writes of the same value that may meet", "0: off() [3]\n1: off_now() [1]\n", false,
                "Double effect on p: [end] (p := false) of step off() at time 0 and [end] (p := false) of step "
                "off_now() at time 1 may happen at the same time!"},
               {"a timed effect of the problem where the step may end", "3: off() [3]\n", false,
                "Double effect on p: [end] (p := false) of step off() at time 3 and [6] (p := false) of the "
                "problem may happen at the same time!"},
               {"a timed effect of the problem after the latest end", "2.99: off() [3]\n", true, ""},
               {"a contains condition over what an end effect may have written", "0: off() [3]\n2: watch() [2]\n",
                false, "Contains condition [all] contains p of step watch() at time 2 is violated: it holds at no "
                       "instant of [2, 4]!"}});
}

// An end effect that reads what its own action writes earlier from its end
// holds what it reads over its window. A write of another step that may
// fall there breaks the plan, also where the two writes never meet and
// whatever value it writes: the failure names the reading statement, its
// window and the step that may change what it reads.
TEST_F(ValidatorTest, AWriteInsideAnEndReadsWindowNamesTheRead) {
    // Builds the problem from two choices: the value slow() writes to p, and an optional further
    // statement of other(). An empty second text gives an other() that does not read p at its end.
    auto problem = [&](const char* slow_writes, const char* other_reads) {
        return parse_anml(env, std::string("fluent boolean p := false;\nfluent boolean q := false;\n"
                                           "action slow() { duration :in [2, 3]; [end] p := ") +
                                   slow_writes +
                                   "; };\n"
                                   "action other() { duration :in [1, 3]; [end - 0.5] p := true; " +
                                   other_reads + " };\ngoal [end] p;\n");
    };
    // other() from 9.5 may end in [10.5, 12.5] and writes p half a unit before that, in [10, 12].
    // slow() from 10.01 may end in [12.01, 13.01]. The writes of p thus cannot meet, but that of
    // slow() can fall into the span over which other() reads p.
    const char* within = "19/2: other() [3]\n1001/100: slow() [3]\n";
    // The message up to the written value, which is the part the two expectations below share. In
    // it 21/2 and 25/2 are the limits of the reading span, and 1201/100 is the earliest end of
    // slow().
    const std::string reads_over = "The value that [end] (q := p) of step other() at time 19/2 writes depends on its "
                                   "duration: what it reads of p over [21/2, 25/2] may change at time 1201/100, "
                                   "where [end] (p := ";
    // A named string, since the rows below keep its c_str() pointer while check_all runs.
    const std::string same = reads_over + "true) of step slow() at time 1001/100 may happen!";
    const std::string other = reads_over + "false) of step slow() at time 1001/100 may happen!";
    // Writing true over true is refused all the same. In the second row other() reads over [1, 3]
    // and slow() from 0.75 can end at 2.75 at the earliest, given as 11/4. In the third slow()
    // cannot end before 13, after the span closes at 12.5.
    check_all(problem("true", "[end] q := p;"),
              {{"a write of the same value inside the window", within, false, same.c_str()},
               {"inside the window, the reading step later", "0: other() [3]\n3/4: slow() [3]\n", false,
                "The value that [end] (q := p) of step other() at time 0 writes depends on its duration: what it "
                "reads of p over [1, 3] may change at time 11/4, where [end] (p := true) of step slow() at time "
                "3/4 may happen!"},
               {"after the window", "19/2: other() [3]\n11: slow() [3]\n", true, ""}});
    check_all(problem("false", "[end] q := p;"),
              {{"a write of another value inside the window", within, false, other.c_str()}});
    // The same plan as above without the read at the end. It is valid, so the refusals before came
    // from the reading span and not from the two writes of p.
    check_all(problem("true", ""), {{"no end read", within, true, ""}});

    // Both steps are runs of the same action here, one reading what the other may write.
    auto twice = parse_anml(env,
                            "fluent boolean p := false;\nfluent boolean q := false;\n"
                            "action a() { duration :in [2, 3]; [end - 0.5] p := true; [end] q := p; };\n"
                            "goal [end] q;\n");
    // The first a() reads p over [2, 3]. The second, from 3/2, writes p half a unit before its
    // end, in [3, 4]. The spans share the single instant 3, and that is enough for a refusal.
    // Started at 3.01, the second step writes no earlier than 4.51.
    check_all(twice, {{"two steps whose windows meet at one instant", "0: a() [3]\n3/2: a() [3]\n", false,
                       "The value that [end] (q := p) of step a() at time 0 writes depends on its duration: what it "
                       "reads of p over [2, 3] may change at time 3, where [(end - 1/2)] (p := true) of step a() at "
                       "time 3/2 may happen!"},
                      {"two steps apart", "0: a() [3]\n3.01: a() [3]\n", true, ""}});

    // two() and three() have the same shape and write different fluents; h is all they have in
    // common, and both just read it. seth() is declared but does not take part in the plans here.
    auto readers = parse_anml(env,
                              "fluent integer[0, 9] n := 0;\nfluent integer[0, 9] k := 0;\n"
                              "fluent integer[0, 9] h := 0;\nfluent integer[0, 9] m := 0;\n"
                              "fluent integer[0, 9] j := 0;\n"
                              "action two() { duration :in [2, 4]; [end - 1] n := 1; [end] m := n + h; };\n"
                              "action three() { duration :in [2, 4]; [end - 1] k := 1; [end] j := k + h; };\n"
                              "action seth() { duration := 1; [end] h := 2; };\n");
    // The ends of two() lie in [2, 4] and those of three(), started at 1, in [3, 5]. The spans
    // overlap from 3 on, and the plan is refused although neither step changes h. Started at 4.01,
    // three() ends at 6.01 at the earliest.
    check_all(readers, {{"two windows that only read one fluent", "0: two() [4]\n1: three() [4]\n", false,
                         "The windows of [end] (m := (n + h)) of step two() at time 0 and [end] (j := (k + h)) of "
                         "step three() at time 1, which both read h, may not overlap: they meet at time 3!"},
                        {"two windows apart", "0: two() [4]\n4.01: three() [4]\n", true, ""}});
}

// An action that never runs is left out, as the planners leave it out: a
// plan without it is checked, a step of it is refused naming the step. An
// action of uncertain duration one of whose statements cannot be checked for
// every duration is left out too: a plan without it is checked, and a step
// of it is refused with the reason the planners give for the whole problem.
TEST_F(ValidatorTest, ActionsThatNeverRunOrCannotBeCheckedAreLeftOut) {
    // Builds an action u() whose end effects are given by the caller, beside b(), which reaches
    // the goal alone. A plan can therefore be complete without u().
    auto uncertain = [&](const char* writes) {
        return parse_anml(env, std::string("fluent boolean p := true;\nfluent boolean w := false;\n"
                                           "fluent boolean g := false;\n"
                                           "action u() { duration :in [1, 2]; [end] contains p; ") +
                                   writes +
                                   " };\n"
                                   "action b() { duration := 1; [end] g := true; };\ngoal [end] g;\n");
    };
    // Two effects on w at the end of u() happen together at any duration, so u() can never run.
    // The plan without it passes, and the one with it is invalid with a reason, not an error.
    check_all(uncertain("[end] w := true; [end] w := true;"),
              {{"without a step of the action that never runs", "0: b() [1]\n", true, ""},
               {"with one", "0: u() [2]\n0: b() [1]\n", false,
                "Step u() at time 0 cannot run: [end] (w := true) and [end] (w := true) happen at the same time!"}});

    auto runs = uncertain("[end] w := true;");
    check_all(runs, {{"without a step of the action that cannot be checked", "0: b() [1]\n", true, ""}});
    // u() may end anywhere from 1 to 2 after its start, and the contains condition sits at that
    // end. Runs of different length thus have no instant in common at which p could be looked at.
    const std::string share = "InternalError: Action u cannot run for every duration it may take: its runs share "
                              "no instant of [end] contains p";
    // A step of u() raises an error here instead of giving an invalid verdict: whether the plan is
    // valid cannot be decided, which differs from a step that is known to fail.
    EXPECT_EQ(error_text([&] { check(runs, "0: u() [2]\n0: b() [1]\n"); }), share);

    // odd() writes p at end - 2 and at its end, and reads it at end - 1. With durations in [2, 5]
    // these times spread over [0, 3], [2, 5] and [1, 4] after the start, so the spans overlap
    // although the order within a single run is fixed.
    auto between = parse_anml(env,
                              "fluent boolean p := false;\nfluent boolean q := true;\nfluent boolean g := false;\n"
                              "action odd() { duration :in [2, 5]; [end - 2] p := q; [end] p := false; "
                              "[end - 1] p; };\n"
                              "action plain() { duration := 1; [end] g := true; };\ngoal [end] g;\n");
    check_all(between, {{"without a step of the action that cannot be checked", "0: plain() [1]\n", true, ""}});
    // The error arises just when the plan uses odd(); the check before it accepts the same problem
    // with plain() alone. The text also names the part of the run, from start + 2 to end - 2, in
    // which the value read cannot be told.
    EXPECT_EQ(error_text([&] { check(between, "0: odd() [5]\n2: plain() [1]\n"); }),
              "InternalError: Action odd cannot be checked for every duration it may take: over ((start + 2), "
              "(end - 2)], [(end - 1)] p may read a value between two of the action's own writes");
}

// A stated duration is compared with the interval of an uncertain duration
// within 10^-5 at both ends, as with any duration constraint.
TEST_F(ValidatorTest, UncertainDurationsAreComparedWithATolerance) {
    auto problem = parse_anml(env,
                              "fluent boolean g := false;\n"
                              "action a() { duration :in [1, 3]; [end] g := true; };\n"
                              "goal [end] g;\n");
    // The interval [1, 3] is widened by 0.00001 at both limits, and the widened limits themselves
    // are accepted: 0.99999 and 3.00001 pass. 0.99998 and 3.00002 miss by 0.00002 and are refused,
    // shown as 49999/50000 and 150001/50000.
    check_all(problem,
              {{"just below the lower end", "0: a() [0.99999]\n", true, ""},
               {"just above the upper end", "0: a() [3.00001]\n", true, ""},
               {"below the lower end", "0: a() [0.99998]\n", false,
                "The duration 49999/50000 of step a() at time 0 does not meet its duration constraints!"},
               {"above the upper end", "0: a() [3.00002]\n", false,
                "The duration 150001/50000 of step a() at time 0 does not meet its duration constraints!"}});
}

// A numeric fluent keeps to its type's bounds: an assignment outside them,
// by a step or by the problem, makes the plan invalid, naming the fluent,
// the value and the time.
TEST_F(ValidatorTest, ValuesOutsideAFluentsTypeAreInvalid) {
    // The fluents have bounds of different kinds: integer, real, with an argument, and k with
    // none. up() makes the goal p true, and its argument 0 lets a row reach the goal without
    // changing n.
    auto counter = parse_anml(env,
                              "type T; instance T o;\n"
                              "fluent integer[0, 3] n := 2;\n"
                              "fluent float[-1.5, 2.5] x := 0;\n"
                              "fluent integer[0, 9] m(T t);\n"
                              "[start] m(o) := 0;\n"
                              "fluent integer k := 0;\n"
                              "fluent boolean p := false;\n"
                              "action up(integer[0, 5] by) { duration := 2; [start] n := n + by; [end] p := true; };\n"
                              "action down() { duration := 1; [end] n := n - 3; };\n"
                              "action dip() { duration := 1; [end] x := x - 1.5; };\n"
                              "action sink() { duration := 1; [end] x := x - 2; };\n"
                              "action count(T t) { duration := 1; [end] m(t) := m(t) + 8; [end] k := k - 100; };\n"
                              "goal [end] p;\n");
    // The bounds belong to the type: 2 + 1 = 3 is accepted and 2 + 2 = 4 is not, just as -1.5 is
    // accepted for x and -2 is not. down() from 1 ends at 2 and would give n the value -1.
    // count(o) adds 8 to m(o), so the first step leaves 8 and the second would assign 16 at 2. It
    // also lowers k by 100, which brings no failure since k has no bounds.
    check_all(counter,
              {{"up to the bound", "0: up(1) [2]\n", true, ""},
               {"past the upper bound", "0: up(2) [2]\n", false,
                "Fluent n is assigned 4 at time 0 by [start] (n := (n + by)) of step up(2) at time 0, outside its "
                "type integer [0, 3]!"},
               {"below the lower bound", "0: up(0) [2]\n1: down() [1]\n", false,
                "Fluent n is assigned -1 at time 2 by [end] (n := (n - 3)) of step down() at time 1, outside its "
                "type integer [0, 3]!"},
               {"a real fluent", "0: up(0) [2]\n0: dip() [1]\n", true, ""},
               {"a real fluent below", "0: up(0) [2]\n0: sink() [1]\n", false,
                "Fluent x is assigned -2.0 at time 1 by [end] (x := (x - 2)) of step sink() at time 0, outside its "
                "type float [-3/2, 5/2]!"},
               {"a fluent with arguments", "0: up(0) [2]\n0: count(o) [1]\n1: count(o) [1]\n", false,
                "Fluent m(o) is assigned 16 at time 2 by [end] (m(t) := (m(t) + 8)) of step count(o) at time 1, "
                "outside its type integer [0, 9]!"}});

    // The plan is empty, so the assignment comes from the problem itself. m has no bounds and
    // holds 5, and the value is refused when it is copied into n at 2. The goal n == 0 would fail
    // as well, but it is read later and is not the failure named.
    auto timed = parse_anml(env,
                            "fluent integer[0, 3] n := 0;\n"
                            "fluent integer m := 5;\n"
                            "[2] n := m;\n"
                            "goal [end] n == 0;\n");
    check_all(timed, {{"a timed effect of the problem", "", false,
                       "Fluent n is assigned 5 at time 2 by [2] (n := m) of the problem, outside its type integer "
                       "[0, 3]!"}});
}

// A fluent given two different initial values has no initial state: the
// problem is refused, as every planner refuses it. The same value given
// again is no conflict.
TEST_F(ValidatorTest, RefusesAFluentGivenTwoDifferentInitialValues) {
    // The error field holds the text without its kind, which is added when the row is compared.
    struct Case {
        const char* what;
        const char* problem;
        const char* error;  // "" when the plan validates
    };
    // Values at [start], at [0] and without a time all count as initial, so a default together
    // with one of these is a conflict when they differ. They are compared as numbers: 1, 1.0 and
    // 2/2 agree. r(o) and r(u) are separate entries, and a value at 5 is a later effect and not an
    // initial one.
    const Case cases[] = {
        {"two values", "fluent boolean p := false;\n[start] p := true;\n", "Found a double-initialization of fluent: p"},
        {"at time 0", "fluent integer n := 1;\n[0] n := 2;\n", "Found a double-initialization of fluent: n"},
        {"untimed", "type T; instance T o;\nfluent boolean r(T t);\n[start] r(o) := true;\nr(o) := false;\n",
         "Found a double-initialization of fluent: r(o)"},
        {"the same value", "fluent boolean p := true;\n[start] p := true;\n", ""},
        {"equal numbers", "fluent float x := 1;\n[start] x := 1.0;\n[0] x := 2/2;\n", ""},
        {"other arguments", "type T; instance T o, u;\nfluent boolean r(T t);\n[start] { r(o) := true; r(u) := false; };\n",
         ""},
        {"a later timed value", "fluent boolean p := false;\n[5] p := true;\n", ""},
    };
    for (const Case& c : cases) {
        // The added action gives the plan a step to name. It touches none of the fluents, so it
        // has no part in the outcome.
        auto problem = parse_anml(env, std::string(c.problem) + "action a() { duration := 1; };\n");
        std::string error = error_text([&] { check(problem, "0: a() [1]\n"); });
        // error_text gives "no error" when nothing was thrown, which is what a row with an empty
        // error expects. The Outcome that check returns is not looked at.
        EXPECT_EQ(error, *c.error == '\0' ? std::string("no error") : std::string("InvalidParameterError: ") + c.error)
            << c.what;
    }
}

// An effect of the problem at its end has no place before or after the
// plan's effects: the validator refuses the problem naming the statement.
TEST_F(ValidatorTest, RefusesAnEffectOfTheProblemAtItsEnd) {
    // The goal at [end] is a condition and may stand there; the assignment to q at the same timing
    // is what is refused. The plan itself would reach the goal, since p is true from 3 on.
    auto problem = parse_anml(env,
                              "fluent boolean p := false;\n"
                              "fluent boolean q := true;\n"
                              "action a() { duration := 3; [end] p := true; };\n"
                              "[end] q := false;\n"
                              "goal [end] p;\n");
    // The refusal is raised as an error that quotes the effect, not returned as an invalid plan:
    // no other plan could make up for it.
    EXPECT_EQ(error_text([&] { check(problem, "0: a() [3]\n"); }),
              "InvalidParameterError: Unsupported timing for expression: [end] (q := false)");
}

}  // namespace
}  // namespace ruvel
