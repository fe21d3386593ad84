// The framework of every computation over a planning expression.
//
// A walker visits an expression bottom-up and calls one walk_ operation per
// node, after the results of all its children are known, and memoises every
// result: a subexpression shared by several parents is computed once per
// walker, also across calls. The traversal is iterative with explicit stacks,
// so the depth of an expression is bounded by memory, not by the call stack.
// Children are pushed first to last, so the last child's subtree is walked
// first: for and(or(x, y), z) the walk visits z, y, x, the or, the and.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/env_object.h"
#include "core/expression.h"
#include "core/node.h"
#include "core/node_memo.h"

namespace ruvel::model {

class TypeBase;

namespace walker_detail {
[[noreturn]] void throw_unknown_kind();
[[noreturn]] void throw_unexplored(Node* n);

// The stack of one walk: its first entries stay in place, so that the many
// shallow walks (one statement, one condition) take no heap room.
class WalkStack {
public:
    // A node and whether its children have been pushed; left unset until
    // pushed, so that a walk starts without clearing its room.
    struct Entry {
        Node* node;
        bool expanded;
    };

    bool empty() const { return size_ == 0; }
    Entry& back() { return size_ <= kInPlace ? in_place_[size_ - 1] : deeper_.back(); }
    void push(Node* n) {
        if (size_ < kInPlace) {
            in_place_[size_] = Entry{n, false};
        } else {
            deeper_.push_back(Entry{n, false});
        }
        ++size_;
    }
    void pop() {
        if (size_ > kInPlace) deeper_.pop_back();
        --size_;
    }

private:
    static constexpr std::size_t kInPlace = 32;
    Entry in_place_[kInPlace];
    std::vector<Entry> deeper_;
    std::size_t size_ = 0;
};
}  // namespace walker_detail

template <typename T>
class ExpressionWalker : public EnvObject {
public:
    explicit ExpressionWalker(Environment& env) : EnvObject(env) {}
    ~ExpressionWalker() override = default;

    // Walks `e` and returns its stored result; the reference stays valid until
    // clear_memoization or the walker's end.
    virtual const T& operator()(Node* e) const;
    virtual void clear_memoization() const { memo.clear(); }

    virtual T walk_and(Node* n) const = 0;
    virtual T walk_or(Node* n) const = 0;
    virtual T walk_not(Node* n) const = 0;
    virtual T walk_imply(Node* n) const = 0;
    virtual T walk_iff(Node* n) const = 0;
    virtual T walk_equals(Node* n) const = 0;
    virtual T walk_lt(Node* n) const = 0;
    virtual T walk_le(Node* n) const = 0;
    virtual T walk_gt(Node* n) const = 0;
    virtual T walk_ge(Node* n) const = 0;
    virtual T walk_times(Node* n) const = 0;
    virtual T walk_plus(Node* n) const = 0;
    virtual T walk_div(Node* n) const = 0;
    virtual T walk_minus(Node* n) const = 0;
    virtual T walk_sqrt(Node* n) const = 0;
    virtual T walk_in(Node* n) const = 0;
    virtual T walk_subset(Node* n) const = 0;
    virtual T walk_union(Node* n) const = 0;
    virtual T walk_intersection(Node* n) const = 0;
    virtual T walk_difference(Node* n) const = 0;
    virtual T walk_assign(Node* n) const = 0;
    virtual T walk_increase(Node* n) const = 0;
    virtual T walk_decrease(Node* n) const = 0;
    virtual T walk_in_assign(Node* n) const = 0;
    virtual T walk_interval(Node* n) const = 0;
    virtual T walk_temporal_expression(Node* n) const = 0;
    virtual T walk_start(Node* n) const = 0;
    virtual T walk_end(Node* n) const = 0;
    virtual T walk_duration(Node* n) const = 0;
    virtual T walk_time(Node* n) const = 0;
    virtual T walk_true(Node* n) const = 0;
    virtual T walk_false(Node* n) const = 0;
    virtual T walk_rational_constant(Node* n) const = 0;
    virtual T walk_set_constant(Node* n) const = 0;
    virtual T walk_integer_constant(Node* n) const = 0;
    virtual T walk_dot(Node* n) const = 0;
    virtual T walk_forall(Node* n) const = 0;
    virtual T walk_unresolved_symbol(Node* n) const = 0;
    virtual T walk_fluent_reference(Node* n) const = 0;
    virtual T walk_constant_reference(Node* n) const = 0;
    virtual T walk_parameter_reference(Node* n) const = 0;
    virtual T walk_instance_reference(Node* n) const = 0;
    virtual T walk_label_reference(Node* n) const = 0;
    virtual T walk_contains(Node* n) const = 0;
    virtual T walk_action_status_is(Node* n) const = 0;

