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

const std::map<std::string, Answer> kRefused = {{"ftp", Answer::Refused}, {"smt", Answer::Refused}};

const std::vector<RoundTripCase> kCases = {
    {"nested_forall_compiler", kNested, {"forall-compiler"}},
    {"nested_full_grounder", kNested, {"full-grounder"}},
    {"nested_action_grounder", kNested, {"action-grounder"}},
    {"nested_forward_planner_chain", kNested, kForwardPlannerChain},
    {"nested_smt_and_validator_chain", kNested, kSmtAndValidatorChain},
    {"nested_ltl_chain", kNested, kLtlChain},
    {"nested_pddl_writer_chain", kNested, kPddlWriterChain},
    {"given_twice_forall_compiler", kGivenTwice, {"forall-compiler"}, nullptr, kRefused},
    {"given_twice_full_grounder", kGivenTwice, {"full-grounder"}, nullptr, kRefused},
};

RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(TransformerQuantifiersRoundTrip, kCases);

}  // namespace
}  // namespace ruvel::testing
