// Incremental simple temporal network.
//
// Time points are named by keys of the caller's type K (mapped to dense 32-bit
// ids by a TNInterpreter that may serve many networks) and related by
// difference constraints time(a) - time(b) <= w. Beside the constraints the
// network keeps a schedule: one label per point, the earliest time the point
// can occur when nothing occurs before 0. Adding a constraint raises only the
// labels it forces (FIFO label correcting), and a constraint closing a cycle
// no schedule satisfies is found while it propagates.
//
// The forward planner copies a network for every successor state, so copies
// must be cheap: labels and list heads live in sorted contiguous arrays, and
// the constraint lists are immutable shared cells that grow at their head, so
// a copy shares every list with its source and copies no cell.
//
// Include this header only where networks are used: it brings in Boost's flat
// containers. The three instances the library uses are compiled once, in
// temporal_network.cpp.
#pragma once

#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/flat_map.hpp>

#include "core/errors.h"
#include "core/numbers.h"
#include "core/pair_hash.h"
#include "model/bound.h"

namespace ruvel {

// One cell of the list of constraints leaving a time point: the constraint
// time(source) - time(to) <= value. Cells never change once made.
template <typename T>
struct TNNeighbors {
    unsigned to;
    T value;
    bool strict;
    std::shared_ptr<TNNeighbors<T>> next;

    TNNeighbors(unsigned to_, const T& value_, bool strict_, std::shared_ptr<TNNeighbors<T>> next_)
        : to(to_), value(value_), strict(strict_), next(std::move(next_)) {}

    // Unlinks the cells only this one reaches one by one, so that dropping a
    // long list does not recurse once per cell.
    ~TNNeighbors() {
        std::shared_ptr<TNNeighbors<T>> rest = std::move(next);
        while (rest && rest.use_count() == 1) {
            std::shared_ptr<TNNeighbors<T>> after = std::move(rest->next);
            rest = std::move(after);
        }
    }

    TNNeighbors(const TNNeighbors&) = delete;
    TNNeighbors& operator=(const TNNeighbors&) = delete;
};

// Two-way map between keys and time point ids. Ids run 0, 1, 2, ... in the
// order keys are first seen; one interpreter may name the points of many
// networks, so an id means the same key in every copy of a network.
template <typename K>
struct TNInterpreter {
    unsigned next_id = 0;
    std::unordered_map<K, unsigned> ids;
    std::unordered_map<unsigned, K> keys;

    unsigned get_id(const K& key) {
        auto it = ids.find(key);
        if (it != ids.end()) return it->second;
        const unsigned id = next_id;
        ids.emplace(key, id);
        keys.emplace(id, key);
        ++next_id;
        return id;
    }
};

template <typename K, typename T>
class TemporalNetwork {
public:
    using Cell = TNNeighbors<T>;
    using CellPtr = std::shared_ptr<Cell>;

    explicit TemporalNetwork(const rational& eps);
    TemporalNetwork(const TemporalNetwork& other) = default;
    TemporalNetwork(TemporalNetwork&& other) noexcept = default;
    TemporalNetwork& operator=(const TemporalNetwork& other) = default;
    TemporalNetwork& operator=(TemporalNetwork&& other) noexcept = default;

    // Gives `id` the label 0 unless it has one already.
    void add_time_point(unsigned id);

    // Records time(a) - time(b) <= bound unless an entry a -> b at least as
    // tight is there. True when recorded. Never moves a label.
    bool add_constraint(unsigned a, unsigned b, const Bound<T>& bound);

    // Raises the labels the constraint a -> b forces; false when propagation
    // comes back to that constraint (an unsatisfiable cycle). Labels raised
    // before the cycle was found stay raised. Call it only after
    // add_constraint returned true for the same arguments.
    bool incremental_check(unsigned a, unsigned b, const Bound<T>& bound) const;

    // States time(a) - time(b) <= c: gives both keys ids and labels and, while
    // the network is consistent, records and propagates the constraint.
    void add_le(TNInterpreter<K>& interpreter, const K& a, const K& b, const T& c);

    // The earliest schedule, by key. Raises TemporalNetworkIsUnsat when the
    // network is inconsistent.
    std::unordered_map<K, T> get_min_makespan_solution(TNInterpreter<K>& interpreter) const;

    // The label of one key's point (a new key gets an id and the label 0).
    T get_value(TNInterpreter<K>& interpreter, const K& key);

