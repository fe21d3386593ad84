#include "export/anml_to_smv.h"

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "export/ltl_expression_factory.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"

namespace ruvel::ltl {

namespace {

// Folds the translated operands from the left with a two-operand maker; no
// operand gives `neutral`.
template <typename Make>
Node* left_fold(const AnmlToSmv& walker, Node* n, Node* neutral, Make&& make) {
    if (n->arity == 0) return neutral;
    Node* result = walker.memoized_value(n->child(0));
    for (std::uint64_t i = 1; i < n->arity; ++i) result = make(result, walker.memoized_value(n->child(i)));
    return result;
}

}  // namespace

AnmlToSmv::AnmlToSmv(Environment& env, LtlExpressionFactory& factory)
    : ExpressionWalker<Node*>(env), expressions(env.expression_factory), ltl(factory) {}

AnmlToSmv::~AnmlToSmv() = default;

Node* AnmlToSmv::reject() const { throw InternalError(""); }

Node* AnmlToSmv::walk_and(Node* n) const {
    return left_fold(*this, n, ltl.make_boolean_constant(true), [&](Node* a, Node* b) { return ltl.make_and(a, b); });
}
Node* AnmlToSmv::walk_or(Node* n) const {
    return left_fold(*this, n, ltl.make_boolean_constant(false), [&](Node* a, Node* b) { return ltl.make_or(a, b); });
}
Node* AnmlToSmv::walk_times(Node* n) const {
    return left_fold(*this, n, ltl.make_integer_constant(integer(1)),
                     [&](Node* a, Node* b) { return ltl.make_times(a, b); });
}
Node* AnmlToSmv::walk_plus(Node* n) const {
    return left_fold(*this, n, ltl.make_integer_constant(integer(0)),
                     [&](Node* a, Node* b) { return ltl.make_plus(a, b); });
}
Node* AnmlToSmv::walk_not(Node* n) const { return ltl.make_not(child(n, 0)); }
Node* AnmlToSmv::walk_imply(Node* n) const { return ltl.make_imply(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_iff(Node* n) const { return ltl.make_iff(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_equals(Node* n) const { return ltl.make_equals(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_assign(Node* n) const { return ltl.make_equals(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_lt(Node* n) const { return ltl.make_lt(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_le(Node* n) const { return ltl.make_le(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_gt(Node* n) const { return ltl.make_gt(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_ge(Node* n) const { return ltl.make_ge(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_div(Node* n) const { return ltl.make_div(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_minus(Node* n) const { return ltl.make_minus(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_true(Node*) const { return ltl.make_boolean_constant(true); }
Node* AnmlToSmv::walk_false(Node*) const { return ltl.make_boolean_constant(false); }
Node* AnmlToSmv::walk_rational_constant(Node* n) const {
    return ltl.make_rational_constant(expressions.get_rational_constant(n));
}
Node* AnmlToSmv::walk_integer_constant(Node* n) const {
    return ltl.make_integer_constant(expressions.get_integer_constant(n));
}

Node* AnmlToSmv::walk_fluent_reference(Node* n) const {
    auto fluent = expressions.get_fluent_from_reference(n);
    return ltl.make_variable_reference(ltl.make_variable(fluent->name(), fluent->type()));
}

Node* AnmlToSmv::walk_constant_reference(Node* n) const {
    auto constant = expressions.get_constant_from_reference(n);
    auto table = constant->value();
    Node* value = table ? table->assignment(std::vector<Node*>(n->begin(), n->end())) : nullptr;
    if (value == nullptr) throw InvalidParameterError("Found uninitialized constant in the model: ") << print_expression(n);
    // The value may never have been walked by this translator.
    return (*this)(value);
}

Node* AnmlToSmv::walk_instance_reference(Node* n) const {
    return ltl.make_instance_constant(expressions.get_instance_from_reference(n)->name());
}

Node* AnmlToSmv::walk_sqrt(Node*) const { reject(); }
Node* AnmlToSmv::walk_in(Node*) const { reject(); }
Node* AnmlToSmv::walk_subset(Node*) const { reject(); }
Node* AnmlToSmv::walk_union(Node*) const { reject(); }
Node* AnmlToSmv::walk_intersection(Node*) const { reject(); }
Node* AnmlToSmv::walk_difference(Node*) const { reject(); }
Node* AnmlToSmv::walk_increase(Node*) const { reject(); }
Node* AnmlToSmv::walk_decrease(Node*) const { reject(); }
Node* AnmlToSmv::walk_in_assign(Node*) const { reject(); }
Node* AnmlToSmv::walk_interval(Node*) const { reject(); }
Node* AnmlToSmv::walk_temporal_expression(Node*) const { reject(); }
Node* AnmlToSmv::walk_start(Node*) const { reject(); }
Node* AnmlToSmv::walk_end(Node*) const { reject(); }
Node* AnmlToSmv::walk_duration(Node*) const { reject(); }
Node* AnmlToSmv::walk_time(Node*) const { reject(); }
Node* AnmlToSmv::walk_set_constant(Node*) const { reject(); }
Node* AnmlToSmv::walk_dot(Node*) const { reject(); }
Node* AnmlToSmv::walk_forall(Node*) const { reject(); }
Node* AnmlToSmv::walk_unresolved_symbol(Node*) const { reject(); }
Node* AnmlToSmv::walk_parameter_reference(Node*) const { reject(); }
Node* AnmlToSmv::walk_label_reference(Node*) const { reject(); }
Node* AnmlToSmv::walk_contains(Node*) const { reject(); }
Node* AnmlToSmv::walk_action_status_is(Node*) const { reject(); }

}  // namespace ruvel::ltl
