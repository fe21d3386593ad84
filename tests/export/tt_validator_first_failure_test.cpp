// The failure the validator names is the first thing that fails: a step's
// duration before what that duration does to its statements, a contains
// window that closed before a later failure, a window that holds no instant
// as a step that cannot run.
#include <gtest/gtest.h>

#include <string>

#include "export/export_test_support.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::parse_anml;
using testing::read_plan;

// Checks which failure the validator names when a plan could be refused for more than one reason.
// A case holds a problem in ANML text, a plan in plan text and the whole expected message.
// expect_first_failures turns both texts into objects, runs TTValidator on them and compares
// verdict and message. The three tests feed it tables on step durations, on contains windows that
// close before another failure, and on windows without an instant. The messages are compared word
// for word, so a change of wording in the validator breaks these tests as much as a change of
// order does.
struct FirstFailureCase {
    const char* what;
    const char* problem;
    const char* plan;
    const char* reason;  // "" for a valid plan
};

// Walks the half-open range from begin up to end, so a caller passes std::begin and std::end of
// its table. The cases hold bare pointers, and the texts behind them must live until this returns.
void expect_first_failures(const FirstFailureCase* begin, const FirstFailureCase* end) {
    for (const FirstFailureCase* c = begin; c != end; ++c) {
        // A new environment for each case keeps the problems apart: many of them declare the same
        // names, such as p, g and a().
        Environment env;
        auto problem = parse_anml(env, c->problem);
        std::string reason;
        const bool valid = TTValidator(env, problem).check_validity(read_plan(env, problem, c->plan), &reason);
        // An empty reason in the table means that the plan is valid. The verdict and the text are
        // compared separately, so a valid plan must also leave the message empty.
        EXPECT_EQ(valid, std::string(c->reason).empty()) << c->what << ": " << reason;
        EXPECT_EQ(reason, c->reason) << c->what;
    }
}

// a needs p at start + 2, b at start + 1; both last 2.
const char* const kFirstFailureDurations =
    "fluent boolean p := true;\nfluent boolean g := false;\n"
    "action a() { duration := 2; [start + 2] p; [end] g := true; };\n"
    "action b() { duration := 2; [start + 1] p; [end] g := true; };\n"
    "action c(integer[1, 3] k) { duration == k; [end - 2] p; [end] g := true; };\n"
    "goal [end] g;\n";

// With duration 1.9, the condition of a() at start + 2 lies after the end, yet the wrong duration
// is what must be named. For c(3) the duration has to be 3; at 1 its condition at end - 2 would
// fall at -1, before the start, and again the duration comes first. The 1.999999 case misses 2 by
// 0.000001, and a() is then read as if it lasted 2, so start + 2 still lies in the run.
TEST(ValidatorFirstFailure, AStepsDurationComesBeforeWhatItDoesToTheStatements) {
    const FirstFailureCase cases[] = {
        {"a statement the short duration puts after the end", kFirstFailureDurations, "0: a() [1.9]\n",
         "The duration 19/10 of step a() at time 0 is not the action's duration 2!"},
        {"no statement outside", kFirstFailureDurations, "0: b() [1.9]\n",
         "The duration 19/10 of step b() at time 0 is not the action's duration 2!"},
        {"a duration read from the step's argument", kFirstFailureDurations, "0: c(3) [1]\n",
         "The duration 1 of step c(3) at time 0 does not meet its duration constraints!"},
        {"the action's duration", kFirstFailureDurations, "0: a() [2]\n", ""},
        // Within the tolerance the duration is the action's: the statement
        // within it of the end counts as inside the run.
        {"a duration within the tolerance", kFirstFailureDurations, "0: a() [1.999999]\n", ""},
        // The action's own duration puts the statement outside.
        {"a statement outside at the action's duration",
         "fluent boolean p := true;\nfluent boolean g := false;\n"
         "action a() { duration := 1; [start + 2] p; [end] g := true; };\ngoal [end] g;\n",
         "0: a() [1]\n", "Step a() at time 0 cannot run: [(start + 2)] p falls after its end!"},
    };
    expect_first_failures(std::begin(cases), std::end(cases));
}

// watch() needs p somewhere in its run; p is never true.
const char* const kWatchedWindow =
    "fluent boolean p := false;\nfluent boolean g := false;\n"
    "action watch() { duration := 1; [start, end] contains p; };\n"
    "action later() { duration := 1; };\n"
    "action finish() { duration := 3; [end] g := true; };\n"
    "goal [end] g;\n";
// The message writes the interval [start, end] as [all] and gives the window in plan time: watch()
// starts at 0 and lasts 1, hence [0, 1].
const char* const kWatchedWindowFails =
    "Contains condition [all] contains p of step watch() at time 0 is violated: it holds at no instant of [0, 1]!";

