#include "model/expression_evaluator.h"

#include <algorithm>
#include <vector>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/numeric_constant.h"
#include "core/undefined_value.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/parameter.h"

namespace ruvel {

namespace {

// Lower bound first, then upper; bounds are inclusive.
template <typename N>
bool within(const N& v, bool has_lower, const N& lower, bool has_upper, const N& upper) {
    if (has_lower && v < lower) return false;
    if (has_upper && v > upper) return false;
    return true;
}

bool is_a_value(const model::ExpressionFactory& f, Node* n) { return f.is_constant(n) || f.is_instance_reference(n); }

// The evaluated arguments of a fluent or constant reference; with `check`,
// each value must lie within its parameter's type. An argument that reads a
// fluent without a value stays as it is.
std::vector<Node*> evaluated_arguments(const model::ExpressionIdentity& walker, model::ExpressionFactory& f,
                                       Node* n, const std::vector<std::shared_ptr<model::ParameterImpl>>& params,
                                       bool check) {
    std::vector<Node*> args;
    args.reserve(n->arity);
    for (std::size_t i = 0; i < n->arity; ++i) {
        Node* v = walker.memoized_value(n->child(i));
        if (check && i < params.size() && is_a_value(f, v) && !check_domain(f, v, params[i]->type()))
            throw OutOfBoundsValue("");
        args.push_back(v);
    }
    return args;
}

// The first fluent or constant reference an evaluated expression still
// reads whose arguments are values: one without a value. Null when there is
// none.
Node* unset_read(const model::ExpressionFactory& f, Node* evaluated) {
    Node* unset = nullptr;
    for_each_distinct_node(evaluated, [&](Node* n) {
        if (!(f.is_fluent_reference(n) || f.is_constant_reference(n)) ||
            !std::all_of(n->begin(), n->end(), [&](Node* a) { return is_a_value(f, a); }))
            return NodeVisit::Descend;
        unset = n;
        return NodeVisit::Stop;
    });
    return unset;
}

// A constant reference read to its value. One that has no value for its
// arguments is left as it is, as a fluent without a value is: a result it
// cannot change is a value all the same.
Node* constant_value(const model::ExpressionIdentity& walker, model::ExpressionFactory& f, Node* n, bool check) {
    auto constant = f.get_constant_from_reference(n);
    auto table = constant->value();
    auto arguments = evaluated_arguments(walker, f, n, constant->parameters(), check);
    // An argument that reads a fluent without a value leaves the reference.
    if (!std::all_of(arguments.begin(), arguments.end(), [&](Node* a) { return is_a_value(f, a); }))
        return f.make_constant_reference(constant, arguments);
    Node* v = table ? table->assignment(arguments) : nullptr;
    if (v == nullptr) return f.make_constant_reference(constant, arguments);
    return model::value_of_symbol(f, *constant, v);
}

[[noreturn]] void refuse_parameter() { throw InternalError("Found a parameter reference while FTP planning!"); }
[[noreturn]] void refuse_symbol() { throw InternalError("Found an unresolved symbol while planning!"); }

}  // namespace

bool check_domain(model::ExpressionFactory& factory, Node* value, const std::shared_ptr<model::TypeBase>& type) {
    if (type->is_integer()) {
        const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
        bool lo = t.has_lower_bound();
        bool hi = t.has_upper_bound();
        if (factory.is_integer_constant(value)) {
            static const integer zero;
            return within(factory.get_integer_constant(value), lo, lo ? t.lower_bound() : zero, hi,
                          hi ? t.upper_bound() : zero);
        }
        if (!lo && !hi) return true;
        const rational& v = factory.get_rational_constant(value);
        return within(v, lo, lo ? rational(t.lower_bound()) : rational(), hi, hi ? rational(t.upper_bound()) : rational());
    }
    if (type->is_rational()) {
        const auto& t = static_cast<const model::RationalTypeBase&>(*type);
        bool lo = t.has_lower_bound();
        bool hi = t.has_upper_bound();
        if (!lo && !hi) return true;
        rational v = factory.is_integer_constant(value) ? rational(factory.get_integer_constant(value))
                                                        : factory.get_rational_constant(value);
        static const rational zero;
        return within(v, lo, lo ? t.lower_bound() : zero, hi, hi ? t.upper_bound() : zero);
    }
    return true;
}

Node* const& ValueReader::operator()(Node* e) const {
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(depth_);
    Node* const& result = ExpressionSimplifier::operator()(e);
    model::ExpressionFactory& f = factory();
    if (depth_ > 1 || is_a_value(f, result)) return result;
    if (Node* reference = unset_read(f, result)) {
        if (f.is_constant_reference(reference)) throw ConstantWithoutValue(reference);
        bool known = false;
        value_of(reference, known);
        throw FluentWithoutValue(known ? "Found an uninitialized fluent: " : "Found an unexpected fluent: ", reference);
    }
    return result;
}

Node* ValueReader::walk_fluent_reference(Node* n) const {
    model::ExpressionFactory& f = factory();
    auto fluent = f.get_fluent_from_reference(n);
    Node* ground = n;
    if (fluent->arity() > 0) {
        auto arguments = evaluated_arguments(*this, f, n, fluent->parameters(), checks_arguments());
        ground = f.make_fluent_reference(fluent, arguments);
        // An argument without a value names no state variable yet.
        if (!std::all_of(arguments.begin(), arguments.end(), [&](Node* a) { return is_a_value(f, a); })) return ground;
    }
    bool known = false;
    Node* value = value_of(ground, known);
    return value != nullptr ? model::value_of_symbol(f, *fluent, value) : ground;
}

Node* ValueReader::walk_parameter_reference(Node*) const { refuse_parameter(); }
Node* ValueReader::walk_unresolved_symbol(Node*) const { refuse_symbol(); }

Node* ExpressionEvaluator::value_of(Node* reference, bool& known) const {
    auto it = index_.find(reference);
    known = it != index_.end();
    return known ? state_.value(it->second) : nullptr;
}

Node* ExpressionEvaluator::walk_constant_reference(Node* n) const { return constant_value(*this, factory(), n, true); }

Node* ExpressionEvaluatorFromMap::value_of(Node* reference, bool& known) const {
    auto it = values_.find(reference);
    known = it != values_.end();
    return known ? it->second : nullptr;
}

Node* ExpressionEvaluatorFromMap::walk_constant_reference(Node* n) const {
    return constant_value(*this, factory(), n, false);
}

}  // namespace ruvel
