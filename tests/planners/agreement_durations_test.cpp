// Durations, untimed action conditions and the constructs the simple planner
// and iterated width refuse, run through the planners: each answer and each
// plan is checked as in agreement_fixture.h. A case may leave some planners
// out (`left_out`) where their reading of the construct is tested elsewhere.
#include <set>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

struct DurationCase {
    AgreementCase agreement;
    // Variants (or families, "ftp", "smt") this case does not run.
    std::set<std::string> left_out = {};
    // Whether plans go through the independent replay too; without it they
    // are checked by the validator, also once printed and read again.
    bool replay = true;
};

// check_plan without the replay.
void validate_plan(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                   const std::shared_ptr<TimeTriggeredPlan>& plan, bool valid) {
    std::ostringstream text;
    plan->print(text);
    SCOPED_TRACE("plan:\n" + text.str());
    std::string reason;
    EXPECT_EQ(TTValidator(env, problem).check_validity(plan, &reason), valid) << reason;
    if (valid) {
        auto reread = read_plan(env, problem, text.str());
        EXPECT_TRUE(TTValidator(env, problem).check_validity(reread, &reason)) << reason;
    }
}

bool is_left_out(const DurationCase& c, const std::string& variant) {
    return c.left_out.count(variant) != 0 || c.left_out.count(variant.substr(0, variant.find(' '))) != 0;
}

// expect_agreement over the variants the case keeps.
void expect_agreement_among(const DurationCase& dc) {
    const AgreementCase& c = dc.agreement;
    SCOPED_TRACE(std::string("case: ") + c.name);
    for (const auto& variant : planner_variants()) {
        if (is_left_out(dc, variant.name)) continue;
        SCOPED_TRACE(std::string("planner: ") + variant.name);
        const auto& want = expectation_for(c, variant.name);
        Environment env;
        env.configuration.set_value("rational-precision", true);
        env.configuration.set_value("smt-max-horizon", c.horizon);
        variant.configure(env.configuration);
        auto problem = parse_anml(env, c.problem);
        std::shared_ptr<Plan> plan;
        std::string error;
        try {
            plan = variant.solve(env, problem);
        } catch (const std::exception& e) {
            error = e.what();
        }
        Answer got = !error.empty() ? Answer::Refused : plan ? Answer::Plan : Answer::NoPlan;
        EXPECT_EQ(answer_name(got), std::string(answer_name(want.answer))) << error;
        if (got == Answer::Refused && want.answer == Answer::Refused) {
            EXPECT_NE(error.find(want.message), std::string::npos) << error;
        }
        if (got == Answer::Plan) (dc.replay ? check_plan : validate_plan)(env, problem, as_time_triggered(plan), true);
    }
    for (const auto& [text, valid] : c.plans) {
        SCOPED_TRACE(std::string("listed plan: ") + text);
        Environment env;
        auto problem = parse_anml(env, c.problem);
        (dc.replay ? check_plan : validate_plan)(env, problem, read_plan(env, problem, text), valid);
    }
}

TEST(AgreementDurationsTest, ActionsThatNoDurationFitsNeverRun) {
    const DurationCase cases[] = {
        {{"two constant duration assignments",
          R"(
fluent boolean p := false;
action a() { duration := 1; duration := 2; [end] p := true; };
goal [end] p;
)",
          {Answer::NoPlan},
          {},
          {{"0: a() [1]\n", false}, {"0: a() [2]\n", false}}}},
        {{"a negative duration",
          R"(
fluent boolean p := false;
action a() { duration := -1; [end] p := true; };
goal [end] p;
)",
          {Answer::NoPlan}}},
        {{"a second assignment that the first one meets, beside an action no duration fits",
          R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration := 2; duration := 1 + 1; [end] p := true; };
action b() { duration := 1; duration := 3; [start] p; [end] q := true; };
action c() { duration := 1; [start] p; [end] q := true; };
goal [end] q;
)",
          {Answer::Plan}}},
    };
    for (const auto& c : cases) expect_agreement_among(c);
}

TEST(AgreementDurationsTest, DurationsReadFromFluentsMeetTheOtherConstraintsInTheStartingState) {
    // The duration is read before the start's effects, and a second
    // assignment compares it with its value there.
    const DurationCase cases[] = {
        {{"a fluent duration that meets the constant one",
          R"(
fluent integer d := 2;
fluent boolean p := false;
action a() { duration := d; duration := 2; [start] d := 3; [end] p := true; };
goal [end] p;
)",
          {Answer::Plan},
          {},
          {{"0: a() [2]\n", true}, {"0: a() [3]\n", false}}},
         // Durations read from fluents are read elsewhere by these planners.
         {"ftp", "smt"}},
        {{"a fluent duration that does not",
          R"(
fluent integer d := 3;
fluent boolean p := false;
action a() { duration := d; duration := 2; [end] p := true; };
goal [end] p;
)",
          {Answer::NoPlan},
          {},
          {{"0: a() [3]\n", false}, {"0: a() [2]\n", false}}},
         {"ftp", "smt"}},
    };
    for (const auto& c : cases) expect_agreement_among(c);
}

