// An action whose duration constraints allow no duration never runs: every
// planner leaves it out before it reads anything else of it, warns so, and
// plans the rest. Each answer and each plan is checked as in
// agreement_fixture.h.
#include <string>

#include "planners/agreement_fixture.h"
#include "planners/agreement_warnings.h"

namespace ruvel::testing {
namespace {

const char* const kNoDuration = "Action a never runs: no duration meets its duration constraints";

// a has the constraints and statements of a case; b reaches the goal.
std::string beside_b(const std::string& a) {
    return "type L;\ninstance L l1, l2;\nfluent boolean r(L x) := false;\nfluent float n := 0;\n"
           "fluent boolean g := false;\n"
           "action a() { " +
           a +
           " };\n"
           "action b() { duration := 1; [end] g := true; };\n"
           "goal [end] g;\n";
}

TEST(NoDurationAgreement, AnActionNoDurationMeetsNeverRunsWhateverItHolds) {
    struct Case {
        const char* name;
        const char* action;
    };
    const Case cases[] = {
        {"a negative duration, two writes at its end", "duration := -2; [end] r(l1) := true; [end] r(l1) := false;"},
        {"two durations, two writes at its end",
         "duration := 1; duration := 2; [end] r(l1) := true; [end] r(l1) := false;"},
        {"a negative duration, a forall beside a write",
         "duration := -2; [end] forall(L y) { r(y) := false; }; [end] r(l1) := true;"},
        {"an effect that reads a negative duration", "duration := -4; [start] n := duration;"},
        {"a duration of -1, which reads as no upper bound elsewhere", "duration := -1; [end] r(l1) := true;"},
        {"bounds that cross", "duration > 2; duration <= 2; [end] n := duration;"},
        {"a folded negative bound", "duration := (14 - 32 - 27 / 38 - 1); [end] r(l1) := true;"},
        {"a statement outside besides", "duration := 1; duration := 2; [end - 3] r(l1) := true;"},
    };
    for (const Case& c : cases) {
        const std::string problem = beside_b(c.action);
        const AgreementCase agreement{c.name, problem.c_str(), {Answer::Plan}, {},
                                      {{"0: b() [1]\n", true}, {"0: a() [1]\n0: b() [1]\n", false}}};
        expect_agreement(agreement);
        expect_warning_from_every_planner(problem, kNoDuration);
    }
}

// A duration read from a constant with parameters: the arguments that leave
// no duration leave their ground action out, named with them.
TEST(NoDurationAgreement, AGroundActionNoDurationMeetsNeverRuns) {
    const char* const problem = R"(
type L;
instance L l1, l2;
constant integer dist(L x);
[start] dist(l1) := -1;
[start] dist(l2) := 2;
fluent boolean r(L x) := false;
fluent boolean g := false;
action a(L x) { duration := dist(x); [end] r(x) := true; [end] r(x) := false; };
action b(L x) { duration := dist(x); [end] g := true; };
goal [end] g;
)";
    const AgreementCase c{"dist(l1) is -1",
                          problem,
                          {Answer::Plan},
                          {},
                          {{"0: b(l2) [2]\n", true}, {"0: b(l1) [1]\n", false}}};
    expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
