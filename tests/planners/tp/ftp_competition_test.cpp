// The forward planner on small competition problems with its default options:
// every plan it finds is valid for the library's validator, and copies of it
// with a step removed, a duration changed or two steps swapped are refused,
// by the validator and by the independent replay alike.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "export/export_test_support.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/time_triggered_plan.h"
#include "planners/plan_replay.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel::testing {
namespace {

// A plan text line, "time: action(arguments) [duration]", taken apart.
struct Line {
    std::string time;
    std::string call;
    std::string duration;

    std::string text() const { return time + ": " + call + " [" + duration + "]\n"; }
};

std::vector<Line> lines_of(const std::string& plan) {
    std::vector<Line> lines;
    std::istringstream in(plan);
    for (std::string l; std::getline(in, l);) {
        const auto colon = l.find(": ");
        const auto bracket = l.rfind(" [");
        lines.push_back({l.substr(0, colon), l.substr(colon + 2, bracket - colon - 2),
                         l.substr(bracket + 2, l.size() - bracket - 3)});
    }
    return lines;
}

std::string text_of(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& l : lines) text += l.text();
    return text;
}

class FtpCompetition : public ::testing::TestWithParam<const char*> {
protected:
    // Valid or not for the validator, with its reason; the replay must agree.
    std::pair<bool, std::string> check(const std::string& plan) {
        std::string reason;
        if (!validator) validator = std::make_unique<TTValidator>(env, problem);
        const bool valid = validator->check_validity(read_plan(env, problem, plan), &reason);
        const ReplayResult replay = replay_plan(env, problem, read_plan(env, problem, plan));
        EXPECT_EQ(valid, replay.ok()) << plan << "validator: " << reason << "\nreplay: " << replay.error;
        return {valid, reason};
    }

    Environment env;
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    std::unique_ptr<TTValidator> validator;
};

TEST_P(FtpCompetition, PlansValidateAndBrokenCopiesAreRefused) {
    const auto root = benchmarks_dir();
    if (root.empty()) GTEST_SKIP() << no_benchmarks_reason();
    const std::string folder = (root / GetParam()).string();
    problem = read_pddl_files(env, folder + "/domain.pddl", folder + "/instance-1.pddl");
    auto plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
    ASSERT_TRUE(plan);
    // Exact times: rounded durations would miss durations such as 2.0999.
    env.configuration.set_value("rational-precision", true);
    std::ostringstream printed;
    plan->print(printed);
    const std::vector<Line> lines = lines_of(printed.str());
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(text_of(lines), printed.str());
    const auto [valid, reason] = check(printed.str());
    EXPECT_TRUE(valid) << reason << "\n" << printed.str();
    // PDDL names do not depend on case: the plan with every name in lower or
    // in upper case, as other planners print them, is the same plan.
    for (int (*recase)(int) : {::tolower, ::toupper}) {
        std::string text = printed.str();
        for (char& c : text) c = static_cast<char>(recase(static_cast<unsigned char>(c)));
        const auto [recased_valid, recased_reason] = check(text);
        EXPECT_TRUE(recased_valid) << recased_reason << "\n" << text;
    }

    // Every step of the plans found here is needed, and every duration is
    // fixed by the state the step starts in.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<Line> removed = lines;
        removed.erase(removed.begin() + static_cast<long>(i));
        EXPECT_FALSE(check(text_of(removed)).first) << "without step " << i;

        std::vector<Line> longer = lines;
        std::ostringstream changed;
        changed << rational_from_string(longer[i].duration) + rational(1, 100);
        longer[i].duration = changed.str();
        EXPECT_FALSE(check(text_of(longer)).first) << "duration of step " << i;
    }

    // Swapping the start times of two neighbouring steps: some pairs do not
    // depend on each other, but where one step enables the next the swap
    // breaks a condition.
    if (lines.size() < 2) return;
    int broken = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].time == lines[i + 1].time) continue;
        std::vector<Line> swapped = lines;
        std::swap(swapped[i].time, swapped[i + 1].time);
        if (check(text_of(swapped)).second.find("ondition") != std::string::npos) ++broken;
    }
    EXPECT_GT(broken, 0);
}

// One crew member, one day: the goals of the crew-planning instances, of
// which the first already takes the search long.
const char* const kOneCrewOneDay = R"(
(define (problem CrewPlanning_1crew_1day)
(:domain CrewPlanning)
(:objects d0 d1 d2 - Day c1 - CrewMember mcs1 - MedicalState spaceshipFilter - FilterState rpcm1 - RPCM
          e1 - ExerEquipment)
(:init (currentday c1 d0) (done_sleep c1 d0) (available c1) (initiated d1) (next d0 d1) (next d1 d2)
       (unused e1))
(:goal (and (done_sleep c1 d1) (initiated d2) (changed spaceshipFilter d1) (done_rpcm rpcm1 d1))))
)";

// The crew-planning domain with remove_sleep_station lasting 10^15 + 0.5 or
// more, where a double no longer tells apart times "plan-epsilon" apart:
// the search goes on with exact times, and its plan is valid.
TEST(FtpCompetitionHugeDurations, CrewPlanningWithARemovalOfTenToTheFifteenIsPlanned) {
    const auto root = benchmarks_dir();
    if (root.empty()) GTEST_SKIP() << no_benchmarks_reason();
    std::ifstream file(root / "pddl" / "ipc2011-crew-planning-temporal-satisficing" / "domain.pddl");
    const std::string domain((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string removal = "(:durative-action remove_sleep_station\n :parameters (?ps - RPCM ?c - CrewMember)\n"
                                " :duration (= ?duration ";
    const auto at = domain.find(removal + "60)");
    ASSERT_NE(at, std::string::npos);
    for (const std::string duration : {"60", "1000000000000000.5", "100000000000000000000000000.5"}) {
        SCOPED_TRACE(duration);
        std::string changed = domain;
        changed.replace(at + removal.size(), 2, duration);
        Environment env;
        auto problem = read_pddl_texts(env, changed + "\n", kOneCrewOneDay);
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(tp::ftp::FtpPlanner(env, problem, nullptr).solve());
        ASSERT_NE(plan, nullptr);
        std::string reason;
        EXPECT_TRUE(TTValidator(env, problem).check_validity(plan, &reason)) << reason;
        const ReplayResult replay = replay_plan(env, problem, plan);
        EXPECT_TRUE(replay.ok()) << replay.error;
    }
}

INSTANTIATE_TEST_SUITE_P(SmallInstances, FtpCompetition,
                         ::testing::Values("pddl/ipc2002-satellite-time-simple-automatic",
                                           "pddl-adapted/ipc2002-satellite-time-automatic",
                                           "pddl-adapted/ipc2002-zenotravel-time-automatic",
                                           "pddl-adapted/ipc2018-cushing-temporal-satisficing"));

}  // namespace
}  // namespace ruvel::testing
