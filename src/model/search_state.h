// A search state: one value node per ground fluent, plus the search
// bookkeeping values g and f. The planners, heuristics and the validator keep
// states in open and closed lists, so a state is a flat vector of interned
// node pointers: equality compares pointers and the hash reads serial
// numbers, neither allocates. Copies share the value vector until one of them
// writes a value (most successors of a search change no value, or a few), so
// a copy costs one reference instead of a vector.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/node.h"
#include "core/numbers.h"
#include "core/undefined_value.h"

namespace ruvel {

namespace model {
class ExpressionFactory;
}

// Ground fluent reference -> position of its value in the states read through
// it. The owner of the states builds one per problem and passes the same one
// to every state operation and evaluator.
using FluentIndex = std::unordered_map<Node*, std::size_t>;

// The InternalError of a read of a ground fluent reference that has no value
// in a state: unset, or outside the fluent index. The planners catch it: a
// condition that reads such a fluent does not hold, and a happening whose
// values read one cannot happen.
class FluentWithoutValue : public InternalError, public UndefinedValue {
public:
    using InternalError::InternalError;
    // The reference read, printed after the message; null when not known.
    FluentWithoutValue(const std::string& message, Node* reference);

    Node* fluent = nullptr;
};

class SearchState {
public:
    // `values` unset values, g 0 and `f_values` f values 0.
    SearchState(std::size_t values, std::size_t f_values);
    SearchState(const SearchState& other) = default;
    SearchState& operator=(const SearchState& other) = default;

    // Takes the values, g and f values of `other`, into this state's own value
    // vector when it has one of the same length (so that a state reused for
    // many short-lived successors allocates nothing), else sharing other's.
    void assign(const SearchState& other);

    // The value at a position, null when unset; std::out_of_range beyond the
    // number of values.
    Node* value(std::size_t i) const { return values_->at(i); }
    const std::vector<Node*>& assignments() const { return *values_; }
    std::size_t size() const { return values_->size(); }

    // f values by slot; override_f writes through a const state. Slots are not
    // tested against the number of f values.
    double f(std::size_t i) const { return f_[i]; }
    std::size_t f_size() const { return f_.size(); }
    void set_f(double x, std::size_t i) { f_[i] = x; }
    void override_f(double x, std::size_t i) const { f_[i] = x; }
    double g() const { return g_; }
    void set_g(double x) { g_ = x; }

    // Combines the serial numbers of the values (0 for an unset one) in
    // position order; g and f play no part, as in operator==.
    std::size_t hash() const;
    bool operator==(const SearchState& other) const {
        return values_ == other.values_ || *values_ == *other.values_;
    }

    // The value of a ground fluent reference. FluentWithoutValue when the
    // reference is not in the index ("Found an unexpected fluent: ") or the
    // fluent is unset ("Found an uninitialized fluent: ").
    Node* value(const FluentIndex& index, Node* fluent) const;
    // Gives an unset fluent its value; InternalError when it already has one.
    void set_value(const FluentIndex& index, Node* fluent, Node* value);
    // Replaces a fluent's value, set or not.
    void override_value(const FluentIndex& index, Node* fluent, Node* value);
    // Replaces the value at a position; std::out_of_range beyond the number of
    // values.
    void set_value_at(std::size_t i, Node* value) { own_values().at(i) = value; }

    // and(r1 == v1, ..., k == k) over the entries of the index that hold a
    // value, in its iteration order; the always-true last conjunct carries
    // `k`, so that equal valuations at different positions of a path give
    // distinct nodes.
    Node* as_expression(const FluentIndex& index, model::ExpressionFactory& factory, const integer& k) const;

private:
    std::size_t position(const FluentIndex& index, Node* fluent) const;
    // The value vector, copied first when another state shares it.
    std::vector<Node*>& own_values() {
        if (values_.use_count() > 1) detach();
        return *values_;
    }
    void detach();

    std::shared_ptr<std::vector<Node*>> values_;
    double g_;
    mutable std::vector<double> f_;
};

}  // namespace ruvel

template <>
struct std::hash<ruvel::SearchState> {
    std::size_t operator()(const ruvel::SearchState& s) const noexcept { return s.hash(); }
};
