// Agreement of every planner with the validator on actions that the
// intermediate effects compiler cuts into segments, on the problem it makes
// of them, on statements timed from the end of a duration that is not fixed,
// and on uncertain durations whose shortest value puts a statement outside
// the run.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// b needs a's end effect: a plan whose b starts before a ends (the map of a
// plan whose segments overlap) is refused.
TEST(AgreementSegmentsTest, AStepThatNeedsACutActionsEndStartsAfterIt) {
    expect_agreement({"cut action before a step that needs its end",
                      R"(
fluent boolean q := false;
fluent boolean g := false;
fluent boolean h := false;
action a() { duration := 4; [start + 2] q := true; [end] g := true; };
action b() { duration := 1; [start] g; [end] h := true; };
goal [end] h;
)",
                      {Answer::Plan},
                      {},
                      {{"0: a() [4]\n3.973: b() [1]\n", false}, {"0: a() [4]\n4.01: b() [1]\n", true}}});
}

// The problem the compiler makes of it: the forward and SMT planners keep a
// segment's end and the next segment's start apart within their clip; the
// planners that run each step alone cannot run a clip beside a segment.
TEST(AgreementSegmentsTest, TheCompiledChainIsPlannedSegmentAfterSegment) {
    expect_agreement({"compiled chain",
                      R"(
fluent boolean f_c := false;
fluent boolean f_e := false;
fluent boolean f_s := false;
fluent boolean g := false;
fluent boolean h := false;
fluent boolean q := false;
action a_c() { duration := 0.03; [start] f_c := true; [end] f_s := false; [end] f_c := false;
  [end] f_e := false; (all) f_c; [end] f_s and f_e; };
action a_e() { duration := 2.0; [start] f_e := true; [start] f_c; [start] q := true; [end] g := true; };
action a_s() { duration := 2.0; [end] f_s := true; [end] f_c; [end] not f_e; };
action b() { duration := 1; [start] g; [end] h := true; };
goal [end] h;
)",
                      {Answer::Plan},
                      one_step_at_a_time({Answer::NoPlan}),
                      {{"0: a_s() [2]\n1.99: a_c() [0.03]\n1.995: a_e() [2]\n3.996: b() [1]\n", false},
                       {"0: a_s() [2]\n1.99: a_c() [0.03]\n2.01: a_e() [2]\n4.02: b() [1]\n", true},
                       {"0: a_s() [2]\n1.99: a_c() [0.03]\n", false}},
                      14});
}

// What the compiler refuses to cut, the planners plan: a statement timed
// from the end of a duration that is only bounded.
TEST(AgreementSegmentsTest, StatementsFromTheEndOfABoundedDurationArePlanned) {
    const Expectation unspecified{Answer::Refused, "Actions duration not specified! (in action a)"};
    expect_agreement({"effect from the end of a bounded duration",
                      R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration >= 2; duration <= 4; [end - 1] p := true; [end] g := true; };
goal [end] g and p;
)",
                      {Answer::Plan},
                      one_step_at_a_time(unspecified),
                      {{"0: a() [2]\n", true}, {"0: a() [5]\n", false}}});
    expect_agreement({"condition from the end of a bounded duration",
                      R"(
fluent boolean p := true;
fluent boolean g := false;
action a() { duration >= 2; duration <= 4; [start + 1, end - 1] p; [end] g := true; };
goal [end] g;
)",
                      {Answer::Plan},
                      one_step_at_a_time(unspecified),
                      {{"0: a() [3]\n", true}}});
}

// Every planner refuses an uncertain duration whose shortest value puts a
// statement outside the run while a longer one does not; the validator names
// the step.
TEST(AgreementSegmentsTest, AnUncertainActionThatCannotRunThroughoutIsRefused) {
    const Expectation refused{Answer::Refused,
                              "Action a cannot run for every duration it may take: at duration 1, [(end - 3)] (p := "
                              "true) falls before its start"};
    expect_agreement({"uncertain end effect before the start",
                      R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration :in [1, 4]; [end - 3] p := true; [end] g := true; };
goal [end] g;
)",
                      refused,
                      {},
                      {{"0: a() [4]\n", false}}});
}

}  // namespace
}  // namespace ruvel::testing
