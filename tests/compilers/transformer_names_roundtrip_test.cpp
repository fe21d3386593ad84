// Problems whose own names resemble the names the compilers make: every
// compiler's output reads back, keeps the input's answer and its plans map
// back, alone and in the chains the planners and writers use.
#include "compilers/roundtrip_support.h"

namespace ruvel::testing {
namespace {

// A member fluent busy of Robot beside a top-level type Robot_busy: both
// would be _Robot_busy in the flat problem.
const char* const kFlatMemberBesideType =
    "type Robot with { fluent boolean busy; };\n"
    "type Robot_busy;\n"
    "instance Robot r1; instance Robot_busy b1;\n"
    "[start] r1.busy := false;\n"
    "action work(Robot r) { duration := 1; [start] not r.busy; [end] r.busy := true; };\n"
    "goal [end] r1.busy;\n";

// A member action's own parameter named object, and a fluent named like a
// flat type.
const char* const kFlatObjectParameter =
    "type Arm with { fluent boolean up;\n"
    "  action lift(Arm object) { duration := 1; [end] up := true; [end] _Arm := true; }; };\n"
    "fluent boolean _Arm := false;\n"
    "instance Arm a1;\n"
    "[start] a1.up := false;\n"
    "goal [end] a1.up and _Arm;\n";

// A fluent named like the goal marker of the first contains statement.
const char* const kContainsMarker =
    "fluent boolean p := false;\n"
    "fluent boolean __contains_goal_0 := false;\n"
    "fluent boolean done := false;\n"
    "action flash() { duration := 2; [start] p := true; [end] p := false; [end] __contains_goal_0 := true; };\n"
    "action finish() { duration := 1; [start] __contains_goal_0; [end] done := true; };\n"
    "[0, 10] contains p;\n"
    "goal [end] done;\n";

// An action g_sigma beside a fluent g written at an uncertain end.
const char* const kSigmaAction =
    "fluent boolean g := false;\n"
    "fluent boolean h := false;\n"
    "action a() { duration :in [2, 3]; [end] g := true; };\n"
    "action g_sigma() { duration := 1; [start] g; [end] h := true; };\n"
    "goal [end] h;\n";

// A constant f_c, and a user type a_e, beside the chain of a cut action.
const char* const kChainNames =
    "type a_e; instance a_e x1;\n"
    "fluent boolean q := false;\n"
    "constant integer f_c := 3;\n"
    "action a() { duration := 4; [start + 2] q := true; };\n"
    "goal [end] q;\n";

// A constant named like the activity constant of the bounded type, and a
// fluent named like its parameter.
const char* const kActivityName =
    "type T; instance T a;\n"
    "constant boolean _is_active_T := true;\n"
    "fluent boolean p := false;\n"
    "fluent boolean done(T x);\n"
    "[start] done(a) := false;\n"
    "action go(T x) { duration := 1; [start] _is_active_T; [end] done(x) := true; [end] p := true; };\n"
    "goal [end] done(a) and p;\n";
const char* const kActivityNameBounds = "type T; instance T a, b;\n";

// Input names equal to the ground names of go and of a, and a fluent a_0a
// whose ground names would meet those made for a (a_0 is taken, so a(o1)
// becomes a_0a_1, the name of a_0a(o2)).
const char* const kGroundNames =
    "type Obj; instance Obj o1, o2;\n"
    "fluent boolean a(Obj x);\n"
    "fluent boolean a_0 := false;\n"
    "fluent boolean a_0a(Obj x);\n"
    "fluent boolean go_0 := false;\n"
    "[start] a(o1) := false;\n"
    "[start] a(o2) := false;\n"
    "[start] a_0a(o1) := false;\n"
    "[start] a_0a(o2) := false;\n"
    "action go(Obj x) { duration := 1; [end] a(x) := true; [end] a_0a(x) := true; [end] go_0 := true; };\n"
    "action go_0go_1() { duration := 1; [start] go_0; [end] a_0 := true; };\n"
    "goal [end] a_0 and a(o2) and a_0a(o1);\n";

// A fluent named like the first added parameter, read in the action that
// gets it, whose own parameter is named like the second.
const char* const kAddedParameterNames =
    "type Loc; instance Loc l1, l2;\n"
    "fluent Loc target := l2;\n"
    "fluent boolean _p0 := true;\n"
    "fluent boolean visited(Loc l);\n"
    "[start] visited(l1) := false;\n"
    "[start] visited(l2) := false;\n"
    "action visit(Loc _p1) { duration := 1; [start] _p0; [end] visited(target) := true; };\n"
    "goal [end] visited(l2);\n";

// Set fluents with parameters named like the element parameter, beside a
// fluent named like it.
const char* const kElementParameterNames =
    "type Box; instance Box b1, b2;\n"
    "fluent boolean _st := true;\n"
    "fluent set(Box) packed(Box _st);\n"
    "[start] packed(b1) := {};\n"
    "[start] packed(b2) := {};\n"
    "action pack(Box b) { duration := 2; [start] _st; [end] packed(b1) := packed(b1) union {b}; };\n"
    "goal [end] b2 in packed(b1);\n";

// An object fluent with a parameter named like the value parameter.
const char* const kValueParameterName =
    "type Loc; instance Loc l1, l2;\n"
    "type Robot; instance Robot r1;\n"
    "fluent Loc at(Robot ut);\n"
    "[start] at(r1) := l1;\n"
    "action move() { duration := 1; [start] at(r1) == l1; [end] at(r1) := l2; };\n"
    "goal [end] at(r1) == l2;\n";

// Fluents named like the variants of an action split by its conditions and
// like the parts and chain fluents of the forward planner's relaxation.
const char* const kVariantAndPartNames =
    "fluent boolean on := true;\n"
    "fluent boolean lit := false;\n"
    "fluent boolean glow0 := false;\n"
    "fluent boolean glow1 := false;\n"
    "fluent boolean _f_1_glow2 := false;\n"
    "action glow() { duration := 3; [start + 1, end] on; [start + 2] lit := true; [end] glow0 := true; };\n"
    "goal [end] lit and glow0;\n";

const std::vector<RoundTripCase> kNamesCases = {
    {"flat_member_beside_type", kFlatMemberBesideType, {"flattener"}},
    {"flat_member_beside_type_forward_planner_chain", kFlatMemberBesideType, kForwardPlannerChain},
    {"flat_object_parameter", kFlatObjectParameter, {"flattener"}},
    {"flat_object_parameter_smt_and_validator_chain", kFlatObjectParameter, kSmtAndValidatorChain},
    {"contains_marker", kContainsMarker, {"contains-compiler"}},
    {"contains_marker_forward_planner_chain", kContainsMarker, kForwardPlannerChain},
    {"sigma_action", kSigmaAction, {"temporal-uncertainty-compiler"}},
    {"chain_names", kChainNames, {"intermediate-effects-compiler"}},
    {"chain_names_pddl_writer_chain", kChainNames, kPddlWriterChain},
    {"activity_name", kActivityName, {"bounder"}, kActivityNameBounds},
    {"ground_names", kGroundNames, {"action-grounder"}},
    {"ground_names_full", kGroundNames, {"full-grounder"}},
    {"ground_names_ltl_chain", kGroundNames, kLtlChain},
    {"added_parameter_names", kAddedParameterNames, {"free-var-params-compiler"}},
    {"added_parameter_names_forward_planner_chain", kAddedParameterNames, kForwardPlannerChain},
    {"element_parameter_names", kElementParameterNames, {"action-grounder", "set-compiler"}},
    {"value_parameter_name", kValueParameterName, {"usertype-fluents-compiler"}},
    {"variant_and_part_names", kVariantAndPartNames, {"empty-conditions-compiler", "partial-order-compiler"}},
    {"variant_and_part_names_forward_planner_chain", kVariantAndPartNames, kForwardPlannerChain},
};

RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(TransformerNamesRoundTrip, kNamesCases);

}  // namespace
}  // namespace ruvel::testing
