// Every planner, and the forward planner with its search options, on an
// action whose end writes the fluent its own interval condition reads, beside
// another write of that fluent: a timed effect of the problem, another step's
// start or another step's end. An interval open at its end reads nothing at
// that instant, but the end's write still touches the fluent, so the two
// writes must lie "plan-epsilon" apart in every schedule, deordered ones
// (-d, -r) included, whatever the form of the interval.
#include <map>
#include <string>
#include <vector>

#include "planners/agreement_option_sets.h"

namespace ruvel::testing {
namespace {

struct Writer {
    const char* name;
    // The problem, with $C where the action's interval condition goes.
    const char* problem;
    std::map<std::string, Expectation> except;
    // A schedule that puts the two writes at one instant, and a right one.
    const char* together;
    const char* apart;
};

const Writer kWriters[] = {
    {"a timed effect of the problem",
     R"(
fluent boolean b0 := false;
[3] b0 := false;
action a3() { duration := 1; $C not b0; [end] b0 := true; };
goal [end] b0;
)",
     one_step_at_a_time(kTimedEffectRefused), "2: a3() [1]\n", "2.01: a3() [1]\n"},
    {"another step's end",
     R"(
fluent boolean b0 := false;
fluent boolean b1 := false;
action a0() { duration := 2; [start] b0 := true; [end] b1 := false; };
action a1() { duration := 2; $C not b1; [end] b1 := true; };
goal [end] b1;
goal [end] b0;
)",
     {}, "0: a1() [2]\n0: a0() [2]\n", "0: a0() [2]\n0.01: a1() [2]\n"},
    // a0 can start only once r holds, at 2.01, where the earliest end of a1
    // lies too.
    {"another step's start",
     R"(
fluent boolean b0 := false;
fluent boolean b1 := false;
fluent boolean r := false;
[2] r := true;
action a0() { duration := 1; [start] r; [start] b1 := false; [end] b0 := true; };
action a1() { duration := 2.01; $C not b1; [end] b1 := true; };
goal [end] b1;
goal [end] b0;
)",
     one_step_at_a_time(kTimedEffectRefused), "0: a1() [2.01]\n2.01: a0() [1]\n",
     "0.01: a1() [2.01]\n2.01: a0() [1]\n"},
};

// The interval forms of the action's condition: open at the end or not.
const char* const kConditions[] = {"(start, end)", "[start, end)", "(start, end]", "[all]"};

TEST(WritesApartAgreement, AnEndWriteBesideAnotherWriteOfTheFluentItsIntervalReads) {
    std::vector<OptionSet> option_sets = ftp_option_sets();
    option_sets.push_back({"-d -B hff -w 0.8", {"ftp-deordering"}, {"hff"}, 0.8});
    option_sets.push_back({"-r -B hff -w 0.8", {"ftp-deordering-plan"}, {"hff"}, 0.8});
    for (const Writer& writer : kWriters) {
        for (const char* condition : kConditions) {
            std::string problem = writer.problem;
            problem.replace(problem.find("$C"), 2, condition);
            const std::string name = std::string(writer.name) + ", " + condition;
            expect_agreement_with_options({name.c_str(),
                                           problem.c_str(),
                                           {Answer::Plan},
                                           writer.except,
                                           {{writer.together, false}, {writer.apart, true}}},
                                          option_sets);
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
