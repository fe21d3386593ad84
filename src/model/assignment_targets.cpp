/*
 * Sorts the target of an assignment, increase or decrease into a kind, and refuses the statement
 * when that kind cannot take a value where it stands. A walk down the statement finds its
 * assignments, classifies each target and looks up the refusal text for that kind and place. The
 * first text found is thrown with the whole statement printed after it.
 */
#include "model/assignment_targets.h"

#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"

namespace ruvel::model {

AssignmentTarget assignment_target(const ExpressionFactory& f, Node* target) {
    // A member access gives a value to its member.
    if (f.is_scoping(target)) target = target->child(1);
    // Only one member access is stripped, so these tests see the member itself and not the object
    // before it.
    if (f.is_fluent_reference(target)) return AssignmentTarget::Fluent;
    if (f.is_constant_reference(target)) return AssignmentTarget::Constant;
    if (f.is_duration_anchor(target)) return AssignmentTarget::Duration;
    if (f.is_unresolved_symbol(target)) return AssignmentTarget::Unresolved;
    return AssignmentTarget::Other;
}

namespace {

// The text that refuses an assignment to `target` in `place`, or null when
// it may stand there.
const char* refusal(AssignmentTarget target, bool plain_assignment, StatementPlace place) {
    switch (target) {
        case AssignmentTarget::Fluent:
        case AssignmentTarget::Unresolved:
            return nullptr;
        case AssignmentTarget::Duration:
            // An increase or decrease of the duration leaves the switch and gets the general text,
            // even in an action; only a plain assignment goes on to the test of the place.
            if (!plain_assignment) break;
            return place == StatementPlace::Action ? nullptr : "Only an action's duration can be assigned a value: ";
        case AssignmentTarget::Constant:
            switch (place) {
                case StatementPlace::Action:
                    return "It is allowed to assign a value to a constant only in the top level scope: ";
                case StatementPlace::ReadProblem:
                    return "A constant is given its value only by an initialisation at the top level "
                           "(c := v, [start] c := v or [0] c := v): ";
                case StatementPlace::BuiltProblem:
                    return "A constant takes its values when it is made, not from a statement: ";
            }
            break;
        case AssignmentTarget::Other:
            break;
    }
    return "Only a fluent can be assigned a value: ";
}

}  // namespace

void refuse_unassignable_targets(const ExpressionFactory& f, Node* statement, StatementPlace place) {
    // Down the timings and quantifiers only: an assignment has no other place
    // in a statement that is boolean or void.
    std::vector<Node*> pending{statement};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (f.is_temporal_expression(n)) {
            pending.push_back(n->child(1));
        } else if (f.is_forall(n)) {
            // All children go on the stack; those that are no timing, quantifier or assignment
            // match no branch when popped and are dropped.
            pending.insert(pending.end(), n->begin(), n->end());
        } else if (f.is_assign(n) || f.is_increase(n) || f.is_decrease(n)) {
            const char* text = refusal(assignment_target(f, n->child(0)), f.is_assign(n), place);
            if (text != nullptr) throw TypeCheckingError(text) << print_expression(statement);
        }
    }
}

}  // namespace ruvel::model