TEST(AgreementDurationsTest, AnEffectMayWriteTheDuration) {
    const DurationCase cases[] = {
        {{"a float fluent set to the duration at the end",
          R"(
fluent float f := 0;
action a() { duration := 3; [end] f := duration; };
goal [end] f == 3;
)",
          {Answer::Plan},
          {},
          {{"0: a() [3]\n", true}}},
         // The forward planner and the replay read such an effect as a
         // duration constraint: the former is left out, and plans are
         // checked by the validator alone.
         {"ftp"}, false},
        {{"a float fluent set from the duration at the start, read by a second action",
          R"(
fluent float n := 0;
fluent boolean p := false;
action a() { duration := 2; [start] n := duration * 2 + 1; };
action b() { duration := 1; [start] n == 5; [end] p := true; };
goal [end] p;
)",
          {Answer::Plan},
          {},
          {{"0: a() [2]\n3: b() [1]\n", true}, {"0: b() [1]\n", false}}},
         {"ftp"}, false},
        {{"a value outside the fluent's bounds",
          R"(
fluent float[0.0, 3.0] f := 0.0;
fluent boolean p := false;
action a() { duration := 4; [end] f := duration; [end] p := true; };
goal [end] p;
)",
          {Answer::NoPlan}},
         {"ftp"}, false},
        {{"a duration read from a fluent that the start changes",
          R"(
fluent integer[0, 10] d := 2;
fluent float n := 0;
action a() { duration := d; [start] d := 5; [end] n := duration; };
goal [end] n == 2;
)",
          {Answer::Plan},
          {},
          {{"0: a() [2]\n", true}}},
         {"ftp", "smt"}, false},
    };
    for (const auto& c : cases) expect_agreement_among(c);
}

TEST(AgreementDurationsTest, AnUntimedConditionOfAnActionHoldsAtItsStart) {
    const DurationCase cases[] = {
        {{"a condition that never holds",
          R"(
fluent boolean q := false;
fluent boolean r := false;
action a() { duration := 1; q; [end] r := true; };
goal [end] r;
)",
          {Answer::NoPlan},
          {},
          {{"0: a() [1]\n", false}}},
         // The forward planner's reading is tested with its own cases.
         {"ftp"}},
        {{"a condition the start's effect breaks",
          R"(
fluent boolean p := true;
fluent boolean r := false;
action a() { duration := 1; p; [start] p := false; [end] r := true; };
goal [end] r;
)",
          {Answer::Plan},
          {},
          {{"0: a() [1]\n", true}}},
         {"smt"}},
        {{"a condition that only an earlier step makes true",
          R"(
fluent boolean q := false;
fluent boolean r := false;
action b() { duration := 1; [end] q := true; };
action a() { duration := 1; q; [start] q := false; [end] r := true; };
goal [end] r;
)",
          {Answer::Plan},
          {},
          {{"0: b() [1]\n1.01: a() [1]\n", true}, {"0: a() [1]\n", false}}},
         {"ftp", "smt"}},
    };
    for (const auto& c : cases) expect_agreement_among(c);
}

TEST(AgreementDurationsTest, WhatTheSimplePlannerAndIteratedWidthRefuseOrPlan) {
    const DurationCase cases[] = {
        {{"a timed effect of the problem",
          R"(
fluent boolean p := false;
fluent boolean q := false;
[5] q := true;
action a() { duration := 1; [end] p := true; };
goal [end] p;
)",
          {Answer::Plan},
          {{"zavudod", {Answer::Refused, "Search planner does not support TILs!"}},
           {"iw", {Answer::Refused, "Search planner does not support TILs!"}}}}},
        {{"an effect of the problem at its end",
          R"(
fluent boolean p := false;
fluent boolean q := true;
[end] q := false;
action a() { duration := 3; [end] p := true; };
goal [end] p;
)",
          {Answer::Refused, "Unsupported timing for expression: [end] (q := false)"}},
         // The other planners read it elsewhere.
         {"ftp", "smt"}},
        {{"an uncertain duration with an end effect",
          R"(
fluent boolean p := false;
action a() { duration :in [1, 3]; [end] p := true; };
goal [end] p;
)",
          {Answer::Plan}}},
        {{"an uncertain action writing one fluent at its start and its end",
          R"(
fluent boolean p := false;
fluent boolean q := false;
action a() { duration :in [1, 3]; [start] p := true; [end] p := false; [end] q := true; };
goal [end] q;
)",
          {Answer::Plan},
          {{"zavudod", {Answer::Refused, "complex self-interfering effects"}},
           {"iw", {Answer::Refused, "complex self-interfering effects"}}}},
         // Only the simple planner and iterated width are meant here.
         {"ftp", "smt"}},
    };
    for (const auto& c : cases) expect_agreement_among(c);
}

}  // namespace
}  // namespace ruvel::testing
