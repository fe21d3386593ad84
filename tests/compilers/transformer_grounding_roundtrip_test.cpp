// Ground outputs that must read back: statements over objects of a subtype
// in a set of their base type, and quantified statements ground with the
// fluents.
#include "compilers/roundtrip_support.h"

namespace ruvel::testing {
namespace {

// Objects of a subtype in a set of their base type: a membership test, a
// union with a literal of subtype objects and a literal assigned whole.
const char* const kSubtypeInSet =
    "type Thing; type Part < Thing; type Tool < Thing;\n"
    "instance Part bolt, nut; instance Tool wrench; instance Thing hammer;\n"
    "fluent set(Thing) held := {hammer};\n"
    "fluent set(Part) parts := {nut};\n"
    "fluent boolean done := false;\n"
    "action grab(Part p) { duration := 1; [start] not (p in held); [end] held := (held union {p}) union parts; };\n"
    "action swap() { duration := 1; [start] bolt in held; [end] held := {wrench, nut}; };\n"
    "action check() { duration := 1; [start] parts subset held; [start] wrench in held;\n"
    "  [start] (held intersection parts) == {nut}; [end] done := true; };\n"
    "goal [end] done;\n";

// Values given, conditions and goals stated for every object at once.
const char* const kForallStatements =
    "type Obj; instance Obj o1, o2;\n"
    "fluent boolean p(Obj x);\n"
    "fluent boolean q(Obj x);\n"
    "[start] forall(Obj v) { p(v) := true; q(v) := false; };\n"
    "action a(Obj x) { duration := 1; [start] forall(Obj w) { p(w); }; [end] q(x) := true; };\n"
    "goal [end] forall(Obj v) { q(v); };\n";

const std::vector<RoundTripCase> kGroundingCases = {
    {"subtype_in_set_action_grounder", kSubtypeInSet, {"action-grounder"}},
    {"subtype_in_set_full_grounder", kSubtypeInSet, {"full-grounder"}},
    {"subtype_in_set_flattener", kSubtypeInSet, {"flattener"}},
    {"subtype_in_set_compiled", kSubtypeInSet, {"action-grounder", "set-compiler"}},
    {"subtype_in_set_forward_planner_chain", kSubtypeInSet, kForwardPlannerChain},
    {"forall_statements_full_grounder", kForallStatements, {"full-grounder"}},
    {"forall_statements_action_grounder", kForallStatements, {"action-grounder"}},
    {"forall_statements_ltl_chain", kForallStatements, kLtlChain},
};

RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(TransformerGroundingRoundTrip, kGroundingCases);

}  // namespace
}  // namespace ruvel::testing