    // The stored result of a node; InternalError when it was never walked.
    virtual const T& memoized_value(Node* n) const;
    // Dispatches the node to its walk operation and stores the result.
    virtual void evaluate_and_cache_expression(Node* n) const;
    // Stores `value` for `n` unless `n` already has a result.
    virtual void do_memoize_value(Node* n, T value) const;
    virtual bool is_memoized(Node* n) const { return memo.find(n) != nullptr; }
    // Whether a walk visits the children of `n` before `n` itself; a walker
    // that takes some nodes whole (a quantifier with its own scope, say)
    // answers no for them.
    virtual bool walks_children(Node*) const { return true; }

protected:
    mutable NodeMemo<T> memo;

private:
    T dispatch(Node* n, ExpressionKind kind) const;
};

template <typename T>
const T& ExpressionWalker<T>::operator()(Node* e) const {
    walker_detail::WalkStack stack;
    stack.push(e);
    while (!stack.empty()) {
        auto& [n, expanded] = stack.back();
        if (is_memoized(n)) {
            stack.pop();
            continue;
        }
        if (!expanded && n->arity > 0 && walks_children(n)) {
            expanded = true;
            Node* parent = n;
            for (Node* c : *parent) stack.push(c);
            continue;
        }
        Node* ready = n;
        evaluate_and_cache_expression(ready);
        stack.pop();
    }
    return memoized_value(e);
}

template <typename T>
const T& ExpressionWalker<T>::memoized_value(Node* n) const {
    const T* value = memo.find(n);
    if (value == nullptr) walker_detail::throw_unexplored(n);
    return *value;
}

template <typename T>
void ExpressionWalker<T>::do_memoize_value(Node* n, T value) const {
    memo.emplace(n, std::move(value));
}

template <typename T>
void ExpressionWalker<T>::evaluate_and_cache_expression(Node* n) const {
    unsigned kind = static_cast<unsigned>(expression_kind_number(n));
    if (kind >= static_cast<unsigned>(kExpressionKindCount)) walker_detail::throw_unknown_kind();
    do_memoize_value(n, dispatch(n, static_cast<ExpressionKind>(kind)));
}

template <typename T>
T ExpressionWalker<T>::dispatch(Node* n, ExpressionKind kind) const {
    switch (kind) {
        case ExpressionKind::And: return walk_and(n);
        case ExpressionKind::Or: return walk_or(n);
        case ExpressionKind::Not: return walk_not(n);
        case ExpressionKind::Imply: return walk_imply(n);
        case ExpressionKind::Equals: return walk_equals(n);
        case ExpressionKind::Iff: return walk_iff(n);
        case ExpressionKind::Lt: return walk_lt(n);
        case ExpressionKind::Le: return walk_le(n);
        case ExpressionKind::Gt: return walk_gt(n);
        case ExpressionKind::Ge: return walk_ge(n);
        case ExpressionKind::Times: return walk_times(n);
        case ExpressionKind::Plus: return walk_plus(n);
        case ExpressionKind::Div: return walk_div(n);
        case ExpressionKind::Minus: return walk_minus(n);
        case ExpressionKind::Sqrt: return walk_sqrt(n);
        case ExpressionKind::Assign: return walk_assign(n);
        case ExpressionKind::Increase: return walk_increase(n);
        case ExpressionKind::Decrease: return walk_decrease(n);
        case ExpressionKind::InAssign: return walk_in_assign(n);
        case ExpressionKind::Interval: return walk_interval(n);
        case ExpressionKind::TemporalExpression: return walk_temporal_expression(n);
        case ExpressionKind::Start: return walk_start(n);
        case ExpressionKind::End: return walk_end(n);
        case ExpressionKind::Duration: return walk_duration(n);
        case ExpressionKind::Time: return walk_time(n);
        case ExpressionKind::Dot: return walk_dot(n);
        case ExpressionKind::True: return walk_true(n);
        case ExpressionKind::False: return walk_false(n);
        case ExpressionKind::RationalConstant: return walk_rational_constant(n);
        case ExpressionKind::IntegerConstant: return walk_integer_constant(n);
        case ExpressionKind::UnresolvedSymbol: return walk_unresolved_symbol(n);
        case ExpressionKind::FluentReference: return walk_fluent_reference(n);
        case ExpressionKind::ConstantReference: return walk_constant_reference(n);
        case ExpressionKind::ParameterReference: return walk_parameter_reference(n);
        case ExpressionKind::InstanceReference: return walk_instance_reference(n);
        case ExpressionKind::LabelReference: return walk_label_reference(n);
        case ExpressionKind::ActionStatusIs: return walk_action_status_is(n);
        case ExpressionKind::Contains: return walk_contains(n);
        case ExpressionKind::In: return walk_in(n);
        case ExpressionKind::Subset: return walk_subset(n);
        case ExpressionKind::Union: return walk_union(n);
        case ExpressionKind::Intersection: return walk_intersection(n);
        case ExpressionKind::Difference: return walk_difference(n);
        case ExpressionKind::SetConstant: return walk_set_constant(n);
        case ExpressionKind::Forall: return walk_forall(n);
    }
    walker_detail::throw_unknown_kind();
}

// The common instances are compiled once, in expression_walker.cpp.
extern template class ExpressionWalker<Node*>;
extern template class ExpressionWalker<bool>;
extern template class ExpressionWalker<std::unordered_set<Node*>>;
extern template class ExpressionWalker<std::vector<std::unordered_set<Node*>>>;
extern template class ExpressionWalker<std::shared_ptr<TypeBase>>;

}  // namespace ruvel::model
