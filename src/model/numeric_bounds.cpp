// Interval arithmetic over the bounds of numeric types: the type checker's
// rules for sums, differences, products, quotients and square roots, and the
// operand test compatible_operands.
#include "model/numeric_bounds.h"

#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/undefined_value.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/set.h"
#include "model/type_checker.h"
#include "model/user_type.h"

namespace ruvel {

// Zero counts as positive here. The flag has no effect on finite results, and the product handles
// a zero factor before it looks at signs.
PossiblyInfiniteRational::PossiblyInfiniteRational(const rational& value)
    : value_(value), infinite_(false), positive_(value >= rational(0)) {}

// The stored 0 is only a filler for an infinite value; num() refuses to hand it out.
PossiblyInfiniteRational::PossiblyInfiniteRational(bool infinite, bool positive)
    : value_(0), infinite_(infinite), positive_(positive) {}

// `infinity(false)` is minus infinity, used for a missing lower bound, and `infinity(true)` is
// plus infinity, for a missing upper one.
PossiblyInfiniteRational PossiblyInfiniteRational::infinity(bool positive) {
    return PossiblyInfiniteRational(true, positive);
}

const rational& PossiblyInfiniteRational::num() const {
    // Callers must test is_infinite() first, as bounded_type and the division rule do.
    if (infinite_) throw InternalError("Accessing num() on an infinite PossiblyInfiniteRational instance");
    return value_;
}

// An infinite operand absorbs a finite one, and two infinities must agree in sign. Interval sums
// add lower to lower and upper to upper, so opposite infinities do not meet there.
PossiblyInfiniteRational PossiblyInfiniteRational::operator+(const PossiblyInfiniteRational& o) const {
    if (!infinite_ && !o.infinite_) return PossiblyInfiniteRational(value_ + o.value_);
    if (infinite_ && o.infinite_) {
        if (positive_ != o.positive_) throw InternalError("Sum between -inf and +inf is not possible");
        return *this;
    }
    return infinite_ ? *this : o;
}

// Here two infinities must differ in sign: -inf minus +inf is -inf, while +inf minus +inf has no
// value and throws. Interval differences subtract an upper bound from a lower one and the reverse,
// which keeps to the permitted case.
PossiblyInfiniteRational PossiblyInfiniteRational::operator-(const PossiblyInfiniteRational& o) const {
    if (!infinite_ && !o.infinite_) return PossiblyInfiniteRational(value_ - o.value_);
    if (infinite_ && o.infinite_) {
        if (positive_ == o.positive_) {
            throw InternalError("Subtraction between -inf and -inf or ")
                << "between +inf and +inf is not possible";
        }
        return *this;
    }
    if (infinite_) return *this;
    // A finite value minus an infinity takes the opposite sign: 5 - (+inf) is -inf.
    return infinity(!o.positive_);
}

PossiblyInfiniteRational PossiblyInfiniteRational::operator*(const PossiblyInfiniteRational& o) const {
    if (!infinite_ && !o.infinite_) return PossiblyInfiniteRational(value_ * o.value_);
    // A zero factor wins over an infinity: the bounds [0, 0] stay [0, 0].
    if (!infinite_ && value_ == rational(0)) return PossiblyInfiniteRational(rational(0));
    if (!o.infinite_ && o.value_ == rational(0)) return PossiblyInfiniteRational(rational(0));
    // No zero factor is left at this point, so the sign rule suffices: equal signs give +inf,
    // different ones -inf.
    return infinity(positive_ == o.positive_);
}

// The divisor must be finite and nonzero, and both are checked before the dividend is looked at.
// An infinite dividend stays infinite, with its sign flipped by a negative divisor.
PossiblyInfiniteRational PossiblyInfiniteRational::operator/(const PossiblyInfiniteRational& o) const {
    if (o.infinite_) throw InternalError("Division having the divisor not finite is not allowed");
    if (o.value_ == rational(0)) throw InternalError(kWrittenZeroDivisor);
    if (infinite_) return infinity(positive_ == o.positive_);
    return PossiblyInfiniteRational(value_ / o.value_);
}

// Returns a reference to one of the two operands, not a copy, so both must outlive the use of the
// result. Between two infinities, +inf wins if either is positive.
const PossiblyInfiniteRational& PossiblyInfiniteRational::max(const PossiblyInfiniteRational& b) const {
    const PossiblyInfiniteRational& a = *this;
    if (a.infinite_ && b.infinite_) return (!a.positive_ || b.positive_) ? b : a;
    if (a.infinite_) return a.positive_ ? a : b;
    if (b.infinite_) return b.positive_ ? b : a;
    return a.value_ >= b.value_ ? a : b;
}

// The mirror of max, with the same reference result: -inf beats everything and +inf loses to any
// finite value.
const PossiblyInfiniteRational& PossiblyInfiniteRational::min(const PossiblyInfiniteRational& b) const {
    const PossiblyInfiniteRational& a = *this;
    if (a.infinite_ && b.infinite_) return (a.positive_ || !b.positive_) ? b : a;
    if (a.infinite_) return a.positive_ ? b : a;
    if (b.infinite_) return b.positive_ ? a : b;
    return a.value_ <= b.value_ ? a : b;
}

}  // namespace ruvel

