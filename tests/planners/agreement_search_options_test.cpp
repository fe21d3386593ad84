// Every planner, and the forward planner with the search options users
// combine, on problems where those options went wrong: plans whose deordered
// schedule moved an effect before the one that kept a condition in force
// true.
#include <string>
#include <vector>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// The forward planner's option sets beyond those of planner_variants(): the
// README's combinations and blind search.
struct OptionSet {
    const char* name;
    std::vector<std::pair<const char*, bool>> flags;
    std::vector<std::string> heuristics = {};
    double weight = -1;
};

const OptionSet kFtpOptionSets[] = {
    {"-d -k", {{"ftp-deordering", true}, {"weak-equality", true}}},
    {"-r -k", {{"ftp-deordering-plan", true}, {"weak-equality", true}}},
    {"-d -r", {{"ftp-deordering", true}, {"ftp-deordering-plan", true}}},
    {"-d -s", {{"ftp-deordering", true}, {"simultaneity", true}}},
    {"-d -s -k -B hff -w 0.8",
     {{"ftp-deordering", true}, {"simultaneity", true}, {"weak-equality", true}},
     {"hff"},
     0.8},
    {"-B blind", {}, {"blind"}},
    {"-d -B blind", {{"ftp-deordering", true}}, {"blind"}},
};

// The case through every planner, then through the forward planner with each
// option set above, which must give the case's answer for "ftp".
void expect_agreement_with_options(const AgreementCase& c) {
    expect_agreement(c);
    SCOPED_TRACE(std::string("case: ") + c.name);
    const Answer want = expectation_for(c, "ftp").answer;
    for (const OptionSet& options : kFtpOptionSets) {
        SCOPED_TRACE(std::string("ftp ") + options.name);
        Environment env;
        env.configuration.set_value("rational-precision", true);
        for (const auto& [flag, value] : options.flags) env.configuration.set_value(flag, value);
        if (!options.heuristics.empty()) env.configuration.set_value("ftp-heuristic", options.heuristics);
        if (options.weight >= 0) env.configuration.set_value("weight", options.weight);
        auto problem = parse_anml(env, c.problem);
        auto plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
        EXPECT_EQ(answer_name(plan ? Answer::Plan : Answer::NoPlan), std::string(answer_name(want)));
        if (plan) check_plan(env, problem, as_time_triggered(plan), true);
    }
}

const Expectation kTimedConditionRefused{Answer::Refused, "does not support the timed condition"};
const Expectation kTimedEffectRefused{Answer::Refused, "does not support TILs"};
const std::map<std::string, Expectation> kNoTimedConditions = {{"zavudod", kTimedConditionRefused},
                                                               {"iw", kTimedConditionRefused}};

// The simple planner and iterated width run each step alone, start to end,
// and take durations from a duration assignment.
std::map<std::string, Expectation> kOneStepAtATimeFinds(const Expectation& e) { return {{"zavudod", e}, {"iw", e}}; }

// An effect that breaks one side of a condition in force while the other
// side holds: the schedule must keep it after the effect that made the
// other side true, although the two share no fluent.
TEST(SearchOptionsAgreement, ConditionsInForceKeepTheirSupport) {
    const AgreementCase cases[] = {
        {"a disjunction over the whole plan",
         R"(
fluent boolean x := true;
fluent boolean y := false;
action slow_y() { duration := 10; [end] y := true; };
action clear_x() { duration := 1; [start] x := false; };
[all] x or y;
goal [end] y and not x;
)",
         {Answer::Plan},
         {},
         {{"0: slow_y() [10]\n0: clear_x() [1]\n", false}, {"0: slow_y() [10]\n10: clear_x() [1]\n", true}}},
        {"a disjunction over an interval of the problem",
         R"(
fluent boolean p := true;
fluent boolean q := false;
action make_q() { duration := 7; [end] q := true; };
action drop_p() { duration := 1; [start] p := false; };
[3, 30] p or q;
goal [end] q and not p;
)",
         {Answer::Plan},
         kNoTimedConditions,
         {{"0: make_q() [7]\n0: drop_p() [1]\n", false}, {"0: make_q() [7]\n7: drop_p() [1]\n", true}}},
        {"a disjunction of comparisons",
         R"(
fluent integer[0, 5] a := 1;
fluent integer[0, 5] b := 0;
action raise_b() { duration := 4; [end] b := 2; };
action zero_a() { duration := 1; [start] a := 0; };
[all] a > 0 or b > 0;
goal [end] a == 0 and b == 2;
)",
         {Answer::Plan},
         {}},
        // p holds it, then q, then r.
        {"a disjunction held by three fluents in turn",
         R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean r := false;
action make_q() { duration := 5; [end] q := true; };
action make_r() { duration := 9; [end] r := true; };
action drop_p() { duration := 1; [start] p := false; };
action drop_q() { duration := 1; [start] q := false; };
[all] p or q or r;
goal [end] r and not p and not q;
)",
         {Answer::Plan},
         {}},
        {"a conjunction that gives way to a fluent",
         R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean s := true;
action make_q() { duration := 8; [end] q := true; };
action drop_p() { duration := 1; [start] p := false; };
action drop_s() { duration := 2; [end] s := false; };
[all] (p and s) or q;
goal [end] q and not p and not s;
)",
         {Answer::Plan},
         {}},
        // watch must start while p holds and end when it does not: drop_p
        // runs inside watch, after make_q.
        {"a disjunction over an action's own interval",
         R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean done := false;
action watch() { duration := 20; [start] p and not q; [start, end] p or q; [end] not p; [end] done := true; };
action make_q() { duration := 6; [end] q := true; };
action drop_p() { duration := 2; [start] p := false; };
goal [end] done;
)",
         {Answer::Plan},
         kOneStepAtATimeFinds({Answer::NoPlan}),
         {{"0: watch() [20]\n0: make_q() [6]\n0.01: drop_p() [2]\n", false},
          {"0: watch() [20]\n0: make_q() [6]\n6: drop_p() [2]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement_with_options(c);
}

}  // namespace
}  // namespace ruvel::testing
