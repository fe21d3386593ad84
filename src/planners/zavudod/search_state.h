// The states of the simple temporal planner: a complete valuation of the
// ground fluents (the base SearchState) linked to the state and action it
// was reached by, with the landmarks reached on its path and the number of
// goals it satisfies. Its hash and equality are the base's; the search tells
// states apart by SSHasher and SSEquality below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "model/search_state.h"

namespace ruvel::model {
class ActionImpl;
}

namespace ruvel::zavudod {

class SearchState : public ruvel::SearchState {
public:
    // `values` unset values and one f value; no parent, action or landmark.
    explicit SearchState(std::size_t values) : ruvel::SearchState(values, 1) {}
    SearchState(const SearchState& other) = default;
    SearchState& operator=(const SearchState& other) = default;

    // Not owned; null for a root state.
    SearchState* parent() const { return parent_; }
    void set_parent(SearchState* parent) { parent_ = parent; }

    // The ground action that produced the state; empty for a root state.
    const std::shared_ptr<model::ActionImpl>& last_action() const { return last_action_; }
    void set_last_action(std::shared_ptr<model::ActionImpl> action) { last_action_ = std::move(action); }

    // Positions in the planner's landmark list that held in this state or
    // in an ancestor.
    const std::set<std::size_t>& achieved_landmarks() const { return landmarks_; }
    void set_landmark_achieved(std::size_t landmark) { landmarks_.insert(landmark); }

    // How many of the planner's goals hold in this state.
    std::size_t achieved_goals() const { return achieved_goals_; }
    void set_achieved_goals(std::size_t count) { achieved_goals_ = count; }

    // The hash the search keys the state by (SSHasher over the positions the
    // actions may write), kept so that it is worked out once.
    std::uint64_t key_hash() const { return key_hash_; }
    void set_key_hash(std::uint64_t hash) { key_hash_ = hash; }

private:
    SearchState* parent_ = nullptr;
    std::shared_ptr<model::ActionImpl> last_action_;
    std::set<std::size_t> landmarks_;
    std::size_t achieved_goals_ = 0;
    std::uint64_t key_hash_ = 0;
};

// The part of a state's hash that the value at one position gives; a state's
// hash is the sum of those of its positions, so that a successor's follows
// from its parent's and the values it changes.
inline std::uint64_t position_hash(std::size_t position, const Node* value) {
    std::uint64_t h = hash_combine(position, value ? value->id : 0);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// Hash and equality of states held by pointer: by their values and the
// landmarks their paths reached (a plan must reach every landmark, so a path
// that reached more is another search node). Given a list of positions they
// read only those values: the search passes the positions some action may
// write, the others holding their initial values in every state of the
// search, which gives the same equality at a cost that follows the written
// positions (a closed-world problem can have tens of thousands of static
// ones).
struct SSHasher {
    const std::vector<std::size_t>* positions = nullptr;
    std::size_t operator()(const SearchState* state) const {
        std::uint64_t seed = 0;
        const auto& values = state->assignments();
        if (positions == nullptr) {
            for (std::size_t i = 0; i < values.size(); ++i) seed += position_hash(i, values[i]);
        } else {
            for (std::size_t i : *positions) seed += position_hash(i, values[i]);
        }
        for (std::size_t landmark : state->achieved_landmarks()) seed = hash_combine(seed, landmark);
        return seed;
    }
};
struct SSEquality {
    const std::vector<std::size_t>* positions = nullptr;
    bool operator()(const SearchState* a, const SearchState* b) const {
        if (a->achieved_landmarks() != b->achieved_landmarks()) return false;
        if (positions == nullptr) return *a == *b;
        const auto& x = a->assignments();
        const auto& y = b->assignments();
        for (std::size_t i : *positions) {
            if (x[i] != y[i]) return false;
        }
        return true;
    }
};
// The open-list order: a before b when a's f is greater, so that the standard
// heap algorithms pop the state with the smallest f first.
struct SSLt {
    bool operator()(const SearchState* a, const SearchState* b) const { return a->f(0) > b->f(0); }
};

}  // namespace ruvel::zavudod