namespace ruvel::model {

namespace {

using Bound = PossiblyInfiniteRational;
using TypePtr = ExpressionTypeChecker::TypePtr;

// A closed interval with both ends present, possibly infinite, so that the arithmetic needs no
// separate case for a missing bound.
struct BoundPair {
    Bound lower;
    Bound upper;
};

// The optional bounds of a numeric type, as rationals.
struct Range {
    std::optional<rational> lower;
    std::optional<rational> upper;
};

// A type that is neither integer nor rational gives an empty range, the same as an unbounded
// number, so callers check that a type is numeric before relying on the result.
Range range_of(const TypeBase& type) {
    Range r;
    if (const auto* i = dynamic_cast<const IntegerTypeBase*>(&type)) {
        if (i->has_lower_bound()) r.lower = rational(i->lower_bound());
        if (i->has_upper_bound()) r.upper = rational(i->upper_bound());
    } else if (const auto* q = dynamic_cast<const RationalTypeBase*>(&type)) {
        if (q->has_lower_bound()) r.lower = q->lower_bound();
        if (q->has_upper_bound()) r.upper = q->upper_bound();
    }
    return r;
}

// A missing lower bound becomes -inf and a missing upper one +inf: an integer type with only the
// lower bound 3 gives [3, +inf].
BoundPair bounds_of(const TypeBase& type) {
    Range r = range_of(type);
    return {r.lower ? Bound(*r.lower) : Bound::infinity(false), r.upper ? Bound(*r.upper) : Bound::infinity(true)};
}

struct ArithmeticTexts {
    const char* opening;
    const char* inconsistent;
};

// Whole numbers stay as they are; a quotient is truncated toward zero.
integer to_integer(const rational& q) { return q.numerator() / q.denominator(); }

// The integer (or rational) type bounded by the finite ends of `bounds`.
TypePtr bounded_type(ModelFactory& mf, const BoundPair& bounds, bool all_integer) {
    // Infinite ends have no number to read, so each of the four combinations calls its own factory
    // form. In the one-bound calls the flag tells which end the number is: true for the lower,
    // false for the upper.
    bool has_lower = !bounds.lower.is_infinite();
    bool has_upper = !bounds.upper.is_infinite();
    if (has_lower && has_upper) {
        if (all_integer) return mf.make_integer_type(to_integer(bounds.lower.num()), to_integer(bounds.upper.num()));
        return mf.make_rational_type(bounds.lower.num(), bounds.upper.num());
    }
    if (has_lower) {
        if (all_integer) return mf.make_integer_type(to_integer(bounds.lower.num()), true);
        return mf.make_rational_type(bounds.lower.num(), true);
    }
    if (has_upper) {
        if (all_integer) return mf.make_integer_type(to_integer(bounds.upper.num()), false);
        return mf.make_rational_type(bounds.upper.num(), false);
    }
    if (all_integer) return mf.make_integer_type();
    return mf.make_rational_type();
}

// Whether an expression is written as numbers joined by arithmetic alone.
bool numbers_alone(const ExpressionFactory& f, Node* e) {
    // The walk stops at the first node that is neither a number nor one of the four operators, and
    // that makes the answer false. `2 - 2` passes, while `c - 2` with a named constant `c` does
    // not.
    return !for_each_distinct_node(e, [&](Node* n) {
        if (f.is_integer_constant(n) || f.is_rational_constant(n)) return NodeVisit::Skip;
        if (f.is_plus(n) || f.is_minus(n) || f.is_times(n) || f.is_div(n)) return NodeVisit::Descend;
        return NodeVisit::Stop;
    });
}

}  // namespace

// Folds the operand types from left to right into one interval and returns the type bounded by it.
// The result is an integer type only if each operand is one; a single rational operand makes it
// rational.
TypePtr ExpressionTypeChecker::arithmetic(Node* n, ArithmeticKind kind) const {
    static const ArithmeticTexts texts[] = {
        {"Found a multiplication having a ", "Inconsistent upper-lower bound in type-checking multiplication"},
        {"Found a sum having a ", "Inconsistent upper-lower bound in type-checking sum"},
        {"Found a division having a ", "Inconsistent upper-lower bound in type-checking division"},
        {"Found a subtraction having a ", "Inconsistent upper-lower bound in type-checking subtraction"},
    };
    // The table is indexed by the numeric value of `kind`, so its rows must stay in the order of
    // the ArithmeticKind enumerators.
    const ArithmeticTexts& text = texts[static_cast<int>(kind)];

    BoundPair acc{Bound::infinity(true), Bound::infinity(false)};
    bool all_integer = true;
    for (std::size_t i = 0; i < n->arity; ++i) {
        const TypePtr& t = memoized_value(n->child(i));
        if (!t || (!t->is_integer() && !t->is_rational())) {
            throw TypeCheckingError("") << text.opening << "non-numeric operand: " << print_expression(n);
        }
        if (t->is_rational()) all_integer = false;
        BoundPair op = bounds_of(*t);
        // The first operand replaces the starting interval instead of being combined with it. The
        // inverted start [+inf, -inf] would distort a sum or a product.
        if (i == 0) {
            acc = op;
            continue;
        }
        switch (kind) {
            case ArithmeticKind::Plus:
                acc = {acc.lower + op.lower, acc.upper + op.upper};
                break;
            case ArithmeticKind::Minus:
                // The smallest difference takes the largest subtrahend and the reverse: [1, 3] -
                // [0, 2] is [-1, 3].
                acc = {acc.lower - op.upper, acc.upper - op.lower};
                break;
            case ArithmeticKind::Times: {
                // With negative bounds any of the four corner products can be the extreme one.
                // [-2, 3] * [4, 5] gives -8, -10, 12 and 15, hence [-10, 15].
                Bound p1 = acc.lower * op.lower;
                Bound p2 = acc.lower * op.upper;
                Bound p3 = acc.upper * op.lower;
                Bound p4 = acc.upper * op.upper;
                acc = {p1.min(p2).min(p3).min(p4), p1.max(p2).max(p3).max(p4)};
                break;
            }
            case ArithmeticKind::Div: {
                // The infinity tests must come first, since num() throws on an infinite bound.
                // Only a divisor whose type holds exactly one value can scale the interval.
                bool single = !op.lower.is_infinite() && !op.upper.is_infinite() && op.lower.num() == op.upper.num();
                // A divisor written as numbers alone that come to 0 (`x / 0`,
                // `x / (2 - 2)`) divides by zero wherever the quotient
                // stands; one that reads a name (a parameter, a constant) is
                // left to the rule of steps that divide by zero
                // (compilers/missing_value.h). Named where it is: the
                // statement typed and its action, else the quotient.
                if (single && op.lower.num() == rational(0) && numbers_alone(env_.expression_factory, n->child(i))) {
                    throw InternalError(kWrittenZeroDivisor) << warning_subject(n);
                }
                if (single && op.lower.num() != rational(0)) {
                    // A negative divisor swaps the ends, so they are ordered again afterwards:
                    // [-6, 4] / -2 gives 3 and -2, hence [-2, 3].
                    Bound a = acc.lower / op.lower;
                    Bound b = acc.upper / op.lower;
                    acc = {a.min(b), a.max(b)};
                } else {
                    // A divisor with a range (zero possibly inside) bounds
                    // nothing; one that is always 0 gives no value where it
                    // is computed (core/undefined_value.h).
                    acc = {Bound::infinity(false), Bound::infinity(true)};
                }
                break;
            }
        }
    }

    // Checks the final interval before a type is built from it. Infinite ends are left out because
    // only finite ones can be compared through num().
    if (!acc.lower.is_infinite() && !acc.upper.is_infinite() && acc.lower.num() > acc.upper.num()) {
        throw InternalError(text.inconsistent);
    }
    return bounded_type(*env_.model_factory, acc, all_integer);
}

// The smallest interval that covers the types of all elements: [1, 3] and [5, 8] span [1, 8], gap
// included. A non-numeric element yields null instead of an error, leaving the decision to the
// caller.
TypePtr ExpressionTypeChecker::numeric_span(Node* n) const {
    // Inverted on purpose: +inf is neutral for min and -inf for max, so the first element sets
    // both ends. With no elements both ends stay infinite and the result is an unbounded integer
    // type.
    BoundPair acc{Bound::infinity(true), Bound::infinity(false)};
    bool all_integer = true;
    for (Node* element : *n) {
        const TypePtr& t = memoized_value(element);
        if (!t->is_integer() && !t->is_rational()) return nullptr;
        if (t->is_rational()) all_integer = false;
        BoundPair op = bounds_of(*t);
        acc = {acc.lower.min(op.lower), acc.upper.max(op.upper)};
    }
    return bounded_type(*env_.model_factory, acc, all_integer);
}

// The result is a rational type with lower bound 0 and no upper bound, whatever the bounds of the
// operand. The second operand must be a literal integer, as its value is checked here; 0 is
// accepted.
TypePtr ExpressionTypeChecker::walk_sqrt(Node* n) const {
    const TypePtr& value = memoized_value(n->child(0));
    if (!value->is_integer() && !value->is_rational()) {
        throw TypeCheckingError("") << "Found a sqrt expression having " << "a non-numeric first operand: "
                                    << print_expression(n);
    }
    const ExpressionFactory& f = env_.expression_factory;
    Node* digits = n->child(1);
    if (!f.is_integer_constant(digits) || f.get_integer_constant(digits) < integer(0)) {
        throw TypeCheckingError("") << "Found a sqrt expression having " << "a non-positive integer second operand: "
                                    << print_expression(n);
    }
    return env_.model_factory->make_rational_type(rational(0), true);
}

// Sets what warnings and errors name for as long as the object lives. The previous statement and
// action are saved in the initializers, before the body overwrites them, so subjects can nest.
// Only pointers are kept, so the action's name must outlive the object.
ExpressionTypeChecker::Subject::Subject(const ExpressionTypeChecker& checker, Node* statement,
                                        const std::string* action)
    : checker_(checker), statement_(checker.subject_statement_), action_(checker.subject_action_) {
    checker.subject_statement_ = statement;
    checker.subject_action_ = action;
}

// Puts the outer subject back, also when type checking leaves by an exception. Nested subjects
// must end in the reverse order of their creation, or a stale pointer would be restored.
ExpressionTypeChecker::Subject::~Subject() {
    checker_.subject_statement_ = statement_;
    checker_.subject_action_ = action_;
}

// Builds a suffix that starts with a space, ready to append to a message. The current subject's
// statement takes precedence over `at`; the action is named only together with such a statement,
// and with neither node the suffix is empty.
std::string ExpressionTypeChecker::warning_subject(Node* at) const {
    Node* about = subject_statement_ != nullptr ? subject_statement_ : at;
    if (about == nullptr) return {};
    std::ostringstream text;
    text << " in " << print_expression(about);
    if (subject_statement_ != nullptr && subject_action_ != nullptr && !subject_action_->empty())
        text << " (in action " << *subject_action_ << ")";
    return text.str();
}

// The order of the operands matters unless `equality` is set: `first` is the type assigned to and
// `second` the type of the value. Returning true can still leave a warning behind when numeric
// bounds do not fit.
bool ExpressionTypeChecker::compatible_operands(TypePtr first, TypePtr second, bool equality, Node* at) const {
    if (!first || !second) return false;
    // Equal types need no further test, so what follows deals only with types that differ.
    if (first->is_equal(second)) return true;
    if (first->is_set() && second->is_set()) {
        const TypePtr& e1 = static_cast<const SetTypeBase&>(*first).type();
        const TypePtr& e2 = static_cast<const SetTypeBase&>(*second).type();
        // A set of objects takes the sets of objects of derived types.
        if (e1->is_user_defined() && e2->is_user_defined()) return compatible_operands(e1, e2, equality, at);
        // Numeric element types are compared by kind alone: their bounds are not checked and no
        // warning is given. A void element type on either side fits any other.
        return e1->is_void() || e2->is_void() || (e1->is_integer() && e2->is_integer()) ||
               (e1->is_rational() && e2->is_rational());
    }
    if (first->is_user_defined() && second->is_user_defined()) {
        // A value of a derived type may stand wherever its base type is
        // expected; an equality compares along the hierarchy either way.
        auto derives = [](const TypePtr& derived, const TypePtr& base) {
            return static_cast<const UserTypeImpl&>(*derived).is_derived_from(base, true);
        };
        // In an assignment the value's type must derive from the target's, so a base value does
        // not fit a derived target. An equality accepts either direction.
        return derives(second, first) || (equality && derives(first, second));
    }
    // A rational target takes an integer value, but an integer target takes no rational one. Only
    // an equality may put the integer first.
    bool numeric_fit = (first->is_integer() && second->is_integer()) ||
                       (first->is_rational() && (second->is_rational() || second->is_integer())) ||
                       (equality && first->is_integer() && second->is_rational());
    if (!numeric_fit) return false;

    Range r1 = range_of(*first);
    Range r2 = range_of(*second);
    // A side that `first` leaves unbounded accepts anything; a side it bounds needs a bound from
    // `second` at least as tight. [0, 10] takes [2, 5] silently, but not a type without an upper
    // bound.
    bool lower_inside = !r1.lower || (r2.lower && *r1.lower <= *r2.lower);
    bool upper_inside = !r1.upper || (r2.upper && *r2.upper <= *r1.upper);
    if (lower_inside && upper_inside) return true;

    bool overlap;
    // In this case `second` starts below `first`, so they meet only if `second` reaches up to the
    // lower bound of `first`: [0, 10] and [-5, 3] overlap, [0, 10] and [-5, -1] do not.
    if (r1.lower && (!r2.lower || *r2.lower < *r1.lower)) {
        overlap = !r2.upper || *r1.lower <= *r2.upper;
    } else {
        // Reading the upper bound of `first` needs no test: here the lower side fits, so the early
        // return was missed because of the upper side, which requires that bound to exist.
        overlap = !r2.lower || *r2.lower <= *r1.upper;
    }
    auto names = [&] { return first->reference_name() + " and " + second->reference_name(); };
    if (overlap) {
        // A partial overlap may still hold a value that fits, so [0, 10] given [5, 15] is accepted
        // with a warning. An equality over such ranges can be true and passes without one.
        if (!equality) env_.warnings.warn("Assignment operands bounds not compatible: " + names() + warning_subject(at));
        return true;
    }
    // Disjoint ranges make an equality pointless but not ill-typed, so it is accepted with a
    // warning. The same ranges in an assignment are rejected, as no value of `second` lies within
    // the bounds of `first`.
    if (equality) {
        env_.warnings.warn("Equality operands bounds not compatible: " + names() + warning_subject(at));
        return true;
    }
    return false;
}

}  // namespace ruvel::model
