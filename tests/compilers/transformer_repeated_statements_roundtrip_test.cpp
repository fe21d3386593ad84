// Statements written twice through the transformers: the output keeps both
// statements, reads back, and keeps the input's answer.
#include "compilers/roundtrip_support.h"

namespace ruvel::testing {
namespace {

// twice() writes one sum twice at its end, so it never runs; once() runs.
const char* const kWrittenTwiceInAnAction =
    "type Obj; instance Obj o1, o2;\n"
    "fluent integer[0, 10] n := 0;\n"
    "action once(Obj x) { duration := 1; [end] n := n + 1; };\n"
    "action twice(Obj x) { duration := 1; [end] n := n + 1; [end] n := n + 1; };\n"
    "goal [end] n == 2;\n";

// Two equal timed effects of the problem at one instant: a double effect no
// plan passes, which the planners refuse.
const char* const kWrittenTwiceInTheProblem =
    "fluent integer[0, 10] n := 0;\n"
    "fluent boolean g := false;\n"
    "[4] n := n + 2;\n"
    "[4] n := n + 2;\n"
    "action a() { duration := 1; [start] n >= 2; [end] g := true; };\n"
    "goal [end] g;\n";

const std::vector<RoundTripCase> kRepeatedStatementCases = {
    {"written_twice_in_an_action", kWrittenTwiceInAnAction, {"action-grounder"}},
    {"written_twice_in_an_action_forward_planner_chain", kWrittenTwiceInAnAction, kForwardPlannerChain},
    {"written_twice_in_an_action_smt_and_validator_chain", kWrittenTwiceInAnAction, kSmtAndValidatorChain},
    {"written_twice_in_an_action_pddl_writer_chain", kWrittenTwiceInAnAction, kPddlWriterChain},
    {"written_twice_in_the_problem",
     kWrittenTwiceInTheProblem,
     {"action-grounder"},
     nullptr,
     {{"ftp", Answer::Refused}, {"smt", Answer::Refused}}},
};

RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(TransformerRepeatedStatementsRoundTrip, kRepeatedStatementCases);

TEST(RepeatedStatementsPrinting, BothStatementsArePrinted) {
    Environment env;
    const std::string once = roundtrip::printed(parse_anml(env, kWrittenTwiceInAnAction));
    EXPECT_EQ(roundtrip::occurrences(once, "[end] (n := (n + 1));"), 3u) << once;
    const std::string problem = roundtrip::printed(parse_anml(env, kWrittenTwiceInTheProblem));
    EXPECT_EQ(roundtrip::occurrences(problem, "[4] (n := (n + 2));"), 2u) << problem;
}

}  // namespace
}  // namespace ruvel::testing
