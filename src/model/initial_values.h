// The check that no fluent of a problem is given two different initial
// values. Every planner and the plan validator refuse such a problem the same
// way, instead of each keeping whichever value it happens to read last.
#pragma once

#include <unordered_map>
#include <vector>

#include "core/node.h"

namespace ruvel {
class Environment;
}

namespace ruvel::model {

class ExpressionFactory;
class ProblemInstanceImpl;

// One value given at the start: the fluent reference it writes (whose
// arguments may read fluents) and the value as written.
struct StartValue {
    Node* target;
    Node* value;
};

// A start value as read: the ground reference it writes and its value,
// folded. When it cannot be read, `unset` is the ground reference it reads
// that has no value, and the other two are null.
struct StartReading {
    Node* reference = nullptr;
    Node* value = nullptr;
    Node* unset = nullptr;
};

// Reads the start values of a problem, each in the values the others give:
// a value (or an argument of its target) that reads another fluent reads
// that fluent's start value, wherever and in whatever order it is written,
// so that `[start] { p := true; q := not p; };` and the same two statements
// written in either order give q false. A value that reads a fluent no start
// value gives, or that reads itself through others (`p := q; q := not p;`),
// cannot be read. Only what a value depends on is read: `p or q` with q true
// is true whether p has a value or not. A value that reads no fluent is
// folded as it is (and is not checked to be a constant). Every consumer
// reads start values so: the planners through the problem's statements
// folded before the search, the validator in its initial state. The result
// has one reading per value, in order. Works with an explicit stack; each
// value is read once, and once more for each fluent it waits for.
std::vector<StartReading> read_start_values(Environment& env, const std::vector<StartValue>& values);

// The value each ground reference of a fluent that nothing writes after the
// start (no statement of an action, of one of its user types' actions, no
// simulated effect and no statement of the problem after 0) holds in every
// state of every plan: its start value, as read_start_values reads it, where
// that is a constant or an instance. Linear in the problem's statements.
std::unordered_map<Node*, Node*> unchanging_values(const ProblemInstanceImpl& problem);

// Whether two folded initial values of one fluent are the same value: the
// same node, or numbers of equal value (1 and 1.0).
bool same_initial_value(const ExpressionFactory& f, Node* a, Node* b);

// Raises InvalidParameterError "Found a double-initialization of fluent: "
// followed by the fluent reference when two of the problem's own statements
// give one ground fluent different values at the start (untimed, at the
// start anchor or at time 0). The same value given more than once is
// accepted, as PDDL initial states may list a fact twice; values are compared
// after folding constants, so that 1 and 1.0 are the same, and a value that
// reads a fluent is the same value only as the same expression (`[start] a
// := false; [start] a := a;` gives two values). A quantified statement counts
// as its instances (each value it gives, beside the values other statements
// give). A statement whose target's arguments read fluents (`seen(pos) :=
// true` with pos given l1) gives its value to the reference they read to in
// the start values, as read_start_values reads them for the planners and the
// validator, so that it is compared as the statement written out
// (`seen(l1) := true`); one whose arguments cannot be read is not compared.
// Linear in the number of statements and instances.
void refuse_double_initialization(const ProblemInstanceImpl& problem);

}  // namespace ruvel::model
