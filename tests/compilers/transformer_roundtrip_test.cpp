// Every transformer of `transform -t`, alone and in the chains the planners
// and writers use, on small problems that exercise it: the output is printed
// and read back, in an environment of its own, with the same declarations;
// the input and the output read back are solved with the forward planner and
// the SMT planner, which must find a plan for both or for neither, and every
// plan must pass the validator and the replay against the problem it was
// made for.
#include "compilers/roundtrip_support.h"

namespace ruvel::testing {
namespace {

// An intermediate effect in an action with a parameter.
const char* const kIntermediate =
    "type Obj; instance Obj o1;\n"
    "fluent boolean q := false;\n"
    "action a(Obj x) { duration := 4; [start + 2] q := true; };\n"
    "goal [end] q;\n";

// Effects at two inner points and a condition from the first to the end.
const char* const kIntermediateTwoPoints =
    "type Crate; instance Crate c1;\n"
    "fluent boolean lifted(Crate c);\n"
    "fluent boolean ready := false;\n"
    "[start] lifted(c1) := false;\n"
    "action hoist(Crate c) { duration := 6; [start + 1] ready := true; (start + 1, end] ready;\n"
    "  [start + 3] lifted(c) := true; };\n"
    "goal [end] lifted(c1);\n";

// A parameter of a subtype fills a fluent over its base type.
const char* const kSubtype =
    "type Thing; type Truck < Thing; type Loc;\n"
    "instance Truck t1; instance Loc l1, l2;\n"
    "fluent Loc at(Thing x);\n"
    "action drive(Truck t, Loc from, Loc to) { duration := 3; [start] at(t) == from; [end] at(t) := to; };\n"
    "[start] at(t1) := l1;\n"
    "goal [end] at(t1) == l2;\n";

// Two levels of bases, declared after the types derived from them.
const char* const kSubtypeChain =
    "type Zone; type Van < Vehicle; type Vehicle < Agent; type Agent;\n"
    "instance Van v1; instance Zone z1, z2;\n"
    "fluent boolean in_zone(Agent a, Zone z);\n"
    "action move(Vehicle v, Zone a, Zone b) { duration := 2; [start] in_zone(v, a);\n"
    "  [start] in_zone(v, a) := false; [end] in_zone(v, b) := true; };\n"
    "[start] in_zone(v1, z1) := true;\n"
    "[start] in_zone(v1, z2) := false;\n"
    "goal [end] in_zone(v1, z2);\n";

const char* const kSet =
    "type Obj; instance Obj o1, o2;\n"
    "fluent set(Obj) held := {};\n"
    "action take(Obj x) { duration := 1; [end] held := held union {x}; };\n"
    "goal [end] o1 in held;\n";

const char* const kSetPacking =
    "type Box; instance Box b1, b2, b3;\n"
    "fluent set(Box) packed := {b1};\n"
    "action pack(Box b) { duration := 2; [start] not (b in packed); [end] packed := packed union {b}; };\n"
    "goal [end] b3 in packed and b1 in packed;\n";

// Actions of a user type with costs, beside a fluent whose values are objects.
const char* const kCosts =
    "type Robot with { fluent boolean moved;\n"
    "  action step() :: (\"cost\", 2) { duration := 1; [end] moved := true; }; };\n"
    "instance Robot r1;\n"
    "fluent Robot leader := r1;\n"
    "[start] r1.moved := false;\n"
    "action wait() :: (\"cost\", 1) { duration := 1; [start] leader == r1; };\n"
    "goal [end] r1.moved;\n"
    "::(\"metric\", \"minimize-action-cost\", 1);\n";

const char* const kCostsOfTwoTypes =
    "type Arm with { fluent boolean raised;\n"
    "  action lift() :: (\"cost\", 3) { duration := 2; [end] raised := true; }; };\n"
    "type Cart with { fluent boolean parked;\n"
    "  action park() :: (\"cost\", 1) { duration := 1; [end] parked := true; }; };\n"
    "instance Arm a1; instance Cart k1;\n"
    "fluent Cart chosen := k1;\n"
    "[start] a1.raised := false;\n"
    "[start] k1.parked := false;\n"
    "goal [end] a1.raised and k1.parked;\n"
    "::(\"metric\", \"minimize-action-cost\", 1);\n";

// A user type without instances; the bounding problem adds an object.
const char* const kToolless =
    "type Obj; type Tool; instance Obj o1;\n"
    "fluent boolean done(Obj x);\n"
    "[start] done(o1) := false;\n"
    "action a(Obj x) { duration := 1; [end] done(x) := true; };\n"
    "goal [end] done(o1);\n";
const char* const kToollessBounds = "type Obj; type Tool; instance Obj o1, o2;\n";

const char* const kGadgets =
    "type Part; type Gadget < Part; type Spare; instance Gadget g1;\n"
    "fluent boolean fitted(Part p);\n"
    "[start] fitted(g1) := false;\n"
    "action fit(Part p) { duration := 1; [end] fitted(p) := true; };\n"
    "action press(Gadget g) { duration := 1; [end] fitted(g) := true; };\n"
    "goal [end] fitted(g1);\n";
const char* const kGadgetsBounds = "type Part; type Gadget < Part; type Spare; instance Gadget g1, g2;\n";

// An action that sets and clears p, under a window over the whole plan.
const char* const kContains =
    "fluent boolean p := false;\n"
    "fluent boolean done := false;\n"
    "action on() { duration := 1; [end] p := true; };\n"
    "action off() { duration := 1; [start] p; [end] p := false; [end] done := true; };\n"
    "[all] contains p;\n"
    "goal [end] done;\n";

const char* const kContainsWindow =
    "fluent boolean lit := false;\n"
    "fluent boolean fin := false;\n"
    "action light() { duration := 2; [end] lit := true; };\n"
    "action douse() { duration := 2; [start] lit; [end] lit := false; [end] fin := true; };\n"
    "[1, 30] contains lit;\n"
    "goal [end] fin;\n";

const char* const kForall =
    "type Obj; instance Obj o1, o2;\n"
    "fluent boolean done(Obj x);\n"
    "[start] done(o1) := false;\n"
    "[start] done(o2) := false;\n"
    "action a(Obj x) { duration := 1; [end] done(x) := true; };\n"
    "forall(Obj x) { [end] done(x); };\n";

const char* const kUncertain =
    "fluent boolean door := false;\n"
    "action open_door() { duration :in [2, 5]; [end] door := true; };\n"
    "goal [end] door;\n";

// A condition that reads a fluent through another fluent's value.
const char* const kFreeVariable =
    "type Loc; instance Loc l1, l2;\n"
    "fluent Loc target := l2;\n"
    "fluent boolean visited(Loc l);\n"
    "[start] visited(l1) := false;\n"
    "[start] visited(l2) := false;\n"
    "action visit(Loc l) { duration := 1; [start] target == l; [end] visited(l) := true; };\n"
    "goal [end] visited(target);\n";

// A condition over the whole action beside an effect at its end.
const char* const kOverAll =
    "fluent boolean on := true;\n"
    "fluent boolean lit := false;\n"
    "action switch() { duration := 2; [all] on; [end] lit := true; };\n"
    "goal [end] lit;\n";

// A float halved at an inner point: the quotient is a real, and a float
// fluent printed with an integer value reads back as a float.
const char* const kFloatDivision =
    "fluent float f := 1;\n"
    "fluent boolean done := false;\n"
    "action halve() { duration := 2; [start + 1] f := f / 2; };\n"
    "action check() { duration := 1; [start] f == 0.5; [end] done := true; };\n"
    "goal [end] done;\n";

// Rationals, printed as decimals, in durations, values and conditions.
const char* const kDecimals =
    "fluent float f := 0.5;\n"
    "fluent boolean done := false;\n"
    "action step() { duration := 1.5; [end] f := f + 0.25; };\n"
    "action check() { duration := 1; [start] f >= 0.75; [end] done := true; };\n"
    "goal [end] done;\n";

// References without a value, one of which is set at an inner point before
// it is read; the other must stay without one.
const char* const kUnset =
    "type Obj; instance Obj o1, o2;\n"
    "fluent boolean p(Obj x);\n"
    "fluent boolean q := false;\n"
    "action setp(Obj x) { duration := 3; [start + 1] p(x) := true; };\n"
    "action useq() { duration := 1; [start] p(o2); [end] q := true; };\n"
    "goal [end] q;\n";

// An action with a statement before its start, which never runs.
const char* const kOutsideTheRun =
    "type Obj; instance Obj o1;\n"
    "fluent boolean p(Obj x);\n"
    "fluent boolean q := false;\n"
    "action bad(Obj x) { duration := 2; [end - 3] p(x) := true; };\n"
    "action good() { duration := 2; [start + 1] q := true; };\n"
    "goal [end] q;\n";

// An action that writes one fluent twice at one inner point, which never runs.
const char* const kTwoWritesAtOnePoint =
    "fluent boolean p := false;\n"
    "fluent boolean q := false;\n"
    "action bad() { duration := 2; [start + 1] p := true; [start + 1] p := false; };\n"
    "action good() { duration := 2; [start + 1] q := true; };\n"
    "goal [end] q;\n";

const char* const kUncertainWithStartEffect =
    "fluent boolean door := false;\n"
    "fluent boolean shut := true;\n"
    "action open_door() { duration :in [1, 2]; [start] shut; [start] shut := false; [end] door := true; };\n"
    "goal [end] door;\n";

// A condition over an interval from an inner point to the end.
const char* const kInnerInterval =
    "fluent boolean on := false;\n"
    "fluent boolean lit := false;\n"
    "action power() { duration := 5; [start] on := true; [end] on := false; };\n"
    "action glow() { duration := 3; [start + 1, end] on; [start + 2] lit := true; };\n"
    "goal [end] lit;\n";

// Durations bounded, not assigned, beside an inner effect: the segment
// before the point lasts as long as its stretch, the last one what is left.
const char* const kUncertainInnerEffect =
    "fluent boolean a := false;\n"
    "fluent boolean b := false;\n"
    "action go() { duration :in [2, 4]; [start + 1] a := true; [end] b := true; };\n"
    "goal [end] (a and b);\n";

// An uncertain action that never runs (two writes at one inner point) beside
// one whose inner point lies at its shortest duration, where its last
// segment may last no time.
const char* const kUncertainNeverRunsOrEndsAtItsPoint =
    "fluent boolean a := false;\n"
    "fluent boolean b := false;\n"
    "action bad() { duration :in [1, 4]; [start + 1] a := true; [start + 1] a := false; };\n"
    "action go() { duration :in [1, 4]; [start + 1] a := true; [end] b := true; };\n"
    "goal [end] (a and b);\n";

const char* const kBoundedInnerEffect =
    "fluent boolean open := true;\n"
    "fluent boolean a := false;\n"
    "fluent boolean b := false;\n"
    "[3.5] open := false;\n"
    "action go() { duration >= 2; duration <= 4; [start + 1] a := true; [end] b := true; [all] open; };\n"
    "goal [end] (a and b);\n";

// A condition without a time in an action cut at an inner point; nothing
// sets p, so neither the input nor the output has a plan.
const char* const kUntimedConditionCut =
    "fluent boolean p := false;\n"
    "fluent boolean q := false;\n"
    "action a() { duration := 4; p; [start + 2] q := true; };\n"
    "goal [end] q;\n";

const char* const kUntimedConditionMetCut =
    "fluent boolean p := false;\n"
    "fluent boolean q := false;\n"
    "action setp() { duration := 1; [end] p := true; };\n"
    "action a() { duration := 4; p; [start + 2] q := true; };\n"
    "goal [end] q;\n";

// Effects that read the whole duration, at the start (without a time) and at
// the end, in an action cut at an inner point.
const char* const kDurationReadCut =
    "fluent float total := 0.0;\n"
    "fluent boolean q := false;\n"
    "fluent boolean g := false;\n"
    "action a() { duration := 4; total := duration; [start + 2] q := true; [end] total := total + duration; };\n"
    "action check() { duration := 1; [start] q and total == 8.0; [end] g := true; };\n"
    "goal [end] g;\n";

// A condition over an interval of one instant, which nothing meets.
const char* const kOneInstantCut =
    "fluent boolean on := false;\n"
    "fluent boolean lit := false;\n"
    "action glow() { duration := 4; [start + 2, start + 2] on; [start + 3] lit := true; };\n"
    "goal [end] lit;\n";

// Conditions at and up to an inner point where an effect writes the fluent
// they read: the segment that ends there and the one that starts there must
// lie epsilon apart within their clip.
const char* const kReadAndWrittenAtAPointCut =
    "fluent integer n := 2;\n"
    "fluent boolean g := false;\n"
    "action use() { duration := 4; [start, start + 2] n >= 1; [start + 2] n >= 1; [start + 2] n := n - 1;\n"
    "  [end] g := true; };\n"
    "goal [end] g;\n";

// A contains condition over the segment after the inner point.
const char* const kContainsInASegmentCut =
    "fluent boolean p := false;\n"
    "fluent boolean q := false;\n"
    "fluent boolean g := false;\n"
    "action flash() { duration := 1; [start] p := true; [end] p := false; };\n"
    "action watch() { duration := 4; [start + 2] q := true; [start + 2, end] contains p; [end] g := true; };\n"
    "goal [end] g and q;\n";

// An effect that reads a duration the partial order compiler splits: the
// forward planner cannot read it, in the input as in the output.
const char* const kDurationReadSplit =
    "fluent boolean p := false;\n"
    "fluent boolean q := false;\n"
    "fluent float amount := 0.0;\n"
    "fluent boolean g := false;\n"
    "action fill() { duration >= 2; duration <= 5; [start + 1] p := true; [end - 1] q := true;\n"
    "  [end] amount := duration; };\n"
    "action check() { duration := 1; [start] p and q; [start] amount >= 3.0; [end] g := true; };\n"
    "goal [end] g;\n";

// An action of uncertain duration copied beside an action split at 0.
const char* const kUncertainBesideASplit =
    "fluent boolean g := false;\n"
    "fluent boolean p := true;\n"
    "action a() { duration :in [2, 3]; [end] g := true; };\n"
    "action b() { (start, end) p; };\n"
    "goal [end] g;\n";

// A contains condition of an action, met by another step inside its run.
const char* const kActionContains =
    "fluent boolean p := false;\n"
    "fluent boolean seen := false;\n"
    "action watch() { duration := 3; [all] contains p; [end] seen := true; };\n"
    "action flash() { duration := 2; [start] p := true; [end] p := false; };\n"
    "goal [end] seen;\n";

// The same over a window with parameters, from an inner point to the end.
const char* const kActionContainsWithParameters =
    "type Lamp; instance Lamp l1, l2;\n"
    "fluent boolean lit(Lamp l);\n"
    "fluent boolean seen(Lamp l);\n"
    "[start] lit(l1) := false; [start] lit(l2) := false; [start] seen(l1) := false; [start] seen(l2) := false;\n"
    "action watch(Lamp l) { duration := 3; [start + 1, end] contains lit(l); [end] seen(l) := true; };\n"
    "action flash(Lamp l) { duration := 1; [start] lit(l) := true; [end] lit(l) := false; };\n"
    "goal [end] seen(l2);\n";

const std::vector<RoundTripCase> kRoundTripCases = {
    {"intermediate_effect_with_parameter", kIntermediate, {"intermediate-effects-compiler"}},
    {"intermediate_effects_at_two_points", kIntermediateTwoPoints, {"intermediate-effects-compiler"}},
    {"pddl_writer_chain_cuts_actions_with_parameters", kIntermediateTwoPoints, kPddlWriterChain},
    {"flattened_subtype", kSubtype, {"flattener"}},
    {"flattened_subtype_ground", kSubtype, {"flattener", "full-grounder"}},
    {"flattened_chain_of_bases", kSubtypeChain, {"flattener"}},
    {"flattened_set", kSet, {"flattener"}},
    {"flattened_set_with_initial_member", kSetPacking, {"flattener"}},
    {"set_compiler", kSetPacking, {"action-grounder", "set-compiler"}},
    {"object_fluents_then_flattened_costs", kCosts, {"usertype-fluents-compiler", "flattener"}},
    {"object_fluents_beside_two_typed_costs", kCostsOfTwoTypes, {"usertype-fluents-compiler", "flattener"}},
    {"flattened_costs", kCosts, {"flattener"}},
    {"bounded_type_without_instances", kToolless, {"bounder"}, kToollessBounds},
    {"bounded_subtype_and_empty_type", kGadgets, {"bounder"}, kGadgetsBounds},
    {"contains_over_the_whole_plan", kContains, {"contains-compiler"}},
    {"contains_in_a_window", kContainsWindow, {"contains-compiler"}},
    {"forall", kForall, {"forall-compiler"}},
    {"uncertain_duration", kUncertain, {"temporal-uncertainty-compiler"}},
    {"free_variable_parameters", kFreeVariable, {"free-var-params-compiler"}},
    {"empty_conditions", kOverAll, {"empty-conditions-compiler"}},
    {"partial_order", kOverAll, {"empty-conditions-compiler", "partial-order-compiler"}},
    {"forward_planner_chain_with_contains", kContains, kForwardPlannerChain},
    {"forward_planner_chain_with_subtype", kSubtype, kForwardPlannerChain},
    {"forward_planner_chain_with_sets", kSetPacking, kForwardPlannerChain},
    {"smt_and_validator_chain_with_sets", kSet, kSmtAndValidatorChain},
    {"smt_and_validator_chain_with_forall", kForall, kSmtAndValidatorChain},
    {"ltl_chain", kSubtypeChain, kLtlChain},
    {"float_division_cut", kFloatDivision, {"intermediate-effects-compiler"}},
    {"float_division_pddl_writer_chain", kFloatDivision, kPddlWriterChain},
    {"float_division_forward_planner_chain", kFloatDivision, kForwardPlannerChain},
    {"decimals_forward_planner_chain", kDecimals, kForwardPlannerChain},
    {"decimals_smt_and_validator_chain", kDecimals, kSmtAndValidatorChain},
    {"unset_fluent_cut", kUnset, {"intermediate-effects-compiler"}},
    {"unset_fluent_forward_planner_chain", kUnset, kForwardPlannerChain},
    {"unset_fluent_ltl_chain", kUnset, kLtlChain},
    {"statement_outside_the_run_cut", kOutsideTheRun, {"intermediate-effects-compiler"}},
    {"statement_outside_the_run_pddl_writer_chain", kOutsideTheRun, kPddlWriterChain},
    {"statement_outside_the_run_forward_planner_chain", kOutsideTheRun, kForwardPlannerChain},
    {"two_writes_at_one_point_cut", kTwoWritesAtOnePoint, {"intermediate-effects-compiler"}},
    {"two_writes_at_one_point_smt_and_validator_chain", kTwoWritesAtOnePoint, kSmtAndValidatorChain},
    {"uncertain_duration_with_start_effect", kUncertainWithStartEffect, {"temporal-uncertainty-compiler"}},
    {"inner_interval_cut", kInnerInterval, {"intermediate-effects-compiler"}},
    {"uncertain_duration_with_inner_effect_cut", kUncertainInnerEffect, {"intermediate-effects-compiler"}},
    {"uncertain_duration_never_running_or_ending_at_its_point_cut", kUncertainNeverRunsOrEndsAtItsPoint,
     {"intermediate-effects-compiler"}},
    {"uncertain_duration_never_running_or_ending_at_its_point_pddl_writer_chain", kUncertainNeverRunsOrEndsAtItsPoint,
     kPddlWriterChain},
    {"bounded_duration_with_inner_effect_cut", kBoundedInnerEffect, {"intermediate-effects-compiler"}},
    {"inner_interval_partial_order", kInnerInterval, {"empty-conditions-compiler", "partial-order-compiler"}},
    {"untimed_condition_cut", kUntimedConditionCut, {"intermediate-effects-compiler"}, nullptr,
     {{"ftp", Answer::NoPlan}, {"smt", Answer::NoPlan}}},
    {"untimed_condition_met_cut", kUntimedConditionMetCut, {"intermediate-effects-compiler"}},
    {"duration_read_cut", kDurationReadCut, {"intermediate-effects-compiler"}},
    {"one_instant_interval_cut", kOneInstantCut, {"intermediate-effects-compiler"}, nullptr,
     {{"ftp", Answer::NoPlan}, {"smt", Answer::NoPlan}}},
    {"contains_in_a_segment_cut", kContainsInASegmentCut, {"intermediate-effects-compiler"}},
    {"read_and_written_at_a_point_cut", kReadAndWrittenAtAPointCut, {"intermediate-effects-compiler"}},
    {"duration_read_partial_order", kDurationReadSplit, {"empty-conditions-compiler", "partial-order-compiler"},
     nullptr, {{"ftp", Answer::Refused}}},
    {"uncertain_duration_beside_a_split", kUncertainBesideASplit, {"empty-conditions-compiler"}},
    {"contains_of_an_action", kActionContains, {"contains-compiler"}},
    {"contains_of_an_action_with_parameters", kActionContainsWithParameters, {"contains-compiler"}},
    {"forward_planner_chain_with_contains_of_an_action", kActionContains, kForwardPlannerChain},
};

RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(TransformerRoundTrip, kRoundTripCases);

}  // namespace
}  // namespace ruvel::testing
