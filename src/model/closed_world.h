// PDDL's closed world. A boolean fluent read from PDDL is false at the start
// wherever no start statement sets it (FluentImpl::closed_world). The problem
// holds no statement for such a fact: a predicate over n objects has n^k of
// them, and a problem of a thousand objects would hold a million statements
// that no planner needs. Consumers that read initial values give a fact
// without one unset_start_value; the statements are written out only where
// they are listed one by one or printed, as they read in a problem that
// states them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/node.h"

namespace ruvel {
class Environment;
}

namespace ruvel::model {

class ExpressionFactory;
class FluentImpl;
class ProblemInstanceImpl;

// How a consumer takes a problem with closed-world fluents: with the
// statements their closed world stands for written out (what a consumer that
// reads every initial value as a statement needs), or kept as the fluents'
// mark, for a consumer that reads unset_start_value itself and keeps the
// mark on every fluent it makes from one.
enum class ClosedWorld { written_out, kept };

// `problem` as a consumer taking it `as` reads it (with_closed_world_written_out
// for ClosedWorld::written_out); null stays null.
std::shared_ptr<ProblemInstanceImpl> taken_as(const std::shared_ptr<ProblemInstanceImpl>& problem, ClosedWorld as);

// The value a ground fact of `fluent` has at the start when no start
// statement gives it one: false for a closed-world boolean fluent, null (no
// value) for any other.
Node* unset_start_value(ExpressionFactory& ef, const FluentImpl& fluent);

// Whether a fluent of the problem is a closed-world boolean fluent.
bool has_closed_world(const ProblemInstanceImpl& problem);

// Appends to `statements` the statement `[start] f(args) := false` for every
// ground fact of a boolean fluent of `problem` that `closes` accepts and that
// no statement `[start] f(args) := v` among `statements` sets: fluent by
// fluent in the problem's order, the first argument changing fastest. The
// problem must be flat and held by a shared owner. Linear in the ground
// facts of those fluents and the statements.
void append_unset_facts(Environment& env, ProblemInstanceImpl& problem, std::vector<Node*>& statements,
                        const std::function<bool(const FluentImpl&)>& closes);

// The problem's statements with those its closed world stands for, in the
// order of their nodes (the problem's own first, as they were made before
// the others): what the problem prints and lists.
std::vector<Node*> written_out_statements(ProblemInstanceImpl& problem);

// The problem with the statements its closed world stands for among its own,
// for consumers that read every initial value as a statement; the problem
// itself when there are none. The result keeps the problem's members, label
// orderings, metrics and the marks of its reading (files, names).
std::shared_ptr<ProblemInstanceImpl> with_closed_world_written_out(
    const std::shared_ptr<ProblemInstanceImpl>& problem);

}  // namespace ruvel::model
