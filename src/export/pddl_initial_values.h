// PDDL's initial state is closed: a predicate it does not list is false. A
// Boolean fluent reference without an initial value is unusable until it is
// set, so a condition that only holds it (p, or p among the conjuncts of a
// condition) fails alike in both readings, but one that reads it otherwise
// (not p, p or q, p == q, q := p) would hold in PDDL where it does not here.
#pragma once

namespace ruvel {

namespace model {
class ProblemInstanceImpl;
}

// Raises InvalidParameterError "The fluent reference p(o2) has no initial
// value, which PDDL would make false, and [start] (not p(x)) reads it" for
// the first Boolean fluent (in name order) that a condition, goal or effect
// value reads otherwise than as a plain conjunct and that has a reference
// without an initial value.
void check_unset_predicates(const model::ProblemInstanceImpl& problem);

}  // namespace ruvel
