// Parameters of built-in types through the compilers the PDDL writer runs:
// ground on their values, read as formulas and numbers, with fluents that
// have such parameters ground too. Every output reads back with the
// input's answer, and its plans map back to plans of the input.
#include "compilers/roundtrip_support.h"

namespace ruvel::testing {
namespace {

// A Boolean parameter compared with a fluent and given as an effect's value.
const char* const kBooleanParameter =
    "fluent boolean p := true;\nfluent boolean q := false;\nfluent boolean g := false;\n"
    "action put(boolean v) { duration := 1; [start] p == v; [end] q := v; };\n"
    "action fin() { duration := 1; [start] q; [end] g := true; };\ngoal [end] g;\n";

// An integer range added to a number, beside a parameter of a user type.
const char* const kIntegerParameter =
    "type T;\ninstance T a, b;\nfluent float x := 0;\nfluent boolean seen(T t);\n"
    "[start] seen(a) := false;\n[start] seen(b) := false;\n"
    "action bump(T t, integer[1, 2] k) { duration := 1; [end] x := x + k; [end] seen(t) := true; };\n"
    "goal [end] x >= 2 and seen(b);\n";

// A fluent with an integer range, written by an action at an inner point.
const char* const kIntegerFluentParameter =
    "fluent boolean done(integer[0, 2] i);\n[start] done(0) := false;\n[start] done(1) := false;\n"
    "[start] done(2) := false;\n"
    "action mark(integer[1, 2] i) { duration := 2; [start] not done(i); [start + 1] done(i) := true; };\n"
    "goal [end] done(2);\n";

// A value read from the state, which the free variable compiler turns into
// a Boolean parameter.
const char* const kStateCopy =
    "fluent boolean p := true;\nfluent boolean q := false;\nfluent boolean g := false;\n"
    "action copy() { duration := 1; [end] q := p; };\n"
    "action fin() { duration := 1; [start] q; [end] g := true; };\ngoal [end] g;\n";

const std::vector<std::string> kPddlWriterFullChain = {"flattener", "intermediate-effects-compiler", "full-grounder"};

const std::vector<RoundTripCase> kCases = {
    {"boolean_parameter_pddl_writer_chain", kBooleanParameter, kPddlWriterChain},
    {"integer_parameter_pddl_writer_chain", kIntegerParameter, kPddlWriterChain},
    {"integer_fluent_parameter_pddl_writer_chain", kIntegerFluentParameter, kPddlWriterFullChain},
    {"state_copy_free_variable_then_grounder", kStateCopy, {"free-var-params-compiler", "action-grounder"}},
};

RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(TransformerValueParametersRoundTrip, kCases);

}  // namespace
}  // namespace ruvel::testing
