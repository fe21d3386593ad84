// What the left side of an assignment, increase or decrease may be: a fluent
// anywhere; the duration of an action in that action; a constant only where
// its value is given (the constant initialisations of a reader, the values a
// constant is made with). Anything else (an instance, a parameter, a number,
// an expression) holds no value that could change.
#pragma once

#include "core/node.h"

namespace ruvel::model {

class ExpressionFactory;

// What the target of an assign, increase or decrease names.
enum class AssignmentTarget {
    Fluent,      // a fluent reference, or a member access to one
    Constant,    // a constant reference, or a member access to one
    Duration,    // the duration anchor
    Unresolved,  // a name not bound yet: what it names is not known
    Other,
};

AssignmentTarget assignment_target(const ExpressionFactory& f, Node* target);

// Where a statement stands, which decides what it may assign.
enum class StatementPlace {
    // A statement of an action: its duration may be assigned, a constant
    // may not.
    Action,
    // A top-level statement of a problem read from text, whose constant
    // initialisations have been taken out.
    ReadProblem,
    // A top-level statement of a problem built by calls, whose constants
    // hold their values from the start.
    BuiltProblem,
};

// Raises TypeCheckingError naming `statement` when an assignment, increase
// or decrease of it gives a value to something that cannot take one in
// `place`: "Only a fluent can be assigned a value: S" for an instance, a
// parameter or any other expression, and a text that says where a duration
// or a constant is given its value for those. Only the assignments that a
// well-typed statement can hold are looked at, the ones under its timings
// and quantifiers; one elsewhere is refused by the type checker. Targets
// whose names are not resolved are left to the resolver.
void refuse_unassignable_targets(const ExpressionFactory& f, Node* statement, StatementPlace place);

}  // namespace ruvel::model
