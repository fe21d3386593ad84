/*
 * Works out the type of an expression node from the types already memoised for its children, and
 * throws when those do not fit the operator. The walk_ methods are called per node kind; most hand
 * over to a shared helper for connectives, comparisons, effects, set operations or references,
 * passing the opening words of the error message. Helpers read children through memoized_value, so
 * a child must have been typed before its parent is visited. Whether two types may meet is decided
 * by compatible_operands, where the first argument is the place and the second the value put
 * there. Effects yield the void type and conditions the boolean type, which is how an enclosing
 * temporal expression accepts both.
 */
#include "model/type_checker.h"

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/assignment_targets.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/set.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

using TypePtr = ExpressionTypeChecker::TypePtr;

bool is_numeric(const TypePtr& t) { return t->is_integer() || t->is_rational(); }

// "TypeCheckingError: " followed by the two texts and the node's text.
[[noreturn]] void refuse(const char* opening, const char* reason, Node* n) {
    // Never returns, so callers go on after a failed test as if it had held, without an else
    // branch.
    throw TypeCheckingError("") << opening << reason << print_expression(n);
}

// The cast is unchecked: test is_set() on the argument before calling this.
const TypePtr& element_type(const TypePtr& set) {
    return static_cast<const SetTypeBase&>(*set).type();
}

// The parameters and type of the fluent or constant a reference names.
template <typename Symbol>
TypePtr check_reference(const ExpressionTypeChecker& checker, Node* n, const Symbol& symbol,
                        const char* opening) {
    const auto& parameters = symbol->parameters();
    // The counts must agree before the loop, which indexes the children by parameter position.
    if (parameters.size() != n->arity)
        throw TypeCheckingError("") << opening << "wrong number of parameters: " << print_expression(n) << " gives "
                                    << n->arity << " where " << symbol->name() << " takes " << parameters.size();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        TypePtr expected = parameters[i]->type();
        const TypePtr& actual = checker.memoized_value(n->child(i));
        // The declared type goes first because it is the place being filled; swapping the two
        // would ask whether the parameter fits the argument.
        if (!checker.compatible_operands(expected, actual, false, n)) {
            throw TypeCheckingError("") << opening << "non-compatible children: " << print_expression(n)
                                        << " type of parameter " << (i + 1) << " is " << actual
                                        << " while it should be " << expected;
        }
    }
    // The arguments are only checked. They do not influence the result, which is the declared type
    // of the symbol.
    return symbol->type();
}

}  // namespace

ExpressionTypeChecker::ExpressionTypeChecker(Environment& env) : ExpressionWalker(env) {
    void_type = std::make_shared<VoidType>();
    interval_type = std::make_shared<IntervalType>();
}

ExpressionTypeChecker::~ExpressionTypeChecker() = default;

// Looping over the children lets one helper serve the single operand of a negation as well as
// longer conjunctions. A node without children passes and is boolean.
TypePtr ExpressionTypeChecker::boolean_connective(Node* n, const char* opening) const {
    for (Node* c : *n) {
        if (!memoized_value(c)->is_boolean()) refuse(opening, "non-boolean operand: ", n);
    }
    return env_.model_factory->make_boolean_type();
}

// Each operand is tested on its own, not against the others, so integers and rationals may be
// mixed: 1 < 1/2 is well typed.
TypePtr ExpressionTypeChecker::comparison(Node* n, const char* opening) const {
    for (Node* c : *n) {
        if (!is_numeric(memoized_value(c))) refuse(opening, "non-numeric operand: ", n);
    }
    return env_.model_factory->make_boolean_type();
}

TypePtr ExpressionTypeChecker::effect(Node* n, const char* opening) const {
    // Only what holds a value can be given one: a fluent, a constant (where
    // it is initialised) and, by an assignment, an action's duration.
    const AssignmentTarget target = assignment_target(env_.expression_factory, n->child(0));
    // The target is judged before the types, so a value given to something that cannot hold one is
    // reported as such even when both types agree. A duration passes for an assignment but not for
    // an increase or decrease.
    if (target == AssignmentTarget::Other ||
        (target == AssignmentTarget::Duration && !env_.expression_factory.is_assign(n))) {
        refuse("Only a fluent can be assigned a value: ", "", n);
    }
    // Child 0 is the target and child 1 the value, matching the place-then-value order of
    // compatible_operands.
    if (!compatible_operands(memoized_value(n->child(0)), memoized_value(n->child(1)), false, n)) {
        refuse(opening, "non-compatible operands: ", n);
    }
    // An effect has no value of its own. Void is what walk_temporal_expression accepts beside
    // boolean, so an effect can be given a time.
    return void_type;
}

