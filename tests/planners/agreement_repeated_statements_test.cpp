// A statement written twice is two statements, for every planner, the
// validator and the replay: two equal writes of one fluent at one instant
// are a double effect, as two different ones are, while an initial value
// given twice is accepted.
#include <algorithm>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

TEST(RepeatedStatementsAgreement, TwoEqualWritesAtOneInstantAreTwoWrites) {
    const AgreementCase cases[] = {
        // once() adds one; twice() writes the same sum twice at its end,
        // which no run may hold.
        {"an effect written twice in one action",
         R"(
fluent integer[0, 10] n := 0;
action once() { duration := 1; [end] n := n + 1; };
action twice() { duration := 1; [end] n := n + 1; [end] n := n + 1; };
goal [end] n == 2;
)",
         {Answer::Plan},
         {},
         {{"0: once() [1]\n1.01: once() [1]\n", true}, {"0: twice() [1]\n", false}}},
        {"an increase written twice in the only action",
         R"(
fluent integer[0, 10] n := 0;
action twice() { duration := 1; [end] n :+= 1; [end] n :+= 1; };
goal [end] n == 2;
)",
         {Answer::NoPlan},
         {},
         {{"0: twice() [1]\n", false}, {"0: twice() [1]\n1.01: twice() [1]\n", false}}},
        // The same value twice is still two writes.
        {"a boolean effect written twice",
         R"(
fluent boolean g := false;
action twice() { duration := 1; [end] g := true; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: twice() [1]\n", false}}},
        // An untimed write happens at the start, where the timed one is.
        {"an untimed write beside the same write at the start",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 1; p := true; [start] p := true; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         {},
         {{"0: a() [1]\n", false}}},
        // Conditions read twice read one state: nothing changes.
        {"a condition written twice",
         R"(
fluent boolean p := true;
fluent boolean g := false;
action a() { duration := 1; [start] p; [start] p; [all] p; [all] p; [end] g := true; };
goal [end] g;
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"an initial value given twice",
         R"(
fluent integer[0, 10] n;
fluent boolean g := false;
[start] n := 3;
[start] n := 3;
action a() { duration := 1; [start] n == 3; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        // Two timed effects of the problem at one instant are a double
        // effect at that instant, equal or not.
        {"a timed increase of the problem written twice",
         R"(
fluent integer[0, 10] n := 0;
fluent boolean g := false;
[4] n :+= 2;
[4] n :+= 2;
action a() { duration := 1; [start] n == 2 or n == 4; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"4.01: a() [1]\n", false}}},
        {"two different timed effects of the problem at one instant",
         R"(
fluent integer[0, 10] n := 0;
fluent boolean g := false;
[4] n := 2;
[4] n := 4;
action a() { duration := 1; [start] n == 2 or n == 4; [end] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"4.01: a() [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The action that never runs is named with both statements, as for two
// different writes.
TEST(RepeatedStatementsAgreement, TheWarningNamesBothStatements) {
    const char* const problem = R"(
fluent integer[0, 10] n := 0;
action once() { duration := 1; [end] n :+= 1; };
action twice() { duration := 1; [end] n :+= 1; [end] n :+= 1; };
goal [end] n == 2;
)";
    const std::string warning = "Action twice never runs: [end] (n :+= 1) and [end] (n :+= 1) happen at the same time";
    for (const auto& variant : planner_variants()) {
        if (std::string(variant.name).starts_with("smt")) continue;  // refuses increase effects
        SCOPED_TRACE(variant.name);
        Environment env;
        variant.configure(env.configuration);
        auto plan = variant.solve(env, parse_anml(env, problem));
        EXPECT_TRUE(plan);
        const auto& given = env.warnings.warnings();
        EXPECT_NE(std::find(given.begin(), given.end(), warning), given.end()) << ::testing::PrintToString(given);
    }
    Environment env;
    auto parsed = parse_anml(env, problem);
    std::string reason;
    EXPECT_FALSE(TTValidator(env, parsed).check_validity(read_plan(env, parsed, "0: twice() [1]\n"), &reason));
    EXPECT_EQ(reason, "Step twice() at time 0 cannot run: [end] (n :+= 1) and [end] (n :+= 1) happen at the same time!");
}

}  // namespace
}  // namespace ruvel::testing
