// Problems whose compiled or written forms were once read another way: a set
// assignment under a quantifier, a condition that grounding makes constant,
// and implications. Every planner variant gives the same answer, and each
// plan is checked as in agreement_fixture.h.
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

TEST(WrittenFormsAgreement, CompiledFormsKeepTheirMeaning) {
    const AgreementCase cases[] = {
        {"a set emptied under a quantifier",
         R"(
type Obj; instance Obj o1, o2;
fluent set(Obj) held(Obj k);
[start] forall(Obj v) { held(v) := {}; };
action take(Obj x, Obj y) { duration := 1; [start] not (y in held(x)); [end] held(x) := held(x) union {y}; };
goal [end] o2 in held(o1);
)",
         {Answer::Plan},
         {},
         {{"0: take(o1, o2) [1]\n", true}, {"0: take(o1, o1) [1]\n", false}}},
        {"a condition on a constant set",
         R"(
type Obj; instance Obj o1, o2;
constant set(Obj) spare := {o2};
fluent boolean g(Obj x);
[start] g(o1) := false; [start] g(o2) := false;
action go(Obj x) { duration := 1; [start] x in spare; [end] g(x) := true; };
goal [end] g(o2) and o2 in spare;
)",
         {Answer::Plan},
         {},
         {{"0: go(o2) [1]\n", true}, {"0: go(o1) [1]\n0: go(o2) [1]\n", false}}},
        {"a goal on a constant set that never holds",
         R"(
type Obj; instance Obj o1, o2;
constant set(Obj) spare := {o2};
fluent boolean g := false;
action go(Obj x) { duration := 1; [end] g := true; };
goal [end] g and o1 in spare;
)",
         {Answer::NoPlan},
         {},
         {{"0: go(o1) [1]\n", false}}},
        {"an implication",
         R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean g := false;
action a() { duration := 1; [start] q implies p; [end] g := true; };
action b() { duration := 1; [start] p implies q; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}, {"0: b() [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

}  // namespace
}  // namespace ruvel::testing