TypePtr ExpressionTypeChecker::set_operation(Node* n) const {
    const TypePtr& first = memoized_value(n->child(0));
    const TypePtr& second = memoized_value(n->child(1));
    // Must come before element_type, whose cast relies on both operands being sets.
    if (!first->is_set() || !second->is_set()) refuse("Found an expression having ", "non-compatible operands: ", n);
    const TypePtr& e1 = element_type(first);
    const TypePtr& e2 = element_type(second);
    // Sets of user types meet along the hierarchy: the elements of both are
    // values of their common type, and an intersection holds values of the
    // narrower one.
    if (e1->is_user_defined() && e2->is_user_defined()) {
        TypePtr common = common_user_type(e1, e2);
        if (!common) refuse("Found an expression having ", "non-compatible operands: ", n);
        // A difference only removes elements from the left operand, so its type stands even when
        // the right one has a wider or narrower element type.
        if (env_.expression_factory.is_difference(n)) return first;
        // If Robot derives from Vehicle, the common type of set(Vehicle) and set(Robot) is
        // Vehicle, which is e1, so the intersection gets the type of the second operand,
        // set(Robot). With two sibling types the common type is neither operand's, and the line
        // below builds a set of it.
        if (env_.expression_factory.is_intersection(n) && (common == e1 || common == e2))
            return common == e1 ? second : first;
        // An operand's type is reused when its elements already have the common type. Comparing
        // pointers is enough because the model factory keeps one object per distinct type.
        return common == e1 ? first : common == e2 ? second : env_.model_factory->make_set_type(common);
    }
    // Reached when at least one element type is not a user type, which includes the empty set on
    // either side.
    if (!compatible_operands(first, second, false, n)) refuse("Found an expression having ", "non-compatible operands: ", n);
    // The empty set constant has elements of the void type: the other operand
    // tells the type of the result.
    return e1->is_void() ? second : first;
}

TypePtr ExpressionTypeChecker::always_boolean(Node*) const { return env_.model_factory->make_boolean_type(); }

TypePtr ExpressionTypeChecker::always_rational(Node*) const { return env_.model_factory->make_rational_type(); }

// The opening and the reason join into one sentence: "Found an and having a " and "non-boolean
// operand: " are followed by the printed node.
TypePtr ExpressionTypeChecker::walk_and(Node* n) const { return boolean_connective(n, "Found an and having a "); }
TypePtr ExpressionTypeChecker::walk_or(Node* n) const { return boolean_connective(n, "Found an or having a "); }
TypePtr ExpressionTypeChecker::walk_not(Node* n) const { return boolean_connective(n, "Found a not having a "); }
TypePtr ExpressionTypeChecker::walk_imply(Node* n) const {
    return boolean_connective(n, "Found an imply having a ");
}
TypePtr ExpressionTypeChecker::walk_iff(Node* n) const { return boolean_connective(n, "Found an iff having a "); }

TypePtr ExpressionTypeChecker::walk_equals(Node* n) const {
    // Passing true selects the rules for an equality, where neither side is a place to be filled.
    // Disjoint ranges such as integer [0, 1] and integer [5, 6] then give a warning.
    if (!compatible_operands(memoized_value(n->child(0)), memoized_value(n->child(1)), true, n)) {
        refuse("Found an equality having ", "non-compatible operands: ", n);
    }
    return env_.model_factory->make_boolean_type();
}

TypePtr ExpressionTypeChecker::walk_lt(Node* n) const { return comparison(n, "Found a '<' having a "); }
TypePtr ExpressionTypeChecker::walk_le(Node* n) const { return comparison(n, "Found a '<=' having a "); }
TypePtr ExpressionTypeChecker::walk_gt(Node* n) const { return comparison(n, "Found a '>' having a "); }
TypePtr ExpressionTypeChecker::walk_ge(Node* n) const { return comparison(n, "Found a '>=' having a "); }

