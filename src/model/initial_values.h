// The check that no fluent of a problem is given two different initial
// values. Every planner and the plan validator refuse such a problem the same
// way, instead of each keeping whichever value it happens to read last.
#pragma once

namespace ruvel::model {

class ProblemInstanceImpl;

// Raises InvalidParameterError "Found a double-initialization of fluent: "
// followed by the fluent reference when two of the problem's own statements
// give one ground fluent different values at the start (untimed, at the
// start anchor or at time 0). The same value given more than once is
// accepted, as PDDL initial states may list a fact twice; values are compared
// after folding constants, so that 1 and 1.0 are the same. A quantified
// statement counts as its instances (each value it gives, beside the values
// other statements give). Statements whose fluent arguments or values are
// not constants (expressions over fluents) are not compared. Linear in the
// number of statements and instances.
void refuse_double_initialization(const ProblemInstanceImpl& problem);

}  // namespace ruvel::model
