// Contains conditions through the contains compiler, alone and in the forward
// planner's chain: windows of one instant, of the problem and of a step, and
// steps' windows beside input names like those the compiler makes; and
// steps' windows kept by the empty conditions compiler, alone, after other
// compilers and in an action it splits; and steps' windows that hold one
// instant at one duration, the only one or one of several, also where the
// duration is uncertain, bounded by a fluent or read from a constant with
// arguments. The output reads back, keeps the input's answer and its plans
// map back.
#include "compilers/roundtrip_support.h"

namespace ruvel::testing {
namespace {

// A fluent named like the open-window fluent of a step's window.
const char* const kStepWindowBesideFluentName =
    "fluent boolean p := false;\n"
    "fluent boolean __contains_active_0 := false;\n"
    "fluent boolean g := false;\n"
    "action flash() { duration := 1; [start] p := true; [end] p := false; };\n"
    "action watch() { duration := 3; [all] contains p; [end] g := true; [end] __contains_active_0 := true; };\n"
    "goal [end] g and __contains_active_0;\n";

// A parameter of the watching action named like the achieved fluent of its
// window.
const char* const kStepWindowBesideParameterName =
    "type Obj; instance Obj o1;\n"
    "fluent boolean p(Obj x);\n"
    "fluent boolean g := false;\n"
    "[start] p(o1) := false;\n"
    "action flash(Obj x) { duration := 1; [start] p(x) := true; [end] p(x) := false; };\n"
    "action watch(Obj __contains_goal_0) { duration := 3; [all] contains p(__contains_goal_0); [end] g := true; };\n"
    "goal [end] g;\n";

// The problem's window and a step's, beside the names the first would take.
const char* const kProblemAndStepWindows =
    "fluent boolean p := false;\n"
    "fluent boolean __contains_goal_1 := true;\n"
    "fluent boolean g := false;\n"
    "action flash() { duration := 2; [start] p := true; [end] p := false; };\n"
    "action watch() { duration := 3; [all] contains p; [end] g := true; };\n"
    "[all] contains p;\n"
    "goal [end] g and __contains_goal_1;\n";

const char* const kProblemWindowAtStart =
    "fluent boolean p := false;\n"
    "fluent boolean g := false;\n"
    "action a() { duration := 1; [end] p := true; [end] g := true; };\n"
    "[start, start] contains not p;\n"
    "goal [end] g;\n";

const char* const kProblemWindowInside =
    "fluent boolean p := false;\n"
    "fluent boolean g := false;\n"
    "action flash() { duration := 2; [start] p := true; [end] p := false; [end] g := true; };\n"
    "[5, 5] contains p;\n"
    "goal [end] g;\n";

const char* const kStepWindowOfOneInstant =
    "fluent boolean p := false;\n"
    "fluent boolean g := false;\n"
    "action flash() { duration := 1; [start] p := true; [end] p := false; };\n"
    "action a() { duration := 2; [start + 1, start + 1] contains p; [end] contains not p; [end] g := true; };\n"
    "goal [end] g;\n";

// A step watching for p, made true at 1 and kept, over a window from start
// + 1 to end - 1 (or from end - 1 to start + 1), which holds one instant at
// duration 2; its duration constraints are given.
#define WATCH_FROM_ONE(durations, window)                                                 \
    "fluent boolean p := false;\n"                                                        \
    "fluent boolean g := false;\n"                                                        \
    "action on() { duration := 1; [end] p := true; };\n"                                  \
    "action watch() { " durations " " window " contains p; [end] g := true; };\n"         \
    "goal [end] g;\n"

// Duration 2 only: the window is the instant start + 1.
const char* const kWindowOfOneInstantAtTheOnlyDuration =
    WATCH_FROM_ONE("duration >= 1; duration <= 2;", "[start + 1, end - 1]");
// Duration 2 or more: at 2 the window is one instant, above it an interval.
const char* const kWindowOfOneInstantAtTheLeastDuration =
    WATCH_FROM_ONE("duration >= 1; duration <= 5;", "[start + 1, end - 1]");
// Duration 2 or less: from end - 1 to start + 1.
const char* const kWindowOfOneInstantAtTheGreatestDuration =
    WATCH_FROM_ONE("duration >= 1; duration <= 5;", "[end - 1, start + 1]");
// Two windows, of one instant at 2 and at 4.
const char* const kWindowsOfOneInstantAtBothEnds =
    "fluent boolean p := false;\n"
    "fluent boolean g := false;\n"
    "action on() { duration := 1; [end] p := true; };\n"
    "action watch() { duration >= 1; duration <= 5; [start + 1, end - 1] contains p; "
    "[end - 2, start + 2] contains p; [end] g := true; };\n"
    "goal [end] g;\n";
// A window that keeps its lower end out holds no instant at 2: nothing to split.
const char* const kLeftOpenWindowAboveItsLeastDuration =
    WATCH_FROM_ONE("duration >= 1; duration <= 5;", "(start + 1, end - 1]");
// Durations that are no numbers. Uncertain from 2 (or up to 2): every run
// must meet the window, which the run of 2 holds at the instant start + 1.
const char* const kWindowOfOneInstantAtTheLeastUncertainDuration =
    WATCH_FROM_ONE("duration :in [2, 3];", "[start + 1, end - 1]");
const char* const kWindowOfOneInstantAtTheGreatestUncertainDuration =
    WATCH_FROM_ONE("duration :in [1.5, 2];", "[end - 1, start + 1]");
// Uncertain above 2: the window is never one instant.
const char* const kUncertainDurationAboveTheWindowsInstant =
    WATCH_FROM_ONE("duration :in [2.5, 3];", "[start + 1, end - 1]");
// Bounded by a fluent, which the step reads at its start (the forward
// planner takes a bound only from a fluent no step writes).
const char* const kWindowOfOneInstantUnderAFluentBound =
    WATCH_FROM_ONE("duration >= 1; duration <= k;", "[start + 1, end - 1]") "fluent integer k := 2;\n";
const char* const kWindowOfOneInstantUnderARaisedFluentBound =
    "fluent boolean p := false;\n"
    "fluent boolean g := false;\n"
    "fluent integer k := 2;\n"
    "action on() { duration := 1; [end] p := true; };\n"
    "action raise() { duration := 1; [end] k := 4; };\n"
    "action watch() { duration >= 1; duration <= k; [start + 1, end - 1] contains p; [start] k > 2; "
    "[end] g := true; };\n"
    "goal [end] g;\n";
// Read from a constant with arguments: 2 for the object the goal asks for,
// or 3.
#define WATCH_FOR(d1, d2)                                                                              \
    "type Obj; instance Obj o1, o2;\n"                                                                  \
    "constant integer d(Obj x);\n"                                                                      \
    "d(o1) := " d1 ";\nd(o2) := " d2 ";\n"                                                               \
    "fluent boolean p := false;\n"                                                                      \
    "fluent boolean g(Obj x);\n"                                                                        \
    "[start] forall(Obj x) { g(x) := false; };\n"                                                       \
    "action on() { duration := 1; [end] p := true; };\n"                                               \
    "action watch(Obj x) { duration := d(x); [start + 1, end - 1] contains p; [end] g(x) := true; };\n" \
    "goal [end] g(o1);\n"
const char* const kWindowOfOneInstantAtAConstantDuration = WATCH_FOR("2", "3");
const char* const kWindowOverALongerConstantDuration = WATCH_FOR("3", "2");

// A step watching for p with the window given, beside a step that makes p
// true for 1; the empty conditions compiler keeps the window as it is.
#define WATCH(window)                                                                     \
    "fluent boolean p := false;\n"                                                        \
    "fluent boolean seen := false;\n"                                                     \
    "action flash() { duration := 1; [start] p := true; [end] p := false; };\n"           \
    "action watch() { duration := 3; " window "; [end] seen := true; };\n"                \
    "goal [end] seen;\n"

// A step whose condition on q splits it by its duration, with a window that
// every variant keeps.
const char* const kSplitStepWithWindow =
    "fluent boolean p := false;\n"
    "fluent boolean q := true;\n"
    "fluent boolean seen := false;\n"
    "action flash() { duration := 1; [start] p := true; [end] p := false; };\n"
    "action watch() { duration >= 1; duration <= 4; [start + 1, end - 1] q; (all) contains p; [end] seen := true; };\n"
    "goal [end] seen;\n";

const std::map<std::string, Answer> kNeverRuns = {{"ftp", Answer::NoPlan}, {"smt", Answer::NoPlan}};

const RoundTripCase kContainsCases[] = {
    {"step_window_all_empty_conditions_compiler", WATCH("[all] contains p"), {"empty-conditions-compiler"}},
    {"step_window_at_end_empty_conditions_compiler", WATCH("[end] contains p"), {"empty-conditions-compiler"}},
    {"step_window_open_empty_conditions_compiler", WATCH("(all) contains p"), {"empty-conditions-compiler"}},
    {"step_window_left_open_empty_conditions_compiler", WATCH("(all] contains p"), {"empty-conditions-compiler"}},
    {"step_window_without_instants_empty_conditions_compiler", WATCH("(start, start] contains p"),
     {"empty-conditions-compiler"}, nullptr, kNeverRuns},
    {"step_window_inside_empty_conditions_compiler", WATCH("[start + 1, end - 1] contains p"),
     {"empty-conditions-compiler"}},
    {"step_window_open_inside_empty_conditions_compiler", WATCH("(start + 1, end) contains p"),
     {"empty-conditions-compiler"}},
    {"step_window_of_a_negation_empty_conditions_compiler", WATCH("[all] contains not p"),
     {"empty-conditions-compiler"}},
    {"step_window_after_partial_order_compiler", WATCH("[all] contains p"),
     {"partial-order-compiler", "empty-conditions-compiler"}},
    {"step_window_after_grounder", WATCH("(start + 1, end) contains p"),
     {"action-grounder", "empty-conditions-compiler"}},
    {"split_step_with_window_empty_conditions_compiler", kSplitStepWithWindow, {"empty-conditions-compiler"}},
    {"step_window_beside_fluent_name", kStepWindowBesideFluentName, {"contains-compiler"}},
    {"step_window_beside_fluent_name_forward_planner_chain", kStepWindowBesideFluentName, kForwardPlannerChain},
    {"step_window_beside_parameter_name", kStepWindowBesideParameterName, {"contains-compiler"}},
    {"step_window_beside_parameter_name_forward_planner_chain", kStepWindowBesideParameterName,
     kForwardPlannerChain},
    {"problem_and_step_windows", kProblemAndStepWindows, {"contains-compiler"}},
    {"problem_window_at_start", kProblemWindowAtStart, {"contains-compiler"}},
    {"problem_window_at_start_forward_planner_chain", kProblemWindowAtStart, kForwardPlannerChain},
    {"problem_window_inside", kProblemWindowInside, {"contains-compiler"}},
    {"step_window_of_one_instant", kStepWindowOfOneInstant, {"contains-compiler"}},
    {"step_window_of_one_instant_forward_planner_chain", kStepWindowOfOneInstant, kForwardPlannerChain},
    {"step_window_of_one_instant_partial_order_compiler", kStepWindowOfOneInstant, {"partial-order-compiler"}},
    {"window_of_one_instant_at_the_only_duration", kWindowOfOneInstantAtTheOnlyDuration, {"contains-compiler"}},
    {"window_of_one_instant_at_the_only_duration_forward_planner_chain", kWindowOfOneInstantAtTheOnlyDuration,
     kForwardPlannerChain},
    {"window_of_one_instant_at_the_least_duration", kWindowOfOneInstantAtTheLeastDuration, {"contains-compiler"}},
    {"window_of_one_instant_at_the_least_duration_forward_planner_chain", kWindowOfOneInstantAtTheLeastDuration,
     kForwardPlannerChain},
    {"window_of_one_instant_at_the_greatest_duration", kWindowOfOneInstantAtTheGreatestDuration,
     {"contains-compiler"}},
    {"windows_of_one_instant_at_both_ends", kWindowsOfOneInstantAtBothEnds, {"contains-compiler"}},
    {"windows_of_one_instant_at_both_ends_forward_planner_chain", kWindowsOfOneInstantAtBothEnds,
     kForwardPlannerChain},
    {"left_open_window_above_its_least_duration", kLeftOpenWindowAboveItsLeastDuration, {"contains-compiler"}},
    {"window_of_one_instant_at_the_least_uncertain_duration", kWindowOfOneInstantAtTheLeastUncertainDuration,
     {"contains-compiler"}},
    {"window_of_one_instant_at_the_greatest_uncertain_duration", kWindowOfOneInstantAtTheGreatestUncertainDuration,
     {"contains-compiler"}},
    {"uncertain_duration_above_the_windows_instant", kUncertainDurationAboveTheWindowsInstant,
     {"contains-compiler"}},
    {"window_of_one_instant_under_a_fluent_bound", kWindowOfOneInstantUnderAFluentBound, {"contains-compiler"}},
    {"window_of_one_instant_under_a_raised_fluent_bound", kWindowOfOneInstantUnderARaisedFluentBound,
     {"contains-compiler"}, nullptr, {{"ftp", Answer::Refused}}},
    {"window_of_one_instant_at_a_constant_duration", kWindowOfOneInstantAtAConstantDuration, {"contains-compiler"}},
    {"window_of_one_instant_at_a_constant_duration_forward_planner_chain", kWindowOfOneInstantAtAConstantDuration,
     kForwardPlannerChain},
    {"window_over_a_longer_constant_duration", kWindowOverALongerConstantDuration, {"contains-compiler"}},
};

RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(ContainsRoundTrip, kContainsCases);

}  // namespace
}  // namespace ruvel::testing
