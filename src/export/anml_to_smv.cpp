/*
 * Rebuilds a planning expression bottom-up as nodes of the LTL factory. Each walk method handles
 * one kind of node: it takes the finished translations of the operands from the walker's memo and
 * joins them with the matching maker. Leaves are carried over by value or by name, since the two
 * kinds of expression come from separate factories. Kinds that cannot be expressed end in reject,
 * which throws, so a translation is either complete or not made at all.
 */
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
    // An empty operand list has no first child to start from, so it must be answered before the
    // fold.
    if (n->arity == 0) return neutral;
    // The first operand seeds the result and `neutral` is left out, so operands a, b, c give
    // make(make(a, b), c) and a single operand comes back as its own translation.
    Node* result = walker.memoized_value(n->child(0));
    for (std::uint64_t i = 1; i < n->arity; ++i) result = make(result, walker.memoized_value(n->child(i)));
    return result;
}

}  // namespace

AnmlToSmv::AnmlToSmv(Environment& env, LtlExpressionFactory& factory)
    : ExpressionWalker<Node*>(env), expressions(env.expression_factory), ltl(factory) {}

AnmlToSmv::~AnmlToSmv() = default;

Node* AnmlToSmv::reject(Node* n, const char* what) const {
    // The `<<` parts bind tighter than `throw`, so the message is complete before the exception
    // leaves. As this never returns, the walkers that call it need no return statement.
    throw InternalError("The SMV model has no form for ") << what << ": " << print_expression(n);
}

Node* AnmlToSmv::walk_and(Node* n) const {
    // True is the neutral value here because an empty conjunction holds; the disjunction below
    // starts from false in the same way.
    return left_fold(*this, n, ltl.make_boolean_constant(true), [&](Node* a, Node* b) { return ltl.make_and(a, b); });
}
Node* AnmlToSmv::walk_or(Node* n) const {
    return left_fold(*this, n, ltl.make_boolean_constant(false), [&](Node* a, Node* b) { return ltl.make_or(a, b); });
}
Node* AnmlToSmv::walk_times(Node* n) const {
    // The neutral value of a product is 1; a 0, as the sum uses, would turn an empty product into
    // zero.
    return left_fold(*this, n, ltl.make_integer_constant(integer(1)),
                     [&](Node* a, Node* b) { return ltl.make_times(a, b); });
}
Node* AnmlToSmv::walk_plus(Node* n) const {
    return left_fold(*this, n, ltl.make_integer_constant(integer(0)),
                     [&](Node* a, Node* b) { return ltl.make_plus(a, b); });
}
// From here on the operands are read through child, which looks only in the memo, so they must
// have been walked before their parent.
Node* AnmlToSmv::walk_not(Node* n) const { return ltl.make_not(child(n, 0)); }
Node* AnmlToSmv::walk_imply(Node* n) const { return ltl.make_imply(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_iff(Node* n) const { return ltl.make_iff(child(n, 0), child(n, 1)); }
Node* AnmlToSmv::walk_equals(Node* n) const { return ltl.make_equals(child(n, 0), child(n, 1)); }
// The target and the value are joined by the same maker as in walk_equals, so the result no longer
// shows which side was assigned.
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
    // The number is read out with the planning factory and made anew with the LTL factory; the
    // node itself is not reused.
    return ltl.make_rational_constant(expressions.get_rational_constant(n));
}
Node* AnmlToSmv::walk_integer_constant(Node* n) const {
    return ltl.make_integer_constant(expressions.get_integer_constant(n));
}

Node* AnmlToSmv::walk_fluent_reference(Node* n) const {
    auto fluent = expressions.get_fluent_from_reference(n);
    // The arguments of the reference play no part: the variable is made from the fluent's name and
    // type alone.
    return ltl.make_variable_reference(ltl.make_variable(fluent->name(), fluent->type()));
}

Node* AnmlToSmv::walk_constant_reference(Node* n) const {
    auto constant = expressions.get_constant_from_reference(n);
    auto table = constant->value();
    // The table is looked up with the reference's own argument nodes, not with their translations.
    // A constant without a table and a table without an entry for these arguments both leave null,
    // which raises the error below.
    Node* value = table ? table->assignment(std::vector<Node*>(n->begin(), n->end())) : nullptr;
    if (value == nullptr) throw InvalidParameterError("Found uninitialized constant in the model: ") << print_expression(n);
    // The value may never have been walked by this translator.
    return (*this)(value);
}

Node* AnmlToSmv::walk_instance_reference(Node* n) const {
    return ltl.make_instance_constant(expressions.get_instance_from_reference(n)->name());
}

Node* AnmlToSmv::walk_sqrt(Node* n) const { reject(n, "a square root"); }
Node* AnmlToSmv::walk_in(Node* n) const { reject(n, "a set membership"); }
Node* AnmlToSmv::walk_subset(Node* n) const { reject(n, "a subset test"); }
Node* AnmlToSmv::walk_union(Node* n) const { reject(n, "a set union"); }
Node* AnmlToSmv::walk_intersection(Node* n) const { reject(n, "a set intersection"); }
Node* AnmlToSmv::walk_difference(Node* n) const { reject(n, "a set difference"); }
Node* AnmlToSmv::walk_increase(Node* n) const { reject(n, "an increase effect"); }
Node* AnmlToSmv::walk_decrease(Node* n) const { reject(n, "a decrease effect"); }
Node* AnmlToSmv::walk_in_assign(Node* n) const { reject(n, "a duration within an interval"); }
Node* AnmlToSmv::walk_interval(Node* n) const { reject(n, "an interval"); }
Node* AnmlToSmv::walk_temporal_expression(Node* n) const { reject(n, "a timed expression"); }
// The anchors have a meaning only in relation to some action, which this class does not know;
// AnmlToLtl overrides these three with its timing variables.
Node* AnmlToSmv::walk_start(Node* n) const { reject(n, "the start of an action"); }
Node* AnmlToSmv::walk_end(Node* n) const { reject(n, "the end of an action"); }
Node* AnmlToSmv::walk_duration(Node* n) const { reject(n, "the duration of an action"); }
Node* AnmlToSmv::walk_time(Node* n) const { reject(n, "a time anchor"); }
Node* AnmlToSmv::walk_set_constant(Node* n) const { reject(n, "a set constant"); }
Node* AnmlToSmv::walk_dot(Node* n) const { reject(n, "a member of an object"); }
Node* AnmlToSmv::walk_forall(Node* n) const { reject(n, "a quantifier"); }
Node* AnmlToSmv::walk_unresolved_symbol(Node* n) const { reject(n, "an unresolved name"); }
Node* AnmlToSmv::walk_parameter_reference(Node* n) const { reject(n, "a parameter"); }
Node* AnmlToSmv::walk_label_reference(Node* n) const { reject(n, "a label"); }
Node* AnmlToSmv::walk_contains(Node* n) const { reject(n, "a contains condition"); }
Node* AnmlToSmv::walk_action_status_is(Node* n) const { reject(n, "an action status"); }

}  // namespace ruvel::ltl
