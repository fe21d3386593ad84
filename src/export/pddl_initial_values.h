// PDDL's initial state is closed: a predicate it does not list is false. A
// Boolean fluent reference without an initial value is unusable until it is
// set, so a condition that only holds it (p, or p among the conjuncts of a
// condition) fails alike in both readings, but one that reads it otherwise
// (not p, p or q, p == q, q := p) would hold in PDDL where it does not here.
//
// A PDDL initial value is a fact or a number: an expression there is read by
// no PDDL reader, and a number is a decimal literal, so a fraction such as
// 1/3, which has no exact decimal, cannot be an initial value.
#pragma once

#include <memory>

namespace ruvel {

namespace model {
class ProblemInstanceImpl;
}  // namespace model

// `problem` with every write without a time given the start as its time, as
// every planner reads it: an assignment of the problem (`f := true;`, an
// initial value) becomes `[start] f := true`, and one of an action
// (`g := true;` beside `duration := 1;`) `[start] g := true`, increases and
// decreases likewise. `problem` itself when it has none.
std::shared_ptr<model::ProblemInstanceImpl> with_untimed_writes_at_start(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem);

// Raises InvalidParameterError "The fluent reference p(o2) has no initial
// value, which PDDL would make false, and [start] (not p(x)) reads it" for
// the first Boolean fluent (in name order) that a condition, goal or effect
// value reads otherwise than as a plain conjunct and that has a reference
// without an initial value.
void check_unset_predicates(const model::ProblemInstanceImpl& problem);

// `problem` with every initial value at the start given the value it is
// written with, its value folded to a constant: a Boolean, or a number with
// an exact decimal form (`problem` itself when none changes). Raises
// InvalidParameterError "The initial value [start] (x := y) cannot be
// written in PDDL: ..." for the first one (in serial order) that folds to no
// such value.
std::shared_ptr<model::ProblemInstanceImpl> settle_initial_values(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem);

}  // namespace ruvel
