// The statements a quantified statement stands for. A statement that is a
// forall, or a forall under one temporal annotation, becomes one statement
// per combination of values of the quantified parameters (the first
// parameter varying fastest), with the parameters replaced by the values and
// the annotation carried to each. A forall among those statements, bare or
// under an annotation of its own, is expanded the same way at every depth,
// so that no forall is left standing as a statement.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "core/node.h"
#include "model/expression_scope.h"

namespace ruvel::model {

class ExpressionFactory;
class ProblemInstanceImpl;

// Whether `statement` is a forall or a forall under a temporal annotation.
bool is_quantified_statement(const ExpressionFactory& ef, Node* statement);

// The statements that replace `statement`, a statement of `problem` or of one
// of its actions: itself alone when it is not quantified; none when some
// domain is empty. Raises InternalError "The forall expression has a double
// interval definition: " when a statement under an annotated forall has an
// annotation of its own, and the domain errors of FiniteDomain for a
// parameter whose values cannot be listed. Works with an explicit stack;
// linear in the size of the result. With `written_as`, records each made
// statement's body statement as written in the forall (under the forall's
// annotation when it took that), for messages to name.
std::vector<Node*> expand_forall(const ProblemInstanceImpl& problem, Node* statement,
                                 std::unordered_map<Node*, Node*>* written_as = nullptr);

// The first of `statements`, or of the statements inside a forall among them
// at any depth (bare or under an annotation), for which `test` holds, as
// written (its parameters not replaced); null when none does. The foralls
// are not expanded: each statement is tested once.
Node* find_statement(const ExpressionFactory& ef, const Statements& statements,
                     const std::function<bool(Node*)>& test);

}  // namespace ruvel::model
