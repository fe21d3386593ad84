/*
 * Reduces an action's duration constraints to a lower and an upper bound, and finds the number
 * behind a bound of an uncertain duration. On the first path, duration_constraints picks the
 * statement bodies, constant_duration_limits simplifies them and folds them into one
 * DurationLimits, and fixed_duration reads a single value off the result. On the second path,
 * folded_bound does the folding for both uncertain_bound_value and shortest_uncertain_duration.
 * The latter falls back to weaker sources when folding leaves no number.
 */
#include "model/duration_limits.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "model/action.h"
#include "model/environment.h"
#include "core/numeric_constant.h"
#include "model/builtin_types.h"
#include "model/finite_domain.h"
#include "model/initial_values.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"

namespace ruvel::model {

// Walks the conjunction itself only to set below_zero; the bounds are tightened by
// update_duration_bound, which gets the whole constraint.
void DurationLimits::add(ExpressionFactory& f, Node* constraint, std::vector<Node*>* unreadable) {
    std::vector<Node*> todo{constraint};
    while (!todo.empty()) {
        Node* c = todo.back();
        todo.pop_back();
        if (f.is_and(c)) {
            for (Node* x : *c) todo.push_back(x);
            continue;
        }
        // A bound is looked for only in the right operand of a two-child node, so anything else
        // leaves the flag as it is.
        if (c->arity != 2) continue;
        const auto bound = duration_bound_value(f, c->child(1));
        if (!bound) continue;
        const rational& v = *bound;
        const bool at_most = f.is_le(c) || f.is_equals(c) || f.is_assign(c);
        // `duration <= 0` still admits 0 and leaves the flag alone, while `duration < 0` and
        // `duration <= -1` set it.
        if ((at_most && v < rational(0)) || (f.is_lt(c) && v <= rational(0))) below_zero = true;
    }
    update_duration_bound(f, constraint, lower, upper, unreadable);
}

bool DurationLimits::empty() const {
    if (below_zero) return true;
    // Has to come before the comparison: with the default lower bound of 0, the marker -1 would
    // make an unbounded duration look empty.
    if (upper.value == rational(-1)) return false;
    // With both values at 2, the limits are empty as soon as one side is strict; when neither is,
    // exactly 2 remains.
    return lower.value > upper.value || (lower.value == upper.value && (lower.strict || upper.strict));
}

bool DurationLimits::allows(const rational& duration) const {
    if (below_zero) return false;
    if (duration < lower.value || (duration == lower.value && lower.strict)) return false;
    if (upper.value == rational(-1)) return true;
    return duration < upper.value || (duration == upper.value && !upper.strict);
}

std::vector<Node*> duration_constraints(Environment& env, const ActionImpl& action) {
    ExpressionFactory& ef = env.expression_factory;
    CheckContainsWalker reads_duration(env, ExpressionKind::Duration);
    std::vector<Node*> constraints;
    for (Node* e : action.expressions) {
        Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
        // An assignment to something other than the duration is an effect even if its value reads
        // the duration, so it is dropped before the walker is asked.
        if ((ef.is_assign(body) && !ef.is_duration_anchor(body->child(0))) || ef.is_in_assign(body)) continue;
        if (reads_duration(body)) constraints.push_back(body);
    }
    return constraints;
}

std::optional<DurationLimits> constant_duration_limits(Environment& env, const std::vector<Node*>& constraints) {
    ExpressionFactory& f = env.expression_factory;
    ExpressionFreeVars fv(env);
    ExpressionSimplifier simplifier(env);
    DurationLimits limits;
    for (Node* c : constraints) {
        Node* simple = simplifier(c);
        // The references are collected after simplification, so a fluent that folding removed does
        // not count as a read of the state.
        for (Node* n : fv(simple))
            if (f.is_fluent_reference(n)) return std::nullopt;  // read from the state
        // A bound read from a parameter (`duration := dist(x)`) is known
        // only for a ground action.
        std::vector<Node*> unreadable;
        limits.add(f, simple, &unreadable);
        // An unreadable bound has tightened nothing, so the limits would be wider than the
        // constraints allow; no answer is given instead.
        if (!unreadable.empty()) return std::nullopt;
    }
    return limits;
}

Node* fixed_duration(Environment& env, const std::vector<Node*>& constraints) {
    const std::optional<DurationLimits> limits = constant_duration_limits(env, constraints);
    // `duration := 2` gives 2 on both sides and passes. Without constraints the upper value is -1
    // and the lower 0, so they differ and the result is null.
    if (!limits || limits->empty() || limits->upper.value != limits->lower.value || limits->lower.strict)
        return nullptr;
    return env.expression_factory.make_rational_constant(limits->lower.value);
}

namespace {

// The most tuples of parameter values a bound is read over; past it, the
// bound is read through its type.
constexpr std::uint64_t kBoundTuples = 4096;

// The least value that `bound`, which reads parameters and constants only,
// takes over the values of its parameters; none when some value is no
// number, a parameter's values cannot be listed, or there are too many.
std::optional<rational> least_over_parameters(Environment& env, MemberReadingSimplifier& simplify, Node* bound,
                                              const ProblemInstanceImpl& problem) {
    ExpressionFactory& f = env.expression_factory;
    std::vector<std::shared_ptr<ParameterImpl>> parameters;
    std::vector<Node*> references;
    std::unordered_set<Node*> seen;
    std::vector<Node*> todo{bound};
    while (!todo.empty()) {
        Node* x = todo.back();
        todo.pop_back();
        // Skipping nodes already seen lists each parameter reference once, however often the bound
        // repeats it, and keeps parameters and references aligned by index.
        if (x == nullptr || !seen.insert(x).second) continue;
        if (f.is_parameter_reference(x)) {
            parameters.push_back(f.get_parameter_from_reference(x));
            references.push_back(x);
        }
        for (Node* c : *x) todo.push_back(c);
    }
    if (parameters.empty()) return std::nullopt;
    const auto types = listable_types(parameters);
    if (!types) return std::nullopt;
    std::uint64_t count = 1;
    for (const auto& type : *types) {
        std::uint64_t size = 0;
        try {
            size = domain_size(problem.instance_map, type);
        } catch (const InvalidParameterError&) {
            return std::nullopt;  // more values than 64 bits count
        }
        // Dividing instead of multiplying keeps count from overflowing. Two domains of 64 pass,
        // since 64 > 4096 / 64 is false and count becomes 4096; a third of size 2 fails, as 4096 >
        // 2048. A size of 0 skips the division, and count stays 0 from then on.
        if (size != 0 && count > kBoundTuples / size) return std::nullopt;
        count *= size;
    }
    std::optional<rational> least;
    bool readable = true;
    DomainCache domains;
    for_each_value_tuple(env, problem.instance_map, domains, *types, [&](const std::vector<Node*>& values) {
        // The callback has no way to end the enumeration, so after a failure the remaining tuples
        // are passed over.
        if (!readable) return;
        std::unordered_map<Node*, Node*> substitution;
        for (std::size_t i = 0; i < references.size(); ++i) substitution.emplace(references[i], values[i]);
        const std::optional<rational> v =
            numeric_constant(f, simplify(ExpressionSubstituter(env, substitution, {}, true)(bound)));
        // One value that is no number voids the whole minimum, because it might have been the
        // least.
        if (!v)
            readable = false;
        else if (!least || *v < *least)
            least = v;
    });
    return readable ? least : std::nullopt;
}

// The least value the type of `bound` allows, when it has a lower bound.
std::optional<rational> least_of_type(Environment& env, Node* bound) {
    auto type = env.type_checker(bound);
    if (const auto* i = dynamic_cast<const IntegerTypeBase*>(type.get()); i != nullptr && i->has_lower_bound())
        return rational(i->lower_bound());
    if (const auto* q = dynamic_cast<const RationalTypeBase*>(type.get()); q != nullptr && q->has_lower_bound())
        return q->lower_bound();
    return std::nullopt;
}

// `bound` folded, constants, the member constants of objects and, with
// `problem`, the fluents nothing writes after the start read.
Node* folded_bound(Environment& env, MemberReadingSimplifier& simplify, Node* bound,
                   const ProblemInstanceImpl* problem) {
    Node* folded = simplify(bound);
    if (problem == nullptr || numeric_constant(env.expression_factory, folded)) return folded;
    // The values of the problem are substituted only when a fluent is still read after the first
    // folding.
    if (!CheckContainsWalker(env, ExpressionKind::FluentReference)(folded)) return folded;
    return simplify(ExpressionSubstituter(env, unchanging_values(*problem), {}, false)(folded));
}

}  // namespace

std::optional<rational> uncertain_bound_value(Environment& env, Node* bound, const ProblemInstanceImpl* problem) {
    MemberReadingSimplifier simplify(env);
    return numeric_constant(env.expression_factory, folded_bound(env, simplify, bound, problem));
}

rational shortest_uncertain_duration(Environment& env, Node* low, const ProblemInstanceImpl* problem) {
    MemberReadingSimplifier simplify(env);
    Node* bound = folded_bound(env, simplify, low, problem);
    std::optional<rational> least = numeric_constant(env.expression_factory, bound);
    // Sources are tried from exact to coarse: the folded number, the minimum over parameter
    // values, then the type. A bound that still reads a fluent skips the second, since its value
    // depends on the state.
    if (!least && problem != nullptr && !CheckContainsWalker(env, ExpressionKind::FluentReference)(bound))
        least = least_over_parameters(env, simplify, bound, *problem);
    if (!least) least = least_of_type(env, bound);
    // A type such as `integer[-2, 5]` yields -2, which is raised to 0 here, as is a bound with no
    // known least value.
    return least && *least > rational(0) ? *least : rational(0);
}

}  // namespace ruvel::model
