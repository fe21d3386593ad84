// A contains window of an action that holds no instant is never met: no
// planner plans a step whose duration leaves its window so, as validate
// refuses such a step. An action left no duration never runs, with a warning
// naming the window; one left some keeps to them. Each answer and each plan
// is checked as in agreement_fixture.h.
#include <algorithm>
#include <string>
#include <vector>

#include "planners/agreement_fixture.h"
#include "planners/agreement_warnings.h"

namespace ruvel::testing {
namespace {

// z has the constraints and the window of a case; p holds throughout, and
// z's end gives the goal.
std::string window_problem(const std::string& z) {
    return "fluent boolean p := true;\nfluent boolean q := false;\n"
           "action z() { " +
           z + " [end] q := true; };\ngoal [end] q;\n";
}

TEST(EmptyWindowsAgreement, AStepWhoseWindowHoldsNoInstantIsNeverPlanned) {
    struct Case {
        const char* name;
        const char* z;
        const char* window;  // as the warning names it
        const char* plan;    // a step validate refuses
    };
    const Case cases[] = {
        {"a window that leaves its one instant out", "duration := 1; (start, start] contains p;",
         "(start, start] contains p", "0: z() [1]\n"},
        {"a window that ends before it starts", "duration := 1; [start + 1, end - 1] contains p;",
         "[(start + 1), (end - 1)] contains p", "1/2: z() [1]\n"},
        {"an open window whose ends meet", "duration := 1; (start + 1, end) contains p;",
         "((start + 1), end) contains p", "0: z() [1]\n"},
        {"an open window at duration 0", "duration := 0; (start, end) contains p;", "(all) contains p",
         "0: z() [0]\n"},
        {"a window from the end to the start past its greatest duration",
         "duration >= 3; [end - 1, start + 1] contains p;", "[(end - 1), (start + 1)] contains p", "0: z() [3]\n"},
        {"an uncertain duration at none of whose values the window holds",
         "duration :in [1, 2]; (start, start] contains p;", "(start, start] contains p", "0: z() [2]\n"},
    };
    for (const Case& c : cases) {
        const std::string problem = window_problem(c.z);
        const AgreementCase agreement{c.name, problem.c_str(), {Answer::NoPlan}, {}, {{c.plan, false}}};
        expect_agreement(agreement);
        expect_warning_from_every_planner(problem,
                                          std::string("Action z never runs: the window of ") + c.window +
                                              " holds no instant");
    }
}

// The durations at which the window holds an instant are kept to; the
// simple planners read no window between two anchors.
TEST(EmptyWindowsAgreement, ARangeKeepsTheDurationsAtWhichTheWindowHoldsAnInstant) {
    const std::string after_start = window_problem("duration <= 3; [start + 1, end - 1] contains p;");
    const std::string end_to_start = window_problem("duration >= 0; [end - 1, start + 1] contains p;");
    const std::string plain = window_problem("duration := 1; [start + 1, end - 1] p;");
    const AgreementCase cases[] = {
        {"a window from start + 1 to end - 1",
         after_start.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kTimedConditionRefused),
         {{"0: z() [2]\n", true}, {"0: z() [3/2]\n", false}}},
        {"a window from end - 1 to start + 1",
         end_to_start.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kTimedConditionRefused),
         {{"0: z() [2]\n", true}, {"0: z() [1]\n", true}, {"0: z() [5/2]\n", false}}},
        // A plain condition over no instant reads nothing.
        {"a plain condition over no instant", plain.c_str(), {Answer::Plan}, {}, {{"0: z() [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A window open at an end needs a duration above its threshold. The SMT
// planner's reading of open windows is checked with its own tests.
TEST(EmptyWindowsAgreement, AnOpenWindowNeedsMoreThanItsThreshold) {
    std::vector<PlannerVariant> variants;
    for (const auto& v : planner_variants())
        if (std::string(v.name).rfind("smt", 0) != 0) variants.push_back(v);
    const std::string open = window_problem("duration <= 3; (start, end) contains p;");
    const std::string open_inner = window_problem("duration <= 3; (start + 1, end - 1] contains p;");
    const AgreementCase cases[] = {
        {"(start, end)",
         open.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kTimedConditionRefused),
         {{"0: z() [1/100]\n", true}, {"0: z() [0]\n", false}}},
        {"(start + 1, end - 1]",
         open_inner.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kTimedConditionRefused),
         {{"0: z() [201/100]\n", true}, {"0: z() [2]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c, variants);
}

// An uncertain duration at some of whose values only the window holds an
// instant: its runs share none, and the action is refused as the
// uncertainty rules refuse it.
TEST(EmptyWindowsAgreement, AnUncertainDurationAtWhichTheWindowMayHoldNoInstantIsRefused) {
    const std::string zero = window_problem("duration :in [0, 2]; (start, end) contains p;");
    const std::string short_run = window_problem("duration :in [1, 3]; [start + 1, end - 1] contains p;");
    const AgreementCase cases[] = {
        {"(start, end) from duration 0",
         zero.c_str(),
         {Answer::Refused, "Action z cannot run for every duration it may take: its runs share no instant of (all) "
                           "contains p"}},
        {"[start + 1, end - 1] from duration 1",
         short_run.c_str(),
         {Answer::Refused, "Action z cannot run for every duration it may take: its runs share no instant of "
                           "[(start + 1), (end - 1)] contains p"}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
