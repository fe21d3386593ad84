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

// The conversion runs on an explicit stack of pending operators, so that the
// depth of an expression costs heap memory, not call stack. It makes new nodes
// in the order of the plain recursive definition: operands of and/or first to
// last; for imply the conclusion before the premise; for iff both operands
// are converted conclusion first, the pair of the opposite polarity before
// the pair of the same polarity.
Node* ToNNF::recursive_conversion(Node* e, bool p) const {
    ExpressionFactory& f = env_.expression_factory;
    // An operator whose operands are being converted; `results` holds the
    // converted operands in the order they were asked for.
    struct Pending {
        Node* e;
        bool p;
        bool iff;
        std::vector<Node*> results;
        Node* opposite = nullptr;
    };
    std::vector<Pending> stack;
    Node* result = nullptr;

    // Converts (x, q) at once when it is an atom, else opens its operator.
    auto start = [&](Node* x, bool q) {
        while (f.is_not(x)) {
            x = x->child(0);
            q = !q;
        }
        if (f.is_and(x) || f.is_or(x) || f.is_imply(x)) {
            stack.push_back({x, q, false, {}});
        } else if (f.is_iff(x) || (f.is_equals(x) && is_boolean_operand(x->child(0)))) {
            // a == a holds whatever a is, even without a value.
            if (x->child(0) == x->child(1))
                result = f.make_boolean_constant(q);
            else
                stack.push_back({x, q, true, {}});
        } else {
            result = q ? x : f.make_not(x);
        }
    };
    // The next operand (with its polarity) the top operator needs, or its
    // converted form once all are there (then returns false).
    auto step = [&](Pending& top) -> bool {
        Node* x = top.e;
        const bool q = top.p;
        const std::size_t done = top.results.size();
        if (top.iff) {
            // q true:  or(and(a+, b+), and(a-, b-));  q false: and(or(a-, b-), or(a+, b+)).
            Node* a = x->child(0);
            Node* b = x->child(1);
            if (done == 2 && top.opposite == nullptr) {
                Node* nb = top.results[0];
                Node* na = top.results[1];
                top.opposite = q ? f.make_and(na, nb) : f.make_or(na, nb);
            }
            if (done < 4) {
                start(done % 2 == 0 ? b : a, done < 2 ? !q : q);
                return true;
            }
            Node* sb = top.results[2];
            Node* sa = top.results[3];
            Node* same = q ? f.make_and(sa, sb) : f.make_or(sa, sb);
            result = q ? f.make_or(same, top.opposite) : f.make_and(same, top.opposite);
            return false;
        }
        if (f.is_imply(x)) {
            if (done < 2) {
                start(x->child(1 - done), done == 0 ? q : !q);
                return true;
            }
            Node* b = top.results[0];
            Node* a = top.results[1];
            result = q ? f.make_or(a, b) : f.make_and(a, b);
            return false;
        }
        if (done < x->arity) {
            start(x->child(done), q);
            return true;
        }
        const bool conjunction = f.is_and(x) == q;
        result = conjunction ? f.make_and(top.results) : f.make_or(top.results);
        return false;
    };

    start(e, p);
    while (!stack.empty()) {
        if (result != nullptr) {
            stack.back().results.push_back(result);
            result = nullptr;
        }
        // Once the top operator is converted, its result goes to its parent.
        if (!step(stack.back())) stack.pop_back();
    }
    return result;
}

using Result = ToDNF::Result;

Result ToDNF::unsupported() const { throw InternalError("Not supported!"); }

void ToDNF::evaluate_and_cache_expression(Node* n) const {
    poll_();
    ExpressionWalker<Result>::evaluate_and_cache_expression(n);
}

Result ToDNF::walk_and(Node* n) const {
    // An empty conjunction holds: one alternative with no literal.
    if (n->arity == 0) return Result{Conjunction{}};
    Result result = memoized_value(n->child(0));
    for (std::size_t i = 1; i < n->arity; ++i) {
        const Result& other = memoized_value(n->child(i));
        // One alternative extends every alternative in place: a long
        // conjunction of literals costs linear time, not quadratic copies.
        if (other.size() == 1) {
            for (Conjunction& c : result) c.insert(other.front().begin(), other.front().end());
            continue;
        }
        Result next;
        next.reserve(result.size() * other.size());
        for (const Conjunction& c : result) {
            for (const Conjunction& d : other) {
                poll_();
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
