// The problem's own statements timed before time 0, read where a plan
// begins. A plan's first happening is at time 0 or later, so a timed effect
// at a negative time (`[-5] r := true;`, PDDL `(at -5 (r))`) has happened by
// then: the validator applies it after the initial values and before the
// plan, in time order with the others, and the planners plan from the state
// that leaves.
#pragma once

#include <memory>
#include <unordered_map>

#include "core/node.h"

namespace ruvel::model {

class ProblemInstanceImpl;

// The problem with its statements before time 0 folded into its initial
// values, or the problem itself when it has none and no initial value reads
// a fluent. The initial values, read as read_start_values reads them (one
// that reads a fluent is given the value it reads to), then the effects at
// negative times in time order, are applied as the validator applies them
// (the values of one instant read the state before it); the
// fluents they change get their last value as their initial value. A
// condition at a negative time is read in the state at its time, and one
// over an interval from a negative time in every state the interval holds
// before time 0 ([-5, 3] p reads p at -5, after each effect up to 0, and
// then, as [0, 3] p, in the plan). When one of them fails (a condition that
// does not hold, a value that reads a fluent without a value or lies outside
// its type, two writes of one fluent at one instant), no plan can be valid
// and the problem gets the condition `[start] false` instead of its
// statements before time 0. A contains condition met before time 0 is
// dropped; one not met there that goes on past time 0 is kept from time 0.
// `written_as`, when given, receives each statement the result states in
// place of one of the problem's (a window cut at 0, an initial value given
// its value before time 0), mapped to that statement: refusals name the
// problem's statements as written.
std::shared_ptr<ProblemInstanceImpl> fold_statements_before_start(
    const std::shared_ptr<ProblemInstanceImpl>& problem, std::unordered_map<Node*, Node*>* written_as = nullptr);

}  // namespace ruvel::model
