#include "heuristics/all_values_evaluator.h"

#include <cmath>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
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
    if (!ef.is_rational_constant(a) && !ef.is_rational_constant(b)) {
        return ef.make_integer_constant(op(ef.get_integer_constant(a), ef.get_integer_constant(b)));
    }
    return ef.make_rational_constant(op(numeric_value(ef, a), numeric_value(ef, b)));
}

bool numerically_equal(const ExpressionFactory& ef, Node* a, Node* b) {
    if (a == b) return true;
    bool mixed = (ef.is_integer_constant(a) && ef.is_rational_constant(b)) ||
                 (ef.is_rational_constant(a) && ef.is_integer_constant(b));
    return mixed && numeric_value(ef, a) == numeric_value(ef, b);
}

// A fold of an n-ary operation from a neutral element over the children.
template <typename Op>
ValueSet fold(const AllValuesEvaluator& walker, ExpressionFactory& ef, Node* n, Node* neutral, Op op) {
    ValueSet current{neutral};
    for (Node* child : *n) {
        const ValueSet& operands = walker.memoized_value(child);
        ValueSet next;
        for (Node* r : current) {
            for (Node* x : operands) next.insert(arithmetic(ef, r, x, op));
        }
        current = std::move(next);
    }
    return current;
}

template <typename Op>
ValueSet pairwise(const AllValuesEvaluator& walker, ExpressionFactory& ef, Node* n, Op op) {
    ValueSet result;
    for (Node* a : walker.memoized_value(n->child(0))) {
        for (Node* b : walker.memoized_value(n->child(1))) result.insert(arithmetic(ef, a, b, op));
    }
    return result;
}

[[noreturn]] void refuse(const char* what) { throw InvalidParameterError(what); }

}  // namespace

template <typename Test>
ValueSet AllValuesEvaluator::boolean_pairs(Node* n, Test test) const {
    ExpressionFactory& ef = env_.expression_factory;
    ValueSet result;
    for (Node* a : memoized_value(n->child(0))) {
        for (Node* b : memoized_value(n->child(1))) {
            result.insert(ef.make_boolean_constant(test(a, b)));
            if (result.size() == 2) return result;
        }
    }
    return result;
}

ValueSet AllValuesEvaluator::comparison(Node* n, Compare holds) const {
    ExpressionFactory& ef = env_.expression_factory;
    return boolean_pairs(n, [&](Node* a, Node* b) { return holds(model::compare_numeric_constants(ef, a, b)); });
}

ValueSet AllValuesEvaluator::junction(Node* n, bool conjunction) const {
    ExpressionFactory& ef = env_.expression_factory;
    // A conjunction needs true in every child's set, a disjunction false;
    // the first child without it decides.
    Node* needed = ef.make_boolean_constant(conjunction);
    Node* other = ef.make_boolean_constant(!conjunction);
    bool other_seen = false;
    for (Node* child : *n) {
        const ValueSet& s = memoized_value(child);
        if (!s.count(needed)) return {other};
        other_seen = other_seen || s.count(other);
    }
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
    return boolean_pairs(n, [](Node* a, Node* b) { return a == b; });
}

ValueSet AllValuesEvaluator::walk_equals(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    return boolean_pairs(n, [&](Node* a, Node* b) { return numerically_equal(ef, a, b); });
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
    return fold(*this, ef, n, ef.make_integer_constant(integer(0)), [](const auto& x, const auto& y) { return x + y; });
}

ValueSet AllValuesEvaluator::walk_times(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    return fold(*this, ef, n, ef.make_integer_constant(integer(1)), [](const auto& x, const auto& y) { return x * y; });
}

ValueSet AllValuesEvaluator::walk_minus(Node* n) const {
    return pairwise(*this, env_.expression_factory, n, [](const auto& x, const auto& y) { return x - y; });
}

ValueSet AllValuesEvaluator::walk_div(Node* n) const {
    return pairwise(*this, env_.expression_factory, n, [](const auto& x, const auto& y) { return x / y; });
}

ValueSet AllValuesEvaluator::walk_sqrt(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    // The precision is read from the node itself, not from its values.
    auto digits = static_cast<unsigned long>(ef.get_integer_constant(n->child(1)));
    ValueSet result;
    for (Node* x : memoized_value(n->child(0))) {
        double value = ef.is_rational_constant(x) ? static_cast<double>(ef.get_rational_constant(x))
                                                  : static_cast<double>(ef.get_integer_constant(x));
        // A negative radicand has no real root (and no exact rational form).
        if (value < 0) {
            throw InvalidParameterError("Trying to compute the square root of a negative value: ")
                << print_expression(x);
        }
        result.insert(ef.make_rational_constant(round(rational(std::sqrt(value)), digits)));
    }
    return result;
}

