/*
 * Computes the set of values an expression can take when each ground fluent may hold any value of
 * its own set, so results can cover combinations that no single state shows. The walk is
 * bottom-up: operators read their children's sets through memoized_value and combine the members.
 * A numeric result that outgrows the limits collapses to the any_number() marker; arithmetic
 * passes the marker on, comparisons answer it with both booleans, and fluent lookups match it
 * against the references the map holds. References prune their argument values by parameter type
 * before the lookup. Node kinds that have no such value raise InvalidParameterError.
 */
#include "heuristics/all_values_evaluator.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/numbers_impl.h"
#include "core/numeric_constant.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/parameter.h"

namespace ruvel {

namespace {

using model::ExpressionFactory;

using model::numeric_value;

// A numeric step: in integers when both operands are integers (an integer
// constant), else in exact rationals (a rational constant, even when whole).
template <typename Op>
Node* arithmetic(ExpressionFactory& ef, Node* a, Node* b, Op op) {
    // Neither operand may be the any_number() marker: it is no rational constant, so it would be
    // read as an integer. The callers, fold and pairwise, return before reaching this when a set
    // holds it.
    if (!ef.is_rational_constant(a) && !ef.is_rational_constant(b)) {
        return ef.make_integer_constant(op(ef.get_integer_constant(a), ef.get_integer_constant(b)));
    }
    // One rational operand is enough to make the result rational: 1/2 + 1/2 gives the rational 1,
    // a different node from the integer 1. Code that compares results by node has to allow for
    // that, as numerically_equal does.
    return ef.make_rational_constant(op(numeric_value(ef, a), numeric_value(ef, b)));
}

// Equality of two possible values of any kind, objects included. Two different nodes of the same
// kind count as different, which relies on the factory sharing one node per constant; only an
// integer against a rational is compared by value, so the integer 2 equals the rational 2.
bool numerically_equal(const ExpressionFactory& ef, Node* a, Node* b) {
    if (a == b) return true;
    bool mixed = (ef.is_integer_constant(a) && ef.is_rational_constant(b)) ||
                 (ef.is_rational_constant(a) && ef.is_integer_constant(b));
    return mixed && numeric_value(ef, a) == numeric_value(ef, b);
}

// The bits of a number's integer, or of the larger of its numerator and
// denominator.
std::size_t bits(ExpressionFactory& ef, Node* number) {
    // Zero is handled apart because msb is defined for positive numbers only, which is also why
    // the sign is dropped. For 5, msb gives bit 2 and the width is 3; -5 has the same width.
    auto width = [](const big_int& v) -> std::size_t { return v == 0 ? 0 : boost::multiprecision::msb(abs(v)) + 1; };
    if (ef.is_integer_constant(number)) return width(ef.get_integer_constant(number).impl().value);
    const big_rational& q = ef.get_rational_constant(number).impl().value;
    // Both parts count, since a fraction close to zero can still be long: 3/8 has a numerator of 2
    // bits and a denominator of 4, so its width is 4.
    return std::max(width(boost::multiprecision::numerator(q)), width(boost::multiprecision::denominator(q)));
}

// Being noreturn lets the walkers that refuse a node end without a return statement although they
// return a ValueSet.
[[noreturn]] void refuse(const char* what) { throw InvalidParameterError(what); }

// The possible values of a fluent or constant as its type reads them
// (value_of_type): an integer value of a float symbol is its rational.
template <typename Symbol>
ValueSet typed(ExpressionFactory& ef, const Symbol& symbol, ValueSet values) {
    // Symbols of other types keep their set as it is. For a numeric symbol the result can be
    // smaller than the input, as an integer 2 and a rational 2 of a float symbol become the same
    // value.
    auto type = symbol.type();
    if (!type->is_integer() && !type->is_rational()) return values;
    ValueSet result;
    result.reserve(values.size());
    for (Node* v : values) result.insert(model::value_of_type(ef, v, *type));
    return result;
}

}  // namespace

// The marker is recognised by node, with count(any_), also in sets filled elsewhere through
// add_possible_values. This works because the same name yields the same node from one factory; a
// second name or factory would break it.
Node* any_number(ExpressionFactory& factory) { return factory.make_unresolved_symbol("any number", {}); }

// Values are constants; the only other kind a possible-value set holds is
// the one of any_number().
bool is_any_number(const ExpressionFactory& factory, Node* value) { return factory.is_unresolved_symbol(value); }

// Merges `values` into `into`, bounding numeric sets. With a limit of N, a set of N numbers that
// receives a new one ends with N + 2 members, the last being the marker that stands for whatever
// is left out from then on. Sets of other kinds grow without limit.
void add_possible_values(ExpressionFactory& factory, ValueSet& into, const ValueSet& values) {
    // Besides saving work, this keeps the test below from dereferencing begin() of an empty set.
    if (values.empty()) return;
    // Fluents of one type hold values of one kind: one member tells.
    auto numbers = [&](const ValueSet& set) {
        return is_any_number(factory, *set.begin()) || model::is_numeric_constant(factory, *set.begin());
    };
    // A set already over the limit takes nothing more, so later merges leave it unchanged and a
    // caller that watches for growth sees none.
    if (into.size() > kMaxNumericValues && numbers(into)) return;
    into.insert(values.begin(), values.end());
    if (into.size() > kMaxNumericValues && numbers(values)) into.insert(any_number(factory));
}

AllValuesEvaluator::AllValuesEvaluator(Environment& env, const PossibleValues& values)
    : model::ExpressionWalker<ValueSet>(env), values_(values), any_(any_number(env.expression_factory)) {}

// Two limits are needed: a product can have few values and yet ever longer ones. Testing the
// newest number alone suffices because the callers test after each insertion, so the earlier ones
// have already passed.
bool AllValuesEvaluator::too_wide(const ValueSet& result, Node* added) const {
    return result.size() > kMaxNumericValues || bits(env_.expression_factory, added) > kMaxNumericBits;
}

// Combines the children of an n-ary operator from left to right, keeping the set of partial
// results. For a sum over {1, 2} and {10, 20} it goes from {0} to {1, 2} to {11, 12, 21, 22};
// equal partial results merge, which keeps the work below the full product of the sets.
template <typename Op>
ValueSet AllValuesEvaluator::fold(Node* n, Node* neutral, Op op) const {
    ExpressionFactory& ef = env_.expression_factory;
    bool any = false;
    for (Node* child : *n) {
        const ValueSet& operands = memoized_value(child);
        // An operand without a possible value leaves the whole expression without one. The marker
        // is acted on only after this loop, so an empty set wins over it whatever the order of the
        // children.
        if (operands.empty()) return {};
        any = any || operands.count(any_);
    }
    // The other operands are not looked at, so {0} times the marker gives the marker too, not 0.
    if (any) return {any_};
    // A node without children yields just the neutral element. It is an integer, so it leaves the
    // kind of the first operand unchanged.
    ValueSet current{neutral};
    for (Node* child : *n) {
        const ValueSet& operands = memoized_value(child);
        ValueSet next;
        for (Node* r : current) {
            for (Node* x : operands) {
                Node* result = arithmetic(ef, r, x, op);
                next.insert(result);
                // Tested inside the loops, so that a large product of sets is abandoned as soon as
                // it passes a limit instead of being built first.
                if (too_wide(next, result)) return {any_};
            }
        }
        current = std::move(next);
    }
    return current;
}

// The binary counterpart of fold, for operators whose operand order matters. `usable_right`
// rejects right operands that give no result; when it rejects all of them the result is empty,
// meaning no possible value.
template <typename Op, typename Usable>
ValueSet AllValuesEvaluator::pairwise(Node* n, Op op, Usable usable_right) const {
    const ValueSet& left = memoized_value(n->child(0));
    const ValueSet& right = memoized_value(n->child(1));
    if (left.empty() || right.empty()) return {};
    // Must come before the loops: neither `usable_right` nor arithmetic can read the marker as a
    // number.
    if (left.count(any_) || right.count(any_)) return {any_};
    ExpressionFactory& ef = env_.expression_factory;
    ValueSet result;
    for (Node* a : left) {
        for (Node* b : right) {
            if (!usable_right(b)) continue;
            Node* value = arithmetic(ef, a, b, op);
            result.insert(value);
            if (too_wide(result, value)) return {any_};
        }
    }
    return result;
}

template <typename Test>
ValueSet AllValuesEvaluator::boolean_pairs(Node* n, Test test) const {
    ExpressionFactory& ef = env_.expression_factory;
    ValueSet result;
    for (Node* a : memoized_value(n->child(0))) {
        for (Node* b : memoized_value(n->child(1))) {
            result.insert(ef.make_boolean_constant(test(a, b)));
            // Both booleans are present, so no further pair can add anything. If either operand
            // set is empty no pair is tested and the result is empty.
            if (result.size() == 2) return result;
        }
    }
    return result;
}

template <typename Test>
ValueSet AllValuesEvaluator::numeric_pairs(Node* n, Test test) const {
    const ValueSet& left = memoized_value(n->child(0));
    const ValueSet& right = memoized_value(n->child(1));
    // The marker cannot be compared, so both outcomes are possible. When one side is empty the
    // call falls through to boolean_pairs, which then has no pair to test: the result is empty and
    // `test` never sees the marker.
    if (!left.empty() && !right.empty() && (left.count(any_) || right.count(any_))) {
        ExpressionFactory& ef = env_.expression_factory;
        return {ef.make_boolean_constant(true), ef.make_boolean_constant(false)};
    }
    return boolean_pairs(n, test);
}

// `holds` judges the sign of a three-way comparison. For {1, 3} < {2}, the pair (1, 2) is negative
// and gives true, the pair (3, 2) is positive and gives false, so the result holds both.
ValueSet AllValuesEvaluator::comparison(Node* n, Compare holds) const {
    ExpressionFactory& ef = env_.expression_factory;
    return numeric_pairs(n, [&](Node* a, Node* b) { return holds(model::compare_numeric_constants(ef, a, b)); });
}

ValueSet AllValuesEvaluator::junction(Node* n, bool conjunction) const {
    ExpressionFactory& ef = env_.expression_factory;
    // A conjunction needs true in every child's set, a disjunction false;
    // the first child without it decides.
    Node* needed = ef.make_boolean_constant(conjunction);
    // The children are combined as if independent: when p may be true or false, the conjunction of
    // p and not p gives both values, though no state makes it true.
    Node* other = ef.make_boolean_constant(!conjunction);
    bool other_seen = false;
    for (Node* child : *n) {
        const ValueSet& s = memoized_value(child);
        if (!s.count(needed)) return {other};
        other_seen = other_seen || s.count(other);
    }
    // Reached when each child can take the needed value. A conjunction without children is
    // therefore {true}, a disjunction without children {false}.
    return other_seen ? ValueSet{needed, other} : ValueSet{needed};
}

ValueSet AllValuesEvaluator::walk_and(Node* n) const { return junction(n, true); }
ValueSet AllValuesEvaluator::walk_or(Node* n) const { return junction(n, false); }

ValueSet AllValuesEvaluator::walk_not(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    ValueSet result;
    for (Node* x : memoized_value(n->child(0))) {
        result.insert(ef.make_boolean_constant(!ef.get_boolean_constant(x)));
        if (result.size() == 2) break;
    }
    return result;
}

ValueSet AllValuesEvaluator::walk_imply(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    return boolean_pairs(n, [&](Node* a, Node* b) { return !ef.get_boolean_constant(a) || ef.get_boolean_constant(b); });
}

ValueSet AllValuesEvaluator::walk_iff(Node* n) const {
    // Comparing nodes is enough because the factory shares one node for each boolean constant.
    return boolean_pairs(n, [](Node* a, Node* b) { return a == b; });
}

ValueSet AllValuesEvaluator::walk_equals(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    // Also serves operands that are no numbers, such as objects, which numerically_equal settles
    // by node.
    return numeric_pairs(n, [&](Node* a, Node* b) { return numerically_equal(ef, a, b); });
}

ValueSet AllValuesEvaluator::walk_lt(Node* n) const {
    return comparison(n, [](int c) { return c < 0; });
}
ValueSet AllValuesEvaluator::walk_le(Node* n) const {
    return comparison(n, [](int c) { return c <= 0; });
}
ValueSet AllValuesEvaluator::walk_gt(Node* n) const {
    return comparison(n, [](int c) { return c > 0; });
}
ValueSet AllValuesEvaluator::walk_ge(Node* n) const {
    return comparison(n, [](int c) { return c >= 0; });
}

ValueSet AllValuesEvaluator::walk_plus(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    return fold(n, ef.make_integer_constant(integer(0)), [](const auto& x, const auto& y) { return x + y; });
}

ValueSet AllValuesEvaluator::walk_times(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    return fold(n, ef.make_integer_constant(integer(1)), [](const auto& x, const auto& y) { return x * y; });
}

ValueSet AllValuesEvaluator::walk_minus(Node* n) const {
    return pairwise(n, [](const auto& x, const auto& y) { return x - y; });
}

// A divisor's set may hold 0 where no state divides by it (the relaxation
// ignores the condition that guards the division): a zero divisor gives no
// value, so that the quotient is only what the other divisors give.
ValueSet AllValuesEvaluator::walk_div(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    // For {6} divided by {0, 2} only the quotient by 2 is kept; for {6} divided by {0} the result
    // is empty. The marker never reaches this test, since pairwise returns before it.
    return pairwise(n, [](const auto& x, const auto& y) { return x / y; },
                    [&](Node* divisor) { return numeric_value(ef, divisor) != rational(0); });
}

ValueSet AllValuesEvaluator::walk_sqrt(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    // The precision is read from the node itself, not from its values.
    auto digits = static_cast<unsigned long>(ef.get_integer_constant(n->child(1)));
    const ValueSet& radicands = memoized_value(n->child(0));
    // Returned before the sign check below, so a marker raises no error although it may stand for
    // negative numbers.
    if (radicands.count(any_)) return {any_};
    ValueSet result;
    for (Node* x : radicands) {
        double value = ef.is_rational_constant(x) ? static_cast<double>(ef.get_rational_constant(x))
                                                  : static_cast<double>(ef.get_integer_constant(x));
        // A negative radicand has no real root (and no exact rational form).
        if (value < 0) {
            // Unlike a zero divisor, which is skipped, one negative radicand ends the whole
            // evaluation, even when the set has others that are valid.
            throw InvalidParameterError("Trying to compute the square root of a negative value: ")
                << print_expression(x);
        }
        // The root is taken in double precision, then turned into a rational and rounded. The
        // result is a rational constant even for a perfect square: 4 gives the rational 2.
        result.insert(ef.make_rational_constant(round(rational(std::sqrt(value)), digits)));
    }
    return result;
}

ValueSet AllValuesEvaluator::walk_true(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_false(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_rational_constant(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_integer_constant(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_instance_reference(Node* n) const { return {n}; }

// The possible values of each argument of a reference, limited to what the parameter's type
// admits. With a parameter bounded to 0..3, the argument set {2, 3, 4} becomes {2, 3}, so no
// reference is looked up for 4.
template <typename Parameters>
std::vector<ValueSet> AllValuesEvaluator::argument_values(Node* n, const Parameters& parameters) const {
    ExpressionFactory& ef = env_.expression_factory;
    std::vector<ValueSet> arguments;
    arguments.reserve(n->arity);
    for (std::size_t i = 0; i < n->arity; ++i) {
        // A copy is stored because the pruning changes it in place; the memoized set has to stay
        // whole for other readers of the same child.
        arguments.push_back(memoized_value(n->child(i)));
        prune_impossible_values(ef, arguments.back(), parameters.at(i)->type());
    }
    return arguments;
}

// The ground references that a fluent with these argument sets may denote. When the sets can be
// listed, each combination is made, including ones the value map lacks, which the caller skips;
// with a marker among them the map itself is searched, at a cost that grows with its size.
std::vector<Node*> AllValuesEvaluator::ground_references(const std::shared_ptr<model::FluentImpl>& fluent,
                                                         const std::vector<ValueSet>& arguments) const {
    ExpressionFactory& ef = env_.expression_factory;
    std::vector<Node*> references;
    bool any = std::any_of(arguments.begin(), arguments.end(), [&](const ValueSet& s) { return s.count(any_); });
    if (!any) {
        for (const auto& tuple : cartesian_product(arguments)) references.push_back(ef.make_fluent_reference(fluent, tuple));
        return references;
    }
    // The arguments cannot be listed: the references are those the map holds.
    if (std::any_of(arguments.begin(), arguments.end(), [](const ValueSet& s) { return s.empty(); })) return references;
    for (const auto& [reference, _] : values_) {
        // The order matters: the fluent is read from a key only once it is known to be a fluent
        // reference.
        if (reference->arity != arguments.size() || !ef.is_fluent_reference(reference) ||
            ef.get_fluent_from_reference(reference) != fluent)
            continue;
        bool fits = true;
        for (std::size_t i = 0; fits && i < arguments.size(); ++i) {
            Node* argument = reference->child(i);
            // The marker admits any numeric constant, while listed values must match by node. With
            // the sets {marker} and {o1}, f(5, o1) fits and f(5, o2) does not.
            fits = arguments[i].count(argument) || (arguments[i].count(any_) && model::is_numeric_constant(ef, argument));
        }
        if (fits) references.push_back(reference);
    }
    return references;
}

ValueSet AllValuesEvaluator::walk_fluent_reference(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    auto fluent = ef.get_fluent_from_reference(n);
    // An unset value (null) is no possible value: it counts as missing.
    auto known = [](const PossibleValues::const_iterator& it, const PossibleValues& values) {
        return it != values.end() && !it->second.count(nullptr);
    };
    if (n->arity == 0) {
        auto it = values_.find(n);
        // A fluent without parameters names exactly one entry, so its absence is an error here,
        // whereas below a ground reference missing from the map is skipped.
        if (!known(it, values_)) throw InvalidParameterError("Missing value for fluent: ") << fluent->name();
        return typed(ef, *fluent, it->second);
    }
    ValueSet result;
    for (Node* ground : ground_references(fluent, argument_values(n, fluent->parameters()))) {
        auto it = values_.find(ground);
        // A reference the map lacks is one that nothing gives a value (f(o2)
        // for f(w) when w may be o2): it has no possible value.
        if (it == values_.end()) continue;
        // Absence was handled just above, so this fires for a set that holds null, even if it
        // holds real values as well.
        if (!known(it, values_)) {
            throw InvalidParameterError("Missing value for fluent function: ") << print_expression(ground);
        }
        result.insert(it->second.begin(), it->second.end());
    }
    return typed(ef, *fluent, std::move(result));
}

ValueSet AllValuesEvaluator::walk_constant_reference(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    auto constant = ef.get_constant_from_reference(n);
    auto table = constant->value();
    // An entry without a value has no possible value, as a fluent that
    // nothing gives one: what reads it has none either.
    if (n->arity == 0) {
        Node* value = table ? table->default_value() : nullptr;
        if (value == nullptr) return {};
        return {model::value_of_symbol(ef, *constant, value)};
    }
    std::vector<ValueSet> arguments = argument_values(n, constant->parameters());
    ValueSet result;
    if (std::any_of(arguments.begin(), arguments.end(), [&](const ValueSet& s) { return s.count(any_); })) {
        // Arguments that cannot be listed may name any entry of the table.
        if (std::any_of(arguments.begin(), arguments.end(), [](const ValueSet& s) { return s.empty(); })) return result;
        if (table) {
            for (const auto& [_, value] : table->assignments()) result.insert(value);
        }
        return typed(ef, *constant, std::move(result));
    }
    for (const auto& tuple : cartesian_product(arguments)) {
        Node* value = table ? table->assignment(tuple) : nullptr;
        // An explicit entry goes before the default. With an entry 3 for o1 and a default of 0,
        // the argument set {o1, o2} gives {3, 0}; without a table, or with neither entry nor
        // default, a tuple adds nothing.
        if (value == nullptr && table) value = table->default_value();
        if (value != nullptr) result.insert(value);
    }
    return typed(ef, *constant, std::move(result));
}

// This and the walkers below raise an error rather than return an empty set, which callers would
// take for an expression that merely has no possible value.
ValueSet AllValuesEvaluator::walk_action_status_is(Node*) const {
    refuse("Trying to evaluate an action status is expression");
}
ValueSet AllValuesEvaluator::walk_contains(Node*) const { refuse("Trying to evaluate a contains expression"); }
ValueSet AllValuesEvaluator::walk_label_reference(Node*) const { refuse("Trying to evaluate a label expression"); }
ValueSet AllValuesEvaluator::walk_parameter_reference(Node*) const {
    refuse("Trying to evaluate a parameter reference");
}
// The marker of any_number() is itself an unresolved symbol. It belongs in value sets; met as a
// node of the expression it is refused here like any other.
ValueSet AllValuesEvaluator::walk_unresolved_symbol(Node*) const {
    refuse("Trying to evaluate an unresolved symbol expression");
}
ValueSet AllValuesEvaluator::walk_forall(Node*) const { refuse("Trying to evaluate a forall expression"); }
ValueSet AllValuesEvaluator::walk_dot(Node*) const { refuse("Trying to evaluate a dot expression"); }
ValueSet AllValuesEvaluator::walk_set_constant(Node*) const { refuse("Trying to evaluate a set constant expression"); }
ValueSet AllValuesEvaluator::walk_time(Node*) const { refuse("Trying to evaluate a #t expression"); }
ValueSet AllValuesEvaluator::walk_duration(Node*) const { refuse("Trying to evaluate a duration expression"); }
ValueSet AllValuesEvaluator::walk_end(Node*) const { refuse("Trying to evaluate an end expression"); }
ValueSet AllValuesEvaluator::walk_start(Node*) const { refuse("Trying to evaluate a start expression"); }
ValueSet AllValuesEvaluator::walk_temporal_expression(Node*) const {
    refuse("Trying to evaluate a temporal expression");
}
ValueSet AllValuesEvaluator::walk_interval(Node*) const { refuse("Trying to evaluate an interval expression"); }
ValueSet AllValuesEvaluator::walk_in_assign(Node*) const { refuse("Trying to evaluate an in-assign expression"); }
ValueSet AllValuesEvaluator::walk_decrease(Node*) const { refuse("Trying to evaluate an decrease expression"); }
ValueSet AllValuesEvaluator::walk_increase(Node*) const { refuse("Trying to evaluate an increase expression"); }
ValueSet AllValuesEvaluator::walk_assign(Node*) const { refuse("Trying to evaluate an assign expression"); }
ValueSet AllValuesEvaluator::walk_difference(Node*) const {
    refuse("Trying to evaluate a set difference expression");
}
ValueSet AllValuesEvaluator::walk_intersection(Node*) const {
    refuse("Trying to evaluate a set intersection expression");
}
ValueSet AllValuesEvaluator::walk_union(Node*) const { refuse("Trying to evaluate a set union expression"); }
ValueSet AllValuesEvaluator::walk_subset(Node*) const { refuse("Trying to evaluate a set subset expression"); }
ValueSet AllValuesEvaluator::walk_in(Node*) const { refuse("Trying to evaluate a set in expression"); }

// Removes in place the numbers outside the bounds of a numeric type. Sets of other types, and of
// numeric types without bounds, stay as they are. Under a bounded numeric type the members must be
// numbers or the marker, as anything else would be read as a rational.
void prune_impossible_values(ExpressionFactory& factory, ValueSet& values, const std::shared_ptr<model::TypeBase>& type) {
    if (type->is_integer()) {
        const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
        if (!t.has_lower_bound() && !t.has_upper_bound()) return;
        Node* any = nullptr;
        for (auto it = values.begin(); it != values.end();) {
            bool outside;
            if (is_any_number(factory, *it)) {
                // The marker is only remembered here, and the iterator moved past it. Replacing it
                // at once would insert into the set during the iteration, and a rehash would
                // invalidate the iterator.
                any = *it++;
                continue;
            }
            if (factory.is_integer_constant(*it)) {
                const integer& x = factory.get_integer_constant(*it);
                outside = (t.has_lower_bound() && x < t.lower_bound()) || (t.has_upper_bound() && x > t.upper_bound());
            } else {
                const rational& x = factory.get_rational_constant(*it);
                outside = (t.has_lower_bound() && x < rational(t.lower_bound())) ||
                          (t.has_upper_bound() && x > rational(t.upper_bound()));
            }
            // Erasing invalidates the iterator of the removed element, so the loop goes on from
            // the one that erase returns.
            it = outside ? values.erase(it) : std::next(it);
        }
        // The bounds include both ends, so a difference below the limit means at most that many
        // values. For 0..3 the difference is 3, and if that is below the limit the marker gives
        // way to 0, 1, 2 and 3; members already present are not duplicated. With one bound missing
        // the marker stays.
        if (any != nullptr && t.has_lower_bound() && t.has_upper_bound() &&
            t.upper_bound() - t.lower_bound() < integer(static_cast<unsigned long>(kMaxNumericValues))) {
            // Any number of so small a type is one of its values.
            values.erase(any);
            for (integer k = t.lower_bound(); k <= t.upper_bound(); ++k) values.insert(factory.make_integer_constant(k));
        }
    } else if (type->is_rational()) {
        const auto& t = static_cast<const model::RationalTypeBase&>(*type);
        if (!t.has_lower_bound() && !t.has_upper_bound()) return;
        for (auto it = values.begin(); it != values.end();) {
            // The marker stays even when both bounds are set, because an interval of rationals
            // cannot in general be listed as an integer range can.
            if (is_any_number(factory, *it)) {
                ++it;
                continue;
            }
            // Integer members occur here too and are converted exactly, so that both kinds meet
            // the same comparison with the bounds.
            rational x = factory.is_integer_constant(*it) ? rational(factory.get_integer_constant(*it))
                                                          : factory.get_rational_constant(*it);
            bool outside = (t.has_lower_bound() && x < t.lower_bound()) || (t.has_upper_bound() && x > t.upper_bound());
            it = outside ? values.erase(it) : std::next(it);
        }
    }
}

}  // namespace ruvel
