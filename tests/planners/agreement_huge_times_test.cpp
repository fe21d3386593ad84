// Times far beyond what a double tells apart by "plan-epsilon" (10^15 +
// 0.01 is 10^15 in a double): every planner keeps them exact, plans where a
// plan is, says "no plan" where a gap of 0.005 after such a time rules one
// out, and the validator agrees. The forward planner searches with exact
// times once its doubles would lose them. Each answer and each plan is
// checked as in agreement_fixture.h.
#include <string>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// `long` holds `free` for `duration`, then gives a; `next` needs a and
// `free` at its start (and whatever `condition` says), so it starts
// plan-epsilon after long's end.
std::string chain(const std::string& duration, const std::string& condition = "") {
    return "fluent boolean free := true;\nfluent boolean a := false;\nfluent boolean b := false;\n"
           "fluent boolean open := true;\n"
           "action long() { duration := " +
           duration +
           "; [start] free; [start] free := false; [end] free := true; [end] a := true; };\n"
           "action next() { duration := 60; [start] free; [start] a; " +
           condition +
           "[start] free := false; [end] free := true; [end] b := true; };\n"
           "goal [end] b;\n";
}

TEST(HugeTimesAgreement, EveryPlannerKeepsTimesExactPastWhatDoublesHold) {
    const std::string at_10_15 = chain("1000000000000000.5");
    const std::string at_10_26 = chain("100000000000000000000000000.5");
    const std::string from_a_fluent = "fluent integer k := 1000000000000000;\n" + chain("k + 0.5");
    // next must start by 10^15 + 0.495, plan-epsilon before `open` closes,
    // and cannot before long's end and plan-epsilon, 10^15 + 0.51.
    const std::string too_late =
        chain("1000000000000000.5", "[start] open; ") + "[1000000000000000.505] open := false;\n";
    const std::string listed_late = "0: long() [2000000000000001/2]\n100000000000000051/100: next() [60]\n";
    const AgreementCase cases[] = {
        {"a duration of 10^15 + 0.5", at_10_15.c_str(), {Answer::Plan}, {}, {{listed_late.c_str(), true}}},
        {"a duration of 10^26 + 0.5", at_10_26.c_str(), {Answer::Plan}},
        {"a duration read from a fluent", from_a_fluent.c_str(), {Answer::Plan}},
        {"a timed fact 0.005 after the end of such a duration",
         too_late.c_str(),
         {Answer::NoPlan},
         one_step_at_a_time(kTimedEffectRefused),
         {{listed_late.c_str(), false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
