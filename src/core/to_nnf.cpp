#include "core/to_nnf.h"

#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"

namespace ruvel::model {

bool ToNNF::is_boolean_operand(Node* a) const {
    ExpressionFactory& f = env_.expression_factory;
    if (f.is_fluent_reference(a)) return f.get_fluent_from_reference(a)->type()->is_boolean();
    if (f.is_constant_reference(a)) return f.get_constant_from_reference(a)->type()->is_boolean();
    return f.is_boolean_constant(a);
}

// New nodes are made in a fixed order: operands of and/or first to last;
// for imply the conclusion before the premise; for iff both operands are
// converted conclusion first, the pair of the opposite polarity before the
// pair of the same polarity.
Node* ToNNF::recursive_conversion(Node* e, bool p) const {
    ExpressionFactory& f = env_.expression_factory;
    if (f.is_not(e)) return recursive_conversion(e->child(0), !p);
    if (f.is_and(e) || f.is_or(e)) {
        std::vector<Node*> parts;
        parts.reserve(e->arity);
        for (Node* c : *e) parts.push_back(recursive_conversion(c, p));
        bool conjunction = f.is_and(e) == p;
        return conjunction ? f.make_and(parts) : f.make_or(parts);
    }
    if (f.is_imply(e)) {
        Node* b = recursive_conversion(e->child(1), p);
        Node* a = recursive_conversion(e->child(0), !p);
        return p ? f.make_or(a, b) : f.make_and(a, b);
    }
    if (f.is_iff(e) || (f.is_equals(e) && is_boolean_operand(e->child(0)))) {
        Node* a = e->child(0);
        Node* b = e->child(1);
        // p true:  or(and(a+, b+), and(a-, b-));  p false: and(or(a-, b-), or(a+, b+)).
        Node* nb = recursive_conversion(b, !p);
        Node* na = recursive_conversion(a, !p);
        Node* opposite = p ? f.make_and(na, nb) : f.make_or(na, nb);
        Node* sb = recursive_conversion(b, p);
        Node* sa = recursive_conversion(a, p);
        Node* same = p ? f.make_and(sa, sb) : f.make_or(sa, sb);
        return p ? f.make_or(same, opposite) : f.make_and(same, opposite);
    }
    return p ? e : f.make_not(e);
}

using Result = ToDNF::Result;

Result ToDNF::unsupported() const { throw InternalError("Not supported!"); }

Result ToDNF::walk_and(Node* n) const {
    // An empty conjunction holds: one alternative with no literal.
    if (n->arity == 0) return Result{Conjunction{}};
    Result result = memoized_value(n->child(0));
    for (std::size_t i = 1; i < n->arity; ++i) {
        const Result& other = memoized_value(n->child(i));
        Result next;
        next.reserve(result.size() * other.size());
        for (const Conjunction& c : result) {
            for (const Conjunction& d : other) {
                Conjunction u = c;
                u.insert(d.begin(), d.end());
                next.push_back(std::move(u));
            }
        }
        result = std::move(next);
    }
    return result;
}

Result ToDNF::walk_or(Node* n) const {
    Result result;
    for (Node* c : *n) {
        const Result& r = memoized_value(c);
        result.insert(result.end(), r.begin(), r.end());
    }
    return result;
}

Result ToDNF::walk_equals(Node* n) const {
    ExpressionFactory& f = env_.expression_factory;
    Node* a = n->child(0);
    Node* b = n->child(1);
    if (f.is_fluent_reference(b) && f.is_instance_reference(a)) return Result{Conjunction{f.make_equals(b, a)}};
    return Result{Conjunction{n}};
}

Result ToDNF::walk_not(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_imply(Node*) const { unsupported(); }
Result ToDNF::walk_iff(Node*) const { unsupported(); }
Result ToDNF::walk_lt(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_le(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_gt(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_ge(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_times(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_plus(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_div(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_minus(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_sqrt(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_in(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_subset(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_union(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_intersection(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_difference(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_assign(Node*) const { unsupported(); }
Result ToDNF::walk_increase(Node*) const { unsupported(); }
Result ToDNF::walk_decrease(Node*) const { unsupported(); }
Result ToDNF::walk_in_assign(Node*) const { unsupported(); }
Result ToDNF::walk_interval(Node*) const { unsupported(); }
Result ToDNF::walk_temporal_expression(Node*) const { unsupported(); }
Result ToDNF::walk_start(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_end(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_duration(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_time(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_true(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_false(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_rational_constant(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_set_constant(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_integer_constant(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_dot(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_forall(Node*) const { unsupported(); }
Result ToDNF::walk_unresolved_symbol(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_fluent_reference(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_constant_reference(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_parameter_reference(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_instance_reference(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_label_reference(Node* n) const { return Result{Conjunction{n}}; }
Result ToDNF::walk_contains(Node*) const { unsupported(); }
Result ToDNF::walk_action_status_is(Node* n) const { return Result{Conjunction{n}}; }

}  // namespace ruvel::model