ValueSet AllValuesEvaluator::walk_true(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_false(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_rational_constant(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_integer_constant(Node* n) const { return {n}; }
ValueSet AllValuesEvaluator::walk_instance_reference(Node* n) const { return {n}; }

template <typename Parameters>
std::vector<std::vector<Node*>> AllValuesEvaluator::argument_tuples(Node* n, const Parameters& parameters) const {
    ExpressionFactory& ef = env_.expression_factory;
    std::vector<ValueSet> arguments;
    arguments.reserve(n->arity);
    for (std::size_t i = 0; i < n->arity; ++i) {
        arguments.push_back(memoized_value(n->child(i)));
        prune_impossible_values(ef, arguments.back(), parameters.at(i)->type());
    }
    return cartesian_product(arguments);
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
        if (!known(it, values_)) throw InvalidParameterError("Missing value for fluent: ") << fluent->name();
        return it->second;
    }
    ValueSet result;
    for (const auto& tuple : argument_tuples(n, fluent->parameters())) {
        Node* ground = ef.make_fluent_reference(fluent, tuple);
        auto it = values_.find(ground);
        if (!known(it, values_)) {
            throw InvalidParameterError("Missing value for fluent function: ") << print_expression(ground);
        }
        result.insert(it->second.begin(), it->second.end());
    }
    return result;
}

ValueSet AllValuesEvaluator::walk_constant_reference(Node* n) const {
    ExpressionFactory& ef = env_.expression_factory;
    auto constant = ef.get_constant_from_reference(n);
    auto table = constant->value();
    auto unknown = [&constant]() { return InvalidParameterError("Unknown value for constant: ") << constant->name(); };
    if (n->arity == 0) {
        Node* value = table ? table->default_value() : nullptr;
        if (value == nullptr) throw unknown();
        return {value};
    }
    ValueSet result;
    for (const auto& tuple : argument_tuples(n, constant->parameters())) {
        Node* value = table ? table->assignment(tuple) : nullptr;
        if (value == nullptr && table) value = table->default_value();
        if (value == nullptr) throw unknown();
        result.insert(value);
    }
    return result;
}

ValueSet AllValuesEvaluator::walk_action_status_is(Node*) const {
    refuse("Trying to evaluate an action status is expression");
}
ValueSet AllValuesEvaluator::walk_contains(Node*) const { refuse("Trying to evaluate a contains expression"); }
ValueSet AllValuesEvaluator::walk_label_reference(Node*) const { refuse("Trying to evaluate a label expression"); }
ValueSet AllValuesEvaluator::walk_parameter_reference(Node*) const {
    refuse("Trying to evaluate a parameter reference");
}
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

void prune_impossible_values(ExpressionFactory& factory, ValueSet& values, const std::shared_ptr<model::TypeBase>& type) {
    if (type->is_integer()) {
        const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
        if (!t.has_lower_bound() && !t.has_upper_bound()) return;
        for (auto it = values.begin(); it != values.end();) {
            bool outside;
            if (factory.is_integer_constant(*it)) {
                const integer& x = factory.get_integer_constant(*it);
                outside = (t.has_lower_bound() && x < t.lower_bound()) || (t.has_upper_bound() && x > t.upper_bound());
            } else {
                const rational& x = factory.get_rational_constant(*it);
                outside = (t.has_lower_bound() && x < rational(t.lower_bound())) ||
                          (t.has_upper_bound() && x > rational(t.upper_bound()));
            }
            it = outside ? values.erase(it) : std::next(it);
        }
    } else if (type->is_rational()) {
        const auto& t = static_cast<const model::RationalTypeBase&>(*type);
        if (!t.has_lower_bound() && !t.has_upper_bound()) return;
        for (auto it = values.begin(); it != values.end();) {
            rational x = factory.is_integer_constant(*it) ? rational(factory.get_integer_constant(*it))
                                                          : factory.get_rational_constant(*it);
            bool outside = (t.has_lower_bound() && x < t.lower_bound()) || (t.has_upper_bound() && x > t.upper_bound());
            it = outside ? values.erase(it) : std::next(it);
        }
    }
}

}  // namespace ruvel
