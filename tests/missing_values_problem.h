// A problem for the tests of what has no value: `a2` then `b` reach the
// goal `g` (kMissingValuesOtherWay), beside a divisor of 0 through each kind
// of name (`z`, `rr.w`, `r1.w`, `cap(l1)`, `cap(rr.home)`, `zf`) and a
// constant without a value (`unset`); `cap(l3)` has no entry. A test adds
// the statement it tries.
#pragma once

namespace ruvel::testing {

inline constexpr const char* kMissingValuesBase = R"(
type L;
instance L l1, l2, l3;
type R with { constant L home; constant integer w; };
instance R r1, r2;
r1.home := l1;
r2.home := l2;
r1.w := 0;
r2.w := 2;
constant R rr := r1;
constant integer z := 0;
constant integer cap(L x);
cap(l1) := 0;
cap(l2) := 2;
constant integer unset;
fluent float zf := 0;
fluent float f := 0;
fluent float h;
fluent boolean g := false;
action a2() { duration := 3; [end] f := 3; };
action b() { duration := 1; [start] f == 3; [end] g := true; };
goal [end] g;
)";

inline constexpr const char* kMissingValuesOtherWay = "0: a2() [3]\n301/100: b() [1]\n";

}  // namespace ruvel::testing
