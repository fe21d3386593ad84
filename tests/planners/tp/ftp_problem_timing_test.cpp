// The forward planner in each of its variants on the duration read as a
// value, on actions that never run, and on repeated runs of one action.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "planners/tp/ftp_fixture.h"

namespace ruvel::testing {
namespace {

struct Variant {
    const char* name;
    const char* option;  // boolean option set, or null
};

const Variant kVariants[] = {
    {"plain", nullptr},
    {"-d", "ftp-deordering"},
    {"-r", "ftp-deordering-plan"},
    {"-k", "weak-equality"},
};

std::string text(const std::shared_ptr<TimeTriggeredPlan>& plan) {
    std::ostringstream out;
    plan->print(out);
    return out.str();
}

// Solves with the default heuristic and the variant's option; a plan must
// pass the validator.
std::shared_ptr<TimeTriggeredPlan> solve_with(Environment& env, const Variant& v, const std::string& anml) {
    env.configuration.set_value("rational-precision", true);
    if (v.option != nullptr) env.configuration.set_value(v.option, true);
    auto problem = parse_anml(env, anml);
    auto plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
    if (!plan) return nullptr;
    auto tt = std::static_pointer_cast<TimeTriggeredPlan>(plan);
    std::string reason;
    EXPECT_TRUE(TTValidator(env, problem).check_validity(tt, &reason)) << reason;
    return tt;
}

TEST(FtpProblemTiming, AnEffectReadsTheFixedDuration) {
    const std::string problem =
        "fluent float f := 0;\n"
        "action a() { duration := 3; [end] f := duration; };\n"
        "goal [end] f == 3;";
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        Environment env;
        auto plan = solve_with(env, v, problem);
        ASSERT_TRUE(plan);
        EXPECT_EQ(text(plan), "0: a() [3]\n");
    }
    // A duration the plan chooses is no value the effect could be given here.
    Environment env;
    auto open = parse_anml(env,
                           "fluent float f := 0;\n"
                           "action a() { duration >= 2 and duration <= 4; [end] f := duration; };\n"
                           "goal [end] f >= 3;");
    try {
        tp::ftp::FtpPlanner(env, open, nullptr).solve();
        ADD_FAILURE() << "no refusal";
    } catch (const InvalidParameterError& e) {
        EXPECT_NE(std::string(e.what()).find("(f := duration)"), std::string::npos) << e.what();
    }
}

TEST(FtpProblemTiming, ConstraintsWithoutADurationNeverRunAndAreNamed) {
    Environment env;
    auto problem = parse_anml(env,
                              "fluent boolean p := false;\n"
                              "action go() { duration := 1; duration := 2; [end] p := true; };\n"
                              "goal [end] p;");
    const std::size_t before = env.warnings.size();
    EXPECT_FALSE(tp::ftp::FtpPlanner(env, problem, nullptr).solve());
    ASSERT_EQ(env.warnings.size(), before + 1);
    EXPECT_EQ(env.warnings.at(before), "Action go never runs: no duration meets its duration constraints");
}

TEST(FtpProblemTiming, NeverRunsTwoOccurrencesOfAnActionAtOnce) {
    const char* problems[] = {
        // Effects at the end, at the start only, and a contains constraint
        // that a second run could serve early.
        "fluent integer[0, 5] n := 0;\n"
        "action a() { duration := 3; [end] n := n + 1; };\n"
        "goal [end] n == 2;",
        "fluent integer[0, 5] n := 0;\n"
        "action a() { duration := 3; [start] n := n + 1; };\n"
        "goal [end] n == 2;",
        "fluent boolean p := false;\n"
        "action a() { duration := 3; [end] p := true; };\n"
        "[all] contains p;",
        // Statements only inside the run, one of which the compilers split
        // into a variant per value of b2 it reads; and the same with a write
        // at the end.
        "fluent boolean b0 := false;\n"
        "fluent boolean b2 := true;\n"
        "action a() { duration := 1; [start + 0.5] b2 := false; [start + 0.5] b0 := not b2; };\n"
        "goal [end] b0;",
        "fluent boolean b0 := false;\n"
        "fluent boolean b2 := true;\n"
        "action a() { duration := 1; [start + 0.5] b2 := false; [start + 0.5] b0 := not b2; [end] b2 := false; };\n"
        "goal [end] b0;",
    };
    for (const char* problem : problems) {
        for (const Variant& v : kVariants) {
            SCOPED_TRACE(std::string(v.name) + "\n" + problem);
            Environment env;
        auto plan = solve_with(env, v, problem);
            ASSERT_TRUE(plan);
            std::map<std::string, rational> end_of;
            for (const auto& [start, steps] : plan->steps()) {
                for (const auto& step : steps) {
                    const std::string name = step->action()->name();
                    auto it = end_of.find(name);
                    if (it != end_of.end()) {
                        EXPECT_GE(start, it->second) << text(plan);
                    }
                    end_of[name] = start + step->duration();
                }
            }
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
