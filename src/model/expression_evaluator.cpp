#include "model/expression_evaluator.h"

#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/numeric_constant.h"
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

// The evaluated arguments of a fluent or constant reference; with `check`,
// each must lie within its parameter's type.
std::vector<Node*> evaluated_arguments(const model::ExpressionIdentity& walker, model::ExpressionFactory& f,
                                       Node* n, const std::vector<std::shared_ptr<model::ParameterImpl>>& params,
                                       bool check) {
    std::vector<Node*> args;
    args.reserve(n->arity);
    for (std::size_t i = 0; i < n->arity; ++i) {
        Node* v = walker.memoized_value(n->child(i));
        if (check && i < params.size() && !check_domain(f, v, params[i]->type())) throw OutOfBoundsValue("");
        args.push_back(v);
    }
    return args;
}

Node* constant_value(const model::ExpressionIdentity& walker, model::ExpressionFactory& f, Node* n, bool check) {
    auto constant = f.get_constant_from_reference(n);
    auto table = constant->value();
    if (!table) throw InvalidParameterError("Found uninitialized constant in the model: ") << print_expression(n);
    Node* v = table->assignment(evaluated_arguments(walker, f, n, constant->parameters(), check));
    if (v == nullptr) throw InvalidParameterError("Found uninitialized constant in the model: ") << print_expression(n);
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

Node* ExpressionEvaluator::walk_fluent_reference(Node* n) const {
    model::ExpressionFactory& f = factory();
    auto fluent = f.get_fluent_from_reference(n);
    Node* ground = n;
    if (fluent->arity() > 0)
        ground = f.make_fluent_reference(fluent, evaluated_arguments(*this, f, n, fluent->parameters(), true));
    return model::value_of_symbol(f, *fluent, state_.value(index_, ground));
}

Node* ExpressionEvaluator::walk_constant_reference(Node* n) const { return constant_value(*this, factory(), n, true); }
Node* ExpressionEvaluator::walk_parameter_reference(Node*) const { refuse_parameter(); }
Node* ExpressionEvaluator::walk_unresolved_symbol(Node*) const { refuse_symbol(); }

Node* ExpressionEvaluatorFromMap::walk_fluent_reference(Node* n) const {
    model::ExpressionFactory& f = factory();
    auto fluent = f.get_fluent_from_reference(n);
    Node* ground = n;
    if (fluent->arity() > 0) {
        ground = f.make_fluent_reference(fluent, evaluated_arguments(*this, f, n, fluent->parameters(), false));
    }
    auto it = values_.find(ground);
    if (it == values_.end()) throw FluentWithoutValue("Found an unexpected fluent: ") << print_expression(ground);
    if (it->second == nullptr) throw FluentWithoutValue("Found an uninitialized fluent: ") << print_expression(ground);
    return model::value_of_symbol(f, *fluent, it->second);
}

Node* ExpressionEvaluatorFromMap::walk_constant_reference(Node* n) const {
    return constant_value(*this, factory(), n, false);
}
Node* ExpressionEvaluatorFromMap::walk_parameter_reference(Node*) const { refuse_parameter(); }
Node* ExpressionEvaluatorFromMap::walk_unresolved_symbol(Node*) const { refuse_symbol(); }

}  // namespace ruvel
