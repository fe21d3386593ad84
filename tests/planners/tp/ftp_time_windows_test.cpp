// The forward planner with timed effects of the problem that open and close
// the window in which an action may run: the plan keeps the action inside its
// window, a search that applies the opening effect too early (leaving no room
// for the work that must come first) backs up and still finds a plan, and a
// window too short for the action ends the search without a plan.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/numbers.h"
#include "export/export_test_support.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/time_triggered_plan.h"
#include "planners/plan_replay.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel::testing {
namespace {

// `send` needs the window over its whole run; `prepare` must end before it
// starts.
const char* const kDomain = R"(
(define (domain window)
 (:requirements :typing :durative-actions)
 (:predicates (visible) (ready) (free) (sent))
 (:durative-action prepare
  :parameters ()
  :duration (= ?duration 8)
  :condition (and (at start (free)))
  :effect (and (at start (not (free))) (at end (free)) (at end (ready))))
 (:durative-action send
  :parameters ()
  :duration (= ?duration 3)
  :condition (and (at start (free)) (at start (ready)) (over all (visible)))
  :effect (and (at start (not (free))) (at end (free)) (at end (sent))))
)
)";

struct WindowCase {
    const char* name;
    const char* init;  // facts and timed facts besides (free)
    bool solvable;
    // Where the send must lie when a plan exists.
    double earliest_start;
    double latest_end;
};

class FtpTimeWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(FtpTimeWindows, SendStaysInsideItsWindow) {
    const WindowCase& c = GetParam();
    Environment env;
    const std::string problem_text = std::string("(define (problem p) (:domain window) (:init (free) ") + c.init +
                                     ") (:goal (sent)))";
    auto problem = read_pddl_texts(env, kDomain, problem_text);
    auto plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
    if (!c.solvable) {
        EXPECT_FALSE(plan);
        return;
    }
    ASSERT_TRUE(plan);
    auto tt = std::static_pointer_cast<TimeTriggeredPlan>(plan);
    std::string reason;
    EXPECT_TRUE(TTValidator(env, problem).check_validity(tt, &reason)) << reason;
    const ReplayResult replay = replay_plan(env, problem, plan);
    EXPECT_TRUE(replay.ok()) << replay.error;
    bool found = false;
    for (const auto& [start, steps] : tt->steps()) {
        for (const auto& step : steps) {
            if (step->action()->name().find("send") == std::string::npos) continue;
            found = true;
            EXPECT_GE(static_cast<double>(start), c.earliest_start);
            EXPECT_LE(static_cast<double>(start + step->duration()), c.latest_end);
        }
    }
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FtpTimeWindows,
    ::testing::Values(
        WindowCase{"OpensLater", "(ready) (at 10 (visible)) (at 20 (not (visible)))", true, 10, 20},
        WindowCase{"OpenFromTheStartClosesAtFive", "(ready) (visible) (at 5 (not (visible)))", true, 0, 5},
        // Applying the opening at 10 before `prepare` has started would push
        // `prepare` past the close at 19; the search has to back up.
        WindowCase{"PreparationBeforeTheOpening", "(at 10 (visible)) (at 19 (not (visible)))", true, 10, 19},
        WindowCase{"ShorterThanTheAction", "(ready) (at 10 (visible)) (at 12 (not (visible)))", false, 0, 0},
        WindowCase{"ClosedBeforePreparationEnds", "(visible) (at 6 (not (visible)))", false, 0, 0}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ruvel::testing
