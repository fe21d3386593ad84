// The framework of every computation over an SMT formula: a memoising,
// bottom-up visitor with one walk operation per operator kind. The walk is
// iterative, children are pushed first to last (so the last child is walked
// first), and every result is kept for the walker's life, so a subformula
// is computed once however often it occurs.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/env_object.h"
#include "core/node.h"
#include "planners/smt/formula.h"

namespace ruvel::smt {

namespace walker_detail {
// Both must never return: memoized_value would go on to dereference the end iterator, and dispatch
// would run off its end without a value.
[[noreturn]] void throw_unexplored();
[[noreturn]] void throw_unknown_kind(std::int32_t kind);
}  // namespace walker_detail

// A subclass supplies the walk operations. When operator() drives the walk, the children's results
// are stored before the operation of their parent runs, so an operation reads them with
// memoized_value and need not recurse.
template <typename T>
class FormulaWalker : public EnvObject {
public:
    explicit FormulaWalker(Environment& env) : EnvObject(env) {}
    ~FormulaWalker() override = default;

    // Walks the formula and returns its stored result.
    virtual const T& operator()(Node* root);

    virtual T walk_and(Node* n) = 0;
    virtual T walk_or(Node* n) = 0;
    virtual T walk_not(Node* n) = 0;
    virtual T walk_imply(Node* n) = 0;
    virtual T walk_iff(Node* n) = 0;
    virtual T walk_equals(Node* n) = 0;
    virtual T walk_lt(Node* n) = 0;
    virtual T walk_le(Node* n) = 0;
    virtual T walk_gt(Node* n) = 0;
    virtual T walk_ge(Node* n) = 0;
    virtual T walk_times(Node* n) = 0;
    virtual T walk_plus(Node* n) = 0;
    virtual T walk_div(Node* n) = 0;
    virtual T walk_minus(Node* n) = 0;
    virtual T walk_ite(Node* n) = 0;
    virtual T walk_true(Node* n) = 0;
    virtual T walk_false(Node* n) = 0;
    virtual T walk_rational_constant(Node* n) = 0;
    virtual T walk_integer_constant(Node* n) = 0;
    virtual T walk_variable(Node* n) = 0;
    virtual T walk_function_application(Node* n) = 0;

    // InternalError for a node that was never walked.
    virtual const T& memoized_value(Node* n) const;
    // Computes n from its own walk operation and stores the result; it does not visit the
    // children, which must have been walked before if the operation reads them.
    virtual void evaluate_and_cache_formula(Node* n);
    // Stores the result, replacing one already stored.
    virtual void do_memoize_value(Node* n, T value);
    virtual bool is_memoized(Node* n) const { return memo.find(n) != memo.end(); }

protected:
    // Keyed by node address: equal formulas share a result only if they are the same node, and a
    // node must not be freed and its address reused while the walker lives. References to stored
    // results survive later insertions, as unordered_map does not move its elements.
    std::unordered_map<Node*, T> memo;

private:
    T dispatch(Node* n);
};

// A node with children is met twice at the top of the stack: first to push its children, then,
// once they are done, to be computed. For a & b the stack goes from [and] to [and, a, b]; b is
// computed, then a, then the conjunction.
template <typename T>
const T& FormulaWalker<T>::operator()(Node* root) {
    std::vector<Node*> stack{root};
    std::unordered_set<Node*> expanded;
    while (!stack.empty()) {
        Node* n = stack.back();
        // A shared subformula can be on the stack several times; the copies met after it was
        // computed are dropped here.
        if (is_memoized(n)) {
            stack.pop_back();
        } else if (n->arity > 0 && expanded.insert(n).second) {
            for (Node* child : *n) stack.push_back(child);
        } else {
            evaluate_and_cache_formula(n);
            stack.pop_back();
        }
    }
    return memoized_value(root);
}

template <typename T>
const T& FormulaWalker<T>::memoized_value(Node* n) const {
    auto it = memo.find(n);
    if (it == memo.end()) walker_detail::throw_unexplored();
    return it->second;
}

template <typename T>
void FormulaWalker<T>::evaluate_and_cache_formula(Node* n) {
    do_memoize_value(n, dispatch(n));
}

template <typename T>
void FormulaWalker<T>::do_memoize_value(Node* n, T value) {
    // Unlike operator[], this does not require T to have a default constructor.
    memo.insert_or_assign(n, std::move(value));
}

template <typename T>
T FormulaWalker<T>::dispatch(Node* n) {
    // There is no default label, so a compiler that checks switches over enums can report a kind
    // that has no case.
    switch (formula_kind(n)) {
        case FormulaOperatorKind::AND: return walk_and(n);
        case FormulaOperatorKind::OR: return walk_or(n);
        case FormulaOperatorKind::NOT: return walk_not(n);
        case FormulaOperatorKind::IMPLY: return walk_imply(n);
        case FormulaOperatorKind::EQUALS: return walk_equals(n);
        case FormulaOperatorKind::IFF: return walk_iff(n);
        case FormulaOperatorKind::LT: return walk_lt(n);
        case FormulaOperatorKind::LE: return walk_le(n);
        case FormulaOperatorKind::GT: return walk_gt(n);
        case FormulaOperatorKind::GE: return walk_ge(n);
        case FormulaOperatorKind::TIMES: return walk_times(n);
        case FormulaOperatorKind::PLUS: return walk_plus(n);
        case FormulaOperatorKind::DIV: return walk_div(n);
        case FormulaOperatorKind::MINUS: return walk_minus(n);
        case FormulaOperatorKind::ITE: return walk_ite(n);
        case FormulaOperatorKind::SMT_TRUE: return walk_true(n);
        case FormulaOperatorKind::SMT_FALSE: return walk_false(n);
        case FormulaOperatorKind::RATIONAL_CONSTANT: return walk_rational_constant(n);
        case FormulaOperatorKind::INTEGER_CONSTANT: return walk_integer_constant(n);
        case FormulaOperatorKind::VARIABLE: return walk_variable(n);
        case FormulaOperatorKind::FUNCTION_APPLICATION: return walk_function_application(n);
    }
    // Reached when the stored kind matches none of the cases above.
    walker_detail::throw_unknown_kind(static_cast<std::int32_t>(formula_kind(n)));
}

}  // namespace ruvel::smt
