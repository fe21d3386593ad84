// Types without values, run through every planner variant: an action with a
// parameter of such a type never runs, quantifiers over it are vacuous,
// fluents and constants over it have no ground entries, and a fluent whose
// values it would hold is never given one. Nothing else about the problem
// changes.
#include <vector>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The problem texts are string literals, which outlive it as well. Where a case has
// an action over the empty type, another action usually reaches the goal, so a planner that drops
// too much along with the empty type finds no plan.
const std::vector<AgreementCase>& empty_type_cases() {
    // The second case is the exception: use(s) has no value for s and done starts false, so even
    // the empty plan is refused. In the quantifier case mark gets no initial value, yet finish can
    // start, since a forall over nothing holds. In the derived case p1 is a Place but not a Dock,
    // so look never runs while mark(p1) does. In the set case {} is the only value spares can
    // take, so take's condition and the goal's subset both hold. In the cost case the price of -5
    // belongs to no step, which leaves finish at cost 2.
    static const std::vector<AgreementCase> all = {
        {"an action with a parameter of a type without instances",
         R"(
type Spare;
fluent boolean done := false;
action use(Spare s) { duration := 1; };
action finish() { duration := 1; [end] done := true; };
goal [end] done;
)",
         {Answer::Plan},
         {},
         {{"0: finish() [1]\n", true}}},
        {"only such an action reaches the goal",
         R"(
type Spare;
fluent boolean done := false;
action use(Spare s) { duration := 1; [end] done := true; };
goal [end] done;
)",
         {Answer::NoPlan},
         {},
         {{"", false}}},
        {"a fluent and a constant over the type, read and written by such an action",
         R"(
type Spare;
fluent boolean done := false;
fluent boolean mark(Spare s);
constant integer price(Spare s);
price(*) := 3;
action use(Spare s) { duration := 1; [start] price(s) > 1; [start] mark(s) := true; [end] done := true; };
action finish() { duration := 1; [end] done := true; };
goal [end] done;
)",
         {Answer::Plan},
         {},
         {{"0: finish() [1]\n", true}}},
        {"quantifiers over the type in a condition, an effect and a goal",
         R"(
type Spare;
fluent boolean done := false;
fluent boolean mark(Spare s);
action finish() {
    duration := 1;
    [start] forall(Spare s) { mark(s); };
    [end] forall(Spare s) { mark(s) := false; };
    [end] done := true;
};
goal [end] done;
goal [end] forall(Spare s) { mark(s); };
)",
         {Answer::Plan},
         {},
         {{"0: finish() [1]\n", true}}},
        {"fluents whose values would be of the type",
         R"(
type Spare;
type Thing;
instance Thing t1;
fluent Spare holder;
fluent Spare held_by(Thing t);
fluent boolean done := false;
action finish() { duration := 1; [end] done := true; };
goal [end] done;
)",
         {Answer::Plan},
         {},
         {{"0: finish() [1]\n", true}}},
        {"a derived type without instances of a type that has some",
         R"(
type Place;
type Dock < Place;
instance Place p1;
fluent boolean seen(Place x);
[start] seen(p1) := false;
fluent boolean done := false;
action look(Dock d) { duration := 1; [end] seen(d) := true; [end] done := true; };
action mark(Place x) { duration := 1; [start] not seen(x); [end] done := true; };
goal [end] done;
goal [end] forall(Dock d) { seen(d); };
)",
         {Answer::Plan},
         {},
         {{"0: mark(p1) [1]\n", true}}},
        {"members of a type without instances",
         R"(
type Spare with {
    fluent boolean used;
    action poke() { duration := 1; [end] used := true; };
};
fluent boolean done := false;
action finish() { duration := 1; [end] done := true; };
goal [end] done;
goal [end] forall(Spare s) { s.used; };
)",
         {Answer::Plan},
         {},
         {{"0: finish() [1]\n", true}}},
        {"a set over the type",
         R"(
type Spare;
type Item;
instance Item i1;
fluent set(Spare) spares;
fluent set(Item) got;
[start] spares := {};
[start] got := {};
fluent boolean done := false;
action put(Spare s) { duration := 1; [end] spares := spares union {s}; };
action take(Item i) { duration := 1; [start] spares == {}; [end] got := got union {i}; [end] done := true; };
goal [end] done and spares subset {};
)",
         {Answer::Plan},
         {},
         {{"0: take(i1) [1]\n", true}}},
        {"an action cost of such an action, negative and read from a constant over the type",
         R"(
type Spare;
fluent boolean done := false;
constant integer price(Spare s);
price(*) := -5;
action use(Spare s) :: ("cost", price(s)) { duration := 1; [end] done := true; };
action finish() :: ("cost", 2) { duration := 1; [end] done := true; };
goal [end] done;
::("metric", "minimize-action-cost", 1);
)",
         {Answer::Plan},
         {},
         {{"0: finish() [1]\n", true}}},
    };
    return all;
}

// No case names a planner with a different answer, so a planner that refuses one of these
// constructs fails the test, even if the empty type plays no part in its plan. A new case with a
// planner-specific refusal has to list it in the braces after the expected answer.
TEST(EmptyTypesAgreement, EveryPlannerIgnoresWhatHasNoValue) {
    for (const auto& c : empty_type_cases()) expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