    // The separation quantum of the users; the network uses it only for the
    // tolerance.
    T epsilon;
    // epsilon / 100: the largest violation of a constraint let pass.
    T tolerance;
    bool consistent = true;
    // The schedule, one label per point id. A cache raised by the const
    // incremental_check.
    mutable boost::container::flat_map<unsigned, T> labels;
    // Head of the constraint list of each point with outgoing constraints.
    boost::container::flat_map<unsigned, CellPtr> neighbours;

private:
    // The label of `id`, created as 0 when missing. The reference is valid
    // until the next insertion into `labels`.
    T& label(unsigned id) const {
        auto it = labels.lower_bound(id);
        if (it == labels.end() || it->first != id) it = labels.emplace_hint(it, id, T(0));
        return it->second;
    }
};

template <typename K, typename T>
TemporalNetwork<K, T>::TemporalNetwork(const rational& eps)
    : epsilon(static_cast<T>(eps)), tolerance(static_cast<T>(eps / rational(100))) {}

template <typename K, typename T>
void TemporalNetwork<K, T>::add_time_point(unsigned id) {
    auto it = labels.lower_bound(id);
    if (it == labels.end() || it->first != id) labels.emplace_hint(it, id, T(0));
}

template <typename K, typename T>
bool TemporalNetwork<K, T>::add_constraint(unsigned a, unsigned b, const Bound<T>& bound) {
    auto it = neighbours.lower_bound(a);
    if (it == neighbours.end() || it->first != a) {
        neighbours.emplace_hint(it, a, std::make_shared<Cell>(b, bound.value, bound.strict, nullptr));
        return true;
    }
    // The first cell towards b is the latest and tightest constraint a -> b:
    // looser ones are never prepended.
    for (const Cell* c = it->second.get(); c != nullptr; c = c->next.get()) {
        if (c->to != b) continue;
        if (c->value < bound.value) return false;
        if (c->value == bound.value && (c->strict || !bound.strict)) return false;
        break;
    }
    it->second = std::make_shared<Cell>(b, bound.value, bound.strict, std::move(it->second));
    return true;
}

template <typename K, typename T>
bool TemporalNetwork<K, T>::incremental_check(unsigned a, unsigned b, const Bound<T>& bound) const {
    const T& w = bound.value;
    label(b);  // create both labels first: later reads hold no stale reference
    T raised = label(a) - w;
    T& lb = label(b);
    if (!((raised - lb) > tolerance)) return true;
    lb = raised;

    // FIFO label correcting. The queue buffer is reused between calls to keep
    // the hot path free of allocations.
    thread_local std::vector<unsigned> queue;
    queue.clear();
    queue.push_back(b);
    T candidate = T(0);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const unsigned u = queue[head];
        auto nit = neighbours.find(u);
        if (nit == neighbours.end()) continue;
        const T* lu = &label(u);
        for (const Cell* c = nit->second.get(); c != nullptr; c = c->next.get()) {
            auto vit = labels.find(c->to);
            if (vit == labels.end()) {
                // Only a caller that skipped add_time_point gets here.
                vit = labels.emplace(c->to, T(0)).first;
                lu = &labels.find(u)->second;
            }
            candidate = *lu;  // re-read: a self-loop may have raised it
            candidate -= c->value;
            if ((candidate - vit->second) > tolerance) {
                if (u == a && c->to == b && c->value == w) return false;
                vit->second = candidate;
                queue.push_back(c->to);
            }
        }
    }
    return true;
}

template <typename K, typename T>
void TemporalNetwork<K, T>::add_le(TNInterpreter<K>& interpreter, const K& a, const K& b, const T& c) {
    const unsigned ia = interpreter.get_id(a);
    const unsigned ib = interpreter.get_id(b);
    add_time_point(ia);
    add_time_point(ib);
    const Bound<T> bound{c, false};
    if (consistent && add_constraint(ia, ib, bound)) consistent = incremental_check(ia, ib, bound);
}

template <typename K, typename T>
std::unordered_map<K, T> TemporalNetwork<K, T>::get_min_makespan_solution(
    TNInterpreter<K>& interpreter) const {
    if (!consistent) throw TemporalNetworkIsUnsat("");
    std::unordered_map<K, T> solution;
    for (const auto& [id, value] : labels) {
        auto it = interpreter.keys.find(id);
        if (it == interpreter.keys.end()) throw InternalError("");
        solution.emplace(it->second, value);
    }
    return solution;
}

template <typename K, typename T>
T TemporalNetwork<K, T>::get_value(TNInterpreter<K>& interpreter, const K& key) {
    if (!consistent) throw TemporalNetworkIsUnsat("");
    return label(interpreter.get_id(key));
}

class POTStep;
namespace tp {
class Event;
}

extern template struct TNInterpreter<std::pair<std::shared_ptr<POTStep>, bool>>;
extern template struct TNInterpreter<std::pair<tp::Event*, unsigned long>>;
extern template class TemporalNetwork<std::pair<std::shared_ptr<POTStep>, bool>, rational>;
extern template class TemporalNetwork<std::pair<tp::Event*, unsigned long>, double>;
extern template class TemporalNetwork<std::pair<tp::Event*, unsigned long>, rational>;

}  // namespace ruvel