TypePtr ExpressionTypeChecker::walk_times(Node* n) const { return arithmetic(n, ArithmeticKind::Times); }
TypePtr ExpressionTypeChecker::walk_plus(Node* n) const { return arithmetic(n, ArithmeticKind::Plus); }
TypePtr ExpressionTypeChecker::walk_div(Node* n) const { return arithmetic(n, ArithmeticKind::Div); }
TypePtr ExpressionTypeChecker::walk_minus(Node* n) const { return arithmetic(n, ArithmeticKind::Minus); }

// An element belongs to a set of its own type or of a type it derives from.
TypePtr ExpressionTypeChecker::walk_in(Node* n) const {
    const TypePtr& element = memoized_value(n->child(0));
    const TypePtr& set = memoized_value(n->child(1));
    bool accepted = false;
    if (set->is_set()) {
        const TypePtr& e = element_type(set);
        // Numeric ranges are not compared: 7 in a set(integer [1, 2]) is well typed and simply
        // does not hold. An empty set has void elements and accepts an element of any type. For
        // user types the set's element type is passed as the place, so a derived type fits a set
        // of its base but not the reverse.
        accepted = e.get() == element.get() || e->is_void() || (e->is_integer() && element->is_integer()) ||
                   (e->is_rational() && element->is_rational()) ||
                   (e->is_user_defined() && element->is_user_defined() && compatible_operands(e, element, false, n));
    }
    if (!accepted) refuse("Found an expression having ", "non-compatible operands: ", n);
    return env_.model_factory->make_boolean_type();
}

TypePtr ExpressionTypeChecker::walk_subset(Node* n) const {
    // Called for its refusal of unfit operands; the set type it returns is dropped, as a subset
    // test is boolean.
    set_operation(n);
    return env_.model_factory->make_boolean_type();
}

TypePtr ExpressionTypeChecker::walk_union(Node* n) const { return set_operation(n); }
TypePtr ExpressionTypeChecker::walk_intersection(Node* n) const { return set_operation(n); }
TypePtr ExpressionTypeChecker::walk_difference(Node* n) const { return set_operation(n); }

TypePtr ExpressionTypeChecker::walk_assign(Node* n) const { return effect(n, "Found an assign having "); }
TypePtr ExpressionTypeChecker::walk_increase(Node* n) const { return effect(n, "Found an increase having "); }
TypePtr ExpressionTypeChecker::walk_decrease(Node* n) const { return effect(n, "Found an decrease having "); }

TypePtr ExpressionTypeChecker::walk_in_assign(Node* n) const {
    // The target and the interval have different kinds of type, so compatible_operands is not
    // used; each side is tested for its own kind.
    if (!memoized_value(n->child(0))->is_rational() || !memoized_value(n->child(1))->is_interval()) {
        refuse("Found an :in assign having ", "non-compatible operands: ", n);
    }
    return void_type;
}

TypePtr ExpressionTypeChecker::walk_interval(Node* n) const {
    for (Node* bound : *n) {
        if (!is_numeric(memoized_value(bound))) refuse("Found an interval having a ", "non-numeric bound: ", n);
    }
    return interval_type;
}

TypePtr ExpressionTypeChecker::walk_temporal_expression(Node* n) const {
    if (!memoized_value(n->child(0))->is_interval()) {
        refuse("Found a temporal expression having ", "a non-interval as first operand: ", n);
    }
    const TypePtr& body = memoized_value(n->child(1));
    if (!body->is_boolean() && !body->is_void()) {
        refuse("Found a temporal expression having ", "a non-boolean and non-void as second operand: ", n);
    }
    // Passing the body's type on keeps a timed condition boolean and a timed effect void, so the
    // surrounding expression can still tell them apart.
    return body;
}

TypePtr ExpressionTypeChecker::walk_contains(Node* n) const {
    if (!memoized_value(n->child(0))->is_interval()) {
        refuse("Found a containment expression having ", "a non-interval as first operand: ", n);
    }
    // The second operand is optional, so the arity is tested before child 1 is read.
    if (n->arity > 1 && !is_numeric(memoized_value(n->child(1)))) {
        refuse("Found a containment expression having ", "a non-numeric as second operand: ", n);
    }
    // Being an interval itself, a containment can serve as the first operand of another
    // containment or of a temporal expression.
    return interval_type;
}

