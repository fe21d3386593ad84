// Times and durations written as expressions of constants through the
// transformers: the output keeps the folded times, reads back, and keeps the
// input's answer.
#include "compilers/roundtrip_support.h"

namespace ruvel::testing {
namespace {

// Times that fold to 0, 2 and start.
const char* const kFoldedTimes =
    "type Obj; instance Obj o1;\n"
    "fluent boolean st;\n"
    "fluent boolean p := false;\n"
    "fluent boolean q := false;\n"
    "fluent boolean g := false;\n"
    "[1/2] st := true;\n"
    "[2*1] p := true;\n"
    "action a(Obj x) { duration := 1; [start + 1/2] st; [start] p; [end - 1.0/2] q := true; [end] g := q; };\n"
    "goal [end] g;\n";

// Durations written as expressions of numbers and constants: a (3) is timed
// from both anchors, b's bounds are 2 and 4; beside c, whose duration is
// uncertain.
const std::string kDurationActions =
    "type Obj; instance Obj o1;\n"
    "fluent boolean p := false;\n"
    "fluent boolean q := false;\n"
    "constant integer k := 7;\n"
    "action a(Obj x) { duration := 15 / 2 / 2; [start + 1] p := true; [end - 1] q := true; };\n"
    "action b() { duration >= k / 2 - 1; duration <= 9 / 2; [start] p and q; [end] p := false; };\n";
// The same with durations given by assignment, for the writer's chain.
const std::string kFoldedDurationAssignments =
    "fluent boolean p := false;\n"
    "fluent boolean q := false;\n"
    "constant integer k := 7;\n"
    "action a() { duration := 15 / 2 / 2; [start + 1] p := true; [end - 1] q := true; };\n"
    "action b() { duration := k / 2 - 1; [start] p and q; [end] p := false; };\n"
    "goal [end] not p and q;\n";
const std::string kFoldedDurationsBesideUncertain = kDurationActions +
                                                    "fluent boolean u := false;\n"
                                                    "action c() { duration :in [1, 2]; [start] not p; [end] u := true; };\n"
                                                    "goal [end] not p and q and u;\n";

const std::vector<RoundTripCase> kStatementReadingCases = {
    {"folded_times", kFoldedTimes, {"action-grounder"}},
    {"folded_times_forward_planner_chain", kFoldedTimes, kForwardPlannerChain},
    {"folded_durations_uncertainty_compiler", kFoldedDurationsBesideUncertain.c_str(), {"temporal-uncertainty-compiler"}},
    {"folded_durations_forward_planner_chain", kFoldedDurationsBesideUncertain.c_str(),
     {"temporal-uncertainty-compiler", "action-grounder", "empty-conditions-compiler", "partial-order-compiler"}},
    {"folded_durations_pddl_writer_chain", kFoldedDurationAssignments.c_str(), kPddlWriterChain},
};

RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(TransformerStatementReadingsRoundTrip, kStatementReadingCases);

TEST(StatementReadingsPrinting, TheFoldedTimesArePrinted) {
    Environment env;
    const std::string folded = roundtrip::printed(parse_anml(env, kFoldedTimes));
    for (const char* form : {"[0] (st := true);", "[2] (p := true);", "[start] st;", "[(end - 0.5)] (q := true);"})
        EXPECT_EQ(roundtrip::occurrences(folded, form), 1u) << form << "\n" << folded;
    // Printed again, the text is the same.
    Environment again;
    EXPECT_EQ(roundtrip::printed(parse_anml(again, folded)), folded);
}

}  // namespace
}  // namespace ruvel::testing