// The window of watch() closes at 1, while the goal is read later, so the window is named. In the
// finish() case g becomes true at 3 and the goal holds, which leaves the window as the sole
// failure. With needs(), q is read false at 1 while the window [0, 2] is still open, so that
// condition comes first. In the last case p turns true at 1, inside the window from 0.5 to 1.5,
// and the goal fails at 5/2.
TEST(ValidatorFirstFailure, AContainsWindowThatClosedEarlierIsNamedBeforeALaterFailure) {
    const FirstFailureCase cases[] = {
        {"the goal fails after the window closed", kWatchedWindow, "0: watch() [1]\n", kWatchedWindowFails},
        {"a step starts after the window", kWatchedWindow, "0: watch() [1]\n3: later() [1]\n", kWatchedWindowFails},
        {"a step overlaps the window's end", kWatchedWindow, "0: watch() [1]\n0.5: later() [1]\n", kWatchedWindowFails},
        {"a step ends past the window", kWatchedWindow, "0: watch() [1]\n0: finish() [3]\n", kWatchedWindowFails},
        // A failure before the window closes is named first.
        {"a condition fails inside the window",
         "fluent boolean p := false;\nfluent boolean q := false;\nfluent boolean g := false;\n"
         "action watch() { duration := 2; [start, end] contains p; };\n"
         "action needs() { duration := 1; [start] q; [end] g := true; };\ngoal [end] g;\n",
         "0: watch() [2]\n1: needs() [1]\n", "Condition [start] q of step needs() at time 1 is violated at time 1!"},
        // Met inside: the goal is what fails.
        {"the window is met",
         "fluent boolean p := false;\nfluent boolean g := false;\n"
         "action flash() { duration := 1; [end] p := true; };\n"
         "action watch() { duration := 1; [start, end] contains p; };\ngoal [end] g;\n",
         "0: flash() [1]\n0.5: watch() [1]\n", "Condition [end] g of the problem is violated at time 5/2!"},
    };
    expect_first_failures(std::begin(cases), std::end(cases));
}

TEST(ValidatorFirstFailure, AStepWhoseWindowHoldsNoInstantCannotRun) {
    const char* const tail = "[end] q := true; };\ngoal [end] q;\n";
    // The head leaves the body of z() open and the tail closes it, so the text put between them
    // has to be whole statements ending in a semicolon.
    const std::string head = "fluent boolean p := true;\nfluent boolean q := false;\naction z() { ";
    // The built texts need names of their own: a case keeps just the pointer from c_str(), and a
    // temporary string would be gone before the table is read.
    const std::string start_open = head + "duration := 1; (start, start] contains p; " + tail;
    const std::string after_end = head + "duration := 1; [start + 1, end - 1] contains p; " + tail;
    const std::string open_instant = head + "duration := 1; (start + 1, end) contains p; " + tail;
    const std::string zero = head + "duration := 0; (start, end) contains p; " + tail;
    const std::string range = head + "duration <= 3; (start, end) contains p; " + tail;
    const std::string plain = head + "duration := 1; [start + 1, end - 1] p; " + tail;
    // At duration 1 the window from start + 1 to end - 1 runs from 1 back to 0, and the one from
    // start + 1 to end is the open interval (1, 1). At duration 0, (start, end) is (0, 0). p is
    // true throughout, so a refusal comes from the empty window and not from the value of p. The
    // range action passes at duration 1, where (0, 1) holds instants.
    const FirstFailureCase cases[] = {
        {"a window that leaves its one instant out", start_open.c_str(), "0: z() [1]\n",
         "Step z() at time 0 cannot run: the window of (start, start] contains p holds no instant!"},
        {"a window that ends before it starts", after_end.c_str(), "0: z() [1]\n",
         "Step z() at time 0 cannot run: the window of [(start + 1), (end - 1)] contains p holds no instant!"},
        {"an open window of one instant", open_instant.c_str(), "0: z() [1]\n",
         "Step z() at time 0 cannot run: the window of ((start + 1), end) contains p holds no instant!"},
        {"an open window at duration 0", zero.c_str(), "0: z() [0]\n",
         "Step z() at time 0 cannot run: the window of (all) contains p holds no instant!"},
        {"a range, at a duration that holds no instant", range.c_str(), "0: z() [0]\n",
         "Step z() at time 0 cannot run: the window of (all) contains p holds no instant!"},
        {"a range, at one that holds some", range.c_str(), "0: z() [1]\n", ""},
        // A plain condition over no instant reads nothing.
        {"a plain condition", plain.c_str(), "0: z() [1]\n", ""},
    };
    expect_first_failures(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace ruvel
