// The bounder with a bounding problem that has objects the input lacks:
// quantified goals and conditions, nested or of an action, quantified
// effects, a fluent declared with a value for every argument, and a
// quantifier over a type whose only objects are inactive, and user types
// with members, read apart in the two problems. The output reads back, keeps
// the input's answer and its plans map back.
#include "compilers/roundtrip_support.h"

namespace ruvel::testing {
namespace {

const char* const kQuantifiedGoal =
    "type Obj; instance Obj o1, o2;\n"
    "fluent boolean p(Obj x) := false;\n"
    "action mark(Obj x) { duration := 1; [end] p(x) := true; };\n"
    "goal [end] forall(Obj v) { p(v); };\n";
const char* const kQuantifiedGoalBounds = "type Obj; instance Obj o1, o2, o3;\n";

const char* const kNestedQuantifiedGoal =
    "type Obj; type Col; instance Obj o1, o2; instance Col c1;\n"
    "fluent boolean p(Obj x, Col y) := false;\n"
    "action mark(Obj x, Col y) { duration := 1; [end] p(x, y) := true; };\n"
    "goal [end] forall(Obj v) { forall(Col w) { p(v, w); }; };\n";
const char* const kNestedQuantifiedGoalBounds = "type Obj; type Col; instance Obj o1, o2, o3; instance Col c1, c2;\n";

const char* const kQuantifiedConditionOfAnAction =
    "type Obj; instance Obj o1, o2;\n"
    "fluent boolean p(Obj x) := false;\n"
    "fluent boolean g := false;\n"
    "action mark(Obj x) { duration := 1; [end] p(x) := true; };\n"
    "action check(Obj x) { duration := 1; [all] forall(Obj v) { p(v) or v == x; }; [end] g := true; };\n"
    "goal [end] g;\n";

const char* const kQuantifiedEffect =
    "type Obj; instance Obj o1;\n"
    "fluent boolean p(Obj x) := false;\n"
    "fluent integer n := 0;\n"
    "fluent boolean g := false;\n"
    "action fill() { duration := 1; [end] forall(Obj v) { p(v) := true; n := n + 1; }; };\n"
    "action check(Obj x) { duration := 1; [start] p(x) and n == 1; [end] g := true; };\n"
    "goal [end] g;\n";
const char* const kQuantifiedEffectBounds = "type Obj; instance Obj o1, o2;\n";

const char* const kDeclaredValueForEveryArgument =
    "type Obj; instance Obj o1;\n"
    "fluent boolean ready(Obj x) := true;\n"
    "fluent boolean done := false;\n"
    "action work(Obj x) { duration := 1; [start] ready(x); [end] done := true; };\n"
    "goal [end] done;\n";
const char* const kDeclaredValueForEveryArgumentBounds = "type Obj; instance Obj o1, o2;\n";

// Every tool is inactive: the quantified goal asks for nothing, as in the input.
const char* const kQuantifierOverInactiveObjectsOnly =
    "type Obj; type Tool; instance Obj o1;\n"
    "fluent boolean used(Tool t);\n"
    "fluent boolean done(Obj x) := false;\n"
    "action a(Obj x) { duration := 1; [end] done(x) := true; };\n"
    "goal [end] forall(Tool t) { used(t); };\n"
    "goal [end] done(o1);\n";
const char* const kQuantifierOverInactiveObjectsOnlyBounds =
    "type Obj; type Tool; instance Obj o1; instance Tool t1;\n";

// A type owning constants only, read apart in the input and the bounding
// problem: each read makes a type of its own, flattened before bounding.
const char* const kConstantOnlyType =
    "type Vehicle with { constant integer seats; };\n"
    "instance Vehicle b1, b2;\n"
    "b1.seats := 3;\n"
    "b2.seats := 1;\n"
    "fluent boolean ok := false;\n"
    "action go(Vehicle v) { duration := 1; [start] v.seats > 2; [end] ok := true; };\n"
    "goal [end] ok;\n";
const char* const kConstantOnlyTypeBounds =
    "type Vehicle with { constant integer seats; };\n"
    "instance Vehicle b1, b2, b3;\n"
    "b1.seats := 3;\n"
    "b2.seats := 1;\n"
    "b3.seats := 5;\n";

// A type with a fluent member: the input flattened first, the bounding
// problem by the bounder.
const char* const kFluentMemberType =
    "type Vehicle with { fluent boolean used; constant integer seats; };\n"
    "instance Vehicle b1, b2;\n"
    "b1.seats := 3;\n"
    "b2.seats := 1;\n"
    "[start] b1.used := false;\n"
    "[start] b2.used := false;\n"
    "fluent boolean ok := false;\n"
    "action go(Vehicle v) { duration := 1; [start] v.seats > 2 and not v.used; [end] v.used := true; "
    "[end] ok := true; };\n"
    "goal [end] ok;\n";
const char* const kFluentMemberTypeBounds =
    "type Vehicle with { fluent boolean used; constant integer seats; };\n"
    "instance Vehicle b1, b2, b3;\n"
    "b1.seats := 3;\n"
    "b2.seats := 1;\n"
    "b3.seats := 5;\n";

const RoundTripCase kBounderCases[] = {
    {"constant_only_type", kConstantOnlyType, {"bounder"}, kConstantOnlyTypeBounds},
    {"constant_only_type_bounded_by_itself", kConstantOnlyType, {"bounder"}, kConstantOnlyType},
    {"constant_only_type_ground", kConstantOnlyType, {"bounder", "action-grounder"}, kConstantOnlyTypeBounds},
    {"fluent_member_type_flattened_first", kFluentMemberType, {"flattener", "bounder"}, kFluentMemberTypeBounds},
    {"quantified_goal", kQuantifiedGoal, {"bounder"}, kQuantifiedGoalBounds},
    {"nested_quantified_goal", kNestedQuantifiedGoal, {"bounder"}, kNestedQuantifiedGoalBounds},
    {"quantified_condition_of_an_action", kQuantifiedConditionOfAnAction, {"bounder"}, kQuantifiedGoalBounds},
    {"quantified_effect", kQuantifiedEffect, {"bounder"}, kQuantifiedEffectBounds},
    {"declared_value_for_every_argument", kDeclaredValueForEveryArgument, {"bounder"},
     kDeclaredValueForEveryArgumentBounds},
    {"quantifier_over_inactive_objects_only", kQuantifierOverInactiveObjectsOnly, {"bounder"},
     kQuantifierOverInactiveObjectsOnlyBounds},
    {"quantified_goal_forward_planner_chain", kQuantifiedGoal, {"bounder", "forall-compiler", "action-grounder"},
     kQuantifiedGoalBounds},
};

RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(BounderRoundTrip, kBounderCases);

}  // namespace
}  // namespace ruvel::testing
