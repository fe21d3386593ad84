/*
 * Folds an expression from the leaves up: each walk method below looks at its operands' simplified
 * results, computes a constant where they determine one, and otherwise builds a node over those
 * results. Integer and rational constants are kept apart all the way, because division depends on
 * the kind of its operands and not just on their values. References to constants are replaced by
 * the value stored for their arguments, and MemberReadingSimplifier extends this to a constant
 * read through an instance. Equality goes through constants_equal, whose third answer, unknown,
 * leaves the equation standing.
 */
#include "core/expression_simplifier.h"

#include <cmath>

#include "core/expression_factory.h"
#include "core/numbers.h"
#include "core/numeric_constant.h"
#include "core/undefined_value.h"
#include "model/constant.h"
#include "model/function_value.h"

namespace ruvel::model {

namespace {

// Third answer of constants_equal beside 1 and 0. It is nonzero, so a result must be compared with
// 1 or with this value and not be used as a truth value.
constexpr int kUnknown = -1;

}  // namespace

// Drops operands that are true and stops at the first false one. and(true, x, y) becomes and(x,
// y), and and(x, false, y) becomes false without a look at y.
Node* ExpressionSimplifier::walk_and(Node* n) const {
    ExpressionFactory& f = factory();
    std::vector<Node*> kept;
    for (Node* c : *n) {
        Node* r = memoized_value(c);
        if (f.is_boolean_constant(r)) {
            if (!f.get_boolean_constant(r)) return f.make_boolean_constant(false);
            continue;
        }
        kept.push_back(r);
    }
    // Reached with no operands at all as well as with operands that were all true.
    if (kept.empty()) return f.make_boolean_constant(true);
    // One operand left is the result itself, with no conjunction around it.
    if (kept.size() == 1) return kept[0];
    return f.make_and(kept);
}

// Mirror image of walk_and: false operands are dropped, a true one decides the result, and nothing
// left means false.
Node* ExpressionSimplifier::walk_or(Node* n) const {
    ExpressionFactory& f = factory();
    std::vector<Node*> kept;
    for (Node* c : *n) {
        Node* r = memoized_value(c);
        if (f.is_boolean_constant(r)) {
            if (f.get_boolean_constant(r)) return f.make_boolean_constant(true);
            continue;
        }
        kept.push_back(r);
    }
    if (kept.empty()) return f.make_boolean_constant(false);
    if (kept.size() == 1) return kept[0];
    return f.make_or(kept);
}

Node* ExpressionSimplifier::walk_not(Node* n) const {
    ExpressionFactory& f = factory();
    Node* r0 = child_result(n, 0);
    if (f.is_boolean_constant(r0)) return f.make_boolean_constant(!f.get_boolean_constant(r0));
    return f.make_not(r0);
}

Node* ExpressionSimplifier::walk_imply(Node* n) const {
    ExpressionFactory& f = factory();
    Node* r0 = child_result(n, 0);
    Node* r1 = child_result(n, 1);
    // A false premise makes the implication true whatever follows; a true one leaves the
    // conclusion as the result.
    if (f.is_boolean_constant(r0)) return f.get_boolean_constant(r0) ? r1 : f.make_boolean_constant(true);
    // The premise is undecided here. A true conclusion settles the implication, while a false one
    // leaves the negated premise.
    if (f.is_boolean_constant(r1)) return f.get_boolean_constant(r1) ? f.make_boolean_constant(true) : f.make_not(r0);
    return f.make_imply(r0, r1);
}

Node* ExpressionSimplifier::walk_iff(Node* n) const {
    ExpressionFactory& f = factory();
    Node* r0 = child_result(n, 0);
    Node* r1 = child_result(n, 1);
    // The negation is walked again so that it folds (and so that a subclass's
    // own rules apply to it).
    if (f.is_boolean_constant(r0)) return f.get_boolean_constant(r0) ? r1 : (*this)(f.make_not(r1));
    if (f.is_boolean_constant(r1)) return f.get_boolean_constant(r1) ? r0 : (*this)(f.make_not(r0));
    return f.make_iff(r0, r1);
}

// Instance references count as values beside the constants: each names one fixed object, so two of
// them can be compared.
bool ExpressionSimplifier::is_value(Node* n) const {
    const ExpressionFactory& f = factory();
    return f.is_constant(n) || f.is_instance_reference(n);
}

// Returns 1 for equal, 0 for different and kUnknown when a set holds an element that is not a
// value. It calls itself for the elements, so nested sets are compared by the same rules.
int ExpressionSimplifier::constants_equal(Node* a, Node* b) const {
    const ExpressionFactory& f = factory();
    // Equal nodes are shared, so one pointer test settles identical operands of every kind before
    // any value is read.
    if (a == b) return 1;
    bool a_number = f.is_integer_constant(a) || f.is_rational_constant(a);
    bool b_number = f.is_integer_constant(b) || f.is_rational_constant(b);
    // Compared by value across the two kinds: the integer 2 equals the rational 2.
    if (a_number && b_number) return numeric_value(f, a) == numeric_value(f, b) ? 1 : 0;
    if (f.is_set_constant(a) && f.is_set_constant(b)) {
        // Both sets are checked in full before any matching, because an element without a known
        // value might turn out equal to any other.
        for (Node* x : *a)
            if (!is_value(x)) return kUnknown;
        for (Node* y : *b)
            if (!is_value(y)) return kUnknown;
        // Each element of one set must equal some element of the other.
        auto covered = [&](Node* from, Node* to) {
            for (Node* x : *from) {
                bool found = false;
                for (Node* y : *to) {
                    int eq = constants_equal(x, y);
                    if (eq == kUnknown) return kUnknown;
                    // The first match is enough, so repeated elements do not matter: a set with 1
                    // and the rational 1 equals the set with 1 alone.
                    if (eq == 1) {
                        found = true;
                        break;
                    }
                }
                if (!found) return 0;
            }
            return 1;
        };
        int ab = covered(a, b);
        // Covering is needed both ways: every element of {1} is found in {1, 2}, but 2 is not
        // found in {1}. A 0 or kUnknown from the first direction is already the answer.
        if (ab != 1) return ab;
        return covered(b, a);
    }
    // What is left is two distinct nodes that are neither both numbers nor both sets, such as two
    // different instance references or a number and a Boolean.
    return 0;
}

Node* ExpressionSimplifier::walk_equals(Node* n) const {
    ExpressionFactory& f = factory();
    Node* r0 = child_result(n, 0);
    Node* r1 = child_result(n, 1);
    // The same node on both sides is equal to itself even when its value is not known, as in x ==
    // x.
    if (r0 == r1) return f.make_boolean_constant(true);
    if (!f.is_constant(r0) || !f.is_constant(r1)) {
        // Two references that passed the pointer test above name different instances, so the
        // equation is false. An instance against any other operand is left as an equation.
        if (f.is_instance_reference(r0) && f.is_instance_reference(r1)) return f.make_boolean_constant(false);
        return f.make_equals(r0, r1);
    }
    int eq = constants_equal(r0, r1);
    if (eq == kUnknown) return f.make_equals(r0, r1);
    return f.make_boolean_constant(eq == 1);
}

// The argument `test` is an expression over the local c, the sign of the comparison of r0 with r1,
// so that name must stay in step with the uses below. Folding needs constants on both sides;
// otherwise the comparison is rebuilt over the simplified operands.
#define RUVEL_SIMPLIFY_COMPARISON(walk, make, test)                            \
    Node* ExpressionSimplifier::walk(Node* n) const {                          \
        ExpressionFactory& f = factory();                                      \
        Node* r0 = child_result(n, 0);                                         \
        Node* r1 = child_result(n, 1);                                         \
        if (f.is_constant(r0) && f.is_constant(r1)) {                          \
            int c = compare_numeric_constants(f, r0, r1);                      \
            return f.make_boolean_constant(test);                              \
        }                                                                      \
        return f.make(r0, r1);                                                 \
    }

RUVEL_SIMPLIFY_COMPARISON(walk_lt, make_lt, c < 0)
RUVEL_SIMPLIFY_COMPARISON(walk_le, make_le, c <= 0)
RUVEL_SIMPLIFY_COMPARISON(walk_gt, make_gt, c > 0)
RUVEL_SIMPLIFY_COMPARISON(walk_ge, make_ge, c >= 0)

#undef RUVEL_SIMPLIFY_COMPARISON

Node* ExpressionSimplifier::walk_minus(Node* n) const {
    ExpressionFactory& f = factory();
    Node* r0 = child_result(n, 0);
    Node* r1 = child_result(n, 1);
    if (!f.is_constant(r0) || !f.is_constant(r1)) return f.make_minus(r0, r1);
    // Two integers give an integer; with a rational on either side the result is rational, even
    // when it is whole. 3 - 1/2 gives 5/2, and 5/2 - 1/2 gives the rational 2.
    if (f.is_integer_constant(r0) && f.is_integer_constant(r1))
        return f.make_integer_constant(f.get_integer_constant(r0) - f.get_integer_constant(r1));
    return f.make_rational_constant(numeric_value(f, r0) - numeric_value(f, r1));
}

Node* ExpressionSimplifier::walk_div(Node* n) const {
    ExpressionFactory& f = factory();
    Node* r0 = child_result(n, 0);
    Node* r1 = child_result(n, 1);
    // A divisor of 0 leaves the quotient without a value, whatever the
    // dividend (core/undefined_value.h).
    if (f.is_zero(r1)) throw DivisionByZero(n);
    // Has to come after the test for zero: an expression x divided by 0 would otherwise return
    // here as an ordinary quotient. Integers 7 and 2 give 3 further down, and -7 and 2 give -3,
    // while the rational 7 by the integer 2 gives 7/2.
    if (!f.is_constant(r0) || !f.is_constant(r1)) return f.make_div(r0, r1);
    // Two integers divide as integers, truncated toward zero, and give an
    // integer, so that a quotient of the quotient divides as integers too.
    if (f.is_integer_constant(r0) && f.is_integer_constant(r1))
        return f.make_integer_constant(f.get_integer_constant(r0) / f.get_integer_constant(r1));
    return f.make_rational_constant(numeric_value(f, r0) / numeric_value(f, r1));
}

// Gathers the constant operands into one, wherever they stand, and keeps the others in their
// order: 2 + x + 3 becomes x + 5.
Node* ExpressionSimplifier::walk_plus(Node* n) const {
    ExpressionFactory& f = factory();
    rational rational_sum(0);
    integer integer_sum(0);
    // A rational operand makes the sum rational, whatever its value: a
    // quotient of it divides as rationals.
    bool any_rational = false;
    std::vector<Node*> kept;
    for (Node* c : *n) {
        Node* r = memoized_value(c);
        if (f.is_rational_constant(r)) {
            rational_sum += f.get_rational_constant(r);
            any_rational = true;
        } else if (f.is_constant(r)) {
            // Rationals were taken by the branch above, so a constant that gets here is read as an
            // integer.
            integer_sum += f.get_integer_constant(r);
        } else {
            kept.push_back(r);
        }
    }
    Node* constant = nullptr;
    // An integer total of 0 is left out, so 2 + x + -2 loses its constant. A rational total is
    // kept even when it is 0, because dropping it would lose the mark that the sum is rational.
    if (any_rational)
        constant = f.make_rational_constant(rational_sum + rational(integer_sum));
    else if (integer_sum != integer(0))
        constant = f.make_integer_constant(integer_sum);
    else
        return kept.empty() ? f.make_integer_constant(integer(0)) : f.make_plus(kept);
    if (kept.empty()) return constant;
    // The gathered constant goes last, so sums that differ just in where their constants stood get
    // the same operand list.
    kept.push_back(constant);
    return f.make_plus(kept);
}

// Works like walk_plus with 1 as the neutral value: 2 * x * 3 becomes x * 6. A factor 0 does not
// remove the other operands: 0 * x becomes x * 0.
Node* ExpressionSimplifier::walk_times(Node* n) const {
    ExpressionFactory& f = factory();
    rational rational_product(1);
    integer integer_product(1);
    // A rational operand makes the product rational, whatever its value: a
    // quotient of it divides as rationals.
    bool any_rational = false;
    std::vector<Node*> kept;
    for (Node* c : *n) {
        Node* r = memoized_value(c);
        if (f.is_rational_constant(r)) {
            rational_product *= f.get_rational_constant(r);
            any_rational = true;
        } else if (f.is_constant(r)) {
            integer_product *= f.get_integer_constant(r);
        } else {
            kept.push_back(r);
        }
    }
    Node* constant = nullptr;
    // As in the sum, a rational product stays even when it is 1, and an integer product of 1 is
    // dropped.
    if (any_rational)
        constant = f.make_rational_constant(rational_product * rational(integer_product));
    else if (integer_product != integer(1))
        constant = f.make_integer_constant(integer_product);
    else
        return kept.empty() ? f.make_integer_constant(integer(1)) : f.make_times(kept);
    if (kept.empty()) return constant;
    kept.push_back(constant);
    return f.make_times(kept);
}

Node* ExpressionSimplifier::walk_sqrt(Node* n) const {
    ExpressionFactory& f = factory();
    Node* digits_node = n->child(1);
    // The root is a double, a multiple of 2^-1074, whose decimal expansion
    // ends within 1074 digits: rounding it to more digits changes nothing.
    constexpr unsigned long double_decimals = 1074;
    // The digit count is read from the original child, not from its simplified result, so it must
    // already be an integer constant.
    const integer& requested = f.get_integer_constant(digits_node);
    // The limit is applied before the conversion, so a count too large for unsigned long is never
    // cast.
    const unsigned long digits =
        requested > integer(double_decimals) ? double_decimals : static_cast<unsigned long>(requested);
    Node* r0 = child_result(n, 0);
    if (f.is_rational_constant(r0) || f.is_integer_constant(r0)) {
        double root = std::sqrt(static_cast<double>(numeric_value(f, r0)));
        // The double is turned into a rational first and rounded in that form. The root of 2 with
        // 3 digits gives 1.414, and the root of 9 gives the rational 3, not an integer.
        return f.make_rational_constant(round(rational(root), digits));
    }
    return f.make_sqrt(r0, digits_node);
}

Node* ExpressionSimplifier::walk_constant_reference(Node* n) const {
    ExpressionFactory& f = factory();
    auto constant = f.get_constant_from_reference(n);
    // The arguments are simplified before the lookup, so that c(1 + 1) is looked up with the
    // argument 2.
    std::vector<Node*> args = rebuilt_children(n);
    if (auto value = constant->value()) {
        // A constant without a value, or with none for these arguments, falls through and stays a
        // reference over the simplified arguments.
        if (Node* v = value->assignment(args)) return value_of_symbol(f, *constant, v);
    }
    return f.make_constant_reference(constant, args);
}

// True when `object` is an instance and every argument of the constant `member` is a constant or
// an instance, that is, when the arguments can be looked up in a table of values. A member without
// arguments passes.
bool is_instance_member_constant(const ExpressionFactory& f, Node* object, Node* member) {
    if (!f.is_instance_reference(object) || !f.is_constant_reference(member)) return false;
    for (Node* argument : *member)
        if (!f.is_constant(argument) && !f.is_instance_reference(argument)) return false;
    return true;
}

Node* MemberReadingSimplifier::walk_dot(Node* node) const {
    ExpressionFactory& f = factory();
    Node* object = child_result(node, 0);
    Node* member = child_result(node, 1);
    if (is_instance_member_constant(f, object, member)) {
        auto constant = f.get_constant_from_reference(member);
        // Asks for the table that belongs to this instance, where walk_constant_reference asks for
        // the one that belongs to no instance.
        if (auto table = constant->value(f.get_instance_from_reference(object))) {
            if (Node* value = table->assignment(std::vector<Node*>(member->begin(), member->end())))
                return value_of_symbol(f, *constant, value);
        }
    }
    // Taken when the operands do not qualify, the instance has no table, or the table has no entry
    // for the arguments; the base class then handles the access.
    return ExpressionSimplifier::walk_dot(node);
}

}  // namespace ruvel::model
