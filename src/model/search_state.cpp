/*
 * Stores the values of a state copy-on-write and looks fluents up through the caller's index.
 * Reads go straight to the vector, which several states may share; writes first take own_values(),
 * which detaches a shared one. A fluent missing from the index raises InternalError on a write and
 * its subclass FluentWithoutValue on a read.
 */
#include "model/search_state.h"

#include <algorithm>
#include <cstdint>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"

namespace ruvel {

SearchState::SearchState(std::size_t values, std::size_t f_values)
    : values_(std::make_shared<std::vector<Node*>>(values, nullptr)), g_(0), f_(f_values, 0.0) {}

void SearchState::assign(const SearchState& other) {
    if (values_ != other.values_) {
        // A use count of 1 means no other state sees this vector, so it can be overwritten in
        // place. The lengths must match because std::copy does not resize.
        if (values_.use_count() == 1 && values_->size() == other.values_->size())
            std::copy(other.values_->begin(), other.values_->end(), values_->begin());
        else
            values_ = other.values_;
    }
    g_ = other.g_;
    f_ = other.f_;
}

// Only this state's pointer moves; the states that shared the old vector keep it unchanged.
void SearchState::detach() { values_ = std::make_shared<std::vector<Node*>>(*values_); }

std::size_t SearchState::hash() const {
    std::uint64_t seed = 0;
    // Equal states hold the same nodes, hence the same ids, and so hash alike.
    for (Node* v : *values_) seed = hash_combine(seed, v ? v->id : 0);
    return seed;
}

std::size_t SearchState::position(const FluentIndex& index, Node* fluent) const {
    auto it = index.find(fluent);
    if (it == index.end()) throw InternalError("Found an unexpected fluent: ") << print_expression(fluent);
    return it->second;
}

FluentWithoutValue::FluentWithoutValue(const std::string& message, Node* reference)
    : InternalError(message), fluent(reference) {
    append(print_expression(reference));
}

Node* SearchState::value(const FluentIndex& index, Node* fluent) const {
    auto it = index.find(fluent);
    if (it == index.end()) throw FluentWithoutValue("Found an unexpected fluent: ", fluent);
    Node* v = values_->at(it->second);
    if (v == nullptr) throw FluentWithoutValue("Found an uninitialized fluent: ", fluent);
    return v;
}

void SearchState::set_value(const FluentIndex& index, Node* fluent, Node* value) {
    const std::size_t i = position(index, fluent);
    // Tested before own_values(), so a refused call copies nothing.
    if (values_->at(i) != nullptr)
        throw InternalError("Found a double-initialization of fluent: ") << print_expression(fluent);
    own_values()[i] = value;
}

void SearchState::override_value(const FluentIndex& index, Node* fluent, Node* value) {
    own_values().at(position(index, fluent)) = value;
}

Node* SearchState::as_expression(const FluentIndex& index, model::ExpressionFactory& factory,
                                 const integer& k) const {
    std::vector<Node*> conjuncts;
    conjuncts.reserve(index.size() + 1);
    // A fluent without a value has no equality to state.
    for (const auto& [reference, position] : index)
        if (Node* v = values_->at(position)) conjuncts.push_back(factory.make_equals(reference, v));
    // With no fluent set and k = 3, the conjuncts are just 3 == 3, so make_and never gets an empty
    // list.
    Node* marker = factory.make_integer_constant(k);
    conjuncts.push_back(factory.make_equals(marker, factory.make_integer_constant(k)));
    return factory.make_and(conjuncts);
}

}  // namespace ruvel