TypePtr ExpressionTypeChecker::walk_start(Node* n) const { return always_rational(n); }
TypePtr ExpressionTypeChecker::walk_end(Node* n) const { return always_rational(n); }
TypePtr ExpressionTypeChecker::walk_duration(Node* n) const { return always_rational(n); }
TypePtr ExpressionTypeChecker::walk_time(Node* n) const { return always_rational(n); }
TypePtr ExpressionTypeChecker::walk_label_reference(Node* n) const { return always_rational(n); }

TypePtr ExpressionTypeChecker::walk_true(Node* n) const { return always_boolean(n); }
TypePtr ExpressionTypeChecker::walk_false(Node* n) const { return always_boolean(n); }
TypePtr ExpressionTypeChecker::walk_action_status_is(Node* n) const { return always_boolean(n); }

TypePtr ExpressionTypeChecker::walk_integer_constant(Node* n) const {
    const integer& c = env_.expression_factory.get_integer_constant(n);
    // Both bounds are the constant, so 3 has the type integer [3, 3]. These one-point ranges are
    // what numeric_span widens for {1, 2} to integer [1, 2].
    return env_.model_factory->make_integer_type(c, c);
}

TypePtr ExpressionTypeChecker::walk_rational_constant(Node* n) const {
    const rational& c = env_.expression_factory.get_rational_constant(n);
    return env_.model_factory->make_rational_type(c, c);
}

// Numbers take the type spanning every element's range, so the order of the
// elements does not matter: {1, 2} is a set(integer [1, 2]) and {1, 1/2} a
// set(float [1/2, 1]). Other elements take the first element's type, and
// every later element must fit it; objects take their common type.
TypePtr ExpressionTypeChecker::walk_set_constant(Node* n) const {
    // Returns before child 0 is read. The void element type marks the set as empty for
    // set_operation and walk_in, which let it meet sets and elements of other types.
    if (n->arity == 0) return env_.model_factory->make_set_type(void_type);
    // A copy rather than a reference, since the loop below replaces it as the common type widens.
    TypePtr element = memoized_value(n->child(0));
    if (is_numeric(element)) {
        element = numeric_span(n);
        if (!element) refuse("Found an expression having ", "non-compatible operands: ", n);
        return env_.model_factory->make_set_type(element);
    }
    for (std::size_t i = 1; i < n->arity; ++i) {
        const TypePtr& next = memoized_value(n->child(i));
        // Objects take the nearest type of which all are values.
        TypePtr common = element->is_user_defined() ? common_user_type(element, next) : nullptr;
        // With Robot and Drone both derived from Vehicle, a set of one of each starts as Robot and
        // becomes Vehicle at the second element; later elements are then measured against Vehicle.
        // Without a common type the element type stays as it is and the next element has to fit
        // it.
        if (common) {
            element = common;
        } else if (!compatible_operands(element, next, false, n)) {
            refuse("Found an expression having ", "non-compatible operands: ", n);
        }
    }
    return env_.model_factory->make_set_type(element);
}

// The expression after the dot decides the type; child 0 is not consulted here.
TypePtr ExpressionTypeChecker::walk_dot(Node* n) const { return memoized_value(n->child(1)); }

// The result does not depend on the node, and being void it can stand as the body of a temporal
// expression.
TypePtr ExpressionTypeChecker::walk_forall(Node*) const { return void_type; }

TypePtr ExpressionTypeChecker::walk_unresolved_symbol(Node* n) const {
    // Both paths throw, because a symbol still unresolved at typing has no type to give; "*" only
    // gets a message of its own.
    if (env_.expression_factory.get_name_from_unresolved_symbol(n) == "*") {
        throw InternalError("Symbol '*' used in a not allowed position");
    }
    throw InternalError("Not implemented 'unresolved_symbol': ") << print_expression(n);
}

TypePtr ExpressionTypeChecker::walk_fluent_reference(Node* n) const {
    return check_reference(*this, n, env_.expression_factory.get_fluent_from_reference(n),
                           "Found a fluent reference having ");
}

TypePtr ExpressionTypeChecker::walk_constant_reference(Node* n) const {
    return check_reference(*this, n, env_.expression_factory.get_constant_from_reference(n),
                           "Found a constant reference having ");
}

TypePtr ExpressionTypeChecker::walk_parameter_reference(Node* n) const {
    return env_.expression_factory.get_parameter_from_reference(n)->type();
}

TypePtr ExpressionTypeChecker::walk_instance_reference(Node* n) const {
    return env_.expression_factory.get_instance_from_reference(n)->type();
}

}  // namespace ruvel::model
