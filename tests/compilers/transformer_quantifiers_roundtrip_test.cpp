// Foralls nested in foralls through the transformers that expand or ground
// them, alone and in the chains the planners and writers use: the output
// reads back and gets the input's answer, and its plans map back.
#include "compilers/roundtrip_support.h"

namespace ruvel::testing {
namespace {

// Nested foralls in an initial value, an action's condition and effect (over
// the action's parameter), and a goal; an annotated forall under a bare one.
const char* const kNested =
    "type L; instance L a, b;\n"
    "fluent boolean r(L x, L y);\n"
    "fluent boolean done := false;\n"
    "[start] forall(L x) { forall(L y) { r(x, y) := false; }; };\n"
    "action fill(L x) { duration := 1; [start] forall(L y) { forall(L z) { not r(y, z); }; };\n"
    "  forall(L y) { [end] forall(L z) { r(y, z) := y == x or z == x; }; }; };\n"
    "action finish() { duration := 1; [start] forall(L y) { forall(L z) { r(y, z) or y == b and z == b; }; };\n"
    "  [end] done := true; };\n"
    "goal [end] forall(L y) { forall(L z) { r(y, z) or y == b and z == b; }; };\n"
    "goal [end] done;\n";

// A value given through a nested forall and again, differently, plainly.
const char* const kGivenTwice =
    "type L; instance L a, b;\n"
    "fluent boolean r(L x, L y);\n"
    "fluent boolean done := false;\n"
    "[start] forall(L x) { forall(L y) { r(x, y) := false; }; };\n"
    "[start] r(a, b) := true;\n"
    "action go() { duration := 1; [start] r(a, b); [end] done := true; };\n"
    "goal [end] done;\n";

// The same value through a nested forall and again plainly, of a fluent an
// action writes: one value.
const char* const kGivenTwiceAlike =
    "type L; instance L a, b;\n"
    "fluent boolean r(L x, L y) := false;\n"
    "fluent boolean done := false;\n"
    "[start] forall(L x) { forall(L y) { r(x, y) := false; }; };\n"
    "[start] r(a, b) := false;\n"
    "action go(L x) { duration := 1; [start] not r(x, b); [end] r(x, b) := true; [end] done := true; };\n"
    "goal [end] done and r(a, b);\n";

// twice() writes under one forall twice at its end, and beside it the same
// write plainly: it never runs; once() reaches the goal.
const char* const kWrittenTwice =
    "type L; instance L a, b;\n"
    "fluent boolean r(L x);\n"
    "fluent boolean done := false;\n"
    "[start] forall(L x) { r(x) := false; };\n"
    "action twice() { duration := 1; [end] forall(L y) { r(y) := true; }; [end] forall(L y) { r(y) := true; };\n"
    "  [end] r(a) := true; [end] done := true; };\n"
    "action once() { duration := 2; [end] forall(L y) { r(y) := true; }; [end] done := true; };\n"
    "goal [end] done and r(b);\n";

// Only the action that never runs reaches the goal.
const char* const kWrittenTwiceOnly =
    "type L; instance L a, b;\n"
    "fluent boolean r(L x);\n"
    "[start] forall(L x) { r(x) := false; };\n"
    "action twice() { duration := 1; [end] forall(L y) { r(y) := true; }; [end] r(a) := true; };\n"
    "goal [end] r(b);\n";

const std::map<std::string, Answer> kRefused = {{"ftp", Answer::Refused}, {"smt", Answer::Refused}};
const std::map<std::string, Answer> kNoPlan = {{"ftp", Answer::NoPlan}, {"smt", Answer::NoPlan}};

const std::vector<RoundTripCase> kQuantifierCases = {
    {"nested_forall_compiler", kNested, {"forall-compiler"}},
    {"nested_full_grounder", kNested, {"full-grounder"}},
    {"nested_action_grounder", kNested, {"action-grounder"}},
    {"nested_forward_planner_chain", kNested, kForwardPlannerChain},
    {"nested_smt_and_validator_chain", kNested, kSmtAndValidatorChain},
    {"nested_ltl_chain", kNested, kLtlChain},
    {"nested_pddl_writer_chain", kNested, kPddlWriterChain},
    {"given_twice_forall_compiler", kGivenTwice, {"forall-compiler"}, nullptr, kRefused},
    {"given_twice_full_grounder", kGivenTwice, {"full-grounder"}, nullptr, kRefused},
    {"given_twice_alike_forall_compiler", kGivenTwiceAlike, {"forall-compiler"}},
    {"given_twice_alike_forward_planner_chain", kGivenTwiceAlike, kForwardPlannerChain},
    {"written_twice_forall_compiler", kWrittenTwice, {"forall-compiler"}},
    {"written_twice_forward_planner_chain", kWrittenTwice, kForwardPlannerChain},
    {"written_twice_smt_and_validator_chain", kWrittenTwice, kSmtAndValidatorChain},
    {"written_twice_only_forall_compiler", kWrittenTwiceOnly, {"forall-compiler"}, nullptr, kNoPlan},
    {"written_twice_only_full_grounder", kWrittenTwiceOnly, {"full-grounder"}, nullptr, kNoPlan},
};

RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(TransformerQuantifiersRoundTrip, kQuantifierCases);

}  // namespace
}  // namespace ruvel::testing
