// The check that no fluent of a problem is given two different initial
// values. Every planner and the plan validator refuse such a problem the same
// way, instead of each keeping whichever value it happens to read last.
#pragma once

#include "core/node.h"

namespace ruvel::model {

class ExpressionFactory;
class ProblemInstanceImpl;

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
// give). Statements whose fluent arguments are not values (read from
// fluents) are not compared. Linear in the number of statements and
// instances.
void refuse_double_initialization(const ProblemInstanceImpl& problem);

}  // namespace ruvel::model
